/*
 * Three ways to wait on the calling thread: Pump drains and dispatches its queue, PumpUntil
 * alternates pumping with a condition check, and WaitUntil only polls.
 */
#include "waits.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace korvane::platform::testing {

bool Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return false;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    Pump();
    // The condition is checked after each pump and before the deadline, so a condition that
    // becomes true on the last pass still counts. A zero timeout gives one pump and one check.
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs, int everyMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
  }
  return true;
}

}  // namespace korvane::platform::testing
