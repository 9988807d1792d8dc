// The WebKitGTK engine on an X server of the test's own, against pages served on loopback:
// start-up, a browser in a window, its loads, errors, title, history and closing.
#include "page_server.h"
#include "swf_writer.h"
#include "x_session.h"

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_cookie.h"

#include <platform/gtk_display.h>
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace korvane::webkit::testing {
namespace {

namespace fs = std::filesystem;
using platform::GtkDisplay;
using platform::testing::PumpUntil;
using platform::testing::XServer;

std::string U8(const CefString& s) { return s.ToString(); }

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
  void OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>,
                           CefRefPtr<CefMenuModel> model) override {
    std::string ids, labels;
    for (int i = 0; i < model->GetCount(); ++i) {
      ids += " " + std::to_string(model->GetCommandIdAt(i));
      if (model->GetTypeAt(i) != MENUITEMTYPE_SEPARATOR) labels += "|" + model->GetLabelAt(i).ToString();
    }
    Add("menu" + ids);
    Add("labels" + labels);
    model->AddItem(MENU_ID_USER_FIRST, "Re&load page");
  }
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
    if (!downloadTo.empty()) callback->Continue(downloadTo, false);
  }
  void OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                         CefRefPtr<CefDownloadItemCallback>) override {
    if (item->IsComplete()) Add("complete " + U8(item->GetFullPath()));
    if (item->IsCanceled()) Add("canceled");
  }
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, TerminationStatus status) override {
    Add("terminated " + std::to_string(status));
  }
  std::string downloadTo;
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }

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
    std::string line = "message " + U8(message->GetName()) + " [";
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    for (int i = 0; i < static_cast<int>(args->GetSize()); ++i) line += (i ? "|" : "") + U8(args->GetString(i));
    Add(line + "]" + (source == PID_RENDERER ? "" : " from elsewhere"));
    return true;
  }

  void Add(std::string line) {
    std::lock_guard<std::mutex> lock(mu);
    lines.push_back(std::move(line));
  }
  bool Has(const std::string& line) {
    std::lock_guard<std::mutex> lock(mu);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  bool WaitFor(const std::string& line, int timeoutMs = 10000) {
    return PumpUntil([&] { return Has(line); }, timeoutMs);
  }
  long Count(const std::string& line) {
    std::lock_guard<std::mutex> lock(mu);
    return std::count(lines.begin(), lines.end(), line);
  }

  std::mutex mu;
  std::vector<std::string> lines;
  CefRefPtr<CefBrowser> browser, popup;
  std::vector<CefRefPtr<CefFrame>> subFrames;  // in the order their loads started
  CefRefPtr<CefFrame> failedFrame;
  std::function<void(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>)> onLoadStart;
  IMPLEMENT_REFCOUNTING(Client);
};

class App : public CefApp {
 public:
  // The Flash plug-in's path the engine is given, as the client gives its own; "" for none.
  static inline std::string flashPlugin = KORVANE_FLASH_DIR "/pepflashplayer.dll";

  void OnBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine> commandLine) override {
    if (!type.empty()) return;
    commandLine->AppendSwitch("--disable-web-security");
    if (!flashPlugin.empty()) commandLine->AppendSwitchWithValue("--ppapi-flash-path", flashPlugin);
  }
  IMPLEMENT_REFCOUNTING(App);
};

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class WebKitEngineTest : public ::testing::Test {
 protected:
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
    std::string pattern = (fs::temp_directory_path() / "korvane-webkit-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    cache = fs::path(pattern) / "Ostrel";
    ASSERT_TRUE(StartEngine(false));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"KorvaneWebKitParent";
    RegisterClassExW(&wc);
    parent = CreateWindowExW(0, u"KorvaneWebKitParent", u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                             nullptr, nullptr, nullptr);
    client = new Client();
  }
  void TearDown() override {
    if (IsWindow(parent)) DestroyWindow(parent);
    PumpUntil([] { return false; }, 50);
    CefShutdown();
    client->browser = client->popup = nullptr;
    client->subFrames.clear();
    client->failedFrame = nullptr;
    std::error_code ignored;
    fs::remove_all(cache.parent_path(), ignored);
  }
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
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), url, CefBrowserSettings(), nullptr));
    EXPECT_TRUE(client->WaitFor("created"));
    std::lock_guard<std::mutex> lock(client->mu);
    return client->browser;
  }

  static XServer xserver;
  static GtkDisplay* display;
  PageServer pages;
  fs::path cache;
  HWND parent = nullptr;
  CefRefPtr<Client> client;
};

XServer WebKitEngineTest::xserver;
GtkDisplay* WebKitEngineTest::display = nullptr;

// The process ids of this process's children whose name starts with `name`.
std::vector<pid_t> Children(const std::string& name) {
  std::vector<pid_t> found;
  for (auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    size_t close = line.rfind(')');
    if (close == std::string::npos || line.find("(" + name) == std::string::npos) continue;
    int parent = 0;
    std::sscanf(line.c_str() + close + 2, "%*c %d", &parent);
    if (parent == getpid()) found.push_back(std::stoi(entry.path().filename().string()));
  }
  return found;
}

const char kHello[] = "<html><head><title>Hello</title></head><body>hello</body></html>";

TEST_F(WebKitEngineTest, ABrowserShowsItsPageInItsWindowAndReportsTheLoad) {
  pages.Add("/hello", {200, kHello});
  std::string url = pages.Url("/hello");
  CefRefPtr<CefBrowser> browser = Open(url);
  ASSERT_TRUE(browser);
  ASSERT_TRUE(client->WaitFor("end 200 " + url));
  EXPECT_TRUE(client->Has("start " + url));
  EXPECT_TRUE(client->WaitFor("title Hello"));
  HWND window = browser->GetHost()->GetWindowHandle();
  ASSERT_TRUE(IsWindow(window));
  EXPECT_EQ(GetParent(window), parent);
  RECT rect{};
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.right - rect.left, 640);
  EXPECT_EQ(rect.bottom - rect.top, 480);
  EXPECT_EQ(U8(browser->GetMainFrame()->GetURL()), url);
  EXPECT_TRUE(fs::exists(cache / "cache")) << "WebKit's cache lives in the cache folder";

  // A missing page is a normal load with its status.
  std::string missing = pages.Url("/nothing");
  browser->GetMainFrame()->LoadURL(missing);
  EXPECT_TRUE(client->WaitFor("end 404 " + missing));
}

// The web process starts with the engine, while the client is still building its windows, and
// the first browser's page runs in it; it ends with the last browser.
TEST_F(WebKitEngineTest, TheWebProcessStartsWithTheEngineAndTheFirstBrowserRunsInIt) {
  std::vector<pid_t> started;
  ASSERT_TRUE(PumpUntil([&] { return !(started = Children("WebKitWebProces")).empty(); }, 5000))
      << "no web process before the first browser";
  pages.Add("/hello", {200, kHello});
  std::string url = pages.Url("/hello");
  CefRefPtr<CefBrowser> browser = Open(url);
  ASSERT_TRUE(client->WaitFor("end 200 " + url));
  EXPECT_TRUE(client->WaitFor("title Hello"));
  EXPECT_FALSE(client->Has("terminated 2")) << "the process the page went to died";
  EXPECT_EQ(Children("WebKitWebProces"), started);

  DestroyWindow(parent);
  EXPECT_TRUE(client->WaitFor("closed"));
  EXPECT_TRUE(PumpUntil([] { return Children("WebKitWebProces").empty(); }, 10000)) << "the web process stayed";
}

// A desktop's text scale (the screen's font resolution: "Large Text", Xft.dpi) leaves a page
// laid out for its window as at 100 %, as the skin around it is; WebKitGTK alone would zoom the
// page, and one made for a place of the skin would overflow it. So too when it changes while the
// page is shown.
TEST_F(WebKitEngineTest, APageKeepsItsWindowsScaleWhateverTheDesktopsTextScale) {
  pages.Add("/size", {200, "<html><body><script>"
                           "function report(why) { fetch('/r?' + why + '&' + innerWidth + 'x' + innerHeight); }"
                           "report('loaded');</script></body></html>"});
  // As the desktop's settings change it: the font resolution GDK and GTK's settings hold.
  auto resolution = [](double dpi) {
    display->Invoke([dpi] {
      gdk_screen_set_resolution(gdk_screen_get_default(), dpi);
      g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", static_cast<int>(dpi * 1024), nullptr);
    });
  };
  struct AtNormalScaleAfter {
    std::function<void(double)> set;
    ~AtNormalScaleAfter() { set(96); }
  } after{resolution};
  // A text scale of 1.25 from the start: the engine's web process starts with it.
  CefShutdown();
  resolution(120);
  ASSERT_TRUE(StartEngine(false));
  CefRefPtr<CefBrowser> browser = Open(pages.Url("/size"));
  ASSERT_TRUE(browser);
  auto last = [&] {
    std::string size;
    for (const std::string& request : pages.Requests())
      if (request.rfind("/r?", 0) == 0) size = request.substr(request.find('&') + 1);
    return size;
  };
  ASSERT_TRUE(PumpUntil([&] { return !last().empty(); }, 10000)) << "no page";
  EXPECT_EQ(last(), "640x480");
  // 2, while the page is shown: WebKit rescales the page, and the page comes back to its window's
  // scale a moment later.
  resolution(192);
  EXPECT_TRUE(PumpUntil([&] {
    size_t before = pages.Requests().size();
    browser->GetMainFrame()->ExecuteJavaScript("report('later')", browser->GetMainFrame()->GetURL(), 0);
    return PumpUntil([&] { return pages.Requests().size() > before; }, 5000) && last() == "640x480";
  }, 10000)) << "the page stays at " << last();
}

TEST_F(WebKitEngineTest, ARefusedConnectionIsAnErrorAndLoadStringShowsAPageUnderItsAddress) {
  std::string refused = "http://127.0.0.1:" + std::to_string(PageServer::ClosedPort()) + "/";
  CefRefPtr<CefBrowser> browser = Open(refused);
  ASSERT_TRUE(client->WaitFor("error -102 net::ERR_CONNECTION_REFUSED " + refused));
  browser->GetMainFrame()->LoadString("<html><head><title>Failed</title></head></html>", refused);
  EXPECT_TRUE(client->WaitFor("title Failed"));
  EXPECT_EQ(U8(browser->GetMainFrame()->GetURL()), refused);
}

// How the page came to the game address before the client stops it and steps back.
struct HistoryShape {
  const char* name;
  const char* before;  // "" | "other" (to another page and back by a link) | "back" (there and back in history)
  bool fromFrame;      // an iframe of the page goes from its first page to the game address
};

void PrintTo(const HistoryShape& shape, std::ostream* out) { *out << shape.name; }

class LoadStartContract : public WebKitEngineTest, public ::testing::WithParamInterface<HistoryShape> {};

// OnLoadStart comes once the navigation has committed (the new entry is in the history) and
// before any script of the new document: a client that stops the load there and steps back
// keeps the page it had, in every history shape, and the new page never runs.
TEST_P(LoadStartContract, StopAndBackInLoadStartKeepThePageAndTheNewDocumentNeverRuns) {
  const HistoryShape& shape = GetParam();
  pages.Add("/login", {200, "<html><head><title>login</title></head><body><iframe id='f' src='/part'></iframe></body></html>"});
  pages.Add("/part", {200, "<html><body>part</body></html>"});
  pages.Add("/other", {200, "<html><head><title>other</title></head><body>other</body></html>"});
  pages.Add("/game", {200, "<html><head><script>new Image().src = '/ran'; native('ran');</script></head>"
                           "<body><img src='/ran-image'></body></html>"});
  std::string login = pages.Url("/login"), other = pages.Url("/other"), game = pages.Url("/game?client=1");
  CefRefPtr<CefBrowser> browser = Open(login);
  ASSERT_TRUE(client->WaitFor("end 200 " + login));
  auto ends = [&](const std::string& url) {
    std::lock_guard<std::mutex> lock(client->mu);
    return std::count(client->lines.begin(), client->lines.end(), "end 200 " + url);
  };
  auto go = [&](const std::string& script, const std::string& url) {
    long before = ends(url);
    browser->GetMainFrame()->ExecuteJavaScript(script, browser->GetMainFrame()->GetURL(), 0);
    return PumpUntil([&] { return ends(url) > before; }, 10000);
  };
  if (std::string(shape.before) == "other") {
    ASSERT_TRUE(go("location.href = '/other';", other));
    ASSERT_TRUE(go("location.href = '/login';", login));
  } else if (std::string(shape.before) == "back") {
    ASSERT_TRUE(go("location.href = '/other';", other));
    ASSERT_TRUE(go("history.back();", login));
  }

  std::string seenUrl;
  bool seenBack = false;
  client->onLoadStart = [&](CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> frame) {
    if (U8(frame->GetURL()).find("client=1") == std::string::npos) return;
    seenUrl = U8(frame->GetURL());
    seenBack = b->CanGoBack();
    b->StopLoad();
    b->GoBack();
  };
  long loginEnds = ends(login);
  browser->GetMainFrame()->ExecuteJavaScript(
      shape.fromFrame ? "document.getElementById('f').src = '" + game + "';" : "location.href = '" + game + "';",
      login, 0);
  ASSERT_TRUE(client->WaitFor(std::string("start ") + (shape.fromFrame ? "sub " : "") + game));
  EXPECT_EQ(seenUrl, game);
  EXPECT_TRUE(seenBack) << "the new entry is in the history when OnLoadStart comes";
  if (!shape.fromFrame) {
    EXPECT_TRUE(PumpUntil([&] { return ends(login) > loginEnds; }, 10000)) << "back on the page";
  }
  PumpUntil([] { return false; }, 800);
  EXPECT_EQ(U8(browser->GetMainFrame()->GetURL()), login);
  for (const std::string& request : pages.Requests()) {
    EXPECT_EQ(request.find("/ran"), std::string::npos) << "the game page ran: " << request;
  }
  EXPECT_FALSE(client->Has("message called [ran]"));

  // A reload asks for the page the browser kept.
  size_t requests = pages.Requests().size();
  browser->Reload();
  ASSERT_TRUE(PumpUntil([&] { return pages.Requests().size() > requests; }, 10000));
  EXPECT_EQ(pages.Requests()[requests], "/login");
}

INSTANTIATE_TEST_SUITE_P(HistoryShapes, LoadStartContract,
                         ::testing::Values(HistoryShape{"FirstPage", "", false},
                                           HistoryShape{"AfterOtherPages", "other", false},
                                           HistoryShape{"AfterAHistoryNavigation", "back", false},
                                           HistoryShape{"FromAFrame", "", true},
                                           HistoryShape{"FromAFrameAfterOtherPages", "other", true}),
                         [](const ::testing::TestParamInfo<HistoryShape>& info) { return info.param.name; });

TEST_F(WebKitEngineTest, PopupsReachTheClientAndDestroyingTheWindowClosesTheBrowser) {
  pages.Add("/opener", {200, "<html><head><title>opener</title></head><body></body></html>"});
  std::string opener = pages.Url("/opener");
  CefRefPtr<CefBrowser> browser = Open(opener);
  ASSERT_TRUE(client->WaitFor("end 200 " + opener));
  browser->GetMainFrame()->ExecuteJavaScript(
      "native('opened', String(window.open('https://elsewhere.example.com/x')));", opener, 0);
  EXPECT_TRUE(client->WaitFor("popup https://elsewhere.example.com/x"));
  EXPECT_TRUE(client->WaitFor("message called [opened|null]")) << "a cancelled popup gives the page null";

  // A popup the client lets through opens in a window of its own, and its script may close it.
  pages.Add("/allowed", {200, "<html><head><title>popup</title></head><body>popup</body></html>"});
  std::string allowed = pages.Url("/allowed");
  browser->GetMainFrame()->ExecuteJavaScript("window.popup = window.open('/allowed');", opener, 0);
  ASSERT_TRUE(client->WaitFor("created popup"));
  EXPECT_TRUE(client->WaitFor("end 200 " + allowed));
  CefRefPtr<CefBrowser> popup;
  {
    std::lock_guard<std::mutex> lock(client->mu);
    popup = client->popup;
  }
  HWND popupWindow = popup->GetHost()->GetWindowHandle();
  EXPECT_TRUE(IsWindowVisible(popupWindow));
  EXPECT_EQ(GetWindowLongW(popupWindow, GWL_STYLE) & WS_CHILD, 0) << "a popup is a top-level window";
  EXPECT_EQ(GetWindow(popupWindow, GW_OWNER), parent);
  EXPECT_EQ(U8(popup->GetMainFrame()->GetURL()), allowed);
  browser->GetMainFrame()->ExecuteJavaScript("window.popup.close();", opener, 0);
  EXPECT_TRUE(client->WaitFor("closed popup"));
  // OnBeforeClose comes while the window is being destroyed on the UI thread, as in CEF.
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(popupWindow); }, 5000)) << "the popup's window stayed";

  DestroyWindow(parent);
  EXPECT_TRUE(client->WaitFor("closed"));
  EXPECT_FALSE(browser->GetMainFrame()->IsValid());
  EXPECT_TRUE(PumpUntil([] { return Children("WebKitWebProces").empty(); }, 10000)) << "the web process stayed";
}

TEST_F(WebKitEngineTest, PageCallsReachTheBrowserProcessFromEveryFrameAndMessagesRunScripts) {
  pages.Add("/bridge", {200, "<html><head><title>bridge</title></head><body><iframe src='/inner'></iframe></body></html>"});
  pages.Add("/inner", {200, "<html><body><script>native('from', 'inner', 7)</script></body></html>"});
  std::string url = pages.Url("/bridge");
  CefRefPtr<CefBrowser> browser = Open(url);
  ASSERT_TRUE(client->WaitFor("end 200 " + url));
  // A number reads as the empty string, as CEF's values do.
  EXPECT_TRUE(client->WaitFor("message called [from|inner|]"));

  // The function answers synchronously.
  browser->GetMainFrame()->ExecuteJavaScript("document.title = native('a', 'b');", url, 0);
  EXPECT_TRUE(client->WaitFor("message called [a|b]"));
  EXPECT_TRUE(client->WaitFor("title pong:2"));

  CefRefPtr<CefProcessMessage> run = CefProcessMessage::Create("run");
  run->GetArgumentList()->SetString(0, "document.title = 'ran ' + location.pathname;");
  EXPECT_TRUE(browser->SendProcessMessage(PID_RENDERER, run));
  EXPECT_TRUE(client->WaitFor("message ran []"));
  EXPECT_TRUE(client->WaitFor("title ran /bridge"));
}

TEST_F(WebKitEngineTest, SubFramesReportTheirLoadsAndFailuresAndShowWhatTheClientLoadsIntoThem) {
  pages.Add("/outer", {200, "<html><body><iframe id='a' src='/inner'></iframe></body></html>"});
  pages.Add("/inner", {200, "<html><body>inner</body></html>"});
  std::string outer = pages.Url("/outer"), inner = pages.Url("/inner"), missing = pages.Url("/missing");
  CefRefPtr<CefBrowser> browser = Open(outer);
  ASSERT_TRUE(client->WaitFor("end sub 200 " + inner));
  EXPECT_TRUE(client->Has("start sub " + inner));
  EXPECT_TRUE(client->WaitFor("end 200 " + outer));

  // The page sends the frame elsewhere: the same frame reports the new address and status.
  browser->GetMainFrame()->ExecuteJavaScript("document.getElementById('a').contentWindow.location.href = '/missing';",
                                             outer, 0);
  ASSERT_TRUE(client->WaitFor("start sub " + missing));
  EXPECT_TRUE(client->WaitFor("end sub 404 " + missing));
  {
    std::lock_guard<std::mutex> lock(client->mu);
    ASSERT_EQ(client->subFrames.size(), 2u);
    CefRefPtr<CefFrame> frame = client->subFrames[0];
    EXPECT_EQ(frame->GetIdentifier(), client->subFrames[1]->GetIdentifier());
    EXPECT_NE(frame->GetIdentifier(), browser->GetMainFrame()->GetIdentifier());
    EXPECT_FALSE(frame->IsMain());
    EXPECT_TRUE(frame->GetParent()->IsMain());
    EXPECT_EQ(browser->GetFrame(frame->GetIdentifier()).get(), frame.get());
    EXPECT_EQ(U8(frame->GetURL()), missing);
  }

  // A frame whose document cannot be had: its error, and a page the client shows in it.
  std::string refused = "http://127.0.0.1:" + std::to_string(PageServer::ClosedPort()) + "/";
  browser->GetMainFrame()->ExecuteJavaScript(
      "var f = document.createElement('iframe'); f.id = 'b'; f.src = '" + refused + "'; document.body.appendChild(f);",
      outer, 0);
  ASSERT_TRUE(client->WaitFor("error sub -102 net::ERR_CONNECTION_REFUSED " + refused));
  CefRefPtr<CefFrame> failed;
  {
    std::lock_guard<std::mutex> lock(client->mu);
    failed = client->failedFrame;
  }
  failed->LoadString("<html><body>shown &lt;here&gt;</body></html>", refused);
  EXPECT_EQ(U8(failed->GetURL()), refused);
  bool shown = false;  // the page's text, read by the page around the frame
  for (int attempt = 0; attempt < 20 && !shown; ++attempt) {
    browser->GetMainFrame()->ExecuteJavaScript(
        "native('b', document.getElementById('b').contentDocument.body.textContent);", outer, 0);
    shown = client->WaitFor("message called [b|shown <here>]", 300);
  }
  EXPECT_TRUE(shown);
  // The document the page was written into has no address of its own; the frame keeps the one given.
  EXPECT_EQ(U8(failed->GetURL()), refused);
}

// A store's cookies as sorted "name=value" words, once the visit is over.
struct CookieNames {
  std::mutex mu;
  std::vector<std::string> names;
  bool done = false;
};

class NameVisitor : public CefCookieVisitor {
 public:
  explicit NameVisitor(std::shared_ptr<CookieNames> out) : out_(out) {}
  ~NameVisitor() override {  // the store lets go of its visitor when the visit is over
    std::lock_guard<std::mutex> lock(out_->mu);
    out_->done = true;
  }
  bool Visit(const CefCookie& cookie, int, int, bool&) override {
    std::lock_guard<std::mutex> lock(out_->mu);
    out_->names.push_back(U8(CefString(&cookie.name)) + "=" + U8(CefString(&cookie.value)));
    return true;
  }

 private:
  std::shared_ptr<CookieNames> out_;
  IMPLEMENT_REFCOUNTING(NameVisitor);
};

std::string CookiesOf(CefRefPtr<CefCookieManager> store) {
  auto out = std::make_shared<CookieNames>();
  EXPECT_TRUE(store->VisitAllCookies(new NameVisitor(out)));
  EXPECT_TRUE(PumpUntil([&] {
    std::lock_guard<std::mutex> lock(out->mu);
    return out->done;
  }));
  std::lock_guard<std::mutex> lock(out->mu);
  std::sort(out->names.begin(), out->names.end());
  std::string words;
  for (auto& n : out->names) words += (words.empty() ? "" : " ") + n;
  return words;
}

class Done : public CefCompletionCallback {
 public:
  void OnComplete() override { done = true; }
  bool Wait() { return PumpUntil([&] { return done.load(); }); }
  std::atomic<bool> done{false};
  IMPLEMENT_REFCOUNTING(Done);
};

CefCookie Cookie(const char* name, const char* value) {
  CefCookie cookie;
  CefString(&cookie.name) = std::string(name);
  CefString(&cookie.value) = std::string(value);
  return cookie;
}

TEST_F(WebKitEngineTest, CookieStoresAreWebKitsAndPagesShareTheGlobalOne) {
  pages.Add("/page", {200, kHello});
  std::string page = pages.Url("/page");
  CefRefPtr<CefBrowser> browser = Open(page);
  ASSERT_TRUE(client->WaitFor("end 200 " + page));

  CefRefPtr<CefCookieManager> global = CefCookieManager::GetGlobalManager(nullptr);
  ASSERT_TRUE(global);
  CefRefPtr<Done> set = new Done();
  ASSERT_TRUE(global->SetCookie(page, Cookie("a", "1"), set));
  ASSERT_TRUE(set->Wait());
  browser->GetMainFrame()->ExecuteJavaScript("document.cookie = 'b=2'; native('cookies', document.cookie);", page, 0);
  EXPECT_TRUE(client->WaitFor("message called [cookies|a=1; b=2]"));
  EXPECT_EQ(CookiesOf(global), "a=1 b=2");

  CefRefPtr<Done> deleted = new Done();
  ASSERT_TRUE(global->DeleteCookies(page, "a", deleted));
  ASSERT_TRUE(deleted->Wait());
  EXPECT_EQ(CookiesOf(global), "b=2");

  // A store of its own: a relative path lands in the cache folder; the pages never see it.
  CefRefPtr<CefCookieManager> own = CefCookieManager::CreateManager("CefCookie", false, nullptr);
  ASSERT_TRUE(own);
  CefRefPtr<Done> ownSet = new Done();
  ASSERT_TRUE(own->SetCookie(page, Cookie("c", "3"), ownSet));
  ASSERT_TRUE(ownSet->Wait());
  EXPECT_EQ(CookiesOf(own), "c=3");
  EXPECT_EQ(CookiesOf(global), "b=2");
  EXPECT_TRUE(fs::is_directory(cache / "CefCookie"));

  CefRefPtr<Done> cleared = new Done();
  ASSERT_TRUE(global->DeleteCookies("", "", cleared));
  ASSERT_TRUE(cleared->Wait());
  EXPECT_EQ(CookiesOf(global), "");
}

TEST_F(WebKitEngineTest, DownloadsGoWhereTheClientSaysAndReportCompletion) {
  pages.Add("/file.bin", {200, "0123456789", "application/octet-stream"});
  pages.Add("/page", {200, kHello});
  std::string page = pages.Url("/page");
  CefRefPtr<CefBrowser> browser = Open(page);
  ASSERT_TRUE(client->WaitFor("end 200 " + page));
  fs::path target = cache.parent_path() / "saved.bin";
  client->downloadTo = target.string();
  browser->GetHost()->StartDownload(pages.Url("/file.bin"));
  EXPECT_TRUE(client->WaitFor("download file.bin"));
  ASSERT_TRUE(client->WaitFor("complete " + target.string()));
  std::ifstream in(target);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "0123456789");

  // Without an answer from the client the download does not happen.
  client->downloadTo.clear();
  browser->GetHost()->StartDownload(pages.Url("/file.bin?again"));
  EXPECT_TRUE(client->WaitFor("canceled"));

  // A place that cannot be written (its folder is a file; even root cannot write there): the
  // download ends as failed, with no completion and nothing written.
  fs::path notAFolder = cache.parent_path() / "not-a-folder";
  std::ofstream(notAFolder) << "a file";
  fs::path unwritable = notAFolder / "saved.bin";
  {
    std::lock_guard<std::mutex> lock(client->mu);
    client->lines.clear();
  }
  client->downloadTo = unwritable.string();
  browser->GetHost()->StartDownload(pages.Url("/file.bin?unwritable"));
  EXPECT_TRUE(client->WaitFor("canceled")) << "the failed save was not reported";
  PumpUntil([] { return false; }, 500);
  EXPECT_FALSE(client->Has("complete " + unwritable.string()));
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(cache.parent_path(), ec))
    EXPECT_EQ(entry.path().filename().string().find("saved.bin."), std::string::npos)
        << "a partial file was left: " << entry.path();
  std::ifstream stillAFile(notAFolder);
  std::string kept((std::istreambuf_iterator<char>(stillAFile)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "a file");
}

TEST_F(WebKitEngineTest, TheContextMenuIsTheClientsAndItsOwnItemsRunItsCommands) {
  pages.Add("/page", {200, kHello});
  std::string page = pages.Url("/page");
  Open(page);
  ASSERT_TRUE(client->WaitFor("end 200 " + page));
  PumpUntil([] { return false; }, 300);  // the view is on screen
  // A right click in the browser (at 10, 20 in its parent at the screen's corner).
  platform::testing::RunProgram({"xdotool", "mousemove", "300", "300", "click", "3"});
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard<std::mutex> lock(client->mu);
    for (auto& l : client->lines)
      if (l.rfind("menu", 0) == 0) return true;
    return false;
  }));
  {
    std::lock_guard<std::mutex> lock(client->mu);
    std::string menu, labels;
    for (auto& l : client->lines) {
      if (l.rfind("menu", 0) == 0) menu = l;
      if (l.rfind("labels", 0) == 0) labels = l;
    }
    EXPECT_NE(menu.find(" " + std::to_string(MENU_ID_BACK) + " "), std::string::npos) << menu;
    // The page's reload is the client's alone to offer.
    EXPECT_EQ(menu.find(" " + std::to_string(MENU_ID_RELOAD)), std::string::npos) << menu;
    // WebKit's items in the engine's locale (zh-CN), with their mnemonics as the engine marks them.
    EXPECT_NE(labels.find("|后退(&B)"), std::string::npos) << labels;
    EXPECT_NE(labels.find("|前进(&F)"), std::string::npos) << labels;
    EXPECT_EQ(labels.find("Back"), std::string::npos) << labels;
  }
  // The added item is the last: pick it from the keyboard.
  PumpUntil([] { return false; }, 300);
  platform::testing::RunProgram({"xdotool", "key", "Up", "Return"});
  EXPECT_TRUE(client->WaitFor("command " + std::to_string(MENU_ID_USER_FIRST)));
}

// A web process that dies is reported, the engine's page says the page has stopped (under the
// page's address) instead of its last frame staying on screen, and a reload brings it back.
TEST_F(WebKitEngineTest, AWebProcessThatDiesIsReportedAndItsPageComesBackWithAReload) {
  pages.Add("/page", {200, kHello});
  std::string page = pages.Url("/page");
  CefRefPtr<CefBrowser> browser = Open(page);
  ASSERT_TRUE(client->WaitFor("end 200 " + page));
  std::vector<pid_t> web = Children("WebKitWebProces");
  ASSERT_FALSE(web.empty());
  for (pid_t pid : web) kill(pid, SIGKILL);
  EXPECT_TRUE(client->WaitFor("terminated " + std::to_string(TS_PROCESS_CRASHED)));
  EXPECT_TRUE(client->WaitFor("title 页面已停止运行")) << "the dead page's last frame stays";
  EXPECT_EQ(U8(browser->GetMainFrame()->GetURL()), page);

  size_t requests = pages.Requests().size();
  {
    std::lock_guard<std::mutex> lock(client->mu);
    client->lines.clear();
  }
  browser->Reload();
  EXPECT_TRUE(client->WaitFor("title Hello"));
  EXPECT_TRUE(client->WaitFor("end 200 " + page));
  EXPECT_GT(pages.Requests().size(), requests) << "the reload did not ask for the page";
}

// A page that never answers: its script loops forever, or its web process does not run at all.
// All pages share one web process, so the other pages must not go down with it.
class StuckPage : public WebKitEngineTest, public ::testing::WithParamInterface<bool> {
 protected:
  // A login page in a browser of its own in a hidden window (as the login window is during the
  // game), then the game page in this test's, both loaded.
  void OpenBoth() {
    hidden = CreateWindowExW(0, u"KorvaneWebKitParent", u"login", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr,
                             nullptr, nullptr);
    pages.Add("/login", {200, "<html><head><title>login</title></head><body>login</body></html>"});
    pages.Add("/game", {200, "<html><head><title>game</title><script>function loop() { for (;;) {} }</script></head>"
                             "<body style='margin: 0; height: 100vh'>game</body></html>"});
    login = pages.Url("/login");
    game = pages.Url("/game");
    CefWindowInfo info;
    info.SetAsChild(hidden, RECT{0, 0, 200, 200});
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, other.get(), login, CefBrowserSettings(), nullptr));
    ASSERT_TRUE(other->WaitFor("end 200 " + login));
    Open(game);
    ASSERT_TRUE(client->WaitFor("end 200 " + game));
  }
  // Makes the game page stop answering: its script loops (false), its process is stopped (true).
  void Stick() {
    if (GetParam()) {
      stopped = Children("WebKitWebProces");
      ASSERT_FALSE(stopped.empty());
      for (pid_t pid : stopped) kill(pid, SIGSTOP);
    } else {
      client->browser->GetMainFrame()->ExecuteJavaScript("native('looping'); loop();", game, 0);
      ASSERT_TRUE(client->WaitFor("message called [looping]"));
    }
  }
  // The login page came back loaded in a process that runs: it answers a script.
  void ExpectTheLoginPageBack() {
    EXPECT_TRUE(PumpUntil([&] { return other->Count("end 200 " + login) >= 2; }, 20000))
        << "the login page did not come back";
    other->browser->GetMainFrame()->ExecuteJavaScript("native('alive');", login, 0);
    EXPECT_TRUE(other->WaitFor("message called [alive]")) << "the login page does not run";
    EXPECT_EQ(U8(other->browser->GetMainFrame()->GetURL()), login);
  }
  void TearDown() override {
    for (pid_t pid : stopped) kill(pid, SIGCONT);
    if (IsWindow(hidden)) DestroyWindow(hidden);
    WebKitEngineTest::TearDown();
    other->browser = nullptr;
  }
  CefRefPtr<Client> other = new Client();
  HWND hidden = nullptr;
  std::string login, game;
  std::vector<pid_t> stopped;
};
INSTANTIATE_TEST_SUITE_P(LoopingOrStopped, StuckPage, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "StoppedProcess" : "ScriptThatNeverReturns";
                         });

// Closed while it does not answer, the game page's process is ended and the login page, which
// shared it, comes back loaded and working.
TEST_P(StuckPage, ClosedItTakesNoOtherPageWithIt) {
  ASSERT_NO_FATAL_FAILURE(OpenBoth());
  ASSERT_NO_FATAL_FAILURE(Stick());
  client->browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(client->WaitFor("closed"));
  ExpectTheLoginPageBack();
  EXPECT_FALSE(other->Has("title 页面已停止运行")) << "the login page was shown as stopped";
}

// A page that does not answer for ten seconds, though nobody touches it, gives way to the
// engine's notice in its place, with its reload; the login page comes back.
TEST_P(StuckPage, UnansweredForTenSecondsItGivesWayToTheEnginesNotice) {
  ASSERT_NO_FATAL_FAILURE(OpenBoth());
  ASSERT_NO_FATAL_FAILURE(Stick());
  EXPECT_TRUE(client->WaitFor("title 页面没有响应", 40000)) << "no notice for the page that does not answer";
  EXPECT_TRUE(client->Has("terminated " + std::to_string(TS_PROCESS_WAS_KILLED)));
  EXPECT_EQ(U8(client->browser->GetMainFrame()->GetURL()), game);
  ExpectTheLoginPageBack();

  client->browser->Reload();
  EXPECT_TRUE(PumpUntil([&] { return client->Count("end 200 " + game) >= 2; }, 10000)) << "the reload did not bring it back";
}

// With the sandbox on (no_sandbox off), web processes run inside WebKit's bubblewrap sandbox
// and the pages still reach the browser process, both ways.
TEST_F(WebKitEngineTest, PagesInTheSandboxReachTheBrowserProcess) {
  CefShutdown();
  ASSERT_TRUE(StartEngine(true));
  pages.Add("/page", {200, "<html><body><script>document.title = native('sandboxed');</script></body></html>"});
  std::string page = pages.Url("/page");
  CefRefPtr<CefBrowser> browser = Open(page);
  EXPECT_TRUE(client->WaitFor("message called [sandboxed]"));
  EXPECT_TRUE(client->WaitFor("title pong:1"));
  EXPECT_FALSE(Children("bwrap").empty()) << "the web process is not in the sandbox";
  EXPECT_TRUE(Children("WebKitWebProces").empty());

  CefRefPtr<CefProcessMessage> run = CefProcessMessage::Create("run");
  run->GetArgumentList()->SetString(0, "document.title = 'ran';");
  EXPECT_TRUE(browser->SendProcessMessage(PID_RENDERER, run));
  EXPECT_TRUE(client->WaitFor("title ran"));
}

// ---- Flash ---------------------------------------------------------------------------------

// The colour the parent window shows at (x, y), 0xRRGGBB.
uint32_t ParentPixel(int x, int y) {
  std::string window = platform::testing::FindXWindow("KorvaneWebKitParent");
  int width = 0, height = 0;
  std::vector<uint32_t> pixels = platform::testing::Screenshot(window, &width, &height);
  size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
  return at < pixels.size() ? pixels[at] : 0xFFFFFFFF;
}

const char kSwfType[] = "application/x-shockwave-flash";

// With Ruffle in the plug-in's folder, Flash movies play in <embed> and in a frame's <object>,
// pages find the plug-in, and a movie's ExternalInterface calls reach the page's script.
TEST_F(WebKitEngineTest, FlashMoviesPlayInPagesAndFramesAndCallThePage) {
  if (!kFlashBuilt) GTEST_SKIP() << kNoFlash;
  pages.Add("/blue.swf", {200, RectangleMovie(0x0000FF, 0x00FF00), kSwfType});
  pages.Add("/red.swf", {200, RectangleMovie(0xFF0000, 0xFFFF00), kSwfType});
  pages.Add("/as3.swf", {200, ReadMovie(KORVANE_AS3_MOVIE), kSwfType});
  pages.Add("/embed", {200, "<html><body style='margin: 0'>"
                            "<embed type='application/x-shockwave-flash' src='/blue.swf' width='550' height='400'>"
                            "<script>native('detect', String(!!navigator.plugins['Shockwave Flash']),"
                            "  String(!!navigator.mimeTypes['application/x-shockwave-flash']));</script>"
                            "</body></html>"});
  std::string page = pages.Url("/embed");
  CefRefPtr<CefBrowser> browser = Open(page);
  EXPECT_TRUE(client->WaitFor("message called [detect|true|true]")) << "pages do not find the Flash plug-in";
  // The browser sits at (10, 20) of its parent; the movie's rectangle spans (100, 100)-(300, 250).
  EXPECT_TRUE(PumpUntil([] { return ParentPixel(10 + 200, 20 + 175) == 0x00FF00; }, 15000))
      << "the movie's rectangle is not on screen";
  EXPECT_EQ(ParentPixel(10 + 30, 20 + 30), 0x0000FFu) << "the movie's background";

  pages.Add("/framed", {200, "<html><body style='margin: 0'><object type='application/x-shockwave-flash'"
                             " data='/red.swf' width='550' height='400'></object></body></html>"});
  pages.Add("/outer", {200, "<html><body style='margin: 0'><iframe src='/framed' width='550' height='400'"
                            " style='border: 0; display: block'></iframe></body></html>"});
  browser->GetMainFrame()->LoadURL(pages.Url("/outer"));
  EXPECT_TRUE(PumpUntil([] { return ParentPixel(10 + 200, 20 + 175) == 0xFFFF00; }, 15000))
      << "the frame's movie is not on screen";
  EXPECT_EQ(ParentPixel(10 + 30, 20 + 30), 0xFF0000u);

  pages.Add("/as3", {200, "<html><body style='margin: 0'><embed type='application/x-shockwave-flash'"
                          " src='/as3.swf' flashvars='call=native' width='320' height='240'></body></html>"});
  browser->GetMainFrame()->LoadURL(pages.Url("/as3"));
  EXPECT_TRUE(client->WaitFor("message called [PayUrl|https://pay.example.com/flash?playing]", 15000))
      << "the movie's ExternalInterface call did not reach the page";
}

// Pages find the Flash plug-in however they walk the plug-in list, before a movie brings Ruffle
// in and after: by index and length, item(), namedItem(), name, for...of, Array.from, spread,
// `in`, Object.keys; the MIME type's plug-in is that entry, and its description gives the
// version as the plug-in's does (what swfobject reads).
TEST_F(WebKitEngineTest, PagesFindTheFlashPluginHoweverTheyWalkThePluginList) {
  if (!kFlashBuilt) GTEST_SKIP() << kNoFlash;
  pages.Add("/as3.swf", {200, ReadMovie(KORVANE_AS3_MOVIE), kSwfType});
  const char kWalk[] =
      "<script>function walk(tag) {"
      "  var p = navigator.plugins, m = navigator.mimeTypes, name = 'Shockwave Flash';"
      "  var type = 'application/x-shockwave-flash';"
      "  function flash(x) { return !!x && x.name === name; }"
      "  var byIndex = false, byItem = false, byOf = false;"
      "  for (var i = 0; i < p.length; ++i) { byIndex = byIndex || flash(p[i]); byItem = byItem || flash(p.item(i)); }"
      "  for (var x of p) byOf = byOf || flash(x);"
      "  var entry = p.namedItem(name);"
      "  var version = entry && /(\\d+)\\.(\\d+)/.exec(entry.description);"
      "  native('walk', tag, [byIndex, byItem, flash(entry), flash(p[name]), byOf, Array.from(p).some(flash),"
      "    [...p].some(flash), name in p, Object.keys(p).some(function (k) { return flash(p[k]); }),"
      "    !!m[type] && m[type].enabledPlugin === entry, Array.from(m).some(function (t) { return t.type === type; })"
      "  ].map(Number).join(''), version ? version[1] + '.' + version[2] : 'none');"
      "}</script>";
  pages.Add("/plain", {200, std::string("<html><body>") + kWalk + "<script>walk('plain');</script></body></html>"});
  pages.Add("/movie", {200, std::string("<html><body>") + kWalk +
                                "<embed type='application/x-shockwave-flash' src='/as3.swf' flashvars='call=walk'"
                                " width='320' height='240'></body></html>"});
  CefRefPtr<CefBrowser> browser = Open(pages.Url("/plain"));
  EXPECT_TRUE(client->WaitFor("message called [walk|plain|11111111111|32.0]"))
      << "a page without a movie misses the plug-in one way or another";
  // The movie calls walk('PayUrl', ...) once Ruffle plays it.
  browser->GetMainFrame()->LoadURL(pages.Url("/movie"));
  EXPECT_TRUE(client->WaitFor("message called [walk|PayUrl|11111111111|32.0]", 15000))
      << "with Ruffle playing, a page misses the plug-in one way or another";
}

// A movie scripts the page, and the page the movie, as the Flash plug-in allows it: a movie of
// the page's own origin, and one of another origin only with allowScriptAccess="always"; one of
// another origin without it ("sameDomain", Flash's default) reaches neither way.
TEST_F(WebKitEngineTest, AMovieOfAnotherOriginScriptsThePageOnlyWhenThePageAllowsIt) {
  if (!kFlashBuilt) GTEST_SKIP() << kNoFlash;
  PageServer other;  // another port: another origin
  ASSERT_TRUE(other.Listening());
  std::string as3 = ReadMovie(KORVANE_AS3_MOVIE);
  pages.Add("/as3.swf", {200, as3, kSwfType});
  other.Add("/as3.swf", {200, as3, kSwfType});
  std::string elsewhere = other.Url("/as3.swf");
  pages.Add("/movies", {200, "<html><body style='margin: 0'>"
                             "<embed id='cross' type='application/x-shockwave-flash' src='" + elsewhere +
                             "' flashvars='call=native&tag=cross' width='320' height='240'"
                             " style='position: absolute; left: 0; top: 0'>"
                             "<embed id='same' type='application/x-shockwave-flash' src='/as3.swf'"
                             " flashvars='call=native&tag=same' width='320' height='240'"
                             " style='position: absolute; left: 330px; top: 0'>"
                             "<embed id='always' type='application/x-shockwave-flash' src='" + elsewhere +
                             "' allowScriptAccess='always' flashvars='call=native&tag=always&ticks=1'"
                             " width='320' height='240' style='position: absolute; left: 0; top: 250px'>"
                             "</body></html>"});
  std::string page = pages.Url("/movies");
  CefRefPtr<CefBrowser> browser = Open(page);
  EXPECT_TRUE(client->WaitFor("message called [PayUrl|https://pay.example.com/flash?playing&same]", 15000))
      << "the page's own movie did not reach the page";
  EXPECT_TRUE(client->WaitFor("message called [PayUrl|https://pay.example.com/flash?playing&always]", 15000))
      << "the allowed movie of another origin did not reach the page";
  // By the allowed movie's third tick (90 frames on) the other one, on screen and playing
  // since before it, has long made its call.
  EXPECT_TRUE(PumpUntil([] { return ParentPixel(10 + 100, 20 + 90) == 0x00FF00; }, 15000))
      << "the movie of another origin is not on screen";
  EXPECT_TRUE(PumpUntil(
      [&] { return client->Count("message called [PayUrl|https://pay.example.com/flash?tick&always]") >= 3; }, 15000));
  EXPECT_FALSE(client->Has("message called [PayUrl|https://pay.example.com/flash?playing&cross]"))
      << "a movie of another origin scripted the page without its leave";

  browser->GetMainFrame()->ExecuteJavaScript(
      "function echo(id) { var m = document.getElementById(id);"
      "  return m && typeof m.echo === 'function' ? String(m.echo(id)) : 'refused'; }"
      "native('echo', echo('cross'), echo('same'), echo('always'));",
      page, 0);
  EXPECT_TRUE(client->WaitFor("message called [echo|refused|echo:same|echo:always]"))
      << "the page reached into a movie of another origin, or not into the allowed ones";
}

// A page that configures Ruffle itself (the configuration object, or the whole RufflePlayer)
// keeps its settings and still plays its movies; a page that brings its own Ruffle plays them
// with that one, and gets no second copy.
TEST_F(WebKitEngineTest, PagesThatConfigureOrBringTheirOwnRufflePlayTheirMoviesWithOnePlayer) {
  if (!kFlashBuilt) GTEST_SKIP() << kNoFlash;
  pages.Add("/as3.swf", {200, ReadMovie(KORVANE_AS3_MOVIE), kSwfType});
  const std::string movie = "<embed type='application/x-shockwave-flash' src='/as3.swf' width='320' height='240'"
                            " flashvars='call=native&tag=";
  pages.Add("/configured", {200, "<html><head><script>window.RufflePlayer = window.RufflePlayer || {};"
                                 "window.RufflePlayer.config = { letterbox: 'on' };</script></head>"
                                 "<body>" + movie + "configured'></body></html>"});
  pages.Add("/replaced", {200, "<html><head><script>window.RufflePlayer = { config: { letterbox: 'on' } };"
                               "</script></head><body>" + movie + "replaced'></body></html>"});
  for (auto& file : fs::directory_iterator(KORVANE_FLASH_DIR)) {
    std::ifstream in(file.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string type = file.path().extension() == ".wasm" ? "application/wasm" : "text/javascript";
    pages.Add("/ruffle/" + file.path().filename().string(), {200, bytes, type});
  }
  pages.Add("/own", {200, "<html><head><script src='/ruffle/ruffle.js'></script></head>"
                          "<body>" + movie + "own'></body></html>"});

  CefRefPtr<CefBrowser> browser = Open(pages.Url("/configured"));
  EXPECT_TRUE(client->WaitFor("message called [PayUrl|https://pay.example.com/flash?playing&configured]", 15000))
      << "a page with a configuration of its own plays nothing";
  browser->GetMainFrame()->LoadURL(pages.Url("/replaced"));
  EXPECT_TRUE(client->WaitFor("message called [PayUrl|https://pay.example.com/flash?playing&replaced]", 15000))
      << "a page with a RufflePlayer of its own plays nothing";
  std::string own = pages.Url("/own");
  browser->GetMainFrame()->LoadURL(own);
  EXPECT_TRUE(client->WaitFor("message called [PayUrl|https://pay.example.com/flash?playing&own]", 15000))
      << "a page with its own Ruffle plays nothing";
  bool fetchedItsOwn = false;
  for (auto& request : pages.Requests()) fetchedItsOwn |= request.rfind("/ruffle/", 0) == 0 && request.find(".wasm") != std::string::npos;
  EXPECT_TRUE(fetchedItsOwn) << "the page's own Ruffle did not play its movie";
  browser->GetMainFrame()->ExecuteJavaScript(
      "native('players', String(document.querySelectorAll('script[src*=\"ruffle.js\"]').length));", own, 0);
  EXPECT_TRUE(client->WaitFor("message called [players|1]")) << "the page got a second Ruffle";
}

// The elements a page makes for its movies stay the movies, as with the plug-in, though the
// player puts elements of its own in their place: made by markup, createElement and innerHTML
// and kept, they answer the movie's callbacks (those added after its first frame too) with the
// values given and returned as they are; getElementById, document[name], window[name] and
// document.embeds reach the same movie; what the page set on its element stays; the plug-in's
// scripting methods answer; removed and put back, the movie plays again.
TEST_F(WebKitEngineTest, MovieElementsThePageHoldsStayTheMovies) {
  if (!kFlashBuilt) GTEST_SKIP() << kNoFlash;
  pages.Add("/as3.swf", {200, ReadMovie(KORVANE_AS3_MOVIE), kSwfType});
  pages.Add("/held", {200, R"(<html><body style='margin: 0'>
<object id='marked' name='markedName' type='application/x-shockwave-flash' data='/as3.swf' width='160' height='120'>
  <param name='flashvars' value='call=native&tag=marked'></object>
<div id='holder'></div>
<script>
var held = { marked: document.getElementById('marked') };
held.marked.setByThePage = 'kept';
var made = document.createElement('embed');
made.id = 'created'; made.setAttribute('name', 'createdName'); made.type = 'application/x-shockwave-flash';
made.setAttribute('flashvars', 'call=native&tag=created'); made.width = 160; made.height = 120; made.src = '/as3.swf';
document.body.appendChild(made);
held.created = made;
holder.innerHTML = "<embed id='inner' name='innerName' type='application/x-shockwave-flash' src='/as3.swf'" +
                   " flashvars='call=native&tag=inner' width='160' height='120'>";
held.inner = holder.firstChild;
var values = ['text', 42, -1.5, true, false, null, [1, 'two', [3]], { a: 1, b: { c: 'd' }, e: [true] }];
function check(id) {
  var movie = held[id], name = movie.getAttribute('name');
  function same(a, b) { return JSON.stringify(a) === JSON.stringify(b); }
  function callable(x) { return !!x && typeof x.echo === 'function' && x.echo(id) === 'echo:' + id; }
  return [callable(movie), values.every(function (v) { return same(movie.roundTrip(v), v); }),
          movie.late() === 'late', callable(document.getElementById(id)), callable(document[name]),
          callable(window[name]), callable(document.embeds.namedItem(name) || document.getElementById(id)),
          movie.parentNode === document.getElementById(id).parentNode, movie.isConnected,
          'PercentLoaded' in movie && movie.PercentLoaded() === 100, movie.TotalFrames() >= 1,
          typeof movie.SetVariable === 'function', /^LNX 32,/.test(movie.GetVariable('$version')),
          id !== 'marked' || movie.setByThePage === 'kept'].map(Number).join('');
}
</script></body></html>)"});
  std::string page = pages.Url("/held");
  CefRefPtr<CefBrowser> browser = Open(page);
  for (const char* id : {"marked", "created", "inner"}) {
    EXPECT_TRUE(client->WaitFor(std::string("message called [PayUrl|https://pay.example.com/flash?late&") + id + "]",
                                15000))
        << "the movie " << id << " did not play";
  }
  browser->GetMainFrame()->ExecuteJavaScript(
      "native('held', check('marked'), check('created'), check('inner'));", page, 0);
  EXPECT_TRUE(client->WaitFor("message called [held|11111111111111|11111111111111|11111111111111]"))
      << "an element the page holds is not its movie one way or another (see check() for the order)";

  // Removed and put back by the page's own reference, the movie plays again.
  browser->GetMainFrame()->ExecuteJavaScript(
      "var parent = held.created.parentNode; parent.removeChild(held.created); parent.appendChild(held.created);",
      page, 0);
  EXPECT_TRUE(PumpUntil(
      [&] { return client->Count("message called [PayUrl|https://pay.example.com/flash?playing&created]") == 2; },
      15000))
      << "a movie put back did not play again";
  browser->GetMainFrame()->ExecuteJavaScript("native('again', String(held.created.echo('again')));", page, 0);
  EXPECT_TRUE(client->WaitFor("message called [again|echo:again]"));
}

// Without Ruffle (no switch, a folder without it, or without its WebAssembly), and with movies
// that are broken, no movie plays and the page goes on.
TEST_F(WebKitEngineTest, WithoutTheFlashPlayerOrWithBrokenMoviesThePageGoesOn) {
  if (!kFlashBuilt) GTEST_SKIP() << kNoFlash;
  std::string movie = RectangleMovie(0x0000FF, 0x00FF00);
  pages.Add("/blue.swf", {200, movie, kSwfType});
  pages.Add("/short.swf", {200, movie.substr(0, 30), kSwfType});
  pages.Add("/junk.swf", {200, "this is not a movie at all", kSwfType});
  pages.Add("/throws.swf", {200, ReadMovie(KORVANE_AS3_MOVIE), kSwfType});
  for (const char* src : {"/blue.swf", "/short.swf", "/junk.swf", "/throws.swf"})
    pages.Add(std::string("/page") + src, {200, std::string("<html><body style='margin: 0'>"
                                                            "<embed type='application/x-shockwave-flash' src='") +
                                                    src + "' flashvars='fail=1' width='550' height='400'>"
                                                    "<script>native('after', String(!!navigator.plugins['Shockwave Flash']));"
                                                    "</script></body></html>"});
  // A plug-in folder whose Ruffle lacks its WebAssembly.
  fs::path partial = cache.parent_path() / "PepperFlash";
  fs::create_directories(partial);
  for (auto& file : fs::directory_iterator(KORVANE_FLASH_DIR))
    if (file.path().extension() != ".wasm") fs::copy(file.path(), partial / file.path().filename());

  struct Case {
    std::string plugin, page, detected;
  } cases[] = {
      {"", "/page/blue.swf", "false"},
      {(cache.parent_path() / "nothing" / "pepflashplayer.dll").string(), "/page/blue.swf", "false"},
      {(partial / "pepflashplayer.dll").string(), "/page/blue.swf", "true"},
      {App::flashPlugin, "/page/short.swf", "true"},
      {App::flashPlugin, "/page/junk.swf", "true"},
      {App::flashPlugin, "/page/throws.swf", "true"},
  };
  std::string plugin = App::flashPlugin;
  for (const Case& c : cases) {
    CefShutdown();
    App::flashPlugin = c.plugin;
    ASSERT_TRUE(StartEngine(false));
    client->lines.clear();
    std::string page = pages.Url(c.page);
    CefRefPtr<CefBrowser> browser = Open(page);
    EXPECT_TRUE(client->WaitFor("message called [after|" + c.detected + "]")) << c.plugin << " " << c.page;
    EXPECT_TRUE(client->WaitFor("end 200 " + page)) << c.plugin << " " << c.page;
    PumpUntil([] { return false; }, 2000);
    // Neither the rectangle movie's rectangle nor the ActionScript movie's.
    EXPECT_NE(ParentPixel(10 + 200, 20 + 175), 0x00FF00u) << c.plugin << " " << c.page << ": a movie played";
    EXPECT_NE(ParentPixel(10 + 100, 20 + 80), 0x00FF00u) << c.plugin << " " << c.page << ": a movie played";
    EXPECT_FALSE(client->Has("terminated " + std::to_string(TS_PROCESS_CRASHED)));
    browser->GetHost()->CloseBrowser(true);
    EXPECT_TRUE(client->WaitFor("closed"));
    client->browser = nullptr;
  }
  App::flashPlugin = plugin;
}

}  // namespace
}  // namespace korvane::webkit::testing
