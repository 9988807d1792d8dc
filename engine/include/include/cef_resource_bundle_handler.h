// Localized strings and resources; the engine uses its own.
#pragma once

#include "include/cef_base.h"

class CefResourceBundleHandler : public virtual CefBase {};
