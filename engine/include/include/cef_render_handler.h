// Off-screen rendering; browsers here are windowed, so the engine never asks for one.
#pragma once

#include "include/cef_base.h"

class CefRenderHandler : public virtual CefBase {};
