// Focus moving into and out of the browser.
#pragma once

#include "include/cef_base.h"

class CefFocusHandler : public virtual CefBase {};
