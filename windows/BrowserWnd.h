// The captionless popup that hosts one page for the login and game windows. Its layout is
// a single browser control; its owner keeps it over a "Wnd" placeholder. It deletes itself
// after its final message.
#pragma once

#include "browser/CefBrowserUI.h"
#include "browser/ICefBrowserHandler.h"

#include <UIlib.h>

class CBrowserWnd : public DuiLib::WindowImplBase, public ICefBrowserHandler {
 public:
  CBrowserWnd();

  // The start address, the sink of the page's events (null: this window's own) and whether
  // SetMaximized may act. Called once, before Create.
  void SetParams(LPCTSTR url, ICefBrowserHandler* sink, bool mayMaximize);
  // Reloads the page, bypassing the cache or not; nothing before the browser exists.
  void ReloadPage(bool ignoreCache);
  // Maximises or restores this window, when SetParams allowed it.
  void SetMaximized(bool maximize);

  // ICefBrowserHandler: popups are cancelled, address and title ignored.
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                     const CefString& target_frame_name, cef_window_open_disposition_t target_disposition,
                     bool user_gesture, const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     bool* no_javascript_access) override;
  void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) override;
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;

 protected:
  LPCTSTR GetWindowClassName() const override;
  void OnFinalMessage(HWND hWnd) override;
  ~CBrowserWnd() override;
  void InitWindow() override;
  DuiLib::CDuiString GetSkinFile() override;
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

 private:
  DuiLib::CDuiString m_sURL;
  ICefBrowserHandler* m_pSink = nullptr;
  bool m_bMayMaximize = false;
  CCefBrowserUI* m_pBrowserUI = nullptr;
};
