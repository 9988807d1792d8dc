// The program itself on an X server of the test's own, with WebKitGTK, against an
// operator's login page served on the built-in address: the login page, the hand-over to
// the game window, and the page bridge in WebKit's web process.
#include "page_server.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using korvane::platform::testing::FindXWindow;
using korvane::platform::testing::Spawn;
using korvane::platform::testing::StopProcess;
using korvane::platform::testing::XServer;
using korvane::webkit::testing::PageServer;

bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

int Count(const std::vector<std::string>& requests, const std::string& prefix) {
  int n = 0;
  for (auto& r : requests) n += r.rfind(prefix, 0) == 0;
  return n;
}

// Starts the program with $TMPDIR in a folder of the test's own (made for it and removed
// after it, or `shared`, which the caller keeps) and a recording xdg-open first on $PATH.
struct Program {
  fs::path root;
  pid_t pid = -1;
  bool owned = true;

  explicit Program(const fs::path& shared = {}) {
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
    script << "#!/bin/sh\necho \"$1\" >> '" << (root / "opened").string() << "'\n";
    script.close();
    fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
    std::string path = (root / "bin").string() + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("TMPDIR", root.c_str(), 1);
    setenv("PATH", path.c_str(), 1);
    pid = Spawn({KORVANE_PROGRAM});
    unsetenv("TMPDIR");
    setenv("PATH", oldPath.c_str(), 1);
  }
  ~Program() {
    if (pid > 0) StopProcess(pid);
    std::error_code ignored;
    if (owned) fs::remove_all(root, ignored);
  }
  std::string Opened() const {
    std::ifstream in(root / "opened");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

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

// The visible message box of the program ("" when none): GTK's, of the program's own class.
std::string MessageBoxWindow() {
  std::string out = korvane::platform::testing::RunProgram(
                        {"xdotool", "search", "--onlyvisible", "--classname", "^korvane$"}).out;
  return out.substr(0, out.find('\n'));
}

void Keys(const std::string& xwindow, const std::string& keys) {
  korvane::platform::testing::RunProgram({"xdotool", "windowfocus", "--sync", xwindow});
  korvane::platform::testing::RunProgram({"xdotool", "key", keys});
}

// A player's session: the login page goes elsewhere and comes back before it reaches the game;
// the leave-the-game question is tried with Escape and the window manager's close, which leave
// it open; the game window closes back to the login page; closing the login window ends the
// program.
TEST(ProgramOnScreenTest, AfterTheGameTheLoginWindowHasTheLoginPageAndTheProgramEndsWithIt) {
  XServer xserver;
  ASSERT_TRUE(xserver.Start()) << "Xvfb did not start";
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
  ASSERT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_MainWnd").empty(); })) << "no game window";
  EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/seen") == 1; }));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(Count(pages.Requests(), "/seen"), 1) << "the game page ran outside the game window";
  int notices = Count(pages.Requests(), "/yy/krvn/notice"), logins = Count(pages.Requests(), "/yy/krvn/microend");

  // The question stays through Escape and the window manager's close; No keeps the game.
  std::string game = FindXWindow("Ostrel_MainWnd");
  Keys(game, "alt+F4");
  ASSERT_TRUE(WaitUntil([] { return !MessageBoxWindow().empty(); })) << "no question";
  std::string box = MessageBoxWindow();
  Keys(box, "Escape");
  korvane::platform::testing::OtherClient().CloseWindow(box);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(MessageBoxWindow(), box) << "the question went without an answer";
  Keys(box, "alt+n");
  EXPECT_TRUE(WaitUntil([] { return MessageBoxWindow().empty(); }));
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

  // Yes on the login window's question: the program ends, promptly.
  Keys(FindXWindow("Ostrel_LoginWnd"), "alt+F4");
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

}  // namespace
