// A window's rectangles and the mapping between its client and the screen's coordinates.
#include "core.h"

using namespace korvane::platform;

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WithWindow(
      hwnd,
      [rect](Window& w) -> BOOL {
        *rect = Core::Get().ScreenRectLocked(w);
        return TRUE;
      },
      FALSE);
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WithWindow(
      hwnd,
      [rect](Window& w) -> BOOL {
        // The skin draws the frame: the client area is the whole window.
        if (w.style & WS_MINIMIZE)
          *rect = RECT{0, 0, 0, 0};
        else
          *rect = RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
        return TRUE;
      },
      FALSE);
}

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point) {
  if (!point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WithWindow(
      hwnd,
      [point](Window& w) -> BOOL {
        RECT r = Core::Get().ScreenRectLocked(w);
        point->x += r.left;
        point->y += r.top;
        return TRUE;
      },
      FALSE);
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point) {
  if (!point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WithWindow(
      hwnd,
      [point](Window& w) -> BOOL {
        RECT r = Core::Get().ScreenRectLocked(w);
        point->x -= r.left;
        point->y -= r.top;
        return TRUE;
      },
      FALSE);
}
