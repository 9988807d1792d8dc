// The framework control (layout tag "CefBrowser") that hosts one engine browser: it
// creates the browser's client handler, asks the engine for a browser as a child of its
// window, and keeps the browser's window on its rectangle and in step with its visibility.
#pragma once

#include "browser/BrowserHandler.h"
#include "browser/ICefBrowserHandler.h"

#include "include/base/cef_lock.h"
#include "include/cef_browser.h"

#include <UIlib.h>

class CCefBrowserUI : public DuiLib::CControlUI, public DuiLib::IMessageFilterUI {
 public:
  CCefBrowserUI();
  ~CCefBrowserUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;

  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  // The address the browser opens first; set before CreateBrowser.
  void SetURL(LPCTSTR url);
  // Asks the engine for the browser, whose events go to `sink`. Asynchronous: the browser
  // arrives through OnBrowserCreated. False when the engine refuses.
  bool CreateBrowser(ICefBrowserHandler* sink);
  // From the client handler, on the engine's UI thread. The control itself belongs to its
  // window's thread: it takes up the new browser there, from a message it posts itself.
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser);

  void Reload();
  void ReloadIgnoreCache();
  // Hands the close to the client handler, which destroys the browser's window on the
  // engine's UI thread; from then on no event reaches the sink.
  void CloseBrowser();

  CefRefPtr<CefBrowser> GetBrowser();

 private:
  // The browser's native window, null before the browser exists.
  HWND BrowserWindow();
  // On the window's thread once the browser exists: its window follows the control's
  // visibility, and the next layout puts it on the control's rectangle.
  void ShowCreatedBrowser();
  void ShowBrowserWindow(bool visible);

  CefRefPtr<CefBrowser> m_pBrowser;
  CefRefPtr<CBrowserHandler> m_pHandler;
  DuiLib::CDuiString m_sURL;
  // The browser arrives on the engine's UI thread and is read on the window's thread.
  base::Lock m_browserLock;
};
