/*
 * Runs the login window. InitWindow records its handle in CAppState, creates an owned CBrowserWnd
 * on the build's login address with this window as the sink, and finds the "browserwnd"
 * placeholder. Each finished load posts WM_ATTACH_LOGIN_PAGE, which attaches the popup to the
 * placeholder; later move and show messages keep the popup over it. A load whose address contains
 * "client=1" is turned back, and its address is stored as gameUrl. The login window is then hidden
 * and a maximised CMainWnd opens. Closing by button, Alt+F4 or system menu goes through Close and
 * the OnClose confirmation, and destruction ends the message loop.
 */
#include "windows/LoginWnd.h"

#include "app/AppState.h"
#include "app/PageBridge.h"
#include "app/WebAddress.h"
#include "windows/MainWnd.h"
#include "windows/WindowHelpers.h"

#include <tchar.h>

#include <string>

using namespace DuiLib;

// The operator's login page, given by the build (one place: KORVANE_LOGIN_URL in CMake).
#ifndef KORVANE_LOGIN_URL
#error "KORVANE_LOGIN_URL, the operator's login page, is given by the build"
#endif

DUI_BEGIN_MESSAGE_MAP(CLoginWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
DUI_END_MESSAGE_MAP()

CLoginWnd::CLoginWnd() = default;
CLoginWnd::~CLoginWnd() = default;

LPCTSTR CLoginWnd::GetWindowClassName() const { return _T("Ostrel_LoginWnd"); }

CDuiString CLoginWnd::GetSkinFile() { return _T("login.xml"); }

LRESULT CLoginWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CLoginWnd::OnFinalMessage(HWND hWnd) {
  WindowImplBase::OnFinalMessage(hWnd);
  delete this;
}

void CLoginWnd::InitWindow() {
  SetIcon(101);
  CAppState::GetInstance()->loginWnd = m_hWnd;
  m_pBrowserWnd = new CBrowserWnd();
  // This window is the sink, so popups, loads and process messages come here; false keeps
  // SetMaximized from acting.
  m_pBrowserWnd->SetParams(_T(KORVANE_LOGIN_URL), this, false);
  // The popup is owned by the login window, and WS_EX_TOOLWINDOW keeps it off the taskbar.
  m_pBrowserWnd->Create(m_hWnd, _T("Korvane"), WS_POPUP, WS_EX_TOOLWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
  // Attached once the login page has loaded: the loading notice shows until then.
  m_pWndUI = static_cast<CWndUI*>(m_PaintManager.FindControl(_T("browserwnd")));
}

CControlUI* CLoginWnd::CreateControl(LPCTSTR pstrClass) { return CreatePageHostControl(pstrClass); }

void CLoginWnd::OnClick(TNotifyUI& msg) {
  CDuiString name = msg.pSender->GetName();
  name.MakeLower();
  // Both close buttons go through Close, so the user is asked before leaving.
  if (name.CompareNoCase(_T("closebtn")) == 0) {
    Close(0);
  } else if (name.CompareNoCase(_T("minbtn")) == 0) {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name.CompareNoCase(_T("frame_closebtn")) == 0) {
    Close(0);
  } else if (name.CompareNoCase(_T("frame_minbtn")) == 0) {
    // Unlike "minbtn", "frame_minbtn" also clears the cache before minimising.
    CAppState::GetInstance()->ClearCache();
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  }
}

LRESULT CLoginWnd::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // bHandled is cleared, letting the default close go on, only when ConfirmLeaveGame returns true;
  // otherwise it is left as given.
  if (ConfirmLeaveGame(m_hWnd)) bHandled = FALSE;
  return 0;
}

LRESULT CLoginWnd::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  ::PostQuitMessage(0);
  return 0;
}

LRESULT CLoginWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  // Alt+F4 and the system menu take the same confirmed path as the close button.
  if (wParam == SC_CLOSE) {
    // Close sends WM_CLOSE, so OnClose asks first; setting bHandled stops the default SC_CLOSE
    // from closing without asking.
    Close(0);
    bHandled = TRUE;
  }
  return 0;
}

LRESULT CLoginWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  switch (uMsg) {
    case WM_WINDOWPOSCHANGED:
    case WM_SHOWWINDOW:
      // Keeps the attached popup lined up with the placeholder while this window moves or changes
      // visibility.
      if (m_pWndUI) m_pWndUI->UpdateWindowPos();
      break;
    case WM_RELOAD_LOGIN_PAGE:
      if (m_pBrowserWnd) m_pBrowserWnd->ReloadPage(false);
      break;
    case WM_ATTACH_LOGIN_PAGE:
      // Does nothing before the first load end; each later attach only moves the popup into place
      // again.
      if (m_pWndUI && m_pBrowserWnd) m_pWndUI->AttachWindow(m_pBrowserWnd->GetHWND());
      break;
    default:
      break;
  }
  return 0;
}

bool CLoginWnd::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                              const CefString& target_frame_name, cef_window_open_disposition_t target_disposition,
                              bool user_gesture, const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                              CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                              bool* no_javascript_access) {
  // The link opens in the system browser, and true cancels the in-engine popup.
  OpenInSystemBrowser(target_url.c_str());
  return true;
}

void CLoginWnd::OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) {}

void CLoginWnd::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {}

void CLoginWnd::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            cef_transition_type_t transition_type) {
  CefString address = frame->GetURL();
  // This is a plain substring match, so an address with "?client=10" also passes.
  if (address.ToString().find("client=1") == std::string::npos) return;

  // The login browser keeps the login page; the game runs in the game window.
  browser->StopLoad();
  // The load is stopped and the login browser goes back to the page it came from.
  browser->GoBack();
  CAppState::GetInstance()->gameUrl = address.c_str();

  ::ShowWindow(m_hWnd, SW_HIDE);
  CMainWnd* mainWnd = new CMainWnd();
  // The window starts centred at 800×572, then is shown maximised.
  mainWnd->Create(nullptr, _T("Korvane"), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 0, 800, 572, nullptr);
  mainWnd->CenterWindow();
  ::ShowWindow(mainWnd->GetHWND(), SW_SHOWMAXIMIZED);
}

void CLoginWnd::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {
  // Every load end of every frame; attaching again only repositions. The placeholder is
  // this window's, so the attach runs on this window's thread.
  ::PostMessageW(m_hWnd, WM_ATTACH_LOGIN_PAGE, 0, 0);
}

bool CLoginWnd::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                         CefRefPtr<CefProcessMessage> message) {
  // The login page has no commands: its messages are taken and dropped.
  return message->GetName().ToString() == kPageCallMessage && message->GetArgumentList()->GetSize() > 0;
}
