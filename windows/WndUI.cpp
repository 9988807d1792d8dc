/*
 * Every SetPos, visibility change or direct call goes through UpdateWindowPos, which recomputes
 * the hosted window's position, size and shown state from the container.
 */
#include "windows/WndUI.h"

using namespace DuiLib;

CWndUI::CWndUI() = default;
CWndUI::~CWndUI() = default;

bool CWndUI::AttachWindow(HWND hwnd) {
  if (!::IsWindow(hwnd)) return false;
  m_hWnd = hwnd;
  UpdateWindowPos();
  return true;
}

void CWndUI::UpdateWindowPos() {
  // A maximised hosted window has left the placeholder on purpose.
  if (!m_hWnd || !m_pManager || ::IsZoomed(m_hWnd)) return;
  LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
  HWND paintWindow = m_pManager->GetPaintWindow();
  RECT rc = GetPos();
  POINT topLeft = {rc.left, rc.top};
  // A popup needs screen coordinates. A placeholder at (10,40)-(810,640) in a frame whose client
  // origin is at screen (100,100) puts the window at (110,140), 800 by 600. A child window keeps
  // (10,40).
  if (!(style & WS_CHILD)) ::ClientToScreen(paintWindow, &topLeft);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  flags |= ::IsWindowVisible(paintWindow) ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
  ::SetWindowPos(m_hWnd, nullptr, topLeft.x, topLeft.y, rc.right - rc.left, rc.bottom - rc.top, flags);
}

void CWndUI::SetVisible(bool bVisible) {
  CContainerUI::SetVisible(bVisible);
  FollowVisibility();
}

void CWndUI::SetInternVisible(bool bVisible) {
  CContainerUI::SetInternVisible(bVisible);
  FollowVisibility();
}

void CWndUI::FollowVisibility() {
  ::ShowWindow(m_hWnd, IsVisible() ? SW_SHOWNORMAL : SW_HIDE);
  UpdateWindowPos();
}

void CWndUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CContainerUI::SetPos(rc, bNeedInvalidate);
  UpdateWindowPos();
}
