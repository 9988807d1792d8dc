// The simulated browser process: browsers, hosts and frames over the platform's windows, with
// the driver's loads, frames, popups and renderer crashes. One file, as the WebKit engine's
// browser files taken together are one: what a load does reads the frames' and the popups'
// state, and the sim keeps it all behind one lock.
#include "sim_browser.h"

#include "sim_renderer.h"

#include <engine/request_impl.h>
#include <engine/values_impl.h>
#include <shellapi.h>

#include <algorithm>

namespace korvane::sim {

namespace {

// The class every sim browser window is created with. BrowserWindowProc ties each such window to
// its SimBrowser.
const char16_t kBrowserWindowClass[] = u"CefBrowserWindow";

// Stores and recovers the owning SimBrowser through GWLP_USERDATA. Every message, those two
// included, still goes on to DefWindowProcW.
LRESULT CALLBACK BrowserWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    // lpCreateParams is the SimBrowser pointer that Create passes as CreateWindowExW's last
    // argument. WM_NCCREATE comes before WM_CREATE, so the pointer is stored before the window's
    // later messages.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  } else if (msg == WM_DESTROY) {
    // The browser goes with its window, however the window is destroyed.
    if (auto* browser = reinterpret_cast<SimBrowser*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
      // Cleared before the call, so the pointer is read at most once for the window.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      // OnWindowDestroyed erases the browser from engine.browsers, which can drop its last
      // reference. keep holds it alive until the call returns.
      CefRefPtr<SimBrowser> keep(browser);
      browser->OnWindowDestroyed();
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Returns the text before the first colon only when it is made of ASCII letters, digits, '+', '-'
// and '.'. "mailto:a@b" gives "mailto", "a b:c" gives "", and an address with no colon gives "".
std::u16string SchemeOf(const std::u16string& url) {
  size_t colon = url.find(u':');
  if (colon == std::u16string::npos) return {};
  std::u16string scheme = url.substr(0, colon);
  for (auto c : scheme)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' ||
          c == u'-' || c == u'.'))
      return {};
  return scheme;
}

// Schemes the engine loads itself; anything else goes to OnProtocolExecution.
bool Loadable(const std::u16string& url) {
  std::u16string scheme = SchemeOf(url);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; });
  return scheme == u"http" || scheme == u"https" || scheme == u"about" || scheme == u"data" || scheme == u"file" ||
         scheme == u"blob";
}

// Answers a request the request handler holds (RV_CONTINUE_ASYNC).
class RequestCallback : public CefRequestCallback {
 public:
  // resume_ runs at most once. Take and Answer both swap it out under mu_, so whichever comes
  // first gets it and the other finds it empty.
  explicit RequestCallback(std::function<void(bool)> resume) : resume_(std::move(resume)) {}
  void Continue(bool allow) override { Answer(allow); }
  void Cancel() override { Answer(false); }
  // The handler answered at once: the load goes on now, and the callback is spent.
  std::function<void(bool)> Take() {
    // After the swap resume_ is empty, so a later Continue or Cancel from the handler does
    // nothing.
    std::lock_guard<std::mutex> lock(mu_);
    std::function<void(bool)> resume;
    resume.swap(resume_);
    return resume;
  }

 private:
  // The swap happens under the lock and the call happens outside it. The resume is posted, so the
  // load goes on on the engine's UI thread whichever thread answered.
  void Answer(bool allow) {
    std::function<void(bool)> resume;
    {
      std::lock_guard<std::mutex> lock(mu_);
      resume.swap(resume_);
    }
    // A second answer, or an answer after Take, ends here.
    if (!resume) return;
    Engine::Get().ui.Post([resume, allow] { resume(allow); });
  }
  std::mutex mu_;
  std::function<void(bool)> resume_;
  IMPLEMENT_REFCOUNTING(RequestCallback);
};

// The sim asks a resource handler for its headers and body right after ProcessRequest, so
// it serves handlers that answer at once; a later Continue has nothing left to resume.
class ResourceCallback : public CefCallback {
 public:
  void Continue() override {}
  void Cancel() override {}
  IMPLEMENT_REFCOUNTING(ResourceCallback);
};

}  // namespace

// ---- Frames ---------------------------------------------------------------------------------

SimFrame::SimFrame(CefRefPtr<SimBrowser> browser, int64 id, int64 parent, const std::u16string& name)
    : browser_(browser), id_(id), parent_(parent), name_(name) {}

// Detach flips valid_ with the engine lock held, so the flag is read under the same lock.
bool SimFrame::IsValid() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  return valid_;
}

// Has no lock of its own; its callers hold Engine::mu. Dropping browser_ releases the frame's
// reference to its browser. After that GetBrowser gives null, and LoadURL, LoadString and
// ExecuteJavaScript return early.
void SimFrame::Detach() {
  valid_ = false;
  browser_ = nullptr;
}

CefRefPtr<CefBrowser> SimFrame::GetBrowser() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  return browser_.get();
}

// parent_ 0 marks the main frame. The parent is looked up by id, so a parent already removed from
// the browser gives null.
CefRefPtr<CefFrame> SimFrame::GetParent() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  if (!browser_ || parent_ == 0) return nullptr;
  return browser_->FrameById(parent_).get();
}

CefString SimFrame::GetURL() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  return url;
}

// Only records "view-source" in engineCommands, which the driver's EngineCommands reports.
void SimFrame::ViewSource() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  Engine::Get().engineCommands.push_back("view-source");
}

// browser_ is copied under the lock, and the load runs without it. self keeps the frame alive
// until the work posted to the UI thread has run. When called on the UI thread, OnUi runs the load
// before returning.
void SimFrame::LoadURL(const CefString& address) {
  CefRefPtr<SimBrowser> browser;
  {
    std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
    browser = browser_;
  }
  if (!browser) return;
  CefRefPtr<SimFrame> self(this);
  // TT_EXPLICIT whichever frame this is, main or sub-frame.
  LoadRequest request{address.ToString16(), TT_EXPLICIT};
  browser->OnUi([browser, self, request] { browser->Load(self, request); });
}

void SimFrame::LoadString(const CefString& string_val, const CefString& address) {
  CefRefPtr<SimBrowser> browser;
  {
    std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
    browser = browser_;
  }
  if (!browser) return;
  CefRefPtr<SimFrame> self(this);
  // The text makes Load treat the request as loadable, skip OnBeforeResourceLoad and Fetch, and
  // commit an empty Page. LoadString("<p>", "mailto:x") therefore commits instead of reaching
  // OnProtocolExecution.
  LoadRequest request{address.ToString16(), TT_EXPLICIT, string_val.ToString16()};
  browser->OnUi([browser, self, request] { browser->Load(self, request); });
}

void SimFrame::ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) {
  int browserId = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
    if (!browser_) return;
    // Only ids cross to the renderer thread, which keeps objects of its own. A frame without a
    // browser drops the script.
    browserId = browser_->GetIdentifier();
  }
  ScriptRun run{code.ToString16(), script_url.ToString16(), start_line};
  int64 frameId = id_;
  PostToRenderer([browserId, frameId, run](Renderer& r) { r.ExecuteJavaScript(browserId, frameId, run); });
}

// ---- Browsers -------------------------------------------------------------------------------

SimBrowser::SimBrowser(int id, CefRefPtr<CefClient> client, bool popup, HWND opener,
                       CefRefPtr<CefRequestContext> context)
    : id_(id), popup_(popup), opener_(opener), context_(context), client_(client) {}

// Builds the browser in steps: an id under the lock, then the window outside it, then the main
// frame and registration under the lock, then the renderer, OnAfterCreated and the first load.
// Returns null when the engine is not initialized or the window cannot be created.
CefRefPtr<SimBrowser> SimBrowser::Create(const CefWindowInfo& info, CefRefPtr<CefClient> client, const CefString& url,
                                         CefRefPtr<CefRequestContext> context, bool popup, HWND opener) {
  Engine& engine = Engine::Get();
  RegisterEngineWindowClass(kBrowserWindowClass, BrowserWindowProc);
  CefRefPtr<SimBrowser> browser;
  {
    std::lock_guard<std::recursive_mutex> lock(engine.mu);
    // Checked before any window exists. An id is taken only when the engine is initialized.
    if (!engine.initialized) return nullptr;
    browser = new SimBrowser(engine.nextBrowserId++, client, popup, opener,
                             context ? context : CefRequestContext::GetGlobalContext());
  }
  HWND parent = info.parent_window;
  // CreateWindowExW sends WM_NCCREATE during the call, so BrowserWindowProc has stored the pointer
  // by the time it returns.
  HWND hwnd = CreateWindowExW(info.ex_style, kBrowserWindowClass, CefString(&info.window_name).c_str(), info.style,
                              info.x, info.y, info.width, info.height, parent, info.menu, GetModuleHandleW(nullptr),
                              static_cast<SimBrowser*>(browser.get()));
  // A failed window leaves the browser unregistered, and its id stays used.
  if (!hwnd) return nullptr;
  bool launch = false;
  {
    std::lock_guard<std::recursive_mutex> lock(engine.mu);
    browser->hwnd_ = hwnd;
    // The main frame has parent id 0 and an empty name. Frame ids come from one counter shared by
    // every browser.
    browser->main_ = new SimFrame(browser, engine.nextFrameId++, 0, u"");
    browser->frames_[browser->main_->GetIdentifier()] = browser->main_;
    engine.browsers[browser->id_] = browser;
    // Decided under the lock together with registration, so the launch sees this browser among the
    // live ones.
    launch = !engine.rendererRunning;
  }
  if (launch) {
    EnsureRenderer();  // announces every live browser, this one included
  } else {
    int id = browser->id_;
    int64 mainId = browser->main_->GetIdentifier();
    RunInRenderer([id, mainId, popup](Renderer& r) { r.BrowserCreated(id, mainId, popup); });
  }
  // OnAfterCreated runs before the first load, so the client learns of the browser before any load
  // callback.
  if (auto handler = browser->LifeSpanHandler()) handler->OnAfterCreated(browser.get());
  // OnAfterCreated may already have closed the browser. An empty url leaves it with no document
  // and no history.
  if (!url.empty() && !browser->Closed()) browser->Load(browser->main_, LoadRequest{url.ToString16(), TT_EXPLICIT});
  return browser;
}

CefRefPtr<SimBrowser> SimBrowser::Find(int id) {
  Engine& engine = Engine::Get();
  std::lock_guard<std::recursive_mutex> lock(engine.mu);
  auto it = engine.browsers.find(id);
  return it == engine.browsers.end() ? nullptr : it->second;
}

// On the UI thread the work has run when this returns. From another thread it is only queued.
void SimBrowser::OnUi(std::function<void()> work) {
  if (Engine::Get().ui.IsCurrent())
    work();
  else
    Engine::Get().ui.Post(std::move(work));
}

bool SimBrowser::Closed() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  return closed_;
}

CefRefPtr<CefClient> SimBrowser::Client() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  return client_;
}
CefRefPtr<CefClient> SimBrowser::GetClient() { return Client(); }

CefRefPtr<CefLoadHandler> SimBrowser::LoadHandler() { return ClientHandler(&CefClient::GetLoadHandler); }
CefRefPtr<CefRequestHandler> SimBrowser::RequestHandler() { return ClientHandler(&CefClient::GetRequestHandler); }
CefRefPtr<CefLifeSpanHandler> SimBrowser::LifeSpanHandler() { return ClientHandler(&CefClient::GetLifeSpanHandler); }
CefRefPtr<CefDisplayHandler> SimBrowser::DisplayHandler() { return ClientHandler(&CefClient::GetDisplayHandler); }

CefWindowHandle SimBrowser::GetWindowHandle() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  return hwnd_;
}

bool SimBrowser::CanGoBack() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  return !closed_ && historyIndex_ > 0;
}

bool SimBrowser::CanGoForward() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  // With 3 entries and historyIndex_ 2, 2 + 1 < 3 is false, so there is no forward.
  return !closed_ && historyIndex_ + 1 < history_.size();
}

void SimBrowser::GoBack() { MoveInHistory(-1); }
void SimBrowser::GoForward() { MoveInHistory(1); }

// offset is -1 or +1. With history [A, B, C] at index 2, going back loads B with historyIndex 1.
// At index 0, going back makes target wrap to the largest size_t, which fails the size check, so
// nothing loads.
void SimBrowser::MoveInHistory(int offset) {
  CefRefPtr<SimBrowser> self(this);
  OnUi([self, offset] {
    LoadRequest request;
    CefRefPtr<SimFrame> frame;
    {
      std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
      size_t target = self->historyIndex_ + static_cast<size_t>(offset);  // wraps below 0
      if (self->closed_ || target >= self->history_.size()) return;
      request.historyIndex = target;
      request.url = self->history_[target].url;
      frame = self->main_;
      // Over a sub-frame's entry only that frame moves, while it is still there.
      const HistoryEntry& over = self->history_[offset < 0 ? self->historyIndex_ : target];
      auto sub = self->frames_.find(over.frame);
      // over.frame 0 is a main-frame entry. A sub-frame that has gone since falls back to the main
      // frame and the entry's url.
      if (over.frame && sub != self->frames_.end()) {
        frame = sub->second;
        request.url = offset < 0 ? over.previousFrameUrl : over.frameUrl;
      }
    }
    // TT_FORWARD_BACK_FLAG is ORed onto the source type, so handlers see the move as a history
    // move.
    request.transition = static_cast<cef_transition_type_t>(
        (frame->IsMain() ? TT_EXPLICIT : TT_MANUAL_SUBFRAME) | TT_FORWARD_BACK_FLAG);
    // historyIndex_ changes only inside Load's start step. A load that OnBeforeResourceLoad
    // refuses leaves the position as it was.
    self->Load(frame, request);
  });
}


// Any loading frame counts, sub-frames included.
bool SimBrowser::IsLoading() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  for (auto& [id, frame] : frames_)
    if (frame->loading) return true;
  return false;
}

void SimBrowser::Reload() { ReloadMain(false); }
void SimBrowser::ReloadIgnoreCache() { ReloadMain(true); }

// Reloads committedUrl, not url, which may hold an address still loading. Nothing happens before
// the first commit or after close.
void SimBrowser::ReloadMain(bool ignoreCache) {
  CefRefPtr<SimBrowser> self(this);
  OnUi([self, ignoreCache] {
    LoadRequest request;
    {
      std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
      if (self->closed_ || self->main_->committedUrl.empty()) return;
      request.url = self->main_->committedUrl;
    }
    request.transition = TT_RELOAD;
    // reload keeps the history unchanged unless it is empty; see the start step in Load.
    request.reload = true;
    request.ignoreCache = ignoreCache;
    self->Load(self->main_, request);
  });
}

// The call is counted at once on the caller's thread, even when nothing is loading. The aborts run
// on the UI thread.
void SimBrowser::StopLoad() {
  {
    std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
    ++Engine::Get().stopLoads[id_];
  }
  CefRefPtr<SimBrowser> self(this);
  OnUi([self] {
    // Frames() is a snapshot, so Abort's handler calls may change frames_ without disturbing the
    // loop.
    for (auto& frame : self->Frames()) self->Abort(frame);
  });
}

bool SimBrowser::HasDocument() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  return main_ && !main_->committedUrl.empty();
}

CefRefPtr<CefFrame> SimBrowser::GetMainFrame() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  return main_.get();
}

// Id 0 means the main frame.
CefRefPtr<SimFrame> SimBrowser::FrameById(int64 id) {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  if (id == 0) return main_;
  auto it = frames_.find(id);
  return it == frames_.end() ? nullptr : it->second;
}

// Unlike FrameById, GetFrame with id 0 gives null.
CefRefPtr<CefFrame> SimBrowser::GetFrame(int64 identifier) { return identifier ? FrameById(identifier).get() : nullptr; }

CefRefPtr<CefFrame> SimBrowser::GetFrame(const CefString& name) {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  // An empty name gives the main frame, whose own name is also empty. Otherwise the first frame
  // met with that name is returned.
  if (name.empty()) return main_.get();
  for (auto& [id, frame] : frames_)
    if (frame->GetName() == name) return frame.get();
  return nullptr;
}

// Returns references, so callers can use the frames without holding the lock.
std::vector<CefRefPtr<SimFrame>> SimBrowser::Frames() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  std::vector<CefRefPtr<SimFrame>> frames;
  for (auto& [id, frame] : frames_) frames.push_back(frame);
  return frames;
}

size_t SimBrowser::GetFrameCount() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  return frames_.size();
}

void SimBrowser::GetFrameIdentifiers(std::vector<int64>& identifiers) {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  identifiers.clear();
  for (auto& [id, frame] : frames_) identifiers.push_back(id);
}

void SimBrowser::GetFrameNames(std::vector<CefString>& names) {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  names.clear();
  for (auto& [id, frame] : frames_) names.push_back(frame->GetName());
}

bool SimBrowser::SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) {
  // Only the renderer is a valid target. True means the message was posted, not delivered.
  if (target_process != PID_RENDERER || !message || Closed()) return false;
  // The renderer gets its own read-only deep copy, so later changes to the sender's message do not
  // reach it.
  auto copy = engine::CopyForDelivery(message);
  int id = id_;
  PostToRenderer([id, copy](Renderer& r) { r.DeliverMessage(id, copy); });
  return true;
}

// Both outcomes end in OnWindowDestroyed. DestroyWindow reaches it through WM_DESTROY, and an
// application that takes DoClose destroys the window itself.
void SimBrowser::CloseBrowser(bool force_close) {
  CefRefPtr<SimBrowser> self(this);
  OnUi([self] {
    if (self->Closed()) return;
    auto handler = self->LifeSpanHandler();
    if (handler && handler->DoClose(self.get())) return;  // the application destroys the window
    if (HWND hwnd = self->GetWindowHandle()) DestroyWindow(hwnd);
  });
}

double SimBrowser::GetZoomLevel() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  return zoom_;
}

void SimBrowser::SetZoomLevel(double zoomLevel) {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  zoom_ = zoomLevel;
}

void SimBrowser::Print() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  if (!closed_) Engine::Get().engineCommands.push_back("print");
}

void SimBrowser::StartDownload(const CefString& url) {
  std::u16string address = url.ToString16();
  size_t slash = address.find_last_of(u'/');
  std::u16string name = slash == std::u16string::npos ? address : address.substr(slash + 1);
  int id = id_;
  OnUi([id, address, name] { sim::StartDownload(id, address, name.empty() ? u"download" : name, -1); });
}

// Tears the browser down in order. First held loads are dropped. Then every load is invalidated,
// so no load callback follows. Then come OnBeforeClose and the renderer's notice. Last, the
// browser is marked closed, its frames are detached, and the client and registration are dropped.
// closed_ makes a second call return at once.
void SimBrowser::OnWindowDestroyed() {
  CefRefPtr<SimBrowser> self(this);
  std::vector<CefRefPtr<SimFrame>> frames;
  {
    std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
    if (closed_) return;
    frames = Frames();
    held_.clear();
  }
  for (auto& frame : frames) {
    std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
    // Bumping the generation makes every pending step of a running load fail Current. Loading is
    // cleared without OnLoadError or EndLoad.
    frame->loading = false;
    ++frame->generation;
  }
  // closed_ is still false here, so the browser's getters still answer normally inside
  // OnBeforeClose.
  if (auto handler = LifeSpanHandler()) handler->OnBeforeClose(this);
  int id = id_;
  RunInRenderer([id](Renderer& r) { r.BrowserDestroyed(id); });
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  closed_ = true;
  hwnd_ = nullptr;
  for (auto& frame : frames) frame->Detach();
  frames_.clear();
  main_ = nullptr;
  client_ = nullptr;  // the engine's reference to the client goes with the browser
  // This may drop the engine's last reference. BrowserWindowProc's keep holds the browser until
  // this returns.
  Engine::Get().browsers.erase(id_);
}

// ---- Navigation ------------------------------------------------------------------------------

bool SimBrowser::Current(const CefRefPtr<SimFrame>& frame, uint64 generation) {
  // Checks that the load with this generation still owns the frame. Load, Commit and the start
  // step recheck it after each handler call, because a handler may stop, restart or close, or
  // navigate the frame elsewhere.
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  return !closed_ && frame->IsValid() && frame->generation == generation && frame->loading;
}

void SimBrowser::LoadingStateChanged(bool loading) {
  if (auto handler = LoadHandler()) handler->OnLoadingStateChange(this, loading, CanGoBack(), CanGoForward());
}

// Runs on the UI thread. It aborts any load in the frame, then bumps the generation, records the
// load and asks OnBeforeResourceLoad. The start step then updates history, raises OnLoadStart, and
// ends in a failure, a held load or a commit.
void SimBrowser::Load(CefRefPtr<SimFrame> frame, LoadRequest request) {
  if (!frame || Closed() || !frame->IsValid()) return;
  EnsureRenderer();
  Abort(frame);  // a frame loads one document at a time
  // This is read after Abort, whose EndLoad may already have reported false. Restarting the only
  // running load therefore reports false, then true.
  bool wasLoading = IsLoading();
  uint64 generation = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
    generation = ++frame->generation;
    frame->loading = true;
    // The load is recorded before any handler can refuse it, so Loads lists refused loads too.
    Engine::Get().loads[id_].push_back(LoadRecord{request.url, request.transition, request.ignoreCache,
                                                  request.text.has_value()});
  }
  if (!wasLoading) LoadingStateChanged(true);
  // OnLoadingStateChange may have started another load or closed the browser.
  if (!Current(frame, generation)) return;

  bool loadable = request.text || Loadable(request.url);
  CefRefPtr<CefRequest> webRequest = engine::CreateNavigationRequest(
      request.url, frame->IsMain() ? RT_MAIN_FRAME : RT_SUB_FRAME, request.transition);
  if (request.ignoreCache) webRequest->SetHeaderMap({{u"Cache-Control", u"no-cache"}, {u"Pragma", u"no-cache"}});
  CefRefPtr<SimBrowser> self(this);
  // What happens once OnBeforeResourceLoad's answer is known. false ends the load as ERR_ABORTED.
  auto start = [self, frame, generation, request, loadable, webRequest](bool allowed) {
    if (!self->Current(frame, generation)) return;
    if (!allowed) {
      self->Fail(frame, generation, ERR_ABORTED, u"net::ERR_ABORTED", request.url);
      return;
    }
    {
      std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
      std::u16string previous = frame->url;
      frame->url = request.url;
      // This marks a navigation the page made in a sub-frame. LoadString, reloads and the
      // TT_AUTO_SUBFRAME loads that Commit starts are excluded.
      bool pageSentSubFrame = !frame->IsMain() && !request.text && !request.reload &&
                              (request.transition & TT_SOURCE_MASK) != TT_AUTO_SUBFRAME;
      // A history move only sets the index. A new main-frame load cuts off forward entries and
      // appends: [A, B, C] at index 1 plus D gives [A, B, D] at index 2. A reload appends only to
      // an empty history. Unloadable addresses and LoadString never touch history.
      if (request.historyIndex && loadable) {
        self->historyIndex_ = *request.historyIndex;
      } else if (frame->IsMain() && loadable && (!request.reload || self->history_.empty())) {
        if (!self->history_.empty()) self->history_.resize(self->historyIndex_ + 1);
        self->history_.push_back({request.url});
        self->historyIndex_ = self->history_.size() - 1;
      } else if (pageSentSubFrame && loadable && !self->history_.empty()) {
        self->history_.resize(self->historyIndex_ + 1);
        // After the resize, back() is the current entry, so the new entry keeps the main page's
        // url and adds the frame, its new url and its previous one.
        self->history_.push_back({self->history_.back().url, frame->GetIdentifier(), request.url, previous});
        self->historyIndex_ = self->history_.size() - 1;
      }
    }
    if (frame->IsMain() && loadable)
      if (auto handler = self->DisplayHandler()) handler->OnAddressChange(self.get(), frame.get(), request.url);
    if (!self->Current(frame, generation)) return;
    if (auto handler = self->LoadHandler()) handler->OnLoadStart(self.get(), frame.get(), request.transition);
    if (!self->Current(frame, generation)) return;

    // Unloadable addresses never commit. allow starts false, so the system handler runs only when
    // OnProtocolExecution sets it. Either way the frame's url goes back to its committed one, and
    // the load ends as ERR_ABORTED.
    if (!loadable) {
      bool allow = false;
      if (auto handler = self->RequestHandler()) handler->OnProtocolExecution(self.get(), request.url, allow);
      if (allow) {
        {
          std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
          Engine::Get().externalLaunches.push_back(request.url);
        }
        ShellExecuteW(nullptr, u"open", request.url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      }
      {
        std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
        frame->url = frame->committedUrl;
      }
      self->Fail(frame, generation, ERR_ABORTED, u"net::ERR_ABORTED", request.url);
      return;
    }
    // A LoadString load gets a default Page: status 200, no title, no sub-frames.
    Page page = request.text ? Page{} : self->Fetch(frame, webRequest, request.url);
    if (!self->Current(frame, generation)) return;
    if (page.errorCode) {
      self->Fail(frame, generation, page.errorCode, page.errorText, request.url);
      return;
    }
    // The frame stays loading, and the load waits in held_ under its frame id until ResumeHeld,
    // Abort or the frame's removal.
    if (page.hold) {
      std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
      self->held_[frame->GetIdentifier()] = Held{frame, generation, request, page};
      return;
    }
    self->Commit(frame, generation, request, page);
  };

  // LoadString and unloadable addresses skip OnBeforeResourceLoad.
  if (!loadable || request.text) {
    start(true);
    return;
  }
  auto handler = RequestHandler();
  cef_return_value_t answer = RV_CONTINUE;
  // The callback exists even without a handler. Its Take then hands the start step back to run
  // now.
  CefRefPtr<RequestCallback> callback = new RequestCallback(start);
  if (handler) answer = handler->OnBeforeResourceLoad(this, frame.get(), webRequest, callback.get());
  if (answer == RV_CONTINUE_ASYNC) return;  // the callback resumes the load
  // Take finds nothing when the handler already called Continue or Cancel before returning. The
  // posted answer then drives the load, once, and this return value is ignored.
  if (auto resume = callback->Take()) resume(answer == RV_CONTINUE);
}

// A resource handler from GetResourceHandler answers first. Without one, the driver's pages are
// used, and an address nobody added gives a default Page with status 200.
Page SimBrowser::Fetch(CefRefPtr<SimFrame> frame, CefRefPtr<CefRequest> request, const std::u16string& url) {
  if (auto handler = RequestHandler()) {
    if (auto resource = handler->GetResourceHandler(this, frame.get(), request)) {
      Page page;
      CefRefPtr<CefCallback> callback = new ResourceCallback();
      // A handler declining with false turns the load into an ERR_ABORTED failure.
      if (!resource->ProcessRequest(request, callback)) {
        page.errorCode = ERR_ABORTED;
        page.errorText = u"net::ERR_ABORTED";
        return page;
      }
      CefRefPtr<CefResponse> response = CefResponse::Create();
      int64 length = -1;
      CefString redirect;
      resource->GetResponseHeaders(response, length, redirect);
      // A status left at 0 counts as 200.
      page.status = response->GetStatus() ? response->GetStatus() : 200;
      char buffer[4096];
      int read = 0;
      while (resource->ReadResponse(buffer, sizeof(buffer), read, callback) && read > 0) read = 0;  // the sim shows no body
      return page;
    }
  }
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  auto it = Engine::Get().pages.find(url);
  return it == Engine::Get().pages.end() ? Page{} : it->second;
}

// Frame id 0 means the main frame. A held load whose frame has since moved on or closed is dropped
// without callbacks. Otherwise it fails with the given code and text, or commits.
void SimBrowser::ResumeHeld(int64 frameId, std::optional<std::pair<int, std::u16string>> failure) {
  Held held;
  {
    std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
    auto it = held_.find(frameId ? frameId : (main_ ? main_->GetIdentifier() : 0));
    if (it == held_.end()) return;
    held = it->second;
    held_.erase(it);
  }
  if (!Current(held.frame, held.generation)) return;
  if (failure)
    Fail(held.frame, held.generation, failure->first, failure->second, held.request.url);
  else
    Commit(held.frame, held.generation, held.request, held.page);
}

// Walks every descendant with a stack. For main, then f1, then f2, pending goes [main], then [f1],
// then [f2]. Each one is removed, its held load dropped and its loading cleared without callbacks,
// then detached. The renderer is told outside the lock.
void SimBrowser::DetachChildren(int64 parent) {
  std::vector<CefRefPtr<SimFrame>> gone;
  {
    std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
    std::vector<int64> pending{parent};
    while (!pending.empty()) {
      int64 p = pending.back();
      pending.pop_back();
      for (auto& [id, frame] : frames_)
        if (frame->ParentId() == p) {
          gone.push_back(frame);
          pending.push_back(id);
        }
    }
    for (auto& frame : gone) {
      frames_.erase(frame->GetIdentifier());
      held_.erase(frame->GetIdentifier());
      frame->loading = false;
      frame->Detach();
    }
  }
  int id = id_;
  for (auto& frame : gone) {
    int64 frameId = frame->GetIdentifier();
    RunInRenderer([id, frameId](Renderer& r) { r.FrameDetached(id, frameId); });
  }
}

// Drops the frame's old sub-frames, then sets the committed url and text, and tells the renderer.
// The main frame's title falls back to the url when the page has none. Each sub-frame is created
// and its load started in turn. OnLoadEnd comes after them all.
void SimBrowser::Commit(CefRefPtr<SimFrame> frame, uint64 generation, const LoadRequest& request, const Page& page) {
  DetachChildren(frame->GetIdentifier());
  {
    std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
    frame->committedUrl = request.url;
    frame->text = request.text.value_or(u"");
  }
  DocumentInfo doc{id_, frame->GetIdentifier(), frame->ParentId(), frame->GetName().ToString16(), request.url};
  RunInRenderer([doc](Renderer& r) { r.DocumentCommitted(doc); });
  if (frame->IsMain())
    if (auto handler = DisplayHandler()) handler->OnTitleChange(this, page.title.empty() ? request.url : page.title);
  for (const auto& sub : page.subframes) {
    // A sub-frame's load may have led a handler to stop or replace this frame's load.
    if (!Current(frame, generation)) return;
    CefRefPtr<SimFrame> child;
    {
      std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
      child = new SimFrame(this, Engine::Get().nextFrameId++, frame->GetIdentifier(), sub.name);
      frames_[child->GetIdentifier()] = child;
    }
    // The new child is not loading yet, so Load's Abort does nothing. Its load runs synchronously
    // unless held, so the parent's OnLoadEnd follows the children's.
    Load(child, LoadRequest{sub.url, TT_AUTO_SUBFRAME});
  }
  if (!Current(frame, generation)) return;
  if (auto handler = LoadHandler()) handler->OnLoadEnd(this, frame.get(), page.status);
  EndLoad(frame);
}

void SimBrowser::Fail(CefRefPtr<SimFrame> frame, uint64 generation, int code, const std::u16string& text,
                      const std::u16string& url) {
  {
    std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
    // Only the running load of this generation can fail. A load already aborted or superseded
    // reports nothing.
    if (frame->generation != generation || !frame->loading) return;
    frame->loading = false;
  }
  if (auto handler = LoadHandler())
    handler->OnLoadError(this, frame.get(), static_cast<cef_errorcode_t>(code), text, url);
  EndLoad(frame);
}

// Only a loading frame is aborted. The generation bump stops the old load's pending steps, its
// held entry goes, and url returns to the committed address. OnLoadError gets the address that was
// loading.
void SimBrowser::Abort(CefRefPtr<SimFrame> frame) {
  std::u16string url;
  {
    std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
    if (!frame->loading) return;
    frame->loading = false;
    ++frame->generation;
    held_.erase(frame->GetIdentifier());
    url = frame->url;
    frame->url = frame->committedUrl;
  }
  if (auto handler = LoadHandler()) handler->OnLoadError(this, frame.get(), ERR_ABORTED, u"net::ERR_ABORTED", url);
  EndLoad(frame);
}

void SimBrowser::EndLoad(CefRefPtr<SimFrame> frame) {
  {
    std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
    frame->loading = false;
  }
  // Reports false only when no frame of the browser still loads. A main frame that finishes while
  // a held sub-frame waits does not end the browser's loading.
  if (!Closed() && !IsLoading()) LoadingStateChanged(false);
}

}  // namespace korvane::sim
