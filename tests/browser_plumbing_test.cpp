// The browser plumbing under the windows: the browser application's switches, the client
// handler's routing and its sink's lifetime, the browser control, the browser window and the
// placeholder that keeps it over its owner's layout.
#include "client_test_support.h"

#include "browser/BrowserApp.h"
#include "include/cef_task.h"
#include "browser/BrowserHandler.h"
#include "browser/CefBrowserUI.h"
#include "windows/WindowHelpers.h"
#include "windows/WndUI.h"

#include <chrono>

namespace client_testing {
namespace {

using korvane::sim::Page;

const char16_t kPage[] = u"http://127.0.0.1:8620/plumbing";

TEST(BrowserAppTest, OnlyTheBrowserProcessGetsTheTwoSwitchesInOrder) {
  const struct {
    const char* type;
    std::vector<std::u16string> switches;
  } cases[] = {
      {"", {u"--enable-logging", u"--disable-web-security", u"--ppapi-flash-path=PepperFlash/pepflashplayer.dll"}},
      {"gpu-process", {u"--enable-logging"}},
      {"renderer", {u"--enable-logging"}},
      {"utility", {u"--enable-logging"}},
  };
  CefRefPtr<CBrowserApp> app = new CBrowserApp();
  EXPECT_EQ(app->GetBrowserProcessHandler().get(), static_cast<CefBrowserProcessHandler*>(app.get()));
  EXPECT_EQ(app->GetRenderProcessHandler().get(), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    commandLine->InitFromString(u"korvane --enable-logging");
    app->OnBeforeCommandLineProcessing(c.type, commandLine);
    std::vector<CefString> argv;
    commandLine->GetArgv(argv);
    std::vector<std::u16string> switches;
    for (size_t i = 1; i < argv.size(); ++i) switches.push_back(argv[i].ToString16());
    EXPECT_EQ(switches, c.switches);
  }
}

class PlumbingTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    StartClient();
  }
  CCefBrowserUI* BrowserControl(HWND popup) { return static_cast<CCefBrowserUI*>(Control(popup, u"cefbrowser")); }
};

TEST_F(PlumbingTest, BrowserWindowHostsItsBrowserAndWithoutASinkCancelsPopups) {
  HWND popup = OpenBrowserWnd(kPage, nullptr);
  int browser = BrowserIdIn(popup);
  ASSERT_NE(browser, 0);
  HWND browserWindow = BrowserWindowIn(popup);
  EXPECT_EQ(State(browserWindow).threadId, korvane::sim::UiThreadId());
  EXPECT_EQ(Rect(browserWindow), Rect(popup)) << "the control fills the window";
  EXPECT_TRUE(Visible(browserWindow));
  CCefBrowserUI* control = BrowserControl(popup);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->GetBrowser()->GetHost()->GetWindowHandle(), browserWindow);
  EXPECT_NE(control->GetInterface(u"cefBROWSER"), nullptr);
  EXPECT_EQ(std::u16string(control->GetClass()), u"CefBrowserUI");

  size_t browsers = korvane::sim::Browsers().size();
  korvane::sim::PopupRequest request;
  request.url = u"https://elsewhere.example.com/";
  korvane::sim::OpenPopup(browser, 0, request);
  Settle();
  EXPECT_EQ(korvane::sim::Browsers().size(), browsers);
  EXPECT_TRUE(display().ShellRequests().empty());

  // Only the browser's window follows the control's visibility; the control keeps its own.
  control->SetVisible(false);
  Settle();
  EXPECT_FALSE(Visible(browserWindow));
  EXPECT_TRUE(control->IsVisible());
  control->SetInternVisible(true);
  Settle();
  EXPECT_TRUE(Visible(browserWindow));
  // A null rectangle leaves the browser's window where it was.
  RECT before = Rect(browserWindow);
  control->SetPos(RECT{0, 0, 0, 0});
  Settle();
  EXPECT_EQ(Rect(browserWindow), before);

  // The window never closes itself on SC_CLOSE; with any low bit set it is another command.
  SendMessageW(popup, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(IsWindow(popup));
  SendMessageW(popup, WM_SYSCOMMAND, SC_CLOSE | 2, 0);
  Settle();
  EXPECT_FALSE(IsWindow(popup));
  auto left = korvane::sim::Browsers();
  EXPECT_EQ(std::count(left.begin(), left.end(), browser), 0) << "destroying the window closes its browser";
}

TEST_F(PlumbingTest, SinkDecidesPopupsAndSeesEveryFramesLoads) {
  korvane::sim::AddPage(kPage, Page{u"plumbing", 200, {{u"ad", u"http://127.0.0.1:8620/ad"}}});
  RecordingSink sink;
  sink.cancelPopups = false;
  HWND popup = OpenBrowserWnd(kPage, &sink);
  int browser = BrowserIdIn(popup);
  auto lines = sink.Take();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "load-end main 200"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "load-end ad 200"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "title plumbing"), 1);

  size_t browsers = korvane::sim::Browsers().size();
  korvane::sim::PopupRequest request;
  request.url = u"http://127.0.0.1:8620/child";
  korvane::sim::OpenPopup(browser, 0, request);
  Settle();
  auto after = korvane::sim::Browsers();
  ASSERT_EQ(after.size(), browsers + 1) << "a sink answering false lets the engine open the popup";
  EXPECT_EQ(korvane::sim::Browser(after.back())->GetHost()->GetClient().get(),
            korvane::sim::Browser(browser)->GetHost()->GetClient().get())
      << "with the same handler as its client";
  EXPECT_EQ(sink.Lines("popup"), std::vector<std::string>{"popup http://127.0.0.1:8620/child"});
}

// A plain window of the test thread to parent a browser made without a browser window.
LRESULT CALLBACK TestParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) {
    *reinterpret_cast<bool*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) = true;
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RegisterTestParentClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = TestParentProc;
  wc.lpszClassName = u"KorvaneTestParent";
  RegisterClassExW(&wc);  // fails harmlessly once registered
}

class HandlerTest : public PlumbingTest {
 protected:
  void SetUp() override {
    PlumbingTest::SetUp();
    RegisterTestParentClass();
    parent_ = CreateWindowExW(0, u"KorvaneTestParent", u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                              nullptr, nullptr, nullptr);
    SetWindowLongPtrW(parent_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&served_));
    handler_ = new CBrowserHandler();
    handler_->SetOwner(nullptr, &sink_);
    CefWindowInfo info;
    info.SetAsChild(parent_, RECT{0, 0, 400, 300});
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, handler_.get(), kPage, CefBrowserSettings(), nullptr));
    Settle();
    browser_ = korvane::sim::Browsers().back();
    sink_.Take();
  }
  void TearDown() override {
    if (IsWindow(parent_)) DestroyWindow(parent_);
    Settle();
    handler_ = nullptr;
    PlumbingTest::TearDown();
  }

  RecordingSink sink_;
  CefRefPtr<CBrowserHandler> handler_;
  HWND parent_ = nullptr;
  int browser_ = 0;
  bool served_ = false;
};

// The handler's callbacks belong to the engine's UI thread; called from another, the check
// ends the program (in every build with the tests, release ones included).
TEST_F(HandlerTest, ACallbackOffTheEnginesThreadIsStopped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(handler_->OnTitleChange(nullptr, CefString("off")), "OnTitleChange: called off the engine's UI thread");
}

TEST_F(HandlerTest, AfterDetachNoEventReachesTheSink) {
  korvane::sim::AddPage(u"http://127.0.0.1:8620/held", Page{u"held", 200, {}, 0, {}, /*hold=*/true});
  korvane::sim::Navigate(browser_, 0, u"http://127.0.0.1:8620/held");
  Settle();
  EXPECT_EQ(sink_.Lines("load-start"), std::vector<std::string>{"load-start main http://127.0.0.1:8620/held"});
  sink_.Take();

  handler_->Detach();
  korvane::sim::ResumeLoad(browser_, 0);
  korvane::sim::ChangeTitle(browser_, u"later");
  size_t browsers = korvane::sim::Browsers().size();
  korvane::sim::PopupRequest request;
  request.url = u"http://127.0.0.1:8620/child";
  korvane::sim::OpenPopup(browser_, 0, request);
  Settle();
  EXPECT_EQ(sink_.Take(), std::vector<std::string>{});
  EXPECT_EQ(korvane::sim::Browsers().size(), browsers) << "a popup without a window to take it is cancelled";
}

TEST_F(HandlerTest, DetachWaitsForASinkCallInFlightWhileServingWhatItSends) {
  std::atomic<bool> inSink{false}, sinkDone{false};
  sink_.duringLoadStart = [&] {
    inSink = true;
    // The window code of a sink call reaches across to the window thread.
    SendMessageW(parent_, WM_APP, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sinkDone = true;
  };
  korvane::sim::Navigate(browser_, 0, u"http://127.0.0.1:8620/next");
  while (!inSink) std::this_thread::yield();
  handler_->Detach();
  EXPECT_TRUE(sinkDone) << "Detach returned while the sink was still in use";
  EXPECT_TRUE(served_);
  // The rest of that load, if it had not reached the sink yet, and later ones never do.
  Settle();
  sink_.Take();
  sink_.duringLoadStart = nullptr;
  korvane::sim::Navigate(browser_, 0, u"http://127.0.0.1:8620/after");
  Settle();
  EXPECT_EQ(sink_.Take(), std::vector<std::string>{});
}

TEST_F(HandlerTest, CloseBrowserWindowClosesOnTheEngineThreadAndLaterCallsDoNothing) {
  handler_->CloseBrowserWindow();  // from the window thread: posted to the engine's UI thread
  Settle();
  auto left = korvane::sim::Browsers();
  EXPECT_EQ(std::count(left.begin(), left.end(), browser_), 0);
  EXPECT_TRUE(IsWindow(parent_));
  handler_->CloseBrowserWindow();
  Settle();
  EXPECT_TRUE(IsWindow(parent_));
}


// On the engine's UI thread (where the game window lives) a browser can be closed before the
// engine has made it: it is closed when it comes and never loads its page.
TEST_F(HandlerTest, ABrowserClosedBeforeItExistsIsClosedWhenItComes) {
  const char16_t kLate[] = u"http://127.0.0.1:8620/late";
  korvane::sim::AddPage(kLate, Page{u"late", 200, {}});
  auto before = korvane::sim::Browsers();
  CefRefPtr<CBrowserHandler> handler = new CBrowserHandler();
  handler->SetOwner(nullptr, &sink_);
  HWND parent = parent_;
  CefPostTask(TID_UI, new FunctionTask([handler, parent, kLate] {
                CefWindowInfo info;
                info.SetAsChild(parent, RECT{0, 0, 400, 300});
                CefBrowserHost::CreateBrowser(info, handler.get(), kLate, CefBrowserSettings(), nullptr);
                handler->CloseBrowserWindow();
              }));
  Settle();
  EXPECT_EQ(korvane::sim::Browsers(), before) << "the browser lives on with nobody to close it";
  for (const std::string& line : sink_.Take()) EXPECT_EQ(line.find("late"), std::string::npos) << line;
}

TEST_F(HandlerTest, AControlDestroyedBeforeItsBrowserLeavesNoFilterAndNoSinkBehind) {
  DuiLib::CPaintManagerUI manager;
  manager.Init(parent_);
  auto* control = new CCefBrowserUI();
  manager.InitControls(control);
  control->SetURL(kPage);
  ASSERT_TRUE(control->CreateBrowser(&sink_));
  delete control;  // before the engine has even created the browser
  // A message through the filters would reach the deleted control if it were still listed.
  LRESULT result = 0;
  EXPECT_FALSE(manager.PreMessageHandler(WM_CONTEXTMENU, 0, 0, result));
  Settle();
  sink_.Take();
  auto browsers = korvane::sim::Browsers();
  korvane::sim::Navigate(browsers.back(), 0, u"http://127.0.0.1:8620/later");
  Settle();
  EXPECT_TRUE(sink_.Take().empty()) << "a sink call after its control went away";
}

// A skinned window of the test thread over the login layout, whose placeholder the test drives.
class PlaceholderHost : public DuiLib::WindowImplBase {
 public:
  CWndUI* Placeholder() { return static_cast<CWndUI*>(m_PaintManager.FindControl(u"browserwnd")); }

 protected:
  LPCTSTR GetWindowClassName() const override { return u"Korvane_PlaceholderHost"; }
  DuiLib::CDuiString GetSkinFile() override { return u"login.xml"; }
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override { return CreatePageHostControl(pstrClass); }
  void OnFinalMessage(HWND hwnd) override {
    WindowImplBase::OnFinalMessage(hwnd);
    delete this;
  }
};

TEST_F(PlumbingTest, PlaceholderShowsItsWindowWithTheSkinnedWindowNotWithItself) {
  RegisterTestParentClass();
  auto* host = new PlaceholderHost();
  HWND hostWnd = host->Create(nullptr, u"host", WS_POPUP | WS_VISIBLE, 0, 100, 50, 1200, 800);
  CWndUI* placeholder = host->Placeholder();
  ASSERT_NE(placeholder, nullptr);
  HWND hosted = CreateWindowExW(0, u"KorvaneTestParent", u"hosted", WS_POPUP, 0, 0, 10, 10, hostWnd, nullptr,
                                nullptr, nullptr);
  host->GetPaintManager().UpdateLayout();

  EXPECT_FALSE(placeholder->AttachWindow(nullptr));
  EXPECT_FALSE(Visible(hosted));
  ASSERT_TRUE(placeholder->AttachWindow(hosted));
  const RECT glued = {540, 296, 1120, 696};  // (440, 246) in the window, 580 x 400, on screen
  EXPECT_EQ(Rect(hosted), glued);
  EXPECT_TRUE(Visible(hosted));

  // The container hidden while its window shows: the hosted window still shows.
  placeholder->SetVisible(false);
  EXPECT_TRUE(Visible(hosted));
  placeholder->SetVisible(true);

  // The skinned window hidden: every update hides the hosted window.
  ShowWindow(hostWnd, SW_HIDE);
  placeholder->UpdateWindowPos();
  EXPECT_FALSE(Visible(hosted));
  ShowWindow(hostWnd, SW_SHOW);
  placeholder->UpdateWindowPos();
  EXPECT_TRUE(Visible(hosted));

  // A maximised hosted window is left where it is.
  ShowWindow(hosted, SW_MAXIMIZE);
  RECT maximised = Rect(hosted);
  SetWindowPos(hostWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  placeholder->UpdateWindowPos();
  EXPECT_EQ(Rect(hosted), maximised);
  ShowWindow(hosted, SW_RESTORE);
  placeholder->UpdateWindowPos();
  EXPECT_EQ(Rect(hosted), (RECT{440, 246, 1020, 646}));
  DestroyWindow(hostWnd);
}

}  // namespace
}  // namespace client_testing
