// Start-up and exit of each process type: which role runs, what the engine is given, and
// that the program leaves nothing behind.
#include "client_test_support.h"

#include "app/AppState.h"

#include <platform/process.h>

#include <fstream>
#include <set>
#include <thread>

namespace client_testing {
namespace {

namespace fs = std::filesystem;

// Threads of the process, less those the font libraries and sanitizers start for themselves.
std::multiset<std::string> Threads() {
  std::multiset<std::string> names;
  for (auto& entry : fs::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(entry.path() / "comm"), name);
    if (name.rfind("[pango]", 0) == 0 || name.rfind("pool-", 0) == 0) continue;
    names.insert(name);
  }
  return names;
}

using StartupTest = ClientTest;

TEST_F(StartupTest, BrowserProcessShowsTheLoginWindowAndExitsCleanlyWhenItCloses) {
  std::thread([] {}).join();  // a sanitizer starts its helper thread with the first thread
  auto threadsBefore = Threads();
  StartClient();
  HWND login = LoginWnd();
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(Visible(login));
  EXPECT_EQ(State(login).title, u"Korvane-登录");
  EXPECT_EQ(CAppState::GetInstance()->loginWnd, login);
  EXPECT_TRUE(korvane::sim::RendererRunning());

  EXPECT_EQ(ExitClient(), 0);
  EXPECT_TRUE(display().Windows().empty()) << "windows left behind";
  EXPECT_FALSE(korvane::sim::RendererRunning());
  // Every thread the client started has been joined; the kernel takes a joined thread's entry
  // away a moment later (longer on a busy machine), so the check waits for it with a deadline.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Threads() != threadsBefore && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Threads(), threadsBefore) << "threads left behind";
  // The question was asked once, owned by the login window.
  auto boxes = display().MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, login);
}

TEST_F(StartupTest, EngineGetsTheSettingsAndOnlyTheTwoSwitchesOfTheBrowserProcess) {
  // The program's own switches never reach the engine.
  StartClient(u"--remote-debugging-port=9222 --single-process");
  auto settings = korvane::sim::InitializedSettings();
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->no_sandbox, 1);
  EXPECT_EQ(settings->multi_threaded_message_loop, 1);
  EXPECT_EQ(settings->command_line_args_disabled, 1);
  EXPECT_EQ(settings->ignore_certificate_errors, 1);
  EXPECT_EQ(U8(CefString(&settings->locale).ToString16()), "zh-CN");
  EXPECT_EQ(fs::path(U8(CefString(&settings->cache_path).ToString16())), cacheDir_);
  EXPECT_EQ(settings->single_process, 0);
  EXPECT_EQ(settings->remote_debugging_port, 0);
  EXPECT_EQ(settings->persist_session_cookies, 0);
  EXPECT_TRUE(CefString(&settings->browser_subprocess_path).empty());
  EXPECT_EQ(U8(CAppState::GetInstance()->cachePath.GetData()), cacheDir_.string());

  auto argv = korvane::sim::ProcessedCommandLine(u"");
  ASSERT_TRUE(argv.has_value());
  std::vector<std::u16string> switches(argv->begin() + 1, argv->end());
  EXPECT_EQ(switches, (std::vector<std::u16string>{u"--disable-web-security",
                                                   u"--ppapi-flash-path=PepperFlash/pepflashplayer.dll"}));
  EXPECT_EQ(ExitClient(), 0);
}

TEST_F(StartupTest, SubProcessesRunInTheEngineAndReturnItsExitCode) {
  struct Case {
    std::u16string arguments;
    std::u16string type;
    std::vector<std::u16string> switches;
  };
  const Case cases[] = {
      {u"--type=renderer", u"renderer", {u"--type=renderer"}},
      {u"--type=gpu-process --gpu-preferences=x", u"gpu-process", {u"--type=gpu-process", u"--gpu-preferences=x"}},
      {u"--type=Renderer", u"Renderer", {u"--type=Renderer"}},  // another type: letter case counts
  };
  int code = 17;
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.arguments));
    korvane::sim::SetSubProcessExitCode(code);
    EXPECT_EQ(RunClientToEnd(c.arguments), code);
    EXPECT_TRUE(display().Windows().empty());
    EXPECT_FALSE(korvane::sim::InitializedSettings().has_value()) << "the engine was initialised";
    // The application leaves a sub-process's command line as it came.
    auto argv = korvane::sim::ProcessedCommandLine(c.type);
    ASSERT_TRUE(argv.has_value());
    EXPECT_EQ(std::vector<std::u16string>(argv->begin() + 1, argv->end()), c.switches);
    ++code;
  }
}

TEST_F(StartupTest, ComFailureEndsWithZeroAndNothingElseHappens) {
  fs::create_directories(cacheDir_);
  std::ofstream(cacheDir_ / "kept").put('x');
  korvane::platform::FailNextCoInitialize(E_FAIL);
  EXPECT_EQ(RunClientToEnd(u""), 0);
  EXPECT_TRUE(display().Windows().empty());
  EXPECT_FALSE(korvane::sim::InitializedSettings().has_value());
  EXPECT_TRUE(fs::exists(cacheDir_ / "kept")) << "the cache was wiped";
}

}  // namespace
}  // namespace client_testing
