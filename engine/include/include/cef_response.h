// A web response, as a resource handler produces it.
#pragma once

#include "include/cef_base.h"
#include "include/internal/cef_types.h"

#include <map>

// Headers are a multimap, so one name may carry several values. In the sim's Fetch, a status of 0
// from GetStatus is read as 200.
class CefResponse : public virtual CefBase {
 public:
  typedef std::multimap<CefString, CefString> HeaderMap;

  // Create gives a fresh response that a resource handler fills in GetResponseHeaders.
  static CefRefPtr<CefResponse> Create();

  virtual bool IsReadOnly() = 0;
  virtual int GetStatus() = 0;
  virtual void SetStatus(int status) = 0;
  virtual CefString GetStatusText() = 0;
  virtual void SetStatusText(const CefString& statusText) = 0;
  virtual CefString GetMimeType() = 0;
  virtual void SetMimeType(const CefString& mimeType) = 0;
  virtual CefString GetHeader(const CefString& name) = 0;
  virtual void GetHeaderMap(HeaderMap& headerMap) = 0;
  virtual void SetHeaderMap(const HeaderMap& headerMap) = 0;
};
