/*
 * Starts, drives and stops the programs that on-screen tests run among: an Xvfb, openbox, a
 * private dbus-daemon with mutter or KWin, and weston on an outer Xvfb, each with XWayland. It
 * also runs one-shot xdotool, xwininfo, xprop and ImageMagick import commands and parses what they
 * print. Long-lived programs start through SpawnTied, which ends them with the starting thread, or
 * through Spawn, and all of them are stopped by process id. The sessions export DISPLAY,
 * XAUTHORITY, XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS into this process, and ChildEnvironment
 * copies that environment into every child, so a session must be started before the programs that
 * should see it. OtherClient keeps an Xlib connection of its own for grabs and client messages.
 */
#include "x_session.h"

#include <X11/Xlib.h>
#include <gdk/gdk.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <sstream>
#include <thread>

extern char** environ;

namespace korvane::platform::testing {

namespace {

// The pointers point into `argv`'s strings, so the result is valid only while `argv` lives
// unchanged; the trailing null is what exec and posix_spawn expect.
std::vector<char*> Argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// A child's environment: this process's with `env` over it (an empty value removes the
// variable). A sanitizer's runtime preloaded into the tests (LD_PRELOAD: WebKit's web processes
// load the engine's instrumented extension and need it first) is not for the helpers the tests
// start (X servers, compositors, xdotool, D-Bus): they get it only when `env` names it.
class ChildEnvironment {
 public:
  // A variable is named by the text before its first '='. Every name in `env` is dropped from the
  // inherited copy and added back only when its value is non-empty, so {"FOO": ""} removes FOO and
  // {"FOO": "1"} replaces it.
  explicit ChildEnvironment(const std::map<std::string, std::string>& env = {}) {
    for (char** entry = environ; *entry; ++entry) {
      std::string text = *entry, name = text.substr(0, text.find('='));
      if (!env.count(name) && name != "LD_PRELOAD") entries_.push_back(std::move(text));
    }
    for (const auto& [name, value] : env)
      if (!value.empty()) entries_.push_back(name + "=" + value);
    // envp_ points into entries_, so it is filled only after entries_ is complete; growing
    // entries_ afterwards would leave these pointers dangling.
    for (std::string& entry : entries_) envp_.push_back(entry.data());
    envp_.push_back(nullptr);
  }
  char** get() { return envp_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> envp_;
};

// Starts a program that ends with the thread that started it, even when that is killed (a test
// that runs out of time), so nothing a test starts outlives it; its output goes to `output`.
pid_t SpawnTied(const std::vector<std::string>& argv, const std::string& output = "/dev/null") {
  auto args = Argv(argv);
  // Built before fork, so the child only has to open, dup and exec.
  ChildEnvironment environment;
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // PR_SET_PDEATHSIG fires when the parent thread dies after this call; if the parent died
    // between fork and here, no signal would come, so the parent's id saved before fork is checked
    // and the child exits at once.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    // Both stdout and stderr of the program go to `output`, which is truncated first.
    int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(out, 2);
    execvpe(args[0], args.data(), environment.get());
    _exit(127);
  }
  // -1 when fork failed; callers test for a positive id.
  return pid;
}

}  // namespace

// With -displayfd, Xvfb picks a free display number and writes it, followed by a newline, to the
// descriptor whose number it is given.
bool XServer::Start(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  // The read end is close-on-exec, so only the write end passes into Xvfb.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                   "-nolisten", "tcp", "-noreset"};
  pid_ = SpawnTied(argv);
  // With this process's write end closed, the read below sees end-of-file when Xvfb exits without
  // writing, instead of waiting out the timeout.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    pid_ = -1;
    return false;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  // An Xvfb that never named its display is killed, not left running.
  if (number.empty()) {
    Stop();
    return false;
  }
  display_ = ":" + number;
  // Set in this process so that later children and XOpenDisplay(nullptr) reach this server.
  setenv("DISPLAY", display_.c_str(), 1);
  return true;
}

void XServer::Stop() {
  if (pid_ > 0) StopProcess(pid_);
  pid_ = -1;
}

// stdout comes back through a pipe and stderr is discarded. The output is read to end-of-file
// before waitpid, so a child printing more than the pipe holds never blocks on a reader that is
// not reading. When the pipe or spawn fails, status stays -1 and out stays empty.
RunResult RunProgram(const std::vector<std::string>& argv) {
  RunResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  auto args = Argv(argv);
  ChildEnvironment environment;
  int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environment.get());
  posix_spawn_file_actions_destroy(&actions);
  // Closing the write end here lets read return 0 once the child and anything holding its stdout
  // have exited.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return result;
  }
  char buffer[65536];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal reports -1, keeping whatever it printed before.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  ChildEnvironment environment(env);
  // posix_spawnp looks the program up on this process's PATH; a PATH of the child's own is
  // searched here.
  std::string program = argv[0];
  // Only a bare name is searched; argv[0] keeps the name as given. With PATH "/opt/a:/usr/bin" and
  // an executable /opt/a/foo, "foo" becomes "/opt/a/foo"; when nothing matches, posix_spawnp
  // searches this process's PATH.
  if (auto path = env.find("PATH"); path != env.end() && program.find('/') == std::string::npos) {
    std::istringstream folders(path->second);
    for (std::string folder; std::getline(folders, folder, ':');)
      if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) {
        program = folder + "/" + program;
        break;
      }
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  auto args = Argv(argv);
  // Output goes to /dev/null; -1 means the spawn failed.
  if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, args.data(), environment.get()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// SIGTERM first, then up to 200 polls 10 ms apart (2 s) for the exit; only then SIGKILL and a
// blocking wait. The waitpid calls also reap the child.
void StopProcess(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

std::string FindXWindow(const std::string& className) {
  // The class is anchored, so "Foo" does not match "FooBar". xdotool prints one decimal id per
  // line; the first is taken, and "" comes back when nothing matched.
  RunResult r = RunProgram({"xdotool", "search", "--onlyvisible", "--class", "^" + className + "$"});
  std::istringstream in(r.out);
  std::string id;
  in >> id;
  return id;
}

std::string PopupMenuWindow() {
  // Menus are override-redirect windows, children of the root with or without a window manager.
  std::istringstream children(RunProgram({"xwininfo", "-root", "-children"}).out);
  for (std::string line; std::getline(children, line);) {
    size_t at = line.find_first_not_of(' ');
    // Only window lines begin, after their indent, with a hexadecimal id; headers and blank lines
    // are skipped.
    if (at == std::string::npos || line.compare(at, 2, "0x") != 0) continue;
    // The id is cut at the next space and stays in xwininfo's hexadecimal form, which is what is
    // returned. Each candidate costs two more program runs.
    std::string id = line.substr(at, line.find(' ', at) - at);
    std::string type = RunProgram({"xprop", "-id", id, "_NET_WM_WINDOW_TYPE"}).out;
    if (type.find("_NET_WM_WINDOW_TYPE_POPUP_MENU") == std::string::npos &&
        type.find("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU") == std::string::npos)
      continue;
    if (RunProgram({"xwininfo", "-id", id}).out.find("IsViewable") != std::string::npos) return id;
  }
  return std::string();
}

std::string FocusedXWindow() {
  std::string id = RunProgram({"xdotool", "getwindowfocus"}).out;
  // Strips the trailing newline. With empty output, find_last_not_of returns npos, npos + 1 is 0,
  // and the string stays empty.
  id.erase(id.find_last_not_of("\n") + 1);
  return id;
}

XGeometry Geometry(const std::string& xwindow) {
  XGeometry g;
  RunResult r = RunProgram({"xwininfo", "-id", xwindow});
  std::istringstream in(r.out);
  std::string line;
  // Reads the integer after the line's first colon; "  Width: 640" gives 640.
  auto value = [](const std::string& l) { return std::atoi(l.substr(l.find(':') + 1).c_str()); };
  while (std::getline(in, line)) {
    if (line.find("Absolute upper-left X:") != std::string::npos) g.x = value(line);
    if (line.find("Absolute upper-left Y:") != std::string::npos) g.y = value(line);
    if (line.find("Width:") != std::string::npos) g.width = value(line);
    if (line.find("Height:") != std::string::npos) g.height = value(line);
    if (line.find("Map State: IsViewable") != std::string::npos) g.viewable = true;
  }
  // Fields whose lines were not printed, for example when xwininfo failed, stay 0, and viewable
  // stays false.
  return g;
}

std::vector<uint32_t> Screenshot(const std::string& xwindow, int* width, int* height) {
  XGeometry g = Geometry(xwindow);
  *width = g.width;
  *height = g.height;
  // Raw RGB at 8 bits gives 3 bytes per pixel, packed here as 0xRRGGBB: bytes 0x12 0x34 0x56
  // become 0x123456. Trailing bytes short of a whole pixel are dropped. The size and the pixels
  // come from two separate program runs.
  RunResult r = RunProgram({"import", "-silent", "-window", xwindow, "-depth", "8", "rgb:-"});
  std::vector<uint32_t> pixels;
  for (size_t i = 0; i + 2 < r.out.size(); i += 3)
    pixels.push_back(static_cast<uint32_t>(static_cast<uint8_t>(r.out[i])) << 16 |
                     static_cast<uint32_t>(static_cast<uint8_t>(r.out[i + 1])) << 8 |
                     static_cast<uint8_t>(r.out[i + 2]));
  return pixels;
}

// XOpenDisplay(nullptr) reads DISPLAY at construction, so construct this after the server has
// started. When the connection fails, display_ is null and every method returns false or does
// nothing.
OtherClient::OtherClient() : display_(XOpenDisplay(nullptr)) {}

OtherClient::~OtherClient() {
  if (display_) XCloseDisplay(static_cast<::Display*>(display_));
}

bool OtherClient::GrabAltKey(const char* keyName) {
  auto* d = static_cast<::Display*>(display_);
  if (!d) return false;
  KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keyName));
  if (!code) return false;
  // The grab on the root window makes the server deliver exactly Alt plus this key to this client
  // rather than to the focused window, for as long as the connection lives; XSync makes sure the
  // grab is in place before returning.
  XGrabKey(d, code, Mod1Mask, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
  XSync(d, False);
  return true;
}

std::vector<pid_t> ProcessTree(pid_t root) {
  std::vector<pid_t> tree = {root};
  // Breadth-first: tree grows while it is walked, and each entry rescans /proc for processes whose
  // parent it is.
  for (size_t i = 0; i < tree.size(); ++i)
    for (auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // Fields are parsed after the last ')' because the command name inside the parentheses may
      // itself contain spaces or ')'. "%*c %d" skips the state field and reads the parent id.
      size_t close = line.rfind(')');
      int parent = 0;
      if (close == std::string::npos || std::sscanf(line.c_str() + close + 2, "%*c %d", &parent) != 1) continue;
      if (parent == tree[i]) tree.push_back(std::stoi(entry.path().filename().string()));
    }
  return tree;
}

bool WindowManager::Start() {
  pid_ = Spawn({"openbox", "--sm-disable"});
  if (pid_ <= 0) return false;
  // Polls up to 100 times, 50 ms apart (5 s). On a timeout openbox is left running, and Stop or
  // the destructor ends it.
  for (int i = 0; i < 100; ++i) {
    RunResult r = RunProgram({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
    if (r.out.find("window id") != std::string::npos) return true;
    usleep(50000);
  }
  return false;
}

void WindowManager::Stop() {
  if (pid_ > 0) StopProcess(pid_);
  pid_ = -1;
}

namespace {

// Waits until `file` names XWayland's display after `said`, then makes it DISPLAY (with the
// authority file the compositor wrote in `folder`, where it writes one) until the compositor
// manages it (it has set _NET_SUPPORTING_WM_CHECK); false when that does not come in 10 s.
bool UseXWayland(const std::string& file, const std::string& said, const std::string& folder) {
  // Up to 200 tries, 50 ms apart (10 s); the sleep sits in the increment, so the first try is
  // immediate. The whole file is reread each time.
  for (int i = 0; i < 200; ++i, usleep(50000)) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = text.find(said);
    if (at == std::string::npos) continue;
    std::string display = text.substr(at + said.size());
    // Keeps the leading run of ':' and digits, so "public X11 display :0\n…" gives ":0".
    display = display.substr(0, display.find_first_not_of(":0123456789"));
    if (display.empty()) continue;
    // Every file whose name begins with this prefix sets XAUTHORITY, so with several the last one
    // listed wins.
    for (auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename().string().rfind(".mutter-Xwaylandauth", 0) == 0)
        setenv("XAUTHORITY", entry.path().c_str(), 1);
    // DISPLAY is set before xprop runs, so that xprop queries this X server.
    setenv("DISPLAY", display.c_str(), 1);
    if (RunProgram({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") != std::string::npos)
      return true;
  }
  return false;
}

// XWayland and the compositor's other helpers are its children, and go first so that nothing
// outlives the session.
void StopCompositor(pid_t compositor) {
  if (compositor <= 0) return;
  std::vector<pid_t> tree = ProcessTree(compositor);
  // Sends SIGTERM to every descendant except index 0, the compositor itself, last found first;
  // they are not waited for. StopProcess then stops and reaps the compositor.
  for (size_t i = tree.size(); i-- > 1;) kill(tree[i], SIGTERM);
  StopProcess(compositor);
}

}  // namespace

bool WaylandSession::Start(Compositor compositor, int width, int height) {
  char folder[] = "/tmp/korvane-wayland-XXXXXX";
  if (!mkdtemp(folder)) return false;
  folder_ = folder;
  std::string socket = folder_ + "/bus", address = "unix:path=" + socket;
  bus_ = SpawnTied({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address});
  // Waits up to 5 s for the daemon to create its socket file.
  for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; ++i) usleep(50000);
  if (access(socket.c_str(), F_OK) != 0) return false;
  // Exported only once the bus exists, so the compositor spawned next inherits it along with the
  // runtime folder.
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  // `told` is the file to watch for XWayland's display: the log for mutter, and a file the session
  // script writes for KWin.
  std::string log = folder_ + "/compositor.log", said, told = log;
  if (compositor == Compositor::kMutter) {
    compositor_ = SpawnTied({"mutter", "--wayland", "--headless", "--virtual-monitor",
                             std::to_string(width) + "x" + std::to_string(height)},
                            log);
    // It names XWayland's display in its log ("Using public X11 display :0"), whose authority
    // is the file it writes.
    said = "public X11 display ";
  } else {
    // KWin's binary carries a file capability that a container may refuse to run; a copy has
    // none. Its own Qt platform plugin serves only a program named kwin_wayland. The session
    // it runs tells XWayland's display.
    std::error_code error;
    std::filesystem::create_directories(folder_ + "/bin", error);
    std::filesystem::copy_file("/usr/bin/kwin_wayland", folder_ + "/bin/kwin_wayland", error);
    // A failed copy returns false; the bus and folder remain until Stop.
    if (error) return false;
    said = "xwayland-display ";
    told = folder_ + "/display";
    // The string after --exit-with-session is the session command: its shell writes the DISPLAY it
    // was given into `told`, then sleeps forever so the session, and with it KWin, keeps running.
    compositor_ = SpawnTied({folder_ + "/bin/kwin_wayland", "--virtual", "--xwayland", "--socket", "wayland-k",
                             "--width", std::to_string(width), "--height", std::to_string(height),
                             "--exit-with-session", "sh -c 'echo xwayland-display $DISPLAY > " + told +
                                                        "; exec sleep infinity'"},
                            log);
  }
  return compositor_ > 0 && UseXWayland(told, said, folder_);
}

void WaylandSession::Stop() {
  // Stops the compositor and its helpers first, then the bus, then removes the runtime folder.
  StopCompositor(compositor_);
  compositor_ = -1;
  if (bus_ > 0) StopProcess(bus_);
  bus_ = -1;
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  folder_.clear();
}

bool WestonSession::Start(int width, int height) {
  char folder[] = "/tmp/korvane-weston-XXXXXX";
  if (!mkdtemp(folder)) return false;
  folder_ = folder;
  chmod(folder, 0700);
  // The outer Xvfb sets DISPLAY, and weston's X11 back end connects to it; UseXWayland later
  // replaces DISPLAY with weston's XWayland.
  if (!outer_.Start(width, height)) return false;  // DISPLAY names it for the compositor
  setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
  std::string log = folder_ + "/compositor.log";
  compositor_ = SpawnTied({"weston", "--backend=x11-backend.so", "--use-pixman", "--xwayland", "--socket=wayland-k",
                           "--idle-time=0", "--width=" + std::to_string(width), "--height=" + std::to_string(height)},
                          log);
  // XWayland's display is in weston's log ("xserver listening on display :1"); it starts on
  // the first client.
  return compositor_ > 0 && UseXWayland(log, "listening on display ", folder_);
}

void WestonSession::Stop() {
  // The compositor and its XWayland go before the outer server they draw on.
  StopCompositor(compositor_);
  compositor_ = -1;
  outer_.Stop();
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  folder_.clear();
}

bool WestonSession::Keys(const std::string& keys) {
  // DISPLAY now names XWayland, so the outer display is passed through env. Each space-separated
  // name becomes its own argument: "a b" gives … "key" "--delay" "30" "a" "b".
  std::vector<std::string> argv = {"env", "DISPLAY=" + outer_.display(), "xdotool", "key", "--delay", "30"};
  std::istringstream names(keys);
  for (std::string name; names >> name;) argv.push_back(name);
  return RunProgram(argv).status == 0;
}

bool WestonSession::Xdotool(std::vector<std::string> args) {
  // xdotool always targets the outer server, where weston's seat reads its input.
  args.insert(args.begin(), {"env", "DISPLAY=" + outer_.display(), "xdotool"});
  return RunProgram(args).status == 0;
}

bool WestonSession::PointAt(int x, int y) {
  // Weston's X11 back end moves its pointer by the outer pointer's motion, not to its place:
  // into the corner first (where both stop), then by (x, y) from there.
  return Xdotool({"mousemove", "--sync", "4000", "4000"}) && Xdotool({"mousemove", "--sync", "0", "0"}) &&
         Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

bool WestonSession::Click(int x, int y) { return PointAt(x, y) && Xdotool({"click", "1"}); }

bool WestonSession::Drag(int x, int y, int dx, int dy) {
  if (!PointAt(x, y) || !Xdotool({"mousedown", "1"})) return false;
  // In steps, as a hand moves: the compositor's move follows the pointer's motion.
  constexpr int kSteps = 10;
  bool moved = true;
  // Points come from integer division: with x = 100 and dx = 55, step 1 reaches 105, step 5
  // reaches 127 and step 10 reaches 155. Stepping stops after the first failed move.
  for (int i = 1; i <= kSteps && moved; ++i)
    moved = Xdotool({"mousemove", "--sync", std::to_string(x + dx * i / kSteps), std::to_string(y + dy * i / kSteps)});
  // The release is attempted even after a failed move, so the button is not left held.
  return Xdotool({"mouseup", "1"}) && moved;
}

std::vector<uint32_t> WestonSession::Screen(int* width) {
  RunResult r = RunProgram({"env", "DISPLAY=" + outer_.display(), "import", "-silent", "-window", "root", "-depth",
                            "8", "ppm:-"});
  std::vector<uint32_t> pixels;
  *width = 0;
  // P6\n<w> <h>\n255\n then RGB.
  int w = 0, h = 0, max = 0, used = 0;
  // %n stores how many characters were consumed and does not count toward the 3 matched fields.
  // For "P6\n1600 1000\n255\n", used is 16.
  if (sscanf(r.out.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255) return pixels;
  // Skips the single whitespace byte after the maximum value; in the example above, the pixels
  // start at byte 17.
  size_t at = static_cast<size_t>(used) + 1;
  // When the output is shorter than the header promises, the result is empty and *width stays 0.
  if (r.out.size() < at + static_cast<size_t>(w) * h * 3) return pixels;
  pixels.resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i) {
    auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(r.out[at + i * 3 + k])); };
    pixels[i] = byte(0) << 16 | byte(1) << 8 | byte(2);
  }
  *width = w;
  return pixels;
}

void SyncWithServer() {
  gdk_display_sync(gdk_display_get_default());
  // What the answer brought is GDK's to read; the display turns it into messages.
  for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
  Pump();
}

uint32_t ScreenPixel(int x, int y) {
  RunResult r = RunProgram({"import", "-silent", "-window", "root", "-crop",
                            "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-depth", "8", "rgb:-"});
  // 0xFFFFFFFF cannot be a 0xRRGGBB value, since its top byte is set; it marks an import that
  // printed fewer than 3 bytes.
  if (r.out.size() < 3) return 0xFFFFFFFF;
  return static_cast<uint32_t>(static_cast<uint8_t>(r.out[0])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(r.out[1])) << 8 | static_cast<uint8_t>(r.out[2]);
}

bool OtherClient::HoldServer() {
  auto* d = static_cast<::Display*>(display_);
  if (!d) return false;
  // The grab holds until ReleaseServer on this connection, or until the connection closes in the
  // destructor.
  XGrabServer(d);
  XSync(d, False);
  return true;
}

void OtherClient::ReleaseServer() {
  auto* d = static_cast<::Display*>(display_);
  if (!d) return;
  XUngrabServer(d);
  XSync(d, False);
}

bool OtherClient::CloseWindow(const std::string& xwindow) {
  auto* d = static_cast<::Display*>(display_);
  if (!d || xwindow.empty()) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  // std::stoul reads base 10, so the id must be decimal, as xdotool prints it; a string with no
  // leading digits throws std::invalid_argument.
  event.xclient.window = static_cast<Window>(std::stoul(xwindow));
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask, the message goes to the client that created the window, which is how
  // a window manager sends WM_DELETE_WINDOW.
  bool sent = XSendEvent(d, event.xclient.window, False, NoEventMask, &event) != 0;
  XSync(d, False);
  return sent;
}

bool OtherClient::SetMaximized(const std::string& xwindow, bool maximized) {
  auto* d = static_cast<::Display*>(display_);
  if (!d || xwindow.empty()) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(std::stoul(xwindow));
  event.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = maximized ? 1 : 0;  // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  event.xclient.data.l[2] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  event.xclient.data.l[3] = 2;  // from a pager or the user
  // Sent to the root window with the substructure masks, so the window manager, which selects
  // SubstructureRedirect there, receives the request; both maximised properties change together.
  bool sent = XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event) != 0;
  XSync(d, False);
  return sent;
}

std::vector<std::string> StackingOrder() {
  // xwininfo lists the root's children top first.
  RunResult r = RunProgram({"xwininfo", "-root", "-children"});
  std::vector<std::string> order;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    auto pos = line.find("0x");
    // Only lines indented by exactly five spaces before "0x" are direct children of the root.
    // Inserting each at the front reverses xwininfo's top-first list, and the id is rewritten in
    // decimal: "     0x400001 …" becomes "4194305".
    if (line.rfind("     0x", 0) == 0 && pos != std::string::npos)  // as xdotool names them: in decimal
      order.insert(order.begin(), std::to_string(std::stoul(line.substr(pos), nullptr, 16)));
  }
  return order;
}

}  // namespace korvane::platform::testing
