// The sim engine's process model: sub-process dispatch, start-up, tasks and threads, shutdown.
#include "sim_test_support.h"

#include "include/wrapper/cef_helpers.h"

#include <platform/process.h>

#include <atomic>
#include <thread>

namespace korvane::sim::testing {
namespace {

using Lines = std::vector<std::string>;

// Tests here start the engine themselves, some with their own settings.
class SimEngineTest : public SimTest {};

// Runs CefExecuteProcess as a process started with `commandLine` would.
int ExecuteAs(const std::u16string& commandLine, CefRefPtr<CefApp> app) {
  // The thread gives CefExecuteProcess a command line of its own and leaves the test thread's
  // untouched; join orders the write of code before it is returned.
  int code = 0;
  std::thread process([&] {
    platform::SetThreadCommandLine(commandLine);
    code = CefExecuteProcess(CefMainArgs(nullptr), app, nullptr);
  });
  process.join();
  return code;
}

TEST_F(SimEngineTest, ExecuteProcessReturnsMinusOneInTheBrowserProcessAndRunsSubProcessRoles) {
  // Sub-process roles return this code.
  SetSubProcessExitCode(3);
  // No --type switch means the browser process.
  EXPECT_EQ(ExecuteAs(u"korvane.exe", app.get()), -1);
  EXPECT_EQ(log.Take(), Lines{});  // the browser process is configured by CefInitialize
  EXPECT_EQ(ExecuteAs(u"korvane.exe --type=gpu-process --gpu-preferences=x", app.get()), 3);
  EXPECT_EQ(log.Take(), (Lines{"command-line [gpu-process]"}));
  // A renderer the engine did not launch has no browser to serve: it ends at once.
  EXPECT_EQ(ExecuteAs(u"korvane.exe --type=renderer", app.get()), 3);
  EXPECT_EQ(log.Take(), (Lines{"command-line [renderer]"}));
  // Without an app, and with the type spelled Renderer, the call still returns 3.
  EXPECT_EQ(ExecuteAs(u"korvane.exe --type=Renderer", nullptr), 3);
}

TEST_F(SimEngineTest, InitializeGivesTheAppTheEngineCommandLineAndStartsAUiThread) {
  platform::SetThreadCommandLine(u"korvane.exe --remote-debugging-port=9222");
  Start();
  platform::ClearThreadCommandLine();
  // command_line_args_disabled: the program's own switches stay away from the engine.
  EXPECT_EQ(app->lastCommandLine.find("remote-debugging"), std::string::npos);
  // The engine adds its own switches, which the app sees and the global command line holds.
  EXPECT_NE(app->lastCommandLine.find("--disable-web-security"), std::string::npos);
  EXPECT_TRUE(CefCommandLine::GetGlobalCommandLine()->HasSwitch("disable-web-security"));
  // The UI thread is the engine's own, not the test thread.
  EXPECT_NE(UiThreadId(), GetCurrentThreadId());
  EXPECT_FALSE(CefCurrentlyOn(TID_UI));
  EXPECT_FALSE(CefInitialize(CefMainArgs(nullptr), CefSettings(), app.get(), nullptr));  // once only
}

TEST_F(SimEngineTest, InitializeReportsTheContextOnTheUiThreadAndKeepsProgramSwitchesWhenAllowed) {
  platform::SetThreadCommandLine(u"korvane.exe --lang=fr");
  CefSettings settings;
  settings.multi_threaded_message_loop = 1;
  // Only multi_threaded_message_loop is set, so --lang=fr from the program's command line reaches
  // the engine.
  ASSERT_TRUE(CefInitialize(CefMainArgs(nullptr), settings, app.get(), nullptr));
  // Tells the fixture the engine is up.
  started_ = true;
  platform::ClearThreadCommandLine();
  ASSERT_TRUE(RunUntilIdle());
  // The app's command-line hook runs with no process type, and the context is reported once the UI
  // thread has run.
  EXPECT_EQ(log.Take(), (Lines{"command-line []", "context-initialized"}));
  EXPECT_EQ(CefCommandLine::GetGlobalCommandLine()->GetSwitchValue("lang"), CefString("fr"));
}

class CountingTask : public CefTask {
 public:
  // alive counts live tasks, so a test can see whether the engine released each task it was given.
  explicit CountingTask(std::function<void()> work) : work_(std::move(work)) { ++alive; }
  ~CountingTask() override { --alive; }
  void Execute() override { work_(); }
  static std::atomic<int> alive;

 private:
  std::function<void()> work_;
  IMPLEMENT_REFCOUNTING(CountingTask);
};
std::atomic<int> CountingTask::alive{0};

TEST_F(SimEngineTest, PostedTasksRunInOrderOnTheirThreadHoldingTheirReferenceUntilRun) {
  // Refused before the engine starts, and the refused task is released.
  EXPECT_FALSE(CefPostTask(TID_UI, new CountingTask([] {})));  // no engine yet
  EXPECT_EQ(CountingTask::alive, 0);
  Start();
  std::vector<int> order;
  std::atomic<bool> onUi{true};
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(CefPostTask(TID_UI, new CountingTask([&, i] {
      order.push_back(i);
      if (!CefCurrentlyOn(TID_UI)) onUi = false;
    })));
  // Posted last with a 20 ms delay, it runs after the five.
  EXPECT_TRUE(CefPostDelayedTask(TID_UI, new CountingTask([&] { order.push_back(99); }), 20));
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 99}));
  EXPECT_TRUE(onUi);
  EXPECT_EQ(CountingTask::alive, 0);
  // Posting to TID_FILE is refused, and the task is still released.
  EXPECT_FALSE(CefPostTask(TID_FILE, new CountingTask([] {})));
  EXPECT_EQ(CountingTask::alive, 0);
}

TEST_F(SimEngineTest, ShutdownClosesWhatIsLeftJoinsItsThreadsAndRefusesLaterWork) {
  Start();
  auto browser = CreateBrowser(u"http://127.0.0.1/a");
  ASSERT_TRUE(browser);
  HWND hwnd = browser->GetHost()->GetWindowHandle();
  auto frame = browser->GetMainFrame();
  EXPECT_TRUE(RendererRunning());
  log.Take();
  // Shutdown closes the open browser itself, logging before-close, and stops the renderer.
  CefShutdown();
  started_ = false;
  EXPECT_EQ(log.Take(), (Lines{"before-close 1"}));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(RendererRunning());
  EXPECT_TRUE(client->HasOneRef());  // the engine let go of the client
  // Nothing after shutdown has an effect, and nothing crashes.
  EXPECT_FALSE(CefPostTask(TID_UI, new CountingTask([] {})));
  EXPECT_FALSE(CefCurrentlyOn(TID_UI));
  browser->Reload();
  EXPECT_EQ(browser->GetMainFrame(), nullptr);
  EXPECT_FALSE(frame->IsValid());
  frame->LoadURL("http://127.0.0.1/b");
  frame->ExecuteJavaScript("x()", "", 0);
  EXPECT_FALSE(browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("x")));
  EXPECT_EQ(browser->GetHost()->GetWindowHandle(), nullptr);
  EXPECT_FALSE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client.get(), "http://x/", CefBrowserSettings(), nullptr));
  EXPECT_EQ(log.Take(), Lines{});
}

TEST_F(SimEngineTest, WithoutItsOwnUiThreadTheEngineRunsOnTheCallersLoop) {
  Start(false);
  std::atomic<int> ran{0};
  EXPECT_TRUE(CefPostTask(TID_UI, new CountingTask([&] { ran = CefCurrentlyOn(TID_UI) ? 1 : -1; })));
  // Nothing runs until the caller pumps the loop, and then it runs on the caller's thread as the
  // UI thread.
  EXPECT_EQ(ran, 0);
  CefDoMessageLoopWork();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace korvane::sim::testing
