// The login window: its frame and browser popup, the minimise-and-wipe button, the closing
// question, popups, and the hand-over to the game window.
#include "client_test_support.h"

#include "app/AppState.h"

#include <fstream>

namespace client_testing {
namespace {

namespace fs = std::filesystem;
using korvane::sim::Page;

// 1200 x 800 centred on the 1920 x 1040 work area; "browserwnd" sits at (440, 246), 580 x 400.
const RECT kLoginRect = {360, 120, 1560, 920};
// The login page's popup sits at "browserwnd"'s offset inside the login window: left 360 + 440 =
// 800, top 120 + 246 = 366, and its 580 x 400 size gives right 1380 and bottom 766.
const RECT kLoginPopupRect = {800, 366, 1380, 766};

using LoginWindowTest = ClientTest;

TEST_F(LoginWindowTest, ComesUpCentredAtItsLayoutSizeAndShowsThePageOnlyOnceLoaded) {
  // With hold set, the login page's load stays pending until ResumeLoad, so the popup can be
  // checked while the page is still loading.
  korvane::sim::AddPage(LoginUrl(), Page{u"登录", 200, {}, 0, {}, /*hold=*/true});
  StartClient();
  HWND login = LoginWnd();
  EXPECT_EQ(Rect(login), kLoginRect);  // created at 1622 x 901, the layout's size applies
  HWND popup = BrowserPopupOf(login);
  ASSERT_NE(popup, nullptr);
  // WS_EX_TOOLWINDOW keeps the popup off the taskbar, so the login window is the only taskbar
  // entry.
  EXPECT_EQ(State(popup).exStyle & WS_EX_TOOLWINDOW, static_cast<DWORD>(WS_EX_TOOLWINDOW));
  EXPECT_FALSE(Visible(popup)) << "the loading notice shows until the page has loaded";

  // Frame 0 is the one Navigate is given for the main frame below, so this finishes the held
  // main-frame load.
  korvane::sim::ResumeLoad(LoginBrowser(), 0);
  Settle();
  EXPECT_TRUE(Visible(popup));
  EXPECT_EQ(Rect(popup), kLoginPopupRect);
  HWND browserWindow = BrowserWindowIn(popup);
  ASSERT_NE(browserWindow, nullptr);
  EXPECT_TRUE(Visible(browserWindow));
  EXPECT_EQ(Rect(browserWindow), kLoginPopupRect) << "the browser fills its popup";
  // The first load recorded for the login browser must be the login address, not some other
  // address loaded first.
  auto loads = korvane::sim::Loads(LoginBrowser());
  ASSERT_FALSE(loads.empty());
  EXPECT_EQ(loads[0].url, LoginUrl());
}

TEST_F(LoginWindowTest, PopupFollowsTheWindowsMovesHidesAndShows) {
  StartClient();
  HWND login = LoginWnd();
  HWND popup = BrowserPopupOf(login);
  // Moving the window to (100, 50) carries the popup with it at the same offset: 100 + 440 = 540
  // and 50 + 246 = 296, with 540 + 580 = 1120 and 296 + 400 = 696.
  display().MoveBySystem(login, RECT{100, 50, 1300, 850});
  Settle();
  EXPECT_EQ(Rect(popup), (RECT{540, 296, 1120, 696}));

  ShowWindow(login, SW_HIDE);
  Settle();
  EXPECT_FALSE(Visible(popup));
  ShowWindow(login, SW_SHOW);
  Settle();
  EXPECT_TRUE(Visible(popup));
  // When the window is shown again, the popup comes back at the moved position, not at the centred
  // one.
  EXPECT_EQ(Rect(popup), (RECT{540, 296, 1120, 696}));
}

TEST_F(LoginWindowTest, FrameMinimiseButtonWipesTheCacheThenMinimises) {
  StartClient();
  fs::create_directories(cacheDir_ / "Cache");
  // A file is written into a subfolder so that is_empty below proves the contents were wiped,
  // while exists proves the folder itself was kept.
  std::ofstream(cacheDir_ / "Cache" / "data_0").put('x');
  ClickControl(LoginWnd(), u"frame_minbtn");
  EXPECT_TRUE(fs::exists(cacheDir_));
  EXPECT_TRUE(fs::is_empty(cacheDir_));
  EXPECT_TRUE(State(LoginWnd()).minimized);
}

TEST_F(LoginWindowTest, ClosingAsksAndOnlyYesEndsTheProgram) {
  StartClient();
  HWND login = LoginWnd();
  struct Way {
    const char* name;
    std::function<void()> close;
  };
  // The last two ways aim at the popup rather than the login window, so each one must reach the
  // login window's question instead of closing the popup.
  const Way ways[] = {
      {"close button", [&] { ClickControl(login, u"frame_closebtn"); }},
      {"Alt+F4", [&] { display().PressKey(login, VK_F4, /*alt=*/true); }},
      {"window system", [&] { display().RequestClose(login); }},
      // The page's own window never closes: what is asked of it is asked of its owner.
      {"Alt+F4 in the page", [&] { display().PressKey(BrowserPopupOf(login), VK_F4, /*alt=*/true); }},
      {"window system on the page", [&] { display().RequestClose(BrowserPopupOf(login)); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    // Boxes are counted before each way so that each way must add exactly one question.
    size_t asked = display().MessageBoxes().size();
    // The answer is queued before the close, because the question is modal and blocks until it is
    // answered.
    display().AnswerNextMessageBox(IDNO);
    way.close();
    Settle();
    auto boxes = display().MessageBoxes();
    ASSERT_EQ(boxes.size(), asked + 1);
    ExpectLeaveGameQuestion(boxes.back(), login);
    EXPECT_TRUE(IsWindow(login));
    EXPECT_TRUE(Visible(login));
    // Answering No leaves both the login window and its popup alive, so the next way still has
    // something to close.
    EXPECT_TRUE(IsWindow(BrowserPopupOf(login)));
  }
  // Alt+F4 answered yes ends the program like the others.
  display().AnswerNextMessageBox(IDYES);
  display().PressKey(login, VK_F4, true);
  // A Yes ends the client with exit code 0.
  EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(LoginWindowTest, PopupsOfTheLoginPageGoToTheSystemBrowserWhenTheyAreWebAddresses) {
  StartClient();
  const struct {
    std::u16string url;
    bool opened;
  } cases[] = {
      {u"https://pay.example.com/order?id=1", true},
      {u"http://127.0.0.1:8620/help", true},
      {u"HTTP://Example.com/", true},
      {u"file:///etc/passwd", false},
      {u"javascript:alert(1)", false},
      {u"/yy/krvn/other", false},
      {u"mailto:someone@example.com", false},
      {u"http://", false},
  };
  // Each case also checks that the number of browsers has not changed, so no case, opened or
  // refused, creates a browser inside the client.
  size_t browsers = korvane::sim::Browsers().size();
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.url));
    size_t before = display().ShellRequests().size();
    korvane::sim::PopupRequest popup;
    popup.url = c.url;
    korvane::sim::OpenPopup(LoginBrowser(), 0, popup);
    Settle();
    auto requests = display().ShellRequests();
    ASSERT_EQ(requests.size(), before + (c.opened ? 1 : 0));
    if (c.opened) {
      EXPECT_EQ(requests.back().file, c.url);
      EXPECT_EQ(requests.back().verb, u"open");
      // No owner window is given and the show flag is SW_SHOW, so the system browser opens on its
      // own.
      EXPECT_EQ(requests.back().hwnd, nullptr);
      EXPECT_EQ(requests.back().show, SW_SHOW);
    }
    EXPECT_EQ(korvane::sim::Browsers().size(), browsers) << "a popup opened inside the client";
  }
}

// Matching is a case-sensitive substring search for "client=1": "client=10" and a path segment
// hand over, while "Client=1" and "client=2" do not.
TEST_F(LoginWindowTest, AnAddressWithTheMarkerInAnyFrameHandsOverToTheGameWindow) {
  const struct {
    std::u16string url;
    bool subFrame;
    bool handsOver;
  } cases[] = {
      {u"http://127.0.0.1:8620/game/index?client=1", false, true},
      {u"http://127.0.0.1:8620/game/index?sid=4&client=10", false, true},
      {u"http://127.0.0.1:8620/client=1/index", false, true},
      {u"http://127.0.0.1:8620/side/next?client=1", true, true},
      {u"http://127.0.0.1:8620/game/index?Client=1", false, false},
      {u"http://127.0.0.1:8620/game/index?client=2", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.url));
    // Each case resets the simulation, then sets the renderer entry and the login page again
    // before the client starts.
    korvane::sim::Reset();
    korvane::sim::SetRendererEntry([] { return WinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWDEFAULT); });
    korvane::sim::AddPage(LoginUrl(), Page{u"登录", 200, {{u"side", u"http://127.0.0.1:8620/side"}}});
    // gameUrl is cleared so that the check below can only see the address from this case.
    CAppState::GetInstance()->gameUrl.Empty();
    StartClient();
    HWND login = LoginWnd();
    int loginBrowser = LoginBrowser();
    CefRefPtr<CefBrowser> browser = korvane::sim::Browser(loginBrowser);
    // A sub-frame case navigates the "side" frame by its identifier, and 0 stands for the main
    // frame.
    int64 frame = c.subFrame ? browser->GetFrame("side")->GetIdentifier() : 0;
    korvane::sim::Navigate(loginBrowser, frame, c.url);
    Settle();

    auto games = WindowsOfClass(u"Ostrel_MainWnd");
    if (c.handsOver) {
      ASSERT_EQ(games.size(), 1u);
      EXPECT_EQ(U8(CAppState::GetInstance()->gameUrl.GetData()), U8(c.url));
      EXPECT_FALSE(Visible(login));
      EXPECT_TRUE(Visible(games[0]));
      EXPECT_TRUE(State(games[0]).maximized);
      EXPECT_EQ(State(games[0]).title, u"Korvane");
      int gameBrowser = BrowserIdIn(BrowserPopupOf(games[0]));
      ASSERT_NE(gameBrowser, 0);
      EXPECT_EQ(korvane::sim::Loads(gameBrowser).at(0).url, c.url);
      // On hand-over, StopLoad is called exactly once on the login browser, and its main frame
      // keeps the login address.
      EXPECT_EQ(korvane::sim::StopLoadCalls(loginBrowser), 1);
      // The login browser keeps the login page and never runs the game.
      EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString16(), LoginUrl());
    } else {
      EXPECT_TRUE(games.empty());
      EXPECT_TRUE(Visible(login));
      // An address that does not match leaves the login browser's load untouched.
      EXPECT_EQ(korvane::sim::StopLoadCalls(loginBrowser), 0);
    }
    // The client exits with code 0 and leaves no windows, so the next case starts from nothing.
    EXPECT_EQ(ExitClient(), 0);
    EXPECT_TRUE(display().Windows().empty());
  }
}

// Every hand-over opens a new window, even while an earlier game window is still open.
TEST_F(LoginWindowTest, EveryHandOverOpensOneMoreGameWindow) {
  StartClient();
  HWND first = LogIn(u"http://127.0.0.1:8620/game/index?client=1&sid=1");
  HWND second = LogIn(u"http://127.0.0.1:8620/game/index?client=1&sid=2");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // gameUrl holds the most recent hand-over's address.
  EXPECT_EQ(U8(CAppState::GetInstance()->gameUrl.GetData()), "http://127.0.0.1:8620/game/index?client=1&sid=2");
  EXPECT_FALSE(Visible(LoginWnd()));
}

}  // namespace
}  // namespace client_testing
