// Creation and destruction of windows, their family and their own state: styles, text,
// enabled and visible.
#include "core.h"

#include <algorithm>
#include <cstring>

namespace korvane::platform {

namespace {

// A null pointer gives an empty string.
std::u16string Str(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// Follows parent links until a window without a parent, or an unknown handle, and returns that
// handle. Owners are not followed. The caller holds core.mu.
HWND RootOf(const Core& core, HWND hwnd) {
  for (;;) {
    auto w = core.Find(hwnd);
    if (!w || !w->parent) return hwnd;
    hwnd = w->parent;
  }
}

// Declared ahead because SendDestroy and SendNcDestroy call each other's paths through
// DestroyWindowOnThread.
void SendDestroy(HWND hwnd);
void SendNcDestroy(HWND hwnd);

// Removes a window whose WM_NCDESTROY has been sent, with everything tied to it.
void Remove(HWND hwnd) {
  Core& core = Core::Get();
  bool mirrored = true;
  {
    std::lock_guard<std::mutex> lock(core.mu);
    auto w = core.Find(hwnd);
    if (!w) return;
    // Marked dead before it is erased, for anyone still holding the shared pointer.
    w->dead = true;
    // Message-only windows were never reported to the display, so their destruction is not
    // reported either.
    mirrored = !w->messageOnly;
    // Balances the count raised in CreateWindowExW, which UnregisterClassW checks.
    if (w->cls) --w->cls->windowCount;
    if (auto q = core.QueueOf(w->threadId)) {
      auto& posted = q->posted;
      // Posted messages and timers for this handle are dropped from its thread's queue, so none
      // reaches it after removal.
      posted.erase(std::remove_if(posted.begin(), posted.end(),
                                  [&](const QueuedMessage& m) { return m.msg.hwnd == hwnd; }),
                   posted.end());
      auto& timers = q->timers;
      timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                   timers.end());
      // Focus and capture held by this window are cleared.
      if (q->focus == hwnd) q->focus = nullptr;
      if (q->capture == hwnd) q->capture = nullptr;
    }
    core.windows.erase(hwnd);
    ForgetWindowOrder(hwnd);
  }
  // Hot keys, tray icons and the display are dealt with after core.mu is released.
  ReleaseHotKeysOf(hwnd);
  DeleteTrayIconsOf(hwnd);
  if (mirrored) CurrentDisplay().WindowDestroyed(hwnd);
}

bool OnThisThread(HWND hwnd) {
  Core& core = Core::Get();
  std::lock_guard<std::mutex> lock(core.mu);
  auto w = core.Find(hwnd);
  // False for an unknown handle as well as for another thread's window.
  return w && w->threadId == CurrentThreadId();
}

void DestroyElsewhere(HWND hwnd) {
  // The result is not used: the child's thread performs the whole destruction.
  RunOnWindowThread(hwnd, [hwnd] { return static_cast<LRESULT>(DestroyWindowOnThread(hwnd)); }, 0);
}

// WM_DESTROY goes to the window first, then to its children, while they all still exist.
// A child that another thread owns is destroyed whole on that thread.
void SendDestroy(HWND hwnd) {
  // The window gets WM_DESTROY before its children, while all of them still exist.
  CallProc(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    Core& core = Core::Get();
    std::lock_guard<std::mutex> lock(core.mu);
    children = core.ChildrenOf(hwnd);
    // Children on this thread are marked destroying before any handler runs. A DestroyWindow call
    // on one of them from inside a handler then returns TRUE at once in DestroyWindowOnThread.
    for (HWND c : children)
      if (auto w = core.Find(c); w && w->threadId == CurrentThreadId()) w->destroying = true;
  }
  for (HWND c : children) {
    // Skipped when an earlier handler has already destroyed it.
    if (!IsWindow(c)) continue;
    // A child on another thread gets the full destruction there, including its own WM_NCDESTROY.
    if (OnThisThread(c))
      SendDestroy(c);
    else
      DestroyElsewhere(c);
  }
}

// WM_NCDESTROY comes last, after the children are gone.
void SendNcDestroy(HWND hwnd) {
  std::vector<HWND> children;
  {
    Core& core = Core::Get();
    std::lock_guard<std::mutex> lock(core.mu);
    children = core.ChildrenOf(hwnd);
  }
  // Depth first: every child on this thread gets WM_NCDESTROY and is removed before its parent.
  for (HWND c : children)
    if (IsWindow(c) && OnThisThread(c)) SendNcDestroy(c);
  // Remove runs only after the handler, so the window can still be found during WM_NCDESTROY.
  CallProc(hwnd, WM_NCDESTROY, 0, 0);
  Remove(hwnd);
}

}  // namespace

BOOL DestroyWindowOnThread(HWND hwnd) {
  Core& core = Core::Get();
  bool visible = false;
  {
    std::lock_guard<std::mutex> lock(core.mu);
    auto w = FindOrFail(core, hwnd);
    if (!w) return FALSE;
    // A nested call during destruction reports success and does nothing twice.
    if (w->destroying) return TRUE;
    w->destroying = true;
    visible = (w->style & WS_VISIBLE) != 0;
  }
  // Hidden first, through the normal position messages, while the window and its children are
  // intact.
  if (visible)
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

  // Owned windows go first, each completely, on the thread that owns it.
  std::vector<HWND> owned;
  {
    std::lock_guard<std::mutex> lock(core.mu);
    // A snapshot taken under the lock. Each entry is rechecked, since destroying one may have
    // removed another.
    owned = core.OwnedBy(hwnd);
  }
  for (HWND o : owned) {
    if (!IsWindow(o)) continue;
    if (OnThisThread(o))
      DestroyWindowOnThread(o);
    else
      DestroyElsewhere(o);
  }
  // Order: hide, owned windows, WM_DESTROY down the tree, then WM_NCDESTROY up it with removal.
  SendDestroy(hwnd);
  SendNcDestroy(hwnd);
  return TRUE;
}

}  // namespace korvane::platform

using namespace korvane::platform;

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parentArg, HMENU menu, HINSTANCE instance, LPVOID param) {
  // Called before anything else. Its return value is not used.
  CurrentQueue();
  Core& core = Core::Get();
  auto w = std::make_shared<Window>();
  {
    std::lock_guard<std::mutex> lock(core.mu);
    auto cls = className ? FindClassLocked(className) : nullptr;
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    HWND parent = nullptr;
    HWND owner = nullptr;
    // HWND_MESSAGE windows have no parent or owner, are never child or visible, and are not
    // reported to the display.
    bool messageOnly = parentArg == HWND_MESSAGE;
    if (messageOnly) {
      style &= ~(WS_CHILD | WS_VISIBLE);
      parentArg = nullptr;
    } else if (style & WS_CHILD) {
      if (!parentArg || !core.Find(parentArg)) {
        // WS_CHILD without a parent gives ERROR_TLW_WITH_WSCHILD. An unknown parent gives
        // ERROR_INVALID_WINDOW_HANDLE.
        SetLastError(parentArg ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TLW_WITH_WSCHILD);
        return nullptr;
      }
      parent = parentArg;
    } else if (parentArg) {
      if (!core.Find(parentArg)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      owner = RootOf(core, parentArg);  // the owner of a top-level window is a top-level window
    }
    bool overlapped = !(style & (WS_CHILD | WS_POPUP));
    // CW_USEDEFAULT in x sets both x and y: (26, 26) for overlapped windows, (0, 0) for child and
    // popup windows.
    if (x == CW_USEDEFAULT) {
      x = overlapped ? 26 : 0;
      y = overlapped ? 26 : 0;
    }
    if (width == CW_USEDEFAULT) {
      ScreenInfo screen = CurrentDisplay().Screen();
      // Example: a 1920×1040 work area gives an overlapped window of 1440×780. Child and popup
      // windows get 0×0.
      width = overlapped ? (screen.workArea.right - screen.workArea.left) * 3 / 4 : 0;
      height = overlapped ? (screen.workArea.bottom - screen.workArea.top) * 3 / 4 : 0;
    }
    w->hwnd = core.NewHandle();
    w->cls = cls;
    w->proc = cls->proc;
    // Visible, minimised and maximised bits are stripped. WS_VISIBLE is applied only at the end,
    // through ShowWindow.
    w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    w->exStyle = exStyle;
    w->parent = parent;
    w->owner = owner;
    w->messageOnly = messageOnly;
    w->instance = instance;
    // For a child, the menu argument is its control ID.
    w->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
    // Zeroed extra bytes sized from the class. Get/SetWindowLongPtrW check offsets against this
    // size.
    w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    w->title = Str(windowName);
    w->threadId = CurrentThreadId();
    w->iconBig = cls->icon;
    w->iconSmall = cls->iconSmall;
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->normalRect = w->rect;
    ++cls->windowCount;
    core.windows[w->hwnd] = w;
    // The window is in the map and the order list before any message, so procedures can find it.
    RememberWindowOrder(w->hwnd);
  }
  HWND hwnd = w->hwnd;
  {
    WindowState state;
    {
      std::lock_guard<std::mutex> lock(core.mu);
      w->created = true;
      // created is set and the state snapshot taken under the lock. The display is told after the
      // lock is released.
      state = core.StateLocked(*w);
    }
    if (!w->messageOnly) CurrentDisplay().WindowCreated(state);
  }

  // Top-level windows with a thick frame or caption are clamped to the WM_GETMINMAXINFO tracking
  // limits before WM_NCCREATE. Example: width 0 with a minimum tracking width of 136 becomes 136.
  if (!(style & WS_CHILD) && (style & (WS_THICKFRAME | WS_CAPTION))) {
    MINMAXINFO mmi = QueryMinMaxInfo(hwnd);
    std::lock_guard<std::mutex> lock(core.mu);
    LONG cx = std::clamp(w->rect.right - w->rect.left, mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
    LONG cy = std::clamp(w->rect.bottom - w->rect.top, mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
    w->rect.right = w->rect.left + cx;
    w->rect.bottom = w->rect.top + cy;
    w->normalRect = w->rect;
  }

  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  // parentArg is null here for a message-only window, so its procedure sees no parent.
  cs.hwndParent = parentArg;
  cs.x = w->rect.left;
  cs.y = w->rect.top;
  cs.cx = w->rect.right - w->rect.left;
  cs.cy = w->rect.bottom - w->rect.top;
  // Carries the caller's style, including WS_VISIBLE, though the window's own style has it
  // stripped.
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;

  // A zero result from WM_NCCREATE refuses creation.
  if (!CallProc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    // Windows sends WM_NCDESTROY alone when WM_NCCREATE refuses.
    {
      std::lock_guard<std::mutex> lock(core.mu);
      // Marked destroying so a DestroyWindow call from the WM_NCDESTROY handler does nothing more.
      w->destroying = true;
    }
    CallProc(hwnd, WM_NCDESTROY, 0, 0);
    Remove(hwnd);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  RECT calc = w->rect;
  // The answer is not read back: the client area stays the whole window.
  CallProc(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&calc));
  // -1 from WM_CREATE runs the full destruction path, including WM_DESTROY.
  if (CallProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindowOnThread(hwnd);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // The procedure may have destroyed the window during WM_CREATE.
  if (!IsWindow(hwnd)) return nullptr;
  RECT client{};
  GetClientRect(hwnd, &client);
  // The client size goes in the low and high words of WM_SIZE, then the window position in
  // WM_MOVE.
  CallProc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
  RECT r{};
  {
    std::lock_guard<std::mutex> lock(core.mu);
    r = w->rect;
  }
  CallProc(hwnd, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
  // Going through ShowWindow sends WM_SHOWWINDOW and the position messages.
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  // Null if a handler destroyed the window during any of the steps above.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
  {
    Core& core = Core::Get();
    std::lock_guard<std::mutex> lock(core.mu);
    auto w = FindOrFail(core, hwnd);
    if (!w) return FALSE;
    // Only the window's own thread may destroy it through this call.
    if (w->threadId != CurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  return DestroyWindowOnThread(hwnd);
}


BOOL WINAPI IsWindow(HWND hwnd) {
  Core& core = Core::Get();
  std::lock_guard<std::mutex> lock(core.mu);
  return core.Find(hwnd) != nullptr;
}

BOOL WINAPI IsWindowVisible(HWND hwnd) {
  return WithWindow(
      hwnd, [](Window& w) -> BOOL { return Core::Get().IsVisibleLocked(w); }, FALSE);
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
  return WithWindow(
      hwnd, [](Window& w) -> BOOL { return !(w.style & WS_DISABLED); }, FALSE);
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled = false;
  bool changed = false;
  if (!WithWindow(
          hwnd,
          [&](Window& w) -> BOOL {
            wasDisabled = (w.style & WS_DISABLED) != 0;
            // True when the old disabled state equals the requested enable, that is, when enabling
            // a disabled window or disabling an enabled one.
            changed = wasDisabled == static_cast<bool>(enable);
            if (enable)
              w.style &= ~WS_DISABLED;
            else
              w.style |= WS_DISABLED;
            return TRUE;
          },
          FALSE))
    return FALSE;
  // WM_ENABLE is sent only for a real change, after the lock is released.
  if (changed) {
    SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    NotifyChanged(hwnd);
  }
  // Returns whether the window was disabled before, not success.
  return wasDisabled;
}

BOOL WINAPI IsIconic(HWND hwnd) {
  return WithWindow(
      hwnd, [](Window& w) -> BOOL { return (w.style & WS_MINIMIZE) != 0; }, FALSE);
}

BOOL WINAPI IsZoomed(HWND hwnd) {
  return WithWindow(
      hwnd, [](Window& w) -> BOOL { return (w.style & WS_MAXIMIZE) != 0; }, FALSE);
}

BOOL WINAPI IsChild(HWND parent, HWND hwnd) {
  Core& core = Core::Get();
  std::lock_guard<std::mutex> lock(core.mu);
  auto w = core.Find(hwnd);
  // Walks parent links only: owned windows are not children.
  while (w && w->parent) {
    if (w->parent == parent) return TRUE;
    w = core.Find(w->parent);
  }
  return FALSE;
}

HWND WINAPI GetParent(HWND hwnd) {
  // As in Windows: the parent of a child window, the owner of a top-level one.
  return WithWindow(
      hwnd, [](Window& w) -> HWND { return w.parent ? w.parent : w.owner; }, nullptr);
}

HWND WINAPI GetWindow(HWND hwnd, UINT cmd) {
  return WithWindow(
      hwnd,
      [cmd](Window& w) -> HWND {
        // A child window never reports an owner.
        if (cmd == GW_OWNER) return w.parent ? nullptr : w.owner;
        if (cmd == GW_CHILD) {
          auto children = Core::Get().ChildrenOf(w.hwnd);
          // The first entry of ChildrenOf in its order.
          return children.empty() ? nullptr : children.front();
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      },
      nullptr);
}

HWND WINAPI GetAncestor(HWND hwnd, UINT flags) {
  Core& core = Core::Get();
  std::lock_guard<std::mutex> lock(core.mu);
  auto w = FindOrFail(core, hwnd);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT:
      return w->parent;
    case GA_ROOT:
      return RootOf(core, hwnd);
    case GA_ROOTOWNER: {
      HWND h = RootOf(core, hwnd);
      // From the root, owner links are followed up to the last owner.
      for (auto cur = core.Find(h); cur && cur->owner; cur = core.Find(cur->owner)) h = cur->owner;
      return h;
    }
    default:
      // Unknown flags return null without setting an error.
      return nullptr;
  }
}

HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  Core& core = Core::Get();
  std::lock_guard<std::mutex> lock(core.mu);
  std::shared_ptr<WindowClass> cls;
  if (className) {
    cls = FindClassLocked(className);
    if (!cls) return nullptr;
  }
  // Only live windows without a parent are considered. The first match in core.windows order wins,
  // and titles must match exactly.
  for (auto& [hwnd, w] : core.windows) {
    if (w->dead || w->parent) continue;
    if (cls && w->cls != cls) continue;
    if (windowName && w->title != windowName) continue;
    return hwnd;
  }
  return nullptr;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  DWORD tid = WithWindow(
      hwnd, [](Window& w) -> DWORD { return w.threadId; }, 0);
  // The process ID is that of the current process, and is filled in only for a known window.
  if (tid && processId) *processId = GetCurrentProcessId();
  return tid;
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, int index) {
  return WithWindow(
      hwnd,
      [index](Window& w) -> LONG_PTR {
        switch (index) {
          case GWL_STYLE:
            // Cast to LONG first, so a style with the top bit set comes back negative when
            // LONG_PTR is 64-bit.
            return static_cast<LONG>(w.style);
          case GWL_EXSTYLE:
            return static_cast<LONG>(w.exStyle);
          case GWLP_USERDATA:
            return w.userData;
          case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w.proc);
          case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w.instance);
          case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>(w.parent ? w.parent : w.owner);
          case GWLP_ID:
            return w.id;
          default:
            // index is a byte offset into the extra bytes, and a whole LONG_PTR must fit. Example:
            // with 16 extra bytes and an 8-byte LONG_PTR, offsets 0 to 8 are valid.
            if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w.extra.size()) {
              LONG_PTR v;
              std::memcpy(&v, w.extra.data() + index, sizeof(v));
              return v;
            }
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
      },
      0);
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  bool notify = false;
  LONG_PTR old = WithWindow(
      hwnd,
      [&](Window& w) -> LONG_PTR {
        LONG_PTR prev = 0;
        switch (index) {
          case GWL_STYLE:
            prev = static_cast<LONG>(w.style);
            // The style is replaced as given. No message is sent, only NotifyChanged afterwards.
            w.style = static_cast<DWORD>(value);
            notify = true;
            return prev;
          case GWL_EXSTYLE:
            prev = static_cast<LONG>(w.exStyle);
            w.exStyle = static_cast<DWORD>(value);
            notify = true;
            return prev;
          case GWLP_USERDATA:
            prev = w.userData;
            w.userData = value;
            return prev;
          case GWLP_WNDPROC:
            prev = reinterpret_cast<LONG_PTR>(w.proc);
            w.proc = reinterpret_cast<WNDPROC>(value);
            return prev;
          case GWLP_HINSTANCE:
            prev = reinterpret_cast<LONG_PTR>(w.instance);
            w.instance = reinterpret_cast<HINSTANCE>(value);
            return prev;
          case GWLP_HWNDPARENT:
            // Refused for a child. For a top-level window, this sets the owner.
            if (w.parent) {
              SetLastError(ERROR_INVALID_PARAMETER);
              return 0;
            }
            prev = reinterpret_cast<LONG_PTR>(w.owner);
            w.owner = reinterpret_cast<HWND>(value);
            notify = true;
            return prev;
          case GWLP_ID:
            prev = w.id;
            w.id = value;
            return prev;
          default:
            if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w.extra.size()) {
              std::memcpy(&prev, w.extra.data() + index, sizeof(prev));
              std::memcpy(w.extra.data() + index, &value, sizeof(value));
              return prev;
            }
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
      },
      0);
  // Only style, extended style and owner changes notify, after the lock is released.
  if (notify) NotifyChanged(hwnd);
  return old;
}

// Truncates the pointer-sized value to 32 bits.
LONG WINAPI GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrW(hwnd, index)); }

LONG WINAPI SetWindowLongW(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

BOOL WINAPI SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The text goes through WM_SETTEXT, so the procedure decides what is stored. Its result is
  // returned.
  return static_cast<BOOL>(SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int WINAPI GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount) {
  // A missing or empty buffer returns 0 untouched. Otherwise it is emptied first, so an unknown
  // handle leaves an empty string.
  if (!text || maxCount <= 0) return 0;
  text[0] = 0;
  return WithWindow(
      hwnd,
      [&](Window& w) -> int {
        // Truncated to maxCount - 1 units so the terminator always fits.
        size_t n = std::min(w.title.size(), static_cast<size_t>(maxCount - 1));
        std::copy(w.title.begin(), w.title.begin() + static_cast<long>(n), text);
        text[n] = 0;
        return static_cast<int>(n);
      },
      0);
}

int WINAPI GetWindowTextLengthW(HWND hwnd) {
  return WithWindow(
      hwnd, [](Window& w) -> int { return static_cast<int>(w.title.size()); }, 0);
}
