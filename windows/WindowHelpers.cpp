/*
 * Builds the layout controls that host pages, and asks the yes/no question both windows show
 * before leaving the game.
 */
#include "windows/WindowHelpers.h"

#include "browser/CefBrowserUI.h"
#include "windows/WndUI.h"

#include <tchar.h>

DuiLib::CControlUI* CreatePageHostControl(LPCTSTR pstrClass) {
  if (lstrcmpiW(pstrClass, _T("CefBrowser")) == 0) return new CCefBrowserUI();
  if (lstrcmpiW(pstrClass, _T("Wnd")) == 0) return new CWndUI();
  return nullptr;
}

bool ConfirmLeaveGame(HWND owner) {
  return ::MessageBoxW(owner, _T("此操作将退出游戏，是否继续？"), _T("Korvane"), MB_YESNO) == IDYES;
}
