// The browser events a window receives: a sink with the names and signatures of the engine
// callbacks it forwards. Every operation has a default body, so a window overrides only the
// events it cares about. The browser's client handler calls them on the engine's UI thread.
#pragma once

#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_process_message.h"

class ICefBrowserHandler {
 public:
  // True cancels the popup (the default); false lets the engine open it with the window
  // info, client and settings as the sink left them.
  virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                             const CefString& target_frame_name, cef_window_open_disposition_t target_disposition,
                             bool user_gesture, const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                             CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                             bool* no_javascript_access) {
    return true;
  }
  virtual void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) {}
  virtual void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {}
  virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           cef_transition_type_t transition_type) {}
  virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {}
  // True: handled.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                        CefRefPtr<CefProcessMessage> message) {
    return false;
  }

 protected:
  // Never deleted through this interface.
  ~ICefBrowserHandler() = default;
};
