// The program itself on an X server of the test's own, with WebKitGTK, against an
// operator's login page served on the built-in address: the login page, the hand-over to
// the game window, and the page bridge in WebKit's web process.
#include "page_server.h"
#include "program_on_screen.h"
#include "swf_writer.h"
#include "tray_watcher.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using korvane::platform::testing::FindXWindow;
using korvane::platform::testing::Spawn;
using korvane::platform::testing::StopProcess;
using korvane::platform::testing::XServer;
using korvane::webkit::testing::PageServer;
using namespace program_testing;

// A login page that goes to the game address at once, as a player who logs in.
const char kLoginToGame[] =
    "<html><body>login<script>"
    "setTimeout(function () { location.href = '/game/index?client=1'; }, 300);"
    "</script></body></html>";

TEST(ProgramOnScreenTest, PopupsAndOnlySpotifyLinksReachTheSystemAndTheMenusReloadReloads) {
  XServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start";
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend",
            {200, "<html><head><title>login</title></head><body style='height:100%'>login<script>"
                  "if (!sessionStorage.done) { sessionStorage.done = 1;"
                  "  setTimeout(function () { location.href = 'mailto:someone@example.com'; }, 300);"
                  "  setTimeout(function () { location.href = 'spotify:track:1'; }, 600);"
                  "  setTimeout(function () { window.open('https://www.example.com/korvane'); }, 900); }"
                  "</script></body></html>"});
  Program program;
  ASSERT_GT(program.pid, 0);
  ASSERT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_LoginWnd").empty(); })) << "no login window";
  EXPECT_TRUE(WaitUntil([&] { return program.Opened().find("https://") != std::string::npos; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // A popup goes to the system's browser; of the other schemes only spotify: goes to the system.
  EXPECT_EQ(program.Opened(), "spotify:track:1\nhttps://www.example.com/korvane\n");

  // The page's menu ends with the client's reload item: choosing it loads the page again.
  int loads = Count(pages.Requests(), "/yy/krvn/microend");
  korvane::platform::testing::RunProgram({"xdotool", "mousemove", "1000", "500", "click", "3"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  korvane::platform::testing::RunProgram({"xdotool", "key", "Up", "Return"});
  EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/yy/krvn/microend") == loads + 1; }))
      << "the menu's reload did not load the page";
}

TEST(ProgramOnScreenTest, LoginPageHandsOverToTheGameWindowWhosePageReachesTheClient) {
  XServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start";
  // The login page address is built in: "http://127.0.0.1:8620/yy/krvn/microend".
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend",
            {200, "<html><head><title>login</title></head><body>login<script>"
                  "setTimeout(function () { location.href = '/game/index?client=1&sid=3'; }, 500);"
                  "</script></body></html>"});
  pages.Add("/game/index",
            {200, "<html><head><title>game</title></head><body>game<script>"
                  "var answer = window.JsCallWindowsClient('PayUrl', 'https://pay.example.com/1');"
                  "fetch('/seen?answer=' + answer);"
                  "</script></body></html>"});

  Program program;
  ASSERT_GT(program.pid, 0);

  EXPECT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_LoginWnd").empty(); })) << "no login window";
  EXPECT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_MainWnd").empty(); })) << "no game window";
  EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/seen?answer=ReceiveOk") == 1; }))
      << "the game page's call did not come back with ReceiveOk";
  // Only the game window ran the game page: the login browser stopped its load at the
  // start (its request may have gone out) and kept the login page.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(Count(pages.Requests(), "/seen"), 1);
  EXPECT_TRUE(fs::exists(program.root / "Ostrel" / "cache")) << "WebKit's cache is not in the cache folder";
}

// Alt+F4 on `window` asks the leave-the-game question, which stays through Escape and the
// window manager's close and is answered No.
void AskAndKeep(const std::string& window) {
  Keys(window, "alt+F4");
  ASSERT_TRUE(WaitUntil([] { return !MessageBoxWindow().empty(); })) << "no question";
  std::string box = MessageBoxWindow();
  Keys(box, "Escape");
  korvane::platform::testing::OtherClient().CloseWindow(box);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(MessageBoxWindow(), box) << "the question went without an answer";
  Keys(box, "alt+n");
  EXPECT_TRUE(WaitUntil([] { return MessageBoxWindow().empty(); }));
}

INSTANTIATE_TEST_SUITE_P(ProgramOnScreenTest, WithAndWithoutAWindowManager, ::testing::Values(false, true),
                         WithAndWithoutAWindowManager::Name);

// Where a window of the class is on screen, as it is first seen; nothing when none shows
// within the time.
std::optional<korvane::platform::testing::XGeometry> FirstSeen(const std::string& cls, int timeoutMs = 20000) {
  std::optional<korvane::platform::testing::XGeometry> seen;
  WaitUntil(
      [&] {
        std::string id = FindXWindow(cls);
        if (!id.empty()) seen = korvane::platform::testing::Geometry(id);
        return seen.has_value();
      },
      timeoutMs);
  return seen;
}

// A player's session: the login page goes elsewhere and comes back before it reaches the game;
// the leave-the-game question is tried with Escape and the window manager's close, which leave
// it open; the game window closes back to the login page; closing the login window ends the
// program.
TEST_P(WithAndWithoutAWindowManager, AfterTheGameTheLoginWindowHasTheLoginPageAndTheProgramEndsWithIt) {
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend",
            {200, "<html><head><title>login</title></head><body>login<script>"
                  "var step = Number(sessionStorage.step || 0); sessionStorage.step = step + 1;"
                  "if (step == 0) setTimeout(function () { location.href = '/yy/krvn/notice'; }, 300);"
                  "if (step == 1) setTimeout(function () { location.href = '/game/index?client=1'; }, 300);"
                  "</script></body></html>"});
  pages.Add("/yy/krvn/notice", {200, "<html><body>notice<script>"
                                     "setTimeout(function () { location.href = '/yy/krvn/microend'; }, 300);"
                                     "</script></body></html>"});
  pages.Add("/game/index", {200, "<html><head><title>game</title></head><body>game<script>"
                                 "new Image().src = '/seen';</script></body></html>"});
  Program program;
  ASSERT_GT(program.pid, 0);
  // The login page's browser window is where the login window holds it from the first show on.
  auto browser = FirstSeen("Ostrel_BrowserWnd");
  auto loginWindow = FirstSeen("Ostrel_LoginWnd");
  ASSERT_TRUE(browser && loginWindow) << "no login window";
  EXPECT_TRUE(browser->x > loginWindow->x && browser->y > loginWindow->y &&
              browser->x + browser->width < loginWindow->x + loginWindow->width &&
              browser->y + browser->height < loginWindow->y + loginWindow->height)
      << "the login browser first showed at " << browser->x << "," << browser->y << " " << browser->width << "x"
      << browser->height << ", the login window is at " << loginWindow->x << "," << loginWindow->y;
  ASSERT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_MainWnd").empty(); })) << "no game window";
  EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/seen") == 1; }));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(Count(pages.Requests(), "/seen"), 1) << "the game page ran outside the game window";
  int notices = Count(pages.Requests(), "/yy/krvn/notice"), logins = Count(pages.Requests(), "/yy/krvn/microend");

  // The question stays through Escape and the window manager's close; No keeps the game.
  std::string game = FindXWindow("Ostrel_MainWnd");
  AskAndKeep(game);
  EXPECT_EQ(FindXWindow("Ostrel_MainWnd"), game);

  // Yes: the login window comes back and reloads the login page, not the page before it.
  Keys(game, "alt+F4");
  ASSERT_TRUE(WaitUntil([] { return !MessageBoxWindow().empty(); })) << "no question";
  Keys(MessageBoxWindow(), "Return");
  EXPECT_TRUE(WaitUntil([] { return FindXWindow("Ostrel_MainWnd").empty(); })) << "the game window stayed";
  EXPECT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_LoginWnd").empty(); })) << "no login window";
  EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/yy/krvn/microend") == logins + 1; }))
      << "the login window did not reload the login page";
  EXPECT_EQ(Count(pages.Requests(), "/yy/krvn/notice"), notices);

  // The login window's question, on the other thread, stays as well; Yes ends the program,
  // promptly.
  std::string login;
  ASSERT_TRUE(WaitUntil([&] { return !(login = FindXWindow("Ostrel_LoginWnd")).empty(); }));
  AskAndKeep(login);
  EXPECT_EQ(FindXWindow("Ostrel_LoginWnd"), login);
  Keys(login, "alt+F4");
  ASSERT_TRUE(WaitUntil([] { return !MessageBoxWindow().empty(); })) << "no question";
  Keys(MessageBoxWindow(), "Return");
  int status = 0;
  bool ended = WaitUntil([&] { return waitpid(program.pid, &status, WNOHANG) == program.pid; }, 5000);
  EXPECT_TRUE(ended) << "the program did not end within 5 s of the login window's close";
  if (ended) {
    program.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
  }
}

TEST(ProgramOnScreenTest, AFrameOfTheLoginPageReachingTheGameAddressHandsOverToo) {
  XServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start";
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend", {200, "<html><body>login<iframe src='/yy/krvn/form'></iframe></body></html>"});
  // The form is sent once, as a player sends it; the login browser steps back to it.
  pages.Add("/yy/krvn/form", {200, "<html><body><script>"
                                   "if (!sessionStorage.sent) { sessionStorage.sent = 1;"
                                   "  setTimeout(function () { location.href = '/game/index?client=1'; }, 300); }"
                                   "</script></body></html>"});
  pages.Add("/game/index", {200, "<html><head><title>game</title><script>new Image().src = '/seen';</script></head>"
                                 "<body>game</body></html>"});
  Program program;
  ASSERT_GT(program.pid, 0);
  EXPECT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_MainWnd").empty(); })) << "no game window";
  // The game page runs once, in the game window: never in the login page's frame.
  EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/seen") == 1; }));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(Count(pages.Requests(), "/seen"), 1);
}

// What the game page measured over about a second: its 100 ms timer's ticks, its animation
// frames, and whether it was told it was hidden.
struct Pace {
  double ticksPerSecond = 0, framesPerSecond = 0;
  bool visible = false, everHidden = true;
};

std::vector<Pace> Paces(const std::vector<std::string>& requests) {
  std::vector<Pace> paces;
  for (const std::string& r : requests) {
    int ticks = 0, frames = 0, ms = 0, hidden = 0;
    char state[16] = {};
    if (std::sscanf(r.c_str(), "/rate?t=%d&f=%d&ms=%d&v=%15[a-z]&h=%d", &ticks, &frames, &ms, state, &hidden) != 5 ||
        ms <= 0)
      continue;
    paces.push_back({ticks * 1000.0 / ms, frames * 1000.0 / ms, std::string(state) == "visible", hidden != 0});
  }
  return paces;
}

const char kPacedGame[] =
    "<html><head><title>game</title></head><body style='background: #ff0000'>game<script>"
    "var ticks = 0, frames = 0, last = Date.now(), hidden = 0;"
    "setInterval(function () { ticks++; }, 100);"
    "(function frame() { frames++; requestAnimationFrame(frame); })();"
    "document.addEventListener('visibilitychange', function () { if (document.hidden) hidden++; });"
    "setInterval(function () { var now = Date.now();"
    "  new Image().src = '/rate?t=' + ticks + '&f=' + frames + '&ms=' + (now - last) + '&v=' +"
    "    document.visibilityState + '&h=' + hidden; ticks = frames = 0; last = now; }, 1000);"
    "</script></body></html>";

// Hidden by the boss key, the tray icon, the hide button or minimised, the game page keeps
// playing as when shown: its timers at their rate, animation frames going on, and never told
// it is hidden; shown again, it is on screen over the game window's body. Without a window
// manager and under openbox.
TEST_P(WithAndWithoutAWindowManager, TheHiddenGameKeepsPlayingAndComesBackOnTop) {
  pid_t trayer = Spawn({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "32",
                        "--SetDockType", "true", "--SetPartialStrut", "true"});
  ASSERT_GT(trayer, 0);
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend", {200, kLoginToGame});
  pages.Add("/game/index", {200, kPacedGame});
  Program program;
  ASSERT_GT(program.pid, 0);
  ASSERT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_MainWnd").empty(); })) << "no game window";
  ASSERT_TRUE(WaitUntil([&] { return Paces(pages.Requests()).size() >= 2; })) << "the game page reports nothing";
  Pace shown = Paces(pages.Requests()).back();
  EXPECT_GE(shown.ticksPerSecond, 9);
  std::printf("shown: %.1f ticks/s, %.1f frames/s\n", shown.ticksPerSecond, shown.framesPerSecond);

  // The tray icon: trayer's window, once the icon sits in it.
  std::string tray;
  ASSERT_TRUE(WaitUntil([&] {
    std::string out = korvane::platform::testing::RunProgram({"xdotool", "search", "--class", "trayer"}).out;
    for (std::istringstream in(out); std::getline(in, tray);)
      if (korvane::platform::testing::Geometry(tray).width >= 16) return true;
    return false;
  })) << "no tray icon";
  auto click = [](int x, int y) {
    korvane::platform::testing::RunProgram(
        {"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
  };
  // Under a window manager the maximised game window fills the work area the panel leaves.
  if (GetParam()) {
    auto game = korvane::platform::testing::Geometry(FindXWindow("Ostrel_MainWnd"));
    auto panel = korvane::platform::testing::Geometry(tray);
    EXPECT_LE(game.y + game.height, 1080 - 32) << "the game window covers the panel";
    EXPECT_GE(panel.y, game.y + game.height);
  }
  auto clickTray = [&] {
    // Without a window manager nothing keeps the panel above the maximised game window.
    if (!GetParam()) korvane::platform::testing::RunProgram({"xdotool", "windowraise", tray});
    auto g = korvane::platform::testing::Geometry(tray);
    click(g.x + g.width / 2, g.y + g.height / 2);
  };
  auto bossKey = [] { korvane::platform::testing::RunProgram({"xdotool", "key", "alt+q"}); };
  // The maximised game window's title bar buttons, from the right: close, restore, minimise, hide.
  int right = korvane::platform::testing::Geometry(FindXWindow("Ostrel_MainWnd")).width;
  std::string gameWindow = FindXWindow("Ostrel_MainWnd");
  struct Way {
    const char* name;
    std::function<void()> hide, show;
  };
  std::vector<Way> ways = {
      {"the boss key", bossKey, bossKey},
      {"the tray icon", clickTray, clickTray},
      {"the hide button", [&] { click(right - 109, 13); }, bossKey},
      {"minimising", [&] { click(right - 81, 13); }, clickTray},
  };
  // Minimised, the game window keeps its taskbar entry, from which the player brings it back.
  if (GetParam()) {
    ways.push_back({"minimising, back from the taskbar", [&] { click(right - 81, 13); },
                    [&] { korvane::platform::testing::RunProgram({"xdotool", "windowactivate", gameWindow}); }});
  }
  for (const Way& way : ways) {
    way.hide();
    ASSERT_TRUE(WaitUntil([] { return FindXWindow("Ostrel_MainWnd").empty(); }, 5000)) << way.name << " did not hide";
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // the pace of the second it hid in is not counted
    size_t before = Paces(pages.Requests()).size();
    ASSERT_TRUE(WaitUntil([&] { return Paces(pages.Requests()).size() >= before + 3; }, 8000)) << way.name;
    std::vector<Pace> paces = Paces(pages.Requests());
    double ticks = 0, frames = 0;
    for (size_t i = before; i < before + 3; ++i) {
      ticks += paces[i].ticksPerSecond / 3;
      frames += paces[i].framesPerSecond / 3;
      EXPECT_TRUE(paces[i].visible && !paces[i].everHidden) << way.name << ": the page was told it is hidden";
    }
    std::printf("hidden by %s: %.1f ticks/s, %.1f frames/s\n", way.name, ticks, frames);
    EXPECT_GE(ticks, 9) << way.name << ": timer ticks a second";
    EXPECT_GE(frames, 10) << way.name << ": animation frames a second";
    way.show();
    ASSERT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_MainWnd").empty(); }, 5000)) << way.name << ": not back";
    EXPECT_TRUE(WaitUntil([] { return korvane::platform::testing::ScreenPixel(960, 540) == 0xFF0000; }, 5000))
        << way.name << ": the game page is not on screen over the game window";
  }
  StopProcess(trayer);
}

// The files under `folder` that a process holds open although they have been deleted.
std::vector<std::string> DeletedOpenFiles(pid_t pid, const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::string target = fs::read_symlink(fd.path(), ec).string();
    if (target.rfind(folder.string(), 0) == 0 && target.find(" (deleted)") != std::string::npos)
      found.push_back(target);
  }
  return found;
}

bool FileHas(const fs::path& file, const std::string& text) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.find(text) != std::string::npos;
}

// The account cookie each game page reported, in the order first seen, and the last counter
// value reported with each.
std::vector<std::pair<std::string, int>> Accounts(const std::vector<std::string>& requests) {
  std::vector<std::pair<std::string, int>> accounts;
  for (const std::string& r : requests) {
    char account[64] = {};
    int n = 0;
    if (std::sscanf(r.c_str(), "/cookie?account=%63[a-z0-9]&n=%d", account, &n) != 2) continue;
    auto it = std::find_if(accounts.begin(), accounts.end(), [&](auto& a) { return a.first == account; });
    if (it == accounts.end())
      accounts.emplace_back(account, n);
    else
      it->second = std::max(it->second, n);
  }
  return accounts;
}

// Two clients started one after the other: neither start nor a cache wipe deletes what the
// other's engine holds, each keeps its own account's cookies, and the boss key stays with the
// client that took it first.
TEST(ProgramOnScreenTest, TwoClientsAtOnceKeepTheirOwnDataAndTheFirstKeepsTheBossKey) {
  XServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start";
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend",
            {200, "<html><body>login<script>"
                  "if (!/account=/.test(document.cookie))"
                  "  document.cookie = 'account=' + Math.random().toString(36).slice(2) + '; max-age=3600; path=/';"
                  "setTimeout(function () { location.href = '/game/index?client=1'; }, 300);"
                  "</script></body></html>"});
  // Every half second the game page reports its account and stores a new counter cookie.
  pages.Add("/game/index",
            {200, "<html><head><title>game</title></head><body>game<script>"
                  "var n = 0; setInterval(function () { n++;"
                  "  document.cookie = 'counter' + n + '=kept' + n + '; max-age=3600';"
                  "  new Image().src = '/cookie?' + document.cookie.match(/account=[a-z0-9]+/)[0] + '&n=' + n;"
                  "}, 500);</script></body></html>"});
  std::string pattern = (fs::temp_directory_path() / "korvane-program-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  fs::path shared(pattern), cache = shared / "Ostrel";

  Program first(shared);
  ASSERT_GT(first.pid, 0);
  ASSERT_TRUE(WaitUntil([&] { return Accounts(pages.Requests()).size() == 1; })) << "the first game page reports nothing";
  std::string firstWindow = FindXWindow("Ostrel_MainWnd");

  // 清除緩存 in the first client, while its engine runs: what the engine holds stays, and
  // what it stores afterwards reaches the disk.
  int right = korvane::platform::testing::Geometry(firstWindow).width;
  korvane::platform::testing::RunProgram(
      {"xdotool", "mousemove", "--sync", std::to_string(right - 146), "13", "click", "1"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  korvane::platform::testing::RunProgram({"xdotool", "key", "Down", "Down", "Return"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int wipedAt = Accounts(pages.Requests())[0].second;
  ASSERT_TRUE(WaitUntil([&] { return Accounts(pages.Requests())[0].second >= wipedAt + 3; }));
  for (pid_t pid : korvane::platform::testing::ProcessTree(first.pid))
    EXPECT_EQ(DeletedOpenFiles(pid, cache), std::vector<std::string>{}) << "process " << pid;
  std::string stored = "kept" + std::to_string(wipedAt + 2);
  EXPECT_TRUE(WaitUntil([&] { return FileHas(cache / "data" / "cookies.sqlite", stored); }, 5000))
      << "a cookie set after the wipe is not on the disk";

  // The second client: its start wipes the shared cache folder while the first runs.
  Program second(shared);
  ASSERT_GT(second.pid, 0);
  ASSERT_TRUE(WaitUntil([&] { return Accounts(pages.Requests()).size() == 2; }))
      << "the second game page reports nothing, or not its own account";
  auto accounts = Accounts(pages.Requests());
  int firstAt = accounts[0].second;
  EXPECT_TRUE(WaitUntil([&] { return Accounts(pages.Requests())[0].second >= firstAt + 3; }))
      << "the first game page stopped";
  EXPECT_EQ(Accounts(pages.Requests()).size(), 2u) << "a page saw the other client's account";
  for (pid_t pid : korvane::platform::testing::ProcessTree(first.pid))
    EXPECT_EQ(DeletedOpenFiles(pid, cache), std::vector<std::string>{}) << "process " << pid;
  stored = "kept" + std::to_string(firstAt + 2);
  EXPECT_TRUE(WaitUntil([&] { return FileHas(cache / "data" / "cookies.sqlite", stored); }, 5000))
      << "the first client's cookies no longer reach its disk";

  // Alt+Q belongs to the first client: it hides the first game window, not the second.
  std::string out = korvane::platform::testing::RunProgram({"xdotool", "search", "--class", "Ostrel_MainWnd"}).out;
  korvane::platform::testing::RunProgram({"xdotool", "key", "alt+q"});
  EXPECT_TRUE(WaitUntil([&] { return !korvane::platform::testing::Geometry(firstWindow).viewable; }, 5000))
      << "the first game window stayed";
  std::string visible = FindXWindow("Ostrel_MainWnd");
  EXPECT_FALSE(visible.empty()) << "the second game window went too";
  EXPECT_NE(visible, firstWindow);

  first.Stop();  // both end before their folder goes
  second.Stop();
  std::error_code ignored;
  fs::remove_all(shared, ignored);
}

// On a desktop whose panel shows StatusNotifierItems (GNOME's, KDE Plasma's), the game's tray
// icon is one: the panel's Activate hides and shows the game window, and its ContextMenu opens
// the tray menu, whose "退出" asks the leave-the-game question.
// Started where no display can be opened (from a menu, nobody reads its standard error), the
// program says so through the desktop's notifications and ends with an error.
TEST(ProgramOnScreenTest, WithoutADisplayTheProgramSaysSoOnTheDesktopAndEndsWithAnError) {
  korvane::platform::testing::TrayWatcher session;  // a private session bus
  ASSERT_TRUE(session.Start()) << "no private session bus";
  ASSERT_TRUE(session.ServeNotifications());
  auto run = korvane::platform::testing::RunProgram({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", KORVANE_PROGRAM});
  EXPECT_GT(run.status, 0) << "the program did not end with an error";
  auto notes = session.Notifications();
  ASSERT_EQ(notes.size(), 1u) << "no notification";
  EXPECT_EQ(notes[0].app, "korvane");
  EXPECT_NE(notes[0].summary.find("无法启动"), std::string::npos) << notes[0].summary;
  EXPECT_NE(notes[0].body.find("无法打开显示"), std::string::npos) << notes[0].body;
}

TEST(ProgramOnScreenTest, TheTrayIconWorksOnAStatusNotifierPanel) {
  XServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start";
  korvane::platform::testing::TrayWatcher panel;
  ASSERT_TRUE(panel.Start()) << "no private session bus";
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend", {200, kLoginToGame});
  pages.Add("/game/index", {200, "<html><head><title>game</title></head><body>game</body></html>"});
  Program program;
  ASSERT_GT(program.pid, 0);
  ASSERT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_MainWnd").empty(); })) << "no game window";
  ASSERT_TRUE(WaitUntil([&] { return !panel.Registered().empty(); })) << "no item registered with the panel";
  std::string item = panel.Registered().back();
  auto call = [&](const char* method, int x, int y) {
    GVariant* reply = panel.Call(item, method, g_variant_new("(ii)", x, y));
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
  };

  ASSERT_TRUE(call("Activate", 100, 100));
  EXPECT_TRUE(WaitUntil([] { return FindXWindow("Ostrel_MainWnd").empty(); }, 5000)) << "Activate did not hide";
  ASSERT_TRUE(call("Activate", 100, 100));
  EXPECT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_MainWnd").empty(); }, 5000)) << "Activate did not show";

  ASSERT_TRUE(call("ContextMenu", 1800, 1000));
  ASSERT_TRUE(WaitUntil([] { return !MessageBoxWindow().empty(); }, 5000)) << "no menu";  // of the same class
  std::string menu = MessageBoxWindow();
  // The menu's one item, "退出", opens 20 pixels above the point the panel gave.
  korvane::platform::testing::RunProgram({"xdotool", "mousemove", "--sync", "1850", "996", "click", "1"});
  ASSERT_TRUE(WaitUntil([&] { std::string box = MessageBoxWindow(); return !box.empty() && box != menu; }, 5000))
      << "退出 asked nothing";
  Keys(MessageBoxWindow(), "alt+n");
  EXPECT_TRUE(WaitUntil([] { return MessageBoxWindow().empty(); }));
  EXPECT_FALSE(FindXWindow("Ostrel_MainWnd").empty());
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// The colour at (x, y) of a window, or at its middle, as the screen shows it.
uint32_t PixelAt(const std::string& xwindow, int x = -1, int y = -1) {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels = korvane::platform::testing::Screenshot(xwindow, &width, &height);
  if (x < 0) x = width / 2;
  if (y < 0) y = height / 2;
  size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
  return at < pixels.size() ? pixels[at] : 0;
}
uint32_t MiddlePixel(const std::string& xwindow) { return PixelAt(xwindow); }

// The game page's window: the larger of the two browser windows (the login page's is hidden).
std::string GamePageWindow() {
  std::string window;
  for (std::istringstream in(korvane::platform::testing::RunProgram(
           {"xdotool", "search", "--onlyvisible", "--class", "Ostrel_BrowserWnd"}).out);
       std::getline(in, window);)
    if (korvane::platform::testing::Geometry(window).width > 1000) return window;
  return std::string();
}

// The game page's Flash movie plays in the game window, and its ExternalInterface call of
// JsCallWindowsClient reaches the client (which answers "ReceiveOk").
TEST(ProgramOnScreenTest, TheGamePagesFlashMoviePlaysAndCallsTheClient) {
  if (!korvane::webkit::testing::kFlashBuilt) GTEST_SKIP() << korvane::webkit::testing::kNoFlash;
  XServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start";
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend", {200, kLoginToGame});
  pages.Add("/game/as3.swf", {200, korvane::webkit::testing::ReadMovie(KORVANE_AS3_MOVIE), "application/x-shockwave-flash"});
  pages.Add("/game/index", {200, "<html><head><title>game</title><script>"
                                 "function seen(answer) { new Image().src = '/seen?answer=' + answer; }</script></head>"
                                 "<body style='margin: 0'><embed type='application/x-shockwave-flash' src='as3.swf'"
                                 " flashvars='report=seen' width='320' height='240'></body></html>"});
  Program program;
  ASSERT_GT(program.pid, 0);
  ASSERT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_MainWnd").empty(); })) << "no game window";
  EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/seen?answer=ReceiveOk") >= 1; }))
      << "the movie's call did not reach the client";
  std::string page = GamePageWindow();
  EXPECT_TRUE(WaitUntil([&] { return PixelAt(page, 120, 90) == 0x00FF00; })) << "the movie is not on screen";
}

// Kills the program's processes whose name starts with `name` ("WebKitWebProces",
// "WebKitNetworkPr"); how many there were.
int KillProcesses(pid_t program, const std::string& name, int signal = SIGKILL) {
  int killed = 0;
  for (pid_t pid : korvane::platform::testing::ProcessTree(program)) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string comm_name;
    if (std::getline(comm, comm_name) && comm_name.rfind(name, 0) == 0) killed += kill(pid, signal) == 0;
  }
  return killed;
}

void KillWebProcesses(pid_t program) { KillProcesses(program, "WebKitWebProces"); }

// The game's web process killed: the game window shows that the page has stopped instead of
// its last frame, and both 重新整理 and the page menu's reload bring the game back. Its network
// process killed, the next reload loads the page.
TEST(ProgramOnScreenTest, AKilledGamePageSaysSoAndComesBackWithEitherReload) {
  XServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start";
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend", {200, kLoginToGame});
  pages.Add("/game/index", {200, "<html><head><title>game</title></head><body style='background: #ff0000'>game"
                                 "<script>new Image().src = '/seen';</script></body></html>"});
  Program program;
  ASSERT_GT(program.pid, 0);
  ASSERT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_MainWnd").empty(); })) << "no game window";
  std::string game = FindXWindow("Ostrel_MainWnd");
  std::string page = GamePageWindow();
  ASSERT_TRUE(WaitUntil([&] { return MiddlePixel(page) == 0xFF0000; })) << "the game page is not on screen";
  int right = korvane::platform::testing::Geometry(game).width;

  struct Reload {
    const char* name;
    std::function<void()> run;
  } reloads[] = {
      {"重新整理",
       [&] {
         korvane::platform::testing::RunProgram(
             {"xdotool", "mousemove", "--sync", std::to_string(right - 146), "13", "click", "1"});
         std::this_thread::sleep_for(std::chrono::milliseconds(500));
         korvane::platform::testing::RunProgram({"xdotool", "key", "Down", "Return"});
       }},
      {"the page menu's reload",
       [&] {
         korvane::platform::testing::RunProgram({"xdotool", "mousemove", "--sync", "900", "500", "click", "3"});
         std::this_thread::sleep_for(std::chrono::milliseconds(500));
         korvane::platform::testing::RunProgram({"xdotool", "key", "Up", "Return"});
       }},
  };
  for (const Reload& reload : reloads) {
    int runs = Count(pages.Requests(), "/seen");
    KillWebProcesses(program.pid);
    EXPECT_TRUE(WaitUntil([&] { uint32_t p = MiddlePixel(page); return p != 0xFF0000 && p != 0; }, 10000))
        << "the dead page's last frame stays on screen";
    EXPECT_TRUE(WaitUntil([&] { return !FindXWindow("Ostrel_MainWnd").empty(); }));
    reload.run();
    EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/seen") == runs + 1; }, 10000))
        << reload.name << " did not bring the game back";
    EXPECT_TRUE(WaitUntil([&] { return MiddlePixel(page) == 0xFF0000; })) << reload.name;
  }

  // The network process killed: the next load has one again, and the page loads.
  int runs = Count(pages.Requests(), "/seen");
  ASSERT_EQ(KillProcesses(program.pid, "WebKitNetworkPr"), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  reloads[0].run();
  EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/seen") == runs + 1; }, 10000))
      << "the game page did not load again after its network process was killed";
  EXPECT_TRUE(WaitUntil([&] { return MiddlePixel(page) == 0xFF0000; }));
}

// A game page that goes full-screen (the Fullscreen API, on a player's click) fills the screen,
// with a window manager or without one; hidden with the boss key and shown again it comes back whole: the page laid out for the very
// window it is in, never a band of nothing; Escape leaves full-screen and the game window is as
// it was, and releases a pointer lock.
TEST_P(WithAndWithoutAWindowManager, AFullScreenGameComesBackWholeAndEscapeLeavesIt) {
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend", {200, kLoginToGame});
  pages.Add("/game/index",
            {200, "<html><body style='margin: 0'><canvas id='c' style='width: 100%; height: 100%; display: block'>"
                  "</canvas><script>"
                  "function report(what) { fetch('/r?' + what + '&' + innerWidth + 'x' + innerHeight + '&' +"
                  "  !!document.fullscreenElement + '&lock=' + !!document.pointerLockElement); }"
                  "document.addEventListener('click', function () { c.requestFullscreen(); });"
                  "document.addEventListener('keydown', function (e) { if (e.key === 'l') c.requestPointerLock(); });"
                  "document.addEventListener('fullscreenchange', function () { report('change'); });"
                  "document.addEventListener('pointerlockchange', function () { report('lock'); });"
                  "addEventListener('resize', function () { report('resize'); });"
                  "report('loaded');</script></body></html>"});
  Program program;
  ASSERT_GT(program.pid, 0);
  ASSERT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/r?loaded") == 1; })) << "no game page";
  std::string page = GamePageWindow();
  auto before = korvane::platform::testing::Geometry(page);
  // The page's last report, and whether it is laid out for the window it is in.
  auto last = [&] {
    std::string report;
    for (const std::string& r : pages.Requests())
      if (r.rfind("/r?", 0) == 0) report = r;
    return report;
  };
  auto whole = [&](bool fullscreen) {
    auto g = korvane::platform::testing::Geometry(page);
    std::string size = std::to_string(g.width) + "x" + std::to_string(g.height);
    std::string report = last();
    return report.find("&" + size + "&" + (fullscreen ? "true&" : "false&")) != std::string::npos;
  };

  korvane::platform::testing::RunProgram({"xdotool", "mousemove", "--sync", std::to_string(before.x + before.width / 2),
                                          std::to_string(before.y + before.height / 2), "click", "1"});
  ASSERT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/r?change") == 1; })) << "no full-screen";
  EXPECT_TRUE(WaitUntil([&] {
    auto g = korvane::platform::testing::Geometry(page);
    return g.x == 0 && g.y == 0 && g.width == 1920 && g.height == 1080 && whole(true);
  })) << "the full-screen page does not fill the screen: " << last();

  korvane::platform::testing::RunProgram({"xdotool", "key", "alt+q"});
  ASSERT_TRUE(WaitUntil([] { return FindXWindow("Ostrel_MainWnd").empty(); }, 5000)) << "the boss key did not hide";
  korvane::platform::testing::RunProgram({"xdotool", "key", "alt+q"});
  ASSERT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_MainWnd").empty(); }, 5000)) << "the boss key did not show";
  EXPECT_TRUE(WaitUntil([&] { return whole(true); })) << "the page is not laid out for its window: " << last();

  korvane::platform::testing::RunProgram({"xdotool", "key", "Escape"});
  EXPECT_TRUE(WaitUntil([&] {
    auto g = korvane::platform::testing::Geometry(page);
    return g.x == before.x && g.y == before.y && g.width == before.width && g.height == before.height && whole(false);
  })) << "Escape did not give the game window back as it was: " << last();

  // Escape releases the pointer lock too.
  korvane::platform::testing::RunProgram({"xdotool", "key", "l"});
  ASSERT_TRUE(WaitUntil([&] { return last().find("/r?lock&") == 0 && last().find("&lock=true") != std::string::npos; }))
      << "no pointer lock: " << last();
  korvane::platform::testing::RunProgram({"xdotool", "key", "Escape"});
  EXPECT_TRUE(WaitUntil([&] { return last().find("&lock=false") != std::string::npos; }))
      << "Escape did not release the pointer lock: " << last();
}

// What a game page learns of its window is what a page in a browser window learns: the screen's
// pixel ratio, its size as it is on screen and a resize event when the player restores or
// maximises the game window; its sound starts after the player's first click (WebKit's autoplay
// rule, as in a bare WebKitGTK window).
TEST(ProgramOnScreenTest, TheGamePageSeesItsWindowAsAPageInABrowserDoes) {
  XServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start";
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend", {200, kLoginToGame});
  pages.Add("/game/index",
            {200, "<html><body style='margin: 0; height: 100vh'><script>"
                  "var sound = new AudioContext();"
                  "function report(what) { fetch('/r?' + what + '&ratio=' + devicePixelRatio + '&' + innerWidth +"
                  "  'x' + innerHeight + '&sound=' + sound.state); }"
                  "document.addEventListener('click', function () {"
                  "  sound.resume().then(function () { report('clicked'); }); });"
                  "addEventListener('resize', function () { report('resize'); });"
                  "report('loaded');</script></body></html>"});
  Program program;
  ASSERT_GT(program.pid, 0);
  ASSERT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/r?loaded") == 1; })) << "no game page";
  std::string page = GamePageWindow();
  ASSERT_FALSE(page.empty());
  auto last = [&] {
    std::string report;
    for (const std::string& r : pages.Requests())
      if (r.rfind("/r?", 0) == 0) report = r;
    return report;
  };
  auto sizeOnScreen = [&] {
    auto g = korvane::platform::testing::Geometry(page);
    return "&" + std::to_string(g.width) + "x" + std::to_string(g.height) + "&";
  };
  // Whether a report since the `from`th request starts with `what` and gives the window's size on
  // screen (reports in flight may reach the server in either order).
  auto reported = [&](const std::string& what, size_t from = 0) {
    std::vector<std::string> requests = pages.Requests();
    std::string size = sizeOnScreen();
    for (size_t i = from; i < requests.size(); ++i)
      if (requests[i].rfind("/r?" + what, 0) == 0 && requests[i].find(size) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(WaitUntil([&] { return reported("") && last().find("&ratio=1&") != std::string::npos; }))
      << last() << " on a window of " << sizeOnScreen();
  EXPECT_NE(last().find("&sound=suspended"), std::string::npos) << "sound before any click: " << last();

  auto click = [](int x, int y) {
    korvane::platform::testing::RunProgram(
        {"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
  };
  auto maximised = korvane::platform::testing::Geometry(page);
  click(maximised.x + maximised.width / 2, maximised.y + maximised.height / 2);
  EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/r?clicked") == 1; })) << "the click reached no page";
  EXPECT_NE(last().find("&sound=running"), std::string::npos) << "sound after the player's click: " << last();

  // The title bar's restore button, then the same button maximising again.
  auto game = [] { return korvane::platform::testing::Geometry(FindXWindow("Ostrel_MainWnd")); };
  auto g = game();
  click(g.x + g.width - 53, g.y + 13);
  EXPECT_TRUE(WaitUntil([&] {
    auto now = korvane::platform::testing::Geometry(page);
    return now.width < maximised.width && reported("resize&");
  })) << "restored: " << last() << " on a window of " << sizeOnScreen();
  size_t restored = pages.Requests().size();
  g = game();
  click(g.x + g.width - 53, g.y + 13);
  EXPECT_TRUE(WaitUntil([&] {
    auto now = korvane::platform::testing::Geometry(page);
    return now.width == maximised.width && now.height == maximised.height &&
           reported("resize&", restored);
  })) << "maximised again: " << last() << " on a window of " << sizeOnScreen();
}

// The login page fits its place in the skin whatever the desktop's text scale (GNOME's "Large
// Text", GDK_DPI_SCALE): laid out as at 100 %, as the skin around it is. A screen scale
// (GDK_SCALE) doubles skin and page alike.
TEST(ProgramOnScreenTest, TheLoginPageFitsItsPlaceAtAnyTextScale) {
  XServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start";
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend",
            {200, "<html><body><script>function report() { fetch('/r?' + innerWidth + 'x' + innerHeight +"
                  " '&ratio=' + devicePixelRatio); }"
                  // Now and then too: two reports in flight may reach the server in either order.
                  "addEventListener('resize', report); addEventListener('load', report);"
                  "setInterval(report, 250);</script></body></html>"});
  struct Scale {
    const char* variable;
    const char* value;
    int ratio;
  };
  for (const Scale& scale : {Scale{"GDK_DPI_SCALE", "1.25", 1}, Scale{"GDK_DPI_SCALE", "2", 1},
                             Scale{"GDK_SCALE", "2", 2}}) {
    SCOPED_TRACE(std::string(scale.variable) + "=" + scale.value);
    size_t before = pages.Requests().size();
    setenv(scale.variable, scale.value, 1);
    Program program;
    unsetenv(scale.variable);
    ASSERT_GT(program.pid, 0);
    auto browser = FirstSeen("Ostrel_BrowserWnd");
    ASSERT_TRUE(browser);
    std::string fits = "/r?" + std::to_string(browser->width / scale.ratio) + "x" +
                       std::to_string(browser->height / scale.ratio) + "&ratio=" + std::to_string(scale.ratio);
    // The page's last report, as its window is shown and laid out.
    std::string report;
    EXPECT_TRUE(WaitUntil([&] {
      auto requests = pages.Requests();
      for (size_t i = before; i < requests.size(); ++i)
        if (requests[i].rfind("/r?", 0) == 0) report = requests[i];
      return report == fits;
    })) << report << " on a page window of " << browser->width << "x" << browser->height;
  }
}

// Under GNOME's Wayland compositor (mutter, through XWayland) the pages keep their places: the
// login page over its place in the login window from its first show, the game page over the
// game window's body (the compositor maximises no large window of the program's by itself, which
// would cover the title bar), hidden with the game window by the boss key and back in place.
TEST(ProgramOnScreenTest, UnderGnomesWaylandCompositorThePagesKeepTheirPlaces) {
  korvane::platform::testing::WaylandSession session;
  ASSERT_TRUE(session.Start()) << "mutter did not start";
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend", {200, kLoginToGame});
  pages.Add("/game/index", {200, "<html><body style='margin: 0; background: #f00'>game<script>"
                                 "fetch('/seen');</script></body></html>"});
  Program program;
  ASSERT_GT(program.pid, 0);
  auto inside = [](const korvane::platform::testing::XGeometry& a, const korvane::platform::testing::XGeometry& b,
                   int top) {
    return a.x >= b.x && a.y >= b.y + top && a.x + a.width <= b.x + b.width && a.y + a.height <= b.y + b.height;
  };
  auto show = [](const korvane::platform::testing::XGeometry& g) {
    return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) + "+" +
           std::to_string(g.y);
  };
  auto browser = FirstSeen("Ostrel_BrowserWnd");
  auto login = FirstSeen("Ostrel_LoginWnd");
  ASSERT_TRUE(browser && login) << "no login window";
  EXPECT_TRUE(inside(*browser, *login, 1)) << "the login page first showed at " << show(*browser)
                                           << ", the login window is at " << show(*login);

  ASSERT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/seen") == 1; })) << "no game page";
  std::string page = GamePageWindow(), game = FindXWindow("Ostrel_MainWnd");
  ASSERT_FALSE(page.empty() || game.empty());
  // Below the title bar (its buttons are the skin's, 27 pixels high), within the window.
  auto placed = [&] {
    return inside(korvane::platform::testing::Geometry(page), korvane::platform::testing::Geometry(game), 20);
  };
  EXPECT_TRUE(WaitUntil(placed, 5000)) << "the game page is at " << show(korvane::platform::testing::Geometry(page))
                                       << ", the game window at " << show(korvane::platform::testing::Geometry(game));
  std::string state = korvane::platform::testing::RunProgram({"xprop", "-id", page, "_NET_WM_STATE"}).out;
  EXPECT_EQ(state.find("MAXIMIZED"), std::string::npos) << "the compositor maximised the page: " << state;

  korvane::platform::testing::RunProgram({"xdotool", "key", "alt+q"});
  EXPECT_TRUE(WaitUntil([] { return FindXWindow("Ostrel_MainWnd").empty(); }, 5000)) << "the boss key did not hide";
  korvane::platform::testing::RunProgram({"xdotool", "key", "alt+q"});
  EXPECT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_MainWnd").empty(); }, 5000)) << "the boss key did not show";
  EXPECT_TRUE(WaitUntil(placed, 5000)) << "shown again, the game page is at "
                                       << show(korvane::platform::testing::Geometry(page));
}

// A game whose page no longer answers (a script that never returns, or its web process
// stopped) and that the player closes gives the login window its login page back, loaded and
// running, though the two pages shared their web process.
TEST(ProgramOnScreenTest, AStuckGameClosedGivesTheLoginPageBack) {
  XServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start";
  for (bool stopProcess : {false, true}) {
    SCOPED_TRACE(stopProcess ? "its web process stopped" : "its script never returns");
    PageServer pages(8620);
    ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
    pages.Add("/yy/krvn/microend", {200, kLoginToGame});
    pages.Add("/game/index", {200, std::string("<html><head><title>game</title></head><body>game<script>"
                                               "fetch('/seen').then(function () {") +
                                       (stopProcess ? "" : " for (;;) {} ") + "});</script></body></html>"});
    Program program;
    ASSERT_GT(program.pid, 0);
    ASSERT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_MainWnd").empty(); })) << "no game window";
    ASSERT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/seen") == 1; })) << "the game page did not run";
    if (stopProcess) {
      ASSERT_GT(KillProcesses(program.pid, "WebKitWebProces", SIGSTOP), 0);
    }
    // From now on the login page runs only if it comes back.
    pages.Add("/yy/krvn/microend", {200, "<html><head><title>login</title></head><body>login"
                                         "<script>new Image().src = '/login-runs';</script></body></html>"});

    // The title bar's close button (a key would go to the page, which takes none now).
    auto game = korvane::platform::testing::Geometry(FindXWindow("Ostrel_MainWnd"));
    korvane::platform::testing::RunProgram({"xdotool", "mousemove", "--sync", std::to_string(game.x + game.width - 25),
                                            std::to_string(game.y + 13), "click", "1"});
    ASSERT_TRUE(WaitUntil([] { return !MessageBoxWindow().empty(); })) << "no question";
    Keys(MessageBoxWindow(), "Return");
    EXPECT_TRUE(WaitUntil([] { return FindXWindow("Ostrel_MainWnd").empty(); })) << "the game window stayed";
    EXPECT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_LoginWnd").empty(); })) << "no login window";
    EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/login-runs") >= 1; }))
        << "the login page did not come back";
    KillProcesses(program.pid, "WebKitWebProces", SIGCONT);  // had the engine left one stopped
  }
}

TEST(ProgramOnScreenTest, EveryRunStartsWithoutTheSiteDataOfTheLastOne) {
  XServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start";
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend",
            {200, "<html><body>login<script>"
                  "fetch('/seen?stored=' + (localStorage.getItem('k') || 'none') + '&cookie=' + (document.cookie || 'none'));"
                  "localStorage.setItem('k', 'kept'); document.cookie = 'c=1; max-age=3600';"
                  "</script></body></html>"});
  std::string pattern = (fs::temp_directory_path() / "korvane-program-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  fs::path data = fs::path(pattern) / "Ostrel" / "data";
  for (int seen : {1, 2}) {
    Program program(pattern);
    EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/seen?stored=none&cookie=none") == seen; }))
        << "the page found the last run's data";
    // The first run's data reaches the disk before the program ends.
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(data / "cookies.sqlite") && fs::exists(data / "localstorage"); }));
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  EXPECT_EQ(Count(pages.Requests(), "/seen"), 2);
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
}

// Every path under a folder, links not followed.
std::vector<std::string> TreeOf(const fs::path& folder) {
  std::vector<std::string> paths;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    paths.push_back(fs::relative(it->path(), folder).string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A cache folder the program cannot use as its own: a link to a folder elsewhere, a file, a
// folder it cannot read, another user's folder (as root only); the last two hold a link to the
// folder elsewhere. The program runs, shows the login page, and changes nothing outside: it
// neither deletes there nor keeps its data there (but in a folder of the run's own, which it
// removes at its end, or the next run does). Closed, it ends with 0.
TEST(ProgramOnScreenTest, ACacheFolderThatIsNotAFolderOfItsOwnChangesNothingOutside) {
  XServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start";
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend", {200, "<html><body>login<script>fetch('/seen');"
                                       "</script></body></html>"});
  std::string pattern = (fs::temp_directory_path() / "korvane-program-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  fs::path root = pattern, elsewhere = root / "elsewhere", cache = root / "Ostrel";
  fs::create_directories(elsewhere / "folder");
  std::ofstream(elsewhere / "precious") << "keep";
  std::ofstream(elsewhere / "folder" / "precious") << "keep";
  auto scratchFolders = [&] {
    std::vector<std::string> found;
    for (auto& entry : fs::directory_iterator(root))
      if (entry.path().filename().string().rfind("korvane-web-", 0) == 0) found.push_back(entry.path().string());
    return found;
  };
  std::vector<std::string> earlier;
  for (std::string kind : {"link", "file", "unreadable", "foreign"}) {
    if (kind == "foreign" && geteuid() != 0) continue;  // only root can give a folder away
    std::error_code ignored;
    fs::permissions(cache, fs::perms::owner_all, fs::perm_options::replace | fs::perm_options::nofollow, ignored);
    fs::remove_all(cache, ignored);  // the last kind's (a link goes, not what it points to)
    if (kind == "link") {
      fs::create_directory_symlink(elsewhere, cache);
    } else if (kind == "file") {
      std::ofstream(cache) << "not a folder";
    } else {
      fs::create_directories(cache);
      fs::create_directory_symlink(elsewhere, cache / "out");
      if (kind == "unreadable") fs::permissions(cache, fs::perms::none);
      if (kind == "foreign") {
        ASSERT_EQ(chown(cache.c_str(), 65534, 65534), 0);
      }
    }
    std::vector<std::string> before = TreeOf(elsewhere);
    int seen = Count(pages.Requests(), "/seen");
    {
      Program program(root);
      ASSERT_GT(program.pid, 0);
      EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/seen") > seen; })) << kind << ": no login page";
      std::string login;
      ASSERT_TRUE(WaitUntil([&] { return !(login = FindXWindow("Ostrel_LoginWnd")).empty(); })) << kind;
      EXPECT_EQ(TreeOf(elsewhere), before) << kind;
      // What earlier runs may have left of their own data folders is gone once this one runs.
      for (const std::string& folder : earlier) EXPECT_FALSE(fs::exists(folder)) << kind << ": " << folder;
      Keys(login, "alt+F4");
      ASSERT_TRUE(WaitUntil([] { return !MessageBoxWindow().empty(); })) << kind << ": no question";
      Keys(MessageBoxWindow(), "Return");
      std::vector<pid_t> processes = korvane::platform::testing::ProcessTree(program.pid);
      int status = 0;
      ASSERT_TRUE(WaitUntil([&] { return waitpid(program.pid, &status, WNOHANG) == program.pid; }, 10000)) << kind;
      program.pid = -1;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << kind << ": exit status " << status;
      // The engine's processes end with it.
      EXPECT_TRUE(WaitUntil([&] {
        return std::none_of(processes.begin(), processes.end(), [](pid_t p) { return kill(p, 0) == 0; });
      }, 10000)) << kind;
    }
    EXPECT_EQ(TreeOf(elsewhere), before) << kind;
    if (kind == "foreign") {
      EXPECT_FALSE(fs::exists(cache / "engine.lock")) << "the engine used another user's folder";
    }
    earlier = scratchFolders();
    EXPECT_LE(earlier.size(), 1u) << kind;
  }
  std::error_code ignored;
  fs::permissions(cache, fs::perms::owner_all, fs::perm_options::replace | fs::perm_options::nofollow, ignored);
  fs::remove_all(root, ignored);
}

// A damaged install: the skin package broken or missing. The program starts, its login window
// (with nothing to show) closes as always, after the question, and the program ends with 0.
// A program whose web engine cannot start (its web-process extension missing, its page
// process ending as it starts) tells the player in a message box and ends with an error once
// the box is answered, leaving no process of its own behind.
TEST(ProgramOnScreenTest, AnEngineThatCannotStartIsSaidAndTheProgramEndsWithAnError) {
  XServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start";
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend", {200, "<html><body>login</body></html>"});
  for (bool extensionDies : {false, true}) {
    SCOPED_TRACE(extensionDies ? "its page process ends as it starts" : "no web-process extension");
    // The program alone in a folder, as a damaged install has it.
    std::string pattern = (fs::temp_directory_path() / "korvane-install-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    fs::path install = pattern;
    fs::copy_file(KORVANE_PROGRAM, install / "korvane");
    if (extensionDies) {
      fs::create_directory(install / "korvane-webext");
      fs::copy_file(KORVANE_DYING_WEBEXT, install / "korvane-webext" / "libkorvane_webext.so");
    }
    Program program({}, (install / "korvane").c_str());
    ASSERT_GT(program.pid, 0);
    std::string box;
    EXPECT_TRUE(WaitUntil([&] { return !(box = MessageBoxWindow()).empty(); })) << "no message box";
    std::vector<pid_t> started = korvane::platform::testing::ProcessTree(program.pid);
    int status = 0;
    EXPECT_EQ(waitpid(program.pid, &status, WNOHANG), 0) << "ended before the player read the box";
    if (!box.empty()) Keys(box, "Return");
    ASSERT_TRUE(WaitUntil([&] { return waitpid(program.pid, &status, WNOHANG) == program.pid; }, 10000))
        << "the program did not end";
    program.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "exit status " << status;
    EXPECT_TRUE(WaitUntil([&] {
      for (pid_t pid : started) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        // Gone, or ended and waiting for whoever adopted it to collect it.
        if (std::getline(stat, line) && line.find(") Z ") == std::string::npos) return false;
      }
      return true;
    }, 10000)) << "processes of the program are left running";
    std::error_code ignored;
    fs::remove_all(install, ignored);
  }
}

TEST(ProgramOnScreenTest, WithABrokenOrMissingSkinTheProgramStartsAndEndsCleanly) {
  XServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start";
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend", {200, "<html><body>login</body></html>"});
  for (const char* executable : {KORVANE_BROKEN_SKIN_PROGRAM, KORVANE_NO_SKIN_PROGRAM}) {
    Program program({}, executable);
    ASSERT_GT(program.pid, 0);
    std::string login;
    ASSERT_TRUE(WaitUntil([&] {
      std::string out =
          korvane::platform::testing::RunProgram({"xdotool", "search", "--class", "^Ostrel_LoginWnd$"}).out;
      return !(login = out.substr(0, out.find('\n'))).empty();
    })) << executable << ": no login window";
    int status = 0;
    EXPECT_EQ(waitpid(program.pid, &status, WNOHANG), 0) << executable << " ended by itself, status " << status;
    // Closed as a window manager closes it; the question comes as always.
    korvane::platform::testing::OtherClient().CloseWindow(login);
    std::string name = fs::path(executable).filename().string();
    ASSERT_TRUE(WaitUntil([&] { return !MessageBoxWindow(name).empty(); })) << executable << ": no question";
    Keys(MessageBoxWindow(name), "Return");
    ASSERT_TRUE(WaitUntil([&] { return waitpid(program.pid, &status, WNOHANG) == program.pid; }, 10000))
        << executable << " did not end";
    program.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << executable << ": exit status " << status;
  }
}

}  // namespace
