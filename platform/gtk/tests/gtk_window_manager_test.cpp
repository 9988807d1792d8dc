// The GTK display under a window manager (openbox, on an X server of the test's own): what the
// manager does to a window reaches the core as the messages Windows sends, and what the core
// asks for is the manager's own state. The same display without a manager is covered by
// gtk_display_test.cpp.
#include "x_session.h"

#include <platform/gtk_display.h>
#include <platform/surface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

namespace korvane::platform::testing {
namespace {

struct Received {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
};
std::vector<Received> g_received;

const uint32_t kOwnerColour = 0xFFFF0000, kOwnedColour = 0xFF00FF00;

// Owners paint red, owned windows green, so the screen tells which one is on top.
LRESULT CALLBACK TestProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      SurfaceView view;
      uint32_t colour = GetWindow(hwnd, GW_OWNER) ? kOwnedColour : kOwnerColour;
      if (GetDCSurface(dc, &view)) std::fill(view.pixels, view.pixels + view.width * view.height, colour);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SYSCOMMAND:
    case WM_SIZE:
    case WM_SHOWWINDOW:
    case WM_CLOSE:
      g_received.push_back({hwnd, msg, msg == WM_SYSCOMMAND ? (wParam & 0xFFF0) : wParam});
      break;
    case WM_ACTIVATE:
      g_received.push_back({hwnd, msg, LOWORD(wParam)});
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The messages `hwnd` got since the last clear, as (message, wParam) pairs.
std::vector<std::pair<UINT, WPARAM>> Got(HWND hwnd) {
  std::vector<std::pair<UINT, WPARAM>> got;
  for (const auto& r : g_received)
    if (r.hwnd == hwnd) got.emplace_back(r.message, r.wParam);
  return got;
}

bool Has(HWND hwnd, UINT message, WPARAM wParam) {
  auto got = Got(hwnd);
  return std::find(got.begin(), got.end(), std::pair<UINT, WPARAM>{message, wParam}) != got.end();
}

std::string Property(const std::string& xwindow, const char* name) {
  return RunProgram({"xprop", "-id", xwindow, name}).out;
}

bool Xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return RunProgram(args).status == 0;
}

class UnderOpenboxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("LANG", "C", 1);
    ASSERT_TRUE(server.Start()) << "Xvfb did not start";
    ASSERT_TRUE(manager.Start()) << "openbox did not start";
    std::string error;
    display = GtkDisplay::Start(&error).release();
    ASSERT_NE(display, nullptr) << error;
    SetDisplay(display);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TestProc;
    wc.lpszClassName = u"Korvane_ManagedTestWnd";
    RegisterClassExW(&wc);
    wc.lpszClassName = u"Korvane_ManagedOwnedWnd";
    RegisterClassExW(&wc);
  }
  static void TearDownTestSuite() {
    SetDisplay(nullptr);
    delete display;
    display = nullptr;
    manager.Stop();
    server.Stop();
  }
  void SetUp() override { g_received.clear(); }
  void TearDown() override {
    for (HWND h : windows)
      if (IsWindow(h)) DestroyWindow(h);
    SyncWithServer();  // the next test starts with the server done with these windows
  }
  HWND Open(RECT r, HWND owner = nullptr, DWORD style = WS_POPUP | WS_VISIBLE) {
    HWND hwnd = CreateWindowExW(0, owner ? u"Korvane_ManagedOwnedWnd" : u"Korvane_ManagedTestWnd", u"Managed", style,
                                r.left, r.top, r.right - r.left, r.bottom - r.top, owner, nullptr, nullptr, nullptr);
    windows.push_back(hwnd);
    return hwnd;
  }
  // The X window of the first visible window of the class, once it is on screen.
  static std::string Shown(const char* cls) {
    std::string id;
    PumpUntil([&] { return !(id = FindXWindow(cls)).empty() && Geometry(id).viewable; });
    return id;
  }
  static bool At(const std::string& id, RECT r) {
    XGeometry g = Geometry(id);
    return g.viewable && g.x == r.left && g.y == r.top && g.width == r.right - r.left && g.height == r.bottom - r.top;
  }

  static XServer server;
  static WindowManager manager;
  static GtkDisplay* display;
  std::vector<HWND> windows;
};

XServer UnderOpenboxTest::server;
WindowManager UnderOpenboxTest::manager;
GtkDisplay* UnderOpenboxTest::display = nullptr;

// Minimised is iconified: the window keeps its taskbar entry, and the manager's restore (a
// taskbar click, _NET_ACTIVE_WINDOW) and its own iconify come back as Windows sends them.
TEST_F(UnderOpenboxTest, MinimisedIsIconifiedAndTheManagersRestoreAndIconifyArriveAsSystemCommands) {
  RECT r{200, 150, 600, 450};
  HWND hwnd = Open(r);
  std::string id = Shown("Korvane_ManagedTestWnd");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(PumpUntil([&] { return At(id, r); }));

  ShowWindow(hwnd, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(hwnd));
  EXPECT_TRUE(PumpUntil([&] { return Property(id, "WM_STATE").find("Iconic") != std::string::npos; }))
      << Property(id, "WM_STATE");
  EXPECT_NE(Property(id, "_NET_WM_STATE").find("_NET_WM_STATE_HIDDEN"), std::string::npos);
  EXPECT_EQ(Property(id, "_NET_WM_STATE").find("SKIP_TASKBAR"), std::string::npos) << "no taskbar entry";
  EXPECT_FALSE(Geometry(id).viewable);

  g_received.clear();
  ASSERT_TRUE(Xdotool({"windowactivate", id}));
  ASSERT_TRUE(PumpUntil([&] { return !IsIconic(hwnd); })) << "the manager's restore did not reach the window";
  EXPECT_TRUE(Has(hwnd, WM_SYSCOMMAND, SC_RESTORE));
  EXPECT_TRUE(Has(hwnd, WM_SIZE, SIZE_RESTORED));
  EXPECT_TRUE(PumpUntil([&] { return At(id, r); })) << "restored to another place";

  g_received.clear();
  ASSERT_TRUE(Xdotool({"windowminimize", id}));
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(hwnd) != FALSE; })) << "the manager's iconify did not reach the window";
  EXPECT_TRUE(Has(hwnd, WM_SYSCOMMAND, SC_MINIMIZE));
  EXPECT_TRUE(Has(hwnd, WM_SIZE, SIZE_MINIMIZED));

  // Restored by the program, it is shown and active again.
  g_received.clear();
  ShowWindow(hwnd, SW_RESTORE);
  EXPECT_TRUE(PumpUntil([&] { return At(id, r) && Has(hwnd, WM_ACTIVATE, WA_ACTIVE); }));
  EXPECT_EQ(Property(id, "_NET_WM_STATE").find("_NET_WM_STATE_HIDDEN"), std::string::npos);
}

// Maximised is the manager's maximised state, filling the work area a panel leaves; the
// manager's own maximise and restore reach the window.
TEST_F(UnderOpenboxTest, MaximisedIsTheManagersStateAndFillsTheWorkAreaAPanelLeaves) {
  pid_t panel = Spawn({"trayer", "--edge", "bottom", "--height", "40", "--SetDockType", "true", "--SetPartialStrut",
                       "true", "--widthtype", "percent", "--width", "100"});
  ASSERT_GT(panel, 0);
  ASSERT_TRUE(PumpUntil([&] { return display->Screen().workArea.bottom == 1080 - 40; }))
      << "work area " << display->Screen().workArea.bottom;
  RECT r{100, 100, 500, 400};
  HWND hwnd = Open(r, nullptr, WS_POPUP | WS_VISIBLE | WS_THICKFRAME);
  std::string id = Shown("Korvane_ManagedTestWnd");
  ASSERT_FALSE(id.empty());

  ShowWindow(hwnd, SW_MAXIMIZE);
  RECT work{0, 0, 1920, 1080 - 40};
  EXPECT_TRUE(PumpUntil([&] { return At(id, work); }));
  std::string state = Property(id, "_NET_WM_STATE");
  EXPECT_NE(state.find("_NET_WM_STATE_MAXIMIZED_VERT"), std::string::npos) << state;
  EXPECT_NE(state.find("_NET_WM_STATE_MAXIMIZED_HORZ"), std::string::npos) << state;
  EXPECT_EQ(state.find("FULLSCREEN"), std::string::npos) << state;
  RECT got{};
  GetWindowRect(hwnd, &got);
  EXPECT_TRUE(EqualRect(&got, &work)) << got.left << "," << got.top << " " << got.right << "x" << got.bottom;

  OtherClient user;
  g_received.clear();
  ASSERT_TRUE(user.SetMaximized(id, false));
  EXPECT_TRUE(PumpUntil([&] { return !IsZoomed(hwnd) && At(id, r); })) << "the manager's restore";
  EXPECT_TRUE(Has(hwnd, WM_SYSCOMMAND, SC_RESTORE));
  g_received.clear();
  ASSERT_TRUE(user.SetMaximized(id, true));
  EXPECT_TRUE(PumpUntil([&] { return IsZoomed(hwnd) && At(id, work); })) << "the manager's maximise";
  EXPECT_TRUE(Has(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE));
  EXPECT_TRUE(Has(hwnd, WM_SIZE, SIZE_MAXIMIZED));
  StopProcess(panel);
}

// A move by the manager is the window's new place; its close (Alt+F4) asks the window.
TEST_F(UnderOpenboxTest, TheManagersMoveAndCloseReachTheWindow) {
  HWND hwnd = Open(RECT{100, 100, 400, 300});
  std::string id = Shown("Korvane_ManagedTestWnd");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(Xdotool({"windowmove", "--sync", id, "500", "320"}));
  RECT got{};
  EXPECT_TRUE(PumpUntil([&] {
    GetWindowRect(hwnd, &got);
    return got.left == 500 && got.top == 320 && got.right == 800 && got.bottom == 520;
  })) << got.left << "," << got.top;

  ASSERT_TRUE(Xdotool({"windowactivate", "--sync", id}));
  g_received.clear();
  ASSERT_TRUE(Xdotool({"key", "alt+F4"}));
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); })) << "Alt+F4 did not close the window";
  EXPECT_TRUE(Has(hwnd, WM_SYSCOMMAND, SC_CLOSE));
  EXPECT_TRUE(Has(hwnd, WM_CLOSE, 0));
}

// An owned popup stays above its owner and on its rectangle, undecorated, whatever the user
// clicks and however the owner goes and comes back.
TEST_F(UnderOpenboxTest, OwnedPopupsStayAboveTheirOwnerOnTheirRectangle) {
  RECT ownerRect{100, 100, 700, 500}, ownedRect{150, 180, 550, 430};
  HWND owner = Open(ownerRect);
  std::string ownerId = Shown("Korvane_ManagedTestWnd");
  HWND owned = Open(ownedRect, owner, WS_POPUP | WS_VISIBLE);
  std::string ownedId = Shown("Korvane_ManagedOwnedWnd");
  ASSERT_FALSE(ownerId.empty());
  ASSERT_FALSE(ownedId.empty());
  auto onTop = [&] {
    return At(ownedId, ownedRect) && ScreenPixel(300, 300) == (kOwnedColour & 0xFFFFFF) &&
           ScreenPixel(650, 450) == (kOwnerColour & 0xFFFFFF);
  };
  EXPECT_TRUE(PumpUntil(onTop)) << "first show";
  EXPECT_NE(Property(ownedId, "WM_NORMAL_HINTS").find("user specified location"), std::string::npos)
      << "placed by the manager: " << Property(ownedId, "WM_NORMAL_HINTS");
  std::string extents = Property(ownedId, "_NET_FRAME_EXTENTS");
  EXPECT_TRUE(extents.find("not found") != std::string::npos || extents.find("0, 0, 0, 0") != std::string::npos)
      << "decorated: " << extents;

  // Minimised, the owner takes its owned window out of sight with it.
  auto gone = [&] { return !Geometry(ownedId).viewable && !Geometry(ownerId).viewable; };
  struct Step {
    const char* what;
    std::function<void()> act;
  } steps[] = {
      {"a click on the owner", [] { RunProgram({"xdotool", "mousemove", "--sync", "650", "450", "click", "1"}); }},
      {"the owner hidden and shown",
       [&] {
         ShowWindow(owner, SW_HIDE);  // its owned window stays, as on Windows
         EXPECT_TRUE(PumpUntil([&] { return !Geometry(ownerId).viewable; })) << "not hidden";
         ShowWindow(owner, SW_SHOW);
       }},
      {"the owner minimised and restored by the manager",
       [&] {
         ShowWindow(owner, SW_MINIMIZE);
         // Iconified as the manager has it before it is asked to bring the window back.
         EXPECT_TRUE(PumpUntil([&] { return gone() && Property(ownerId, "_NET_WM_STATE").find("HIDDEN") != std::string::npos; }))
             << "not minimised";
         Xdotool({"windowactivate", "--sync", ownerId});
       }},
      {"the owner minimised and restored by the program",
       [&] {
         ShowWindow(owner, SW_MINIMIZE);
         EXPECT_TRUE(PumpUntil(gone)) << "not minimised";
         ShowWindow(owner, SW_RESTORE);
       }},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_TRUE(PumpUntil(onTop)) << step.what;
    EXPECT_TRUE(IsWindowVisible(owned)) << step.what;
  }
}

// The keyboard goes to a newly shown window and to the window the user clicks.
TEST_F(UnderOpenboxTest, FocusGoesToANewlyShownWindowAndToTheOneClicked) {
  HWND first = Open(RECT{100, 100, 500, 400});
  std::string firstId = Shown("Korvane_ManagedTestWnd");
  ASSERT_TRUE(PumpUntil([&] { return Has(first, WM_ACTIVATE, WA_ACTIVE); })) << "the first window";
  g_received.clear();
  HWND second = Open(RECT{800, 100, 1200, 400});
  ASSERT_TRUE(PumpUntil([&] { return Has(second, WM_ACTIVATE, WA_ACTIVE); })) << "the newly shown window";
  EXPECT_TRUE(Has(first, WM_ACTIVATE, WA_INACTIVE));
  g_received.clear();
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", "300", "250", "click", "1"}));
  EXPECT_TRUE(PumpUntil([&] { return Has(first, WM_ACTIVATE, WA_ACTIVE); })) << "the clicked window";
  EXPECT_TRUE(Has(second, WM_ACTIVATE, WA_INACTIVE));
}

// A message box stays above its owner, which the user cannot use while it is up.
TEST_F(UnderOpenboxTest, MessageBoxesStayAboveAndModalToTheirOwner) {
  HWND owner = Open(RECT{100, 100, 900, 700});
  std::string ownerId = Shown("Korvane_ManagedTestWnd");
  ASSERT_FALSE(ownerId.empty());
  std::atomic<bool> above{false};
  std::string boxState, boxOwner;
  std::thread user([&] {
    std::string box = RunProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Question$"}).out;
    box = box.substr(0, box.find('\n'));
    // The window manager has taken the box on once it has its state.
    WaitUntil([&] { return Property(box, "_NET_WM_STATE").find("_NET_WM_STATE_MODAL") != std::string::npos; });
    boxState = Property(box, "_NET_WM_STATE");
    boxOwner = Property(box, "WM_TRANSIENT_FOR");
    // A click on the owner does not bring it over the box. The manager takes requests in order:
    // once it has moved the owner, asked after the click, it has handled the click.
    RunProgram({"xdotool", "mousemove", "--sync", "110", "110", "click", "1"});
    XGeometry before = Geometry(ownerId);
    RunProgram({"xdotool", "windowmove", ownerId, std::to_string(before.x + 1), std::to_string(before.y)});
    WaitUntil([&] { return Geometry(ownerId).x == before.x + 1; });
    XGeometry g = Geometry(box);
    above = ScreenPixel(g.x + g.width / 2, g.y + 5) != (kOwnerColour & 0xFFFFFF);
    RunProgram({"xdotool", "key", "Return"});
  });
  EXPECT_EQ(MessageBoxW(owner, u"Go on?", u"Question", MB_YESNO), IDYES);
  user.join();
  EXPECT_NE(boxState.find("_NET_WM_STATE_MODAL"), std::string::npos) << boxState;
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(ownerId));
  EXPECT_NE(boxOwner.find(hex), std::string::npos) << boxOwner << " is not " << hex;
  EXPECT_TRUE(above) << "the owner came over its box";
}

}  // namespace
}  // namespace korvane::platform::testing
