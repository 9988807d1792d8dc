// Keyboard focus and mouse capture.
#include "core.h"

using namespace korvane::platform;

// Focus is kept per thread queue, and a null hwnd clears it. Setting the window that already has
// focus sends nothing. Otherwise WM_KILLFOCUS goes to the old window before WM_SETFOCUS goes to
// the new one, both sent after the lock is released.
HWND WINAPI SetFocus(HWND hwnd) {
  auto q = CurrentQueue();
  HWND previous = nullptr;
  {
    Core& core = Core::Get();
    std::lock_guard<std::mutex> lock(core.mu);
    if (hwnd) {
      auto w = FindOrFail(core, hwnd, q->threadId, ERROR_INVALID_WINDOW_HANDLE);
      if (!w) return nullptr;
    }
    previous = q->focus;
    if (previous == hwnd) return previous;
    q->focus = hwnd;
  }
  if (previous) SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

HWND WINAPI GetFocus() {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(Core::Get().mu);
  return q->focus;
}

HWND WINAPI SetCapture(HWND hwnd) {
  auto q = CurrentQueue();
  HWND previous = nullptr;
  {
    Core& core = Core::Get();
    std::lock_guard<std::mutex> lock(core.mu);
    auto w = FindOrFail(core, hwnd, q->threadId, ERROR_INVALID_WINDOW_HANDLE);
    if (!w) return nullptr;
    previous = q->capture;
    q->capture = hwnd;
  }
  // Only a change of owner notifies the old capture window; taking capture again on the same
  // window sends nothing.
  if (previous && previous != hwnd) SendMessageW(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return previous;
}

BOOL WINAPI ReleaseCapture() {
  auto q = CurrentQueue();
  HWND previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(Core::Get().mu);
    previous = q->capture;
    q->capture = nullptr;
  }
  // Returns TRUE even when no window held the capture.
  if (previous) SendMessageW(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND WINAPI GetCapture() {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(Core::Get().mu);
  return q->capture;
}
