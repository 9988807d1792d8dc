// The game page in the program's game window on an X server of the test's own, with
// WebKitGTK: its Flash movie, its web process killed or stuck, full screen, and what the page
// learns of its window.
#include "page_server.h"
#include "program_on_screen.h"
#include "swf_writer.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using korvane::platform::testing::FindXWindow;
using korvane::platform::testing::Spawn;
using korvane::platform::testing::StopProcess;
using korvane::platform::testing::XServer;
using korvane::webkit::testing::PageServer;
using namespace program_testing;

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

// The game page's Flash movie plays in the game window, and its ExternalInterface call of
// JsCallWindowsClient reaches the client (which answers "ReceiveOk").
TEST(ProgramOnScreenTest, TheGamePagesFlashMoviePlaysAndCallsTheClient) {
  if (!korvane::webkit::testing::kFlashBuilt) GTEST_SKIP() << korvane::webkit::testing::kNoFlash;
  if (!korvane::webkit::testing::kAs3MovieBuilt) GTEST_SKIP() << korvane::webkit::testing::kNoAs3Movie;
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
         EXPECT_TRUE(ChooseInMenu({"xdotool", "mousemove", "--sync", std::to_string(right - 146), "13", "click", "1"},
                                  {"Down", "Return"}));
       }},
      {"the page menu's reload",
       [&] {
         EXPECT_TRUE(ChooseInMenu({"xdotool", "mousemove", "--sync", "900", "500", "click", "3"}, {"Up", "Return"}));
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
  EXPECT_TRUE(WaitUntil([&] { return KillProcesses(program.pid, "WebKitNetworkPr", 0) == 0; }))
      << "the killed network process is still there";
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
                  "document.addEventListener('keydown', function (e) {"
                  "  if (e.key === 'l') c.requestPointerLock(); if (e.key === 'Escape') report('escape'); });"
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
  // Shown again, the game page has the keyboard once the X focus has come back to it.
  std::string focused;
  EXPECT_TRUE(WaitUntil([&] { return (focused = korvane::platform::testing::FocusedXWindow()) == page; }))
      << "the X focus is on " << focused << ", not on the page's window " << page << " (the game window is "
      << FindXWindow("Ostrel_MainWnd") << ", the login window " << FindXWindow("Ostrel_LoginWnd") << ")";

  korvane::platform::testing::RunProgram({"xdotool", "key", "Escape"});
  EXPECT_TRUE(WaitUntil([&] {
    auto g = korvane::platform::testing::Geometry(page);
    return g.x == before.x && g.y == before.y && g.width == before.width && g.height == before.height && whole(false);
  })) << "Escape did not give the game window back as it was: " << [&] {
    std::string all;
    for (const std::string& r : pages.Requests()) all += r + " ";
    return all;
  }();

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

}  // namespace
