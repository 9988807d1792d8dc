#pragma once

#include <chrono>
#include <memory>
#include <thread>

namespace korvane::sim {

// Serves the calling thread's queue until `done`; false on WM_QUIT (posted again) or time-out.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);

template <typename T>
T RunOn(EngineThread& thread, std::function<T()> work, T fallback) {
  if (thread.IsCurrent()) return work();
  struct Shared {
    std::atomic<bool> done{false};
    T value;
  };
  auto shared = std::make_shared<Shared>();
  shared->value = fallback;
  if (!thread.Post([shared, work] {
        shared->value = work();
        shared->done = true;
      }))
    return fallback;
  PumpUntil([&] { return shared->done.load(); }, 30000);
  return shared->done ? shared->value : fallback;
}

}  // namespace korvane::sim
