// The driver: the web and the page, acting on the engine's threads.
#include <sim/sim_driver.h>

#include <atomic>

#include "include/cef_client.h"
#include "sim_browser.h"
#include "sim_renderer.h"

#include <platform/process.h>
#include <engine/context_menu_params_impl.h>
#include <engine/download_item_impl.h>
#include <engine/menu_model_impl.h>

namespace korvane::sim {

namespace {

// Runs the work through RunOn on the engine's UI thread and hands RunOn the fallback as well.
// Callers that pass none get a default-constructed T.
template <typename T>
T OnUiThread(std::function<T()> work, T fallback = T()) {
  return RunOn<T>(Engine::Get().ui, std::move(work), fallback);
}

// The result slot is a shared_ptr, so the posted lambda and this call both own it. The optional
// stays empty if the work has not run by the time RunInRenderer returns. In that case the caller
// gets the fallback, so a missing renderer looks the same as a failed call.
template <typename T>
T OnRendererThread(std::function<T(Renderer&)> work, T fallback = T()) {
  auto result = std::make_shared<std::optional<T>>();
  RunInRenderer([result, work](Renderer& r) { *result = work(r); });
  return *result ? **result : fallback;
}

// Posts to the UI thread without waiting. The browser is looked up by id only when the task runs,
// so if Find yields nothing by then, the work is dropped silently.
void WithBrowser(int id, std::function<void(SimBrowser&)> work) {
  Engine::Get().ui.Post([id, work] {
    if (auto browser = SimBrowser::Find(id)) work(*browser);
  });
}

// Converts lossily. Int truncates the stored double to int32, so 3.9 becomes 3. Object becomes a
// fresh empty object with none of its contents. Function and any other kind fall to undefined.
CefRefPtr<CefV8Value> ToV8(const ScriptValue& value) {
  switch (value.kind) {
    case ScriptValue::Kind::Null: return CefV8Value::CreateNull();
    case ScriptValue::Kind::Bool: return CefV8Value::CreateBool(value.boolean);
    case ScriptValue::Kind::Int: return CefV8Value::CreateInt(static_cast<int32>(value.number));
    case ScriptValue::Kind::Double: return CefV8Value::CreateDouble(value.number);
    case ScriptValue::Kind::String: return CefV8Value::CreateString(value.string);
    case ScriptValue::Kind::Object: return CefV8Value::CreateObject(nullptr);
    default: return CefV8Value::CreateUndefined();
  }
}

// Null pointer and undefined both give a default ScriptValue. Int is tested before Double so that
// a value reporting as an integer stays Int. Arrays and other objects collapse to an empty Object.
ScriptValue FromV8(CefRefPtr<CefV8Value> value) {
  ScriptValue out;
  if (!value || value->IsUndefined()) return out;
  if (value->IsNull()) return ScriptValue::Null();
  if (value->IsBool()) return ScriptValue::Bool(value->GetBoolValue());
  if (value->IsInt()) return ScriptValue::Int(value->GetIntValue());
  if (value->IsDouble()) return ScriptValue::Double(value->GetDoubleValue());
  if (value->IsString()) return ScriptValue::String(value->GetStringValue().ToString16());
  // A function keeps only its name, stored in the string slot, and cannot be called back from the
  // result.
  if (value->IsFunction()) return ScriptValue{ScriptValue::Kind::Function, false, 0, value->GetFunctionName()};
  return ScriptValue::Object();
}

// ---- Context menus -----------------------------------------------------------------------------------

struct OpenMenu {
  // The references keep the browser, frame, params and model alive between showing the menu and
  // the pick that consumes it.
  CefRefPtr<SimBrowser> browser;
  CefRefPtr<SimFrame> frame;
  CefRefPtr<CefContextMenuParams> params;
  CefRefPtr<CefMenuModel> model;
};
// Holds at most one menu. Showing a new one replaces it, and picking an item clears it.
std::optional<OpenMenu> g_menu;  // UI thread

// ---- Downloads ------------------------------------------------------------------------------------------

// A download of a browser, known by its id.
class DownloadItem : public korvane::engine::DownloadItemImpl {
 public:
  // Holds the browser's id rather than a pointer, so every update looks the browser up again and
  // is dropped once it is gone.
  DownloadItem(uint32 id, int browser) : DownloadItemImpl(id), browser(browser) {}
  const int browser;
};

// Nothing in this file erases entries, so later calls for an ended download still find it and can
// check Ended().
std::map<uint32, CefRefPtr<DownloadItem>> g_downloads;  // UI thread
// Ids start at 1 because StartDownload returns 0 to mean that no download was made.
uint32 g_nextDownload = 1;

// Declared ahead because the callbacks below post work that calls it.
void Updated(CefRefPtr<DownloadItem> item);

// A fresh one goes with each OnDownloadUpdated. Cancel may come from any thread, so the state
// change is posted to the UI thread. Pause and Resume do nothing.
class ItemCallback : public CefDownloadItemCallback {
 public:
  explicit ItemCallback(CefRefPtr<DownloadItem> item) : item_(item) {}
  void Cancel() override {
    auto item = item_;
    Engine::Get().ui.Post([item] {
      // An item that is already complete or cancelled is not changed or reported again.
      if (item->Ended()) return;
      item->state = DownloadItem::State::Canceled;
      Updated(item);
    });
  }
  void Pause() override {}
  void Resume() override {}

 private:
  CefRefPtr<DownloadItem> item_;
  IMPLEMENT_REFCOUNTING(ItemCallback);
};

// The state has already been changed by the caller. If the browser or its download handler is
// gone, only the report is skipped.
void Updated(CefRefPtr<DownloadItem> item) {
  auto browser = SimBrowser::Find(item->browser);
  if (!browser) return;
  auto handler = browser->ClientHandler(&CefClient::GetDownloadHandler);
  if (handler) handler->OnDownloadUpdated(browser.get(), item.get(), new ItemCallback(item));
}

// A download the client lets go without continuing it is cancelled, as CEF does.
class BeforeDownloadCallback : public CefBeforeDownloadCallback {
 public:
  // Keeps the item alive so the destructor can still post its cancellation.
  explicit BeforeDownloadCallback(CefRefPtr<DownloadItem> item) : item_(item) {}
  // Runs when the client drops its last reference. Without Continue, the download is cancelled.
  // The item is copied into the task because this object is being destroyed.
  ~BeforeDownloadCallback() override {
    if (continued_) return;
    auto item = item_;
    Engine::Get().ui.Post([item] {
      // Only a download still waiting is cancelled, so one already moved on by Continue or
      // CancelDownload keeps its state.
      if (item->state != DownloadItem::State::Waiting) return;
      item->state = DownloadItem::State::Canceled;
      Updated(item);
    });
  }
  // The flag is set at once, not inside the posted task, so a release right after Continue does
  // not post a cancellation. It is atomic because Continue and the destructor may run on different
  // threads.
  void Continue(const CefString& download_path, bool show_dialog) override {
    continued_ = true;
    auto item = item_;
    std::u16string path = download_path.ToString16();
    Engine::Get().ui.Post([item, path, show_dialog] {
      // CancelDownload may have run first. In that case the choice is ignored.
      if (item->state != DownloadItem::State::Waiting) return;
      auto browser = SimBrowser::Find(item->browser);
      // The dialog is owned by the browser window's root, or by no window if the browser has
      // closed.
      HWND owner = browser ? GetAncestor(browser->GetWindowHandle(), GA_ROOT) : nullptr;
      std::u16string chosen;
      // If ChooseDownloadPlace fails, the download ends as cancelled. Otherwise the chosen path is
      // stored and the download moves to in progress.
      if (!korvane::engine::ChooseDownloadPlace(item->suggested, path, show_dialog, owner, &chosen)) {
        item->state = DownloadItem::State::Canceled;
        Updated(item);
        return;
      }
      item->fullPath = chosen;
      item->state = DownloadItem::State::InProgress;
      Updated(item);
    });
  }

 private:
  CefRefPtr<DownloadItem> item_;
  std::atomic<bool> continued_{false};
  IMPLEMENT_REFCOUNTING(BeforeDownloadCallback);
};

// ---- Dialogs and permissions --------------------------------------------------------------------------------

class DialogCallback : public CefJSDialogCallback {
 public:
  // The first answer wins and later calls are ignored. The mutex guards against the answer
  // arriving on a thread other than the one polling it.
  void Continue(bool success, const CefString& user_input) override {
    std::lock_guard<std::mutex> lock(mu);
    if (answer) return;
    answer = DialogAnswer{success, user_input.ToString16()};
  }
  std::mutex mu;
  std::optional<DialogAnswer> answer;
  IMPLEMENT_REFCOUNTING(DialogCallback);
};

class GeolocationCallback : public CefGeolocationCallback {
 public:
  // As with dialogs, only the first answer counts.
  void Continue(bool allow) override {
    std::lock_guard<std::mutex> lock(mu);
    if (!answer) answer = allow;
  }
  std::mutex mu;
  std::optional<bool> answer;
  IMPLEMENT_REFCOUNTING(GeolocationCallback);
};

}  // namespace

// ---- The web ---------------------------------------------------------------------------------------------

void Reset() {
  // Clears the recorded state under the engine lock. Browsers, rendererRunning, and this file's
  // downloads and open menu are left as they are.
  Engine& engine = Engine::Get();
  std::lock_guard<std::recursive_mutex> lock(engine.mu);
  engine.pages.clear();
  engine.subProcessExitCode = 0;
  engine.rendererEntry = nullptr;
  engine.externalLaunches.clear();
  engine.consoleLog.clear();
  engine.engineCommands.clear();
  engine.loads.clear();
  engine.lastSettings.reset();
  engine.stopLoads.clear();
  engine.processedArgv.clear();
}

// Keyed by the exact url string. A second page for the same url replaces the first.
void AddPage(const std::u16string& url, Page page) {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  Engine::Get().pages[url] = std::move(page);
}

void SetSubProcessExitCode(int code) {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  Engine::Get().subProcessExitCode = code;
}

void SetRendererEntry(std::function<int()> entry) {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  Engine::Get().rendererEntry = std::move(entry);
}

// Pumps the calling thread until the whole engine has been idle on two checks in a row, or until
// timeoutMs runs out. It returns PumpUntil's result.
bool RunUntilIdle(int timeoutMs, const std::vector<DWORD>& otherThreads) {
  Engine& engine = Engine::Get();
  DWORD self = GetCurrentThreadId();
  // A thread is settled when it sleeps in its message loop with nothing queued; the calling
  // thread, pumping here, when its queue is empty.
  auto settled = [self](DWORD id) {
    // An id of 0 stands for no thread, so it never holds things up.
    if (id == 0) return true;
    // The calling thread is busy pumping and cannot be asleep in its loop, so only its queue is
    // checked.
    if (id == self) return !platform::ThreadHasPendingMessages(id);
    return platform::ThreadWaitingForMessages(id);
  };
  auto idle = [&] {
    // Any queued engine task counts as activity, whatever the threads are doing.
    if (PendingTasks().load() != 0) return false;
    // A thread that is not running is skipped rather than waited for.
    if (engine.ui.Running() && !settled(engine.ui.Id())) return false;
    if (engine.renderer.Running() && !settled(engine.renderer.Id())) return false;
    for (DWORD id : otherThreads)
      if (!settled(id)) return false;
    return settled(self);
  };
  // Twice idle in a row: a task may post another just as it ends.
  int quiet = 0;
  // Each idle check raises quiet and each busy one resets it to 0. Tracing idle, busy, idle, idle
  // gives quiet 1, 0, 1, 2, so the pump stops only on the last check.
  return PumpUntil([&] { return idle() ? ++quiet >= 2 : (quiet = 0, false); }, timeoutMs);
}

// A browser never stopped reads as 0.
int StopLoadCalls(int browser) {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  auto it = Engine::Get().stopLoads.find(browser);
  return it == Engine::Get().stopLoads.end() ? 0 : it->second;
}

// Stays empty until settings are recorded, and again after Reset.
std::optional<CefSettings> InitializedSettings() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  return Engine::Get().lastSettings;
}

// Returns nullopt when nothing was recorded for that process type, as distinct from an empty
// argument list.
std::optional<std::vector<std::u16string>> ProcessedCommandLine(const std::u16string& processType) {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  auto& argv = Engine::Get().processedArgv;
  auto it = argv.find(processType);
  if (it == argv.end()) return std::nullopt;
  return it->second;
}

bool RendererRunning() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  return Engine::Get().rendererRunning;
}

// Reads the thread id without the engine lock.
DWORD RendererThreadId() { return Engine::Get().renderer.Id(); }
DWORD UiThreadId() { return Engine::Get().ui.Id(); }

std::vector<int> Browsers() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  std::vector<int> ids;
  for (auto& [id, browser] : Engine::Get().browsers) ids.push_back(id);
  return ids;
}

// Looks the browser up on the calling thread. An unknown id gives a null reference.
CefRefPtr<CefBrowser> Browser(int id) { return SimBrowser::Find(id).get(); }

// ---- Pages -------------------------------------------------------------------------------------------

void Navigate(int browser, int64 frame, const std::u16string& url, cef_transition_type_t transition) {
  // Frame id 0 means the main frame. An unknown frame is ignored, and the request's other fields
  // keep their defaults.
  WithBrowser(browser, [frame, url, transition](SimBrowser& b) {
    if (auto f = b.FrameById(frame)) b.Load(f, LoadRequest{url, transition});
  });
}

// No failure means the held load goes ahead.
void ResumeLoad(int browser, int64 frame) {
  WithBrowser(browser, [frame](SimBrowser& b) { b.ResumeHeld(frame, std::nullopt); });
}

void FailLoad(int browser, int64 frame, int errorCode, const std::u16string& errorText) {
  // The error code and text are handed to the held load as its failure.
  WithBrowser(browser, [=](SimBrowser& b) { b.ResumeHeld(frame, std::make_pair(errorCode, errorText)); });
}

void ChangeTitle(int browser, const std::u16string& title) {
  WithBrowser(browser, [title](SimBrowser& b) {
    // Skipped silently when the client has no display handler.
    if (auto handler = b.DisplayHandler()) handler->OnTitleChange(&b, title);
  });
}

// Frame id 0 gives the main frame. The lookups happen before the lock, but the lock is taken for
// text because the engine lock guards that field.
std::u16string FrameText(int browser, int64 frame) {
  auto b = SimBrowser::Find(browser);
  auto f = b ? b->FrameById(frame) : nullptr;
  if (!f) return {};
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  return f->text;
}

std::vector<LoadRecord> Loads(int browser) {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  auto it = Engine::Get().loads.find(browser);
  // A browser with no recorded loads gives an empty list.
  return it == Engine::Get().loads.end() ? std::vector<LoadRecord>{} : it->second;
}

std::vector<std::u16string> ExternalProtocolLaunches() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  return Engine::Get().externalLaunches;
}

// The popup gets a window info as a popup of the opener's root window. The handler may rewrite
// info, client and settings, and returning true cancels the popup. Otherwise a popup browser is
// created with the opener's window and request context.
void OpenPopup(int browser, int64 frame, const PopupRequest& request) {
  WithBrowser(browser, [frame, request](SimBrowser& b) {
    auto f = b.FrameById(frame);
    if (!f) return;
    CefWindowInfo info;
    info.SetAsPopup(GetAncestor(b.GetWindowHandle(), GA_ROOT), CefString());
    CefRefPtr<CefClient> client = b.Client();
    CefBrowserSettings settings;
    bool noJavascriptAccess = false;
    auto handler = b.LifeSpanHandler();
    if (handler && handler->OnBeforePopup(&b, f.get(), request.url, request.frameName, request.disposition,
                                          request.userGesture, request.features, info, client, settings,
                                          &noJavascriptAccess))
      return;
    SimBrowser::Create(info, client, request.url, b.GetRequestContext(), true, b.GetWindowHandle());
  });
}

void Tooltip(int browser, const std::u16string& text) {
  WithBrowser(browser, [text](SimBrowser& b) {
    // Copied into a CefString because OnTooltip takes the text by mutable reference.
    CefString value = text;
    if (auto handler = b.DisplayHandler()) handler->OnTooltip(&b, value);
  });
}

void StatusMessage(int browser, const std::u16string& text) {
  WithBrowser(browser, [text](SimBrowser& b) {
    if (auto handler = b.DisplayHandler()) handler->OnStatusMessage(&b, text);
  });
}

void ConsoleMessage(int browser, const std::u16string& message, const std::u16string& source, int line) {
  WithBrowser(browser, [=](SimBrowser& b) {
    auto handler = b.DisplayHandler();
    // A handler returning true consumes the message. Otherwise it is kept in consoleLog for
    // EngineConsoleLog.
    if (handler && handler->OnConsoleMessage(&b, message, source, line)) return;
    std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
    Engine::Get().consoleLog.push_back(message);
  });
}

std::vector<std::u16string> EngineConsoleLog() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  return Engine::Get().consoleLog;
}

// ---- Script ---------------------------------------------------------------------------------------------

CallResult CallFunction(int browser, int64 frame, const std::u16string& name, const std::vector<ScriptValue>& args) {
  // missing is the answer when the frame, its context or Enter is unavailable, when the name is
  // not a function, and when the renderer does not run the work.
  CallResult missing{ScriptValue{}, u"TypeError: window." + name + u" is not a function"};
  return OnRendererThread<CallResult>(
      [=](Renderer& r) {
        auto f = r.Frame(browser, frame);
        // Exit is called only on paths where Enter succeeded.
        if (!f || !f->context_ || !f->context_->Enter()) return missing;
        CefRefPtr<CefV8Context> context = f->context_.get();
        CallResult result = missing;
        auto global = context->GetGlobal();
        auto function = global->GetValue(name);
        if (function && function->IsFunction()) {
          CefV8ValueList arguments;
          for (const auto& a : args) arguments.push_back(ToV8(a));
          // A null value means the function threw, and the exception's message becomes the error.
          auto value = function->ExecuteFunction(global, arguments);
          if (value) {
            result = CallResult{FromV8(value), {}};
          } else {
            result = CallResult{ScriptValue{}, function->GetException()->GetMessage().ToString16()};
          }
        }
        context->Exit();
        return result;
      },
      missing);
}

ScriptValue ReadWindowProperty(int browser, int64 frame, const std::u16string& name) {
  // A property that is absent converts to a default ScriptValue.
  return OnRendererThread<ScriptValue>([=](Renderer& r) {
    auto f = r.Frame(browser, frame);
    if (!f || !f->context_) return ScriptValue{};
    return FromV8(f->context_->GetGlobal()->GetValue(name));
  });
}

bool DeleteWindowProperty(int browser, int64 frame, const std::u16string& name) {
  return OnRendererThread<bool>([=](Renderer& r) {
    auto f = r.Frame(browser, frame);
    // Gives false when the frame or context is missing, when the delete fails, or when the
    // renderer does not run the work.
    return f && f->context_ && f->context_->GetGlobal()->DeleteValue(name);
  });
}

bool SetWindowProperty(int browser, int64 frame, const std::u16string& name, const ScriptValue& value) {
  return OnRendererThread<bool>([=](Renderer& r) {
    auto f = r.Frame(browser, frame);
    if (!f || !f->context_ || !f->context_->Enter()) return false;
    // The context is entered around SetValue and exited whether or not the store succeeded.
    bool stored = f->context_->GetGlobal()->SetValue(name, ToV8(value), V8_PROPERTY_ATTRIBUTE_NONE);
    f->context_->Exit();
    return stored;
  });
}

std::vector<ScriptRun> ExecutedScripts(int browser, int64 frame) {
  return OnRendererThread<std::vector<ScriptRun>>([=](Renderer& r) {
    auto f = r.Frame(browser, frame);
    // Returns a copy of the frame's script list.
    return f ? f->scripts_ : std::vector<ScriptRun>{};
  });
}

// Posted, so this returns before the crash. The flag is set before PostQuitMessage ends the
// renderer thread's loop.
void CrashRenderer() {
  PostToRenderer([](Renderer& r) {
    r.crashed = true;
    PostQuitMessage(0);
  });
}

// ---- Context menu -------------------------------------------------------------------------------------------

std::vector<MenuEntry> ShowContextMenu(int browser, int64 frame, int x, int y) {
  // Builds the default menu (Back and Forward enabled by history, a separator, Print, View source)
  // and lets the handler edit it. An empty model means no menu is shown, and any earlier open menu
  // is kept.
  return OnUiThread<std::vector<MenuEntry>>([=]() -> std::vector<MenuEntry> {
    auto b = SimBrowser::Find(browser);
    auto f = b ? b->FrameById(frame) : nullptr;
    if (!f) return {};
    auto model = engine::CreateMenuModel();
    model->AddItem(MENU_ID_BACK, u"&Back");
    model->SetEnabled(MENU_ID_BACK, b->CanGoBack());
    model->AddItem(MENU_ID_FORWARD, u"&Forward");
    model->SetEnabled(MENU_ID_FORWARD, b->CanGoForward());
    model->AddSeparator();
    model->AddItem(MENU_ID_PRINT, u"&Print...");
    model->AddItem(MENU_ID_VIEW_SOURCE, u"View s&ource");
    CefRefPtr<korvane::engine::ContextMenuParamsImpl> params = new korvane::engine::ContextMenuParamsImpl();
    params->x = x;
    params->y = y;
    // The page address is always the main frame's, whichever frame was clicked.
    params->page = b->FrameById(0)->GetURL().ToString16();
    params->frame = f->GetURL().ToString16();
    auto handler = b->ClientHandler(&CefClient::GetContextMenuHandler);
    if (handler) handler->OnBeforeContextMenu(b.get(), f.get(), params, model);
    if (model->GetCount() == 0) return {};
    // Replaces any menu still open.
    g_menu = OpenMenu{b, f, params, model};
    std::vector<MenuEntry> entries;
    for (int i = 0; i < model->GetCount(); ++i)
      entries.push_back(MenuEntry{model->GetCommandIdAt(i), model->GetLabelAt(i).ToString16(), model->GetTypeAt(i),
                                  model->IsVisibleAt(i), model->IsEnabledAt(i)});
    return entries;
  });
}

// Runs synchronously on the UI thread, using int only as a return type. The menu is taken out
// before any handler runs, so a menu shown from inside a handler survives.
void PickContextMenuItem(int commandId) {
  OnUiThread<int>([commandId] {
    if (!g_menu) return 0;
    OpenMenu menu = *g_menu;
    g_menu.reset();
    auto handler = menu.browser->ClientHandler(&CefClient::GetContextMenuHandler);
    // A command id of 0, or one not in the model, only dismisses the menu.
    if (commandId != 0 && menu.model->GetIndexOf(commandId) >= 0) {
      bool handled = handler && handler->OnContextMenuCommand(menu.browser.get(), menu.frame.get(), menu.params,
                                                              commandId, EVENTFLAG_NONE);
      if (!handled) {
        // The default actions include reload and stop, which are not in the default menu. They run
        // only if a handler added those items and then left them unhandled.
        switch (commandId) {
          case MENU_ID_BACK: menu.browser->GoBack(); break;
          case MENU_ID_FORWARD: menu.browser->GoForward(); break;
          case MENU_ID_RELOAD: menu.browser->Reload(); break;
          case MENU_ID_RELOAD_NOCACHE: menu.browser->ReloadIgnoreCache(); break;
          case MENU_ID_STOPLOAD: menu.browser->StopLoad(); break;
          case MENU_ID_PRINT: menu.browser->Print(); break;
          case MENU_ID_VIEW_SOURCE: menu.frame->ViewSource(); break;
          default: break;
        }
      }
    }
    // Dismissed is sent whenever a menu was open, whether or not a command ran.
    if (handler) handler->OnContextMenuDismissed(menu.browser.get(), menu.frame.get());
    return 0;
  });
}

std::vector<std::string> EngineCommands() {
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  return Engine::Get().engineCommands;
}

// ---- Downloads ------------------------------------------------------------------------------------------------

uint32 StartDownload(int browser, const std::u16string& url, const std::u16string& suggestedName, int64 totalBytes) {
  // Returns 0 if the browser is unknown. Without a download handler, the item is recorded as
  // cancelled and its id is returned, but no update is sent.
  return OnUiThread<uint32>([=]() -> uint32 {
    auto b = SimBrowser::Find(browser);
    if (!b) return 0;
    CefRefPtr<DownloadItem> item = new DownloadItem(g_nextDownload++, browser);
    item->url = url;
    item->suggested = suggestedName;
    item->total = totalBytes;
    g_downloads[item->id] = item;
    auto handler = b->ClientHandler(&CefClient::GetDownloadHandler);
    if (!handler) {
      item->state = DownloadItem::State::Canceled;  // nobody to ask where it goes
      return item->id;
    }
    // The callback cancels the download if the client releases it without calling Continue.
    handler->OnBeforeDownload(b.get(), item.get(), suggestedName, new BeforeDownloadCallback(item));
    return item->id;
  });
}

// Posted, so it returns before applying. Only downloads in progress take the new count.
void UpdateDownload(uint32 id, int64 receivedBytes) {
  Engine::Get().ui.Post([id, receivedBytes] {
    auto it = g_downloads.find(id);
    if (it == g_downloads.end() || !it->second->IsInProgress()) return;
    it->second->received = receivedBytes;
    Updated(it->second);
  });
}

// A negative total means the size is unknown, so received is left alone. With a total of 500 and
// 200 received, received becomes 500.
void CompleteDownload(uint32 id) {
  Engine::Get().ui.Post([id] {
    auto it = g_downloads.find(id);
    if (it == g_downloads.end() || !it->second->IsInProgress()) return;
    if (it->second->total >= 0) it->second->received = it->second->total;
    it->second->state = DownloadItem::State::Complete;
    Updated(it->second);
  });
}

// Cancels a waiting or in-progress download. One that has already ended is left as it is.
void CancelDownload(uint32 id) {
  Engine::Get().ui.Post([id] {
    auto it = g_downloads.find(id);
    if (it == g_downloads.end() || it->second->Ended()) return;
    it->second->state = DownloadItem::State::Canceled;
    Updated(it->second);
  });
}

// ---- Keys, dialogs, permissions ---------------------------------------------------------------------------------

bool SendKey(int browser, const CefKeyEvent& event) {
  // Gives false with no browser or keyboard handler. A pre-key handler returning true consumes the
  // key. Otherwise the result of OnKeyEvent is returned.
  return OnUiThread<bool>([=] {
    auto b = SimBrowser::Find(browser);
    auto handler = b ? b->ClientHandler(&CefClient::GetKeyboardHandler) : nullptr;
    if (!handler) return false;
    bool shortcut = false;
    if (handler->OnPreKeyEvent(b.get(), event, nullptr, &shortcut)) return true;
    // The sim's pages take no keys, so every key comes back to the client.
    return handler->OnKeyEvent(b.get(), event, nullptr);
  });
}

DialogAnswer RunJSDialog(int browser, cef_jsdialog_type_t type, const std::u16string& message,
                         const std::u16string& defaultPrompt) {
  // The dialog's origin is the main frame's address.
  return OnUiThread<DialogAnswer>([=] {
    auto b = SimBrowser::Find(browser);
    if (!b) return DialogAnswer{};
    auto handler = b->ClientHandler(&CefClient::GetJSDialogHandler);
    CefRefPtr<DialogCallback> callback = new DialogCallback();
    bool suppress = false;
    std::u16string origin = b->FrameById(0)->GetURL().ToString16();
    // If the handler takes the dialog, this call waits up to 30 seconds for an answer. Without
    // one, the default answer is returned.
    if (handler && handler->OnJSDialog(b.get(), origin, type, message, defaultPrompt, callback.get(), suppress)) {
      // The client answers, now or later, on this thread.
      PumpUntil([&] {
        std::lock_guard<std::mutex> lock(callback->mu);
        return callback->answer.has_value();
      }, 30000);
      std::lock_guard<std::mutex> lock(callback->mu);
      return callback->answer.value_or(DialogAnswer{});
    }
    // A handler that declines but sets suppress gets the default answer and no dialog.
    if (suppress) return DialogAnswer{};
    // The engine's own dialog: a message box over the browser's window.
    HWND owner = GetAncestor(b->GetWindowHandle(), GA_ROOT);
    // An alert shows only OK. Confirm and prompt show OK and Cancel.
    UINT buttons = type == JSDIALOGTYPE_ALERT ? MB_OK : MB_OKCANCEL;
    int answer = MessageBoxW(owner, message.c_str(), u"JavaScript", buttons);
    if (handler) handler->OnDialogClosed(b.get());
    bool ok = answer == IDOK;
    // A message box has no input field, so a confirmed prompt returns its default text. A prompt
    // with default "x" gives {true, "x"} on OK and {false, ""} on Cancel.
    return DialogAnswer{ok, ok && type == JSDIALOGTYPE_PROMPT ? defaultPrompt : std::u16string()};
  });
}

// Uses request id 1. Only an answer given before the handler returns is read, since nothing waits
// for a later one. No answer, no handler or no browser all give false.
bool RequestGeolocation(int browser, const std::u16string& url) {
  return OnUiThread<bool>([=] {
    auto b = SimBrowser::Find(browser);
    auto handler = b ? b->ClientHandler(&CefClient::GetGeolocationHandler) : nullptr;
    CefRefPtr<GeolocationCallback> callback = new GeolocationCallback();
    if (!handler || !handler->OnRequestGeolocationPermission(b.get(), url, 1, callback.get())) return false;
    std::lock_guard<std::mutex> lock(callback->mu);
    return callback->answer.value_or(false);
  });
}

}  // namespace korvane::sim
