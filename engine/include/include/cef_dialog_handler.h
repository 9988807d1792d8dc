// File choosers; the engine shows its own.
#pragma once

#include "include/cef_base.h"

class CefDialogHandler : public virtual CefBase {};
