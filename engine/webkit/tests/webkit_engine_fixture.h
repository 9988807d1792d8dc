// What the WebKitGTK engine's on-screen tests share: an X server and the GTK display for the
// suite, the engine started on a cache folder of each test's own, a parent window, and a
// client that records its callbacks.
#pragma once

#include "page_server.h"
#include "x_session.h"

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_cookie.h"

#include <platform/gtk_display.h>
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <unistd.h>

namespace korvane::webkit::testing {

namespace fs = std::filesystem;

using platform::GtkDisplay;
using platform::testing::PumpUntil;
using platform::testing::XServer;

// Converts a CefString to std::string with ToString, so callback values can be joined into the
// recorded lines.
inline std::string U8(const CefString& s) { return s.ToString(); }

// Records the callbacks as lines; runs a hook in OnLoadStart.
class Client : public CefClient,
               public CefLifeSpanHandler,
               public CefLoadHandler,
               public CefDisplayHandler,
               public CefDownloadHandler,
               public CefRequestHandler,
               public CefContextMenuHandler {
 public:
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  // Records two lines: "menu" followed by each item's command id after a space, and "labels"
  // followed by each label after a "|". It then appends the client's own item, which makes it the
  // last entry in the model.
  void OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>,
                           CefRefPtr<CefMenuModel> model) override {
    std::string ids, labels;
    for (int i = 0; i < model->GetCount(); ++i) {
      ids += " " + std::to_string(model->GetCommandIdAt(i));
      // Separators add their id to the "menu" line but no label, so the "labels" line holds only
      // entries that have text.
      if (model->GetTypeAt(i) != MENUITEMTYPE_SEPARATOR) labels += "|" + model->GetLabelAt(i).ToString();
    }
    Add("menu" + ids);
    Add("labels" + labels);
    model->AddItem(MENU_ID_USER_FIRST, "Re&load page");
  }
  // Returning true marks the command as handled. The id is recorded so a test can match the item
  // it picked from the keyboard.
  bool OnContextMenuCommand(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>, int id,
                            EventFlags) override {
    Add("command " + std::to_string(id));
    return true;
  }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  void OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item, const CefString& name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override {
    Add("download " + U8(name));
    // Continue is called only when downloadTo is set. With it empty the callback is left
    // unanswered, and the tests then wait for "canceled".
    if (!downloadTo.empty()) callback->Continue(downloadTo, false);
  }
  void OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                         CefRefPtr<CefDownloadItemCallback>) override {
    // The two flags are checked separately. A completed item reports its full path, so a test can
    // match it against the target it set.
    if (item->IsComplete()) Add("complete " + U8(item->GetFullPath()));
    if (item->IsCanceled()) Add("canceled");
  }
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, TerminationStatus status) override {
    // The status is written as its numeric enum value, which the tests build from the TS_
    // constants.
    Add("terminated " + std::to_string(status));
  }
  std::string downloadTo;
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }

  // Takes mu itself instead of calling Add, because it also stores the browser. It pushes the line
  // directly, since Add would try to lock the same non-recursive mutex again.
  void OnAfterCreated(CefRefPtr<CefBrowser> b) override {
    std::lock_guard<std::mutex> lock(mu);
    (b->IsPopup() ? popup : browser) = b;
    lines.push_back(b->IsPopup() ? "created popup" : "created");
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> b) override { Add(b->IsPopup() ? "closed popup" : "closed"); }
  bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url, const CefString&,
                     cef_window_open_disposition_t, bool, const CefPopupFeatures&, CefWindowInfo&,
                     CefRefPtr<CefClient>&, CefBrowserSettings&, bool*) override {
    Add("popup " + U8(url));
    return U8(url).find("allowed") == std::string::npos;  // only these open
  }
  // Sub-frames' lines say "sub".
  static std::string Which(CefRefPtr<CefFrame> frame) { return frame->IsMain() ? "" : "sub "; }
  // The line is added first, then the sub-frame is stored under mu. The hook runs only after the
  // lock is released, so it may call Add, Has or WaitFor without deadlocking.
  void OnLoadStart(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> frame, TransitionType transition) override {
    Add("start " + Which(frame) + U8(frame->GetURL()));
    if (!frame->IsMain()) {
      std::lock_guard<std::mutex> lock(mu);
      subFrames.push_back(frame);
    }
    if (onLoadStart) onLoadStart(b, frame);
  }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int status) override {
    Add("end " + Which(frame) + std::to_string(status) + " " + U8(frame->GetURL()));
  }
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, ErrorCode code, const CefString& text,
                   const CefString& url) override {
    {
      std::lock_guard<std::mutex> lock(mu);
      failedFrame = frame;
    }
    Add("error " + Which(frame) + std::to_string(code) + " " + U8(text) + " " + U8(url));
  }
  void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) override { Add("title " + U8(title)); }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    // Produces "message <name> [a|b|...]". A non-string argument reads as empty, so ["from",
    // "inner", 7] gives "message called [from|inner|]".
    std::string line = "message " + U8(message->GetName()) + " [";
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    for (int i = 0; i < static_cast<int>(args->GetSize()); ++i) line += (i ? "|" : "") + U8(args->GetString(i));
    // A message whose source is not the renderer gets " from elsewhere" appended, so it cannot
    // match a renderer line.
    Add(line + "]" + (source == PID_RENDERER ? "" : " from elsewhere"));
    return true;
  }

  // Every callback except OnAfterCreated records through here. The line is taken by value and
  // moved into the vector under mu.
  void Add(std::string line) {
    std::lock_guard<std::mutex> lock(mu);
    lines.push_back(std::move(line));
  }
  bool Has(const std::string& line) {
    std::lock_guard<std::mutex> lock(mu);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Pumps through PumpUntil until an exact, whole-line match appears. Returns false after
  // timeoutMs; the default is 10000.
  bool WaitFor(const std::string& line, int timeoutMs = 10000) {
    return PumpUntil([&] { return Has(line); }, timeoutMs);
  }
  // Counting exact matches lets TearDown compare the number of "created" lines with the number of
  // "closed" lines.
  long Count(const std::string& line) {
    std::lock_guard<std::mutex> lock(mu);
    return std::count(lines.begin(), lines.end(), line);
  }

  // mu guards lines, browser, popup, subFrames and failedFrame, because the multi-threaded message
  // loop delivers callbacks off the test thread.
  std::mutex mu;
  std::vector<std::string> lines;
  CefRefPtr<CefBrowser> browser, popup;
  std::vector<CefRefPtr<CefFrame>> subFrames;  // in the order their loads started
  CefRefPtr<CefFrame> failedFrame;
  // Called on every load start, for main frames and sub-frames alike. When empty, nothing runs.
  std::function<void(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>)> onLoadStart;
  IMPLEMENT_REFCOUNTING(Client);
};

class App : public CefApp {
 public:
  // The Flash plug-in's path the engine is given, as the client gives its own; "" for none.
  static inline std::string flashPlugin = KORVANE_FLASH_DIR "/pepflashplayer.dll";

  // Only the browser process has an empty type, so the switches are added there alone. The Flash
  // path is added only when flashPlugin is non-empty.
  void OnBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine> commandLine) override {
    if (!type.empty()) return;
    commandLine->AppendSwitch("--disable-web-security");
    if (!flashPlugin.empty()) commandLine->AppendSwitchWithValue("--ppapi-flash-path", flashPlugin);
  }
  IMPLEMENT_REFCOUNTING(App);
};

// Forwards every message to DefWindowProcW, so the parent window keeps default behaviour.
inline LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class WebKitEngineTest : public ::testing::Test {
 protected:
  // The X server starts before the GTK display that runs on it. The display is released into a raw
  // pointer and installed with SetDisplay. TearDownTestSuite undoes these steps in reverse order.
  static void SetUpTestSuite() {
    ASSERT_TRUE(xserver.Start()) << "Xvfb did not start";
    std::string error;
    display = GtkDisplay::Start(&error).release();
    ASSERT_NE(display, nullptr) << error;
    platform::SetDisplay(display);
  }
  static void TearDownTestSuite() {
    platform::SetDisplay(nullptr);
    delete display;
    display = nullptr;
    xserver.Stop();
  }
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so pattern becomes the folder's real name. The cache
    // goes one level below it, which lets tests write sibling files and lets TearDown remove
    // everything.
    std::string pattern = (fs::temp_directory_path() / "korvane-webkit-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    cache = fs::path(pattern) / "Ostrel";
    ASSERT_TRUE(StartEngine(false));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"KorvaneWebKitParent";
    RegisterClassExW(&wc);
    // A popup window at the screen's origin, so screen and parent coordinates match. The screen
    // point (300, 300) then falls inside the browser placed at (10, 20).
    parent = CreateWindowExW(0, u"KorvaneWebKitParent", u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                             nullptr, nullptr, nullptr);
    client = new Client();
  }
  // Destroying the parent first closes its browsers. The teardown waits up to 5 s for "closed" to
  // match "created", and only then shuts the engine down.
  void TearDown() override {
    if (IsWindow(parent)) DestroyWindow(parent);
    // The browser goes with its parent before the engine shuts down.
    PumpUntil([this] { return client->Count("created") == client->Count("closed"); }, 5000);
    CefShutdown();
    // Drops the client's references to browsers and frames once the engine is shut down.
    client->browser = client->popup = nullptr;
    client->subFrames.clear();
    client->failedFrame = nullptr;
    std::error_code ignored;
    // Removal errors are ignored, so a leftover file does not fail the test.
    fs::remove_all(cache.parent_path(), ignored);
  }
  // Tests that need other settings call CefShutdown and then this function again. The zh-CN locale
  // is what the menu labels and notice titles checked in the tests depend on.
  bool StartEngine(bool sandboxed) {
    CefSettings settings;
    settings.multi_threaded_message_loop = 1;
    settings.command_line_args_disabled = 1;
    settings.ignore_certificate_errors = 1;
    settings.no_sandbox = sandboxed ? 0 : 1;
    CefString(&settings.cache_path) = cache.string();
    CefString(&settings.locale) = "zh-CN";
    return CefInitialize(CefMainArgs(nullptr), settings, new App(), nullptr);
  }

  // A browser on (10, 20) of the parent, 640 x 480, opening `url`.
  CefRefPtr<CefBrowser> Open(const std::string& url) {
    CefWindowInfo info;
    info.SetAsChild(parent, RECT{10, 20, 650, 500});
    // EXPECT is used here because gtest's ASSERT macros can only be used in functions returning
    // void.
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), url, CefBrowserSettings(), nullptr));
    EXPECT_TRUE(client->WaitFor("created"));
    std::lock_guard<std::mutex> lock(client->mu);
    return client->browser;
  }

  // Static so that one X server and one display serve the whole suite.
  static inline XServer xserver;
  static inline GtkDisplay* display = nullptr;
  PageServer pages;
  fs::path cache;
  HWND parent = nullptr;
  CefRefPtr<Client> client;
};

// The process ids of this process's children whose name starts with `name`.
inline std::vector<pid_t> Children(const std::string& name) {
  // Each /proc/<pid>/stat line reads "pid (comm) state ppid ...". The last ')' marks where comm
  // ends, even if comm holds spaces or parentheses.
  std::vector<pid_t> found;
  for (auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    size_t close = line.rfind(')');
    // comm is at most 15 characters, so callers pass prefixes such as "WebKitWebProces". Entries
    // with no stat file fail getline and are skipped.
    if (close == std::string::npos || line.find("(" + name) == std::string::npos) continue;
    int parent = 0;
    // The pointer starts two past ')', at the state letter. %*c skips that letter and %d reads the
    // parent id. For example, "4242 (WebKitWebProces) S 4100" yields 4100.
    std::sscanf(line.c_str() + close + 2, "%*c %d", &parent);
    if (parent == getpid()) found.push_back(std::stoi(entry.path().filename().string()));
  }
  return found;
}

}  // namespace korvane::webkit::testing
