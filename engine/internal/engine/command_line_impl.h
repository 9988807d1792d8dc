// The engine sets the process's global command line when it starts.
#pragma once

#include "include/cef_command_line.h"

namespace korvane::engine {

void SetGlobalCommandLine(CefRefPtr<CefCommandLine> commandLine);

}  // namespace korvane::engine
