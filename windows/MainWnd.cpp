/*
 * The game window. InitWindow creates a popup browser owned by this frame and glues it to the
 * layout's "browserwnd" placeholder, which HandleCustomMessage re-aligns whenever the frame moves
 * or shows. Menu picks and the boss-key hotkey both end up in HandleCustomMessage. The browser
 * callbacks send popups to the system browser, copy the page title into the title bar and stop
 * "app:" navigations. Page messages set the pay address for the pay button. Closing, once the
 * player agrees, reloads and shows the login window.
 */
#include "windows/MainWnd.h"

#include "app/AppCommand.h"
#include "app/AppState.h"
#include "app/PageBridge.h"
#include "app/WebAddress.h"
#include "windows/LoginWnd.h"
#include "windows/WindowHelpers.h"

#include <tchar.h>

#include <string>
#include <vector>

using namespace DuiLib;

// Starts true because the window first appears shown. The hotkey handler and the hide button both
// update it, so the next hotkey press shows what was hidden.
bool g_bBossKeyShown = true;

namespace {

const int kBossKeyId = 6552;
const UINT kTrayMessage = WM_USER + 1;

// Menu item ids. TrackPopupMenu sends the chosen one back as the WM_COMMAND wParam that
// HandleCustomMessage switches on.
enum MenuCommand {
  kReloadCommand = 1,
  kClearCacheCommand = 2,
  kMaximizeBrowserCommand = 3,
  kExitCommand = 5,
};

}  // namespace

DUI_BEGIN_MESSAGE_MAP(CMainWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
DUI_END_MESSAGE_MAP()

CMainWnd::CMainWnd() = default;
CMainWnd::~CMainWnd() = default;

LPCTSTR CMainWnd::GetWindowClassName() const { return _T("Ostrel_MainWnd"); }

CDuiString CMainWnd::GetSkinFile() { return _T("main.xml"); }

// The object deletes itself once the window is gone, so a game window must be made with new and
// never touched after it closes.
void CMainWnd::OnFinalMessage(HWND hWnd) {
  WindowImplBase::OnFinalMessage(hWnd);
  delete this;
}

void CMainWnd::InitWindow() {
  // The boss key is registered on this window, so its presses arrive as WM_HOTKEY in
  // HandleCustomMessage.
  SetIcon(101);
  ::RegisterHotKey(m_hWnd, kBossKeyId, MOD_ALT, 0x51);
  m_trayIcon.CreateTrayIcon(m_hWnd, 101, _T("Korvane"), 0);

  // The browser is a tool-window popup owned by this frame, not a child, so it stays off the
  // taskbar and the placeholder must place it in screen coordinates.
  m_pBrowserWnd = new CBrowserWnd();
  m_pBrowserWnd->SetParams(CAppState::GetInstance()->gameUrl, this, true);
  m_pBrowserWnd->Create(m_hWnd, _T("Korvane"), WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr);
  // If the layout has no "browserwnd" control, the browser stays where it was created and is never
  // attached.
  m_pWndUI = static_cast<CWndUI*>(m_PaintManager.FindControl(_T("browserwnd")));
  if (m_pWndUI) m_pWndUI->AttachWindow(m_pBrowserWnd->GetHWND());
}

CControlUI* CMainWnd::CreateControl(LPCTSTR pstrClass) { return CreatePageHostControl(pstrClass); }

void CMainWnd::OnClick(TNotifyUI& msg) {
  CDuiString name = msg.pSender->GetName();
  name.MakeLower();
  if (name.CompareNoCase(_T("closebtn")) == 0) {
    Close(0);
  } else if (name.CompareNoCase(_T("minbtn")) == 0) {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name.CompareNoCase(_T("maxbtn")) == 0) {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (name.CompareNoCase(_T("restorebtn")) == 0) {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  } else if (name.CompareNoCase(_T("hidebtn")) == 0) {
    ::ShowWindow(m_hWnd, SW_HIDE);
    // Hiding by button counts as a boss-key hide, so the next hotkey press brings the window back.
    g_bBossKeyShown = false;
  } else if (name.CompareNoCase(_T("menubtn")) == 0) {
    ShowSettingsMenu(msg.pSender);
  } else if (name.CompareNoCase(_T("paybtn")) == 0) {
    OpenInSystemBrowser(CAppState::GetInstance()->payUrl);
  }
}

void CMainWnd::ShowSettingsMenu(CControlUI* button) {
  // TrackPopupMenu returns when the menu closes and sends the pick to this window as WM_COMMAND.
  // That is why the menu can be destroyed right after.
  HMENU menu = ::CreatePopupMenu();
  ::AppendMenuW(menu, MF_STRING, kReloadCommand, _T("重新整理"));
  ::AppendMenuW(menu, MF_STRING, kClearCacheCommand, _T("清除緩存"));
  // GetPos is in client coordinates, so the button's bottom-left corner is converted to screen
  // coordinates before the menu opens there.
  RECT pos = button->GetPos();
  POINT anchor = {pos.left, pos.bottom};
  ::ClientToScreen(m_hWnd, &anchor);
  ::TrackPopupMenu(menu, TPM_RIGHTBUTTON, anchor.x, anchor.y, 0, m_hWnd, nullptr);
  ::DestroyMenu(menu);
}

void CMainWnd::ShowTrayMenu() {
  HMENU menu = ::CreatePopupMenu();
  ::AppendMenuW(menu, MF_STRING, kExitCommand, _T("退出"));
  POINT cursor;
  ::GetCursorPos(&cursor);
  ::TrackPopupMenu(menu, TPM_RIGHTBUTTON, cursor.x, cursor.y - 20, 0, m_hWnd, nullptr);
  ::DestroyMenu(menu);
}

// wParam SIZE_MAXIMIZED shows only the restore button, and any other size type shows only the max
// button. bHandled stays FALSE so the framework's own sizing still runs.
LRESULT CMainWnd::OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  CControlUI* maxButton = m_PaintManager.FindControl(_T("maxbtn"));
  CControlUI* restoreButton = m_PaintManager.FindControl(_T("restorebtn"));
  bool maximized = wParam == SIZE_MAXIMIZED;
  if (maxButton) maxButton->SetVisible(!maximized);
  if (restoreButton) restoreButton->SetVisible(maximized);
  return 0;
}

// On "no" the function returns before anything changes. On "yes", bHandled FALSE lets the
// framework close the window, and the login window kept in the shared app state is told to reload
// and shown again.
LRESULT CMainWnd::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (!ConfirmLeaveGame(m_hWnd)) return 0;
  bHandled = FALSE;
  HWND loginWnd = CAppState::GetInstance()->loginWnd;
  ::PostMessageW(loginWnd, WM_RELOAD_LOGIN_PAGE, 0, 0);
  ::ShowWindow(loginWnd, SW_SHOW);
  return 0;
}

LRESULT CMainWnd::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT CMainWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  // The system close command goes through Close, so OnClose's question runs instead of the default
  // close.
  if (wParam == SC_CLOSE) {
    Close(0);
    bHandled = TRUE;
  }
  return 0;
}

LRESULT CMainWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  switch (uMsg) {
    // The browser is a separate top-level popup, so every move or show of the frame has to move or
    // show it too.
    case WM_WINDOWPOSCHANGED:
    case WM_SHOWWINDOW:
      if (m_pWndUI) m_pWndUI->UpdateWindowPos();
      break;
    case WM_COMMAND:
      // The whole wParam: a command with a notification code in its high word is no menu pick.
      switch (wParam) {
        case kReloadCommand:
          m_pBrowserWnd->ReloadPage(true);
          break;
        case kClearCacheCommand:
          CAppState::GetInstance()->ClearCache();
          break;
        case kMaximizeBrowserCommand:
          m_pBrowserWnd->SetMaximized(true);
          break;
        case kExitCommand:
          Close(0);
          break;
        default:
          break;
      }
      break;
    // lParam carries the tray icon's mouse message.
    case kTrayMessage:
      OnTrayNotify(lParam);
      break;
    // The shared flag, not the window's real visibility, decides between show and hide, and is
    // then flipped.
    case WM_HOTKEY:
      ::ShowWindow(m_hWnd, g_bBossKeyShown ? SW_HIDE : SW_SHOW);
      g_bBossKeyShown = !g_bBossKeyShown;
      break;
    default:
      break;
  }
  return 0;
}

void CMainWnd::OnTrayNotify(LPARAM mouseMessage) {
  if (mouseMessage == WM_LBUTTONUP) {
    bool wasVisible = ::IsWindowVisible(m_hWnd) != FALSE;
    ::ShowWindow(m_hWnd, wasVisible ? SW_HIDE : SW_SHOW);
    // A minimised window comes back at its size from before.
    if (wasVisible && ::IsIconic(m_hWnd)) ::ShowWindow(m_hWnd, SW_RESTORE);
  } else if (mouseMessage == WM_RBUTTONUP) {
    ShowTrayMenu();
  }
}

// Returning true cancels the engine's own popup, so every new window the page asks for opens in
// the system browser instead.
bool CMainWnd::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                             const CefString& target_frame_name, cef_window_open_disposition_t target_disposition,
                             bool user_gesture, const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                             CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                             bool* no_javascript_access) {
  OpenInSystemBrowser(target_url.c_str());
  return true;
}

void CMainWnd::OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) {}

void CMainWnd::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
  CControlUI* label = m_PaintManager.FindControl(_T("title"));
  if (!label) return;
  // Only the title bar's label follows the page; the window's own caption stays.
  label->SetText(title.empty() ? _T("Korvane") : title.c_str());
}

void CMainWnd::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           cef_transition_type_t transition_type) {
  // Commands come as plain link navigations to "app:" addresses, in any frame.
  if (transition_type != 0) return;
  std::u16string address = frame->GetURL().ToString16();
  if (address.compare(0, 4, u"app:") != 0 || address.size() < 4) return;
  // The text after the four-character prefix is split into the command. If the split comes back
  // empty, the navigation goes on.
  std::vector<std::u16string> command = SplitAppCommand(address.substr(4));
  if (command.empty()) return;
  // No command name has an action of its own: the page is only kept from leaving.
  browser->StopLoad();
}

void CMainWnd::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {}

bool CMainWnd::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                        CefRefPtr<CefProcessMessage> message) {
  // Other message names return false and are left to other handlers. Argument 0 names the command.
  // kPayUrlCommand with exactly one more argument replaces the address the pay button opens. Any
  // other command with at least one argument is still reported as handled.
  if (message->GetName().ToString() != kPageCallMessage) return false;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  size_t count = args->GetSize();
  if (count == 0) return false;
  if (args->GetString(0).ToString() == kPayUrlCommand && count == 2)
    CAppState::GetInstance()->payUrl = args->GetString(1).c_str();
  return true;
}
