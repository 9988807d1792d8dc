// A browser's birth, popups and death.
#pragma once

#include "include/cef_browser.h"

class CefClient;

class CefLifeSpanHandler : public virtual CefBase {
 public:
  typedef cef_window_open_disposition_t WindowOpenDisposition;

  // A page asks for a new window. Return true to cancel it; false lets the engine open a
  // popup browser with windowInfo, client and settings as this call leaves them.
  virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                             const CefString& target_frame_name, WindowOpenDisposition target_disposition,
                             bool user_gesture, const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                             CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                             bool* no_javascript_access) {
    return false;
  }
  virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) {}
  // Asked while the browser closes; false lets the engine destroy its window.
  virtual bool DoClose(CefRefPtr<CefBrowser> browser) { return false; }
  // The last call for this browser; the engine then drops its reference to the client.
  virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) {}
};
