// The GTK display on an X server of the test's own: windows where the core puts them,
// their pixels, input from the X server, and the services, driven with xdotool.
// Longer than most tests' files: every test here records through one window procedure and its
// list of received messages (the session-bus tests too, in processes of their own); the
// window manager's part has a file of its own.
#include "tray_watcher.h"
#include "x_session.h"

#include <platform/gtk_display.h>
#include <platform/surface.h>
#include <shellapi.h>

#include <gtest/gtest.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace korvane::platform::testing {
namespace {

struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Received> g_received;

const UINT kTrayMessage = WM_USER + 1;

// Left half red, right half blue; a 30-pixel caption band at the top.
LRESULT CALLBACK TestProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      SurfaceView view;
      if (GetDCSurface(dc, &view))
        for (int y = 0; y < view.height; ++y)
          for (int x = 0; x < view.width; ++x) view.pixels[y * view.width + x] = x < view.width / 2 ? 0xFFFF0000 : 0xFF0000FF;
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_NCHITTEST: {
      POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ScreenToClient(hwnd, &pt);
      return pt.y < 30 ? HTCAPTION : HTCLIENT;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_HOTKEY:
    case WM_COMMAND:
    case kTrayMessage:
      g_received.push_back({msg, wParam, lParam});
      return 0;
    case WM_SYSCOMMAND:  // recorded, and carried out
    case WM_NCLBUTTONDOWN:
      g_received.push_back({msg, wParam, lParam});
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool Got(UINT message) {
  for (const auto& r : g_received)
    if (r.message == message) return true;
  return false;
}

class GtkDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("LANG", "C", 1);  // English button labels and mnemonics in the message boxes
    ASSERT_TRUE(server.Start()) << "Xvfb did not start";
    std::string error;
    display = GtkDisplay::Start(&error).release();
    ASSERT_NE(display, nullptr) << error;
    SetDisplay(display);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TestProc;
    wc.lpszClassName = u"Korvane_ScreenTestWnd";
    RegisterClassExW(&wc);
    wc.lpszClassName = u"Korvane_OwnedTestWnd";
    RegisterClassExW(&wc);
  }
  static void TearDownTestSuite() {
    SetDisplay(nullptr);
    delete display;
    display = nullptr;
    server.Stop();
  }
  void SetUp() override { g_received.clear(); }
  void TearDown() override {
    for (HWND h : windows)
      if (IsWindow(h)) DestroyWindow(h);
    SyncWithServer();  // the next test starts with the server done with these windows
  }
  HWND Open(int x, int y, int w, int h, const char16_t* cls = u"Korvane_ScreenTestWnd", DWORD exStyle = 0,
            HWND owner = nullptr) {
    HWND hwnd = CreateWindowExW(exStyle, cls, u"Screen test", WS_POPUP | WS_VISIBLE, x, y, w, h, owner, nullptr,
                                nullptr, nullptr);
    windows.push_back(hwnd);
    return hwnd;
  }
  static std::string XWindowOf(const std::string& cls) {
    std::string id;
    PumpUntil([&] { return !(id = FindXWindow(cls)).empty(); });
    return id;
  }
  static bool Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return RunProgram(args).status == 0;
  }

  static XServer server;
  static GtkDisplay* display;
  std::vector<HWND> windows;
};

XServer GtkDisplayTest::server;
GtkDisplay* GtkDisplayTest::display = nullptr;

TEST_F(GtkDisplayTest, WindowsShowWhereTheCoreHasThemWithTheirPixels) {
  HWND hwnd = Open(100, 120, 300, 200, u"Korvane_ScreenTestWnd", WS_EX_TOOLWINDOW);
  std::string id = XWindowOf("Korvane_ScreenTestWnd");
  ASSERT_FALSE(id.empty());
  XGeometry g;
  ASSERT_TRUE(PumpUntil([&] {
    g = Geometry(id);
    return g.viewable && g.x == 100 && g.y == 120 && g.width == 300 && g.height == 200;
  })) << g.x << "," << g.y << " " << g.width << "x" << g.height;
  EXPECT_NE(RunProgram({"xprop", "-id", id, "_NET_WM_STATE"}).out.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos);

  // What the server shows is what the window painted.
  auto painted = display->Surface(hwnd);
  ASSERT_TRUE(painted);
  int w = 0, h = 0;
  std::vector<uint32_t> shot;
  ASSERT_TRUE(PumpUntil([&] {
    shot = Screenshot(id, &w, &h);
    return shot.size() == 300u * 200u && shot[10] == 0xFF0000;
  }));
  for (auto [x, y] : {std::pair{10, 10}, {149, 100}, {150, 100}, {299, 199}})
    EXPECT_EQ(shot[static_cast<size_t>(y * 300 + x)], painted->pixels[static_cast<size_t>(y * 300 + x)] & 0xFFFFFF)
        << x << "," << y;

  // Moves, minimising, maximising to the work area.
  SetWindowPos(hwnd, nullptr, 400, 300, 320, 240, SWP_NOZORDER);
  EXPECT_TRUE(PumpUntil([&] {
    g = Geometry(id);
    return g.x == 400 && g.y == 300 && g.width == 320 && g.height == 240;
  }));
  ShowWindow(hwnd, SW_MINIMIZE);
  EXPECT_TRUE(PumpUntil([&] { return !Geometry(id).viewable; }));
  ShowWindow(hwnd, SW_MAXIMIZE);
  ScreenInfo screen = display->Screen();
  EXPECT_TRUE(PumpUntil([&] {
    g = Geometry(id);
    return g.viewable && g.x == screen.workArea.left && g.width == screen.workArea.right - screen.workArea.left;
  })) << g.viewable << " " << g.x << "," << g.y << " " << g.width << "x" << g.height << " work "
      << screen.workArea.right << "x" << screen.workArea.bottom;
}

TEST_F(GtkDisplayTest, OwnedWindowsStayAboveTheirOwners) {
  HWND owner = Open(100, 100, 400, 300);
  std::string ownerId = XWindowOf("Korvane_ScreenTestWnd");
  Open(150, 150, 200, 100, u"Korvane_OwnedTestWnd", 0, owner);
  std::string ownedId = XWindowOf("Korvane_OwnedTestWnd");
  ASSERT_FALSE(ownerId.empty());
  ASSERT_FALSE(ownedId.empty());
  // The owner shows again (it is raised as it maps); its owned window comes back above it.
  ShowWindow(owner, SW_HIDE);
  PumpUntil([&] { return !Geometry(ownerId).viewable; });
  ShowWindow(owner, SW_SHOW);
  auto above = [&] {
    auto order = StackingOrder();
    auto a = std::find(order.begin(), order.end(), ownerId), b = std::find(order.begin(), order.end(), ownedId);
    return a != order.end() && b != order.end() && b > a;
  };
  EXPECT_TRUE(PumpUntil([&] { return Geometry(ownerId).viewable && above(); }));
}

// Without a window manager nothing iconifies a window. A window hidden and shown again before
// the server reports the hide (a busy display, a server that is slow to answer) gets that
// report while it is shown, which GDK takes for an iconify: it is none, and the window stays.
TEST_F(GtkDisplayTest, AHideReportedAfterTheNextShowDoesNotMinimise) {
  HWND hwnd = Open(100, 100, 300, 200);
  std::string id = XWindowOf("Korvane_ScreenTestWnd");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(PumpUntil([&] { return Geometry(id).viewable; }));
  OtherClient other;
  ASSERT_TRUE(other.HoldServer());
  // Both requests go out while the server serves only the other client.
  ShowWindow(hwnd, SW_HIDE);
  Pump();
  gdk_display_flush(gdk_display_get_default());
  ShowWindow(hwnd, SW_SHOW);
  Pump();
  gdk_display_flush(gdk_display_get_default());
  other.ReleaseServer();
  SyncWithServer();  // the server has carried out both, and the display has had their events
  for (const auto& r : g_received) EXPECT_NE(r.message, static_cast<UINT>(WM_SYSCOMMAND)) << std::hex << r.wParam;
  EXPECT_FALSE(IsIconic(hwnd));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(Geometry(id).viewable);
}

TEST_F(GtkDisplayTest, MouseKeysAndCaptionDragsComeFromTheServer) {
  HWND hwnd = Open(200, 200, 300, 200);
  std::string id = XWindowOf("Korvane_ScreenTestWnd");
  ASSERT_TRUE(PumpUntil([&] { return Geometry(id).viewable; }));
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", "260", "290", "click", "1"}));
  ASSERT_TRUE(PumpUntil([] { return Got(WM_LBUTTONUP); }));
  ASSERT_GE(g_received.size(), 2u);
  EXPECT_EQ(g_received[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
  EXPECT_EQ(g_received[0].lParam, MAKELPARAM(60, 90));
  EXPECT_EQ(g_received[0].wParam & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON));

  g_received.clear();
  ASSERT_TRUE(Xdotool({"windowfocus", "--sync", id}));
  ASSERT_TRUE(Xdotool({"type", "--delay", "20", "ab"}));
  EXPECT_TRUE(PumpUntil([] {
    std::u16string typed;
    for (auto& r : g_received)
      if (r.message == WM_CHAR) typed += static_cast<char16_t>(r.wParam);
    return typed == u"ab";
  }));

  // A press in the caption band hands the move to the window system.
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", "300", "210", "mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([] { return Got(WM_NCLBUTTONDOWN); }));
  SyncWithServer();  // the move has taken the pointer before it moves
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", "350", "240"}));
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", "400", "310"}));
  ASSERT_TRUE(Xdotool({"mouseup", "1"}));
  RECT r{};
  EXPECT_TRUE(PumpUntil([&] {
    GetWindowRect(hwnd, &r);
    return r.left == 300 && r.top == 300;
  })) << r.left << "," << r.top;
  EXPECT_EQ(r.right - r.left, 300);
  XGeometry g = Geometry(id);
  EXPECT_EQ(g.x, r.left);
  EXPECT_EQ(g.y, r.top);
}

TEST_F(GtkDisplayTest, HotKeysAreGrabbedOnTheRootWindow) {
  HWND hwnd = Open(0, 0, 100, 100);
  ASSERT_TRUE(RegisterHotKey(hwnd, 7, MOD_ALT, 'Q'));
  ASSERT_TRUE(Xdotool({"key", "alt+q"}));
  ASSERT_TRUE(PumpUntil([] { return Got(WM_HOTKEY); }));
  EXPECT_EQ(g_received.back().wParam, 7u);
  g_received.clear();
  ASSERT_TRUE(Xdotool({"windowfocus", "--sync", XWindowOf("Korvane_ScreenTestWnd")}));
  ASSERT_TRUE(Xdotool({"key", "q"}));  // without Alt it is not the hot key: the window has it
  EXPECT_TRUE(PumpUntil([] { return Got(WM_CHAR); })) << "the key did not reach the window";
  EXPECT_FALSE(Got(WM_HOTKEY));
  EXPECT_TRUE(UnregisterHotKey(hwnd, 7));

  // Another client holds Alt+W: the grab fails and says so.
  {
    OtherClient other;
    ASSERT_TRUE(other.GrabAltKey("w"));
    EXPECT_FALSE(RegisterHotKey(hwnd, 8, MOD_ALT, 'W'));
  }
  EXPECT_TRUE(RegisterHotKey(hwnd, 8, MOD_ALT, 'W'));
}

// A box is answered by its buttons' keys; closing it (Escape, the window manager's close)
// answers Cancel where it has one and OK for a lone OK, and leaves a Yes/No box open: the keys
// after the close, taken in order after it, choose Yes there, which no close answers.
TEST_F(GtkDisplayTest, MessageBoxesAreAnsweredWithKeysAndClosedAsWindowsDoes) {
  HWND hwnd = Open(100, 100, 300, 200);
  struct Case {
    UINT type;
    const char* close;  // "Escape" or "wm": a close tried first; "" for none
    const char* keys;   // then these, if the box is still up
    int expected;
  } cases[] = {
      {MB_YESNO, "", "Return", IDYES},          {MB_YESNO, "", "alt+n", IDNO},
      {MB_YESNO, "Escape", "alt+y", IDYES},     {MB_YESNO, "wm", "Return", IDYES},
      {MB_OKCANCEL, "Escape", "", IDCANCEL},    {MB_OKCANCEL, "wm", "", IDCANCEL},
      {MB_OK, "Escape", "", IDOK},
  };
  for (const auto& c : cases) {
    std::string what = std::to_string(c.type) + " " + c.close + " " + c.keys;
    std::thread user([&] {
      std::string box = RunProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Question$"}).out;
      box = box.substr(0, box.find('\n'));
      // Keys reach the box once it has the focus.
      EXPECT_TRUE(WaitUntil([&] { return FocusedXWindow() == box; })) << "the box never had the focus";
      if (std::string(c.close) == "Escape") RunProgram({"xdotool", "key", "Escape"});
      if (std::string(c.close) == "wm") OtherClient().CloseWindow(box);
      if (*c.keys) RunProgram({"xdotool", "key", c.keys});
    });
    EXPECT_EQ(MessageBoxW(hwnd, u"Go on?", u"Question", c.type | MB_ICONQUESTION), c.expected) << what;
    // Answered is gone: the next case's search must not find this box.
    EXPECT_EQ(RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^Question$"}).out, "") << what;
    user.join();
  }
}

// A box still open when the display ends (its thread's modal loop included) ends its wait.
TEST(GtkDisplayDeathTest, EndingTheDisplayEndsModalLoopsOnItsThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        XServer own;
        if (!own.Start()) std::exit(3);
        auto gtk = GtkDisplay::Start();
        if (!gtk) std::exit(4);
        SetDisplay(gtk.get());
        std::atomic<int> answer{-1};
        gtk->Post([&] { answer = MessageBoxW(nullptr, u"Still here?", u"Question", MB_YESNO); });
        std::string box = RunProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Question$"}).out;
        if (box.empty()) std::exit(5);
        alarm(10);  // a hang is a failure, not a stuck test
        gtk.reset();
        SetDisplay(nullptr);
        std::exit(answer == 0 ? 0 : 6);  // not answered
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(GtkDisplayTest, MenuPicksArriveAsCommands) {
  HWND hwnd = Open(100, 100, 300, 200);
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 41, u"&Settings");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, 42, u"E&xit");
  std::thread user([] {
    EXPECT_TRUE(WaitUntil([] { return !PopupMenuWindow().empty(); })) << "no menu on screen";
    RunProgram({"xdotool", "key", "x"});  // the mnemonic of "E&xit"
  });
  EXPECT_TRUE(TrackPopupMenu(menu, TPM_RIGHTBUTTON, 150, 150, 0, hwnd, nullptr));
  user.join();
  EXPECT_TRUE(PumpUntil([] { return Got(WM_COMMAND); }));
  EXPECT_EQ(LOWORD(g_received.back().wParam), 42);
  DestroyMenu(menu);
}

TEST_F(GtkDisplayTest, TrayIconClicksArriveAsItsCallbackMessage) {
  pid_t trayer = Spawn({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "32",
                        "--SetDockType", "true"});
  ASSERT_GT(trayer, 0);
  HWND hwnd = Open(100, 100, 300, 200);
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = hwnd;
  nid.uID = 1;
  nid.uFlags = NIF_MESSAGE | NIF_TIP;
  nid.uCallbackMessage = kTrayMessage;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
  RECT r{};
  ASSERT_TRUE(PumpUntil([&] { return display->TrayIconRect(hwnd, 1, &r); }, 10000));
  std::string x = std::to_string((r.left + r.right) / 2), y = std::to_string((r.top + r.bottom) / 2);
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", x, y, "click", "1"}));
  EXPECT_TRUE(PumpUntil([] {
    for (auto& m : g_received)
      if (m.message == kTrayMessage && m.lParam == WM_LBUTTONUP) return true;
    return false;
  }));
  ASSERT_TRUE(Xdotool({"click", "3"}));
  EXPECT_TRUE(PumpUntil([] {
    for (auto& m : g_received)
      if (m.message == kTrayMessage && m.lParam == WM_RBUTTONUP) return true;
    return false;
  }));
  Shell_NotifyIconW(NIM_DELETE, &nid);
  StopProcess(trayer);
}

// Windows of the GTK thread get their messages from GTK's own loop: posted, sent from
// another thread, timers, and paints.
TEST_F(GtkDisplayTest, TheGtkThreadServesItsOwnWindowsQueue) {
  static std::atomic<int> posted{0}, timers{0}, paints{0};
  static std::atomic<DWORD> servedOn{0};
  HWND hwnd = nullptr;
  display->Invoke([&] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpszClassName = u"Korvane_GtkThreadWnd";
    wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
      if (msg == WM_APP) ++posted;
      if (msg == WM_APP + 1) {
        servedOn = GetCurrentThreadId();
        return static_cast<LRESULT>(wParam * 2);
      }
      if (msg == WM_TIMER && ++timers == 3) KillTimer(h, 1);
      if (msg == WM_PAINT) ++paints;
      return DefWindowProcW(h, msg, wParam, lParam);
    };
    RegisterClassExW(&wc);
    hwnd = CreateWindowExW(0, u"Korvane_GtkThreadWnd", u"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                           nullptr, nullptr);
  });
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), display->ThreadId());
  for (int i = 0; i < 100; ++i) PostMessageW(hwnd, WM_APP, 0, 0);
  EXPECT_EQ(SendMessageW(hwnd, WM_APP + 1, 21, 0), 42);
  EXPECT_EQ(servedOn.load(), display->ThreadId());
  display->Invoke([&] { SetTimer(hwnd, 1, 20, nullptr); });
  EXPECT_TRUE(PumpUntil([] { return posted == 100 && timers == 3; }));
  EXPECT_TRUE(PumpUntil([] { return paints > 0; }));
  EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));  // validated by DefWindowProc
  display->Invoke([&] { DestroyWindow(hwnd); });
  EXPECT_FALSE(IsWindow(hwnd));
}

// A child window whose content is a GTK widget of someone else's: the widget sits at the
// child's place and follows it.
// The text in a GtkTextView, read on the GTK thread.
std::string TextOf(GtkDisplay* display, GtkWidget* editor) {
  std::string out;
  display->Invoke([&] {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(editor));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* chars = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    out = chars;
    g_free(chars);
  });
  return out;
}

TEST_F(GtkDisplayTest, ForeignChildrenFollowTheirWindow) {
  HWND top = Open(100, 100, 400, 300);
  std::string id = XWindowOf("Korvane_ScreenTestWnd");
  HWND child = CreateWindowExW(0, u"Korvane_ScreenTestWnd", u"", WS_CHILD | WS_VISIBLE, 10, 40, 200, 100, top, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  GtkWidget* area = nullptr;
  display->Invoke([&] {
    area = GTK_WIDGET(g_object_ref_sink(gtk_drawing_area_new()));  // the test's own reference
    g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                       cairo_set_source_rgb(cr, 0, 1, 0);
                       cairo_paint(cr);
                       return TRUE;
                     }),
                     nullptr);
    display->SetForeignContent(child, area);
  });
  auto pixel = [&](int x, int y) {
    int w = 0, h = 0;
    auto shot = Screenshot(id, &w, &h);
    return shot.size() == static_cast<size_t>(w * h) && x < w && y < h ? shot[static_cast<size_t>(y * w + x)] : 0u;
  };
  EXPECT_TRUE(PumpUntil([&] { return pixel(15, 45) == 0x00FF00 && pixel(209, 139) == 0x00FF00 && pixel(211, 45) == 0x0000FF; }));
  SetWindowPos(child, nullptr, 250, 150, 100, 100, SWP_NOZORDER);
  EXPECT_TRUE(PumpUntil([&] { return pixel(15, 45) == 0xFF0000 && pixel(255, 155) == 0x00FF00; }));
  SetWindowPos(top, nullptr, 300, 300, 400, 300, SWP_NOZORDER);  // the parent moves, the content with it
  EXPECT_TRUE(PumpUntil([&] { return Geometry(id).x == 300 && pixel(255, 155) == 0x00FF00; }));
  ShowWindow(child, SW_HIDE);
  EXPECT_TRUE(PumpUntil([&] { return pixel(255, 155) == 0x0000FF; }));
  DestroyWindow(child);
  // The content leaves the window with it (and is its owner's again).
  EXPECT_TRUE(PumpUntil([&] {
    bool parented = true;
    display->Invoke([&] { parented = gtk_widget_get_parent(area) != nullptr; });
    return !parented;
  }));
  display->Invoke([&] { g_object_unref(area); });
}

// Keys go where the keyboard focus is. A window shown with activation takes the X focus; in a
// window whose content is someone else's widget (an engine's view), that widget has the focus
// and gets the keys through GTK's own path, and the keys it leaves reach the window's focus as
// WM_KEYDOWN; a hidden window's content takes none, and gets the focus back when it shows.
TEST_F(GtkDisplayTest, KeysGoToTheContentThatHasTheFocusAndWhatItLeavesToTheCore) {
  HWND top = Open(100, 100, 400, 300);
  std::string id = XWindowOf("Korvane_ScreenTestWnd");
  HWND child = CreateWindowExW(0, u"Korvane_ScreenTestWnd", u"", WS_CHILD | WS_VISIBLE, 10, 40, 200, 30, top, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  GtkWidget* editor = nullptr;
  display->Invoke([&] {
    editor = GTK_WIDGET(g_object_ref_sink(gtk_text_view_new()));
    display->SetForeignContent(child, editor);
  });
  auto text = [&] { return TextOf(display, editor); };
  auto typed = [] {
    std::u16string chars;
    for (auto& r : g_received)
      if (r.message == WM_CHAR) chars += static_cast<char16_t>(r.wParam);
    return chars;
  };
  // No one focused the window: its activating show did.
  ASSERT_TRUE(PumpUntil([&] { return RunProgram({"xdotool", "getwindowfocus"}).out == id + "\n"; }))
      << "the shown window does not have the keyboard";
  ASSERT_TRUE(Xdotool({"type", "--delay", "20", "ab"}));
  EXPECT_TRUE(PumpUntil([&] { return text() == "ab"; })) << text();
  ASSERT_TRUE(Xdotool({"key", "F5"}));  // a text view has no use for it
  EXPECT_TRUE(PumpUntil([] {
    for (auto& r : g_received)
      if (r.message == WM_KEYDOWN && r.wParam == VK_F5) return true;
    return false;
  })) << "the key the content left did not reach the window";
  EXPECT_EQ(typed(), u"") << "the content's keys reached the window too";

  ShowWindow(top, SW_HIDE);
  ASSERT_TRUE(PumpUntil([&] { return RunProgram({"xdotool", "getwindowfocus"}).out != id + "\n"; }));
  ASSERT_TRUE(Xdotool({"key", "c"}));
  ShowWindow(top, SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return RunProgram({"xdotool", "getwindowfocus"}).out == id + "\n"; }));
  ASSERT_TRUE(Xdotool({"key", "d"}));
  EXPECT_TRUE(PumpUntil([&] { return text() == "abd"; })) << "typed while hidden, or not after: " << text();
  DestroyWindow(child);
  display->Invoke([&] { g_object_unref(editor); });
}

std::vector<std::pair<HWND, bool>> g_activations;

LRESULT CALLBACK ActivationProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ACTIVATE) g_activations.emplace_back(hwnd, LOWORD(wParam) != WA_INACTIVE);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The X window's parent, as xdotool names windows (decimal).
std::string XParent(const std::string& xwindow) {
  std::string out = RunProgram({"xwininfo", "-children", "-id", xwindow}).out;
  size_t at = out.find("Parent window id: ");
  if (at == std::string::npos) return "";
  return std::to_string(std::stoul(out.substr(at + 18), nullptr, 16));
}

// Where owned content is shown inside its owner (the window manager places top-level windows
// itself): the owned window that holds it is in its owner's X window at its place, and goes
// with its owner; hidden with it, it is out of sight while its content stays mapped (a page in
// it keeps its pace). The owner keeps the X focus and the content gets the keys; the core sees
// the owned window activated, as when it is a window of its own.
TEST_F(GtkDisplayTest, OwnedContentInsideItsOwnerKeepsItsPlaceAndTakesTheKeys) {
  display->PresentOwnedContentInside(true);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ActivationProc;
  wc.lpszClassName = u"Korvane_InsideTestWnd";
  RegisterClassExW(&wc);
  g_activations.clear();
  HWND owner = Open(100, 100, 500, 400);
  std::string ownerId = XWindowOf("Korvane_ScreenTestWnd");
  HWND owned = CreateWindowExW(WS_EX_TOOLWINDOW, u"Korvane_InsideTestWnd", u"", WS_POPUP | WS_VISIBLE, 150, 160, 300,
                               200, owner, nullptr, nullptr, nullptr);
  windows.insert(windows.begin(), owned);
  HWND child = CreateWindowExW(0, u"Korvane_InsideTestWnd", u"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, owned, nullptr,
                               nullptr, nullptr);
  GtkWidget* editor = nullptr;
  display->Invoke([&] {
    editor = GTK_WIDGET(g_object_ref_sink(gtk_text_view_new()));
    display->SetForeignContent(child, editor);
  });
  std::string ownedId = XWindowOf("Korvane_InsideTestWnd");
  auto at = [&](int x, int y) {
    XGeometry g = Geometry(ownedId);
    return g.x == x && g.y == y && g.width == 300 && g.viewable;
  };
  EXPECT_TRUE(PumpUntil([&] { return at(150, 160) && XParent(ownedId) == ownerId; }))
      << "not in its owner at its place: parent " << XParent(ownedId) << ", owner " << ownerId;
  // The owner moved by the window system or the program: the content goes with it at once, and
  // stays where the program puts it afterwards.
  SetWindowPos(owner, nullptr, 300, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_TRUE(PumpUntil([&] { return at(350, 310); }));
  SetWindowPos(owned, nullptr, 320, 270, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_TRUE(PumpUntil([&] { return at(320, 270); }));
  // Its content's full-screen: the owner fills the screen and it fills the owner; then both
  // are back where they were.
  display->Invoke([&] { display->FillScreen(child, true); });
  EXPECT_TRUE(PumpUntil([&] {
    XGeometry o = Geometry(ownerId), g = Geometry(ownedId);
    return o.x == 0 && o.y == 0 && o.width == 1920 && g.x == 0 && g.y == 0 && g.width == 1920 && g.height == 1080;
  }));
  display->Invoke([&] { display->FillScreen(child, false); });
  EXPECT_TRUE(PumpUntil([&] { return Geometry(ownerId).x == 300 && Geometry(ownerId).width == 500 && at(320, 270); }))
      << "back at " << Geometry(ownedId).x << "," << Geometry(ownedId).y;

  auto text = [&] { return TextOf(display, editor); };
  auto lastActivation = [](HWND hwnd) {
    int last = -1;
    for (auto& [h, active] : g_activations)
      if (h == hwnd) last = active;
    return last;
  };
  ASSERT_TRUE(PumpUntil([&] { return FocusedXWindow() == ownerId; })) << "the owner does not have the keyboard";
  ASSERT_TRUE(Xdotool({"type", "--delay", "20", "ab"}));
  EXPECT_TRUE(PumpUntil([&] { return text() == "ab"; })) << text();
  EXPECT_EQ(lastActivation(owned), 1);

  // Hidden with its owner (the program hides both), out of sight, its content still mapped.
  ShowWindow(owned, SW_HIDE);
  ShowWindow(owner, SW_HIDE);
  EXPECT_TRUE(PumpUntil([&] { return !Geometry(ownerId).viewable && !Geometry(ownedId).viewable; }));
  bool mapped = false;
  display->Invoke([&] { mapped = gtk_widget_get_mapped(editor); });
  EXPECT_TRUE(mapped) << "the content was unmapped with its window";
  EXPECT_TRUE(PumpUntil([&] { return lastActivation(owned) == 0; }));
  ShowWindow(owner, SW_SHOW);
  ShowWindow(owned, SW_SHOWNA);
  ASSERT_TRUE(PumpUntil([&] { return at(320, 270) && FocusedXWindow() == ownerId; }));
  ASSERT_TRUE(Xdotool({"key", "d"}));
  EXPECT_TRUE(PumpUntil([&] { return text() == "abd"; })) << text();
  EXPECT_TRUE(PumpUntil([&] { return lastActivation(owned) == 1; }));

  DestroyWindow(owned);
  display->Invoke([&] { g_object_unref(editor); });
  display->PresentOwnedContentInside(false);
}

bool GotTray(LPARAM mouse) {
  for (auto& m : g_received)
    if (m.message == kTrayMessage && m.lParam == mouse) return true;
  return false;
}

// A 50 x 50 window of the test's own class, which records what it receives, for the sessions below.
HWND SessionWindow(const char16_t* className, DWORD style) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = TestProc;
  wc.lpszClassName = className;
  RegisterClassExW(&wc);
  return CreateWindowExW(0, className, u"x", style, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
}

// Where a StatusNotifierWatcher is on the session bus, a tray icon is a StatusNotifierItem with
// the icon's pixels and tip; Activate, ContextMenu and SecondaryActivate come as the icon's left,
// right and middle clicks (down, then up) at the point given; an item registers again with a
// watcher that comes back.
// The session of the test below, in a process of its own: 0, or the number of the check that failed.
int StatusNotifierSession() {
  XServer own;
  if (!own.Start()) return 3;
  TrayWatcher watcher;  // before the display, which finds the bus through the environment
  if (!watcher.Start()) return 4;
  auto gtk = GtkDisplay::Start();
  if (!gtk) return 5;
  SetDisplay(gtk.get());
  HWND hwnd = SessionWindow(u"Korvane_TrayTestWnd", WS_POPUP | WS_VISIBLE);
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = hwnd;
  nid.uID = 1;
  nid.uFlags = NIF_MESSAGE | NIF_TIP;
  nid.uCallbackMessage = kTrayMessage;
  std::u16string tip = u"Korvane";
  std::copy(tip.begin(), tip.end(), nid.szTip);
  if (!Shell_NotifyIconW(NIM_ADD, &nid)) return 7;
  if (!PumpUntil([&] { return watcher.Registered().size() == 1; }, 10000)) return 8;
  std::string item = watcher.Registered()[0];

  GVariant* tooltip = watcher.Call(item, "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", "ToolTip"),
                                   "org.freedesktop.DBus.Properties");
  if (!tooltip) return 9;
  GVariant* value = nullptr;
  g_variant_get(tooltip, "(v)", &value);
  const gchar* title = nullptr;
  GVariant* pixmaps = nullptr;
  g_variant_get(value, "(&s@a(iiay)&s&s)", nullptr, &pixmaps, &title, nullptr);
  if (std::string(title) != "Korvane") return 10;
  gint32 width = 0, height = 0;
  GVariant* bytes = nullptr;
  if (g_variant_n_children(pixmaps) != 1) return 11;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
  if (width != 32 || height != 32 || g_variant_get_size(bytes) != 32 * 32 * 4) return 12;

  struct Click {
    const char* method;
    LPARAM down, up;
    POINT at;
  } clicks[] = {{"Activate", WM_LBUTTONDOWN, WM_LBUTTONUP, {10, 20}},
                {"ContextMenu", WM_RBUTTONDOWN, WM_RBUTTONUP, {300, 400}},
                {"SecondaryActivate", WM_MBUTTONDOWN, WM_MBUTTONUP, {5, 6}}};
  int code = 20;
  for (const Click& click : clicks) {
    g_received.clear();
    GVariant* reply = watcher.Call(item, click.method, g_variant_new("(ii)", click.at.x, click.at.y));
    if (!reply) return code;
    g_variant_unref(reply);
    if (!PumpUntil([&] { return GotTray(click.up); })) return code + 1;
    if (!GotTray(click.down) || g_received.front().lParam != click.down) return code + 2;
    POINT cursor{};
    GetCursorPos(&cursor);
    if (cursor.x != click.at.x || cursor.y != click.at.y) return code + 3;
    code += 10;
  }

  // The watcher goes and comes back: the item registers with it again.
  if (!watcher.TakeName(false) || !watcher.TakeName(true)) return 50;
  if (!PumpUntil([&] { return watcher.Registered().size() == 2; }, 10000)) return 51;
  Shell_NotifyIconW(NIM_DELETE, &nid);
  DestroyWindow(hwnd);
  gtk.reset();
  SetDisplay(nullptr);
  return 0;
}

TEST(GtkDisplayTrayTest, ATrayIconIsAStatusNotifierItemWhereAWatcherIs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(StatusNotifierSession()), ::testing::ExitedWithCode(0), "");
}

// Where the session offers the global shortcuts portal, a hot key is bound there too (the
// compositor passes it whatever window has the focus, where an X grab sees it only while an X
// window has it): the portal's Activated comes as WM_HOTKEY; a key unregistered is bound no
// more (the portal cannot unbind one: the display makes a new session without it and closes
// the old). The session of the test below, in a process of its own: 0, or the failed check.
int ShortcutsPortalSession() {
  XServer own;
  if (!own.Start()) return 3;
  TrayWatcher desktop;  // the session bus, before the display
  if (!desktop.Start()) return 4;
  if (!desktop.ServeShortcutsPortal()) return 2;
  auto gtk = GtkDisplay::Start();
  if (!gtk) return 5;
  SetDisplay(gtk.get());
  HWND hwnd = SessionWindow(u"Korvane_PortalTestWnd", WS_POPUP);
  auto bound = [&](const std::string& id) {
    std::string session;
    for (auto& shortcut : desktop.BoundShortcuts())
      if (shortcut.id == id && shortcut.trigger == id) session = shortcut.session;
    return session;
  };
  auto hotKeys = [](WPARAM id) {
    int n = 0;
    for (auto& r : g_received) n += r.message == WM_HOTKEY && r.wParam == id;
    return n;
  };
  if (!RegisterHotKey(hwnd, 7, MOD_ALT, 'Q')) return 6;
  if (!PumpUntil([&] { return !bound("ALT+q").empty(); }, 10000)) return 7;
  if (!desktop.PressShortcut("ALT+q")) return 8;
  if (!PumpUntil([&] { return hotKeys(7) == 1; })) return 9;

  // A second key: both are bound in a new session, the first session is closed.
  std::string first = bound("ALT+q");
  if (!RegisterHotKey(hwnd, 8, MOD_CONTROL | MOD_SHIFT, VK_F5)) return 10;
  if (!PumpUntil([&] { return !bound("CTRL+SHIFT+F5").empty(); }, 10000)) return 11;
  std::string second = bound("CTRL+SHIFT+F5");
  if (second == first || bound("ALT+q") != second) return 12;
  if (!PumpUntil([&] { auto c = desktop.ClosedSessions(); return c.size() == 1 && c[0] == first; })) return 13;

  // The first key unregistered: the session that held it is closed, and its press, should the
  // portal still send it, is no hot key; the press of the other key is the later marker.
  if (!UnregisterHotKey(hwnd, 7)) return 14;
  if (!PumpUntil([&] { return desktop.ClosedSessions().size() == 2; }, 10000)) return 15;
  if (desktop.ClosedSessions()[1] != second) return 16;
  if (!PumpUntil([&] { return bound("CTRL+SHIFT+F5") != second && !bound("CTRL+SHIFT+F5").empty(); })) return 17;
  desktop.PressShortcut("ALT+q");
  desktop.PressShortcut("CTRL+SHIFT+F5");
  if (!PumpUntil([&] { return hotKeys(8) == 1; })) return 18;
  if (hotKeys(7) != 1) return 19;
  DestroyWindow(hwnd);
  gtk.reset();
  SetDisplay(nullptr);
  return 0;
}

TEST(GtkDisplayTrayTest, HotKeysAreBoundThroughTheShortcutsPortalWhereTheSessionHasOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(ShortcutsPortalSession()), ::testing::ExitedWithCode(0), "");
}

// Without its X server the program ends, promptly and with a reason, instead of hanging.
TEST(GtkDisplayDeathTest, LosingTheServerEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        XServer own;
        if (!own.Start()) std::exit(3);
        auto gtk = GtkDisplay::Start();
        if (!gtk) std::exit(4);
        SetDisplay(gtk.get());
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = TestProc;
        wc.lpszClassName = u"Korvane_DeathTestWnd";
        RegisterClassExW(&wc);
        HWND hwnd = CreateWindowExW(0, u"Korvane_DeathTestWnd", u"x", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                    nullptr, nullptr);
        (void)hwnd;
        own.Stop();
        PumpUntil([] { return false; }, 10000);
        std::exit(5);
      },
      ::testing::ExitedWithCode(1), "lost the connection to the X server");
}

}  // namespace
}  // namespace korvane::platform::testing
