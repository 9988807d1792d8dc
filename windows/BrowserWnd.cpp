/*
 * Shows one page in a popup window. SetParams stores the address, the event sink and the maximise
 * flag, and must come before Create, because InitWindow reads them. InitWindow looks up the
 * "cefbrowser" control, gives it the address and starts the browser with the sink. OnDestroy
 * closes the browser and clears the control pointer, so later ReloadPage calls do nothing.
 * OnFinalMessage deletes the object, so each window must be allocated with new. A close asked of
 * this window is sent on to its owner.
 */
#include "windows/BrowserWnd.h"

#include <tchar.h>

using namespace DuiLib;

CBrowserWnd::CBrowserWnd() = default;
CBrowserWnd::~CBrowserWnd() = default;

void CBrowserWnd::SetParams(LPCTSTR url, ICefBrowserHandler* sink, bool mayMaximize) {
  m_sURL = url;
  m_pSink = sink;
  m_bMayMaximize = mayMaximize;
}

LPCTSTR CBrowserWnd::GetWindowClassName() const { return _T("Ostrel_BrowserWnd"); }

CDuiString CBrowserWnd::GetSkinFile() { return _T("browser.xml"); }

void CBrowserWnd::OnFinalMessage(HWND hWnd) {
  WindowImplBase::OnFinalMessage(hWnd);
  // The object is gone after this, so nothing may touch a member once the base call returns.
  delete this;
}

void CBrowserWnd::InitWindow() {
  SetIcon(101);
  m_pBrowserUI = static_cast<CCefBrowserUI*>(m_PaintManager.FindControl(_T("cefbrowser")));
  if (!m_pBrowserUI) {
    // Without the control there is nothing to show the page in.
    ::OutputDebugStringW(_T("browser.xml has no \"cefbrowser\" control; no page is shown\n"));
    return;
  }
  m_pBrowserUI->SetURL(m_sURL);
  // With no sink given, this window's own handlers take the page's events.
  if (!m_pSink) m_pSink = this;
  m_pBrowserUI->CreateBrowser(m_pSink);
}

CControlUI* CBrowserWnd::CreateControl(LPCTSTR pstrClass) {
  // The layout's class name is compared without regard to letter case, so "cefbrowser" also
  // matches; any other name gets null.
  if (lstrcmpiW(pstrClass, _T("CefBrowser")) == 0) return new CCefBrowserUI();
  return nullptr;
}

LRESULT CBrowserWnd::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT CBrowserWnd::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (m_pBrowserUI) {
    // The browser is closed before the window goes, and the pointer is cleared so ReloadPage does
    // nothing from now on.
    m_pBrowserUI->CloseBrowser();
    m_pBrowserUI = nullptr;
  }
  bHandled = FALSE;
  return 0;
}

LRESULT CBrowserWnd::OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) { return 0; }

LRESULT CBrowserWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The page's window never closes itself; its owner's going takes it along. A close asked of
  // it (Alt+F4 while the page has the keyboard) is asked of its owner, as the player meant.
  if (wParam == SC_CLOSE) {
    if (HWND owner = ::GetWindow(m_hWnd, GW_OWNER)) ::PostMessageW(owner, WM_SYSCOMMAND, SC_CLOSE, 0);
    // bHandled is left as given rather than cleared, so the default close never runs for this
    // window itself.
    return 0;
  }
  bHandled = FALSE;
  return 0;
}

LRESULT CBrowserWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

void CBrowserWnd::ReloadPage(bool ignoreCache) {
  if (!m_pBrowserUI || !m_pBrowserUI->GetBrowser()) return;
  if (ignoreCache)
    m_pBrowserUI->ReloadIgnoreCache();
  else
    m_pBrowserUI->Reload();
}

void CBrowserWnd::SetMaximized(bool maximize) {
  // Does nothing unless SetParams allowed it; the login window passes false.
  if (!m_bMayMaximize) return;
  SendMessage(WM_SYSCOMMAND, maximize ? SC_MAXIMIZE : SC_RESTORE, 0);
}

bool CBrowserWnd::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                const CefString& target_url, const CefString& target_frame_name,
                                cef_window_open_disposition_t target_disposition, bool user_gesture,
                                const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                                CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                                bool* no_javascript_access) {
  // Returning true cancels the popup, so a link meant for a new window opens nowhere.
  return true;
}

void CBrowserWnd::OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) {}

void CBrowserWnd::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {}
