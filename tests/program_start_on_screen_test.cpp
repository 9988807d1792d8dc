// The program's start and end on an X server of the test's own, with WebKitGTK: its data from
// run to run and where it keeps it, an engine or a skin that cannot start, the desktop's text
// scale, and a Wayland session's compositor.
#include "page_server.h"
#include "program_on_screen.h"
#include "tray_watcher.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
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
    Program program({}, KORVANE_PROGRAM, {{scale.variable, scale.value}});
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

using korvane::platform::testing::Geometry;
using korvane::platform::testing::XGeometry;

// Whether `a` is within `b`, `top` pixels or more below its top.
bool Inside(const XGeometry& a, const XGeometry& b, int top) {
  return a.x >= b.x && a.y >= b.y + top && a.x + a.width <= b.x + b.width && a.y + a.height <= b.y + b.height;
}

std::string Show(const XGeometry& g) {
  return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) + "+" +
         std::to_string(g.y);
}

// The login page's window as it first shows, which is over its place in the login window from
// then on; nothing when no login window shows.
std::optional<XGeometry> LoginPageOnItsPlace() {
  auto browser = FirstSeen("Ostrel_BrowserWnd");
  auto login = FirstSeen("Ostrel_LoginWnd");
  if (!browser || !login) return std::nullopt;
  EXPECT_TRUE(Inside(*browser, *login, 1)) << "the login page first showed at " << Show(*browser)
                                           << ", the login window is at " << Show(*login);
  return browser;
}

// Under GNOME's and KDE's Wayland compositors (mutter and KWin, through XWayland) the pages keep
// their places: the login page over its place in the login window from its first show, the game
// page over the game window's body (the compositor maximises no large window of the program's by
// itself, which would cover the title bar), hidden with the game window by the boss key and back
// in place; the tray icon is a StatusNotifierItem on the session's bus, whose click hides and
// shows the game.
class UnderAWaylandCompositor
    : public ::testing::TestWithParam<korvane::platform::testing::WaylandSession::Compositor> {};

TEST_P(UnderAWaylandCompositor, ThePagesKeepTheirPlaces) {
  korvane::platform::testing::WaylandSession session;
  ASSERT_TRUE(session.Start(GetParam())) << "the compositor did not start";
  // The session's bus, as the program finds it, with a panel's StatusNotifierWatcher on it.
  korvane::platform::testing::TrayWatcher panel;
  ASSERT_TRUE(panel.Start()) << "no bus for the tray";
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend", {200, kLoginToGame});
  pages.Add("/game/index", {200, "<html><body style='margin: 0; background: #f00'>game<script>"
                                 "fetch('/seen');</script></body></html>"});
  Program program;
  ASSERT_GT(program.pid, 0);
  auto browser = LoginPageOnItsPlace();
  ASSERT_TRUE(browser) << "no login window";

  ASSERT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/seen") == 1; })) << "no game page";
  std::string page = GamePageWindow(), game = FindXWindow("Ostrel_MainWnd");
  ASSERT_FALSE(page.empty() || game.empty());
  // Below the title bar (its buttons are the skin's, 27 pixels high), within the window.
  auto placed = [&] {
    return Inside(Geometry(page), Geometry(game), 20);
  };
  EXPECT_TRUE(WaitUntil(placed, 5000)) << "the game page is at " << Show(Geometry(page))
                                       << ", the game window at " << Show(Geometry(game));
  std::string state = korvane::platform::testing::RunProgram({"xprop", "-id", page, "_NET_WM_STATE"}).out;
  EXPECT_EQ(state.find("MAXIMIZED"), std::string::npos) << "the compositor maximised the page: " << state;

  korvane::platform::testing::RunProgram({"xdotool", "key", "alt+q"});
  EXPECT_TRUE(WaitUntil([] { return FindXWindow("Ostrel_MainWnd").empty(); }, 5000)) << "the boss key did not hide";
  korvane::platform::testing::RunProgram({"xdotool", "key", "alt+q"});
  EXPECT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_MainWnd").empty(); }, 5000)) << "the boss key did not show";
  EXPECT_TRUE(WaitUntil(placed, 5000)) << "shown again, the game page is at "
                                       << Show(Geometry(page));

  // The tray icon is the panel's item; its click (Activate) hides the game and brings it back.
  ASSERT_TRUE(WaitUntil([&] { return panel.Registered().size() == 1; }, 5000)) << "no tray item";
  auto clickTray = [&] {
    GVariant* reply = panel.Call(panel.Registered()[0], "Activate", g_variant_new("(ii)", 10, 10));
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
  };
  ASSERT_TRUE(clickTray());
  EXPECT_TRUE(WaitUntil([] { return FindXWindow("Ostrel_MainWnd").empty(); }, 5000)) << "the tray did not hide";
  ASSERT_TRUE(clickTray());
  EXPECT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_MainWnd").empty(); }, 5000)) << "the tray did not show";
  EXPECT_TRUE(WaitUntil(placed, 5000)) << "shown from the tray, the game page is at "
                                       << Show(Geometry(page));
}

INSTANTIATE_TEST_SUITE_P(ProgramOnScreenTest, UnderAWaylandCompositor,
                         ::testing::Values(korvane::platform::testing::WaylandSession::Compositor::kMutter,
                                           korvane::platform::testing::WaylandSession::Compositor::kKWin),
                         [](const auto& info) {
                           return info.param == korvane::platform::testing::WaylandSession::Compositor::kMutter
                                      ? "Mutter"
                                      : "KWin";
                         });

// Under weston (through XWayland), which places every top-level window itself: the pages are
// shown inside their windows, so they are on their places however the compositor placed the
// windows. Played as a player plays, at weston's seat: the login page takes the keys typed
// into it; the game page is over the game window's body and takes the keys; the boss key takes
// the game window and its page out of sight together (no page pixels left on the screen) and
// brings both back, with the keyboard, from another X program's window (the X grab sees the key
// while one of the session's X windows has the keyboard); the page's full-screen fills the
// screen, and Escape leaves it.
TEST(ProgramOnScreenTest, UnderWestonThePagesAreInTheirWindowsAndTakeTheKeys) {
  korvane::platform::testing::WestonSession session;
  ASSERT_TRUE(session.Start()) << "weston did not start";
  PageServer pages(8620);
  ASSERT_TRUE(pages.Listening()) << "port 8620 is taken";
  pages.Add("/yy/krvn/microend",
            {200, "<html><body style='margin: 0; background: #0a0'><input autofocus><script>"
                  "addEventListener('keydown', function (e) { fetch('/key?' + e.key);"
                  " if (e.key == 'Enter') location.href = '/game/index?client=1'; });</script></body></html>"});
  pages.Add("/game/index", {200, std::string(kPacedGame) +
                                     "<script>document.addEventListener('click', function () {"
                                     " document.documentElement.requestFullscreen(); });</script>"});
  Program program;
  ASSERT_GT(program.pid, 0);
  auto browser = LoginPageOnItsPlace();
  ASSERT_TRUE(browser) << "no login window";
  // A click in the page, then typing.
  ASSERT_TRUE(session.Click(browser->x + browser->width / 2, browser->y + browser->height / 2));
  ASSERT_TRUE(session.Keys("a b"));
  EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/key?b") == 1; }))
      << "the login page did not get the keys";
  EXPECT_EQ(Count(pages.Requests(), "/key?a"), 1);
  // Dragged by its skin (left of the page), the login window takes the page with it.
  ASSERT_TRUE(session.Drag(browser->x - 20, browser->y + 200, 150, 100));
  auto page = korvane::platform::testing::FindXWindow("Ostrel_BrowserWnd");
  EXPECT_TRUE(WaitUntil([&] {
    XGeometry moved = Geometry(page);
    return moved.x >= browser->x + 100 && moved.y >= browser->y + 50 &&
           Inside(moved, Geometry(FindXWindow("Ostrel_LoginWnd")), 1);
  }, 5000)) << "after the drag the login page is at " << Show(Geometry(page)) << ", its window at "
            << Show(Geometry(FindXWindow("Ostrel_LoginWnd")));
  ASSERT_TRUE(session.Keys("Return"));

  ASSERT_TRUE(WaitUntil([&] { return Paces(pages.Requests()).size() >= 2; })) << "no game page";
  std::string gamePage = GamePageWindow(), game = FindXWindow("Ostrel_MainWnd");
  ASSERT_FALSE(gamePage.empty() || game.empty());
  auto placed = [&] { return Inside(Geometry(gamePage), Geometry(game), 20); };
  EXPECT_TRUE(WaitUntil(placed, 5000)) << "the game page is at " << Show(Geometry(gamePage))
                                       << ", the game window at " << Show(Geometry(game));
  ASSERT_TRUE(session.Keys("x"));
  EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/game-key?x") == 1; }))
      << "the game page did not get the keys";
  auto redOnScreen = [&] {
    int width = 0;
    auto screen = session.Screen(&width);
    return std::count(screen.begin(), screen.end(), 0xFF0000u);
  };
  EXPECT_TRUE(WaitUntil([&] { return redOnScreen() > 10000; }, 5000)) << "the game page is not on the screen";

  // Hidden, the game keeps its pace: three whole seconds after the one it hid in, against the
  // two before.
  Pace shown = PaceOver([&] { return pages.Requests(); }, 2);
  ASSERT_TRUE(session.Keys("alt+q"));
  EXPECT_TRUE(WaitUntil([] { return FindXWindow("Ostrel_MainWnd").empty(); }, 5000)) << "the boss key did not hide";
  EXPECT_TRUE(WaitUntil([&] { return redOnScreen() == 0; }, 5000)) << "the page is left on the screen";
  Pace hidden = PaceOver([&] { return pages.Requests(); }, 3);
  std::printf("under weston, shown: %.1f ticks/s, %.1f frames/s; hidden by the boss key: %.1f, %.1f\n",
              shown.ticksPerSecond, shown.framesPerSecond, hidden.ticksPerSecond, hidden.framesPerSecond);
  EXPECT_TRUE(hidden.visible && !hidden.everHidden) << "the page was told it is hidden";
  EXPECT_GE(hidden.ticksPerSecond, 9);
  EXPECT_GE(hidden.framesPerSecond, shown.framesPerSecond * 0.8) << "hidden, the game runs slower than shown";
  // Another X program has the keyboard; the boss key brings the game back from there.
  pid_t other = Spawn({"xmessage", "-geometry", "300x100+700+700", "another program"});
  ASSERT_GT(other, 0);
  auto message = FirstSeen("Xmessage");
  ASSERT_TRUE(message) << "xmessage did not show";
  ASSERT_TRUE(session.Click(message->x + 20, message->y + 20));
  ASSERT_TRUE(WaitUntil([&] { return korvane::platform::testing::FocusedXWindow() != ""; }, 5000));
  ASSERT_TRUE(session.Keys("alt+q"));
  EXPECT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_MainWnd").empty(); }, 5000)) << "the boss key did not show";
  EXPECT_TRUE(WaitUntil(placed, 5000)) << "shown again, the game page is at " << Show(Geometry(gamePage));
  EXPECT_TRUE(WaitUntil([&] { return redOnScreen() > 10000; }, 5000)) << "shown again, with no page";
  ASSERT_TRUE(session.Keys("y"));
  EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/game-key?y") == 1; }))
      << "shown again, the game page does not get the keys";

  // The page's full-screen (on a click in it) fills the screen, hides and comes back with the
  // game, and Escape puts it back in its window.
  XGeometry inWindow = Geometry(gamePage);
  ASSERT_TRUE(session.Click(inWindow.x + inWindow.width / 2, inWindow.y + inWindow.height / 2));
  auto fullScreen = [&] {
    XGeometry g = Geometry(gamePage);
    int width = 0;
    auto screen = session.Screen(&width);
    // All red but the pointer.
    return g.x == 0 && g.y == 0 && g.width == 1600 && g.height == 1000 &&
           std::count(screen.begin(), screen.end(), 0xFF0000u) >= 1600 * 1000 - 32 * 32;
  };
  EXPECT_TRUE(WaitUntil(fullScreen, 5000)) << "the full-screen page is at " << Show(Geometry(gamePage));
  ASSERT_TRUE(session.Keys("alt+q"));
  EXPECT_TRUE(WaitUntil([&] { return redOnScreen() == 0; }, 5000)) << "the full-screen page is left on the screen";
  ASSERT_TRUE(session.Click(message->x + 20, message->y + 20));
  ASSERT_TRUE(session.Keys("alt+q"));
  EXPECT_TRUE(WaitUntil(fullScreen, 5000)) << "shown again, the page is not full-screen: " << Show(Geometry(gamePage));
  ASSERT_TRUE(session.Keys("Escape"));
  EXPECT_TRUE(WaitUntil([&] { return placed() && redOnScreen() < 1600 * 1000; }, 5000))
      << "after Escape the page is at " << Show(Geometry(gamePage));
  StopProcess(other);
}

// Whether a file in `folder` (or below it) whose name starts with `name` holds `bytes`.
bool AnyFileHolds(const fs::path& folder, const std::string& bytes, const std::string& name = "") {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().filename().string().rfind(name, 0) != 0) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (content.find(bytes) != std::string::npos) return true;
  }
  return false;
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
    // The run's data reaches the disk before the program ends: the stored value (WebKit keeps
    // it in UTF-16) and the cookie's site.
    EXPECT_TRUE(WaitUntil(
        [&] {
          return AnyFileHolds(data / "localstorage", std::string("k\0e\0p\0t\0", 8)) &&
                 AnyFileHolds(data, "127.0.0.1", "cookies.sqlite");
        },
        10000))
        << "the run's data did not reach " << data;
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
