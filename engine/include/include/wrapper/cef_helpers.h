// Thread checks for engine callbacks.
#pragma once

#include "include/cef_task.h"

#include <cassert>

#define CEF_REQUIRE_UI_THREAD() assert(CefCurrentlyOn(TID_UI))
#define CEF_REQUIRE_RENDERER_THREAD() assert(CefCurrentlyOn(TID_RENDERER))
