// ShowWindow and SetWindowPos: the messages each sends, in order, and the states that result.
#include "test_support.h"
#include "windows_sequences.h"

#include <functional>

namespace korvane::platform::testing {
namespace {


class WindowPosTest : public PlatformTest {
 protected:
  // A resizable window 800x572 at (560,254), hidden or visible, with a clean log.
  HWND Frame(bool visible) {
    HWND hwnd = CreateTestWindow({.style = WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0),
                                  .x = 560,
                                  .y = 254,
                                  .width = 800,
                                  .height = 572,
                                  .log = &log});
    // Creation messages are dropped so that a case's log begins with its own call. The frame's
    // rectangle is {560, 254, 1360, 826}.
    log.Clear();
    return hwnd;
  }
  static RECT Rect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
  }
};

TEST_F(WindowPosTest, ShowWindowSequences) {
  struct Case {
    const char* what;
    bool visible;
    int cmd;
    BOOL result;
    Log messages;
  } cases[] = {
      {"show a hidden window", false, SW_SHOW, FALSE,
       {"WM_SHOWWINDOW 1", "WM_WINDOWPOSCHANGING show", "WM_WINDOWPOSCHANGED show"}},
      {"show a shown window", true, SW_SHOW, TRUE, {}},
      {"hide a shown window", true, SW_HIDE, TRUE,
       {"WM_SHOWWINDOW 0", "WM_WINDOWPOSCHANGING hide", "WM_WINDOWPOSCHANGED hide"}},
      {"hide a hidden window", false, SW_HIDE, FALSE, {}},
      {"show normal a hidden window", false, SW_SHOWNORMAL, FALSE,
       {"WM_SHOWWINDOW 1", "WM_WINDOWPOSCHANGING show", "WM_WINDOWPOSCHANGED show"}},
      {"show without activation", false, SW_SHOWNOACTIVATE, FALSE,
       {"WM_SHOWWINDOW 1", "WM_WINDOWPOSCHANGING show", "WM_WINDOWPOSCHANGED show"}},
      {"maximise a hidden window", false, SW_SHOWMAXIMIZED, FALSE,
       Seq(kMaximizeHidden, Log{"WM_MOVE 0,0", "WM_SIZE SIZE_MAXIMIZED 1920x1040"})},
      {"maximise a shown window", true, SW_SHOWMAXIMIZED, TRUE,
       Seq(kMaximizeShown, Log{"WM_MOVE 0,0", "WM_SIZE SIZE_MAXIMIZED 1920x1040"})},
      {"minimise a shown window", true, SW_MINIMIZE, TRUE,
       {"WM_WINDOWPOSCHANGING", "?WM_GETMINMAXINFO", "WM_NCCALCSIZE", "WM_WINDOWPOSCHANGED",
        "WM_MOVE -32000,-32000", "WM_SIZE SIZE_MINIMIZED 0x0"}},
      {"restore a normal shown window", true, SW_RESTORE, TRUE, {}},
  };
  // Each case builds its own frame and destroys it, so no state carries over between cases.
  for (const auto& c : cases) {
    HWND hwnd = Frame(c.visible);
    // ShowWindow's result is whether the window was visible before. That is why every case
    // starting hidden expects FALSE and every case starting shown expects TRUE.
    EXPECT_EQ(ShowWindow(hwnd, c.cmd), c.result) << c.what;
    // Showing or hiding a window already in that state logs nothing. Minimising logs the
    // -32000,-32000 placement and a 0x0 size.
    EXPECT_TRUE(SequenceIs(log.Take(), c.messages)) << c.what;
    DestroyWindow(hwnd);
  }
}

TEST_F(WindowPosTest, MaximiseFillsTheWorkAreaAndRestoreReturnsToTheNormalRect) {
  HWND hwnd = Frame(true);
  // Maximised, the window takes the 1920x1040 work area. The expected client size equals the whole
  // rectangle, so no frame border is subtracted here.
  ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(hwnd));
  RECT r = Rect(hwnd), work{0, 0, 1920, 1040};
  EXPECT_TRUE(EqualRect(&r, &work));
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 1920);
  EXPECT_EQ(client.bottom, 1040);
  log.Clear();

  // The result is TRUE because the window is visible. The restore returns to the normal rectangle
  // kept from before maximising: 800x572 at 560,254, or {560, 254, 1360, 826}.
  EXPECT_TRUE(ShowWindow(hwnd, SW_RESTORE));
  EXPECT_TRUE(SequenceIs(log.Take(), Seq(kRestoreMaximized, Log{"WM_MOVE 560,254", "WM_SIZE SIZE_RESTORED 800x572"})));
  EXPECT_FALSE(IsZoomed(hwnd));
  r = Rect(hwnd);
  RECT normal{560, 254, 1360, 826};
  EXPECT_TRUE(EqualRect(&r, &normal));
}

TEST_F(WindowPosTest, RestoringAMinimisedWindowReturnsToWhatItWasBefore) {
  HWND hwnd = Frame(true);
  ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  // Minimised from the maximised state, the window keeps that state, so SW_RESTORE maximises it
  // again with the full maximise sequence.
  ShowWindow(hwnd, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(hwnd));
  EXPECT_FALSE(IsZoomed(hwnd));
  EXPECT_TRUE(IsWindowVisible(hwnd));  // minimised is still visible
  log.Clear();
  ShowWindow(hwnd, SW_RESTORE);
  EXPECT_TRUE(SequenceIs(log.Take(), Seq(kMaximizeShown, Log{"WM_MOVE 0,0", "WM_SIZE SIZE_MAXIMIZED 1920x1040"})));
  EXPECT_TRUE(IsZoomed(hwnd));
  EXPECT_FALSE(IsIconic(hwnd));

  // From a normal window, minimise and restore give the normal rectangle back.
  ShowWindow(hwnd, SW_RESTORE);
  // After the restore to normal, a minimise and restore round trip ends at the normal rectangle.
  ShowWindow(hwnd, SW_MINIMIZE);
  ShowWindow(hwnd, SW_RESTORE);
  RECT r = Rect(hwnd), normal{560, 254, 1360, 826};
  EXPECT_TRUE(EqualRect(&r, &normal));
}

TEST_F(WindowPosTest, MinimisingAHiddenWindowShowsIt) {
  HWND hwnd = Frame(false);
  // The result is FALSE because the window was hidden; minimising also shows it.
  EXPECT_FALSE(ShowWindow(hwnd, SW_MINIMIZE));
  EXPECT_TRUE(SequenceIs(log.Take(), Seq(kShowMinimizedHidden)));
  EXPECT_TRUE(IsIconic(hwnd));
}

TEST_F(WindowPosTest, MaximisedSizeFollowsTheWindowsMinMaxAnswer) {
  HWND hwnd = CreateTestWindow({.style = WS_OVERLAPPEDWINDOW,
                                .width = 800,
                                .height = 600,
                                .handler = [](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
                                  // Answering with position 10,20 and size 1000x700 replaces the
                                  // work-area default and gives {10, 20, 1010, 720}.
                                  if (msg == WM_GETMINMAXINFO) {
                                    auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
                                    mmi->ptMaxPosition = POINT{10, 20};
                                    mmi->ptMaxSize = POINT{1000, 700};
                                    return 0;
                                  }
                                  return std::nullopt;
                                }});
  ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  RECT r = Rect(hwnd), expected{10, 20, 1010, 720};
  EXPECT_TRUE(EqualRect(&r, &expected));
}

TEST_F(WindowPosTest, SetWindowPosSequencesAndFlags) {
  struct Case {
    const char* what;
    int x, y, cx, cy;
    UINT flags;
    Log messages;
    RECT rect;
    bool visible;
  } cases[] = {
      {"move and size", 10, 20, 900, 600, SWP_NOZORDER,
       Seq(kResize, Log{"WM_MOVE 10,20", "WM_SIZE SIZE_RESTORED 900x600"}),
       {10, 20, 910, 620},
       false},
      {"move only", 10, 20, 0, 0, SWP_NOZORDER | SWP_NOSIZE,
       {"WM_WINDOWPOSCHANGING", "WM_WINDOWPOSCHANGED", "WM_MOVE 10,20"},
       {10, 20, 810, 592},
       false},
      {"size only", 0, 0, 900, 600, SWP_NOZORDER | SWP_NOMOVE,
       Seq(kResize, Log{"WM_SIZE SIZE_RESTORED 900x600"}),
       {560, 254, 1460, 854},
       false},
      {"same place and size", 560, 254, 800, 572, SWP_NOZORDER,
       {"WM_WINDOWPOSCHANGING", "WM_WINDOWPOSCHANGED"},
       {560, 254, 1360, 826},
       false},
      {"show sends no WM_SHOWWINDOW", 0, 0, 0, 0, SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW,
       {"WM_WINDOWPOSCHANGING show", "WM_WINDOWPOSCHANGED show"},
       {560, 254, 1360, 826},
       true},
      {"the frame changed", 0, 0, 0, 0, SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED,
       {"WM_WINDOWPOSCHANGING", "WM_NCCALCSIZE", "WM_WINDOWPOSCHANGED"},
       {560, 254, 1360, 826},
       false},
      {"below the minimum track size", 0, 0, 50, 10, SWP_NOZORDER | SWP_NOMOVE,
       Seq(kResize, Log{"WM_SIZE SIZE_RESTORED 136x39"}),
       {560, 254, 696, 293},
       false},
  };
  // Worked rectangles from the 800x572 frame at 560,254: move only keeps the size and gives {10,
  // 20, 810, 592}; size only keeps the origin and gives {560, 254, 1460, 854}; 50x10 is raised to
  // 136x39 and gives {560, 254, 696, 293}. Same place and size sends neither WM_MOVE nor WM_SIZE.
  for (const auto& c : cases) {
    HWND hwnd = Frame(false);
    // The frame starts hidden, so only the SWP_SHOWWINDOW case ends visible.
    EXPECT_TRUE(SetWindowPos(hwnd, nullptr, c.x, c.y, c.cx, c.cy, c.flags)) << c.what;
    EXPECT_TRUE(SequenceIs(log.Take(), c.messages)) << c.what;
    RECT r = Rect(hwnd);
    EXPECT_TRUE(EqualRect(&r, &c.rect)) << c.what << ": " << r.left << "," << r.top << "," << r.right << ","
                                        << r.bottom;
    EXPECT_EQ(static_cast<bool>(IsWindowVisible(hwnd)), c.visible) << c.what;
    DestroyWindow(hwnd);
  }
}

TEST_F(WindowPosTest, HideFlagHidesWithoutShowWindowMessage) {
  HWND hwnd = Frame(true);
  // Hiding through SetWindowPos logs the same kHideShown as the hide before destruction.
  EXPECT_TRUE(SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW));
  EXPECT_EQ(log.Take(), Seq(kHideShown));
  EXPECT_FALSE(IsWindowVisible(hwnd));
}

TEST_F(WindowPosTest, HandlingWindowPosChangedYourselfSuppressesSizeAndMove) {
  MessageLog own;
  // Uses a separate log, not the fixture's. Returning 0 keeps WM_WINDOWPOSCHANGED from
  // DefWindowProcW, which is what produces WM_SIZE and WM_MOVE, so neither appears.
  HWND hwnd = CreateTestWindow({.log = &own, .handler = [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
                                  if (msg == WM_WINDOWPOSCHANGED) return 0;
                                  return std::nullopt;
                                }});
  // Drops the creation messages.
  own.Clear();
  SetWindowPos(hwnd, nullptr, 5, 5, 50, 50, SWP_NOZORDER);
  EXPECT_TRUE(SequenceIs(own.Take(), Log{"WM_WINDOWPOSCHANGING", "?WM_GETMINMAXINFO", "WM_NCCALCSIZE",
                                         "WM_WINDOWPOSCHANGED"}));
  DestroyWindow(hwnd);
}

TEST_F(WindowPosTest, AChildIsVisibleOnlyUnderVisibleAncestors) {
  HWND top = CreateTestWindow({.style = WS_POPUP});
  // child and grandchild carry WS_VISIBLE but top is hidden. IsWindowVisible stays false until
  // every ancestor is shown, so the style bit alone does not decide it.
  HWND child = CreateTestWindow({.style = WS_CHILD | WS_VISIBLE, .parent = top});
  HWND grandchild = CreateTestWindow({.style = WS_CHILD | WS_VISIBLE, .parent = child});
  EXPECT_FALSE(IsWindowVisible(grandchild));
  EXPECT_TRUE(GetWindowLongW(grandchild, GWL_STYLE) & WS_VISIBLE);
  ShowWindow(top, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(grandchild));
  ShowWindow(child, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(grandchild));
  // The headless display's own visible flag follows the same rule.
  EXPECT_FALSE(display().Window(grandchild)->visible);
}

TEST_F(WindowPosTest, AnotherThreadsWindowIsPlacedOnItsOwnThread) {
  WindowThread other;
  DWORD placedOn = 0;
  HWND hwnd = other.Call<HWND>([&] {
    return CreateTestWindow({.handler = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (msg == WM_WINDOWPOSCHANGED) placedOn = GetCurrentThreadId();
      return std::nullopt;
    }});
  });
  // This thread calls on the other thread's window. The placement runs on the owning thread, as
  // placedOn records, and the result is FALSE because the window was hidden.
  EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
  EXPECT_EQ(placedOn, other.Id());
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(SetWindowPos(hwnd, nullptr, 7, 8, 9, 10, SWP_NOZORDER));
  // 9x10 at 7,8 gives right 16 and bottom 18; the default popup is not raised to any minimum size.
  RECT r = Rect(hwnd), expected{7, 8, 16, 18};
  EXPECT_TRUE(EqualRect(&r, &expected));
  // DestroyWindow must run on the owning thread, and Run waits for it to finish.
  other.Run([&] { DestroyWindow(hwnd); });
}

TEST_F(WindowPosTest, TheDisplayMirrorsTheCore) {
  HWND hwnd = Frame(false);
  ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  // The display's record carries visibility, maximised state, rectangle and class name. After
  // DestroyWindow it has no record for the handle.
  auto state = display().Window(hwnd);
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->visible);
  EXPECT_TRUE(state->maximized);
  EXPECT_EQ(state->rect.right, 1920);
  EXPECT_EQ(state->className, u"KorvaneTestWnd");
  DestroyWindow(hwnd);
  EXPECT_FALSE(display().Window(hwnd));
}

// A window shown or put in a new state with activation takes the keyboard (the display is told
// by the window's count of activations); the no-activate forms, a hide and a move do not.
TEST_F(WindowPosTest, ShowsThatActivateAreCountedForTheDisplay) {
  struct Case {
    const char* what;
    bool visible;
    std::function<void(HWND)> act;
    bool activates;
  } cases[] = {
      {"SW_SHOW", false, [](HWND h) { ShowWindow(h, SW_SHOW); }, true},
      {"SW_SHOWNORMAL", false, [](HWND h) { ShowWindow(h, SW_SHOWNORMAL); }, true},
      {"SW_SHOWMAXIMIZED", false, [](HWND h) { ShowWindow(h, SW_SHOWMAXIMIZED); }, true},
      {"SW_RESTORE of a minimised window", true,
       [](HWND h) {
         ShowWindow(h, SW_MINIMIZE);
         ShowWindow(h, SW_RESTORE);
       },
       true},
      {"SW_SHOWNA", false, [](HWND h) { ShowWindow(h, SW_SHOWNA); }, false},
      {"SW_SHOWNOACTIVATE", false, [](HWND h) { ShowWindow(h, SW_SHOWNOACTIVATE); }, false},
      {"SW_MINIMIZE", true, [](HWND h) { ShowWindow(h, SW_MINIMIZE); }, false},
      {"SW_HIDE", true, [](HWND h) { ShowWindow(h, SW_HIDE); }, false},
      {"SW_SHOW of a shown window", true, [](HWND h) { ShowWindow(h, SW_SHOW); }, false},
      {"SWP_SHOWWINDOW", false, [](HWND h) { SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW); }, true},
      {"SWP_SHOWWINDOW | SWP_NOACTIVATE", false,
       [](HWND h) { SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE); },
       false},
      {"a move", true, [](HWND h) { SetWindowPos(h, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }, false},
  };
  for (const Case& c : cases) {
    HWND hwnd = Frame(c.visible);
    // Only a change in the count matters, so activations during creation of a visible frame do not
    // count against the case.
    unsigned before = display().Window(hwnd)->activations;
    c.act(hwnd);
    EXPECT_EQ(display().Window(hwnd)->activations != before, c.activates) << c.what;
    DestroyWindow(hwnd);
  }
  // A child window is never activated: its top-level window is.
  HWND parent = Frame(true);
  HWND child = CreateTestWindow({.style = WS_CHILD, .parent = parent});
  ShowWindow(child, SW_SHOW);
  EXPECT_EQ(display().Window(child)->activations, 0u);
  // Destroying the parent also destroys the child.
  DestroyWindow(parent);
}

}  // namespace
}  // namespace korvane::platform::testing
