// Window creation and destruction: the messages, their order, owners and parents, threads.
#include "test_support.h"
#include "windows_sequences.h"

namespace korvane::platform::testing {
namespace {


class WindowLifecycleTest : public PlatformTest {};

TEST_F(WindowLifecycleTest, CreationSendsNcCreateCalcSizeCreateSizeMove) {
  // A borderless popup's client area equals its window, so WM_SIZE reports 100x50 and WM_MOVE
  // reports the client origin 10,20. Without WS_VISIBLE nothing is shown.
  HWND hwnd = CreateTestWindow({.style = WS_POPUP, .x = 10, .y = 20, .width = 100, .height = 50, .log = &log});
  ASSERT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(log.Take(), Seq(kCreate, Log{"WM_SIZE SIZE_RESTORED 100x50", "WM_MOVE 10,20"}));
  EXPECT_FALSE(IsWindowVisible(hwnd));
}

TEST_F(WindowLifecycleTest, MessageOnlyWindowTakesMessagesButIsNeverShown) {
  // WS_VISIBLE is requested but has no effect under HWND_MESSAGE. The creation messages are left
  // out of the log so that the only entry is the posted message.
  HWND hwnd = CreateTestWindow({.style = WS_VISIBLE, .parent = HWND_MESSAGE, .log = &log,
                                .ignore = {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}});
  ASSERT_NE(hwnd, nullptr);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  // A message-only window reports no parent, and the headless display does not list it.
  EXPECT_EQ(GetParent(hwnd), nullptr);
  EXPECT_FALSE(display().Window(hwnd).has_value());
  PostMessageW(hwnd, WM_USER + 7, 1, 2);
  Pump();
  // WM_USER + 7 is not in Describe's name table, so it appears as hex.
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"0x0407"}));
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(WindowLifecycleTest, ResizableWindowIsCreatedAtLeastAtItsMinimumTrackSize) {
  // Asked for 10x10, the resizable frame is raised to the system's minimum tracking size, while a
  // popup with the same request keeps its 10 pixels.
  HWND hwnd = CreateTestWindow({.style = WS_OVERLAPPEDWINDOW, .width = 10, .height = 10});
  RECT r{};
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXMINTRACK));
  EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYMINTRACK));
  HWND popup = CreateTestWindow({.style = WS_POPUP, .width = 10, .height = 10});
  GetWindowRect(popup, &r);
  EXPECT_EQ(r.right - r.left, 10);
}

TEST_F(WindowLifecycleTest, VisibleStyleShowsTheWindowAfterCreation) {
  HWND hwnd = CreateTestWindow({.style = WS_POPUP | WS_VISIBLE, .log = &log});
  // The window is shown only after creation finishes, so kShowHidden follows the creation and
  // placement messages and the style bit stays set.
  EXPECT_EQ(log.Take(), Seq(kCreate, Log{"WM_SIZE SIZE_RESTORED 100x100", "WM_MOVE 0,0"}, kShowHidden));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE);
}

TEST_F(WindowLifecycleTest, CreateStructCarriesTheCreationArguments) {
  // Captured by reference and filled inside the handler, which runs within the CreateWindowExW
  // call because WM_CREATE is sent during creation.
  CREATESTRUCTW seen{};
  std::u16string seenName;
  int marker = 0;
  HWND hwnd = CreateTestWindow({.style = WS_POPUP,
                                .exStyle = WS_EX_TOOLWINDOW,
                                .x = 1,
                                .y = 2,
                                .width = 3,
                                .height = 4,
                                .title = u"Korvane",
                                .handler = [&](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
                                  if (msg == WM_CREATE) {
                                    seen = *reinterpret_cast<CREATESTRUCTW*>(lParam);
                                    // lpszName points into data belonging to the creation call, so
                                    // the text is copied while WM_CREATE is being handled.
                                    seenName = seen.lpszName;
                                    marker = 1;
                                  }
                                  return std::nullopt;
                                }});
  ASSERT_TRUE(hwnd);
  // marker shows that WM_CREATE reached the handler, so the zeros of an untouched seen cannot pass
  // as results.
  ASSERT_EQ(marker, 1);
  EXPECT_EQ(seen.x, 1);
  EXPECT_EQ(seen.y, 2);
  EXPECT_EQ(seen.cx, 3);
  EXPECT_EQ(seen.cy, 4);
  EXPECT_EQ(static_cast<DWORD>(seen.style), static_cast<DWORD>(WS_POPUP));
  EXPECT_EQ(seen.dwExStyle, static_cast<DWORD>(WS_EX_TOOLWINDOW));
  EXPECT_EQ(seenName, u"Korvane");
  EXPECT_EQ(GetWindowLongW(hwnd, GWL_EXSTYLE), WS_EX_TOOLWINDOW);
}

TEST_F(WindowLifecycleTest, DefaultPositionAndSizeDependOnTheKindOfWindow) {
  struct Case {
    DWORD style;
    RECT expected;
  } cases[] = {
      // Overlapped windows get a place and three quarters of the work area; popups get zeros.
      {WS_OVERLAPPED | WS_CAPTION, {26, 26, 26 + 1440, 26 + 780}},
      {WS_POPUP, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // With x as CW_USEDEFAULT the y of 99 is ignored, and with width as CW_USEDEFAULT the height
    // of 5 is ignored. For the overlapped case, three quarters of the 1920x1040 work area is
    // 1440x780; a popup gets a zero rectangle.
    HWND hwnd = CreateTestWindow({.style = c.style, .x = CW_USEDEFAULT, .y = 99, .width = CW_USEDEFAULT, .height = 5});
    RECT r{};
    GetWindowRect(hwnd, &r);
    EXPECT_TRUE(EqualRect(&r, &c.expected)) << std::hex << c.style << ": " << std::dec << r.left << "," << r.top
                                            << " " << r.right << "," << r.bottom;
    DestroyWindow(hwnd);
  }
}

TEST_F(WindowLifecycleTest, ParentArgumentIsTheParentOfChildrenAndTheOwnerOfPopups) {
  HWND top = CreateTestWindow({.style = WS_POPUP, .x = 100, .y = 50, .width = 400, .height = 300});
  HWND child = CreateTestWindow({.style = WS_CHILD, .x = 10, .y = 5, .width = 20, .height = 20, .parent = top});
  HWND popup = CreateTestWindow({.style = WS_POPUP, .parent = child});

  EXPECT_EQ(GetAncestor(child, GA_PARENT), top);
  EXPECT_EQ(GetWindow(child, GW_OWNER), nullptr);
  EXPECT_TRUE(IsChild(top, child));
  // An owned window's owner is the top-level window of the one named at creation.
  EXPECT_EQ(GetWindow(popup, GW_OWNER), top);
  EXPECT_EQ(GetAncestor(popup, GA_PARENT), nullptr);
  EXPECT_FALSE(IsChild(top, popup));

  // The child's origin 10,5 inside the borderless top at 100,50 gives screen 110,55. Client point
  // 1,1 then maps to 111,56, and back into top's client area to 11,6.
  RECT r{};
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.top, 55);
  POINT pt{1, 1};
  ClientToScreen(child, &pt);
  EXPECT_EQ(pt.x, 111);
  EXPECT_EQ(pt.y, 56);
  ScreenToClient(top, &pt);
  EXPECT_EQ(pt.x, 11);
  EXPECT_EQ(pt.y, 6);
}

TEST_F(WindowLifecycleTest, ChildWithoutParentAndUnknownClassFail) {
  SetLastError(0);
  // Whether the refusal comes before or after WM_NCCREATE, the Instance is freed, either by
  // CreateTestWindow or at WM_NCDESTROY.
  EXPECT_EQ(CreateTestWindow({.style = WS_CHILD}), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"korvanetestwnd";  // class names ignore case
  // The test class is already registered, so this differently cased name clashes. Only the error
  // code is checked, not the return value.
  RegisterClassExW(&wc);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
}

TEST_F(WindowLifecycleTest, CreateReturningMinusOneDestroysTheWindow) {
  // Returning -1 from WM_CREATE makes CreateWindowExW return null after tearing the window down.
  // The WM_NCDESTROY in that teardown frees the test Instance.
  HWND hwnd = CreateTestWindow({.log = &log, .handler = [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
                                  if (msg == WM_CREATE) return -1;
                                  return std::nullopt;
                                }});
  EXPECT_EQ(hwnd, nullptr);
  EXPECT_EQ(log.Take(), Seq(kCreateRefused));
}

TEST_F(WindowLifecycleTest, NcCreateReturningFalseSendsOnlyNcDestroy) {
  // The procedure stores the instance before the handler refuses WM_NCCREATE, so the lone
  // WM_NCDESTROY is still logged and frees it.
  HWND hwnd = CreateTestWindow({.log = &log, .handler = [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
                                  if (msg == WM_NCCREATE) return FALSE;
                                  return std::nullopt;
                                }});
  EXPECT_EQ(hwnd, nullptr);
  EXPECT_EQ(log.Take(), Seq(kNcCreateRefused));
}

TEST_F(WindowLifecycleTest, DestroyGoesOwnedFirstThenDestroyDownAndNcDestroyUp) {
  // Creation and placement messages are ignored so that only destruction is logged.
  std::vector<UINT> ignore = {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SHOWWINDOW, WM_NCCREATE,
                              WM_NCCALCSIZE,        WM_CREATE,           WM_SIZE,       WM_MOVE};
  HWND owner = CreateTestWindow({.name = "owner", .log = &log, .ignore = ignore});
  HWND a = CreateTestWindow({.name = "a", .style = WS_CHILD, .parent = owner, .log = &log, .ignore = ignore});
  CreateTestWindow({.name = "a1", .style = WS_CHILD, .parent = a, .log = &log, .ignore = ignore});
  CreateTestWindow({.name = "b", .style = WS_CHILD, .parent = owner, .log = &log, .ignore = ignore});
  CreateTestWindow({.name = "owned", .style = WS_POPUP, .parent = owner, .log = &log, .ignore = ignore});

  ASSERT_TRUE(DestroyWindow(owner));
  // The owned popup is destroyed completely first. WM_DESTROY then goes parent before child in
  // creation order (owner, a, a1, b), and WM_NCDESTROY comes back children first (a1, a, b,
  // owner).
  EXPECT_EQ(log.Take(), (Log{"owned: WM_DESTROY", "owned: WM_NCDESTROY", "owner: WM_DESTROY", "a: WM_DESTROY",
                             "a1: WM_DESTROY", "b: WM_DESTROY", "a1: WM_NCDESTROY", "a: WM_NCDESTROY",
                             "b: WM_NCDESTROY", "owner: WM_NCDESTROY"}));
  EXPECT_FALSE(IsWindow(owner));
  EXPECT_FALSE(IsWindow(a));
}

TEST_F(WindowLifecycleTest, ChildrenStillExistDuringTheParentsDestroy) {
  HWND child = nullptr;
  bool childAlive = false;
  HWND parent = CreateTestWindow({.handler = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // IsWindow is asked during the parent's WM_DESTROY, before any child is torn down.
    if (msg == WM_DESTROY) childAlive = IsWindow(child);
    return std::nullopt;
  }});
  child = CreateTestWindow({.style = WS_CHILD, .parent = parent});
  DestroyWindow(parent);
  EXPECT_TRUE(childAlive);
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(WindowLifecycleTest, DestroyingAVisibleWindowHidesItFirst) {
  // The window starts visible, so destruction hides it first and kHideShown precedes kDestroy.
  HWND hwnd = CreateTestWindow({.style = WS_POPUP | WS_VISIBLE, .log = &log});
  log.Clear();
  DestroyWindow(hwnd);
  EXPECT_EQ(log.Take(), Seq(kHideShown, kDestroy));
}

TEST_F(WindowLifecycleTest, DestroyWindowOfAnotherThreadsWindowFails) {
  WindowThread other;
  // The other thread owns this window, so destroying it from this thread fails and it must be
  // destroyed back on its own thread.
  HWND hwnd = other.Call<HWND>([] { return CreateTestWindow({}); });
  SetLastError(0);
  EXPECT_FALSE(DestroyWindow(hwnd));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_TRUE(other.Call<BOOL>([&] { return DestroyWindow(hwnd); }));
}

TEST_F(WindowLifecycleTest, DestroyReachesOwnedAndChildWindowsOfOtherThreads) {
  // The list is passed as ignore to every window. The log is shared by windows of both threads,
  // which MessageLog's mutex allows.
  std::vector<UINT> only = {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SHOWWINDOW, WM_NCCREATE,
                            WM_NCCALCSIZE,        WM_CREATE,           WM_SIZE,       WM_MOVE};
  HWND owner = CreateTestWindow({.name = "owner", .log = &log, .ignore = only});
  WindowThread other;
  DWORD otherId = other.Id();
  DWORD destroyedOn[2] = {};
  // owner belongs to this thread and is given as parent, so the popup is owned across threads. The
  // handlers record which thread runs their WM_DESTROY.
  HWND owned = other.Call<HWND>([&] {
    return CreateTestWindow({.name = "owned",
                             .parent = owner,
                             .log = &log,
                             .handler = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
                               if (msg == WM_DESTROY) destroyedOn[0] = GetCurrentThreadId();
                               return std::nullopt;
                             },
                             .ignore = only});
  });
  HWND child = other.Call<HWND>([&] {
    return CreateTestWindow({.name = "child",
                             .style = WS_CHILD,
                             .parent = owner,
                             .log = &log,
                             .handler = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
                               if (msg == WM_DESTROY) destroyedOn[1] = GetCurrentThreadId();
                               return std::nullopt;
                             },
                             .ignore = only});
  });
  ASSERT_TRUE(owned && child);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);

  ASSERT_TRUE(DestroyWindow(owner));
  // Destruction reaches the other thread's windows in the same order as the single-thread case:
  // the owned window first, then WM_DESTROY down and WM_NCDESTROY up.
  EXPECT_EQ(log.Take(), (Log{"owned: WM_DESTROY", "owned: WM_NCDESTROY", "owner: WM_DESTROY", "child: WM_DESTROY",
                             "child: WM_NCDESTROY", "owner: WM_NCDESTROY"}));
  // Each window hears of its end on the thread that owns it.
  EXPECT_EQ(destroyedOn[0], otherId);
  EXPECT_EQ(destroyedOn[1], otherId);
  EXPECT_FALSE(IsWindow(owned));
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(WindowLifecycleTest, ThreadThatEndsDestroysItsWindows) {
  HWND hwnd = nullptr;
  {
    // Leaving the scope runs the WindowThread destructor, which quits the loop and joins the
    // thread. The window it owned ends with the thread and logs kDestroy into the fixture log,
    // which outlives it.
    WindowThread other;
    hwnd = other.Call<HWND>([&] {
      return CreateTestWindow(
          {.log = &log, .ignore = {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}});
    });
    ASSERT_TRUE(IsWindow(hwnd));
  }
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(log.Take(), Seq(kDestroy));
  // Messages for the gone thread's window fail as for any dead window.
  EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 0);
}

TEST_F(WindowLifecycleTest, WindowLongValuesAndText) {
  HWND hwnd = CreateTestWindow({.style = WS_POPUP, .exStyle = WS_EX_TOOLWINDOW, .title = u"one"});
  // The pointer is put back before anything else is dispatched to the window, because TestProc
  // reads its Instance from this slot on every message.
  LONG_PTR own = SetWindowLongPtrW(hwnd, GWLP_USERDATA, 1234);  // the test class keeps its pointer here
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 1234);
  EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, own), 1234);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), static_cast<DWORD>(WS_POPUP));
  // SetWindowLongW returns the previous value, the WS_EX_TOOLWINDOW given at creation.
  EXPECT_EQ(SetWindowLongW(hwnd, GWL_EXSTYLE, WS_EX_LAYERED), WS_EX_TOOLWINDOW);
  EXPECT_EQ(GetWindowLongW(hwnd, GWL_EXSTYLE), WS_EX_LAYERED);

  EXPECT_TRUE(SetWindowTextW(hwnd, u"Korvane-登录"));
  WCHAR buf[32];
  // "Korvane-" is 8 UTF-16 units and the two CJK characters are one unit each, so the length is
  // 10.
  EXPECT_EQ(GetWindowTextW(hwnd, buf, 32), 10);
  EXPECT_EQ(std::u16string(buf), u"Korvane-登录");
  EXPECT_EQ(GetWindowTextW(hwnd, buf, 4), 3);  // cut to fit, terminated
  EXPECT_EQ(std::u16string(buf), u"Kor");
  EXPECT_EQ(display().Window(hwnd)->title, u"Korvane-登录");
  WCHAR cls[64];
  // "KorvaneTestWnd" is 14 characters.
  EXPECT_EQ(GetClassNameW(hwnd, cls, 64), 14);
  EXPECT_EQ(std::u16string(cls), u"KorvaneTestWnd");
}

TEST_F(WindowLifecycleTest, InvalidHandlesGiveTheFailureResult) {
  HWND dead = CreateTestWindow({});
  DestroyWindow(dead);
  HWND bogus = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
  // A destroyed handle, an arbitrary value and null must all give each call's failure result.
  // SetLastError(0) makes sure the error code checked comes from this round.
  for (HWND h : {dead, bogus, static_cast<HWND>(nullptr)}) {
    RECT r{};
    POINT pt{};
    SetLastError(0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(GetWindowRect(h, &r));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(GetClientRect(h, &r));
    EXPECT_FALSE(ClientToScreen(h, &pt));
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_FALSE(SetWindowPos(h, nullptr, 0, 0, 1, 1, SWP_NOZORDER));
    EXPECT_FALSE(IsWindowVisible(h));
    EXPECT_FALSE(IsIconic(h));
    EXPECT_FALSE(IsZoomed(h));
    EXPECT_EQ(GetWindowLongW(h, GWL_STYLE), 0);
    EXPECT_EQ(SendMessageW(h, WM_USER, 0, 0), 0);
    if (h) {
      EXPECT_FALSE(PostMessageW(h, WM_USER, 0, 0));  // null posts to the thread, as on Windows
    }
    EXPECT_FALSE(DestroyWindow(h));
    EXPECT_FALSE(SetWindowTextW(h, u"x"));
    EXPECT_EQ(GetParent(h), nullptr);
  }
  HWND hwnd = CreateTestWindow({});
  // A live window with a null RECT pointer fails with a different error code.
  EXPECT_FALSE(GetWindowRect(hwnd, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
}  // namespace korvane::platform::testing
