// Start-up to the login page's first paint: the program against a bare WebKitGTK window that
// loads the same page, in the same run, on an X server of the benchmark's own. The page asks
// for "/painted" two animation frames after it is first shown; the time from starting the
// process to that request is the start-up time. Then the resident memory of each process
// tree at the login page.
//
//   korvane-startup-bench <korvane program> <bare webkit program> [runs]
//
// With --flash, what Flash support costs: start-up to the same page's first paint with Flash
// support (Ruffle in PepperFlash/ beside the program) against a copy of the program without
// it, and, on a page with one movie, the time from the page's load start to the movie's second
// frame with the memory of the program's processes before and while it plays.
//
//   korvane-startup-bench --flash <korvane program> <ActionScript 3 movie> [runs]
//
// With --game, the hand-over: from a click on the login page's button to the game page's first
// paint in the game window, against the bare window navigating to the same game page; then the
// memory of each process tree showing the game page (the program keeps its login browser).
//
//   korvane-startup-bench --game <korvane program> <bare webkit program> [runs]
//
// With --hidden, the CPU time the game page costs while the game window is hidden by the boss
// key, against while it is shown.
//
//   korvane-startup-bench --hidden <korvane program>
//
// With --soak, login -> game -> close cycles in one run of the program: the memory (PSS) of
// its process tree and the number of its processes after each cycle, and the slope of the
// memory over the cycles. With --flood, the game page calls the page bridge 200,000 times
// while the boss key hides and shows the game window: the toggle's latency.
//
//   korvane-startup-bench --soak <korvane program> [cycles]
//   korvane-startup-bench --flood <korvane program> [toggles]
//
// Lines "REPORT <key> <value>" carry the figures scripts/bench.sh puts in its report.
#include "page_server.h"
#include "x_session.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using korvane::platform::testing::Spawn;
using korvane::platform::testing::StopProcess;
using korvane::platform::testing::XServer;
using korvane::webkit::testing::PageServer;

// An X server of the benchmark's own and the pages on the program's built-in login address.
struct Stage {
  XServer xserver;
  PageServer pages{8620};
  bool Ready() {
    if (!xserver.Start()) {
      std::fprintf(stderr, "Xvfb did not start\n");
      return false;
    }
    if (!pages.Listening()) {
      std::fprintf(stderr, "port 8620 is taken\n");
      return false;
    }
    return true;
  }
};

const char kLoginPage[] =
    "<!DOCTYPE html><html lang='zh-CN'><head><meta charset='utf-8'><title>login</title>"
    "<style>body{font-family:sans-serif;background:#1d2330;color:#e8e2d0}"
    "form{margin:60px auto;width:320px;padding:24px;background:#2a3242}</style></head><body>"
    "<form><h1>Korvane</h1><label>账号</label><input value='demo'><label>服务器</label><input value='1'>"
    "<button type='button'>进入游戏</button></form>"
    "<script>requestAnimationFrame(function () { requestAnimationFrame(function () {"
    "  fetch('/painted'); }); });</script></body></html>";

// How many times the page server was asked for `request`.
int Count(const PageServer& pages, const std::string& request) {
  int n = 0;
  for (auto& r : pages.Requests()) n += r == request;
  return n;
}

// A "Key:   N kB" field of a /proc file, in kB.
long Field(const fs::path& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return 0;
}

struct Memory {
  long rssKb = 0, pssKb = 0;
  std::string processes;
};

Memory MemoryOf(pid_t root) {
  Memory memory;
  for (pid_t pid : korvane::platform::testing::ProcessTree(root)) {
    fs::path proc = "/proc/" + std::to_string(pid);
    long rss = Field(proc / "status", "VmRSS");
    memory.rssKb += rss;
    memory.pssKb += Field(proc / "smaps_rollup", "Pss");
    std::ifstream comm(proc / "comm");
    std::string name;
    std::getline(comm, name);
    memory.processes += " " + name + "=" + std::to_string(rss / 1024) + "MB";
  }
  return memory;
}

struct Run {
  double ms = -1;
  Memory memory;
};

// Starts `argv` with its own temporary, cache and data folders; the time until the page's
// first paint, and the memory a second later.
Run Measure(PageServer& pages, const std::vector<std::string>& argv) {
  std::string pattern = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
  Run run;
  if (!mkdtemp(pattern.data())) return run;
  fs::path root = pattern;
  setenv("TMPDIR", root.c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  int before = Count(pages, "/painted");
  auto start = std::chrono::steady_clock::now();
  pid_t pid = Spawn(argv);
  unsetenv("TMPDIR");
  while (pid > 0 && Count(pages, "/painted") == before &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  if (Count(pages, "/painted") > before)
    run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  if (pid > 0) {
    run.memory = MemoryOf(pid);
    StopProcess(pid);
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return run;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// The program against the bare window: one warm-up each (disk caches), then `runs` runs of
// each, alternately. The medians, and the memory of the last run of each; false when a run
// never got its page painted.
struct Comparison {
  double program = -1, bare = -1;
  Memory programMemory, bareMemory;
};
bool Alternate(int runs, const std::function<Run()>& program, const std::function<Run()>& bare, Comparison* out) {
  program();
  bare();
  std::vector<double> programMs, bareMs;
  for (int i = 0; i < runs; ++i) {
    Run p = program(), b = bare();
    std::printf("run %d: program %.0f ms, bare WebKitGTK %.0f ms\n", i + 1, p.ms, b.ms);
    std::fflush(stdout);
    if (p.ms < 0 || b.ms < 0) {
      std::fprintf(stderr, "a page never painted\n");
      return false;
    }
    programMs.push_back(p.ms);
    bareMs.push_back(b.ms);
    out->programMemory = p.memory;
    out->bareMemory = b.memory;
  }
  out->program = Median(programMs);
  out->bare = Median(bareMs);
  return true;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int FlashMain(const std::string& program, const std::string& movie, int runs) {
  Stage stage;
  if (!stage.Ready()) return 1;
  PageServer& pages = stage.pages;
  pages.Add("/yy/krvn/microend", {200, kLoginPage});
  pages.Add("/painted", {200, "ok", "text/plain"});

  // The program without Flash: a copy beside its extension, with no PepperFlash folder.
  std::string pattern = (fs::temp_directory_path() / "korvane-noflash-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  fs::path copy = fs::path(pattern) / "korvane", from = fs::path(program).parent_path();
  fs::copy_file(program, copy);
  fs::copy(from / "korvane-webext", copy.parent_path() / "korvane-webext", fs::copy_options::recursive);
  Measure(pages, {program});
  Measure(pages, {copy.string()});
  std::vector<double> with, without;
  Memory withoutMovie;
  for (int i = 0; i < runs; ++i) {
    Run f = Measure(pages, {program});
    withoutMovie = f.memory;
    Run n = Measure(pages, {copy.string()});
    std::printf("run %d: with Flash %.0f ms, without %.0f ms\n", i + 1, f.ms, n.ms);
    std::fflush(stdout);
    if (f.ms < 0 || n.ms < 0) return 1;
    with.push_back(f.ms);
    without.push_back(n.ms);
  }
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
  std::printf("\nstart-up to first paint on a page without Flash (median of %d): with Flash %.0f ms, without %.0f ms,"
              " ratio %.3f\n", runs, Median(with), Median(without), Median(with) / Median(without));

  // One movie: the page's load start to the movie's second frame, as the page measures it.
  pages.Add("/movie.swf", {200, ReadAll(movie), "application/x-shockwave-flash"});
  pages.Add("/yy/krvn/microend",
            {200, "<html><body style='margin: 0'><script>function playing() {"
                  "  fetch('/played?ms=' + Math.round(performance.now())); }</script>"
                  "<embed type='application/x-shockwave-flash' src='/movie.swf' flashvars='call=playing'"
                  " width='320' height='240'></body></html>"});
  std::vector<double> frames;
  Memory playing;
  for (int i = 0; i < runs; ++i) {
    std::string tmp = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
    if (!mkdtemp(tmp.data())) return 1;
    setenv("TMPDIR", tmp.c_str(), 1);
    size_t seen = pages.Requests().size();
    pid_t pid = Spawn({program});
    unsetenv("TMPDIR");
    double ms = -1;
    for (int waited = 0; waited < 30000 && ms < 0; waited += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::vector<std::string> requests = pages.Requests();
      for (size_t r = seen; r < requests.size(); ++r)
        if (requests[r].rfind("/played?ms=", 0) == 0) ms = std::stod(requests[r].substr(11));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    playing = MemoryOf(pid);
    StopProcess(pid);
    fs::remove_all(tmp, ignored);
    std::printf("run %d: the movie's second frame %.0f ms after the page's load start\n", i + 1, ms);
    std::fflush(stdout);
    if (ms < 0) return 1;
    frames.push_back(ms);
  }
  std::printf("\nload start to the movie's second frame (median of %d): %.0f ms\n", runs, Median(frames));
  std::printf("REPORT flash_first_frame_ms %.1f\n", Median(frames));
  std::printf("memory of the program at a page without Flash: RSS %ld MB, PSS %ld MB (%s )\n",
              withoutMovie.rssKb / 1024, withoutMovie.pssKb / 1024, withoutMovie.processes.c_str());
  std::printf("memory of the program while the movie plays:   RSS %ld MB, PSS %ld MB (%s )\n", playing.rssKb / 1024,
              playing.pssKb / 1024, playing.processes.c_str());
  return 0;
}

// A login page that is one big button going to the game address, and a game page; each asks
// for "/painted?<page>" two animation frames after it is first shown.
const char kButtonLogin[] =
    "<html><head><title>login</title></head><body style='margin:0'>"
    "<button style='width:100vw;height:100vh' onclick=\"location.href='/game/index?client=1'\">进入游戏</button>"
    "<script>requestAnimationFrame(function () { requestAnimationFrame(function () {"
    "  fetch('/painted?login'); }); });</script></body></html>";
const char kGame[] =
    "<html><head><title>game</title></head><body style='background:#203040;color:#fff'>game"
    "<script>var ticks = 0; setInterval(function () { ticks++; }, 100);"
    "(function frame() { requestAnimationFrame(frame); })();"
    "requestAnimationFrame(function () { requestAnimationFrame(function () {"
    "  fetch('/painted?game'); }); });</script></body></html>";

bool WaitForRequest(const PageServer& pages, const std::string& request, int before, int timeoutMs = 30000) {
  for (int waited = 0; waited < timeoutMs; waited += 1) {
    if (Count(pages, request) > before) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Starts `argv` in folders of its own; the caller stops it and removes `root`.
pid_t StartIn(const std::vector<std::string>& argv, fs::path* root) {
  std::string pattern = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return -1;
  *root = pattern;
  setenv("TMPDIR", root->c_str(), 1);
  setenv("XDG_CACHE_HOME", (*root / "cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (*root / "data").c_str(), 1);
  pid_t pid = Spawn(argv);
  unsetenv("TMPDIR");
  return pid;
}

// A click on the login page's button to the game page's first paint, and the memory a moment
// after; the login page's button fills the window of class `cls`.
Run HandOver(PageServer& pages, const std::vector<std::string>& argv, const std::string& cls) {
  Run run;
  fs::path root;
  int logins = Count(pages, "/painted?login"), games = Count(pages, "/painted?game");
  pid_t pid = StartIn(argv, &root);
  if (pid > 0 && WaitForRequest(pages, "/painted?login", logins)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    korvane::platform::testing::XGeometry g = korvane::platform::testing::Geometry(
        korvane::platform::testing::FindXWindow(cls));
    korvane::platform::testing::RunProgram(
        {"xdotool", "mousemove", "--sync", std::to_string(g.x + g.width / 2), std::to_string(g.y + g.height / 2)});
    auto start = std::chrono::steady_clock::now();
    korvane::platform::testing::RunProgram({"xdotool", "click", "1"});
    if (WaitForRequest(pages, "/painted?game", games))
      run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    run.memory = MemoryOf(pid);
  }
  if (pid > 0) StopProcess(pid);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return run;
}

int GameMain(const std::string& program, const std::string& bare, int runs) {
  Stage stage;
  if (!stage.Ready()) return 1;
  PageServer& pages = stage.pages;
  pages.Add("/yy/krvn/microend", {200, kButtonLogin});
  pages.Add("/game/index", {200, kGame});
  pages.Add("/painted", {200, "ok", "text/plain"});
  std::string url = pages.Url("/yy/krvn/microend");
  Comparison c;
  if (!Alternate(
          runs, [&] { return HandOver(pages, {program}, "Ostrel_BrowserWnd"); },
          [&] { return HandOver(pages, {bare, url}, "korvane-bare-webkit"); }, &c))
    return 1;
  double p = c.program, b = c.bare;
  const Memory& programMemory = c.programMemory;
  const Memory& bareMemory = c.bareMemory;
  std::printf("\nclick to the game page's first paint (median of %d): program %.0f ms, bare WebKitGTK %.0f ms,"
              " ratio %.3f\n", runs, p, b, p / b);
  std::printf("memory showing the game page, program: RSS %ld MB, PSS %ld MB (%s )\n", programMemory.rssKb / 1024,
              programMemory.pssKb / 1024, programMemory.processes.c_str());
  std::printf("memory showing the game page, bare WebKitGTK: RSS %ld MB, PSS %ld MB (%s )\n",
              bareMemory.rssKb / 1024, bareMemory.pssKb / 1024, bareMemory.processes.c_str());
  std::printf("REPORT handover_ms %.1f\nREPORT bare_handover_ms %.1f\nREPORT handover_ratio %.3f\n", p, b, p / b);
  std::printf("REPORT game_pss_mb %.1f\nREPORT bare_game_pss_mb %.1f\nREPORT game_pss_ratio %.3f\n",
              programMemory.pssKb / 1024.0, bareMemory.pssKb / 1024.0,
              static_cast<double>(programMemory.pssKb) / static_cast<double>(bareMemory.pssKb));
  return 0;
}

// The CPU time (user and system) of a process and its descendants, in seconds.
double CpuSeconds(pid_t root) {
  double ticks = 0;
  for (pid_t pid : korvane::platform::testing::ProcessTree(root)) {
    std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    size_t end = stat.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    std::vector<std::string> values;
    while (fields >> field) values.push_back(field);
    if (values.size() > 12) ticks += std::stod(values[11]) + std::stod(values[12]);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int HiddenMain(const std::string& program) {
  Stage stage;
  if (!stage.Ready()) return 1;
  PageServer& pages = stage.pages;
  pages.Add("/yy/krvn/microend",
            {200, "<html><body>login<script>setTimeout(function () {"
                  " location.href = '/game/index?client=1'; }, 300);</script></body></html>"});
  pages.Add("/game/index", {200, kGame});
  pages.Add("/painted", {200, "ok", "text/plain"});
  fs::path root;
  pid_t pid = StartIn({program}, &root);
  if (pid <= 0 || !WaitForRequest(pages, "/painted?game", 0)) {
    std::fprintf(stderr, "the game page never painted\n");
    return 1;
  }
  const int seconds = 10;
  std::this_thread::sleep_for(std::chrono::seconds(3));
  double a = CpuSeconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  double shown = (CpuSeconds(pid) - a) / seconds;
  korvane::platform::testing::RunProgram({"xdotool", "key", "alt+q"});
  std::this_thread::sleep_for(std::chrono::seconds(2));
  if (!korvane::platform::testing::FindXWindow("Ostrel_MainWnd").empty()) {
    std::fprintf(stderr, "the boss key did not hide the game window\n");
    StopProcess(pid);
    return 1;
  }
  double b = CpuSeconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  double hidden = (CpuSeconds(pid) - b) / seconds;
  StopProcess(pid);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  std::printf("CPU of the program's processes with a game page at 10 timer ticks and 60 frames a second:"
              " shown %.1f %%, hidden by the boss key %.1f %%, ratio %.3f\n", shown * 100, hidden * 100, hidden / shown);
  std::printf("REPORT shown_cpu_percent %.1f\nREPORT hidden_cpu_percent %.1f\nREPORT hidden_cpu_ratio %.3f\n",
              shown * 100, hidden * 100, hidden / shown);
  return 0;
}

// The visible top-level window of a class, "" when none.
std::string Visible(const std::string& cls) { return korvane::platform::testing::FindXWindow(cls); }

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Starts the program on a login page that goes to the game at once.
pid_t StartGame(PageServer& pages, const std::string& program, const std::string& game, fs::path* root) {
  pages.Add("/yy/krvn/microend",
            {200, "<html><body>login<script>setTimeout(function () {"
                  " location.href = '/game/index?client=1'; }, 300);</script></body></html>"});
  pages.Add("/game/index", {200, game});
  pages.Add("/painted", {200, "ok", "text/plain"});
  pages.Add("/done", {200, "ok", "text/plain"});
  return StartIn({program}, root);
}

int SoakMain(const std::string& program, int cycles) {
  Stage stage;
  if (!stage.Ready()) return 1;
  PageServer& pages = stage.pages;
  fs::path root;
  pid_t pid = StartGame(pages, program, kGame, &root);
  std::vector<double> pss;
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    if (!WaitForRequest(pages, "/painted?game", cycle - 1) || !WaitFor([] { return !Visible("Ostrel_MainWnd").empty(); }, 10000)) {
      std::fprintf(stderr, "cycle %d: no game window\n", cycle);
      StopProcess(pid);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Closed as a player closes it: Alt+F4, and Yes to the question.
    korvane::platform::testing::RunProgram({"xdotool", "windowfocus", "--sync", Visible("Ostrel_MainWnd")});
    korvane::platform::testing::RunProgram({"xdotool", "key", "alt+F4"});
    std::string box;
    WaitFor([&] {
      std::string out = korvane::platform::testing::RunProgram(
                            {"xdotool", "search", "--onlyvisible", "--classname", "^korvane$"}).out;
      return !(box = out.substr(0, out.find('\n'))).empty();
    }, 10000);
    korvane::platform::testing::RunProgram({"xdotool", "windowfocus", "--sync", box});
    korvane::platform::testing::RunProgram({"xdotool", "key", "Return"});
    if (!WaitFor([] { return Visible("Ostrel_MainWnd").empty(); }, 10000)) {
      std::fprintf(stderr, "cycle %d: the game window stayed\n", cycle);
      StopProcess(pid);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    Memory memory = MemoryOf(pid);
    size_t processes = korvane::platform::testing::ProcessTree(pid).size();
    pss.push_back(memory.pssKb / 1024.0);
    std::printf("cycle %d: PSS %.1f MB, %zu processes (%s )\n", cycle, pss.back(), processes,
                memory.processes.c_str());
    std::fflush(stdout);
  }
  StopProcess(pid);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  // Least squares over the second half of the cycles: the first ones fill caches and arenas.
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = pss.size() / 2; i < pss.size(); ++i) {
    n += 1, sx += i, sy += pss[i], sxx += static_cast<double>(i * i), sxy += i * pss[i];
  }
  double slope = n > 1 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0;
  std::printf("\n%d cycles: PSS %.1f MB after the first, %.1f MB after the last, slope over the second half %.2f MB a cycle\n", cycles,
              pss.front(), pss.back(), slope);
  std::printf("REPORT soak_webkit_cycles %d\nREPORT soak_webkit_pss_last_mb %.1f\nREPORT soak_webkit_pss_slope_mb %.3f\n",
              cycles, pss.back(), slope);
  return 0;
}

int FloodMain(const std::string& program, int toggles) {
  Stage stage;
  if (!stage.Ready()) return 1;
  PageServer& pages = stage.pages;
  // 200,000 calls in slices, so the page also does other work, as a game would.
  const char game[] =
      "<html><head><title>game</title></head><body>game<script>"
      "requestAnimationFrame(function () { requestAnimationFrame(function () { fetch('/painted?game'); }); });"
      "var sent = 0; function slice() { for (var i = 0; i < 2000 && sent < 200000; ++i, ++sent)"
      "  window.JsCallWindowsClient('flood', String(sent));"
      "  if (sent < 200000) setTimeout(slice, 0); else fetch('/done'); }"
      "setTimeout(slice, 500);</script></body></html>";
  fs::path root;
  pid_t pid = StartGame(pages, program, game, &root);
  if (!WaitForRequest(pages, "/painted?game", 0) || !WaitFor([] { return !Visible("Ostrel_MainWnd").empty(); }, 10000)) {
    std::fprintf(stderr, "no game window\n");
    StopProcess(pid);
    return 1;
  }
  std::vector<double> latencies;
  bool shown = true;
  for (int i = 0; i < toggles; ++i) {
    auto start = std::chrono::steady_clock::now();
    korvane::platform::testing::RunProgram({"xdotool", "key", "alt+q"});
    shown = !shown;
    if (!WaitFor([&] { return Visible("Ostrel_MainWnd").empty() != shown; }, 10000)) {
      std::fprintf(stderr, "toggle %d: the game window did not follow the boss key\n", i + 1);
      StopProcess(pid);
      return 1;
    }
    latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  bool flooded = WaitForRequest(pages, "/done", 0, 120000);
  StopProcess(pid);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  std::sort(latencies.begin(), latencies.end());
  double median = latencies[latencies.size() / 2], p99 = latencies[latencies.size() * 99 / 100];
  std::printf("boss key under a flood of 200,000 page calls, %d toggles: median %.1f ms, p99 %.1f ms"
              " (from the key press by xdotool to the window's change on the X server)%s\n",
              toggles, median, p99, flooded ? "" : "; the page did not finish its calls");
  std::printf("REPORT flood_toggle_median_ms %.1f\nREPORT flood_toggle_p99_ms %.1f\n", median, p99);
  return flooded ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--soak") return SoakMain(argv[2], argc > 3 ? std::atoi(argv[3]) : 20);
  if (argc >= 3 && std::string(argv[1]) == "--flood") return FloodMain(argv[2], argc > 3 ? std::atoi(argv[3]) : 40);
  if (argc >= 4 && std::string(argv[1]) == "--game") return GameMain(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 5);
  if (argc >= 3 && std::string(argv[1]) == "--hidden") return HiddenMain(argv[2]);
  if (argc >= 4 && std::string(argv[1]) == "--flash") return FlashMain(argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 5);
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <korvane> <bare-webkit> [runs]\n", argv[0]);
    return 2;
  }
  int runs = argc > 3 ? std::atoi(argv[3]) : 5;
  Stage stage;
  if (!stage.Ready()) return 1;
  PageServer& pages = stage.pages;
  pages.Add("/yy/krvn/microend", {200, kLoginPage});
  pages.Add("/painted", {200, "ok", "text/plain"});
  std::string url = pages.Url("/yy/krvn/microend");

  Comparison c;
  if (!Alternate(
          runs, [&] { return Measure(pages, {argv[1]}); }, [&] { return Measure(pages, {argv[2], url}); }, &c))
    return 1;
  double p = c.program, b = c.bare;
  const Memory& programMemory = c.programMemory;
  const Memory& bareMemory = c.bareMemory;
  std::printf("\nstart-up to first paint (median of %d): program %.0f ms, bare WebKitGTK %.0f ms, ratio %.3f\n", runs,
              p, b, p / b);
  std::printf("memory at the login page, program:    RSS %ld MB, PSS %ld MB (%s )\n", programMemory.rssKb / 1024,
              programMemory.pssKb / 1024, programMemory.processes.c_str());
  std::printf("memory at the login page, bare WebKitGTK: RSS %ld MB, PSS %ld MB (%s )\n", bareMemory.rssKb / 1024,
              bareMemory.pssKb / 1024, bareMemory.processes.c_str());
  std::printf("REPORT startup_ms %.1f\nREPORT bare_startup_ms %.1f\nREPORT startup_ratio %.3f\n", p, b, p / b);
  std::printf("REPORT login_pss_mb %.1f\nREPORT bare_login_pss_mb %.1f\nREPORT login_pss_ratio %.3f\n",
              programMemory.pssKb / 1024.0, bareMemory.pssKb / 1024.0,
              static_cast<double>(programMemory.pssKb) / static_cast<double>(bareMemory.pssKb));
  return 0;
}
