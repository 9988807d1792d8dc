// A skinned question with a title, a message, confirm and cancel buttons and a close
// button. Its result is 1 for confirm, 0 for cancel or close (ShowModal returns it).
#pragma once

#include <UIlib.h>

class CMsgWnd : public DuiLib::WindowImplBase {
 public:
  CMsgWnd();

  // An empty text, or a layout without the label, leaves it as it is.
  void SetMessageTitle(LPCTSTR text);
  void SetMessageText(LPCTSTR text);

  // Opens the dialog owned by `owner`, centred on it, and waits for the answer: 1 for
  // confirm, 0 for cancel or close.
  static UINT ShowQuestion(HWND owner, LPCTSTR title, LPCTSTR text);

  LPCTSTR GetWindowClassName() const override;
  void OnFinalMessage(HWND hWnd) override;
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;

 protected:
  ~CMsgWnd() override;
  DuiLib::CDuiString GetSkinFile() override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

  DUI_DECLARE_MESSAGE_MAP()

 private:
  void SetLabel(LPCTSTR name, LPCTSTR text);

  DuiLib::CControlUI* m_pCloseBtn = nullptr;
  bool* m_pDeleted = nullptr;  // set when the object deletes itself (while ShowQuestion creates it)
};
