// Default processing: close, system commands, hit testing, track sizes, Alt+F4.
#include "test_support.h"
#include "windows_sequences.h"

namespace korvane::platform::testing {
namespace {


// Checks what the platform's default window processing does with messages a test window leaves
// unhandled: closing, system commands, hit testing, minimum and maximum track sizes, Alt+F4 and
// keeping text and icons. Each test builds a window with CreateTestWindow. An optional handler
// returns a value to claim a message, or std::nullopt to let default processing run. An optional
// log records messages except those in its ignore list. Results are read back through the Win32
// query calls, by comparing the log with named sequences, and through display(), the test
// display's own record of the window.
class DefWindowProcTest : public PlatformTest {};

TEST_F(DefWindowProcTest, CloseDestroysTheWindow) {
  // The ignore list keeps creation-time messages out of the log, so only what WM_CLOSE sets off is
  // compared.
  HWND hwnd = CreateTestWindow({.log = &log, .ignore = {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}});
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  // Take returns the recorded messages and empties the log for the next check.
  EXPECT_EQ(log.Take(), Seq(kCloseDestroys));
  EXPECT_FALSE(IsWindow(hwnd));
}

// Only the bits above the low four pick a WM_SYSCOMMAND; each command is also sent with values up
// to 0xF or'ed in and must act like the plain one, while SC_KEYMENU is the case where nothing
// closes, minimises or maximises.
TEST_F(DefWindowProcTest, SystemCommandsIgnoreTheLowFourBits) {
  struct Case {
    WPARAM command;
    bool closed, minimized, maximized;
  } cases[] = {
      {SC_CLOSE, true, false, false},     {SC_CLOSE | 0x1, true, false, false}, {SC_CLOSE | 0xF, true, false, false},
      {SC_MINIMIZE, false, true, false},  {SC_MINIMIZE | 2, false, true, false},
      {SC_MAXIMIZE, false, false, true},  {SC_MAXIMIZE | 2, false, false, true},
      {SC_KEYMENU, false, false, false},
  };
  for (const auto& c : cases) {
    // A new window for each case, since SC_CLOSE destroys it and a minimised or maximised state
    // would carry into the next case.
    HWND hwnd = CreateTestWindow({.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE});
    SendMessageW(hwnd, WM_SYSCOMMAND, c.command, 0);
    // The command is streamed in hex into each failure message to show which case failed.
    EXPECT_EQ(!IsWindow(hwnd), c.closed) << std::hex << c.command;
    EXPECT_EQ(static_cast<bool>(IsIconic(hwnd)), c.minimized) << std::hex << c.command;
    EXPECT_EQ(static_cast<bool>(IsZoomed(hwnd)), c.maximized) << std::hex << c.command;
    // Windows closed by their case are already gone.
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }
}

TEST_F(DefWindowProcTest, RestoreCommandUndoesMaximise) {
  HWND hwnd = CreateTestWindow({.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, .x = 5, .y = 6, .width = 300, .height = 200});
  // SC_RESTORE must return to the rectangle held before SC_MAXIMIZE, here left 5 and width 300.
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  RECT r{};
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_FALSE(IsZoomed(hwnd));
}

TEST_F(DefWindowProcTest, CloseCommandCanBeRefusedByTheWindow) {
  // The handler claims WM_CLOSE by returning 0, so default processing never destroys the window
  // even though SC_CLOSE still delivered WM_CLOSE.
  HWND hwnd = CreateTestWindow({.log = &log,
                                .handler = [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
                                  if (msg == WM_CLOSE) return 0;  // asked, and said no
                                  return std::nullopt;
                                },
                                .ignore = {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}});
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(log.Take(), Seq(kSystemClose));
  EXPECT_TRUE(IsWindow(hwnd));
}

TEST_F(DefWindowProcTest, HitTestAnswersClientInsideTheWindow) {
  // The window spans screen x and y 100 to 149 and MAKELPARAM packs screen x low and y high;
  // (100,149) is its first column and last row, while x 150 is one past the right edge and so gets
  // HTNOWHERE.
  HWND hwnd = CreateTestWindow({.x = 100, .y = 100, .width = 50, .height = 50});
  EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(120, 120)), HTCLIENT);
  EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(100, 149)), HTCLIENT);
  EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(150, 120)), HTNOWHERE);
  EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(20, 20)), HTNOWHERE);
}

TEST_F(DefWindowProcTest, MinimumTrackSizeFromTheWindowLimitsResizing) {
  HWND hwnd = CreateTestWindow({.style = WS_OVERLAPPEDWINDOW,
                                .width = 900,
                                .height = 700,
                                .handler = [](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
                                  if (msg == WM_GETMINMAXINFO) {
                                    // The handler raises the minimum track size to 800x572 and
                                    // returns 0 so its values stand.
                                    reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{800, 572};
                                    return 0;
                                  }
                                  return std::nullopt;
                                }});
  // WS_OVERLAPPEDWINDOW has a sizing border, so the asked 300x300 is raised to the 800x572
  // minimum.
  SetWindowPos(hwnd, nullptr, 0, 0, 300, 300, SWP_NOZORDER | SWP_NOMOVE);
  RECT r{};
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.right - r.left, 800);
  EXPECT_EQ(r.bottom - r.top, 572);
  // A window without a sizing border is placed as asked.
  HWND popup = CreateTestWindow({.style = WS_POPUP});
  // The popup has no sizing border, so the track size does not apply and a 3x3 request stays 3
  // wide.
  SetWindowPos(popup, nullptr, 0, 0, 3, 3, SWP_NOZORDER | SWP_NOMOVE);
  GetWindowRect(popup, &r);
  EXPECT_EQ(r.right - r.left, 3);
}

TEST_F(DefWindowProcTest, DefaultMinMaxInfoDescribesTheWorkArea) {
  // The screen is 1280x800 and the work area starts 30 rows down, so a maximised window should
  // fill 1280 by 800-30=770 placed at y 30.
  display().SetScreen(ScreenInfo{{0, 0, 1280, 800}, {0, 30, 1280, 800}});
  MINMAXINFO mmi{};
  HWND hwnd = CreateTestWindow({.handler = [&](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    // The handler copies the structure as it sees it; returning nullopt leaves the default values
    // in force.
    if (msg == WM_GETMINMAXINFO) mmi = *reinterpret_cast<MINMAXINFO*>(lParam);
    return std::nullopt;
  }});
  ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  EXPECT_EQ(mmi.ptMaxSize.x, 1280);
  EXPECT_EQ(mmi.ptMaxSize.y, 770);
  EXPECT_EQ(mmi.ptMaxPosition.y, 30);
  EXPECT_EQ(mmi.ptMinTrackSize.x, GetSystemMetrics(SM_CXMINTRACK));
  RECT r{};
  GetWindowRect(hwnd, &r);
  // The maximised window runs from the work area's top at 30 to the screen bottom at 800.
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.bottom, 800);
}

TEST_F(DefWindowProcTest, AltF4BecomesTheCloseCommand) {
  HWND hwnd = CreateTestWindow({.log = &log,
                                .handler = [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
                                  if (msg == WM_CLOSE) return 0;
                                  return std::nullopt;
                                },
                                .ignore = {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}});
  // Alt+F4 is turned into a close command that reaches the handler as WM_CLOSE; the handler
  // refuses it, so the window stays and still logs the plain F4 press.
  display().PressKey(hwnd, VK_F4, /*alt=*/true);
  display().PressKey(hwnd, VK_F4, /*alt=*/false);  // F4 alone does nothing
  Pump();
  // 115 is VK_F4: without Alt the key arrives only as WM_KEYDOWN and WM_KEYUP, with no close.
  EXPECT_EQ(log.Take(), Seq(kAltF4, Log{"WM_KEYDOWN 115", "WM_KEYUP 115"}));
}

TEST_F(DefWindowProcTest, SetTextAndIconsAreKept) {
  HWND hwnd = CreateTestWindow({});
  // WM_SETTEXT takes a char16_t string and returns TRUE; the length then counts 3 characters.
  EXPECT_TRUE(SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"abc")));
  EXPECT_EQ(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0), 3);
  // The icon handle is an arbitrary value that is only stored and handed back, never used as an
  // icon.
  HICON icon = reinterpret_cast<HICON>(static_cast<uintptr_t>(0x99));
  // WM_SETICON returns the previous small icon, none yet, so 0.
  EXPECT_EQ(SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon)), 0);
  EXPECT_EQ(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(icon));
  // The test display's record of the window holds the same icon.
  EXPECT_EQ(display().Window(hwnd)->icon, icon);
}

}  // namespace
}  // namespace korvane::platform::testing
