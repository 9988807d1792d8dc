// A browser over one WebKitWebView, in a child window of the platform owned by the UI
// thread. Calls from other threads are carried to the UI thread; what they read back is
// kept here under a lock.
#pragma once

#include "webkit_channel.h"
#include "webkit_engine.h"
#include "webkit_frame.h"
#include "webkit_load_gate.h"

#include "include/cef_frame.h"

#include <atomic>
#include <set>

namespace korvane::webkit {

class WkBrowser;

// The client's handler that `getter` returns; none without a client.
template <typename Handler>
CefRefPtr<Handler> HandlerOf(CefRefPtr<CefClient> client, CefRefPtr<Handler> (CefClient::*getter)()) {
  return client ? (client.get()->*getter)() : nullptr;
}

// The "context-menu" signal's work: the client shapes the menu WebKit shows.
gboolean ShowContextMenu(WkBrowser* browser, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult* hit);

class WkBrowser : public CefBrowser, public CefBrowserHost, private LoadStartGate::Delegate {
 public:
  WkBrowser(int id, CefRefPtr<CefClient> client);

  // UI thread: makes the view and the window, reports the browser and starts the load.
  bool Open(const CefWindowInfo& info, const std::u16string& url);
  // UI thread: a popup the page at `opener` opens; WebKit loads it into the view returned.
  WebKitWebView* OpenPopup(const CefWindowInfo& info, WebKitWebView* opener);
  // UI thread: a popup's window was resized; its view follows.
  void FitContent();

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
  bool IsPopup() override { return popup_; }
  bool HasDocument() override;
  CefRefPtr<CefFrame> GetMainFrame() override { return frame_; }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return frame_; }
  CefRefPtr<CefFrame> GetFrame(int64 identifier) override;
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override;
  size_t GetFrameCount() override;
  void GetFrameIdentifiers(std::vector<int64>& identifiers) override;
  void GetFrameNames(std::vector<CefString>& names) override;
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
  // A message from the page's web process (the engine's channel or a WebKit user message).
  // A question (a frame's new document) is answered once the client has seen its load start.
  void OnPageMessage(const char* name, GVariant* parameters, ChannelQuestion question = {});
  // A message to the page's web process: the client's, or one for the engine's part there.
  void SendToPage(const std::string& name, CefRefPtr<CefListValue> args);
  // The browser's window is being destroyed: the view goes and the client hears last.
  void Closed();

  std::u16string Url();
  // Ends the web process `via` runs in, which does not answer. Its pages load again, but those
  // on screen show the engine's notice when `shownPagesStuck` (see there). UI thread.
  static void EndWebProcess(WebKitWebView* via, bool shownPagesStuck);
  // The engine's question to the page's process has its answer, or its wait ended. UI thread.
  void Answered();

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
  static gboolean OnEnterFullscreen(WebKitWebView* view, WkBrowser* self);
  static gboolean OnLeaveFullscreen(WebKitWebView* view, WkBrowser* self);
  void FillScreen(bool fill);
  static GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, WkBrowser* self);
  static void OnResourceLoadStarted(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                                    WkBrowser* self);

  // Sub-frames, from the extension's reports.
  void OnInternalMessage(const std::string& name, CefRefPtr<CefListValue> args, ChannelQuestion question);
  // The main frame's new document, reported by the extension before any of its scripts runs.
  void OnMainDocument(int64 id, ChannelQuestion question);
  // LoadStartGate::Delegate
  void ReportLoadStart(CefRefPtr<CefFrame> frame, cef_transition_type_t transition) override;
  void Answer(ChannelQuestion question, guint8 answer) override;
  int HistoryLength() override;
  void Remind(bool on) override;
  CefRefPtr<WkFrame> SubFrame(int64 id, bool create);
  void ForgetSubFrames();

  // A page that stops answering (webkit_stuck_page.cpp). Every browser's page runs in one web
  // process, so a page stuck in a script would take the others with it.
  void WatchAnswers();
  void StopWatchingAnswers();
  static gboolean OnQuestionTime(gpointer self);
  static void OnAnswering(WebKitWebView* view, GParamSpec*, WkBrowser* self);
  static gboolean OnUnansweredTooLong(gpointer self);
  // At close: a page that does not answer ends its process; one that may, is asked through a
  // page that stays in that process.
  void EndProcessIfStuck();
  // How this browser's process ended when the engine ended it, and what its page does then.
  enum class ProcessEnd { kNone, kStuck, kBystander };
  ProcessEnd TakeProcessEnd();

  static void OnScriptClose(WebKitWebView* view, WkBrowser* self);
  static void OnHistoryChanged(WebKitBackForwardList* list, WebKitBackForwardListItem*, gpointer, WkBrowser* self);

  bool Attach(const CefWindowInfo& info, WebKitWebView* view);
  void SetLoading(bool loading);
  // The next load the view starts is the application's, to `url` with `transition`.
  void ExpectLoad(const std::u16string& url, cef_transition_type_t transition);
  void ReloadPage(bool bypassCache);
  void SetUrl(const std::u16string& url);

  const int id_;
  std::atomic<bool> popup_ = false;
  CefRefPtr<CefClient> client_;
  CefRefPtr<WkFrame> frame_;

  std::mutex mu_;
  HWND hwnd_ = nullptr;
  HWND content_ = nullptr;  // the window the view fills: hwnd_ itself, or a popup's child
  std::u16string url_;
  bool loading_ = false;
  bool canGoBack_ = false;
  bool canGoForward_ = false;
  bool committed_ = false;
  std::map<int64, CefRefPtr<WkFrame>> subFrames_;

  // UI thread only.
  WebKitWebView* view_ = nullptr;
  std::u16string pendingUrl_;  // the address the navigation being decided goes to
  cef_transition_type_t pendingTransition_ = TT_EXPLICIT;
  bool pendingFromPage_ = false;
  bool mainLoadFailed_ = false;  // the load under way was reported failed: it has no end of its own
  std::set<std::string> frameNavigations_;        // addresses frames were sent to, until their load starts
  std::map<std::string, int> subFrameStatus_;     // HTTP status of sub-frame documents, by address
  LoadStartGate gate_{this, frame_};
  guint gateReminder_ = 0;
  bool stoppedPage_ = false;    // the engine's page for a dead web process is shown
  guint unansweredTimer_ = 0;   // runs while WebKit finds the page's process not answering
  guint questionTimer_ = 0;     // the engine's own questions to the page's process
  bool questionOpen_ = false;   // one is waiting for its answer
  ProcessEnd processEnd_ = ProcessEnd::kNone;

  IMPLEMENT_REFCOUNTING(WkBrowser);
};

// A page's message on the engine's channel reaches the browser that shows the page.
void DeliverPageMessage(guint64 page, const char* name, GVariant* parameters, ChannelQuestion question);

}  // namespace korvane::webkit
