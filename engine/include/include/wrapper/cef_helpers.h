// Thread checks for engine callbacks. Where KORVANE_THREAD_CHECKS is defined (every build that
// builds the tests) they always run, whatever the build type, and a call on the wrong thread
// ends the program saying which function and thread; elsewhere they are debug-only asserts.
#pragma once

#include "include/cef_task.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

#if defined(KORVANE_THREAD_CHECKS)
inline void CefRequireThread(bool on, const char* thread, const char* function) {
  if (on) return;
  std::fprintf(stderr, "%s: called off the engine's %s thread\n", function, thread);
  std::abort();
}
#define CEF_REQUIRE_UI_THREAD() CefRequireThread(CefCurrentlyOn(TID_UI), "UI", __func__)
#define CEF_REQUIRE_RENDERER_THREAD() CefRequireThread(CefCurrentlyOn(TID_RENDERER), "renderer", __func__)
#else
#define CEF_REQUIRE_UI_THREAD() assert(CefCurrentlyOn(TID_UI))
#define CEF_REQUIRE_RENDERER_THREAD() assert(CefCurrentlyOn(TID_RENDERER))
#endif
