// Lets an application choose the cookie manager of a request context.
#pragma once

#include "include/cef_cookie.h"

class CefRequestContextHandler : public virtual CefBase {
 public:
  virtual CefRefPtr<CefCookieManager> GetCookieManager() { return nullptr; }
};
