// The program itself on an X server of the test's own, with WebKitGTK, against an
// operator's login page served on the built-in address: the login page, the hand-over to
// the game window, and the page bridge in WebKit's web process.
#include "page_server.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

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

  std::string pattern = (fs::temp_directory_path() / "korvane-program-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  setenv("TMPDIR", pattern.c_str(), 1);
  pid_t program = Spawn({KORVANE_PROGRAM});
  unsetenv("TMPDIR");
  ASSERT_GT(program, 0);

  EXPECT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_LoginWnd").empty(); })) << "no login window";
  EXPECT_TRUE(WaitUntil([] { return !FindXWindow("Ostrel_MainWnd").empty(); })) << "no game window";
  EXPECT_TRUE(WaitUntil([&] { return Count(pages.Requests(), "/seen?answer=ReceiveOk") == 1; }))
      << "the game page's call did not come back with ReceiveOk";
  // Only the game window ran the game page: the login browser stopped its load at the
  // start (its request may have gone out) and kept the login page.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(Count(pages.Requests(), "/seen"), 1);
  EXPECT_TRUE(fs::exists(fs::path(pattern) / "Ostrel" / "cache")) << "WebKit's cache is not in the cache folder";

  StopProcess(program);
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
}

}  // namespace
