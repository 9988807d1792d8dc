// What the login and game windows share: the controls their layouts host pages with, and the
// question before leaving the game.
#pragma once

#include <UIlib.h>

// "CefBrowser" gives the browser control, "Wnd" the page placeholder (letter case aside);
// null leaves any other tag to the framework.
DuiLib::CControlUI* CreatePageHostControl(LPCTSTR pstrClass);

// Asks the player, in a box owned by `owner`, whether to leave the game; true for yes.
bool ConfirmLeaveGame(HWND owner);
