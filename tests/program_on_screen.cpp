/*
 * Starts the real program on an X display and watches what it does. Program runs it with TMPDIR in
 * a folder of its own and a shell script named xdg-open first on PATH that appends each argument
 * to a file, so Opened shows what the program asked the system to open; the folder goes with the
 * Program when Program made it. The window helpers run xdotool and the x_session helpers to find,
 * focus and key windows and popup menus, polling through WaitUntil up to a deadline. Paces and
 * PaceOver turn the /rate requests kPacedGame sends each second into rates and average whole
 * seconds of them.
 */
#include "program_on_screen.h"

#include "x_session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace program_testing {

namespace fs = std::filesystem;
using korvane::platform::testing::RunProgram;
using korvane::platform::testing::Spawn;
using korvane::platform::testing::StopProcess;

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  return korvane::platform::testing::WaitUntil(done, timeoutMs, 50);  // its checks start programs
}

// rfind(prefix, 0) == 0 is a starts-with test; an empty prefix matches every request.
int Count(const std::vector<std::string>& requests, const std::string& prefix) {
  int n = 0;
  for (auto& r : requests) n += r.rfind(prefix, 0) == 0;
  return n;
}

// With no shared folder a new one is made with mkdtemp; if that fails the constructor returns with
// pid -1 and nothing started. A shared folder is marked not owned, so the destructor leaves it.
Program::Program(const fs::path& shared, const char* executable, const std::map<std::string, std::string>& env) {
  if (shared.empty()) {
    std::string pattern = (fs::temp_directory_path() / "korvane-program-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    root = pattern;
  } else {
    root = shared;
    owned = false;
  }
  fs::create_directories(root / "bin");
  std::ofstream script(root / "bin" / "xdg-open");
  // The recorder appends its first argument as one line to `root/opened`.
  script << "#!/bin/sh\necho \"$1\" >> '" << (root / "opened").string() << "'\n";
  script.close();
  // owner_all includes the execute bit, without which the script is not run from PATH.
  fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
  // The recorder's folder comes first so the program finds it before any system xdg-open; a fixed
  // path stands in when PATH is unset.
  std::string path = (root / "bin").string() + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
  std::map<std::string, std::string> programEnv = env;
  // The program's temporary files land in the folder removed with the Program.
  programEnv["TMPDIR"] = root.string();
  programEnv["PATH"] = path;
  // The program is the code under test: a sanitizer's runtime the tests preload stays with it
  // (its web processes load its instrumented extension).
  if (const char* preload = getenv("LD_PRELOAD"); preload && !programEnv.count("LD_PRELOAD"))
    programEnv["LD_PRELOAD"] = preload;
  pid = Spawn({executable}, programEnv);
}

// The program is stopped before its folder is removed.
Program::~Program() {
  Stop();
  std::error_code ignored;
  if (owned) fs::remove_all(root, ignored);
}

void Program::Stop() {
  if (pid > 0) StopProcess(pid);
  // pid is reset so a later Stop, such as the destructor's after an explicit one, does nothing.
  pid = -1;
}

std::string Program::Opened() const {
  std::ifstream in(root / "opened");
  // The whole file as one string; "" when nothing was opened and the file does not exist.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string MessageBoxWindow(const std::string& program) {
  // The anchors make the class match whole names only; when several windows match, the first
  // listed is taken.
  std::string out = RunProgram({"xdotool", "search", "--onlyvisible", "--classname", "^" + program + "$"}).out;
  return out.substr(0, out.find('\n'));
}

void Keys(const std::string& xwindow, const std::string& keys) {
  // --sync waits until the window has focus, so the keys reach it.
  RunProgram({"xdotool", "windowfocus", "--sync", xwindow});
  RunProgram({"xdotool", "key", keys});
}

// Polls until a window of the class exists and keeps its geometry at that first sighting.
std::optional<korvane::platform::testing::XGeometry> FirstSeen(const std::string& cls, int timeoutMs) {
  std::optional<korvane::platform::testing::XGeometry> seen;
  WaitUntil(
      [&] {
        std::string id = korvane::platform::testing::FindXWindow(cls);
        if (!id.empty()) seen = korvane::platform::testing::Geometry(id);
        return seen.has_value();
      },
      timeoutMs);
  return seen;
}

bool ChooseInMenu(const std::vector<std::string>& open, const std::vector<std::string>& keys) {
  korvane::platform::testing::RunProgram(open);
  std::string menu;
  // `menu` is set inside the check; each wait gives up after ten seconds.
  if (!WaitUntil([&] { return !(menu = korvane::platform::testing::PopupMenuWindow()).empty(); }, 10000)) return false;
  std::vector<std::string> press = {"xdotool", "key"};
  press.insert(press.end(), keys.begin(), keys.end());
  korvane::platform::testing::RunProgram(press);
  return WaitUntil([] { return korvane::platform::testing::PopupMenuWindow().empty(); }, 10000);
}

std::string GamePageWindow() {
  std::string window;
  // Among the visible browser windows the first wider than 1000 pixels is taken as the game page.
  for (std::istringstream in(korvane::platform::testing::RunProgram(
           {"xdotool", "search", "--onlyvisible", "--class", "Ostrel_BrowserWnd"}).out);
       std::getline(in, window);)
    if (korvane::platform::testing::Geometry(window).width > 1000) return window;
  return std::string();
}

std::vector<Pace> Paces(const std::vector<std::string>& requests) {
  std::vector<Pace> paces;
  for (const std::string& r : requests) {
    int ticks = 0, frames = 0, ms = 0, hidden = 0;
    char state[16] = {};
    // A request counts only when all five fields parse, with the state up to 15 lowercase letters,
    // and ms is positive; "/rate?t=10&f=60&ms=1000&v=visible&h=0" gives 10 ticks and 60 frames a
    // second, visible, never hidden.
    if (std::sscanf(r.c_str(), "/rate?t=%d&f=%d&ms=%d&v=%15[a-z]&h=%d", &ticks, &frames, &ms, state, &hidden) != 5 ||
        ms <= 0)
      continue;
    paces.push_back({ticks * 1000.0 / ms, frames * 1000.0 / ms, std::string(state) == "visible", hidden != 0});
  }
  return paces;
}

Pace PaceOver(const std::function<std::vector<std::string>()>& requests, size_t seconds) {
  // Starting visible and never hidden lets the loop fold visibility with AND and hiding with OR.
  Pace mean{0, 0, true, false};
  size_t from = Paces(requests()).size();
  // The report at index `from` covers the second already under way, so it is skipped; with seconds
  // = 3 and from = 4, reports 5 to 7 are averaged once eight exist.
  if (!WaitUntil([&] { return Paces(requests()).size() > from; }, 5000)) return mean;  // a second begun
  size_t before = from + 1;
  if (!WaitUntil([&] { return Paces(requests()).size() >= before + seconds; }, 8000)) return mean;
  std::vector<Pace> paces = Paces(requests());
  for (size_t i = before; i < before + seconds; ++i) {
    // Each second's rate is divided by `seconds` as it is added, so the sum is the mean.
    mean.ticksPerSecond += paces[i].ticksPerSecond / seconds;
    mean.framesPerSecond += paces[i].framesPerSecond / seconds;
    mean.visible = mean.visible && paces[i].visible;
    mean.everHidden = mean.everHidden || paces[i].everHidden;
  }
  return mean;
}

// The 100 ms interval counts ticks and requestAnimationFrame counts frames; once a second the page
// reports both with the elapsed ms, visibility state and hide count as an image request to /rate,
// then zeroes the counters.
const char kPacedGame[] =
    "<html><head><title>game</title></head><body style='background: #ff0000'>game<script>"
    "var ticks = 0, frames = 0, last = Date.now(), hidden = 0;"
    "setInterval(function () { ticks++; }, 100);"
    "(function frame() { frames++; requestAnimationFrame(frame); })();"
    "document.addEventListener('visibilitychange', function () { if (document.hidden) hidden++; });"
    "addEventListener('keydown', function (e) { fetch('/game-key?' + e.key); });"
    "setInterval(function () { var now = Date.now();"
    "  new Image().src = '/rate?t=' + ticks + '&f=' + frames + '&ms=' + (now - last) + '&v=' +"
    "    document.visibilityState + '&h=' + hidden; ticks = frames = 0; last = now; }, 1000);"
    "</script></body></html>";

}  // namespace program_testing
