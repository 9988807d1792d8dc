// Request contexts and cookie stores of the sim engine.
#include "include/cef_cookie.h"
#include "include/cef_request_context.h"
#include "sim_engine.h"

#include <vector>

namespace korvane::sim {

namespace {

// Queues OnComplete on the engine's ui thread instead of calling it here, so the caller returns
// before the callback runs; a null callback is skipped.
void Complete(CefRefPtr<CefCompletionCallback> callback) {
  if (callback) Engine::Get().ui.Post([callback] { callback->OnComplete(); });
}

std::u16string HostOf(const std::u16string& url) {
  size_t start = url.find(u"://");
  start = start == std::u16string::npos ? 0 : start + 3;
  size_t end = url.find_first_of(u"/:?#", start);
  return url.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
}

// An in-memory store; its path is where a real engine would keep it.
class CookieManager : public CefCookieManager {
 public:
  CookieManager(const CefString& path, bool persist) : path_(path), persist_(persist) {}

  void SetSupportedSchemes(const std::vector<CefString>& schemes, CefRefPtr<CefCompletionCallback> callback) override {
    Complete(callback);
  }
  // Visits a copy taken under the lock, so the visitor may call back into this manager; removals
  // go to the live list through Erase, and a false return from Visit stops only after that
  // cookie's removal is applied.
  bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) override {
    if (!visitor) return false;
    std::vector<CefCookie> cookies;
    {
      std::lock_guard<std::mutex> lock(mu_);
      cookies = cookies_;
    }
    int total = static_cast<int>(cookies.size());
    for (int i = 0; i < total; ++i) {
      bool remove = false;
      bool more = visitor->Visit(cookies[static_cast<size_t>(i)], i, total, remove);
      if (remove) Erase(cookies[static_cast<size_t>(i)]);
      if (!more) break;
    }
    return true;
  }
  // Fills a missing domain from the url's host and a missing path with "/", then drops any stored
  // cookie with the same name, domain and path, so each such triple is held once.
  bool SetCookie(const CefString& url, const CefCookie& cookie, CefRefPtr<CefCompletionCallback> callback) override {
    CefCookie stored = cookie;
    if (CefString(&stored.domain).empty()) CefString(&stored.domain) = HostOf(url.ToString16());
    if (CefString(&stored.path).empty()) CefString(&stored.path) = u"/";
    Erase(stored);
    {
      std::lock_guard<std::mutex> lock(mu_);
      cookies_.push_back(stored);
    }
    Complete(callback);
    return true;
  }
  // An empty url matches every domain and an empty name every name, so both empty clears the
  // store; otherwise the domain must equal the url's host exactly.
  bool DeleteCookies(const CefString& url, const CefString& cookie_name,
                     CefRefPtr<CefCompletionCallback> callback) override {
    std::u16string host = HostOf(url.ToString16());
    {
      std::lock_guard<std::mutex> lock(mu_);
      std::erase_if(cookies_, [&](CefCookie& c) {
        return (url.empty() || CefString(&c.domain).ToString16() == host) &&
               (cookie_name.empty() || CefString(&c.name) == cookie_name);
      });
    }
    Complete(callback);
    return true;
  }
  // Only records the path and flag; cookies already held stay in memory unchanged.
  bool SetStoragePath(const CefString& path, bool persist_session_cookies,
                      CefRefPtr<CefCompletionCallback> callback) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      path_ = path;
      persist_ = persist_session_cookies;
    }
    Complete(callback);
    return true;
  }
  // Nothing is written anywhere; the callback still completes.
  bool FlushStore(CefRefPtr<CefCompletionCallback> callback) override {
    Complete(callback);
    return true;
  }

 private:
  // Matches on name, domain and path only; the value and other fields play no part.
  void Erase(const CefCookie& cookie) {
    std::lock_guard<std::mutex> lock(mu_);
    std::erase_if(cookies_, [&](CefCookie& c) {
      return CefString(&c.name) == CefString(&cookie.name) && CefString(&c.domain) == CefString(&cookie.domain) &&
             CefString(&c.path) == CefString(&cookie.path);
    });
  }

  std::mutex mu_;
  CefString path_;
  bool persist_;
  std::vector<CefCookie> cookies_;
  IMPLEMENT_REFCOUNTING(CookieManager);
};

// A request context with its own in-memory cookie manager, created at the cache path without
// session persistence; a handler's manager takes precedence when the handler supplies one.
class RequestContext : public CefRequestContext {
 public:
  RequestContext(bool global, const CefString& cachePath, CefRefPtr<CefRequestContextHandler> handler)
      : global_(global), cachePath_(cachePath), handler_(handler), cookies_(new CookieManager(cachePath, false)) {}

  bool IsSame(CefRefPtr<CefRequestContext> other) override { return other.get() == this; }
  bool IsGlobal() override { return global_; }
  CefRefPtr<CefRequestContextHandler> GetHandler() override { return handler_; }
  // The global context reads the engine settings' cache path under the engine lock on every call,
  // so later changes show; other contexts return the path they were created with.
  CefString GetCachePath() override {
    if (!global_) return cachePath_;
    std::lock_guard<std::recursive_mutex> lock(Engine::Get().mu);
    return CefString(&Engine::Get().settings.cache_path);
  }
  CefRefPtr<CefCookieManager> GetDefaultCookieManager(CefRefPtr<CefCompletionCallback> callback) override {
    // The callback completes before the manager is chosen, even when the handler's manager is
    // returned.
    Complete(callback);
    if (handler_)
      if (auto manager = handler_->GetCookieManager()) return manager;
    return cookies_;
  }

 private:
  bool global_;
  CefString cachePath_;
  CefRefPtr<CefRequestContextHandler> handler_;
  CefRefPtr<CefCookieManager> cookies_;
  IMPLEMENT_REFCOUNTING(RequestContext);
};

}  // namespace

}  // namespace korvane::sim

using namespace korvane::sim;

CefRefPtr<CefRequestContext> CefRequestContext::GetGlobalContext() {
  // The pointed-to smart pointer is never destroyed at exit, so the global context outlives static
  // destruction; the local static is built once, on the first call.
  static CefRefPtr<CefRequestContext>* global = new CefRefPtr<CefRequestContext>(new RequestContext(true, {}, nullptr));
  return *global;
}

CefRefPtr<CefRequestContext> CefRequestContext::CreateContext(const CefRequestContextSettings& settings,
                                                              CefRefPtr<CefRequestContextHandler> handler) {
  // Every call makes a distinct non-global context that keeps the settings' cache path.
  return new RequestContext(false, CefString(&settings.cache_path), handler);
}

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(CefRefPtr<CefCompletionCallback> callback) {
  // The global context has no handler, so this is always that context's own in-memory store.
  return CefRequestContext::GetGlobalContext()->GetDefaultCookieManager(callback);
}

CefRefPtr<CefCookieManager> CefCookieManager::CreateManager(const CefString& path, bool persist_session_cookies,
                                                            CefRefPtr<CefCompletionCallback> callback) {
  // Independent of any request context, with an empty store of its own.
  CefRefPtr<CefCookieManager> manager = new CookieManager(path, persist_session_cookies);
  Complete(callback);
  return manager;
}
