// The C runtime's start-up for a Windows GUI program shown on the X display: start the GTK
// display, record the command line, then call WinMain as a Windows C runtime does.
#include <windows.h>
#include <platform/gtk_display.h>
#include <platform/process.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  std::string error;
  auto display = korvane::platform::GtkDisplay::Start(&error);
  if (!display) {
    std::fprintf(stderr, "%s: cannot open the display: %s\n", argc > 0 ? argv[0] : "korvane", error.c_str());
    return 1;
  }
  korvane::platform::SetDisplay(display.get());
  korvane::platform::SetCommandLineFromArgs(argc, argv);
  int code = WinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWDEFAULT);
  korvane::platform::SetDisplay(nullptr);
  return code;
}
