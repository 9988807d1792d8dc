// Requests of a browser: navigations, resources, external protocols, the renderer's death.
#pragma once

#include "include/cef_browser.h"
#include "include/cef_request.h"
#include "include/cef_resource_handler.h"
#include "include/cef_response.h"

// Every method here has a default body that does nothing or lets things go on, so a client
// overrides only what it needs. The sim browser reaches this handler through its client's
// GetRequestHandler.
class CefRequestHandler : public virtual CefBase {
 public:
  // Short names for the C enums, so overrides can spell their parameters without the cef_ prefix.
  typedef cef_return_value_t ReturnValue;
  typedef cef_termination_status_t TerminationStatus;
  typedef cef_urlrequest_status_t URLRequestStatus;
  typedef cef_window_open_disposition_t WindowOpenDisposition;

  // True cancels the navigation.
  virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                              bool is_redirect) {
    return false;
  }
  // The default declines with false and leaves the target and disposition untouched.
  virtual bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                const CefString& target_url, WindowOpenDisposition target_disposition,
                                bool user_gesture) {
    return false;
  }
  // RV_CONTINUE goes on, RV_CANCEL stops the request, RV_CONTINUE_ASYNC waits for callback.
  virtual ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                           CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback) {
    // In the sim's Load, RV_CONTINUE resumes the load at once. RV_CONTINUE_ASYNC leaves it waiting
    // on the callback. Any other answer ends the load as ERR_ABORTED.
    return RV_CONTINUE;
  }
  virtual CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                           CefRefPtr<CefRequest> request) {
    // Null serves no custom response, and the sim then answers from the pages the driver added.
    // Unknown addresses get an empty page with status 200.
    return nullptr;
  }
  // new_url is a non-const reference. The default leaves it as it came.
  virtual void OnResourceRedirect(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefRequest> request, CefString& new_url) {}
  // The default returns false and leaves request and response unchanged.
  virtual bool OnResourceResponse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response) {
    return false;
  }
  // received_content_length is 64-bit, so bodies over 2 GB fit.
  virtual void OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response,
                                      URLRequestStatus status, int64 received_content_length) {}
  // The default returns false without touching callback.
  virtual bool OnQuotaRequest(CefRefPtr<CefBrowser> browser, const CefString& origin_url, int64 new_size,
                              CefRefPtr<CefRequestCallback> callback) {
    return false;
  }
  // An address of a scheme the engine cannot load. Set allow_os_execution to hand it to
  // the system's handler for that scheme.
  virtual void OnProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url, bool& allow_os_execution) {}
  // These three notifications default to doing nothing, so a client that ignores plugin crashes or
  // renderer deaths needs no override.
  virtual void OnPluginCrashed(CefRefPtr<CefBrowser> browser, const CefString& plugin_path) {}
  virtual void OnRenderViewReady(CefRefPtr<CefBrowser> browser) {}
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) {}
};
