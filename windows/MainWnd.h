// The window in which the game runs: a resizable skinned frame with a title bar, settings
// menu, hide button, tray icon and the Alt+Q boss key around the game page. Closing it
// returns to the login window.
#pragma once

#include "browser/ICefBrowserHandler.h"
#include "windows/BrowserWnd.h"
#include "windows/WndUI.h"

#include <UIlib.h>

// What the boss key did last, shared by every game window of the process: true when it
// last showed a window (and at start), false when it or the hide button last hid one.
extern bool g_bBossKeyShown;

class CMainWnd : public DuiLib::WindowImplBase, public ICefBrowserHandler {
 public:
  CMainWnd();

  LPCTSTR GetWindowClassName() const override;
  void OnFinalMessage(HWND hWnd) override;
  ~CMainWnd() override;
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;

  // ICefBrowserHandler: the game page's popups, title and commands.
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                     const CefString& target_frame_name, cef_window_open_disposition_t target_disposition,
                     bool user_gesture, const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     bool* no_javascript_access) override;
  void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) override;
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   cef_transition_type_t transition_type) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

 protected:
  DuiLib::CDuiString GetSkinFile() override;
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

  DUI_DECLARE_MESSAGE_MAP()

 private:
  void ShowSettingsMenu(DuiLib::CControlUI* button);
  void ShowTrayMenu();
  void OnTrayNotify(LPARAM mouseMessage);

  CBrowserWnd* m_pBrowserWnd = nullptr;
  CWndUI* m_pWndUI = nullptr;
  DuiLib::CTrayIcon m_trayIcon;
};
