// A layout placeholder (tag "Wnd") that keeps a native window glued to its rectangle in
// screen coordinates and shows or hides it with the skinned window that holds it.
#pragma once

#include <UIlib.h>

class CWndUI : public DuiLib::CContainerUI {
 public:
  CWndUI();
  ~CWndUI() override;

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;

  // Hosts `hwnd` from now on (not owned); false, keeping the old one, when it is no window.
  bool AttachWindow(HWND hwnd);
  // Moves, sizes, shows or hides the hosted window to match the container and its window.
  void UpdateWindowPos();

 private:
  // The hosted window shows or hides with the container, then takes its place.
  void FollowVisibility();

  HWND m_hWnd = nullptr;
};
