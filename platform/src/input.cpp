// Input from the display, queued for the thread that owns the window.
#include "core.h"

#include <platform/input.h>

namespace korvane::platform {

namespace {

// Keys go to the focus window when it lies inside the window the display names.
HWND KeyTarget(HWND hwnd) {
  Core& core = Core::Get();
  std::lock_guard<std::mutex> lock(core.mu);
  auto w = core.Find(hwnd);
  if (!w) return nullptr;
  // A disabled window, or any disabled ancestor, drops the key.
  for (auto cur = w; cur; cur = cur->parent ? core.Find(cur->parent) : nullptr)
    if (cur->style & WS_DISABLED) return nullptr;
  auto q = core.QueueOf(w->threadId);
  if (q && q->focus) {
    // The focus window wins when it is the named window or one of its descendants; otherwise the
    // key goes to the named window itself.
    for (auto f = core.Find(q->focus); f; f = f->parent ? core.Find(f->parent) : nullptr)
      if (f->hwnd == hwnd) return q->focus;
  }
  return hwnd;
}

// Work for the owner thread that nobody waits for.
void RunOnWindowThreadLater(HWND hwnd, std::function<LRESULT()> work) {
  Core& core = Core::Get();
  std::lock_guard<std::mutex> lock(core.mu);
  auto w = core.Find(hwnd);
  // Nothing happens when the window or its thread queue is gone. No sender is set, so nobody is
  // woken when the work is done.
  if (!w) return;
  auto q = core.QueueOf(w->threadId);
  if (!q) return;
  auto item = std::make_shared<SentItem>();
  item->work = std::move(work);
  q->sent.push_back(item);
  q->Wake();
}


}  // namespace

void PostMouseInput(HWND hwnd, UINT message, POINT clientPoint, WPARAM keyState, short wheelDelta) {
  QueuedMessage entry;
  entry.kind = QueuedKind::kMouse;
  // For a wheel the delta sits in the high word of wParam. The WORD cast keeps its sign bits, so
  // -120 becomes 0xFF88.
  WPARAM wParam = message == WM_MOUSEWHEEL ? MAKEWPARAM(keyState, static_cast<WORD>(wheelDelta)) : keyState;
  entry.msg = MakeMsg(hwnd, message, wParam, MAKELPARAM(clientPoint.x, clientPoint.y));
  // The client point is kept separately for the hit test, which is done later on the owner thread.
  entry.clientPoint = clientPoint;
  PostQueued(hwnd, entry);
}

void PostKeyInput(HWND hwnd, bool down, UINT vk, bool alt, std::u16string text) {
  HWND target = KeyTarget(hwnd);
  if (!target) return;
  UINT message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  LPARAM lParam = 1;  // repeat count
  if (alt) lParam |= 1 << 29;
  if (!down) lParam |= (1u << 30) | (1u << 31);
  QueuedMessage entry;
  entry.kind = QueuedKind::kKey;
  // A plain key-up carries 0xC0000001: a repeat count of 1 plus the previous-state and transition
  // bits.
  entry.msg = MakeMsg(target, message, vk, static_cast<LPARAM>(static_cast<DWORD>(lParam)));
  if (down) entry.text = std::move(text);
  PostQueued(target, entry);
}

void PostTextInput(HWND hwnd, const std::u16string& text) {
  HWND target = KeyTarget(hwnd);
  if (!target) return;
  // Sends one WM_CHAR per UTF-16 unit, so a character outside the Basic Multilingual Plane arrives
  // as two messages.
  for (char16_t c : text) {
    QueuedMessage entry;
    entry.msg = MakeMsg(target, WM_CHAR, c, 1);
    PostQueued(target, entry);
  }
}

void PostActivation(HWND hwnd, bool active) {
  RunOnWindowThreadLater(hwnd, [hwnd, active] {
    return SendMessageW(hwnd, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
  });
}

// Goes through WM_SYSCOMMAND, so the default handling turns it into WM_CLOSE.
void PostCloseRequest(HWND hwnd) { PostSystemCommand(hwnd, SC_CLOSE); }

void PostSystemCommand(HWND hwnd, UINT command) { PostMessageW(hwnd, WM_SYSCOMMAND, command, 0); }

void PostWindowRectBySystem(HWND hwnd, RECT r) {
  // Converts the rectangle to a position and a size: 10,20 to 110,70 becomes a window 100 by 50 at
  // 10,20.
  RunOnWindowThreadLater(hwnd, [hwnd, r] {
    return static_cast<LRESULT>(
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE));
  });
}

}  // namespace korvane::platform
