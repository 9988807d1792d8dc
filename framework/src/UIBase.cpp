/*
 * Dispatches notifications through static message maps and wraps a native window in CWindowWnd.
 * NotifyPump walks a pump's map chain from the most derived map to its bases and calls the first
 * entry whose type, and control name if given, match. A CWindowWnd registers its class and passes
 * itself as the create parameter. __WndProc stores that pointer with the window at WM_NCCREATE so
 * later messages reach HandleMessage, and detaches it at WM_NCDESTROY before OnFinalMessage.
 * ShowModal runs its own message loop, with the owner disabled, until the window is gone.
 */
#include "duilib/UIBase.h"

#include "duilib/UIControl.h"

#include <algorithm>

namespace DuiLib {

// ---- Notification map ------------------------------------------------------------------

const DUI_MSGMAP* CNotifyPump::GetThisMessageMap() {
  static const DUI_MSGMAP_ENTRY entries[] = {{nullptr, nullptr, nullptr}};
  static const DUI_MSGMAP map = {nullptr, entries};
  return &map;
}

const DUI_MSGMAP* CNotifyPump::GetMessageMap() const { return GetThisMessageMap(); }

bool CNotifyPump::NotifyPump(TNotifyUI& msg) {
  for (const DUI_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    // An entry list ends at the first entry without a handler. A null control name matches any
    // sender; a named entry needs a sender with exactly that name.
    for (const DUI_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e) {
      if (msg.sType != e->sMsgType) continue;
      if (e->sCtrlName && (!msg.pSender || msg.pSender->GetName() != e->sCtrlName)) continue;
      e->pfn(this, msg);
      return true;
    }
    // A map that names CNotifyPump's own getter as its base, while being that map, would return
    // itself forever; the walk stops there.
    if (map->pfnGetBaseMap == &CNotifyPump::GetThisMessageMap && map == CNotifyPump::GetThisMessageMap()) break;
  }
  return false;
}

// ---- CWindowWnd ------------------------------------------------------------------------

CWindowWnd::CWindowWnd() = default;
CWindowWnd::~CWindowWnd() = default;

UINT CWindowWnd::GetClassStyle() const { return 0; }

bool CWindowWnd::RegisterWindowClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = GetClassStyle();
  wc.lpfnWndProc = CWindowWnd::__WndProc;
  wc.hInstance = CPaintManagerUI::GetInstance();
  wc.lpszClassName = GetWindowClassName();
  ATOM atom = ::RegisterClassExW(&wc);
  // A class that is already registered counts as success, so every window of one class can call
  // this.
  return atom != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, const RECT rc,
                        HMENU hMenu) {
  return Create(hwndParent, pstrName, dwStyle, dwExStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                hMenu);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR pstrName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int cx,
                        int cy, HMENU hMenu) {
  if (!RegisterWindowClass()) return nullptr;
  // m_hWnd is set at WM_NCCREATE, before anything the window starts during its creation can
  // read it from another thread; when creation fails the object may already be gone.
  return ::CreateWindowExW(dwExStyle, GetWindowClassName(), pstrName, dwStyle, x, y, cx, cy, hwndParent, hMenu,
                           CPaintManagerUI::GetInstance(), this);
}

LRESULT CALLBACK CWindowWnd::__WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* self = nullptr;
  // Messages that arrive before WM_NCCREATE find no pointer and go to DefWindowProcW.
  if (uMsg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<LPCREATESTRUCTW>(lParam);
    self = static_cast<CWindowWnd*>(cs->lpCreateParams);
    self->m_hWnd = hWnd;
    ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (uMsg == WM_NCDESTROY && self) {
      // Default processing runs first. Then the pointer and m_hWnd are cleared before
      // OnFinalMessage, and nothing reads self after it, so an override may delete the object.
      LRESULT r = ::CallWindowProcW(::DefWindowProcW, hWnd, uMsg, wParam, lParam);
      ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
      self->m_hWnd = nullptr;
      self->OnFinalMessage(hWnd);
      return r;
    }
  }
  if (self) return self->HandleMessage(uMsg, wParam, lParam);
  return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcW(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND) {}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
  if (!::IsWindow(m_hWnd)) return;
  ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

UINT CWindowWnd::ShowModal() {
  HWND hwnd = m_hWnd;  // the object may delete itself before the loop ends
  if (!::IsWindow(hwnd)) return 0;
  HWND owner = ::GetWindow(hwnd, GW_OWNER);
  ::ShowWindow(hwnd, SW_SHOWNORMAL);
  if (owner) ::EnableWindow(owner, FALSE);
  UINT result = 0;
  MSG msg{};
  bool quit = false;
  while (::IsWindow(hwnd)) {
    // Zero means WM_QUIT and -1 an error. The quit is posted again after the loop, so an enclosing
    // loop also ends.
    if (::GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      quit = true;
      break;
    }
    // GetMessageW sees only posted messages, so the result comes from a WM_CLOSE posted through
    // Close: Close(2) makes ShowModal return 2 once the window is destroyed.
    if (msg.message == WM_CLOSE && msg.hwnd == hwnd) {
      result = static_cast<UINT>(msg.wParam);
      // The owner comes back before this window goes, so the focus returns to it.
      if (owner) ::EnableWindow(owner, TRUE);
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  // This also covers a window destroyed without a posted WM_CLOSE.
  if (owner) ::EnableWindow(owner, TRUE);
  if (quit) ::PostQuitMessage(static_cast<int>(msg.wParam));
  return result;
}

void CWindowWnd::Close(UINT nRet) {
  if (!::IsWindow(m_hWnd)) return;
  PostMessage(WM_CLOSE, static_cast<WPARAM>(nRet), 0L);
}

void CWindowWnd::CenterWindow() {
  if (!::IsWindow(m_hWnd)) return;
  RECT dlg{};
  ::GetWindowRect(m_hWnd, &dlg);
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  ::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &mi);
  RECT area = mi.rcWork;
  RECT center = area;
  HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
  // A visible, non-minimised owner sets the centre; otherwise the monitor's work area does.
  if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &center);
  int w = dlg.right - dlg.left, h = dlg.bottom - dlg.top;
  int x = (center.left + center.right) / 2 - w / 2;
  int y = (center.top + center.bottom) / 2 - h / 2;
  // Keep it on the work area.
  x = std::max<int>(area.left, std::min<int>(x, area.right - w));
  // With a work area from 0 to 1920, a width of 400 and an owner centred at 1900, x is 1700 and is
  // clamped to 1520. A window larger than the area is pinned to its left or top edge.
  y = std::max<int>(area.top, std::min<int>(y, area.bottom - h));
  ::SetWindowPos(m_hWnd, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT nRes) {
  HICON big = static_cast<HICON>(::LoadImageW(CPaintManagerUI::GetInstance(), MAKEINTRESOURCEW(nRes), IMAGE_ICON,
                                              ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON),
                                              LR_DEFAULTCOLOR));
  // The big and small icons are loaded at their own system sizes, and one that fails to load is
  // not set.
  if (big) ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  HICON small = static_cast<HICON>(::LoadImageW(CPaintManagerUI::GetInstance(), MAKEINTRESOURCEW(nRes), IMAGE_ICON,
                                                ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON),
                                                LR_DEFAULTCOLOR));
  if (small) ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
  RECT rc{};
  if (!::GetClientRect(m_hWnd, &rc)) return;
  // A value of -1 keeps the current client width or height.
  if (cx != -1) rc.right = cx;
  if (cy != -1) rc.bottom = cy;
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

}  // namespace DuiLib
