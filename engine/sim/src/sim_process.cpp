// Process start-up and shutdown, tasks and threads of the sim engine.
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "sim_browser.h"
#include "sim_renderer.h"

#include <engine/command_line_impl.h>

#include <future>

namespace korvane::sim {

// The function-local static is initialized once, thread-safely, on the first call, and the object
// is never deleted.
Engine& Engine::Get() {
  static Engine* engine = new Engine();  // outlives every thread that may still look at it
  return *engine;
}

// GetModuleFileNameW with a null module gives the running executable; the zero-filled buffer means
// a failed call returns an empty string.
std::u16string ProgramPath() {
  WCHAR path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

namespace {

// Only the UI and renderer threads exist in the sim; any other id yields null, so posting to it or
// asking CefCurrentlyOn about it returns false.
EngineThread* ThreadFor(CefThreadId id) {
  Engine& engine = Engine::Get();
  if (id == TID_UI) return &engine.ui;
  if (id == TID_RENDERER) return &engine.renderer;
  return nullptr;
}

// Destroys every browser's window on the UI thread (their OnBeforeClose follows).
void CloseAllBrowsers() {
  // Handles are collected under the lock and destroyed outside it, because DestroyWindow leads
  // into the application's callbacks and the mutex is never held across those.
  std::vector<HWND> windows;
  {
    std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
    for (auto& [id, browser] : Engine::Get().browsers) windows.push_back(browser->GetWindowHandle());
  }
  for (HWND hwnd : windows)
    if (hwnd) DestroyWindow(hwnd);
}

// A later record for the same process type replaces the earlier one.
void RecordProcessedCommandLine(const std::u16string& type, CefRefPtr<CefCommandLine> commandLine) {
  std::vector<CefString> argv;
  commandLine->GetArgv(argv);
  std::vector<std::u16string> record;
  for (auto& arg : argv) record.push_back(arg.ToString16());
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  Engine::Get().processedArgv[type] = std::move(record);
}

}  // namespace

}  // namespace korvane::sim

using namespace korvane::sim;

// Returns -1 when there is no --type switch, telling the caller it is the browser process. A
// renderer type runs the renderer only on a thread EnsureRenderer launched; every other case ends
// with subProcessExitCode.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void* windows_sandbox_info) {
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  commandLine->InitFromString(GetCommandLineW());
  CefString type = commandLine->GetSwitchValue("type");
  if (type.empty()) return -1;
  if (application) application->OnBeforeCommandLineProcessing(type, commandLine);
  RecordProcessedCommandLine(type.ToString16(), commandLine);
  if (type == CefString("renderer") && OnLaunchedRendererThread()) return RunRendererProcess(application);
  // The engine's other sub-processes have no work in the sim: they end with the set code.
  std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
  return Engine::Get().subProcessExitCode;
}

bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void* windows_sandbox_info) {
  Engine& engine = Engine::Get();
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  // With command-line arguments disabled, the engine sees only the program path, not the process's
  // real arguments.
  if (settings.command_line_args_disabled)
    commandLine->SetProgram(ProgramPath());
  else
    commandLine->InitFromString(GetCommandLineW());
  {
    std::lock_guard<std::recursive_mutex> lock(engine.mu);
    // A second CefInitialize fails without changing any state.
    if (engine.initialized) return false;
  }
  // An empty process type marks the browser process; the application edits the command line before
  // it becomes the global one.
  if (application) application->OnBeforeCommandLineProcessing(CefString(), commandLine);
  korvane::engine::SetGlobalCommandLine(commandLine);
  RecordProcessedCommandLine(u"", commandLine);
  {
    std::lock_guard<std::recursive_mutex> lock(engine.mu);
    engine.settings = settings;
    engine.lastSettings = settings;
    engine.app = application;
    engine.initialized = true;
  }
  engine.ui.Open();
  // In multi-threaded mode a new thread becomes the UI thread with its own message loop; otherwise
  // the caller's thread is the UI thread and must pump messages itself, for example through
  // CefDoMessageLoopWork.
  if (settings.multi_threaded_message_loop) {
    std::promise<void> ready;
    // ready lives on this stack; the wait below keeps it alive until the new thread has attached
    // and set it.
    engine.uiThread = std::thread([&ready, &engine] {
      engine.ui.Attach();
      ready.set_value();
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      engine.ui.Detach();
    });
    ready.get_future().wait();
  } else {
    engine.ui.Attach();
  }
  if (application) {
    // Posted rather than called, so OnContextInitialized runs on the UI thread after CefInitialize
    // has returned.
    engine.ui.Post([application] {
      if (auto handler = application->GetBrowserProcessHandler()) handler->OnContextInitialized();
    });
  }
  return true;
}

void CefShutdown() {
  Engine& engine = Engine::Get();
  {
    std::lock_guard<std::recursive_mutex> lock(engine.mu);
    if (!engine.initialized) return;
  }
  // Windows are destroyed on the UI thread, because DestroyWindow works only on the thread that
  // created the window.
  RunOn<int>(engine.ui, [] {
    CloseAllBrowsers();
    return 0;
  }, 0);
  // The renderer ends as a process does when its browser process goes.
  engine.renderer.Post([] { PostQuitMessage(0); });
  std::thread renderer;
  {
    std::lock_guard<std::recursive_mutex> lock(engine.mu);
    // The thread is taken out under the lock but joined outside it, since the renderer thread
    // locks mu itself as it ends.
    renderer.swap(engine.rendererThread);
  }
  if (renderer.joinable()) renderer.join();
  // A joinable UI thread means multi-threaded mode: its loop is told to quit and joined; otherwise
  // the UI thread is the caller's and is detached directly.
  if (engine.uiThread.joinable()) {
    engine.ui.Post([] { PostQuitMessage(0); });
    engine.uiThread.join();
  } else {
    engine.ui.Detach();
  }
  // State is reset so CefInitialize can run again; nextFrameId and the driver's records such as
  // pages, loads and lastSettings are kept.
  std::lock_guard<std::recursive_mutex> lock(engine.mu);
  engine.renderer.Detach();  // closes it to new work (its thread has gone)
  engine.initialized = false;
  engine.rendererRunning = false;
  engine.browsers.clear();
  engine.nextBrowserId = 1;
  engine.app = nullptr;
  engine.settings = CefSettings();
  PendingTasks() = 0;
}

// Handles only what is already queued and never blocks. A WM_QUIT is posted again, so an outer
// GetMessage loop still sees it, and ends this call.
void CefDoMessageLoopWork() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task) { return CefPostDelayedTask(threadId, task, 0); }

// A null task or a thread other than UI or renderer fails at once; otherwise the delay is passed
// through to the thread's queue.
bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64 delay_ms) {
  EngineThread* thread = ThreadFor(threadId);
  if (!thread || !task) return false;
  // The lambda holds the task's reference until it has run (or is dropped).
  return thread->Post([task] { task->Execute(); }, delay_ms);
}

bool CefCurrentlyOn(CefThreadId threadId) {
  EngineThread* thread = ThreadFor(threadId);
  return thread && thread->IsCurrent();
}

// Fails when the engine is not initialized, when a given parent is not a window, or when WS_CHILD
// is set with no parent. True means the creation was queued on the UI thread, not that the browser
// exists yet; the window info and URL are copied for that later run.
bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefString& url,
                                   const CefBrowserSettings& settings, CefRefPtr<CefRequestContext> request_context) {
  Engine& engine = Engine::Get();
  {
    std::lock_guard<std::recursive_mutex> lock(engine.mu);
    if (!engine.initialized) return false;
  }
  HWND parent = windowInfo.parent_window;
  if ((parent && !IsWindow(parent)) || ((windowInfo.style & WS_CHILD) && !parent)) return false;
  CefWindowInfo info = windowInfo;
  std::u16string address = url.ToString16();
  return engine.ui.Post([info, client, address, request_context] {
    SimBrowser::Create(info, client, address, request_context, false, nullptr);
  });
}
