// Find-in-page results.
#pragma once

#include "include/cef_base.h"

// Declares no callbacks, so the engine has nothing of it to call.
class CefFindHandler : public virtual CefBase {};
