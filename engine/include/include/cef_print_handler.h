// Printing; the engine prints with its own dialogs.
#pragma once

#include "include/cef_base.h"

class CefPrintHandler : public virtual CefBase {};
