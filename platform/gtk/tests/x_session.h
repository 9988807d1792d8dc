// What the on-screen tests need around them: an X server of their own, the programs that
// act as the user (xdotool) and look at the screen (xwininfo, xprop, ImageMagick), and a
// message pump with a deadline.
#pragma once

#include "waits.h"

#include <windows.h>

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace korvane::platform::testing {

// An Xvfb on a display it picks itself (-displayfd); DISPLAY names it while it runs. It is
// stopped by its process id, never by name, and ends by itself with the thread that started
// it (so start it from a thread that lives as long as the server is needed).
class XServer {
 public:
  ~XServer() { Stop(); }
  bool Start(int width = 1920, int height = 1080);
  void Stop();
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A window manager (openbox) on the current display, stopped by its process id.
class WindowManager {
 public:
  ~WindowManager() { Stop(); }
  // Starts openbox and waits until it manages the screen (it has set _NET_SUPPORTING_WM_CHECK).
  bool Start();
  void Stop();

 private:
  pid_t pid_ = -1;
};

// A Wayland session of its own, as GNOME or KDE Plasma gives one: its compositor (mutter,
// headless, or KWin, on one virtual monitor) with XWayland, on a private session bus, in a
// runtime folder of its own. DISPLAY, XAUTHORITY, XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS
// name it while it runs (the programs started then are X clients of its XWayland). Stopped by
// process ids.
class WaylandSession {
 public:
  enum class Compositor { kMutter, kKWin };
  ~WaylandSession() { Stop(); }
  // Starts the bus and the compositor and waits until XWayland's X server is managed.
  bool Start(Compositor compositor = Compositor::kMutter, int width = 1920, int height = 1080);
  void Stop();

 private:
  pid_t bus_ = -1, compositor_ = -1;
  std::string folder_;
};

// A Wayland session under weston (10, with XWayland), the way a player has one: weston runs
// as a window on an X server of its own (its X11 back end), so that it has a seat with a real
// keyboard and pointer: the player's keys and clicks go to that outer server (`Keys`, `Click`)
// and reach the program through the compositor, as typed. DISPLAY names weston's XWayland and
// XDG_RUNTIME_DIR a runtime folder of its own while it runs; stopped by process ids.
class WestonSession {
 public:
  ~WestonSession() { Stop(); }
  // Starts the outer X server and weston, and waits until XWayland's X server is managed.
  bool Start(int width = 1600, int height = 1000);
  void Stop();
  // The player at weston's seat. Screen coordinates are XWayland's (weston's output is at the
  // outer server's origin, at its size).
  bool Keys(const std::string& keys);  // xdotool's names, spaced: "a b", "alt+q"
  bool Click(int x, int y);
  bool Drag(int x, int y, int dx, int dy);  // pressed at (x, y), released (dx, dy) from there
  // The screen as weston shows it, 0xRRGGBB, row by row (`width` its width).
  std::vector<uint32_t> Screen(int* width);

 private:
  bool Xdotool(std::vector<std::string> args);  // on the outer server
  bool PointAt(int x, int y);
  XServer outer_;
  pid_t compositor_ = -1;
  std::string folder_;
};

struct RunResult {
  int status = -1;  // exit status, -1 when it did not run or was killed
  std::string out;
};

// Runs a program (found on PATH, no shell) to its end and returns what it printed.
RunResult RunProgram(const std::vector<std::string>& argv);
// Starts a program in the background; stop it with StopProcess. `env` sets variables for the
// program alone (an empty value removes one); the test process's environment stays as it is.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
void StopProcess(pid_t pid);
// The process and its descendants.
std::vector<pid_t> ProcessTree(pid_t root);


// The X window of the visible top-level window with this class name, "" when none.
std::string FindXWindow(const std::string& className);

// The X window of the popup menu on screen (GTK's), "" when none is.
std::string PopupMenuWindow();

// The X window that has the input focus (as xdotool names windows), "" when none has.
std::string FocusedXWindow();

struct XGeometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool viewable = false;
};
XGeometry Geometry(const std::string& xwindow);

// The colour the screen shows at (x, y), 0xRRGGBB.
uint32_t ScreenPixel(int x, int y);

// On the GTK display's thread: a round trip to the X server, then everything it answered
// dispatched. The server has carried out every request the display made before, and the
// display has handled every event those requests caused: a later marker for "nothing came".
void SyncWithServer();

// The window's pixels as 0xRRGGBB, read back from the server.
std::vector<uint32_t> Screenshot(const std::string& xwindow, int* width, int* height);

// Another client of the X server, holding keys while it lives.
class OtherClient {
 public:
  OtherClient();
  ~OtherClient();
  bool GrabAltKey(const char* keyName);  // an X key name: "w", "F5"
  // Asks the window to close as a window manager does (WM_DELETE_WINDOW); xwindow in decimal.
  bool CloseWindow(const std::string& xwindow);
  // Asks the window manager to maximise or restore the window (_NET_WM_STATE), as its keys and
  // title bar do.
  bool SetMaximized(const std::string& xwindow, bool maximized);
  // Grabs the server: it serves this client alone until released, so what other clients ask
  // meanwhile is carried out, and reported to them, only afterwards.
  bool HoldServer();
  void ReleaseServer();

 private:
  void* display_ = nullptr;
};

// The top-level windows of the screen, bottom first.
std::vector<std::string> StackingOrder();

}  // namespace korvane::platform::testing
