// Process start-up and shutdown, tasks and browser creation of the WebKitGTK engine.
#include "webkit_browser.h"
#include "webkit_channel.h"
#include "webkit_engine.h"
#include "webkit_gpu.h"
#include "webkit_renderer.h"

#include "include/cef_task.h"

#include <engine/command_line_impl.h>

#include <platform/display.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace korvane::webkit {

void (*g_takeRendererApp)(CefRefPtr<CefApp> app) = nullptr;

namespace {
std::atomic<bool> g_inRenderer{false};
std::thread::id g_rendererThread;  // written once, before g_inRenderer

// Runs `task` on the web process's main thread after `delayMs`.
bool PostToRendererThread(CefRefPtr<CefTask> task, int64 delayMs) {
  if (!g_inRenderer.load()) return false;
  auto* held = new CefRefPtr<CefTask>(task);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delayMs > 0 ? delayMs : 0),
      [](gpointer data) -> gboolean {
        (*static_cast<CefRefPtr<CefTask>*>(data))->Execute();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<CefRefPtr<CefTask>*>(data); });
  return true;
}
}  // namespace

void MarkRendererThread() {
  g_rendererThread = std::this_thread::get_id();
  g_inRenderer.store(true);
}

Engine& Engine::Get() {
  static Engine* engine = new Engine();  // outlives every thread that may still look at it
  return *engine;
}

void OnUi(std::function<void()> work) {
  Engine& engine = Engine::Get();
  platform::GtkDisplay* display = nullptr;
  {
    std::lock_guard<std::mutex> lock(engine.mu);
    display = engine.initialized ? engine.display : nullptr;
  }
  if (!display) return;
  if (display->OnThread())
    work();
  else
    display->Post(std::move(work));
}

// Nothing can show a page: said to the player, and the program ends with an error, as a
// browser whose page processes cannot start ends. The box waits on a thread of its own, so the
// UI thread goes on serving the display meanwhile.
void EngineCannotStart(const std::string& why) {
  std::fprintf(stderr, "korvane: the web engine cannot start: %s\n", why.c_str());
  bool chinese = Engine::Get().locale.rfind("zh", 0) == 0;
  std::thread([chinese] {
    ::MessageBoxW(nullptr,
                  chinese ? u"网页引擎无法启动：页面进程无法运行。请重新安装游戏客户端。"
                          : u"The web engine cannot start: its page process does not run. Please reinstall the client.",
                  chinese ? u"网页引擎" : u"Web engine", MB_OK | MB_ICONERROR);
    std::fflush(nullptr);
    std::_Exit(1);
  }).detach();
}

void MakeSpareView() {
  Engine& engine = Engine::Get();
  // The process starts with the settings of the view that starts it, and the browsers that join
  // it share them: the same as each browser's (Attach), or the process may start on a renderer
  // that cannot run here.
  WebKitSettings* settings = webkit_settings_new();
  ApplyMachineRendering(settings);
  engine.spare = WEBKIT_WEB_VIEW(g_object_ref_sink(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine.context, "settings", settings, nullptr)));
  g_object_unref(settings);
  // A process that ends before its first page committed never ran (WebKit's launch failed, or
  // the process died as it started): no page can be shown.
  g_signal_connect(engine.spare, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_COMMITTED) g_object_set_data(G_OBJECT(view), "korvane-ran", view);
                   }),
                   nullptr);
  g_signal_connect(engine.spare, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
                     if (reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API && !g_object_get_data(G_OBJECT(view), "korvane-ran"))
                       EngineCannotStart("the web process ended as it started");
                   }),
                   nullptr);
  webkit_web_view_load_uri(engine.spare, "about:blank");  // WebKit starts a view's process with its first load
}

void ReleaseSpareView() {
  Engine& engine = Engine::Get();
  if (!engine.spare) return;
  g_object_unref(engine.spare);
  engine.spare = nullptr;
}

}  // namespace korvane::webkit

using namespace korvane::webkit;

int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void* windows_sandbox_info) {
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  commandLine->InitFromString(::GetCommandLineW());
  CefString type = commandLine->GetSwitchValue("type");
  if (type.empty()) return -1;
  if (application) application->OnBeforeCommandLineProcessing(type, commandLine);
  // Inside WebKit's web process the renderer application stays with the engine, which
  // calls it as pages come; the process itself is WebKit's. Other types have no process
  // with this engine and end at once.
  if (type == CefString("renderer") && g_takeRendererApp) g_takeRendererApp(application);
  return 0;
}

bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void* windows_sandbox_info) {
  Engine& engine = Engine::Get();
  auto* display = dynamic_cast<korvane::platform::GtkDisplay*>(&korvane::platform::CurrentDisplay());
  if (!display) return false;  // WebKit shows its pages on the GTK display only
  {
    std::lock_guard<std::mutex> lock(engine.mu);
    if (engine.initialized) return false;
  }
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  if (settings.command_line_args_disabled) {
    WCHAR path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    commandLine->SetProgram(path);
  } else {
    commandLine->InitFromString(::GetCommandLineW());
  }
  if (application) application->OnBeforeCommandLineProcessing(CefString(), commandLine);
  korvane::engine::SetGlobalCommandLine(commandLine);
  std::string extension = ExtensionFolder();
  if (!HasExtension(extension)) {
    std::fprintf(stderr, "korvane: the web engine cannot start: no web-process extension in %s\n", extension.c_str());
    return false;
  }
  bool disableWebSecurity = commandLine->HasSwitch("disable-web-security");
  std::string flashPath = commandLine->GetSwitchValue("ppapi-flash-path").ToString();

  display->Invoke([&] {
    engine.context = MakeContext(settings);
    engine.disableWebSecurity = disableWebSecurity;
    SetUpFlash(engine.context, flashPath);
    MakeSpareView();
  });
  {
    std::lock_guard<std::mutex> lock(engine.mu);
    engine.display = display;
    engine.app = application;
    engine.initialized = true;
  }
  if (application) {
    OnUi([application] {
      if (auto handler = application->GetBrowserProcessHandler()) handler->OnContextInitialized();
    });
  }
  return true;
}

void CefShutdown() {
  Engine& engine = Engine::Get();
  korvane::platform::GtkDisplay* display = nullptr;
  {
    std::lock_guard<std::mutex> lock(engine.mu);
    if (!engine.initialized) return;
    display = engine.display;
  }
  display->Invoke([&engine] {
    std::vector<HWND> windows;
    {
      std::lock_guard<std::mutex> lock(engine.mu);
      for (auto& [id, browser] : engine.browsers) windows.push_back(browser->GetWindowHandle());
    }
    for (HWND hwnd : windows)
      if (hwnd) ::DestroyWindow(hwnd);
    ReleaseSpareView();
    if (engine.context) g_object_unref(engine.context);
    engine.context = nullptr;
    CloseChannel();
    if (engine.cacheLock >= 0) close(engine.cacheLock);
    engine.cacheLock = -1;
    RemoveScratchFolder();
  });
  std::lock_guard<std::mutex> lock(engine.mu);
  engine.initialized = false;
  engine.display = nullptr;
  engine.app = nullptr;
  engine.browsers.clear();
}

bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task) {
  if (threadId == TID_RENDERER && task) return PostToRendererThread(task, 0);
  if (threadId != TID_UI || !task) return false;
  Engine& engine = Engine::Get();
  std::lock_guard<std::mutex> lock(engine.mu);
  if (!engine.initialized) return false;
  engine.display->Post([task] { task->Execute(); });
  return true;
}

bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64 delay_ms) {
  if (threadId == TID_RENDERER && task) return PostToRendererThread(task, delay_ms);
  if (threadId != TID_UI || !task) return false;
  Engine& engine = Engine::Get();
  std::lock_guard<std::mutex> lock(engine.mu);
  if (!engine.initialized) return false;
  engine.display->Post([task, delay_ms] {
    auto* held = new CefRefPtr<CefTask>(task);
    g_timeout_add(static_cast<guint>(delay_ms > 0 ? delay_ms : 0), [](gpointer data) -> gboolean {
      auto* t = static_cast<CefRefPtr<CefTask>*>(data);
      (*t)->Execute();
      delete t;
      return G_SOURCE_REMOVE;
    }, held);
  });
  return true;
}

bool CefCurrentlyOn(CefThreadId threadId) {
  if (threadId == TID_RENDERER) return g_inRenderer.load() && std::this_thread::get_id() == g_rendererThread;
  if (threadId != TID_UI) return false;
  Engine& engine = Engine::Get();
  std::lock_guard<std::mutex> lock(engine.mu);
  return engine.initialized && engine.display->OnThread();
}

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings& settings,
                                   CefRefPtr<CefRequestContext> request_context) {
  Engine& engine = Engine::Get();
  if (windowInfo.parent_window && !::IsWindow(windowInfo.parent_window)) return false;
  int id = 0;
  {
    std::lock_guard<std::mutex> lock(engine.mu);
    if (!engine.initialized) return false;
    id = engine.nextBrowserId++;
  }
  CefWindowInfo info = windowInfo;
  std::u16string address = url.ToString16();
  OnUi([id, info, client, address] {
    CefRefPtr<WkBrowser> browser = new WkBrowser(id, client);
    browser->Open(info, address);
  });
  return true;
}
