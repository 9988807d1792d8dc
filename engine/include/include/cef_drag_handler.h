// Drags into the page; the engine handles them itself.
#pragma once

#include "include/cef_base.h"

class CefDragHandler : public virtual CefBase {};
