// Start-up, shutdown, tasks and browser creation of the WebKitGTK engine.
#include "webkit_browser.h"
#include "webkit_channel.h"
#include "webkit_engine.h"
#include "webkit_messages.h"
#include "webkit_protocol.h"
#include "webkit_renderer.h"

#include "include/cef_task.h"

#include <engine/command_line_impl.h>

#include <platform/display.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace korvane::webkit {

void (*g_takeRendererApp)(CefRefPtr<CefApp> app) = nullptr;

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

namespace {

CefRefPtr<WkBrowser> BrowserOfWindow(HWND hwnd) {
  Engine& engine = Engine::Get();
  std::lock_guard<std::mutex> lock(engine.mu);
  for (auto& [id, browser] : engine.browsers)
    if (browser->GetWindowHandle() == hwnd) return browser;
  return nullptr;
}

LRESULT CALLBACK BrowserWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY)
    if (CefRefPtr<WkBrowser> browser = BrowserOfWindow(hwnd)) browser->Closed();
  if (msg == WM_SIZE)
    if (CefRefPtr<WkBrowser> browser = BrowserOfWindow(hwnd)) browser->FitContent();
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A page's message on the engine's channel reaches the browser that shows the page.
void DeliverPageMessage(guint64 page, const char* name, GVariant* parameters, ChannelQuestion question) {
  CefRefPtr<WkBrowser> target;
  {
    Engine& engine = Engine::Get();
    std::lock_guard<std::mutex> lock(engine.mu);
    for (auto& [id, browser] : engine.browsers)
      if (browser->View() && webkit_web_view_get_page_id(browser->View()) == page) target = browser;
  }
  if (target)
    target->ReceiveFromPage(name, parameters, question);
  else
    AnswerOnChannel(question, kFrameGoOn);  // a page no browser shows any more
}

// Claims a folder for this engine's data: the cache folder itself, or, while other running
// programs hold it (several clients at once), "2", "3", ... inside it. A folder is held by a
// lock on its "engine.lock", kept open for as long as the engine runs (so a cache wipe, which
// leaves open files alone, leaves it too).
std::string ClaimCacheFolder(const std::string& cache, int* lock) {
  for (int n = 1; n < 100; ++n) {
    std::string folder = n == 1 ? cache : cache + "/" + std::to_string(n);
    g_mkdir_with_parents(folder.c_str(), 0700);
    int fd = open((folder + "/engine.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      *lock = fd;
      return folder;
    }
    close(fd);
  }
  return cache;  // no free place: as one engine would
}

// The web's data under the engine's folder: WebKit's caches in "cache", site data (cookies,
// local storage, databases) in "data".
WebKitWebContext* MakeContext(const CefSettings& settings) {
  std::string cache = CefString(&settings.cache_path).ToString();
  if (!cache.empty()) cache = ClaimCacheFolder(cache, &Engine::Get().cacheLock);
  Engine::Get().cachePath = cache;
  WebKitWebsiteDataManager* data = nullptr;
  if (cache.empty()) {
    data = webkit_website_data_manager_new_ephemeral();
  } else {
    std::string dataDir = cache + "/data", cacheDir = cache + "/cache";
    data = webkit_website_data_manager_new("base-data-directory", dataDir.c_str(), "base-cache-directory",
                                           cacheDir.c_str(), nullptr);
  }
  if (!cache.empty()) {
    // Cookies with an expiry date are kept on disk with the rest of the site data.
    std::string cookies = cache + "/data/cookies.sqlite";
    g_mkdir_with_parents((cache + "/data").c_str(), 0700);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  if (settings.ignore_certificate_errors)
    webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_IGNORE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  std::string locale = CefString(&settings.locale).ToString();
  Engine::Get().locale = locale;
  if (!locale.empty()) {
    const gchar* languages[] = {locale.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(context, languages);
  }
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  // The renderer side lives in a web-process extension beside the program (build tree) or
  // in the program's library folder (installed: bin/ and lib/korvane/).
  WCHAR program[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::string folder = CefString(program).ToString();
  folder = folder.substr(0, folder.find_last_of('/') + 1);
  std::string extensions = folder + "korvane-webext";
  if (!g_file_test(extensions.c_str(), G_FILE_TEST_IS_DIR)) extensions = folder + "../lib/korvane/korvane-webext";
  webkit_web_context_set_web_extensions_directory(context, extensions.c_str());
  if (!settings.no_sandbox) {
    // WebKit's bubblewrap sandbox; the extension must be visible inside it.
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    webkit_web_context_add_path_to_sandbox(context, extensions.c_str(), TRUE);
  }
  std::string channel = OpenChannel(DeliverPageMessage);
  webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_string(channel.c_str()));
  WatchDownloads(context);
  return context;
}

}  // namespace

void RegisterBrowserWindowClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = BrowserWindowProc;
  wc.lpszClassName = u"CefBrowserWindow";
  ::RegisterClassExW(&wc);  // fails harmlessly once the class exists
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
  bool disableWebSecurity = commandLine->HasSwitch("disable-web-security");
  std::string flashPath = commandLine->GetSwitchValue("ppapi-flash-path").ToString();

  display->Invoke([&] {
    engine.context = MakeContext(settings);
    engine.disableWebSecurity = disableWebSecurity;
    SetUpFlash(engine.context, flashPath);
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
    if (engine.context) g_object_unref(engine.context);
    engine.context = nullptr;
    CloseChannel();
    if (engine.cacheLock >= 0) close(engine.cacheLock);
    engine.cacheLock = -1;
  });
  std::lock_guard<std::mutex> lock(engine.mu);
  engine.initialized = false;
  engine.display = nullptr;
  engine.app = nullptr;
  engine.browsers.clear();
}

bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task) {
  if (threadId != TID_UI || !task) return false;
  Engine& engine = Engine::Get();
  std::lock_guard<std::mutex> lock(engine.mu);
  if (!engine.initialized) return false;
  engine.display->Post([task] { task->Execute(); });
  return true;
}

bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64 delay_ms) {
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
