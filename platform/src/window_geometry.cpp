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

namespace {

// Moves `point` by the window's client origin on the screen: +1 to the screen, -1 from it.
BOOL ShiftByClientOrigin(HWND hwnd, LPPOINT point, int direction) {
  if (!point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WithWindow(
      hwnd,
      [point, direction](Window& w) -> BOOL {
        RECT r = Core::Get().ScreenRectLocked(w);
        point->x += direction * r.left;
        point->y += direction * r.top;
        return TRUE;
      },
      FALSE);
}

}  // namespace

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point) { return ShiftByClientOrigin(hwnd, point, 1); }

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point) { return ShiftByClientOrigin(hwnd, point, -1); }
