/*
 * Runs posted tasks on an engine thread by posting a private message, carrying a heap-allocated
 * task, to a message-only window the thread owns; the window procedure runs immediate tasks at
 * once and turns delayed ones into per-thread timers. Post holds tasks in early_ until Attach
 * creates the window and reposts them, and refuses tasks while the thread is closed, before Open
 * or after Detach. PendingTasks counts tasks from posting until they run or are dropped, across
 * all threads. PumpUntil serves the calling thread's queue until a condition holds, so a waiting
 * caller still handles messages sent to it.
 */
#include "sim_threads.h"

#include <chrono>
#include <thread>

namespace korvane::sim {

namespace {

constexpr UINT kRunTask = WM_APP + 0x51;
constexpr UINT_PTR kFirstTimer = 0x5100;
const char16_t kTaskWindowClass[] = u"KorvaneSimTaskWindow";

// Per-thread list of delayed tasks, each paired with the timer id it was given; ids start at
// kFirstTimer and only grow.
struct DelayedTasks {
  UINT_PTR next = kFirstTimer;
  std::vector<std::pair<UINT_PTR, std::function<void()>*>> waiting;
};
thread_local DelayedTasks t_delayed;

// The counter drops only after the task returns, so anything the task posts is counted before this
// task is uncounted.
void RunTask(std::function<void()>* task) {
  (*task)();
  delete task;
  --PendingTasks();
}

}  // namespace

void RegisterEngineWindowClass(LPCWSTR name, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = name;
  RegisterClassExW(&wc);  // fails harmlessly once the class exists
}

std::atomic<int>& PendingTasks() {
  static std::atomic<int> pending{0};
  return pending;
}

LRESULT CALLBACK EngineThread::TaskWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kRunTask) {
    auto* task = reinterpret_cast<std::function<void()>*>(lParam);
    // wParam carries the delay in milliseconds: 0 runs the task now, anything else pairs it with a
    // fresh timer id on this window.
    if (wParam == 0) {
      RunTask(task);
    } else {
      UINT_PTR id = t_delayed.next++;
      t_delayed.waiting.emplace_back(id, task);
      SetTimer(hwnd, id, static_cast<UINT>(wParam), nullptr);
    }
    return 0;
  }
  if (msg == WM_TIMER) {
    // Win32 timers repeat, so the timer is killed first and each delayed task runs once; an id no
    // longer in the list does nothing.
    KillTimer(hwnd, wParam);
    for (auto it = t_delayed.waiting.begin(); it != t_delayed.waiting.end(); ++it) {
      if (it->first == wParam) {
        auto* task = it->second;
        t_delayed.waiting.erase(it);
        RunTask(task);
        break;
      }
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void EngineThread::Attach() {
  RegisterEngineWindowClass(kTaskWindowClass, &EngineThread::TaskWindowProc);
  HWND window = CreateWindowExW(0, kTaskWindowClass, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  std::vector<std::pair<std::function<void()>, int64>> early;
  {
    std::lock_guard<std::mutex> lock(mu_);
    threadId_ = GetCurrentThreadId();
    window_ = window;
    closed_ = false;
    early.swap(early_);
  }
  // Each early task was counted when queued; Post counts it again, so one count is removed first.
  for (auto& [task, delay] : early) {
    --PendingTasks();
    Post(std::move(task), delay);
  }
}

void EngineThread::Detach() {
  HWND window = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu_);
    window = window_.exchange(nullptr);
    closed_ = true;
  }
  // Tasks still queued for the window are dropped with it; so are waiting delayed ones.
  MSG msg;
  // Only this window's task messages are drained; delayed tasks sit in this thread's t_delayed, so
  // Detach has to run on the attached thread to free them.
  while (window && PeekMessageW(&msg, window, kRunTask, kRunTask, PM_REMOVE)) {
    delete reinterpret_cast<std::function<void()>*>(msg.lParam);
    --PendingTasks();
  }
  for (auto& [id, task] : t_delayed.waiting) {
    delete task;
    --PendingTasks();
  }
  t_delayed.waiting.clear();
  if (window) DestroyWindow(window);
}

void EngineThread::Open() {
  std::lock_guard<std::mutex> lock(mu_);
  closed_ = false;
}

bool EngineThread::Post(std::function<void()> task, int64 delayMs) {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_) return false;
  ++PendingTasks();
  if (!window_) {
    early_.emplace_back(std::move(task), delayMs);
    return true;
  }
  return PostNow(new std::function<void()>(std::move(task)), delayMs);
}

bool EngineThread::PostNow(std::function<void()>* task, int64 delayMs) {
  // Zero and negative delays both mean run at once.
  WPARAM delay = delayMs > 0 ? static_cast<WPARAM>(delayMs) : 0;
  if (PostMessageW(window_, kRunTask, delay, reinterpret_cast<LPARAM>(task))) return true;
  delete task;
  --PendingTasks();
  return false;
}

// True only on the attached thread while its window exists.
bool EngineThread::IsCurrent() const { return window_.load() && threadId_.load() == GetCurrentThreadId(); }

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    MSG msg;
    bool any = false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // WM_QUIT is reposted so an outer message loop still sees it and ends.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      any = true;
      if (done()) return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Sleeps briefly only when no message arrived, so an idle wait does not spin.
    if (!any) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace korvane::sim
