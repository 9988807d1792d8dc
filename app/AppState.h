// The process-wide record of client state that start-up and the windows share: the login
// window, the game address, the cache folder and the pay link. Not locked: each field is
// written and read at a different stage of the login-then-game flow.
#pragma once

#include <UIlib.h>

class CAppState {
 public:
  // Created on first use, destroyed at process exit.
  static CAppState* GetInstance();

  // Deletes everything inside cachePath and keeps the folder itself. Failures are reported
  // on standard output and never stop the caller.
  void ClearCache();

  HWND loginWnd = nullptr;
  DuiLib::CDuiString gameUrl;
  DuiLib::CDuiString cachePath;
  DuiLib::CDuiString payUrl;

 private:
  CAppState() = default;
};
