/*
 * Puts a WebKitGTK web view behind the CEF browser interface. Open or OpenPopup creates a view,
 * and Attach builds the Win32 window or windows that host it, connects the view's signals with the
 * browser as their data, and enters the browser in engine.browsers under engine.mu. Signal
 * handlers translate WebKit's load, policy, title, address, popup, full-screen and process events
 * into calls on the client's handlers; pendingUrl_ and pendingTransition_ carry what the next load
 * start reports. Client calls such as GoBack, Reload, StopLoad and SendToPage hand their work to
 * OnUi while holding a reference. Destroying the outer window reaches Closed through WM_DESTROY,
 * which tears the view down, calls OnBeforeClose and removes the browser from the map.
 */
#include "webkit_browser.h"

#include "webkit_errors.h"
#include "webkit_gpu.h"

#include "webkit_variant_codec.h"
#include "webkit_protocol.h"

#include "include/cef_life_span_handler.h"
#include "include/cef_load_handler.h"
#include "include/cef_display_handler.h"
#include "include/cef_request_handler.h"

#include <shellapi.h>

namespace korvane::webkit {

namespace {

// Converts UTF-16 to UTF-8 by going through CefString.
std::string Narrow(const std::u16string& text) { return CefString(text).ToString(); }

// Schemes WebKit loads itself; others are handed to the application (OnProtocolExecution).
bool Loadable(const std::string& url) {
  for (const char* scheme : {"http:", "https:", "file:", "about:", "data:", "blob:"})
    if (g_ascii_strncasecmp(url.c_str(), scheme, strlen(scheme)) == 0) return true;
  return false;
}

// Back/forward becomes an explicit transition with the forward-back flag. Every type not listed,
// including a script's navigation, becomes TT_LINK.
cef_transition_type_t Transition(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return TT_LINK;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return TT_FORM_SUBMIT;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return static_cast<cef_transition_type_t>(TT_EXPLICIT | TT_FORWARD_BACK_FLAG);
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return TT_RELOAD;
    default: return TT_LINK;  // a script's navigation
  }
}


// A linear scan under engine.mu that matches the outer window handle. A content child window or a
// closed browser therefore finds nothing.
CefRefPtr<WkBrowser> BrowserOfWindow(HWND hwnd) {
  Engine& engine = Engine::Get();
  std::lock_guard<std::mutex> lock(engine.mu);
  for (auto& [id, browser] : engine.browsers)
    if (browser->GetWindowHandle() == hwnd) return browser;
  return nullptr;
}

// Outer and content windows both use this procedure, but only the outer handle matches a browser.
// So only the outer window's destruction calls Closed, and only its resizing calls FitContent.
LRESULT CALLBACK BrowserWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY)
    if (CefRefPtr<WkBrowser> browser = BrowserOfWindow(hwnd)) browser->Closed();
  if (msg == WM_SIZE)
    if (CefRefPtr<WkBrowser> browser = BrowserOfWindow(hwnd)) browser->FitContent();
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}
}  // namespace

// ---- WkBrowser -------------------------------------------------------------------------------

WkBrowser::WkBrowser(int id, CefRefPtr<CefClient> client) : id_(id), client_(client), frame_(new WkFrame(this, 1, true)) {}

bool WkBrowser::Open(const CefWindowInfo& info, const std::u16string& url) {
  // Browsers share one web process, as CEF's renderers do within a process limit: a second
  // process would cost a launch on every hand-over to the game window and its own memory. The
  // first browser joins the process the engine started at its start-up.
  Engine& engine = Engine::Get();
  // The spare view is the fallback; the loop replaces it with the view of any open browser. Only
  // when neither exists does a view start in the engine's context.
  WebKitWebView* sibling = engine.spare;
  {
    std::lock_guard<std::mutex> lock(engine.mu);
    for (auto& [id, browser] : engine.browsers)
      if (browser->View()) sibling = browser->View();
  }
  WebKitWebView* view = sibling ? WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(sibling))
                                : WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(engine.context));
  // On failure nothing loads. An empty url opens the browser without a load.
  if (!Attach(info, view)) return false;
  if (!url.empty()) LoadUri(url);
  return true;
}

WebKitWebView* WkBrowser::OpenPopup(const CefWindowInfo& info, WebKitWebView* opener) {
  // Set before Attach so that Attach connects the script-close handler.
  popup_ = true;
  // WebKit loads the popup's address into the view it is given.
  return Attach(info, WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(opener))) ? view_ : nullptr;
}

bool WkBrowser::Attach(const CefWindowInfo& info, WebKitWebView* view) {
  Engine& engine = Engine::Get();
  // Takes ownership of the view's floating reference; every failure path below drops it again.
  g_object_ref_sink(view);
  RegisterBrowserWindowClass();
  // A child browser draws into its window; a popup is a top-level window whose client area
  // holds a child that the view fills.
  bool child = (info.style & WS_CHILD) != 0 || (info.parent_window && !(info.style & (WS_POPUP | WS_CAPTION)));
  // A width or height of CW_USEDEFAULT becomes 800 or 600.
  int width = info.width == CW_USEDEFAULT ? 800 : info.width, height = info.height == CW_USEDEFAULT ? 600 : info.height;
  HWND hwnd = ::CreateWindowExW(info.ex_style, u"CefBrowserWindow", CefString(&info.window_name).c_str(),
                                child ? info.style | WS_CHILD : info.style, info.x, info.y, width, height,
                                info.parent_window, nullptr, nullptr, nullptr);
  HWND content = hwnd;
  // A top-level window gets a child that fills its client area. FitContent keeps that child sized
  // on WM_SIZE.
  if (hwnd && !child) {
    RECT client{};
    ::GetClientRect(hwnd, &client);
    content = ::CreateWindowExW(0, u"CefBrowserWindow", u"", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom,
                                hwnd, nullptr, nullptr, nullptr);
  }
  // Nothing has been registered and no callback has run yet, so failing here leaves the client
  // unaware of the browser.
  if (!hwnd || !content) {
    if (hwnd) ::DestroyWindow(hwnd);
    g_object_unref(view);
    return false;
  }
  view_ = view;
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  ApplyMachineRendering(settings);
  if (engine.disableWebSecurity) webkit_settings_set_disable_web_security(settings, TRUE);
  // Every window.open reaches the client, with or without a user gesture, as in CEF.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  AddFlashTo(view_);
  KeepPageAtWindowScale(view_);
  // Each handler gets this browser as data, which lets Closed disconnect them all at once with
  // g_signal_handlers_disconnect_by_data.
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(OnTitle), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(OnUri), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(view_, "user-message-received",
                   G_CALLBACK(+[](WebKitWebView*, WebKitUserMessage* message, WkBrowser* self) -> gboolean {
                     self->OnPageMessage(webkit_user_message_get_name(message),
                                         webkit_user_message_get_parameters(message));
                     // Returning TRUE marks every user message as handled here.
                     return TRUE;
                   }),
                   this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnProcessTerminated), this);
  WatchAnswers();
  g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
  g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(OnEnterFullscreen), this);
  g_signal_connect(view_, "leave-fullscreen", G_CALLBACK(OnLeaveFullscreen), this);
  g_signal_connect(view_, "resource-load-started", G_CALLBACK(OnResourceLoadStarted), this);
  g_signal_connect(webkit_web_view_get_back_forward_list(view_), "changed", G_CALLBACK(OnHistoryChanged), this);
  // Only a window the page's script opened may be closed by it.
  if (popup_) g_signal_connect(view_, "close", G_CALLBACK(OnScriptClose), this);
  {
    // Published under mu_ because GetWindowHandle and FitContent read these from other paths.
    std::lock_guard<std::mutex> lock(mu_);
    hwnd_ = hwnd;
    content_ = content;
  }
  {
    std::lock_guard<std::mutex> lock(engine.mu);
    // Registered only after the window and signals exist, so BrowserOfWindow and
    // DeliverPageMessage never find a half-built browser.
    engine.browsers[id_] = this;
  }
  engine.display->SetForeignContent(content, GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  // OnAfterCreated comes last, when the browser is already in the map and has a window.
  if (auto handler = HandlerOf(client_, &CefClient::GetLifeSpanHandler)) handler->OnAfterCreated(this);
  return true;
}

void WkBrowser::FitContent() {
  HWND hwnd = GetWindowHandle(), content = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu_);
    content = content_;
  }
  // A child browser has content == hwnd, and a closed one has no hwnd, so both return without
  // resizing.
  if (!hwnd || content == hwnd) return;
  RECT client{};
  ::GetClientRect(hwnd, &client);
  ::MoveWindow(content, 0, 0, client.right, client.bottom, TRUE);
}

void WkBrowser::OnScriptClose(WebKitWebView*, WkBrowser* self) {
  // Destroying the window reaches Closed through WM_DESTROY.
  if (HWND hwnd = self->GetWindowHandle()) ::DestroyWindow(hwnd);
}

void WkBrowser::ExpectLoad(const std::u16string& url, cef_transition_type_t transition) {
  // Records what the next load start should report. pendingFromPage_ false marks this as the
  // application's request, so OnDecidePolicy keeps this transition when the URL matches.
  pendingUrl_ = url;
  pendingTransition_ = transition;
  pendingFromPage_ = false;
}

void WkBrowser::LoadUri(const std::u16string& url) {
  if (!view_) return;
  // A new address replaces any stopped-process page, so Reload goes back to reloading normally.
  stoppedPage_ = false;
  ExpectLoad(url, TT_EXPLICIT);
  webkit_web_view_load_uri(view_, Narrow(url).c_str());
}

void WkBrowser::LoadHtml(const std::string& html, const std::u16string& url) {
  if (!view_) return;
  // Leaves stoppedPage_ as it is. OnProcessTerminated shows its page through here and relies on
  // the flag staying set so that a reload fetches the real address.
  ExpectLoad(url, TT_EXPLICIT);
  std::string address = Narrow(url);
  webkit_web_view_load_alternate_html(view_, html.c_str(), address.c_str(), nullptr);
}

void WkBrowser::RunScript(const std::string& code, const std::string& url) {
  if (!view_) return;
  // Fire and forget: no result callback, and an empty url passes a null source URI.
  webkit_web_view_evaluate_javascript(view_, code.c_str(), static_cast<gssize>(code.size()), nullptr,
                                      url.empty() ? nullptr : url.c_str(), nullptr, nullptr, nullptr);
}

std::u16string WkBrowser::Url() {
  std::lock_guard<std::mutex> lock(mu_);
  return url_;
}

void WkBrowser::SetUrl(const std::u16string& url) {
  std::lock_guard<std::mutex> lock(mu_);
  url_ = url;
}

void WkBrowser::SetLoading(bool loading) {
  // Back and forward are read from the view outside the lock. The client hears
  // OnLoadingStateChange only when loading, back or forward differs from what was last reported.
  bool back = view_ && webkit_web_view_can_go_back(view_);
  bool forward = view_ && webkit_web_view_can_go_forward(view_);
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (loading_ == loading && canGoBack_ == back && canGoForward_ == forward) return;
    loading_ = loading;
    canGoBack_ = back;
    canGoForward_ = forward;
  }
  if (auto handler = HandlerOf(client_, &CefClient::GetLoadHandler))
    handler->OnLoadingStateChange(this, loading, back, forward);
}

gboolean WkBrowser::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   WkBrowser* self) {
  // For a response, only sub-resources are recorded (status by URI). FALSE leaves the decision to
  // WebKit.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
      WebKitURIResponse* received = webkit_response_policy_decision_get_response(response);
      self->subFrameStatus_[webkit_uri_response_get_uri(received)] =
          static_cast<int>(webkit_uri_response_get_status_code(received));
    }
    return FALSE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::u16string url = Wide(uri.c_str());
  // Every navigated URI is recorded until the next load start clears the set.
  self->frameNavigations_.insert(uri);
  if (url != self->pendingUrl_ || self->pendingFromPage_) {
    self->pendingTransition_ = Transition(webkit_navigation_action_get_navigation_type(action));
    if (webkit_navigation_action_is_redirect(action))
      self->pendingTransition_ = static_cast<cef_transition_type_t>(self->pendingTransition_ | TT_CLIENT_REDIRECT_FLAG);
  }
  self->pendingUrl_ = url;
  self->pendingFromPage_ = true;
  if (Loadable(uri)) return FALSE;

  // An address for another program: the page has left for it as far as the client sees;
  // it goes to the system only when the application allows it.
  self->SetUrl(url);
  if (auto handler = HandlerOf(self->client_, &CefClient::GetLoadHandler))
    handler->OnLoadStart(self, self->frame_, self->pendingTransition_);
  // Starts false, so without a request handler the address is never opened.
  bool allow = false;
  if (auto handler = HandlerOf(self->client_, &CefClient::GetRequestHandler))
    handler->OnProtocolExecution(self, url, allow);
  if (allow) ::ShellExecuteW(nullptr, u"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  webkit_policy_decision_ignore(decision);
  if (auto handler = HandlerOf(self->client_, &CefClient::GetLoadHandler))
    handler->OnLoadError(self, self->frame_, ERR_ABORTED, "net::ERR_ABORTED", url);
  // Puts the address back to what the view still shows, since the view never left its page.
  const char* current = webkit_web_view_get_uri(self->view_);
  self->SetUrl(Wide(current));
  return TRUE;
}

void WkBrowser::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, WkBrowser* self) {
  // Holds a reference so a handler that closes the browser cannot free it during the switch.
  CefRefPtr<WkBrowser> keep(self);
  auto load = HandlerOf(self->client_, &CefClient::GetLoadHandler);
  switch (event) {
    case WEBKIT_LOAD_STARTED: {
      self->gate_.MainLoadStarted(self->pendingTransition_);
      self->SetLoading(true);
      // Reports the expected address if one was set, otherwise the view's. Clearing the pending
      // state afterwards makes the next navigation start afresh.
      std::u16string url = self->pendingUrl_.empty() ? Wide(webkit_web_view_get_uri(view)) : self->pendingUrl_;
      self->SetUrl(url);
      if (auto display = HandlerOf(self->client_, &CefClient::GetDisplayHandler))
        display->OnAddressChange(self, self->frame_, url);
      self->pendingUrl_.clear();
      self->frameNavigations_.clear();
      self->pendingFromPage_ = false;
      self->mainLoadFailed_ = false;
      break;
    }
    case WEBKIT_LOAD_COMMITTED: {
      // committed_ makes HasDocument true. The address is reported again only if it changed since
      // the start, for example after a redirect.
      std::u16string url = Wide(webkit_web_view_get_uri(view));
      {
        std::lock_guard<std::mutex> lock(self->mu_);
        self->committed_ = true;
      }
      if (url != self->Url()) {
        self->SetUrl(url);
        if (auto display = HandlerOf(self->client_, &CefClient::GetDisplayHandler))
          display->OnAddressChange(self, self->frame_, url);
      }
      self->SetLoading(true);  // the history has the new entry
      self->gate_.MainLoadCommitted();
      break;
    }
    case WEBKIT_LOAD_FINISHED: {
      ReleaseSpareView();  // the process has a browser's page now
      self->gate_.MainLoadEnded();
      // 200 is used when the view has no main resource or no response for it.
      int status = 200;
      if (WebKitWebResource* resource = webkit_web_view_get_main_resource(view))
        if (WebKitURIResponse* response = webkit_web_resource_get_response(resource))
          status = static_cast<int>(webkit_uri_response_get_status_code(response));
      // WebKit ends a failed or stopped load too; the client had its OnLoadError for it.
      if (load && !self->mainLoadFailed_) load->OnLoadEnd(self, self->frame_, status);
      // Reset here so the next load reports its own end.
      self->mainLoadFailed_ = false;
      self->SetLoading(false);
      break;
    }
    default:
      break;
  }
}

gboolean WkBrowser::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, WkBrowser* self) {
  CefRefPtr<WkBrowser> keep(self);
  self->gate_.MainLoadEnded();
  // Makes the LOAD_FINISHED that follows skip OnLoadEnd, so the client gets either the error or
  // the end, not both.
  self->mainLoadFailed_ = true;
  cef_errorcode_t code = ErrorCode(error);
  if (auto load = HandlerOf(self->client_, &CefClient::GetLoadHandler))
    load->OnLoadError(self, self->frame_, code, ErrorName(code), Wide(uri));
  return TRUE;  // the application shows its own page; WebKit's stays out
}

void WkBrowser::OnTitle(WebKitWebView* view, GParamSpec*, WkBrowser* self) {
  const char* title = webkit_web_view_get_title(view);
  // A null or empty title falls back to the current address.
  std::u16string text = title && *title ? Wide(title) : self->Url();
  if (auto display = HandlerOf(self->client_, &CefClient::GetDisplayHandler)) display->OnTitleChange(self, text);
}

void WkBrowser::OnUri(WebKitWebView* view, GParamSpec*, WkBrowser* self) {
  std::u16string url = Wide(webkit_web_view_get_uri(view));
  // Only a non-empty address that differs from url_ is reported. Updating url_ keeps
  // LOAD_COMMITTED from reporting it again.
  if (url.empty() || url == self->Url()) return;
  self->SetUrl(url);
  if (auto display = HandlerOf(self->client_, &CefClient::GetDisplayHandler))
    display->OnAddressChange(self, self->frame_, url);
}

GtkWidget* WkBrowser::OnCreate(WebKitWebView* view, WebKitNavigationAction* action, WkBrowser* self) {
  std::u16string url = Wide(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  auto lifeSpan = HandlerOf(self->client_, &CefClient::GetLifeSpanHandler);
  CefWindowInfo info;
  // The popup is a top-level window owned by the opener's root window, and it gets the opener's
  // client unless OnBeforePopup replaces it.
  info.SetAsPopup(::GetAncestor(self->GetWindowHandle(), GA_ROOT), CefString());
  CefRefPtr<CefClient> client = self->client_;
  CefBrowserSettings settings;
  bool noJavascriptAccess = false;
  CefPopupFeatures features;
  if (lifeSpan &&
      lifeSpan->OnBeforePopup(self, self->frame_, url, Wide(webkit_navigation_action_get_frame_name(action)),
                              WOD_NEW_FOREGROUND_TAB,
                              webkit_navigation_action_is_user_gesture(action), features, info, client, settings,
                              &noJavascriptAccess))
    return nullptr;  // the page's window.open gets null
  Engine& engine = Engine::Get();
  int id = 0;
  {
    std::lock_guard<std::mutex> lock(engine.mu);
    // Ids come from one engine counter under engine.mu, so popups and browsers never share an id.
    id = engine.nextBrowserId++;
  }
  CefRefPtr<WkBrowser> popup = new WkBrowser(id, client);
  WebKitWebView* opened = popup->OpenPopup(info, view);
  // Returning null tells WebKit that no view was made.
  return opened ? GTK_WIDGET(opened) : nullptr;
}

// These getters return state cached under mu_, so any thread may read it without touching the
// view.
bool WkBrowser::CanGoBack() {
  std::lock_guard<std::mutex> lock(mu_);
  return canGoBack_;
}

bool WkBrowser::CanGoForward() {
  std::lock_guard<std::mutex> lock(mu_);
  return canGoForward_;
}

bool WkBrowser::IsLoading() {
  std::lock_guard<std::mutex> lock(mu_);
  return loading_;
}

bool WkBrowser::HasDocument() {
  std::lock_guard<std::mutex> lock(mu_);
  return committed_;
}

void WkBrowser::GoBack() {
  // The closure holds a reference. The view is checked inside the closure because the browser may
  // close before it runs.
  CefRefPtr<WkBrowser> self(this);
  OnUi([self] {
    if (self->view_) webkit_web_view_go_back(self->view_);
  });
}

void WkBrowser::GoForward() {
  CefRefPtr<WkBrowser> self(this);
  OnUi([self] {
    if (self->view_) webkit_web_view_go_forward(self->view_);
  });
}

void WkBrowser::Reload() { ReloadPage(false); }

void WkBrowser::ReloadIgnoreCache() { ReloadPage(true); }

void WkBrowser::ReloadPage(bool bypassCache) {
  CefRefPtr<WkBrowser> self(this);
  OnUi([self, bypassCache] {
    if (!self->view_) return;
    // The reload is reported with TT_RELOAD under the current address.
    self->ExpectLoad(self->Url(), TT_RELOAD);
    // While the stopped-process page is shown, reloading would reload that HTML, so the address is
    // loaded anew instead.
    if (self->stoppedPage_) {  // the page itself, not the engine's page in its place
      self->stoppedPage_ = false;
      webkit_web_view_load_uri(self->view_, Narrow(self->Url()).c_str());
    } else if (bypassCache)
      webkit_web_view_reload_bypass_cache(self->view_);
    else
      webkit_web_view_reload(self->view_);
  });
}

void WkBrowser::StopLoad() {
  CefRefPtr<WkBrowser> self(this);
  OnUi([self] {
    // The gate is told before WebKit stops the load.
    self->gate_.StopRequested();
    if (self->view_) webkit_web_view_stop_loading(self->view_);
  });
}

bool WkBrowser::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  // Only PID_RENDERER with a non-null message is accepted. True means the message was handed on,
  // not that it was delivered.
  if (target != PID_RENDERER || !message) return false;
  SendToPage(message->GetName().ToString(), message->GetArgumentList());
  return true;
}

gboolean WkBrowser::OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult* hit,
                                  WkBrowser* self) {
  // Holds a reference while the menu runs, since a menu command may close the browser.
  CefRefPtr<WkBrowser> keep(self);
  return ShowContextMenu(self, menu, event, hit);
}

// A page's full-screen fills the screen, whether a window manager does it or not: WebKit's
// own (its toplevel's full-screen through GTK) needs one. WebKit goes on either way.
gboolean WkBrowser::OnEnterFullscreen(WebKitWebView*, WkBrowser* self) {
  // FALSE lets WebKit go on with its own full-screen handling.
  self->FillScreen(true);
  return FALSE;
}

gboolean WkBrowser::OnLeaveFullscreen(WebKitWebView*, WkBrowser* self) {
  self->FillScreen(false);
  return FALSE;
}

void WkBrowser::FillScreen(bool fill) {
  HWND content = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu_);
    content = content_;
  }
  // Does nothing once Closed has cleared content_.
  if (content) Engine::Get().display->FillScreen(content, fill);
}

void WkBrowser::OnProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, WkBrowser* self) {
  CefRefPtr<WkBrowser> keep(self);
  // The engine's reason for the end is looked up only when the process was ended through the API.
  ProcessEnd end = reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ? self->TakeProcessEnd() : ProcessEnd::kNone;
  if (self->unansweredTimer_) g_source_remove(self->unansweredTimer_);
  self->unansweredTimer_ = 0;
  self->gate_.ProcessEnded();
  // Set before either branch: ReloadPage then loads the address instead of reloading, and LoadHtml
  // leaves the flag set for a later Reload.
  self->stoppedPage_ = true;
  if (end == ProcessEnd::kBystander) {
    // The engine ended the process for another page that did not answer: this one was not at
    // fault and comes back as it was, in a new process.
    self->ReloadPage(false);
  } else {
    // The view would go on showing the page's last frame as if it still ran: the engine's page
    // says it has stopped, under the page's address; a reload loads the page again.
    self->LoadHtml(StoppedPageHtml(Engine::Get().locale, end == ProcessEnd::kStuck), self->Url());
  }
  auto request = HandlerOf(self->client_, &CefClient::GetRequestHandler);
  if (!request) return;
  // WEBKIT_WEB_PROCESS_CRASHED maps to TS_PROCESS_CRASHED; every other reason is reported as
  // TS_PROCESS_WAS_KILLED.
  cef_termination_status_t status =
      reason == WEBKIT_WEB_PROCESS_CRASHED ? TS_PROCESS_CRASHED
      : TS_PROCESS_WAS_KILLED;
  request->OnRenderProcessTerminated(self, status);
}

void WkBrowser::ReportLoadStart(CefRefPtr<CefFrame> frame, cef_transition_type_t transition) {
  CefRefPtr<WkBrowser> keep(this);
  // Passes the current loading state unchanged only to refresh the back and forward flags before
  // OnLoadStart reads them.
  SetLoading(IsLoading());  // the client reads CanGoBack from its OnLoadStart
  if (auto load = HandlerOf(client_, &CefClient::GetLoadHandler)) load->OnLoadStart(this, frame, transition);
}

void WkBrowser::Answer(ChannelQuestion question, guint8 answer) { AnswerOnChannel(question, answer); }

int WkBrowser::HistoryLength() {
  // Returns 0 without a view.
  return view_ ? static_cast<int>(webkit_back_forward_list_get_length(webkit_web_view_get_back_forward_list(view_)))
               : 0;
}

// Should the history never agree with a sub-frame's document (an entry WebKit replaced), the
// document goes on after a second, as the extension's own wait would let it after five.
void WkBrowser::Remind(bool on) {
  // Any pending reminder is removed first, so at most one is ever pending; Remind(false) only
  // cancels.
  if (gateReminder_) g_source_remove(gateReminder_);
  gateReminder_ = 0;
  if (!on) return;
  // A one-shot after 1000 ms. It clears gateReminder_ before TimeUp so a later Remind does not
  // remove a source that has already finished.
  gateReminder_ = g_timeout_add(1000, [](gpointer data) -> gboolean {
    auto* self = static_cast<WkBrowser*>(data);
    self->gateReminder_ = 0;
    self->gate_.TimeUp();
    return G_SOURCE_REMOVE;
  }, this);
}

void WkBrowser::OnMainDocument(int64 id, ChannelQuestion question) {
  // The main frame takes the new document's id, and sub-frames of the old document are forgotten
  // before the gate learns of it.
  frame_->SetIdentifier(id);
  ForgetSubFrames();  // the old document's frames went with it
  gate_.MainDocument(question);
}

void WkBrowser::OnPageMessage(const char* name, GVariant* parameters, ChannelQuestion question) {
  CefRefPtr<WkBrowser> keep(this);
  CefRefPtr<CefProcessMessage> received = MessageFrom(name, parameters);
  std::string text = received->GetName().ToString();
  // Engine messages stay inside the engine. Any other message, such as TestApp's "call", reaches
  // the client as if from the renderer and is then answered kFrameGoOn.
  if (IsEngineMessage(text)) return OnInternalMessage(text, received->GetArgumentList(), question);
  if (client_) client_->OnProcessMessageReceived(this, PID_RENDERER, received);
  AnswerOnChannel(question, kFrameGoOn);
}

void WkBrowser::SendToPage(const std::string& name, CefRefPtr<CefListValue> args) {
  // The arguments are converted now on the calling thread, so later changes to args do not reach
  // the page. The closure releases the variant whether or not the view still exists.
  GVariant* parameters = g_variant_ref_sink(ToVariant(args));
  CefRefPtr<WkBrowser> self(this);
  OnUi([self, name, parameters] {
    if (self->view_)
      webkit_web_view_send_message_to_page(self->view_, webkit_user_message_new(name.c_str(), parameters), nullptr,
                                           nullptr, nullptr);
    g_variant_unref(parameters);
  });
}

void WkBrowser::CloseBrowser(bool force_close) {
  CefRefPtr<WkBrowser> self(this);
  OnUi([self] {
    HWND hwnd = self->GetWindowHandle();
    if (!hwnd) return;
    auto lifeSpan = HandlerOf(self->client_, &CefClient::GetLifeSpanHandler);
    // A client whose DoClose returns true takes over the close. Otherwise destroying the window
    // leads to Closed.
    if (lifeSpan && lifeSpan->DoClose(self)) return;
    ::DestroyWindow(hwnd);
  });
}

void WkBrowser::SetFocus(bool focus) {
  CefRefPtr<WkBrowser> self(this);
  OnUi([self, focus] {
    // Only focus = true acts; false does nothing here.
    if (self->view_ && focus) gtk_widget_grab_focus(GTK_WIDGET(self->view_));
  });
}

CefWindowHandle WkBrowser::GetWindowHandle() {
  std::lock_guard<std::mutex> lock(mu_);
  return hwnd_;
}

void WkBrowser::StartDownload(const CefString& url) {
  CefRefPtr<WkBrowser> self(this);
  std::string address = url.ToString();
  OnUi([self, address] {
    // The reference returned for the download is released at once.
    if (self->view_) g_object_unref(webkit_web_view_download_uri(self->view_, address.c_str()));
  });
}

void WkBrowser::Closed() {
  CefRefPtr<WkBrowser> keep(this);
  HWND content = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu_);
    content = content_;
  }
  Engine& engine = Engine::Get();
  // The gate is closed and the answer channel stopped before the view goes.
  gate_.Close();
  StopWatchingAnswers();
  if (view_) {
    EndProcessIfStuck();
    // Signals are disconnected before the view is destroyed, so no WebKit callback reaches a
    // half-closed browser.
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view_), this);
    g_signal_handlers_disconnect_by_data(view_, this);
    engine.display->SetForeignContent(content, nullptr);
    gtk_widget_destroy(GTK_WIDGET(view_));
    g_object_unref(view_);
    view_ = nullptr;
    ReleaseSpareView();  // so that the last browser's process ends with it
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Cleared before OnBeforeClose, so GetWindowHandle returns null inside it and later WM_SIZE
    // messages find nothing.
    hwnd_ = content_ = nullptr;
  }
  frame_->Forget();
  if (auto lifeSpan = HandlerOf(client_, &CefClient::GetLifeSpanHandler)) lifeSpan->OnBeforeClose(this);
  {
    std::lock_guard<std::mutex> lock(engine.mu);
    // Removed from the map only after OnBeforeClose, so the client's callback still runs while the
    // engine lists the browser.
    engine.browsers.erase(id_);
  }
  ForgetSubFrames();
  client_ = nullptr;  // the engine drops the client after OnBeforeClose
}

void RegisterBrowserWindowClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = BrowserWindowProc;
  wc.lpszClassName = u"CefBrowserWindow";
  ::RegisterClassExW(&wc);  // fails harmlessly once the class exists
}

// A page's message on the engine's channel reaches the browser that shows the page.
void DeliverPageMessage(guint64 page, const char* name, GVariant* parameters, ChannelQuestion question) {
  // The lookup runs under engine.mu, but the browser is called after the lock is released.
  CefRefPtr<WkBrowser> target;
  {
    Engine& engine = Engine::Get();
    std::lock_guard<std::mutex> lock(engine.mu);
    for (auto& [id, browser] : engine.browsers)
      if (browser->View() && webkit_web_view_get_page_id(browser->View()) == page) target = browser;
  }
  if (target)
    target->OnPageMessage(name, parameters, question);
  else
    AnswerOnChannel(question, kFrameGoOn);  // a page no browser shows any more
}

}  // namespace korvane::webkit
