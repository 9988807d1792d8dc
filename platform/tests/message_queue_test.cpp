// Message queues: sending and posting within and across threads, quitting, filters, timers.
#include "test_support.h"

#include <platform/process.h>

#include <atomic>
#include <chrono>

namespace korvane::platform::testing {
namespace {

using Log = std::vector<std::string>;

// Checks the thread message queues behind the Win32 calls. SendMessage calls the procedure
// directly on the window's own thread; from another thread it waits for the owner while serving
// messages sent back to it. PostMessage and PostThreadMessage queue messages that GetMessage and
// PeekMessage retrieve with window and range filters. Tests also cover WM_QUIT coming after posted
// messages, timers, WM_PAINT appearing only on an otherwise empty queue, messages for destroyed
// windows, and ThreadHasPendingMessages and ThreadWaitingForMessages, which report whether a
// thread has queued work and whether it is blocked waiting. WindowThread supplies a second thread
// that owns windows and runs lambdas given to Call, Run and Post.
class MessageQueueTest : public PlatformTest {};

// Messages from creating and first painting a window, left out of logs so only each test's own
// messages are compared.
std::vector<UINT> CreationNoise() {
  return {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_NCHITTEST, WM_PAINT};
}

TEST_F(MessageQueueTest, SendToOwnWindowCallsTheProcedureDirectly) {
  HWND hwnd = CreateTestWindow({.handler = [](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    // 21*2=42 comes straight back from SendMessageW.
    if (msg == WM_USER) return static_cast<LRESULT>(wParam * 2);
    return std::nullopt;
  }});
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 21, 0), 42);
  // A same-thread send is a direct call, so InSendMessage stays false.
  EXPECT_FALSE(InSendMessage());
}

TEST_F(MessageQueueTest, SendToAnotherThreadRunsThereAndReturnsItsResult) {
  WindowThread other;
  DWORD ranOn = 0;
  BOOL inSend = FALSE;
  HWND hwnd = other.Call<HWND>([&] {
    // Created inside Call, so the other thread owns the window and its handler records the thread
    // it ran on.
    return CreateTestWindow({.handler = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
      if (msg != WM_USER) return std::nullopt;
      ranOn = GetCurrentThreadId();
      inSend = InSendMessage();
      return static_cast<LRESULT>(wParam + 1);
    }});
  });
  // 41+1=42; SendMessageW waits until the owning thread has handled it.
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 41, 0), 42);
  EXPECT_EQ(ranOn, other.Id());
  EXPECT_TRUE(inSend);
}

TEST_F(MessageQueueTest, BlockedSenderServesMessagesSentBackToIt) {
  // The other thread, while handling our message, sends one to our window: we must run it
  // while we wait, or both threads would wait forever.
  HWND mine = CreateTestWindow({.name = "mine", .log = &log, .ignore = CreationNoise()});
  WindowThread other;
  HWND theirs = other.Call<HWND>([&] {
    return CreateTestWindow({.name = "theirs",
                             .log = &log,
                             .handler = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
                               // Our window does not handle WM_USER+1 and returns 0, so the outer
                               // send returns 0+1=1.
                               if (msg == WM_USER) return SendMessageW(mine, WM_USER + 1, 0, 0) + 1;
                               return std::nullopt;
                             },
                             .ignore = CreationNoise()});
  });
  log.Clear();
  EXPECT_EQ(SendMessageW(theirs, WM_USER, 0, 0), 1);
  // "0x0401" is WM_USER+1, which the log prints by number.
  EXPECT_EQ(log.Take(), (Log{"theirs: WM_USER", "mine: 0x0401"}));
}

TEST_F(MessageQueueTest, PostedMessagesArriveInOrderAfterSentOnes) {
  HWND hwnd = CreateTestWindow({.log = &log, .ignore = CreationNoise()});
  PostMessageW(hwnd, WM_USER + 1, 0, 0);
  PostMessageW(hwnd, WM_USER + 2, 0, 0);
  // The sent message is handled inside SendMessageW, before Pump dispatches the two posted ones in
  // posting order.
  SendMessageW(hwnd, WM_USER + 3, 0, 0);
  Pump();
  EXPECT_EQ(log.Take(), (Log{"0x0403", "0x0401", "0x0402"}));
}

TEST_F(MessageQueueTest, PostToAnotherThreadAndQuitItsLoop) {
  std::atomic<int> got{0};
  std::atomic<int> exitCode{-1};
  HWND hwnd = nullptr;
  // The promise keeps the main thread from posting before hwnd is set.
  std::promise<void> created;
  std::thread t([&] {
    hwnd = CreateTestWindow({.handler = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
      if (msg == WM_USER) {
        got += static_cast<int>(wParam);
        // The posts add 1 then 2; at 3 the handler posts quit code 7, which GetMessageW returns as
        // WM_QUIT with wParam 7.
        if (got == 3) PostQuitMessage(7);
        return 0;
      }
      return std::nullopt;
    }});
    created.set_value();
    MSG msg;
    BOOL r;
    while ((r = GetMessageW(&msg, nullptr, 0, 0)) > 0) DispatchMessageW(&msg);
    EXPECT_EQ(r, 0);
    exitCode = static_cast<int>(msg.wParam);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  });
  created.get_future().wait();
  EXPECT_TRUE(PostMessageW(hwnd, WM_USER, 1, 0));
  EXPECT_TRUE(PostMessageW(hwnd, WM_USER, 2, 0));
  t.join();
  EXPECT_EQ(got, 3);
  EXPECT_EQ(exitCode, 7);
  EXPECT_FALSE(IsWindow(hwnd));  // the thread ended and took its window along
}

TEST_F(MessageQueueTest, QuitComesAfterPostedMessages) {
  HWND hwnd = CreateTestWindow({.log = &log, .ignore = CreationNoise()});
  // Quit is posted first yet comes after WM_USER: it is handed out only when no posted messages
  // remain.
  PostQuitMessage(3);
  PostMessageW(hwnd, WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // retrieved once
}

TEST_F(MessageQueueTest, ThreadMessagesAndPostThreadMessage) {
  WindowThread other;
  // A thread message has no window; the -1 filter in PeekMessageW selects messages whose hwnd is
  // null.
  EXPECT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP, 5, 6));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP));
  EXPECT_EQ(msg.wParam, 5u);
  SetLastError(0);
  // An id that belongs to no thread fails with ERROR_INVALID_THREAD_ID.
  EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0, WM_APP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  EXPECT_TRUE(PostThreadMessageW(other.Id(), WM_NULL, 0, 0));
}

TEST_F(MessageQueueTest, PeekFiltersByWindowAndRangeAndCanLeaveTheMessage) {
  HWND a = CreateTestWindow({});
  HWND b = CreateTestWindow({});
  PostMessageW(a, WM_USER + 1, 0, 0);
  PostMessageW(b, WM_USER + 2, 0, 0);
  PostMessageW(a, WM_USER + 3, 0, 0);
  MSG msg;
  // Filtering on b finds b's message ahead of a's earlier one, and PM_NOREMOVE leaves it queued.
  ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
  // The range filter takes WM_USER+3 ahead of the older WM_USER+1.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  // An invalid window filter makes GetMessageW return -1, not FALSE.
  EXPECT_EQ(GetMessageW(&msg, reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5)), 0, 0), -1);
}

TEST_F(MessageQueueTest, MessagesForAWindowDestroyedMeanwhileAreDropped) {
  HWND keep = CreateTestWindow({.name = "keep", .log = &log, .ignore = CreationNoise()});
  HWND gone = CreateTestWindow({.name = "gone", .log = &log, .ignore = CreationNoise()});
  PostMessageW(gone, WM_USER, 0, 0);
  PostMessageW(keep, WM_USER, 0, 0);
  // The window is destroyed after its message was posted; Pump drops that message.
  DestroyWindow(gone);
  log.Clear();
  Pump();
  EXPECT_EQ(log.Take(), (Log{"keep: WM_USER"}));
  MSG stale{};
  stale.hwnd = gone;
  stale.message = WM_USER;
  // Dispatching a message for a destroyed window calls no procedure and returns 0.
  EXPECT_EQ(DispatchMessageW(&stale), 0);
}

TEST_F(MessageQueueTest, SendToAWindowWhoseThreadEndsWhileWaitingReturnsZero) {
  std::promise<HWND> created;
  std::promise<void> release;
  auto releaseFuture = release.get_future();
  std::thread t([&] {
    HWND hwnd = CreateTestWindow({});
    created.set_value(hwnd);
    releaseFuture.wait();  // never pumps: the send stays queued until the thread ends
  });
  HWND hwnd = created.get_future().get();
  // The send runs on its own thread because it blocks; the owner never retrieves it, so
  // SendMessageW returns 0 once that thread ends.
  std::thread sender([&] { EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 0); });
  // The send is queued for the window's thread before that thread ends.
  DWORD owner = GetWindowThreadProcessId(hwnd, nullptr);
  // Waiting until the send is queued makes the owner end with it pending rather than before it
  // arrives.
  EXPECT_TRUE(WaitUntil([&] { return ThreadHasPendingMessages(owner); }));
  release.set_value();
  t.join();
  sender.join();
}

TEST_F(MessageQueueTest, TimersPostWmTimerUntilKilled) {
  int ticks = 0;
  HWND hwnd = CreateTestWindow({.handler = [&](HWND h, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    // Id 9 only; the second tick kills the timer from inside the handler.
    if (msg == WM_TIMER && wParam == 9) {
      if (++ticks == 2) KillTimer(h, 9);
      return 0;
    }
    return std::nullopt;
  }});
  // For a timer on a window, SetTimer returns the id it was given.
  EXPECT_EQ(SetTimer(hwnd, 9, 10, nullptr), 9u);
  MSG msg;
  // The loop stops after two ticks or once a check finds the 5-second deadline passed.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ticks < 2 && std::chrono::steady_clock::now() < deadline) {
    if (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  }
  EXPECT_EQ(ticks, 2);
  // A killed timer cannot be killed again, and no WM_TIMER stays queued.
  EXPECT_FALSE(KillTimer(hwnd, 9));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST_F(MessageQueueTest, WmPaintComesWhenTheQueueIsOtherwiseEmptyAndUntilValidated) {
  HWND hwnd = CreateTestWindow({.style = WS_POPUP | WS_VISIBLE,
                                .log = &log,
                                .ignore = {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE,
                                           WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}});
  // The first Pump handles the paint that showing the window asked for, so only the later
  // invalidation counts.
  Pump();
  log.Clear();
  InvalidateRect(hwnd, nullptr, FALSE);
  PostMessageW(hwnd, WM_USER, 0, 0);
  Pump();
  // WM_PAINT is generated only after the posted WM_USER, once nothing else is queued.
  EXPECT_EQ(log.Take(), (Log{"WM_USER", "WM_PAINT"}));
  Pump();
  EXPECT_EQ(log.Take(), Log{});  // DefWindowProc validated it
  // A hidden window is not painted until shown.
  ShowWindow(hwnd, SW_HIDE);
  InvalidateRect(hwnd, nullptr, FALSE);
  Pump();
  // Hiding sends WM_SHOWWINDOW 0, and the invalid hidden window yields no WM_PAINT.
  EXPECT_EQ(log.Take(), (Log{"WM_SHOWWINDOW 0"}));
}

TEST_F(MessageQueueTest, AThreadIsIdleOnlyWhileItWaitsForMessagesWithNothingToRetrieve) {
  WindowThread other;
  HWND hwnd = other.Call<HWND>([&] { return CreateTestWindow({.ignore = CreationNoise()}); });
  // Keeps pumping this thread while polling until the other thread waits for messages, with 2000
  // as the limit.
  auto idle = [&] { return PumpUntil([&] { return ThreadWaitingForMessages(other.Id()); }, 2000); };
  ASSERT_TRUE(idle());
  EXPECT_FALSE(ThreadHasPendingMessages(other.Id()));

  // Busy in a procedure: not waiting.
  std::atomic<bool> release{false};
  // The posted lambda spins on the other thread, keeping it busy and not waiting.
  other.Post([&] {
    while (!release) std::this_thread::yield();
  });
  // Wait until the busy loop has taken over before posting.
  PumpUntil([&] { return !ThreadWaitingForMessages(other.Id()); }, 2000);
  PostMessageW(hwnd, WM_USER, 0, 0);
  // While busy, the queued message counts as pending but the thread is not waiting.
  EXPECT_FALSE(ThreadWaitingForMessages(other.Id()));
  EXPECT_TRUE(ThreadHasPendingMessages(other.Id()));
  release = true;
  ASSERT_TRUE(idle());

  // A window that needs painting is work too.
  other.Run([&] {
    ShowWindow(hwnd, SW_SHOW);
    InvalidateRect(hwnd, nullptr, FALSE);
  });
  ASSERT_TRUE(idle());
  EXPECT_FALSE(ThreadHasPendingMessages(other.Id()));

  // The calling thread's own queue.
  HWND mine = CreateTestWindow({.ignore = CreationNoise()});
  Pump();
  EXPECT_FALSE(ThreadHasPendingMessages(GetCurrentThreadId()));
  PostMessageW(mine, WM_USER, 0, 0);
  EXPECT_TRUE(ThreadHasPendingMessages(GetCurrentThreadId()));
  // The calling thread is running this test, so it is never waiting, even with a message queued.
  EXPECT_FALSE(ThreadWaitingForMessages(GetCurrentThreadId()));
  Pump();
  EXPECT_FALSE(ThreadHasPendingMessages(GetCurrentThreadId()));
  // The window is destroyed on the thread that owns it.
  other.Run([&] { DestroyWindow(hwnd); });
}

}  // namespace
}  // namespace korvane::platform::testing
