// Cookie stores over WebKit's cookie managers. The global store is the one the browsers use
// (the engine context's website data); a store made with CreateManager has website data of
// its own. WebKit's calls run on the UI thread and answer there; completion callbacks run
// on the UI thread once WebKit has answered.
#include "webkit_engine.h"

#include "include/cef_cookie.h"

#include <libsoup/soup.h>

#include <condition_variable>
#include <memory>
#include <vector>

namespace korvane::webkit {

namespace {

// Takes a null callback too: SetStoragePath is handed nullptr from CreateManager.
void Complete(CefRefPtr<CefCompletionCallback> callback) {
  if (callback) callback->OnComplete();
}

std::string HostOf(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  std::string host = uri && g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  if (uri) g_uri_unref(uri);
  return host;
}

// Copies name, value, domain, path and the two flags; for the expiry only whether there is one is
// carried, as has_expires.
CefCookie ToCef(SoupCookie* cookie) {
  CefCookie result;
  CefString(&result.name) = std::string(soup_cookie_get_name(cookie));
  CefString(&result.value) = std::string(soup_cookie_get_value(cookie));
  CefString(&result.domain) = std::string(soup_cookie_get_domain(cookie));
  CefString(&result.path) = std::string(soup_cookie_get_path(cookie));
  result.secure = soup_cookie_get_secure(cookie);
  result.httponly = soup_cookie_get_http_only(cookie);
  result.has_expires = soup_cookie_get_expires(cookie) != nullptr;
  return result;
}

// Every cookie of the store, then `done` with them, on the UI thread.
using CookieList = std::vector<SoupCookie*>;  // owned; freed after `done`
// The std::function goes to the heap so the C callback can carry it, and the unique_ptr frees it
// when the answer comes. A failed fetch yields a null list and so an empty CookieList. The cookies
// are freed as soon as `done` returns, so `done` must copy any it keeps (soup_cookie_copy).
void FetchCookies(WebKitCookieManager* manager, std::function<void(const CookieList&)> done) {
  auto* call = new std::function<void(const CookieList&)>(std::move(done));
  webkit_cookie_manager_get_all_cookies(
      manager, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(const CookieList&)>> done(
            static_cast<std::function<void(const CookieList&)>*>(data));
        GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        CookieList cookies;
        for (GList* l = list; l; l = l->next) cookies.push_back(static_cast<SoupCookie*>(l->data));
        g_list_free(list);
        (*done)(cookies);
        for (SoupCookie* cookie : cookies) soup_cookie_free(cookie);
      },
      call);
}

// Deletes `cookies` one after another, then runs `done`.
void DeleteEach(WebKitCookieManager* manager, CookieList cookies, std::function<void()> done) {
  // An empty list runs `done` at once, on the caller's stack, before DeleteEach returns.
  if (cookies.empty()) {
    done();
    return;
  }
  // One delete at a time: each completion calls DeleteEach again with the rest. With three cookies
  // there are three chained calls, and `done` runs after the third completes.
  SoupCookie* first = cookies.front();
  cookies.erase(cookies.begin());
  struct Call {
    CookieList rest;
    std::function<void()> done;
  };
  auto* call = new Call{std::move(cookies), std::move(done)};
  webkit_cookie_manager_delete_cookie(
      manager, first, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        auto* manager = WEBKIT_COOKIE_MANAGER(source);
        webkit_cookie_manager_delete_cookie_finish(manager, result, nullptr);
        DeleteEach(manager, std::move(call->rest), std::move(call->done));
      },
      call);
  // DeleteEach owns the cookies it is given, so each is freed once its delete has been started.
  soup_cookie_free(first);
}

// A CefCookieManager over one website data manager, which it holds a reference to. Each method
// queues its work with OnUi and returns at once; results come back through callbacks on the UI
// thread, and a captured `self` keeps the object alive until then.
class WkCookieManager : public CefCookieManager {
 public:
  explicit WkCookieManager(WebKitWebsiteDataManager* data)
      : data_(WEBKIT_WEBSITE_DATA_MANAGER(g_object_ref(data))),
        manager_(webkit_website_data_manager_get_cookie_manager(data)) {}
  // The last reference may be dropped on any thread, so the data manager is released on the UI
  // thread.
  ~WkCookieManager() override {
    WebKitWebsiteDataManager* data = data_;
    OnUi([data] { g_object_unref(data); });
  }

  void SetSupportedSchemes(const std::vector<CefString>&, CefRefPtr<CefCompletionCallback> callback) override {
    OnUi([callback] { Complete(callback); });  // WebKit keeps cookies for http and https
  }

  // The visitor is given the index and the total. Cookies it marks for removal are copied because
  // FetchCookies frees its own list afterwards. Returning false from Visit stops the walk, but the
  // cookies already marked are still deleted.
  bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) override {
    if (!visitor) return false;
    CefRefPtr<WkCookieManager> self(this);
    OnUi([self, visitor] {
      FetchCookies(self->manager_, [self, visitor](const CookieList& cookies) {
        CookieList doomed;
        int total = static_cast<int>(cookies.size());
        for (int i = 0; i < total; ++i) {
          bool remove = false;
          bool more = visitor->Visit(ToCef(cookies[static_cast<size_t>(i)]), i, total, remove);
          if (remove) doomed.push_back(soup_cookie_copy(cookies[static_cast<size_t>(i)]));
          if (!more) break;
        }
        DeleteEach(self->manager_, std::move(doomed), [] {});
      });
    });
    return true;
  }

  // With no domain given, the URL's host is used, and with no path, "/"; with neither domain nor
  // host, nothing is set and false is returned. The -1 max-age makes a session cookie: the
  // CefCookie's expiry is not applied.
  bool SetCookie(const CefString& url, const CefCookie& cookie, CefRefPtr<CefCompletionCallback> callback) override {
    std::string address = url.ToString();
    std::string domain = CefString(&cookie.domain).ToString();
    if (domain.empty()) domain = HostOf(address);
    std::string path = CefString(&cookie.path).ToString();
    if (domain.empty()) return false;
    SoupCookie* made = soup_cookie_new(CefString(&cookie.name).ToString().c_str(),
                                       CefString(&cookie.value).ToString().c_str(), domain.c_str(),
                                       path.empty() ? "/" : path.c_str(), -1);
    soup_cookie_set_secure(made, cookie.secure);
    soup_cookie_set_http_only(made, cookie.httponly);
    CefRefPtr<WkCookieManager> self(this);
    // The cookie is made on the calling thread and freed on the UI thread once the add has been
    // started; the callback is completed when WebKit answers.
    OnUi([self, made, callback] {
      auto* held = new CefRefPtr<CefCompletionCallback>(callback);
      webkit_cookie_manager_add_cookie(
          self->manager_, made, nullptr,
          +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<CefRefPtr<CefCompletionCallback>> callback(static_cast<CefRefPtr<CefCompletionCallback>*>(data));
            webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            Complete(*callback);
          },
          held);
      soup_cookie_free(made);
    });
    return true;
  }

  // An empty URL matches every cookie, and an empty name matches every name, so both empty clears
  // the store. A URL that has no host is refused.
  bool DeleteCookies(const CefString& url, const CefString& cookie_name,
                     CefRefPtr<CefCompletionCallback> callback) override {
    std::string address = url.ToString(), name = cookie_name.ToString();
    std::string host = HostOf(address);
    if (!address.empty() && host.empty()) return false;
    CefRefPtr<WkCookieManager> self(this);
    OnUi([self, address, name, host, callback] {
      FetchCookies(self->manager_, [self, address, name, host, callback](const CookieList& cookies) {
        CookieList doomed;
        for (SoupCookie* cookie : cookies) {
          // A cookie of the host itself or of a domain the host belongs to.
          bool ofHost = address.empty() || soup_cookie_domain_matches(cookie, host.c_str());
          if (ofHost && (name.empty() || name == soup_cookie_get_name(cookie)))
            doomed.push_back(soup_cookie_copy(cookie));
        }
        DeleteEach(self->manager_, std::move(doomed), [callback] { Complete(callback); });
      });
    });
    return true;
  }

  // An empty path leaves the store where it is and still completes. Setting a path makes the store
  // folder/cookies.sqlite, and `persist_session_cookies` has no effect.
  bool SetStoragePath(const CefString& path, bool persist_session_cookies,
                      CefRefPtr<CefCompletionCallback> callback) override {
    std::string folder = path.ToString();
    CefRefPtr<WkCookieManager> self(this);
    OnUi([self, folder, callback] {
      if (!folder.empty()) {
        g_mkdir_with_parents(folder.c_str(), 0700);
        std::string file = folder + "/cookies.sqlite";
        webkit_cookie_manager_set_persistent_storage(self->manager_, file.c_str(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
      }
      Complete(callback);
    });
    return true;
  }

  bool FlushStore(CefRefPtr<CefCompletionCallback> callback) override {
    OnUi([callback] { Complete(callback); });  // WebKit writes its store as it goes
    return true;
  }

 private:
  WebKitWebsiteDataManager* data_;
  WebKitCookieManager* manager_;  // owned by data_
  IMPLEMENT_REFCOUNTING(WkCookieManager);
};

// Runs `make` on the UI thread and waits for its result when called from elsewhere.
CefRefPtr<CefCookieManager> MakeOnUi(std::function<CefRefPtr<CefCookieManager>()> make) {
  Engine& engine = Engine::Get();
  platform::GtkDisplay* display = nullptr;
  {
    std::lock_guard<std::mutex> lock(engine.mu);
    if (!engine.initialized) return nullptr;
    display = engine.display;
  }
  if (display->OnThread()) return make();
  std::mutex mu;
  std::condition_variable done;
  bool ready = false;
  CefRefPtr<CefCookieManager> result;
  OnUi([&] {
    CefRefPtr<CefCookieManager> made = make();
    // `result` and `ready` are set under the mutex so the waiting thread sees both together.
    std::lock_guard<std::mutex> lock(mu);
    result = made;
    ready = true;
    done.notify_one();
  });
  std::unique_lock<std::mutex> lock(mu);
  done.wait(lock, [&] { return ready; });
  return result;
}

}  // namespace

}  // namespace korvane::webkit

using namespace korvane::webkit;

// Each call makes a new wrapper over the context's shared data manager, so every one sees the same
// cookies. The callback completes on the UI thread before the manager is returned.
CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(CefRefPtr<CefCompletionCallback> callback) {
  return MakeOnUi([callback]() -> CefRefPtr<CefCookieManager> {
    Engine& engine = Engine::Get();
    CefRefPtr<CefCookieManager> manager =
        new WkCookieManager(webkit_web_context_get_website_data_manager(engine.context));
    Complete(callback);
    return manager;
  });
}

// A relative `path` is taken inside the engine's cache folder, so the client's wipe of that
// folder takes the store with it; an empty one keeps the store in memory. WebKit's store
// keeps only cookies with an expiry date on disk, whatever `persist_session_cookies` says.
CefRefPtr<CefCookieManager> CefCookieManager::CreateManager(const CefString& path, bool persist_session_cookies,
                                                           CefRefPtr<CefCompletionCallback> callback) {
  std::string folder = path.ToString();
  return MakeOnUi([folder, persist_session_cookies, callback]() -> CefRefPtr<CefCookieManager> {
    Engine& engine = Engine::Get();
    std::string place = folder;
    // A relative path with no cache folder falls back to memory; with cache folder "/c", "cookies"
    // becomes "/c/cookies".
    if (!place.empty() && !g_path_is_absolute(place.c_str())) {
      if (engine.cachePath.empty()) place.clear();
      else place = engine.cachePath + "/" + place;
    }
    WebKitWebsiteDataManager* data =
        place.empty() ? webkit_website_data_manager_new_ephemeral()
                      : webkit_website_data_manager_new("base-data-directory", place.c_str(), "base-cache-directory",
                                                        place.c_str(), nullptr);
    // The wrapper takes its own reference, so the one from creation is dropped.
    CefRefPtr<WkCookieManager> manager = new WkCookieManager(data);
    g_object_unref(data);
    // Puts cookies.sqlite in the same folder; SetStoragePath queues this on the UI thread again,
    // so it happens after this function returns.
    if (!place.empty()) manager->SetStoragePath(place, persist_session_cookies, nullptr);
    Complete(callback);
    return manager;
  });
}
