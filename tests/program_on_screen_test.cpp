// The program itself on an X server of the test's own, with WebKitGTK, against an
// operator's login page served on the built-in address: the login page, the hand-over to
// the game window, hiding and showing the game, two clients at once, the tray.
#include "page_server.h"
#include "program_on_screen.h"
#include "tray_watcher.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// A page's script that reports each time the page is shown (its first load, and again when the
// browser steps back to it) with the length of its history: "/shown?2".
const char kShownAgain[] =
    "addEventListener('pageshow', function () { new Image().src = '/shown?' + history.length; });";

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
                  "  setTimeout(function () { window.open('https://www.example.com/korvane'); }, 900);"
                  "  setTimeout(function () { location.href = 'spotify:track:last'; }, 1200); }"
                  "</script></body></html>"});
  Program program;
  ASSERT_GT(program.pid, 0);
  ASSERT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_LoginWnd").empty(); })) << "no login window";
  // The page's last address reaching the system shows that the others before it were decided.
  EXPECT_TRUE(WaitUntil([&] { return program.Opened().find("spotify:track:last") != std::string::npos; }));
  // A popup goes to the system's browser; of the other schemes only spotify: goes to the system.
  EXPECT_EQ(program.Opened(), "spotify:track:1\nhttps://www.example.com/korvane\nspotify:track:last\n");

  // The page's menu ends with the client's reload item: choosing it loads the page again.
  int loads = Count(pages.Requests(), "/yy/krvn/microend");
  EXPECT_TRUE(ChooseInMenu({"xdotool", "mousemove", "1000", "500", "click", "3"}, {"Up", "Return"}));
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
            {200, std::string("<html><head><title>login</title></head><body>login<script>") + kShownAgain +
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
  // start (its request may have gone out) and kept the login page, which shows again once it
  // has stepped back (the second entry of its history).
  EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/shown?2") == 1; })) << "the login page is not back";
  EXPECT_EQ(Count(pages.Requests(), "/seen"), 1);
  EXPECT_TRUE(fs::exists(program.root / "Ostrel" / "cache")) << "WebKit's cache is not in the cache folder";
}

// Alt+F4 on `window` asks the leave-the-game question. No keeps the window; asked again, the
// question stays through Escape and the window manager's close, and Return (Yes, its default)
// answers it: the window goes only if the question was still there after those, as the program
// takes them in order.
void AskThenLeave(const std::string& window) {
  Keys(window, "alt+F4");
  ASSERT_TRUE(WaitUntil([] { return !MessageBoxWindow().empty(); })) << "no question";
  Keys(MessageBoxWindow(), "alt+n");
  ASSERT_TRUE(WaitUntil([] { return MessageBoxWindow().empty(); })) << "No did not answer";
  Keys(window, "alt+F4");
  ASSERT_TRUE(WaitUntil([] { return !MessageBoxWindow().empty(); })) << "no question after No: the window went";
  std::string box = MessageBoxWindow();
  Keys(box, "Escape");
  korvane::platform::testing::OtherClient().CloseWindow(box);
  korvane::platform::testing::RunProgram({"xdotool", "key", "Return"});
}

INSTANTIATE_TEST_SUITE_P(ProgramOnScreenTest, WithAndWithoutAWindowManager, ::testing::Values(false, true),
                         WithAndWithoutAWindowManager::Name);

// A player's session: the login page goes elsewhere and comes back before it reaches the game;
// the leave-the-game question is tried with Escape and the window manager's close, which leave
// it open; the game window closes back to the login page; closing the login window ends the
// program.
TEST_P(WithAndWithoutAWindowManager, AfterTheGameTheLoginWindowHasTheLoginPageAndTheProgramEndsWithIt) {
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend",
            {200, std::string("<html><head><title>login</title></head><body>login<script>") + kShownAgain +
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
  // Login, notice, login, the game's address: the login page shows again as the fourth entry.
  EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/shown?4") == 1; })) << "the login page is not back";
  EXPECT_EQ(Count(pages.Requests(), "/seen"), 1) << "the game page ran outside the game window";
  int notices = Count(pages.Requests(), "/yy/krvn/notice"), logins = Count(pages.Requests(), "/yy/krvn/microend");

  // No keeps the game; the question stays through Escape and the window manager's close; Yes:
  // the login window comes back and reloads the login page, not the page before it.
  std::string game = FindXWindow("Ostrel_MainWnd");
  AskThenLeave(game);
  EXPECT_TRUE(WaitUntil([] { return FindXWindow("Ostrel_MainWnd").empty(); }))
      << "the game window stayed: Escape or the close answered the question";
  EXPECT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_LoginWnd").empty(); })) << "no login window";
  EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/yy/krvn/microend") == logins + 1; }))
      << "the login window did not reload the login page";
  EXPECT_EQ(Count(pages.Requests(), "/yy/krvn/notice"), notices);

  // The login window's question, on the other thread, stays as well; Yes ends the program,
  // promptly.
  std::string login;
  ASSERT_TRUE(WaitUntil([&] { return !(login = FindXWindow("Ostrel_LoginWnd")).empty(); }));
  AskThenLeave(login);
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
  pages.Add("/yy/krvn/form", {200, std::string("<html><body><script>") + kShownAgain +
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
  EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/shown?2") == 1; })) << "the form is not back";
  EXPECT_EQ(Count(pages.Requests(), "/seen"), 1);
}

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
  // Timer ticks and frames a second over the next `seconds` whole seconds; told hidden if it was.
  auto paceOver = [&](size_t seconds, bool* toldHidden) -> std::pair<double, double> {
    Pace pace = PaceOver([&] { return pages.Requests(); }, seconds);
    *toldHidden = *toldHidden || !pace.visible || pace.everHidden;
    return {pace.ticksPerSecond, pace.framesPerSecond};
  };
  for (const Way& way : ways) {
    bool toldHidden = false;
    auto [shownTicks, shownFrames] = paceOver(2, &toldHidden);
    way.hide();
    ASSERT_TRUE(WaitUntil([] { return FindXWindow("Ostrel_MainWnd").empty(); }, 5000)) << way.name << " did not hide";
    auto [ticks, frames] = paceOver(3, &toldHidden);  // the second it hid in is not counted
    std::printf("hidden by %s: %.1f ticks/s, %.1f frames/s (shown: %.1f, %.1f)\n", way.name, ticks, frames,
                shownTicks, shownFrames);
    EXPECT_FALSE(toldHidden) << way.name << ": the page was told it is hidden";
    EXPECT_GE(ticks, 9) << way.name << ": timer ticks a second";
    EXPECT_GE(frames, 10) << way.name << ": animation frames a second";
    EXPECT_GE(frames, shownFrames * 0.8) << way.name << ": hidden, the game runs slower than shown";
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
  ASSERT_TRUE(ChooseInMenu({"xdotool", "mousemove", "--sync", std::to_string(right - 146), "13", "click", "1"},
                           {"Down", "Down", "Return"}));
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

}  // namespace
