/*
 * CBrowserHandler receives the engine's callbacks for one browser and passes the display, load,
 * popup and process-message events to the window's sink, each under m_sinkGuard so that Detach on
 * the window's thread can wait out a call in progress. Closing goes through CloseBrowserWindow,
 * which moves to the engine's UI thread and destroys the browser's native window, or, if the
 * browser does not exist yet, sets a flag that OnAfterCreated acts on. It also trims the context
 * menu, shows an error page for failed loads, reports finished downloads and lets one URL scheme
 * start an outside application. SetOwner must run before the browser is requested, and Detach
 * before the control goes away.
 */
#include "browser/BrowserHandler.h"

#include "browser/CefBrowserUI.h"

#include "include/cef_download_item.h"
#include "include/cef_menu_model.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_helpers.h"

#include <tchar.h>
#include <windows.h>

namespace {

// The command id of the reload item the context menu gains.
const int kReloadMenuCommand = MENU_ID_USER_FIRST;

// Replaces each of the five characters that are special in HTML with its entity and copies every
// other byte unchanged, so `a<b & "c"` becomes `a&lt;b &amp; &quot;c&quot;`. Bytes of multi-byte
// UTF-8 sequences are all 0x80 or above, so they never match and pass through intact.
std::string EscapeHtml(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '&': escaped += "&amp;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c; break;
    }
  }
  return escaped;
}

// Carries a CloseBrowserWindow call onto the engine's UI thread; its counted reference keeps the
// handler alive until the task has run.
class CloseBrowserWindowTask : public CefTask {
 public:
  explicit CloseBrowserWindowTask(CefRefPtr<CBrowserHandler> handler) : m_pHandler(handler) {}
  void Execute() override { m_pHandler->CloseBrowserWindow(); }

 private:
  CefRefPtr<CBrowserHandler> m_pHandler;
  IMPLEMENT_REFCOUNTING(CloseBrowserWindowTask);
};

}  // namespace

CBrowserHandler::CBrowserHandler() = default;

// Both pointers change under the sink guard, so a callback on the engine's UI thread sees either
// the old pair or the new pair.
void CBrowserHandler::SetOwner(CCefBrowserUI* owner, ICefBrowserHandler* sink) {
  std::lock_guard<std::recursive_mutex> guard(m_sinkGuard);
  m_pOwner = owner;
  m_pSink = sink;
}

void CBrowserHandler::Detach() {
  // A sink call on the engine's UI thread may be waiting for this thread to serve a
  // message it sent (a window call across threads): serve those while waiting for it.
  while (!m_sinkGuard.try_lock()) {
    // If Detach is called from inside a sink call on the same thread, the recursive mutex is
    // already held there and try_lock succeeds at once. Otherwise PeekMessageW lets Windows
    // deliver the messages sent to this thread while it waits.
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    ::Sleep(1);
  }
  // From here on, every forwarding method finds a null sink or owner and returns without calling
  // out.
  m_pOwner = nullptr;
  m_pSink = nullptr;
  m_sinkGuard.unlock();
}

void CBrowserHandler::CloseBrowserWindow() {
  // From any other thread the close is only queued, and this returns before the window is gone.
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, new CloseBrowserWindowTask(this));
    return;
  }
  // OnAfterCreated checks this flag before it does anything else.
  if (!m_pBrowser) {
    m_bCloseRequested = true;  // the browser is closed as soon as it arrives
    return;
  }
  ::DestroyWindow(m_pBrowser->GetHost()->GetWindowHandle());
}

bool CBrowserHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                               CefRefPtr<CefProcessMessage> message) {
  CEF_REQUIRE_UI_THREAD();
  std::lock_guard<std::recursive_mutex> guard(m_sinkGuard);
  // A detached handler reports the message as unhandled.
  if (!m_pSink) return false;
  return m_pSink->OnProcessMessageReceived(browser, source_process, message);
}

void CBrowserHandler::OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      const CefString& url) {
  CEF_REQUIRE_UI_THREAD();
  std::lock_guard<std::recursive_mutex> guard(m_sinkGuard);
  if (m_pSink) m_pSink->OnAddressChange(browser, frame, url);
}

void CBrowserHandler::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
  CEF_REQUIRE_UI_THREAD();
  std::lock_guard<std::recursive_mutex> guard(m_sinkGuard);
  if (m_pSink) m_pSink->OnTitleChange(browser, title);
}

// Returning false lets the engine show the tooltip text unchanged.
bool CBrowserHandler::OnTooltip(CefRefPtr<CefBrowser> browser, CefString& text) {
  CEF_REQUIRE_UI_THREAD();
  return false;
}

void CBrowserHandler::OnStatusMessage(CefRefPtr<CefBrowser> browser, const CefString& value) {
  CEF_REQUIRE_UI_THREAD();
}

// Returning false leaves the message to the engine's normal console output.
bool CBrowserHandler::OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message,
                                       const CefString& source, int line) {
  CEF_REQUIRE_UI_THREAD();
  return false;
}

void CBrowserHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) {
  CEF_REQUIRE_UI_THREAD();
  // Print and view-source are removed only when present. A reload item, with R as its accelerator,
  // is appended at the end of the menu.
  if (model->IsVisible(MENU_ID_PRINT)) model->Remove(MENU_ID_PRINT);
  if (model->IsVisible(MENU_ID_VIEW_SOURCE)) model->Remove(MENU_ID_VIEW_SOURCE);
  model->AddItem(kReloadMenuCommand, _T("刷新(&R)"));
}

bool CBrowserHandler::OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                           CefRefPtr<CefContextMenuParams> params, int command_id,
                                           EventFlags event_flags) {
  CEF_REQUIRE_UI_THREAD();
  // Any other command id returns false, so the engine runs its own built-in commands.
  if (command_id != kReloadMenuCommand) return false;
  browser->Reload();
  return true;
}

bool CBrowserHandler::OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                                    CefEventHandle os_event, bool* is_keyboard_shortcut) {
  CEF_REQUIRE_UI_THREAD();
  // No key is intercepted; every key event goes on to the page.
  return false;
}

bool CBrowserHandler::OnRequestGeolocationPermission(CefRefPtr<CefBrowser> browser, const CefString& requesting_url,
                                                     int request_id, CefRefPtr<CefGeolocationCallback> callback) {
  CEF_REQUIRE_UI_THREAD();
  callback->Continue(true);
  return true;
}

void CBrowserHandler::OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                                        CefRefPtr<CefDownloadItemCallback> callback) {
  CEF_REQUIRE_UI_THREAD();
  // Progress updates are ignored. Only completion shows the saved file's full path, in a message
  // box that has no owner window.
  if (!download_item->IsComplete()) return;
  CefString path = download_item->GetFullPath();
  ::MessageBoxW(nullptr, path.c_str(), _T("下载完成"), MB_OKCANCEL);
}

void CBrowserHandler::OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                                       const CefString& suggested_name,
                                       CefRefPtr<CefBeforeDownloadCallback> callback) {
  CEF_REQUIRE_UI_THREAD();
  // The engine's save dialog asks the user where the file goes.
  callback->Continue(CefString(), true);
}

bool CBrowserHandler::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    const CefString& target_url, const CefString& target_frame_name,
                                    cef_window_open_disposition_t target_disposition, bool user_gesture,
                                    const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                                    CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                                    bool* no_javascript_access) {
  std::lock_guard<std::recursive_mutex> guard(m_sinkGuard);
  // Returning true cancels the popup.
  if (!m_pSink) return true;  // no window is left to host or hand over a popup
  return m_pSink->OnBeforePopup(browser, frame, target_url, target_frame_name, target_disposition, user_gesture,
                                popupFeatures, windowInfo, client, settings, no_javascript_access);
}

void CBrowserHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  // On this path the sink guard is not taken and the owner is never told, so the control never
  // receives this browser.
  if (m_bCloseRequested) {
    // Its window was closed while the engine was still making it: it never shows a page.
    m_pBrowser = browser;
    ::DestroyWindow(browser->GetHost()->GetWindowHandle());
    return;
  }
  // The sink guard is taken before m_lock. Holding it makes the owner call finish before Detach
  // can clear m_pOwner.
  std::lock_guard<std::recursive_mutex> guard(m_sinkGuard);
  base::AutoLock lock(m_lock);
  m_pBrowser = browser;
  if (m_pOwner) m_pOwner->OnBrowserCreated(browser);
}

bool CBrowserHandler::DoClose(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  // Returning false lets the engine continue its default close sequence.
  return false;
}

void CBrowserHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  CEF_REQUIRE_UI_THREAD();
  // Drops the handler's reference. A later CloseBrowserWindow on the UI thread then only sets
  // m_bCloseRequested.
  m_pBrowser = nullptr;
}

void CBrowserHandler::OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                           bool canGoForward) {
  CEF_REQUIRE_UI_THREAD();
}

void CBrowserHandler::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  TransitionType transition_type) {
  CEF_REQUIRE_UI_THREAD();
  std::lock_guard<std::recursive_mutex> guard(m_sinkGuard);
  if (m_pSink) m_pSink->OnLoadStart(browser, frame, transition_type);
}

void CBrowserHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {
  CEF_REQUIRE_UI_THREAD();
  std::lock_guard<std::recursive_mutex> guard(m_sinkGuard);
  if (m_pSink) m_pSink->OnLoadEnd(browser, frame, httpStatusCode);
}

std::string CBrowserHandler::ErrorPage(const std::string& failedUrl, const std::string& errorText, int errorCode) {
  return "<html><body><h2>Failed to load URL " + EscapeHtml(failedUrl) + " with error " + EscapeHtml(errorText) +
         " (" + std::to_string(errorCode) + ").</h2></body></html>";
}

void CBrowserHandler::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                                  const CefString& errorText, const CefString& failedUrl) {
  CEF_REQUIRE_UI_THREAD();
  // A cancelled navigation leaves the frame as it was.
  if (errorCode == ERR_ABORTED) return;
  std::string page = ErrorPage(failedUrl.ToString(), errorText.ToString(), errorCode);
  // The page is loaded under the failed URL, so the frame still reports the address that failed.
  frame->LoadString(page, failedUrl);
}

CBrowserHandler::ReturnValue CBrowserHandler::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
                                                                   CefRefPtr<CefFrame> frame,
                                                                   CefRefPtr<CefRequest> request,
                                                                   CefRefPtr<CefRequestCallback> callback) {
  // Every request proceeds unchanged.
  return RV_CONTINUE;
}

CefRefPtr<CefResourceHandler> CBrowserHandler::GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                                  CefRefPtr<CefFrame> frame,
                                                                  CefRefPtr<CefRequest> request) {
  // Returning nullptr lets the engine fetch every resource the normal way.
  return nullptr;
}

void CBrowserHandler::OnProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url,
                                          bool& allow_os_execution) {
  CEF_REQUIRE_UI_THREAD();
  // The one external application the game's pages may start.
  if (url.ToString().rfind("spotify:", 0) == 0) allow_os_execution = true;
}

void CBrowserHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) {
  CEF_REQUIRE_UI_THREAD();
}

CefRefPtr<CefCookieManager> CBrowserHandler::GetCookieManager() {
  // Made on the first call and returned on every later one; the false means session cookies are
  // not persisted.
  if (!m_pCookieManager) m_pCookieManager = CefCookieManager::CreateManager("CefCookie", false, nullptr);
  return m_pCookieManager;
}
