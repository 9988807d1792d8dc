// The WebKitGTK engine on an X server of the test's own, against pages served on loopback:
// start-up, a browser in a window, its loads, title, history and closing, popups,
// frames, cookies, downloads, the context menu, dead and stuck pages. (What the engines share,
// the load start a client stops among it, is tested on both in engine/tests/contract.)
#include "webkit_engine_fixture.h"

#include <csignal>

namespace korvane::webkit::testing {
namespace {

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
  // A download started after it completes after anything the failed one could still report.
  fs::path later = cache.parent_path() / "later.bin";
  client->downloadTo = later.string();
  browser->GetHost()->StartDownload(pages.Url("/file.bin?later"));
  ASSERT_TRUE(client->WaitFor("complete " + later.string()));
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
  // The page (white) is on screen before the click.
  ASSERT_TRUE(PumpUntil([] { return platform::testing::ScreenPixel(300, 300) == 0xFFFFFF; }, 10000));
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
  // The added item is the last: pick it from the keyboard, once the menu is on screen.
  ASSERT_TRUE(PumpUntil([] { return !platform::testing::PopupMenuWindow().empty(); }, 10000)) << "no menu on screen";
  platform::testing::RunProgram({"xdotool", "key", "Up", "Return"});
  EXPECT_TRUE(client->WaitFor("command " + std::to_string(MENU_ID_USER_FIRST)));
}

// A web process that dies is reported, the engine's page says the page has stopped (under the
// page's address) instead of its last frame staying on screen, and a reload brings it back.
// WebKit's view hands a key its page left back through GTK, and takes the next key it is given
// for that one. A key handed back while the page's window is hidden still reaches the view: the
// player's first key once the window is shown again goes to the page. (A page busy with a key
// when the boss key hid the game lost the next key pressed in it.)
TEST_F(WebKitEngineTest, AKeyThePageLeftWhileItsWindowWasHiddenDoesNotTakeTheNextKey) {
  pages.Add("/keys", {200, "<html><body style='height: 100%'><script>"
                           "document.addEventListener('keydown', function (e) {"
                           "  native('key', e.key);"
                           "  if (e.key !== 'Shift') return;"
                           "  var end = Date.now() + 1500; while (Date.now() < end);"
                           "  setTimeout(function () { document.title = 'done with Shift'; }, 0);"
                           "});</script>keys</body></html>"});
  std::string page = pages.Url("/keys");
  Open(page);
  ASSERT_TRUE(client->WaitFor("end 200 " + page));
  std::string window = platform::testing::FindXWindow("KorvaneWebKitParent");
  ASSERT_FALSE(window.empty());
  // A click gives the page the keyboard (the parent is at the screen's corner).
  platform::testing::RunProgram({"xdotool", "mousemove", "300", "300", "click", "1"});
  platform::testing::RunProgram({"xdotool", "key", "b"});
  ASSERT_TRUE(client->WaitFor("message called [key|b]")) << "the page has not the keyboard";

  // The page is busy with Shift (which it leaves) when its window is hidden, so the view hands
  // the key back while the window is out of sight. A title the page sets after its handler
  // reaches the browser after its answer to the key: both come on WebKit's own connection.
  platform::testing::RunProgram({"xdotool", "key", "shift"});
  ASSERT_TRUE(client->WaitFor("message called [key|Shift]"));
  ShowWindow(parent, SW_HIDE);
  ASSERT_TRUE(PumpUntil([&] { return platform::testing::FocusedXWindow() != window; }, 1000))
      << "the window did not go out of sight while the page was busy";
  ASSERT_TRUE(client->WaitFor("title done with Shift"));

  ShowWindow(parent, SW_SHOW);
  platform::testing::RunProgram({"xdotool", "mousemove", "300", "300", "click", "1"});
  platform::testing::RunProgram({"xdotool", "key", "c"});
  EXPECT_TRUE(client->WaitFor("message called [key|c]"))
      << "the first key after the window came back did not reach the page";
}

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

}  // namespace
}  // namespace korvane::webkit::testing
