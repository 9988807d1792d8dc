/*
 * A modal yes/no dialog. ShowQuestion creates it, fills the two labels, centres it and runs
 * ShowModal, whose result is the code OnClick passes to Close. The object deletes itself in
 * OnFinalMessage and reports this through m_pDeleted while ShowQuestion is still creating it.
 */
#include "windows/MsgWnd.h"

#include <tchar.h>

using namespace DuiLib;

DUI_BEGIN_MESSAGE_MAP(CMsgWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
DUI_END_MESSAGE_MAP()

CMsgWnd::CMsgWnd() = default;
CMsgWnd::~CMsgWnd() = default;

LPCTSTR CMsgWnd::GetWindowClassName() const { return _T("MsgWnd"); }

CDuiString CMsgWnd::GetSkinFile() {
  // The dialog's layout name; the skin's resource list may map it, else it is "msg.xml".
  if (LPCTSTR mapped = CResourceManager::GetInstance()->GetXmlPath(_T("XML_MSG"))) return mapped;
  return _T("msg.xml");
}

void CMsgWnd::OnFinalMessage(HWND hWnd) {
  WindowImplBase::OnFinalMessage(hWnd);
  // Tells ShowQuestion the object is gone, so it does not delete it a second time.
  if (m_pDeleted) *m_pDeleted = true;
  delete this;
}

void CMsgWnd::InitWindow() { m_pCloseBtn = m_PaintManager.FindControl(_T("closebtn")); }

void CMsgWnd::OnClick(TNotifyUI& msg) {
  CDuiString name = msg.pSender->GetName();
  name.MakeLower();
  // The close button is matched by the pointer found once in InitWindow; the other buttons are
  // matched by name.
  if (msg.pSender == m_pCloseBtn) {
    Close(0);
  } else if (name.CompareNoCase(_T("confirm_btn")) == 0) {
    Close(1);
  } else if (name.CompareNoCase(_T("cancel_btn")) == 0) {
    Close(0);
  }
}

LRESULT CMsgWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT CMsgWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

void CMsgWnd::SetLabel(LPCTSTR name, LPCTSTR text) {
  if (!text || !*text) return;
  if (CControlUI* label = m_PaintManager.FindControl(name)) label->SetText(text);
}

void CMsgWnd::SetMessageTitle(LPCTSTR text) { SetLabel(_T("MessageTitle"), text); }

void CMsgWnd::SetMessageText(LPCTSTR text) { SetLabel(_T("MessageText"), text); }

UINT CMsgWnd::ShowQuestion(HWND owner, LPCTSTR title, LPCTSTR text) {
  CMsgWnd* dialog = new CMsgWnd();
  bool deleted = false;
  dialog->m_pDeleted = &deleted;
  if (!dialog->Create(owner, _T("Korvane"), WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 400, 195)) {
    // A window that was never made never gets its final message: nobody else deletes it.
    if (!deleted) delete dialog;
    return 0;
  }
  // Cleared before the modal loop, so the later self-delete writes nothing to the local flag.
  dialog->m_pDeleted = nullptr;
  dialog->SetMessageTitle(title);
  dialog->SetMessageText(text);
  dialog->CenterWindow();
  return dialog->ShowModal();
}
