/*
 * Simulates the renderer process on a thread of its own: a Renderer keeps renderer-side
 * RendererBrowser and RendererFrame copies of each browser and hands them to the application's
 * render process handler. The browser side drives it with PostToRenderer and RunInRenderer, which
 * queue work on the renderer EngineThread and run it against g_renderer, while frames and browsers
 * send loads, history calls and process messages back to the UI thread through OnBrowserSide,
 * looked up by browser id. EnsureRenderer starts the thread on demand, waits for it to attach and
 * then announces browsers that already exist. RunRendererProcess pumps messages until quit, then
 * tears everything down; a non-zero exit code makes each browser's request handler hear of a
 * crash.
 */
#include "sim_renderer.h"

#include "sim_browser.h"

#include <engine/values_impl.h>
#include <platform/process.h>

#include <chrono>
#include <future>
#include <thread>

namespace korvane::sim {

namespace {

// Set only for the span of RunRendererProcess; work that reaches the renderer queue while it is
// null is dropped rather than run.
Renderer* g_renderer = nullptr;  // on the renderer thread, while it runs
// True only on threads EnsureRenderer starts, so a program launched by hand with --type=renderer
// does not run the renderer in CefExecuteProcess.
thread_local bool t_launchedRenderer = false;

// Work the renderer asks of the browser side, by browser id.
void OnBrowserSide(int id, std::function<void(SimBrowser&)> work) {
  // The id, not a pointer, is captured and looked up when the task runs, so work for a browser
  // closed in the meantime is silently dropped.
  Engine::Get().ui.Post([id, work] {
    if (auto browser = SimBrowser::Find(id)) work(*browser);
  });
}

}  // namespace

// ---- Renderer frames and browsers ---------------------------------------------------------------

RendererFrame::RendererFrame(RendererBrowser* browser, int64 id, int64 parent, const std::u16string& name)
    : browser_(browser), id_(id), parent_(parent), name_(name) {}

// With browser_ cleared, GetBrowser and GetParent return null, LoadURL and LoadString do nothing,
// and ExecuteJavaScript stops recording.
void RendererFrame::Invalidate() {
  valid_ = false;
  browser_ = nullptr;
}

CefRefPtr<CefBrowser> RendererFrame::GetBrowser() { return browser_; }

// A parent_ of 0 marks the main frame, which has no parent.
CefRefPtr<CefFrame> RendererFrame::GetParent() { return browser_ && parent_ ? browser_->GetFrame(parent_) : nullptr; }

// The id and URL are copied now because this frame may be invalidated before the UI thread runs
// the load; the frame is looked up again there by id.
void RendererFrame::LoadURL(const CefString& url) {
  if (!browser_) return;
  int64 id = id_;
  std::u16string address = url.ToString16();
  OnBrowserSide(browser_->GetIdentifier(), [id, address](SimBrowser& b) {
    if (auto frame = b.FrameById(id)) b.Load(frame, LoadRequest{address, TT_LINK});
  });
}

// Loads the given string as the frame's content under url, as an explicit rather than a link
// transition.
void RendererFrame::LoadString(const CefString& string_val, const CefString& url) {
  if (!browser_) return;
  int64 id = id_;
  LoadRequest request{url.ToString16(), TT_EXPLICIT, string_val.ToString16()};
  OnBrowserSide(browser_->GetIdentifier(), [id, request](SimBrowser& b) {
    if (auto frame = b.FrameById(id)) b.Load(frame, request);
  });
}

// Nothing runs here: each call is appended to scripts_ while the frame is valid and ignored
// afterwards.
void RendererFrame::ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) {
  if (valid_) scripts_.push_back(ScriptRun{code.ToString16(), script_url.ToString16(), start_line});
}

void RendererBrowser::GoBack() { OnBrowserSide(id_, [](SimBrowser& b) { b.GoBack(); }); }
void RendererBrowser::GoForward() { OnBrowserSide(id_, [](SimBrowser& b) { b.GoForward(); }); }
void RendererBrowser::Reload() { OnBrowserSide(id_, [](SimBrowser& b) { b.Reload(); }); }
void RendererBrowser::ReloadIgnoreCache() { OnBrowserSide(id_, [](SimBrowser& b) { b.ReloadIgnoreCache(); }); }
void RendererBrowser::StopLoad() { OnBrowserSide(id_, [](SimBrowser& b) { b.StopLoad(); }); }
// A document exists once DocumentCommitted has given the main frame a V8 context; ReleaseContext
// and BrowserDestroyed take it away.
bool RendererBrowser::HasDocument() { return main_ && main_->context_; }

CefRefPtr<CefFrame> RendererBrowser::GetFrame(int64 identifier) {
  auto it = frames_.find(identifier);
  return it == frames_.end() ? nullptr : it->second.get();
}

// An empty name means the main frame; otherwise the first frame with that name in frames_ order
// wins.
CefRefPtr<CefFrame> RendererBrowser::GetFrame(const CefString& name) {
  if (name.empty()) return main_.get();
  for (auto& [id, frame] : frames_)
    if (frame->GetName() == name) return frame.get();
  return nullptr;
}

// The output vector is cleared first, so callers get exactly the current frames.
void RendererBrowser::GetFrameIdentifiers(std::vector<int64>& identifiers) {
  identifiers.clear();
  for (auto& [id, frame] : frames_) identifiers.push_back(id);
}

void RendererBrowser::GetFrameNames(std::vector<CefString>& names) {
  names.clear();
  for (auto& [id, frame] : frames_) names.push_back(frame->GetName());
}

// Only messages to the browser process are accepted, and none after the browser has closed. True
// means queued: if the browser is gone when the UI thread runs the task, the message is dropped.
bool RendererBrowser::SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) {
  if (target_process != PID_BROWSER || !message || closed_) return false;
  auto copy = engine::CopyForDelivery(message);
  OnBrowserSide(id_, [copy](SimBrowser& b) {
    auto client = b.Client();
    if (client) client->OnProcessMessageReceived(&b, PID_RENDERER, copy);
  });
  return true;
}

// ---- The renderer's work ---------------------------------------------------------------------------

Renderer::Renderer(CefRefPtr<CefApp> app) : app_(app), handler_(app ? app->GetRenderProcessHandler() : nullptr) {}

// A repeated id is ignored, so the handler hears OnBrowserCreated once per browser. The main frame
// gets parent 0 and an empty name.
void Renderer::BrowserCreated(int id, int64 mainFrame, bool popup) {
  if (browsers_.count(id)) return;
  CefRefPtr<RendererBrowser> browser = new RendererBrowser(id, popup);
  browser->main_ = new RendererFrame(browser.get(), mainFrame, 0, u"");
  browser->frames_[mainFrame] = browser->main_;
  browsers_[id] = browser;
  if (handler_) handler_->OnBrowserCreated(browser.get());
}

// The frame's pointer is cleared before the callback, so a nested release of the same frame is a
// no-op; the context is invalidated only after the handler has used it.
void Renderer::ReleaseContext(RendererBrowser* browser, RendererFrame* frame) {
  if (!frame->context_) return;
  CefRefPtr<SimV8Context> context = frame->context_;
  frame->context_ = nullptr;
  if (handler_) handler_->OnContextReleased(browser, frame, context.get());
  context->Invalidate();
}

// The browser leaves browsers_ first, so work arriving during the callbacks finds nothing.
// Contexts are released, then OnBrowserDestroyed runs while frames are still valid, and only then
// are the browser closed and its frames invalidated.
void Renderer::BrowserDestroyed(int id) {
  auto it = browsers_.find(id);
  if (it == browsers_.end()) return;
  CefRefPtr<RendererBrowser> browser = it->second;
  browsers_.erase(it);
  for (auto& [frameId, frame] : browser->frames_) ReleaseContext(browser.get(), frame.get());
  if (handler_) handler_->OnBrowserDestroyed(browser.get());
  browser->closed_ = true;
  for (auto& [frameId, frame] : browser->frames_) frame->Invalidate();
  browser->frames_.clear();
  browser->main_ = nullptr;
}

// A frame id not yet seen makes a new subframe. The previous document's context is released before
// the new one is made, so OnContextReleased always precedes OnContextCreated for a frame; the new
// context is entered only around OnContextCreated.
void Renderer::DocumentCommitted(const DocumentInfo& doc) {
  auto it = browsers_.find(doc.browser);
  if (it == browsers_.end()) return;
  RendererBrowser* browser = it->second.get();
  CefRefPtr<RendererFrame> frame;
  auto f = browser->frames_.find(doc.frame);
  if (f != browser->frames_.end()) {
    frame = f->second;
  } else {
    frame = new RendererFrame(browser, doc.frame, doc.parent, doc.name);
    browser->frames_[doc.frame] = frame;
  }
  ReleaseContext(browser, frame.get());
  frame->url_ = doc.url;
  frame->context_ = new SimV8Context(browser, frame.get());
  if (handler_) {
    frame->context_->Enter();
    CefRefPtr<CefV8Context> context = frame->context_.get();
    handler_->OnContextCreated(browser, frame.get(), context);
    context->Exit();
  }
}

// Unknown browsers or frames are ignored; the frame leaves the map before its context is released.
void Renderer::FrameDetached(int browserId, int64 frameId) {
  auto it = browsers_.find(browserId);
  if (it == browsers_.end()) return;
  auto f = it->second->frames_.find(frameId);
  if (f == it->second->frames_.end()) return;
  CefRefPtr<RendererFrame> frame = f->second;
  it->second->frames_.erase(f);
  ReleaseContext(it->second.get(), frame.get());
  frame->Invalidate();
}

// A reference is held for the callback so the browser outlives a BrowserDestroyed the handler
// might cause meanwhile.
void Renderer::DeliverMessage(int browserId, CefRefPtr<CefProcessMessage> message) {
  auto it = browsers_.find(browserId);
  if (it == browsers_.end() || !handler_) return;
  CefRefPtr<RendererBrowser> browser = it->second;
  handler_->OnProcessMessageReceived(browser.get(), PID_BROWSER, message);
}

void Renderer::ExecuteJavaScript(int browserId, int64 frameId, const ScriptRun& run) {
  if (auto frame = Frame(browserId, frameId)) frame->ExecuteJavaScript(run.code, run.url, run.line);
}

// Frame id 0 means the main frame, matching what EnsureRenderer and the browser side pass.
CefRefPtr<RendererFrame> Renderer::Frame(int browserId, int64 frameId) {
  auto it = browsers_.find(browserId);
  if (it == browsers_.end()) return nullptr;
  if (frameId == 0) return it->second->main_;
  auto f = it->second->frames_.find(frameId);
  return f == it->second->frames_.end() ? nullptr : f->second;
}

// Unlike BrowserDestroyed this makes no handler callbacks; it only invalidates contexts and frames
// and drops the handler and app, after the message loop has ended.
void Renderer::Clear() {
  for (auto& [id, browser] : browsers_) {
    for (auto& [frameId, frame] : browser->frames_) {
      if (frame->context_) frame->context_->Invalidate();
      frame->context_ = nullptr;
      frame->Invalidate();
    }
    browser->frames_.clear();
    browser->main_ = nullptr;
    browser->closed_ = true;
  }
  browsers_.clear();
  handler_ = nullptr;
  app_ = nullptr;
}

// ---- The renderer process ---------------------------------------------------------------------------

bool OnLaunchedRendererThread() { return t_launchedRenderer; }

// Fire and forget: the caller does not wait, and the work is dropped if no renderer is running
// when it comes up.
void PostToRenderer(std::function<void(Renderer&)> work) {
  Engine::Get().renderer.Post([work] {
    if (g_renderer) work(*g_renderer);
  });
}

// The promise is fulfilled by Signal's destructor when the last copy of the lambda dies: after it
// has run, when a dead renderer's queue is discarded, or at once if Post refuses it.
void RunInRenderer(std::function<void(Renderer&)> work) {
  // Fires when the work has run or has been dropped with a dead renderer's queue.
  struct Signal {
    std::promise<void> done;
    ~Signal() { done.set_value(); }
  };
  auto signal = std::make_shared<Signal>();
  auto finished = signal->done.get_future();
  bool posted = Engine::Get().renderer.Post([work, signal] {
    if (g_renderer) work(*g_renderer);
  });
  // Dropping the local reference leaves the queued lambda as the only owner, so its destruction
  // alone fires the signal.
  signal.reset();
  // The wait is capped at 10 seconds so a stuck renderer cannot hang the browser side; a refused
  // post is not waited for.
  if (posted) finished.wait_for(std::chrono::seconds(10));
}

// The handler's start-up callbacks run before Attach, so queued work such as BrowserCreated cannot
// reach the application before OnRenderThreadCreated and OnWebKitInitialized. The browser app is
// read under the lock but called outside it.
int RunRendererProcess(CefRefPtr<CefApp> app) {
  Engine& engine = Engine::Get();
  Renderer renderer(app);
  g_renderer = &renderer;
  if (auto handler = renderer.handler()) {
    CefRefPtr<CefListValue> extra = CefListValue::Create();
    CefRefPtr<CefApp> browserApp;
    {
      std::lock_guard<std::recursive_mutex> lock(engine.mu);
      browserApp = engine.app;
    }
    if (browserApp)
      if (auto bph = browserApp->GetBrowserProcessHandler()) bph->OnRenderProcessThreadCreated(extra);
    // The handler receives a copy of the list the browser process handler filled.
    handler->OnRenderThreadCreated(engine::CopyListValue(extra, true));
    handler->OnWebKitInitialized();
  }
  engine.renderer.Attach();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // Read before Clear; a crashed renderer exits with a non-zero code, which makes EnsureRenderer's
  // thread notify every browser.
  bool crashed = renderer.crashed;
  engine.renderer.Detach();
  renderer.Clear();
  g_renderer = nullptr;
  return crashed ? 0xC0000005 : 0;
}

// No-op when a renderer already runs or the engine is not initialized.
void EnsureRenderer() {
  Engine& engine = Engine::Get();
  std::vector<std::tuple<int, int64, bool>> announce;
  {
    std::lock_guard<std::recursive_mutex> lock(engine.mu);
    if (engine.rendererRunning || !engine.initialized) return;
    // rendererRunning is already false here, so the old thread has passed its last use of the lock
    // and the join cannot block on it.
    if (engine.rendererThread.joinable()) engine.rendererThread.join();  // the previous one has ended
    engine.rendererRunning = true;
    engine.renderer.Open();
    for (auto& [id, browser] : engine.browsers)
      if (auto main = browser->FrameById(0)) announce.emplace_back(id, main->GetIdentifier(), browser->IsPopup());
    // A set rendererEntry replaces CefExecuteProcess as the renderer's entry point; otherwise
    // CefExecuteProcess runs without an app.
    std::function<int()> entry = engine.rendererEntry;
    std::u16string commandLine = u"\"" + ProgramPath() + u"\" --type=renderer";
    engine.rendererThread = std::thread([entry, commandLine] {
      t_launchedRenderer = true;
      // Gives this thread the renderer's command line, so the --type switch is present when the
      // entry point reads it.
      platform::SetThreadCommandLine(commandLine);
      int code = entry ? entry() : CefExecuteProcess(CefMainArgs(GetModuleHandleW(nullptr)), nullptr, nullptr);
      Engine& engine = Engine::Get();
      {
        std::lock_guard<std::recursive_mutex> lock(engine.mu);
        engine.rendererRunning = false;
      }
      // rendererRunning is already false, so a later EnsureRenderer may start a new renderer
      // whatever the exit code.
      if (code == 0) return;
      // The renderer died: every browser hears of it, and its pages have no documents.
      engine.ui.Post([] {
        std::vector<CefRefPtr<SimBrowser>> browsers;
        {
          std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
          for (auto& [id, b] : Engine::Get().browsers) browsers.push_back(b);
        }
        for (auto& b : browsers)
          if (auto handler = b->RequestHandler()) handler->OnRenderProcessTerminated(b.get(), TS_PROCESS_CRASHED);
      });
    });
  }
  // Wait until the renderer runs (or its entry point gave up), as a browser waits for its
  // renderer to connect.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The loop ends when the renderer has attached, when its thread has ended without attaching, or
  // after 10 seconds; the lock is not held while sleeping.
  while (!engine.renderer.Running() && std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard<std::recursive_mutex> lock(engine.mu);
      if (!engine.rendererRunning) break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  // Each announcement goes through RunInRenderer, so the renderer knows every existing browser
  // before EnsureRenderer returns, unless the wait timed out.
  for (auto& [id, main, popup] : announce)
    RunInRenderer([id = id, main = main, popup = popup](Renderer& r) { r.BrowserCreated(id, main, popup); });
}

}  // namespace korvane::sim
