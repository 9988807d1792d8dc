// The sim's threads: each runs engine tasks through a message-only window of its own, so
// tasks also run inside modal loops (a message box shown from a callback).
#pragma once

#include "include/cef_task.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace korvane::sim {

class EngineThread {
 public:
  // Makes the calling thread this engine thread; tasks posted before run now.
  void Attach();
  // On the thread: stops taking tasks; those still queued are dropped.
  void Detach();
  // Runs `task` on the thread. Before Attach the task waits; after Detach it is dropped.
  bool Post(std::function<void()> task, int64 delayMs = 0);
  bool IsCurrent() const;
  bool Running() const { return window_.load() != nullptr; }
  DWORD Id() const { return threadId_.load(); }
  // Accepts tasks (queued until the thread attaches).
  void Open();

 private:
  static LRESULT CALLBACK TaskWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  bool PostNow(std::function<void()>* task, int64 delayMs);

  std::mutex mu_;
  std::atomic<HWND> window_{nullptr};
  std::atomic<DWORD> threadId_{0};
  bool closed_ = true;  // until Open
  std::vector<std::pair<std::function<void()>, int64>> early_;
};

// Registers a window class of the engine's in the program's module.
void RegisterEngineWindowClass(LPCWSTR name, WNDPROC proc);

// Tasks posted and not yet run, on every engine thread.
std::atomic<int>& PendingTasks();

// Runs `work` on `thread` and returns its result, serving the calling thread's messages
// while it waits (the engine thread may send to this one). On the thread itself it runs at once.
template <typename T>
T RunOn(EngineThread& thread, std::function<T()> work, T fallback);

}  // namespace korvane::sim

#include "sim_threads_inl.h"
