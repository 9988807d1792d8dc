#include "browser/BrowserApp.h"

void CBrowserApp::OnBeforeCommandLineProcessing(const CefString& process_type,
                                                CefRefPtr<CefCommandLine> command_line) {
  // Only the browser process (no type) gets them: the game pages reach other origins, and
  // the game needs the Flash plug-in.
  if (!process_type.empty()) return;
  command_line->AppendSwitch("--disable-web-security");
  command_line->AppendSwitchWithValue("--ppapi-flash-path", "PepperFlash/pepflashplayer.dll");
}
