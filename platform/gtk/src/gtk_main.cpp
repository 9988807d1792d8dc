// The C runtime's start-up for a Windows GUI program shown on the X display: start the GTK
// display, record the command line, then call WinMain as a Windows C runtime does.
#include <windows.h>
#include <platform/gtk_display.h>
#include <platform/process.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  std::string error;
  auto display = korvane::platform::GtkDisplay::Start(&error);
  if (!display) {
    // Started from a menu, nobody reads standard error: the desktop's notifications say it.
    std::string program = argc > 0 ? argv[0] : "korvane";
    std::fprintf(stderr, "%s: cannot open the display: %s\n", program.c_str(), error.c_str());
    std::string name = program.substr(program.find_last_of('/') + 1);
    korvane::platform::NotifyDesktop(name, name + " 无法启动", "无法打开显示：" + error);
    return 1;
  }
  korvane::platform::SetDisplay(display.get());
  korvane::platform::SetCommandLineFromArgs(argc, argv);
  int code = WinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWDEFAULT);
  korvane::platform::SetDisplay(nullptr);
  // The C runtime's exit ends the process with its other threads, as on Windows: the GTK
  // thread closes its windows and is not waited for (WebKit's teardown of a thread can wait
  // on its own processes as they end, and hang), and nothing runs after it but the end.
  display.release()->EndWithProcess();
  std::fflush(nullptr);
  std::_Exit(code);
}
