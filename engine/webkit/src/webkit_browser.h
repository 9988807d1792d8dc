// A browser over one WebKitWebView, in a child window of the platform owned by the UI
// thread. Calls from other threads are carried to the UI thread; what they read back is
// kept here under a lock.
#pragma once

#include "webkit_engine.h"

#include "include/cef_frame.h"

namespace korvane::webkit {

class WkBrowser;

// The "context-menu" signal's work: the client shapes the menu WebKit shows.
gboolean ShowContextMenu(WkBrowser* browser, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult* hit);

// The main frame (this engine reports the main frame's loads).
class WkFrame : public CefFrame {
 public:
  explicit WkFrame(WkBrowser* browser) : browser_(browser) {}

  bool IsValid() override;
  void ViewSource() override {}
  void LoadURL(const CefString& url) override;
  void LoadString(const CefString& string_val, const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;
  bool IsMain() override { return true; }
  bool IsFocused() override { return true; }
  CefString GetName() override { return CefString(); }
  int64 GetIdentifier() override { return 1; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefString GetURL() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }  // renderer side only

  void Forget() { browser_ = nullptr; }

 private:
  WkBrowser* browser_;  // cleared when the browser closes
  IMPLEMENT_REFCOUNTING(WkFrame);
};

class WkBrowser : public CefBrowser, public CefBrowserHost {
 public:
  WkBrowser(int id, CefRefPtr<CefClient> client);

  // UI thread: makes the view and the window, reports the browser and starts the load.
  bool Open(const CefWindowInfo& info, const std::u16string& url);

  // CefBrowser
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  bool CanGoBack() override;
  void GoBack() override;
  bool CanGoForward() override;
  void GoForward() override;
  bool IsLoading() override;
  void Reload() override;
  void ReloadIgnoreCache() override;
  void StopLoad() override;
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == static_cast<CefBrowser*>(this); }
  bool IsPopup() override { return false; }
  bool HasDocument() override;
  CefRefPtr<CefFrame> GetMainFrame() override { return frame_; }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return frame_; }
  CefRefPtr<CefFrame> GetFrame(int64 identifier) override { return identifier == 1 ? frame_ : nullptr; }
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override { return name.empty() ? frame_ : nullptr; }
  size_t GetFrameCount() override { return 1; }
  void GetFrameIdentifiers(std::vector<int64>& identifiers) override { identifiers = {1}; }
  void GetFrameNames(std::vector<CefString>& names) override { names = {CefString()}; }
  bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) override;

  // CefBrowserHost
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  void CloseBrowser(bool force_close) override;
  void SetFocus(bool focus) override;
  CefWindowHandle GetWindowHandle() override;
  CefWindowHandle GetOpenerWindowHandle() override { return nullptr; }
  CefRefPtr<CefClient> GetClient() override { return client_; }
  CefRefPtr<CefRequestContext> GetRequestContext() override { return nullptr; }
  double GetZoomLevel() override { return 0; }
  void SetZoomLevel(double) override {}
  void StartDownload(const CefString& url) override;
  void Print() override {}

  // UI thread.
  WebKitWebView* View() const { return view_; }
  void LoadUri(const std::u16string& url);
  void LoadHtml(const std::string& html, const std::u16string& url);
  void RunScript(const std::string& code, const std::string& url);
  // The browser's window is being destroyed: the view goes and the client hears last.
  void Closed();

  std::u16string Url();

 private:
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, WkBrowser* self);
  static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* error,
                               WkBrowser* self);
  static void OnTitle(WebKitWebView* view, GParamSpec*, WkBrowser* self);
  static void OnUri(WebKitWebView* view, GParamSpec*, WkBrowser* self);
  static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 WkBrowser* self);
  static gboolean OnContextMenu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                WebKitHitTestResult* hit, WkBrowser* self);
  static void OnProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, WkBrowser* self);
  static gboolean OnUserMessage(WebKitWebView* view, WebKitUserMessage* message, WkBrowser* self);
  static GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, WkBrowser* self);

  void SetLoading(bool loading);
  // The next load the view starts is the application's, to `url` with `transition`.
  void ExpectLoad(const std::u16string& url, cef_transition_type_t transition);
  void ReloadPage(bool bypassCache);
  void SetUrl(const std::u16string& url);

  const int id_;
  CefRefPtr<CefClient> client_;
  CefRefPtr<WkFrame> frame_;

  std::mutex mu_;
  HWND hwnd_ = nullptr;
  std::u16string url_;
  bool loading_ = false;
  bool canGoBack_ = false;
  bool canGoForward_ = false;
  bool committed_ = false;

  // UI thread only.
  WebKitWebView* view_ = nullptr;
  std::u16string pendingUrl_;  // the address the navigation being decided goes to
  cef_transition_type_t pendingTransition_ = TT_EXPLICIT;
  bool pendingFromPage_ = false;

  IMPLEMENT_REFCOUNTING(WkBrowser);
};

}  // namespace korvane::webkit
