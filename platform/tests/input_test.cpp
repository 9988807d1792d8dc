// Input from the display: hit testing, client and non-client mouse messages, capture,
// drags by the window system, keys and text.
#include "test_support.h"
#include "windows_sequences.h"

namespace korvane::platform::testing {
namespace {


// Feeds input through the test display (clicks, button presses, moves, wheel, keys, typed text,
// drags and close requests) and checks what the window's procedure receives once Pump has
// dispatched the queue. Skinned builds the shared test window: a borderless popup whose handler
// answers WM_NCHITTEST itself, so caption, sizing corner and client area are decided by that
// handler. Its log ignores creation, painting, position and capture noise, so only input messages
// are compared. A caption or border press only records a pending drag; the test then finishes it
// through the display and pumps, and the window's rectangle is checked afterwards.
class InputTest : public PlatformTest {
 protected:
  // A 200x100 window at (50,60) whose top 27 rows are its caption and whose bottom-right
  // corner is a sizing border.
  HWND Skinned(MessageLog* log) {
    return CreateTestWindow({.style = WS_POPUP | WS_VISIBLE,
                             .x = 50,
                             .y = 60,
                             .width = 200,
                             .height = 100,
                             .log = log,
                             .handler = [](HWND hwnd, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
                               if (msg != WM_NCHITTEST) return std::nullopt;
                               // WM_NCHITTEST carries screen coordinates; casting each word to
                               // short keeps negative coordinates negative.
                               POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                               ScreenToClient(hwnd, &pt);
                               // Client x 194 to 199 and y 94 to 99, the last 6 columns and rows,
                               // form the sizing corner.
                               if (pt.x >= 194 && pt.y >= 94) return HTBOTTOMRIGHT;
                               return pt.y < 27 ? HTCAPTION : HTCLIENT;
                             },
                             .ignore = {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_NCHITTEST,
                                        WM_PAINT, WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED,
                                        WM_CAPTURECHANGED}});
  }
};

TEST_F(InputTest, ClickInTheClientAreaGivesClientMessagesInClientCoordinates) {
  HWND hwnd = Skinned(&log);
  // (30,40) is below the 27-row caption, so client messages arrive; with the window at (50,60) the
  // cursor ends at screen (80,100).
  display().Click(hwnd, POINT{30, 40});
  Pump();
  EXPECT_EQ(log.Take(), (Log{"WM_MOUSEMOVE 30,40", "WM_LBUTTONDOWN 30,40", "WM_LBUTTONUP 30,40"}));
  POINT cursor{};
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, 80);
  EXPECT_EQ(cursor.y, 100);
}

TEST_F(InputTest, CaptionPressStartsTheWindowSystemsMove) {
  HWND hwnd = Skinned(&log);
  // (10,10) lies in the caption, so only a non-client press arrives (hit 2 is HTCAPTION) and a
  // window-system drag is left pending.
  display().PressButton(hwnd, POINT{10, 10});
  Pump();
  EXPECT_EQ(log.Take(), (Log{"WM_NCLBUTTONDOWN hit=2"}));
  auto drag = display().PendingDrag();
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->hwnd, hwnd);
  EXPECT_EQ(drag->hitCode, HTCAPTION);
  // The drag's start is the press point in screen coordinates: 50+10 and 60+10.
  EXPECT_EQ(drag->start.x, 60);
  EXPECT_EQ(drag->start.y, 70);
  // Ending at (160,20) moves the window by +100,-50, so left 50+100=150 and top 60-50=10 with the
  // width unchanged.
  ASSERT_TRUE(display().FinishDrag(POINT{160, 20}));
  Pump();
  RECT r{};
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.left, 150);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(display().Window(hwnd)->rect.left, 150);
}

TEST_F(InputTest, BorderPressStartsTheWindowSystemsResize) {
  HWND hwnd = Skinned(&log);
  // (198,98) falls in the sizing corner.
  display().PressButton(hwnd, POINT{198, 98});
  Pump();
  auto drag = display().PendingDrag();
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->hitCode, HTBOTTOMRIGHT);
  // Dragging the corner 50 right and 20 down grows 200x100 to 250x120.
  display().FinishDrag(POINT{drag->start.x + 50, drag->start.y + 20});
  Pump();
  RECT r{};
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.right - r.left, 250);
  EXPECT_EQ(r.bottom - r.top, 120);
}

TEST_F(InputTest, CaptureSendsEveryMouseMessageToTheCapturingWindow) {
  HWND hwnd = Skinned(&log);
  MessageLog otherLog;
  HWND other = CreateTestWindow({.style = WS_POPUP | WS_VISIBLE, .x = 300, .y = 60, .log = &otherLog});
  SetCapture(hwnd);
  EXPECT_EQ(GetCapture(), hwnd);
  // The other window starts at x 300 and ours at 50, so its (5,5) is our client (305-50, 5) =
  // (255,5).
  display().MoveMouse(other, POINT{5, 5});  // over the other window, 255 pixels right of ours
  // While captured, the press reaches our window as WM_LBUTTONDOWN even over the caption.
  display().PressButton(hwnd, POINT{10, 10});  // in the caption, but captured: a client message
  Pump();
  EXPECT_EQ(log.Take(), (Log{"WM_MOUSEMOVE 255,5", "WM_LBUTTONDOWN 10,10"}));
  ReleaseCapture();
  // After ReleaseCapture, a move over the other window reaches the other window.
  otherLog.Clear();
  display().MoveMouse(other, POINT{5, 5});
  Pump();
  EXPECT_EQ(otherLog.Take(), (Log{"WM_MOUSEMOVE 5,5"}));
  DestroyWindow(other);
}

TEST_F(InputTest, DisabledWindowsGetNoInput) {
  HWND hwnd = Skinned(&log);
  EnableWindow(hwnd, FALSE);
  // Clearing after EnableWindow drops whatever disabling logged, so only input would show.
  log.Clear();
  display().Click(hwnd, POINT{30, 40});
  display().PressKey(hwnd, 'A', false, u"a");
  Pump();
  EXPECT_EQ(log.Take(), Log{});
  EnableWindow(hwnd, TRUE);
  log.Clear();
  display().Click(hwnd, POINT{30, 40});
  Pump();
  // Once enabled again, the click gives the move, down and up messages.
  EXPECT_EQ(log.Take().size(), 3u);
}

TEST_F(InputTest, TranslateMessageTypesTheKeysText) {
  HWND hwnd = Skinned(&log);
  // PressKey with text u"a" makes TranslateMessage add WM_CHAR 97 between key down and up;
  // TypeText adds one WM_CHAR per character with no key messages.
  display().PressKey(hwnd, 'A', false, u"a");
  display().TypeText(hwnd, u"游戏");  // an input method's commit
  Pump();
  EXPECT_EQ(log.Take(), (Log{"WM_KEYDOWN 65", "WM_CHAR 97", "WM_KEYUP 65", "WM_CHAR 28216", "WM_CHAR 25103"}));
}

TEST_F(InputTest, KeysGoToTheFocusedChild) {
  HWND hwnd = Skinned(&log);
  MessageLog childLog;
  HWND child = CreateTestWindow({.style = WS_CHILD | WS_VISIBLE, .parent = hwnd, .log = &childLog});
  SetFocus(child);
  childLog.Clear();
  log.Clear();
  // A key sent at the parent goes to the focused child; the parent logs nothing.
  display().PressKey(hwnd, VK_RETURN);
  Pump();
  EXPECT_EQ(childLog.Take(), (Log{"WM_KEYDOWN 13", "WM_KEYUP 13"}));
  EXPECT_EQ(log.Take(), Log{});
  DestroyWindow(child);
}

TEST_F(InputTest, WheelCarriesTheDeltaAndScreenCoordinates) {
  MSG msg{};
  HWND hwnd = Skinned(&log);
  // The wheel message is read straight from the queue: the wParam high word is the signed delta,
  // and the lParam holds screen coordinates 50+30 and 60+40 rather than client ones.
  display().Wheel(hwnd, POINT{30, 40}, -120);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE));
  EXPECT_EQ(static_cast<short>(HIWORD(msg.wParam)), -120);
  EXPECT_EQ(LOWORD(msg.lParam), 80);
  EXPECT_EQ(HIWORD(msg.lParam), 100);
}

TEST_F(InputTest, CloseRequestAndSystemMovesReachTheOwnerThread) {
  HWND hwnd = Skinned(&log);
  // A move by the window system takes effect on the window's own thread when Pump runs.
  display().MoveBySystem(hwnd, RECT{1, 2, 301, 202});
  Pump();
  RECT r{};
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.bottom - r.top, 200);
  // The handler does not claim WM_CLOSE, so the close request runs through close and on to
  // destruction.
  display().RequestClose(hwnd);
  Pump();
  EXPECT_EQ(log.Take(), Seq(kSystemClose, kDestroy));
  EXPECT_FALSE(IsWindow(hwnd));
}

}  // namespace
}  // namespace korvane::platform::testing
