#include "webkit_renderer.h"

#include "webkit_channel.h"
#include "webkit_variant_codec.h"
#include "webkit_protocol.h"
#include "webkit_v8.h"

#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_v8.h"

#include <platform/process.h>
#include <webkit2/webkit-web-extension.h>
#include <windows.h>

#include <map>
#include <vector>

namespace korvane::webkit {

namespace {

class RBrowser;

struct Renderer {
  CefRefPtr<CefApp> app;
  std::map<WebKitWebPage*, CefRefPtr<RBrowser>> browsers;
};

Renderer& State() {
  static Renderer* state = new Renderer();  // the web process's main thread only
  return *state;
}

CefRefPtr<CefRenderProcessHandler> Handler() {
  return State().app ? State().app->GetRenderProcessHandler() : nullptr;
}

std::string Utf8(const CefString& s) { return s.ToString(); }

// The engine's own script world: it watches frames' documents without the pages seeing it.
WebKitScriptWorld* EngineWorld() {
  static WebKitScriptWorld* world = webkit_script_world_new_with_name("korvane-engine");
  return world;
}

// A message of the page to the browser process: on the engine's channel, or as a WebKit user
// message when the channel is not there.
void SendToView(WebKitWebPage* page, const std::string& name, CefRefPtr<CefListValue> args) {
  GVariant* parameters = g_variant_ref_sink(ToVariant(args));
  if (!SendOnChannel(webkit_web_page_get_id(page), name, parameters))
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(name.c_str(), parameters), nullptr, nullptr,
                                         nullptr);
  g_variant_unref(parameters);
}

// ---- Frames and browsers -----------------------------------------------------------------

class RFrame : public CefFrame {
 public:
  RFrame(CefRefPtr<CefBrowser> browser, WebKitFrame* frame)
      : browser_(browser), frame_(frame), id_(webkit_frame_get_id(frame)), main_(webkit_frame_is_main_frame(frame)) {
    g_object_add_weak_pointer(G_OBJECT(frame_), reinterpret_cast<gpointer*>(&frame_));
  }
  ~RFrame() override {
    if (frame_) g_object_remove_weak_pointer(G_OBJECT(frame_), reinterpret_cast<gpointer*>(&frame_));
  }

  bool IsValid() override { return frame_ != nullptr; }
  void ViewSource() override {}
  void LoadURL(const CefString&) override {}       // navigation is the browser process's
  void LoadString(const CefString&, const CefString&) override {}
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override {
    if (!frame_) return;
    JSCContext* context = webkit_frame_get_js_context(frame_);
    Evaluate(context, Utf8(code), Utf8(script_url), start_line);
    g_object_unref(context);
  }
  bool IsMain() override { return main_; }
  bool IsFocused() override { return IsMain(); }
  CefString GetName() override;
  int64 GetIdentifier() override { return static_cast<int64>(id_); }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefString GetURL() override {
    const char* uri = frame_ ? webkit_frame_get_uri(frame_) : nullptr;
    return std::string(uri ? uri : "");
  }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  CefRefPtr<CefV8Context> GetV8Context() override;

  WebKitFrame* Raw() const { return frame_; }  // null once WebKit has dropped the frame

 private:
  static void Evaluate(JSCContext* context, const std::string& code, const std::string& url, int line) {
    JSCValue* result = jsc_context_evaluate_with_source_uri(context, code.c_str(), -1, url.c_str(),
                                                            static_cast<guint>(line > 0 ? line : 1));
    if (result) g_object_unref(result);
    jsc_context_clear_exception(context);
  }

  CefRefPtr<CefBrowser> browser_;
  WebKitFrame* frame_;  // owned by its page; a weak pointer
  const guint64 id_;
  const bool main_;
  IMPLEMENT_REFCOUNTING(RFrame);
};

class RBrowser : public CefBrowser {
 public:
  explicit RBrowser(WebKitWebPage* page) : page_(page) {}

  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }  // the browser process's
  bool CanGoBack() override { return false; }
  void GoBack() override {}
  bool CanGoForward() override { return false; }
  void GoForward() override {}
  bool IsLoading() override { return false; }
  void Reload() override {}
  void ReloadIgnoreCache() override {}
  void StopLoad() override {}
  int GetIdentifier() override { return static_cast<int>(webkit_web_page_get_id(page_)); }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  bool IsPopup() override { return false; }
  bool HasDocument() override { return true; }
  CefRefPtr<CefFrame> GetMainFrame() override { return main_; }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
  CefRefPtr<CefFrame> GetFrame(int64 identifier) override {
    auto it = frames_.find(static_cast<guint64>(identifier));
    return it == frames_.end() ? nullptr : it->second;
  }
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override { return name.empty() ? GetMainFrame() : nullptr; }
  size_t GetFrameCount() override { return frames_.size(); }
  void GetFrameIdentifiers(std::vector<int64>& ids) override {
    ids.clear();
    for (auto& [id, frame] : frames_) ids.push_back(static_cast<int64>(id));
  }
  void GetFrameNames(std::vector<CefString>& names) override { names.assign(frames_.size(), CefString()); }
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    if (target != PID_BROWSER || !message) return false;
    SendToView(page_, Utf8(message->GetName()), message->GetArgumentList());
    return true;
  }

  CefRefPtr<RFrame> FrameOf(WebKitFrame* frame) {
    guint64 id = webkit_frame_get_id(frame);
    auto& slot = frames_[id];
    if (!slot || slot->Raw() != frame) slot = new RFrame(this, frame);
    if (webkit_frame_is_main_frame(frame)) main_ = slot;
    for (auto it = frames_.begin(); it != frames_.end();)  // frames WebKit has dropped
      it = it->second->IsValid() ? std::next(it) : frames_.erase(it);
    return slot;
  }
  CefRefPtr<RFrame> Find(guint64 id) {
    auto it = frames_.find(id);
    return it == frames_.end() || !it->second->IsValid() ? nullptr : it->second;
  }
  WebKitWebPage* Page() const { return page_; }

 private:
  WebKitWebPage* page_;
  std::map<guint64, CefRefPtr<RFrame>> frames_;
  CefRefPtr<RFrame> main_;  // known from the main frame's first script context
  IMPLEMENT_REFCOUNTING(RBrowser);
};

CefRefPtr<CefV8Context> RFrame::GetV8Context() {
  JSCContext* context = webkit_frame_get_js_context(frame_);
  CefRefPtr<CefV8Context> result = ContextOf(context);
  g_object_unref(context);
  return result;
}

// ---- Frames as the browser process sees them --------------------------------------------
// The browser process learns frames only from here: each new document of a frame is reported
// with the frame's id, its parent's and its address (kFrameDocumentMessage), and a sub-frame's load
// event as kFrameLoadedMessage. The engine's script world marks each frame's window with
// its id, so a frame can be found from its element in the parent document.

WebKitWebPage* PageById(guint64 id) {
  for (auto& [page, browser] : State().browsers)
    if (webkit_web_page_get_id(page) == id) return page;
  return nullptr;
}

struct FrameRef {
  guint64 page;
  std::string frame;
};

void OnFrameLoaded(gpointer data) {
  auto* ref = static_cast<FrameRef*>(data);
  if (WebKitWebPage* page = PageById(ref->page)) {
    CefRefPtr<CefListValue> args = CefListValue::Create();
    args->SetString(0, ref->frame);
    SendToView(page, kFrameLoadedMessage, args);
  }
}

// Calls the script function `source` in `context` with string arguments.
void CallScript(JSCContext* context, const char* source, std::initializer_list<JSCValue*> args) {
  JSCValue* function = jsc_context_evaluate(context, source, -1);
  if (function && jsc_value_is_function(function)) {
    JSCValue* result =
        jsc_value_function_callv(function, static_cast<guint>(args.size()), const_cast<JSCValue**>(args.begin()));
    if (result) g_object_unref(result);
  }
  if (function) g_object_unref(function);
  jsc_context_clear_exception(context);
}

// Marks the frame's window in the engine's world with its id and, for a sub-frame, listens
// for its load event there. Once per document.
void WatchFrame(WebKitWebPage* page, WebKitFrame* frame) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, EngineWorld());
  JSCValue* global = jsc_context_get_global_object(context);
  if (!jsc_value_object_has_property(global, "__korvaneFrame")) {
    std::string id = std::to_string(webkit_frame_get_id(frame));
    JSCValue* mark = jsc_value_new_string(context, id.c_str());
    jsc_value_object_define_property_data(global, "__korvaneFrame", JSC_VALUE_PROPERTY_CONFIGURABLE, mark);
    g_object_unref(mark);
    if (!webkit_frame_is_main_frame(frame)) {
      JSCValue* notify = jsc_value_new_function(
          context, nullptr, G_CALLBACK(OnFrameLoaded), new FrameRef{webkit_web_page_get_id(page), id},
          [](gpointer data) { delete static_cast<FrameRef*>(data); }, G_TYPE_NONE, 0);
      CallScript(context, "(function (notify) { window.addEventListener('load', function () { notify(); }); })",
                 {notify});
      g_object_unref(notify);
    }
  }
  g_object_unref(global);
  g_object_unref(context);
}

void OnEngineWorldCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  auto it = State().browsers.find(page);
  if (it == State().browsers.end()) return;
  it->second->FrameOf(frame);  // a frame the page's scripts have not touched yet
  WatchFrame(page, frame);
}

// A string the script gives in the frame's document, run in the engine's world ("" for
// anything else).
std::string EngineWorldString(WebKitFrame* frame, const char* script) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, EngineWorld());
  JSCValue* value = jsc_context_evaluate(context, script, -1);
  char* text = value && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  std::string result = text ? text : "";
  g_free(text);
  if (value) g_object_unref(value);
  jsc_context_clear_exception(context);
  g_object_unref(context);
  return result;
}

// The id of the frame's parent, read through the engine's world ("" for the main frame).
std::string ParentId(WebKitFrame* frame) {
  if (webkit_frame_is_main_frame(frame)) return std::string();
  return EngineWorldString(
      frame, "(function () { try { return String(window.parent.__korvaneFrame || ''); } catch (e) { return ''; } })()");
}

// The page's history length as this process knows it, the new document's entry included.
int HistoryLength(WebKitFrame* frame) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, EngineWorld());
  JSCValue* length = jsc_context_evaluate(context, "history.length", -1);
  int result = length && jsc_value_is_number(length) ? jsc_value_to_int32(length) : 0;
  if (length) g_object_unref(length);
  jsc_context_clear_exception(context);
  g_object_unref(context);
  return result;
}

// How long a new document waits for the browser process's answer: the client's OnLoadStart
// runs meanwhile. A browser that does not answer in time lets the document go on.
constexpr int kFrameAnswerTimeoutMs = 5000;

// The frame's name (its element's name, or the one its scripts gave it).
std::string FrameName(WebKitFrame* frame) { return EngineWorldString(frame, "window.name"); }

CefString RFrame::GetName() { return frame_ && !main_ ? FrameName(frame_) : std::string(); }

// Reports the frame's new document. One with an address waits, before any of its scripts,
// until the client has seen its load start; when the client stopped the load there, the
// document stops, none of its scripts runs, and false is returned.
bool ReportFrame(WebKitWebPage* page, WebKitFrame* frame) {
  WatchFrame(page, frame);
  const char* uri = webkit_frame_get_uri(frame);
  std::string address = uri ? uri : "";
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetString(0, std::to_string(webkit_frame_get_id(frame)));
  args->SetString(1, ParentId(frame));
  args->SetString(2, address);
  args->SetBool(3, webkit_frame_is_main_frame(frame));
  args->SetInt(4, HistoryLength(frame));
  args->SetString(5, webkit_frame_is_main_frame(frame) ? std::string() : FrameName(frame));
  if (address.empty() || address == "about:blank" || !HasChannel()) {
    SendToView(page, kFrameDocumentMessage, args);
    return true;
  }
  GVariant* parameters = g_variant_ref_sink(ToVariant(args));
  guint8 answer = kFrameGoOn;
  bool answered =
      AskOnChannel(webkit_web_page_get_id(page), kFrameDocumentMessage, parameters, kFrameAnswerTimeoutMs, &answer);
  g_variant_unref(parameters);
  if (!answered || answer != kFrameStop) return true;
  // Stopping the frame's load now ends its parser before the document's first byte.
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, EngineWorld());
  JSCValue* result = jsc_context_evaluate(context, "window.stop()", -1);
  if (result) g_object_unref(result);
  jsc_context_clear_exception(context);
  g_object_unref(context);
  return false;
}

// The browser process saw a sub-frame's document fail to load at `url`: the frames whose
// element asks for that address are reported with the failure.
void ReportFailedFrames(WebKitWebPage* page, RBrowser* browser, CefRefPtr<CefListValue> failure) {
  std::vector<int64> ids;
  browser->GetFrameIdentifiers(ids);
  std::string url = failure->GetString(0).ToString();
  for (int64 id : ids) {
    CefRefPtr<RFrame> parent = browser->Find(static_cast<guint64>(id));
    if (!parent) continue;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(parent->Raw(), EngineWorld());
    JSCValue* address = jsc_value_new_string(context, url.c_str());
    JSCValue* function = jsc_context_evaluate(context,
        "(function (url) { var found = []; var frames = document.querySelectorAll('iframe, frame');"
        "  for (var i = 0; i < frames.length; ++i) { if (frames[i].src !== url) continue;"
        "    try { var id = frames[i].contentWindow && frames[i].contentWindow.__korvaneFrame;"
        "      if (id) found.push(id); } catch (e) {} }"
        "  return found.join(' '); })", -1);
    JSCValue* found = function ? jsc_value_function_call(function, JSC_TYPE_VALUE, address, G_TYPE_NONE) : nullptr;
    char* text = found && jsc_value_is_string(found) ? jsc_value_to_string(found) : nullptr;
    gchar** failed = g_strsplit(text ? text : "", " ", -1);
    for (gchar** f = failed; *f; ++f) {
      if (**f == '\0') continue;
      CefRefPtr<CefListValue> args = CefListValue::Create();
      args->SetString(0, std::string(*f));
      args->SetString(1, url);
      args->SetInt(2, failure->GetInt(1));
      args->SetString(3, failure->GetString(2));
      SendToView(page, kFrameFailedMessage, args);
    }
    g_strfreev(failed);
    g_free(text);
    for (JSCValue* v : {found, function, address})
      if (v) g_object_unref(v);
    jsc_context_clear_exception(context);
    g_object_unref(context);
  }
}

void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  Renderer& state = State();
  auto it = state.browsers.find(page);
  if (it == state.browsers.end()) return;
  CefRefPtr<RBrowser> browser = it->second;
  CefRefPtr<RFrame> cefFrame = browser->FrameOf(frame);
  JSCContext* jsc = webkit_frame_get_js_context_for_script_world(frame, world);
  CefRefPtr<CefV8Context> context = NewContext(jsc, browser, cefFrame);
  g_object_unref(jsc);
  // Before anything the new document's scripts send; a document stopped there never runs.
  if (!ReportFrame(page, frame)) return;
  if (CefRefPtr<CefRenderProcessHandler> handler = Handler()) {
    context->Enter();
    handler->OnContextCreated(browser, cefFrame, context);
    context->Exit();
  }
}

// The browser process's work on a frame: [frame id, ...].
void RunFrameCommand(RBrowser* browser, const std::string& name, CefRefPtr<CefListValue> args) {
  CefRefPtr<RFrame> frame = browser->Find(g_ascii_strtoull(args->GetString(0).ToString().c_str(), nullptr, 10));
  if (!frame) return;
  if (name == kFrameScriptMessage) {
    frame->ExecuteJavaScript(args->GetString(1), args->GetString(2), 1);
    return;
  }
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame->Raw(), EngineWorld());
  JSCValue* text = jsc_value_new_string(context, args->GetString(1).ToString().c_str());
  if (name == kFrameHtmlMessage)
    CallScript(context, "(function (html) { document.open(); document.write(html); document.close(); })", {text});
  else if (name == kFrameNavigateMessage)
    CallScript(context, "(function (url) { window.location.href = url; })", {text});
  g_object_unref(text);
  g_object_unref(context);
}

gboolean OnBrowserMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  auto it = State().browsers.find(page);
  if (it == State().browsers.end()) return FALSE;
  CefRefPtr<CefProcessMessage> received =
      MessageFrom(webkit_user_message_get_name(message), webkit_user_message_get_parameters(message));
  std::string name = received->GetName().ToString();
  if (IsEngineMessage(name)) {
    if (name == kFrameErrorMessage)
      ReportFailedFrames(page, it->second.get(), received->GetArgumentList());
    else
      RunFrameCommand(it->second.get(), name, received->GetArgumentList());
    return TRUE;
  }
  CefRefPtr<CefRenderProcessHandler> handler = Handler();
  if (!handler) return FALSE;
  handler->OnProcessMessageReceived(it->second, PID_BROWSER, received);
  return TRUE;
}

void OnPageGone(gpointer data, GObject* page) {
  Renderer& state = State();
  auto it = state.browsers.find(reinterpret_cast<WebKitWebPage*>(page));
  if (it == state.browsers.end()) return;
  ForgetContextsOf(it->second);
  state.browsers.erase(it);
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  State().browsers[page] = new RBrowser(page);
  g_signal_connect(page, "user-message-received", G_CALLBACK(OnBrowserMessage), nullptr);
  g_object_weak_ref(G_OBJECT(page), OnPageGone, nullptr);
}

}  // namespace

void StartRenderer(WebKitWebExtension* extension, GVariant* userData, ProgramEntry entry) {
  MarkRendererThread();
  if (userData && g_variant_is_of_type(userData, G_VARIANT_TYPE_STRING))
    ConnectChannel(g_variant_get_string(userData, nullptr));
  g_takeRendererApp = [](CefRefPtr<CefApp> app) { State().app = app; };
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnWindowObjectCleared),
                   nullptr);
  g_signal_connect(EngineWorld(), "window-object-cleared", G_CALLBACK(OnEngineWorldCleared), nullptr);
  // The program's own entry point, as the engine's renderer process runs it.
  platform::SetThreadCommandLine(u"korvane --type=renderer");
  entry(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWDEFAULT);
  platform::ClearThreadCommandLine();
}

}  // namespace korvane::webkit
