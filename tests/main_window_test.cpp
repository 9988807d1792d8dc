// The game window: its frame and buttons, the settings and tray menus, the boss key and
// the hide button with their shared flag, and closing back to the login window.
#include "client_test_support.h"

#include "app/AppState.h"
#include "windows/MainWnd.h"

#include <fstream>

namespace client_testing {
namespace {

namespace fs = std::filesystem;

// The tray icon's id, which ClickTray needs to reach the icon the game window added.
const UINT kTrayId = 101;

class MainWindowTest : public ClientTest {
 protected:
  // The client is started only if it is not already running, so OpenGame can also be called after
  // a game window was closed.
  HWND OpenGame() {
    if (!ClientRunning()) StartClient();
    return LogIn();
  }
  int GameBrowser(HWND game) { return BrowserIdIn(BrowserPopupOf(game)); }
  // The result tells whether the Alt+Q hot key was registered and taken; Settle lets the window's
  // reaction run.
  bool PressBossKey() {
    bool taken = display().PressHotKey(MOD_ALT, 'Q');
    Settle();
    return taken;
  }
  // The up message chooses a left click (the default) or a right click, which opens the tray menu.
  void ClickTray(HWND game, UINT upMessage = WM_LBUTTONUP) {
    ASSERT_TRUE(display().ClickTray(game, kTrayId, upMessage));
    Settle();
  }
  // PostMessageW only queues the command, so Settle has to run before any effect can be checked.
  void Command(HWND game, WPARAM wParam) {
    PostMessageW(game, WM_COMMAND, wParam, 0);
    Settle();
  }
};

TEST_F(MainWindowTest, OpensMaximisedWithItsPageOverTheBodyTrayIconAndBossKey) {
  HWND game = OpenGame();
  ASSERT_NE(game, nullptr);
  auto state = State(game);
  EXPECT_TRUE(state.maximized);
  // The maximised window fills the 1920 x 1040 work area.
  EXPECT_EQ(state.rect, (RECT{0, 0, 1920, 1040}));
  EXPECT_EQ(state.threadId, korvane::sim::UiThreadId()) << "the game window lives on the engine's UI thread";
  EXPECT_FALSE(Control(game, u"maxbtn")->IsVisible());
  EXPECT_TRUE(Control(game, u"restorebtn")->IsVisible());

  HWND popup = BrowserPopupOf(game);
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(Visible(popup));
  // The values are 3 and 27 from the top left, and 1920 - 3 = 1917 and 1040 - 3 = 1037 at the
  // bottom right.
  EXPECT_EQ(Rect(popup), (RECT{3, 27, 1917, 1037})) << "the body below the title bar, inset 3 at the sides and bottom";
  EXPECT_EQ(Rect(BrowserWindowIn(popup)), Rect(popup));

  auto icons = display().TrayIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].hwnd, game);
  EXPECT_EQ(icons[0].tip, u"Korvane");
  // Tray clicks arrive at the game window as WM_USER + 1.
  EXPECT_EQ(icons[0].callbackMessage, static_cast<UINT>(WM_USER + 1));
  EXPECT_TRUE(display().HotKeyGrabbed(MOD_ALT, 'Q'));

  // Restoring gives the centred 800 x 572 frame and swaps the buttons back.
  ClickControl(game, u"restorebtn");
  // The restored frame is centred: (1920 - 800) / 2 = 560 and (1040 - 572) / 2 = 234, giving 1360
  // and 806 at the far edges.
  EXPECT_EQ(Rect(game), (RECT{560, 234, 1360, 806}));
  EXPECT_TRUE(Control(game, u"maxbtn")->IsVisible());
  EXPECT_FALSE(Control(game, u"restorebtn")->IsVisible());
  // The same insets apply to the restored frame: 560 + 3, 234 + 27, 1360 - 3 and 806 - 3.
  EXPECT_EQ(Rect(popup), (RECT{563, 261, 1357, 803}));
  ClickControl(game, u"maxbtn");
  EXPECT_TRUE(State(game).maximized);
  ClickControl(game, u"minbtn");
  EXPECT_TRUE(State(game).minimized);
}

TEST_F(MainWindowTest, SettingsMenuOpensAtTheButtonsBottomLeftAndItsItemsAct) {
  HWND game = OpenGame();
  int browser = GameBrowser(game);
  // Picking 0 matches neither item id, so the first opening only records the menu and runs no
  // item.
  display().PickNextMenuItem(0);
  ClickControl(game, u"menubtn");
  auto menus = display().Menus();
  ASSERT_EQ(menus.size(), 1u);
  RECT button = ControlPos(game, u"menubtn");
  // The anchor is the button's bottom-left corner in client coordinates, turned into screen
  // coordinates to compare with where the menu opened.
  POINT anchor{button.left, button.bottom};
  ClientToScreen(game, &anchor);
  EXPECT_EQ(menus[0].point.x, anchor.x);
  EXPECT_EQ(menus[0].point.y, anchor.y);
  EXPECT_EQ(menus[0].owner, game);
  EXPECT_EQ(menus[0].flags, static_cast<UINT>(TPM_RIGHTBUTTON));
  ASSERT_EQ(menus[0].items.size(), 2u);
  EXPECT_EQ(menus[0].items[0].id, 1u);
  EXPECT_EQ(menus[0].items[0].text, u"重新整理");
  EXPECT_EQ(menus[0].items[1].id, 2u);
  EXPECT_EQ(menus[0].items[1].text, u"清除緩存");

  // "清除緩存" wipes without reloading.
  fs::create_directories(cacheDir_ / "GPUCache");
  std::ofstream(cacheDir_ / "GPUCache" / "index").put('x');
  size_t loads = korvane::sim::Loads(browser).size();
  display().PickNextMenuItem(2);
  ClickControl(game, u"menubtn");
  EXPECT_TRUE(fs::is_empty(cacheDir_));
  // The number of loads is unchanged, which proves the cache wipe did not reload the page.
  EXPECT_EQ(korvane::sim::Loads(browser).size(), loads);

  // "重新整理" reloads, bypassing the cache.
  display().PickNextMenuItem(1);
  ClickControl(game, u"menubtn");
  auto after = korvane::sim::Loads(browser);
  ASSERT_EQ(after.size(), loads + 1);
  // The reload is recorded as TT_RELOAD with the cache ignored, unlike the login window's reload
  // after a game closes.
  EXPECT_EQ(after.back().transition, TT_RELOAD);
  EXPECT_TRUE(after.back().ignoreCache);
}

TEST_F(MainWindowTest, CommandThreeMaximisesThePageAndOtherIdsDoNothing) {
  HWND game = OpenGame();
  int browser = GameBrowser(game);
  HWND popup = BrowserPopupOf(game);
  fs::create_directories(cacheDir_);
  std::ofstream(cacheDir_ / "kept").put('x');
  size_t loads = korvane::sim::Loads(browser).size();
  // Ids 1, 2 and 5 carry a high word of 1 here, and none of them acts: there is no reload, no
  // wipe, no maximise and no question.
  for (WPARAM ignored : {WPARAM{4}, WPARAM{0}, MAKEWPARAM(1, 1), MAKEWPARAM(2, 1), MAKEWPARAM(5, 1)}) {
    Command(game, ignored);
    EXPECT_EQ(korvane::sim::Loads(browser).size(), loads) << ignored;
    EXPECT_TRUE(fs::exists(cacheDir_ / "kept")) << ignored;
    EXPECT_FALSE(State(popup).maximized) << ignored;
    EXPECT_TRUE(display().OpenMessageBoxes().empty()) << ignored;
  }
  Command(game, 3);
  EXPECT_TRUE(State(popup).maximized);
  // A maximised page is no longer kept on the placeholder.
  ClickControl(game, u"restorebtn");
  // Once the page is maximised, restoring the window leaves the page maximised.
  EXPECT_TRUE(State(popup).maximized);
}

TEST_F(MainWindowTest, BossKeyHideButtonAndTrayShareTheShownFlag) {
  HWND game = OpenGame();
  // The first press hides, the second shows.
  EXPECT_TRUE(PressBossKey());
  EXPECT_FALSE(Visible(game));
  PressBossKey();
  EXPECT_TRUE(Visible(game));

  // After a tray click hid the window, the first press only clears the flag.
  ClickTray(game);
  EXPECT_FALSE(Visible(game));
  PressBossKey();
  // The tray hid the window without changing the shown flag, so the first press only "hides" an
  // already hidden window and the second press shows it.
  EXPECT_FALSE(Visible(game));
  PressBossKey();
  EXPECT_TRUE(Visible(game));

  // After the hide button, one press shows.
  ClickControl(game, u"hidebtn");
  EXPECT_FALSE(Visible(game));
  // The hide button clears g_bBossKeyShown, which is why a single press then shows the window.
  EXPECT_FALSE(g_bBossKeyShown);
  PressBossKey();
  EXPECT_TRUE(Visible(game));

  // A tray click shows a hidden window and brings a minimised one back at its old size.
  ClickTray(game);
  // The first tray click hides the visible window and the second shows it again.
  ClickTray(game);
  EXPECT_TRUE(Visible(game));
  ClickControl(game, u"minbtn");
  ASSERT_TRUE(State(game).minimized);
  ClickTray(game);
  EXPECT_TRUE(Visible(game));
  EXPECT_FALSE(State(game).minimized);
  // The window comes back maximised, as it was before it was minimised.
  EXPECT_TRUE(State(game).maximized);
  EXPECT_TRUE(g_bBossKeyShown) << "the tray does not touch the flag";
}

TEST_F(MainWindowTest, TheShownFlagIsSharedByGameWindowsAndOutlivesThem) {
  HWND first = OpenGame();
  HWND second = LogIn(u"http://127.0.0.1:8620/game/index?client=1&sid=8");
  // The first window holds Alt+Q; the second's registration fails silently.
  ClickControl(second, u"hidebtn");
  EXPECT_FALSE(Visible(second));
  PressBossKey();  // the flag said hidden: "show" the first, which is already visible
  EXPECT_TRUE(Visible(first));
  PressBossKey();
  EXPECT_FALSE(Visible(first));
  EXPECT_FALSE(Visible(second));
  // After the second press, both windows are hidden and the flag is false.
  EXPECT_FALSE(g_bBossKeyShown);

  // Closed windows leave the flag as it was for the next game window.
  display().AnswerNextMessageBox(IDYES);
  // Two answers are queued, one for each window's question.
  display().AnswerNextMessageBox(IDYES);
  // Command 5, the tray menu's exit item, asks the question, and Yes closes the window.
  Command(first, 5);
  Command(second, 5);
  EXPECT_TRUE(WindowsOfClass(u"Ostrel_MainWnd").empty());
  // Closing the windows releases Alt+Q.
  EXPECT_FALSE(display().HotKeyGrabbed(MOD_ALT, 'Q'));
  HWND third = LogIn(u"http://127.0.0.1:8620/game/index?client=1&sid=9");
  // The flag was left false, so the new window's first press "shows" it, and the second press
  // hides it.
  PressBossKey();
  EXPECT_TRUE(Visible(third));
  EXPECT_TRUE(g_bBossKeyShown);
  PressBossKey();
  EXPECT_FALSE(Visible(third));
}

TEST_F(MainWindowTest, TrayMenuOpensTwentyPixelsAboveTheCursor) {
  HWND game = OpenGame();
  display().SetCursorPos(POINT{1500, 1030});
  display().PickNextMenuItem(0);
  ClickTray(game, WM_RBUTTONUP);
  auto menus = display().Menus();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].point.x, 1500);
  // The menu opens 20 pixels above the cursor: 1030 - 20 = 1010.
  EXPECT_EQ(menus[0].point.y, 1010);
  ASSERT_EQ(menus[0].items.size(), 1u);
  EXPECT_EQ(menus[0].items[0].id, 5u);
  EXPECT_EQ(menus[0].items[0].text, u"退出");
  // Picking 0 runs no item, so the window stays as it was.
  EXPECT_TRUE(Visible(game));
}

TEST_F(MainWindowTest, ClosingAsksThenReturnsToTheReloadedLoginWindowAndASecondLoginWorks) {
  HWND game = OpenGame();
  int loginBrowser = LoginBrowser();
  struct Way {
    const char* name;
    std::function<void(HWND)> close;
  };
  const Way ways[] = {
      {"close button", [&](HWND g) { ClickControl(g, u"closebtn"); }},
      {"Alt+F4", [&](HWND g) { display().PressKey(g, VK_F4, true); }},
      {"tray menu", [&](HWND g) {
         display().PickNextMenuItem(5);
         ClickTray(g, WM_RBUTTONUP);
       }},
  };
  // In the first pass each way is answered No: the game window stays and the login window stays
  // hidden.
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    size_t asked = display().MessageBoxes().size();
    display().AnswerNextMessageBox(IDNO);
    way.close(game);
    Settle();
    auto boxes = display().MessageBoxes();
    ASSERT_EQ(boxes.size(), asked + 1);
    ExpectLeaveGameQuestion(boxes.back(), game);
    EXPECT_TRUE(IsWindow(game));
    EXPECT_FALSE(Visible(LoginWnd()));
  }

  // In the second pass each way is answered Yes and then logs in again, so the next way has a game
  // window to close.
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    int gameBrowser = GameBrowser(game);
    ASSERT_NE(gameBrowser, 0);
    size_t loginLoads = korvane::sim::Loads(loginBrowser).size();
    display().AnswerNextMessageBox(IDYES);
    way.close(game);
    Settle();
    EXPECT_FALSE(IsWindow(game));
    EXPECT_TRUE(WindowsOfClass(u"Ostrel_MainWnd").empty());
    auto browsers = korvane::sim::Browsers();
    EXPECT_EQ(std::count(browsers.begin(), browsers.end(), gameBrowser), 0) << "the game's browser stayed open";
    EXPECT_TRUE(display().TrayIcons().empty());
    EXPECT_TRUE(Visible(LoginWnd()));
    EXPECT_TRUE(Visible(BrowserPopupOf(LoginWnd())));
    auto loads = korvane::sim::Loads(loginBrowser);
    ASSERT_EQ(loads.size(), loginLoads + 1);
    EXPECT_EQ(loads.back().transition, TT_RELOAD);
    // The login page reloads without ignoring the cache.
    EXPECT_FALSE(loads.back().ignoreCache);
    // Logging in again opens a new game window on the new address.
    game = LogIn(u"http://127.0.0.1:8620/game/index?client=1&again=1");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(korvane::sim::Loads(GameBrowser(game)).at(0).url, u"http://127.0.0.1:8620/game/index?client=1&again=1");
  }
  // After the last login, exiting still returns 0 and leaves no windows.
  EXPECT_EQ(ExitClient(), 0);
  EXPECT_TRUE(display().Windows().empty());
}

}  // namespace
}  // namespace client_testing
