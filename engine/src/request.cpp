/*
 * Implements CEF requests and responses as plain field holders. Every request takes the next id
 * from a process-wide atomic counter, whether it comes from CefRequest::Create or from
 * CreateNavigationRequest. CreateNavigationRequest also fills the URL, resource type and
 * transition type, and uses the URL as the first party for cookies. Setters on a read-only request
 * are silently ignored.
 */
#include "include/cef_request.h"
#include "include/cef_response.h"

#include <engine/request_impl.h>

#include <atomic>

namespace {

// Starts at 1 and is shared by both factories, and the atomic increment keeps ids distinct across
// threads.
std::atomic<uint64> g_nextRequestId{1};

class Request : public CefRequest {
 public:
  bool IsReadOnly() override { return readOnly_; }
  CefString GetURL() override { return url_; }
  void SetURL(const CefString& url) override {
    if (!readOnly_) url_ = url;
  }
  CefString GetMethod() override { return method_; }
  void SetMethod(const CefString& method) override {
    if (!readOnly_) method_ = method;
  }
  // Assigns a copy of the headers, so changing the output map does not change the request.
  void GetHeaderMap(HeaderMap& headerMap) override { headerMap = headers_; }
  void SetHeaderMap(const HeaderMap& headerMap) override {
    if (!readOnly_) headers_ = headerMap;
  }
  CefString GetFirstPartyForCookies() override { return firstParty_; }
  void SetFirstPartyForCookies(const CefString& url) override {
    if (!readOnly_) firstParty_ = url;
  }
  cef_resource_type_t GetResourceType() override { return resourceType_; }
  cef_transition_type_t GetTransitionType() override { return transition_; }
  uint64 GetIdentifier() override { return id_; }

  // The fields are public so the factories in this file can fill them directly without going
  // through the read-only checks.
  CefString url_;
  // The defaults describe a GET main-frame request with an explicit transition.
  CefString method_ = "GET";
  HeaderMap headers_;
  CefString firstParty_;
  cef_resource_type_t resourceType_ = RT_MAIN_FRAME;
  cef_transition_type_t transition_ = TT_EXPLICIT;
  uint64 id_ = 0;
  bool readOnly_ = false;

 private:
  IMPLEMENT_REFCOUNTING(Request);
};

class Response : public CefResponse {
 public:
  // Responses are never read-only, so every setter takes effect.
  bool IsReadOnly() override { return false; }
  int GetStatus() override { return status_; }
  void SetStatus(int status) override { status_ = status; }
  CefString GetStatusText() override { return statusText_; }
  void SetStatusText(const CefString& statusText) override { statusText_ = statusText; }
  CefString GetMimeType() override { return mimeType_; }
  void SetMimeType(const CefString& mimeType) override { mimeType_ = mimeType; }
  // Header names match regardless of ASCII case after conversion to UTF-8, and the first match
  // wins, so "content-type" finds "Content-Type".
  CefString GetHeader(const CefString& name) override {
    std::string wanted = name.ToString();
    for (auto& [key, value] : headers_) {
      std::string k = key.ToString();
      if (k.size() == wanted.size() &&
          std::equal(k.begin(), k.end(), wanted.begin(), [](char a, char b) { return tolower(a) == tolower(b); }))
        return value;
    }
    return CefString();
  }
  void GetHeaderMap(HeaderMap& headerMap) override { headerMap = headers_; }
  void SetHeaderMap(const HeaderMap& headerMap) override { headers_ = headerMap; }

 private:
  int status_ = 0;
  CefString statusText_;
  CefString mimeType_;
  HeaderMap headers_;
  IMPLEMENT_REFCOUNTING(Response);
};

}  // namespace

CefRefPtr<CefRequest> CefRequest::Create() {
  CefRefPtr<Request> request = new Request();
  request->id_ = g_nextRequestId++;
  return request;
}

CefRefPtr<CefResponse> CefResponse::Create() { return new Response(); }

namespace korvane::engine {

CefRefPtr<CefRequest> CreateNavigationRequest(const CefString& url, cef_resource_type_t type,
                                              cef_transition_type_t transition) {
  CefRefPtr<Request> request = new Request();
  request->id_ = g_nextRequestId++;
  request->url_ = url;
  request->resourceType_ = type;
  request->transition_ = transition;
  request->firstParty_ = url;
  return request;
}

}  // namespace korvane::engine
