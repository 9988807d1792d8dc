// How the tests wait: for a condition, with a deadline, serving the calling thread's messages
// or not. The platform's tests, the X session helpers (and so the engine's and the program's
// on-screen tests) and the client's test support use these.
#pragma once

#include <functional>

namespace korvane::platform::testing {

// Dispatches everything queued for the calling thread; false when WM_QUIT was retrieved.
bool Pump();
// Serves the calling thread's messages until `done()` or the deadline; false at the deadline.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Checks `done()` every `everyMs` until it holds or the deadline passes, serving no messages
// (for a thread that stands for the user, or watches another one sit in a modal loop); false
// at the deadline. A check that starts programs wants a longer `everyMs`.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000, int everyMs = 1);

}  // namespace korvane::platform::testing
