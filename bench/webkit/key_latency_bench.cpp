// A key press to the game page's keydown, in the program's game window against a bare WebKitGTK
// window showing the same page, on an X server of the benchmark's own. Each key is sent with
// XTest once the last one has been answered; the page's keydown handler asks the benchmark's
// page server for its number at once; the figure is the time from the key to that request, on
// the benchmark's own clock (so it holds the request's trip too, the same for both). Rounds
// alternate between the two, a share of the keys each.
//
//   webkit_key_bench <korvane program> <bare webkit program> [keys, default 1000]
#include "page_server.h"
#include "x_session.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using korvane::platform::testing::FindXWindow;
using korvane::platform::testing::Geometry;
using korvane::platform::testing::RunProgram;
using korvane::platform::testing::Spawn;
using korvane::platform::testing::StopProcess;
using korvane::platform::testing::XServer;
using korvane::webkit::testing::PageServer;


const char kLoginToGame[] =
    "<html><body><script>location.href = '/game/index?client=1';</script></body></html>";

// The game page: tells of each keydown at once, numbered; says when it has the keyboard.
const char kGamePage[] =
    "<html><head><title>game</title></head><body style='margin:0;height:100vh;background:#234'><script>"
    "var keys = 0;"
    "document.addEventListener('keydown', function () { fetch('/key?' + (++keys)); });"
    "var told = false;"
    "setInterval(function () { if (!told && document.hasFocus()) { told = true; fetch('/focused'); } }, 50);"
    "</script></body></html>";

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

// One run: starts `argv`, waits until its page has the keyboard (a click in the page first),
// presses `keys` keys and returns each key's latency in ms; empty when something failed.
std::vector<double> Run(PageServer& pages, ::Display* x, const std::vector<std::string>& argv, int keys) {
  std::string pattern = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  fs::path root = pattern;
  setenv("TMPDIR", root.c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  auto requests = pages.Requests();
  auto focusedBefore = std::count(requests.begin(), requests.end(), "/focused");
  pid_t pid = Spawn(argv);
  unsetenv("TMPDIR");
  std::vector<double> latencies;
  auto focused = [&] {
    auto r = pages.Requests();
    return std::count(r.begin(), r.end(), "/focused") > focusedBefore;
  };
  // The page fills the game window and the bare window alike at this point.
  if (pid > 0 && WaitFor([] { return !FindXWindow("Ostrel_MainWnd").empty() || !FindXWindow("korvane-bare-webkit").empty(); },
                         30000)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    RunProgram({"xdotool", "mousemove", "--sync", "300", "300", "click", "1"});
    if (WaitFor(focused, 10000)) {
      KeyCode code = XKeysymToKeycode(x, XK_a);
      // The page numbers its keys from 1 in each run; the server keeps every run's requests, so
      // a run's own are those that arrive after its key went.
      for (int i = 1; i <= keys; ++i) {
        std::string request = "/key?" + std::to_string(i);
        auto sent = std::chrono::steady_clock::now();
        XTestFakeKeyEvent(x, code, True, CurrentTime);
        XTestFakeKeyEvent(x, code, False, CurrentTime);
        XFlush(x);
        std::optional<std::chrono::steady_clock::time_point> arrived;
        if (!WaitFor([&] { return (arrived = pages.Arrival(request, sent)).has_value(); }, 5000)) {
          latencies.clear();
          break;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(*arrived - sent).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // keys a player's pace apart
      }
    }
  }
  if (pid > 0) StopProcess(pid);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return latencies;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double d : v) sum += d;
  return v.empty() ? -1 : sum / static_cast<double>(v.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <korvane> <bare-webkit> [keys]\n", argv[0]);
    return 2;
  }
  int keys = argc > 3 ? std::max(4, std::atoi(argv[3])) : 1000;
  XServer xserver;
  if (!xserver.Start()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  PageServer pages(8620);
  if (!pages.Listening()) {
    std::fprintf(stderr, "port 8620 is taken\n");
    return 1;
  }
  pages.Add("/yy/krvn/microend", {200, kLoginToGame});
  pages.Add("/game/index", {200, kGamePage});
  ::Display* x = XOpenDisplay(nullptr);
  if (!x) return 1;
  std::string game = pages.Url("/game/index");
  // Rounds of a share of the keys each, alternating, so that both meet the same machine.
  const int rounds = 4;
  int perRound = keys / rounds;
  std::vector<double> program, bare;
  for (int round = 0; round < rounds; ++round) {
    auto p = Run(pages, x, {argv[1]}, perRound);
    auto b = Run(pages, x, {argv[2], game, "1914", "1050"}, perRound);
    if (p.empty() || b.empty()) {
      std::fprintf(stderr, "round %d: the %s page did not report its keys\n", round + 1, p.empty() ? "program's" : "bare");
      XCloseDisplay(x);
      return 1;
    }
    program.insert(program.end(), p.begin(), p.end());
    bare.insert(bare.end(), b.begin(), b.end());
    std::printf("round %d: program mean %.2f ms, bare WebKitGTK mean %.2f ms\n", round + 1, Mean(p), Mean(b));
    std::fflush(stdout);
  }
  XCloseDisplay(x);
  double pm = Percentile(program, 0.5), bm = Percentile(bare, 0.5);
  std::printf("\nkey press to keydown over %zu keys: program median %.2f ms, p99 %.2f ms, mean %.2f ms;"
              " bare WebKitGTK median %.2f ms, p99 %.2f ms, mean %.2f ms; ratio of the medians %.3f\n",
              program.size(), pm, Percentile(program, 0.99), Mean(program), bm, Percentile(bare, 0.99), Mean(bare),
              pm / bm);
  std::printf("REPORT key_latency_median_ms %.3f\nREPORT key_latency_p99_ms %.3f\n", pm, Percentile(program, 0.99));
  std::printf("REPORT bare_key_latency_median_ms %.3f\nREPORT bare_key_latency_p99_ms %.3f\n"
              "REPORT key_latency_ratio %.3f\n",
              bm, Percentile(bare, 0.99), pm / bm);
  return 0;
}
