// The first window the player sees and the last to close. It shows the operator's login
// page and watches its navigations: once the page reaches an address with "client=1" it
// hands that address to a new game window and hides itself.
#pragma once

#include "browser/ICefBrowserHandler.h"
#include "windows/BrowserWnd.h"
#include "windows/WndUI.h"

#include <UIlib.h>

// Posted by a closing game window: reload the login page.
#define WM_RELOAD_LOGIN_PAGE 1000
// Posted by the login page's load end, from the engine's thread: show the page's window.
#define WM_ATTACH_LOGIN_PAGE 1001

class CLoginWnd : public DuiLib::WindowImplBase, public ICefBrowserHandler {
 public:
  CLoginWnd();

  LPCTSTR GetWindowClassName() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;
  ~CLoginWnd() override;
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;

  // ICefBrowserHandler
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
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

  DUI_DECLARE_MESSAGE_MAP()

 private:
  CBrowserWnd* m_pBrowserWnd = nullptr;
  CWndUI* m_pWndUI = nullptr;
};
