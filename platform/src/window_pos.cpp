// Placement: SetWindowPos, ShowWindow and the minimised/maximised/normal states.
#include "core.h"

#include <algorithm>

namespace korvane::platform {

namespace {

// Exactly one placement per window. When both style bits are set, WS_MINIMIZE wins.
enum class Placement { kNormal, kMinimized, kMaximized };

constexpr LONG kMinimizedPos = -32000;

Placement PlacementOf(DWORD style) {
  if (style & WS_MINIMIZE) return Placement::kMinimized;
  if (style & WS_MAXIMIZE) return Placement::kMaximized;
  return Placement::kNormal;
}

bool SameSize(const RECT& a, const RECT& b) {
  return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

// Same rule as GetClientRect: the client area is the whole window, and empty while minimised.
RECT ClientOf(const Window& w) {
  if (w.style & WS_MINIMIZE) return RECT{0, 0, 0, 0};
  return RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
}

// SetWindowPos on the thread that owns the window.
BOOL SetWindowPosOnThread(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Core& core = Core::Get();
  // wp is filled under the lock, and the lock is released before any window procedure is called.
  // core.mu is a plain std::mutex, so a procedure that calls back into these functions would
  // otherwise block on it.
  WINDOWPOS wp{};
  {
    std::lock_guard<std::mutex> lock(core.mu);
    auto w = FindOrFail(core, hwnd);
    if (!w) return FALSE;
    const RECT& r = w->rect;
    wp.hwnd = hwnd;
    wp.hwndInsertAfter = insertAfter;
    // Both client flags are worked out after the change, so any the caller passed are dropped.
    wp.flags = flags & ~(SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE);
    wp.x = (flags & SWP_NOMOVE) ? r.left : x;
    wp.y = (flags & SWP_NOMOVE) ? r.top : y;
    // Negative sizes become zero.
    wp.cx = (flags & SWP_NOSIZE) ? r.right - r.left : std::max(cx, 0);
    wp.cy = (flags & SWP_NOSIZE) ? r.bottom - r.top : std::max(cy, 0);
    // Requests that change nothing are marked so, as Windows does.
    if (wp.x == r.left && wp.y == r.top) wp.flags |= SWP_NOMOVE;
    if (wp.cx == r.right - r.left && wp.cy == r.bottom - r.top) wp.flags |= SWP_NOSIZE;
    // Showing a visible window or hiding a hidden one changes nothing, so that flag is cleared
    // before the activation and paint checks below.
    if (w->style & WS_VISIBLE)
      wp.flags &= ~SWP_SHOWWINDOW;
    else
      wp.flags &= ~SWP_HIDEWINDOW;
  }
  // The procedure may edit wp. The values applied below are whatever it leaves.
  if (!(wp.flags & SWP_NOSENDCHANGING)) CallProc(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  // The client area is asked for whenever the size or the frame changes, as Windows does.
  if ((wp.flags & (SWP_FRAMECHANGED | SWP_NOSIZE)) != SWP_NOSIZE) {
    NCCALCSIZE_PARAMS params{};
    {
      std::lock_guard<std::mutex> lock(core.mu);
      // If the window is gone, the rectangles stay zero. The procedure's answer is not read back:
      // the client area stays the whole window.
      if (auto w = core.Find(hwnd)) params.rgrc[0] = params.rgrc[1] = params.rgrc[2] = w->rect;
    }
    params.lppos = &wp;
    CallProc(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
  }
  {
    std::lock_guard<std::mutex> lock(core.mu);
    auto w = core.Find(hwnd);
    // Found again because the procedures called above may have destroyed the window.
    if (!w) return FALSE;
    RECT oldRect = w->rect;
    RECT oldClient = ClientOf(*w);
    bool wasVisible = core.IsVisibleLocked(*w);
    if (!(wp.flags & SWP_NOMOVE)) OffsetRect(&w->rect, wp.x - w->rect.left, wp.y - w->rect.top);
    if (!(wp.flags & SWP_NOSIZE)) {
      w->rect.right = w->rect.left + wp.cx;
      w->rect.bottom = w->rect.top + wp.cy;
    }
    if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    // normalRect follows the window only in normal placement, so a restore returns to the last
    // normal rectangle.
    if (PlacementOf(w->style) == Placement::kNormal) w->normalRect = w->rect;
    RECT newClient = ClientOf(*w);
    // Example: going from minimised to normal, the old client is 0×0 and the new one is full size,
    // so SWP_NOCLIENTSIZE is not set.
    if (SameSize(oldClient, newClient)) wp.flags |= SWP_NOCLIENTSIZE;
    if (oldRect.left == w->rect.left && oldRect.top == w->rect.top) wp.flags |= SWP_NOCLIENTMOVE;
    bool nowVisible = core.IsVisibleLocked(*w);
    // A top-level window shown or put in a new state with activation takes the keyboard.
    if (nowVisible && !(w->style & (WS_CHILD | WS_MINIMIZE)) && !(wp.flags & SWP_NOACTIVATE) &&
        (wp.flags & (SWP_SHOWWINDOW | SWP_STATECHANGED)))
      ++w->activations;
    // A hidden window's pixels are not kept, as on Windows: it is painted whole when shown.
    if (wasVisible && !nowVisible) ReleaseSurface(*w);
    // A window that appears, or whose client size changes, has its whole new client area marked
    // invalid, and its thread's queue is woken.
    if (nowVisible && (!wasVisible || !SameSize(oldClient, newClient))) {
      w->needsPaint = true;
      w->invalid = newClient;
      if (auto q = core.QueueOf(w->threadId)) q->Wake();
    }
  }
  // Sent after the lock is released, with the final flags including the client flags.
  CallProc(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  NotifyChanged(hwnd);
  return TRUE;
}

// Moves the window into a new placement, sending what Windows sends: WM_GETMINMAXINFO for a
// maximised rectangle, then the position messages. No WM_SHOWWINDOW, even for a hidden window
// that appears so: Windows sends none with a change of state.
void ChangePlacement(HWND hwnd, Placement target, bool show, bool activate) {
  Core& core = Core::Get();
  RECT restoreRect{};
  {
    std::lock_guard<std::mutex> lock(core.mu);
    auto w = core.Find(hwnd);
    if (!w) return;
    Placement from = PlacementOf(w->style);
    // On leaving normal placement, the current rectangle is saved as the one to restore to.
    if (from == Placement::kNormal) w->normalRect = w->rect;
    // Minimising a maximised window records it, so SW_RESTORE later goes back to maximised.
    if (target == Placement::kMinimized) w->restoreToMaximized = from == Placement::kMaximized;
    restoreRect = w->normalRect;
  }
  RECT target_rect = restoreRect;
  if (target == Placement::kMaximized) {
    MINMAXINFO mmi = QueryMinMaxInfo(hwnd);
    // The maximised size is clamped between the tracking limits. The max() keeps the upper bound
    // at least the lower one if the procedure set them crosswise. Example: max size 1920 with
    // tracking 136..1000 gives 1000.
    LONG cx = std::clamp(mmi.ptMaxSize.x, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
    LONG cy = std::clamp(mmi.ptMaxSize.y, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
    target_rect = RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + cx, mmi.ptMaxPosition.y + cy};
  } else if (target == Placement::kMinimized) {
    // A minimised window is parked at (-32000, -32000) with the system's minimised size.
    target_rect = RECT{kMinimizedPos, kMinimizedPos, kMinimizedPos + GetSystemMetrics(SM_CXMINIMIZED),
                       kMinimizedPos + GetSystemMetrics(SM_CYMINIMIZED)};
  }
  {
    std::lock_guard<std::mutex> lock(core.mu);
    auto w = core.Find(hwnd);
    if (!w) return;
    // The style bits change before the move. Inside SetWindowPosOnThread, PlacementOf and ClientOf
    // then see the new placement, so normalRect is not overwritten with a maximised or parked
    // rectangle.
    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    if (target == Placement::kMinimized) w->style |= WS_MINIMIZE;
    if (target == Placement::kMaximized) w->style |= WS_MAXIMIZE;
  }
  // SWP_FRAMECHANGED forces WM_NCCALCSIZE even when the size is unchanged. SWP_STATECHANGED lets a
  // shown top-level window count an activation.
  UINT flags = SWP_NOZORDER | SWP_STATECHANGED | SWP_FRAMECHANGED;
  if (!activate) flags |= SWP_NOACTIVATE;
  if (show) flags |= SWP_SHOWWINDOW;
  SetWindowPosOnThread(hwnd, nullptr, target_rect.left, target_rect.top, target_rect.right - target_rect.left,
                       target_rect.bottom - target_rect.top, flags);
}

BOOL ShowWindowOnThread(HWND hwnd, int cmd) {
  bool wasVisible = false;
  Placement placement = Placement::kNormal;
  bool restoreToMaximized = false;
  // The state is read under the lock through WithWindow. Every message below is then sent without
  // it.
  if (!WithWindow(
          hwnd,
          [&](Window& w) {
            wasVisible = (w.style & WS_VISIBLE) != 0;
            placement = PlacementOf(w.style);
            restoreToMaximized = w.restoreToMaximized;
            return true;
          },
          false))
    return FALSE;
  const UINT showFlags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER;
  switch (cmd) {
    case SW_HIDE:
      // Hiding a hidden window sends nothing and returns FALSE.
      if (!wasVisible) return FALSE;
      CallProc(hwnd, WM_SHOWWINDOW, FALSE, 0);
      SetWindowPosOnThread(hwnd, nullptr, 0, 0, 0, 0, showFlags | SWP_HIDEWINDOW | SWP_NOACTIVATE);
      return TRUE;
    case SW_SHOW:
    case SW_SHOWNA:
      if (wasVisible) return TRUE;
      CallProc(hwnd, WM_SHOWWINDOW, TRUE, 0);
      SetWindowPosOnThread(hwnd, nullptr, 0, 0, 0, 0,
                           showFlags | SWP_SHOWWINDOW | (cmd == SW_SHOWNA ? SWP_NOACTIVATE : 0));
      // Returns the earlier visibility, which is FALSE on this path.
      return FALSE;
    case SW_SHOWNORMAL:
    case SW_SHOWNOACTIVATE:
    case SW_SHOWDEFAULT:
    case SW_RESTORE:
      // From minimised or maximised placement, ChangePlacement restores and shows in one move.
      if (placement != Placement::kNormal) {
        // Only SW_RESTORE from minimised honours restoreToMaximized. The other commands always go
        // to normal placement.
        Placement to = (cmd == SW_RESTORE && placement == Placement::kMinimized && restoreToMaximized)
                           ? Placement::kMaximized
                           : Placement::kNormal;
        ChangePlacement(hwnd, to, true, cmd != SW_SHOWNOACTIVATE);
      } else if (!wasVisible) {
        CallProc(hwnd, WM_SHOWWINDOW, TRUE, 0);
        SetWindowPosOnThread(hwnd, nullptr, 0, 0, 0, 0,
                             showFlags | SWP_SHOWWINDOW | (cmd == SW_SHOWNOACTIVATE ? SWP_NOACTIVATE : 0));
      }
      // Returns whether the window was visible before.
      return wasVisible;
    case SW_SHOWMAXIMIZED:
      // Already maximised and visible: nothing is sent.
      if (placement == Placement::kMaximized && wasVisible) return TRUE;
      ChangePlacement(hwnd, Placement::kMaximized, true, true);
      return wasVisible;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      if (placement == Placement::kMinimized && wasVisible) return TRUE;
      // Only SW_SHOWMINIMIZED activates. SW_MINIMIZE and SW_SHOWMINNOACTIVE pass no activation.
      ChangePlacement(hwnd, Placement::kMinimized, true, cmd == SW_SHOWMINIMIZED);
      return wasVisible;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

}  // namespace

// The maximised size and position are the work area. The tracking limits come from system metrics.
MINMAXINFO DefaultMinMaxInfo() {
  ScreenInfo screen = CurrentDisplay().Screen();
  MINMAXINFO mmi{};
  mmi.ptMaxSize = POINT{screen.workArea.right - screen.workArea.left, screen.workArea.bottom - screen.workArea.top};
  mmi.ptMaxPosition = POINT{screen.workArea.left, screen.workArea.top};
  mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  mmi.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  return mmi;
}

MINMAXINFO QueryMinMaxInfo(HWND hwnd) {
  MINMAXINFO mmi = DefaultMinMaxInfo();
  // The window procedure may change any field before it is returned.
  CallProc(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  return mmi;
}

}  // namespace korvane::platform

using namespace korvane::platform;

BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  // The work runs through RunOnWindowThread, so the messages it sends reach the procedure on the
  // window's own thread.
  return static_cast<BOOL>(RunOnWindowThread(
      hwnd, [=] { return static_cast<LRESULT>(SetWindowPosOnThread(hwnd, insertAfter, x, y, cx, cy, flags)); },
      FALSE));
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // Keeps the z-order and never activates. repaint FALSE adds SWP_NOREDRAW.
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL WINAPI ShowWindow(HWND hwnd, int cmdShow) {
  return static_cast<BOOL>(RunOnWindowThread(
      hwnd, [=] { return static_cast<LRESULT>(ShowWindowOnThread(hwnd, cmdShow)); }, FALSE));
}
