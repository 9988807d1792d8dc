// Cookie stores.
#pragma once

#include "include/cef_callback.h"

#include <vector>

class CefCookieVisitor;

class CefCookieManager : public virtual CefBase {
 public:
  // The store of the global request context.
  static CefRefPtr<CefCookieManager> GetGlobalManager(CefRefPtr<CefCompletionCallback> callback);
  // A store of its own, kept under `path` (in memory when empty). `callback` runs on the
  // UI thread once the store is ready.
  static CefRefPtr<CefCookieManager> CreateManager(const CefString& path, bool persist_session_cookies,
                                                   CefRefPtr<CefCompletionCallback> callback);

  virtual void SetSupportedSchemes(const std::vector<CefString>& schemes, CefRefPtr<CefCompletionCallback> callback) = 0;
  virtual bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) = 0;
  virtual bool SetCookie(const CefString& url, const CefCookie& cookie, CefRefPtr<CefCompletionCallback> callback) = 0;
  // An empty url deletes every cookie; an empty name every cookie of the url's host.
  virtual bool DeleteCookies(const CefString& url, const CefString& cookie_name,
                             CefRefPtr<CefCompletionCallback> callback) = 0;
  virtual bool SetStoragePath(const CefString& path, bool persist_session_cookies,
                              CefRefPtr<CefCompletionCallback> callback) = 0;
  virtual bool FlushStore(CefRefPtr<CefCompletionCallback> callback) = 0;
};

class CefCookieVisitor : public virtual CefBase {
 public:
  // Return false to stop visiting; set deleteCookie to delete the one visited.
  virtual bool Visit(const CefCookie& cookie, int count, int total, bool& deleteCookie) = 0;
};
