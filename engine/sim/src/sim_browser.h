// The browser process's side of a sim browser: the browser and its host (one object), its
// frames, its native window and its navigations. Navigation work runs on the UI thread.
#pragma once

#include "include/cef_client.h"
#include "sim_engine.h"

#include <optional>
#include <set>

namespace korvane::sim {

class SimBrowser;

class SimFrame : public CefFrame {
 public:
  SimFrame(CefRefPtr<SimBrowser> browser, int64 id, int64 parent, const std::u16string& name);

  bool IsValid() override;
  void ViewSource() override;
  void LoadURL(const CefString& url) override;
  void LoadString(const CefString& string_val, const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;
  bool IsMain() override { return parent_ == 0; }
  bool IsFocused() override { return IsMain(); }
  CefString GetName() override { return name_; }
  int64 GetIdentifier() override { return id_; }
  CefRefPtr<CefFrame> GetParent() override;
  CefString GetURL() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }

  int64 ParentId() const { return parent_; }
  void Detach();  // its document is gone (engine lock held)

  // Engine lock held for all of these.
  std::u16string url;           // the address being loaded, else the document's
  std::u16string committedUrl;  // the document's address
  std::u16string text;          // what LoadString showed, empty for a page from the web
  uint64 generation = 0;        // of the frame's latest navigation
  bool loading = false;

 private:
  CefRefPtr<SimBrowser> browser_;
  const int64 id_;
  const int64 parent_;
  const std::u16string name_;
  bool valid_ = true;
  IMPLEMENT_REFCOUNTING(SimFrame);
};

struct LoadRequest {
  std::u16string url;
  cef_transition_type_t transition = TT_EXPLICIT;
  std::optional<std::u16string> text;   // LoadString
  std::optional<size_t> historyIndex;   // back and forward
  bool reload = false;
  bool ignoreCache = false;
};

class SimBrowser : public CefBrowser, public CefBrowserHost {
 public:
  SimBrowser(int id, CefRefPtr<CefClient> client, bool popup, HWND opener, CefRefPtr<CefRequestContext> context);

  // Creates the browser and its window on the UI thread; null when the window could not be made.
  static CefRefPtr<SimBrowser> Create(const CefWindowInfo& info, CefRefPtr<CefClient> client, const CefString& url,
                                      CefRefPtr<CefRequestContext> context, bool popup, HWND opener);
  static CefRefPtr<SimBrowser> Find(int id);

  // ---- CefBrowser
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
  CefRefPtr<CefFrame> GetMainFrame() override;
  CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
  CefRefPtr<CefFrame> GetFrame(int64 identifier) override;
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override;
  size_t GetFrameCount() override;
  void GetFrameIdentifiers(std::vector<int64>& identifiers) override;
  void GetFrameNames(std::vector<CefString>& names) override;
  bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) override;

  // ---- CefBrowserHost
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  void CloseBrowser(bool force_close) override;
  void SetFocus(bool focus) override {}
  CefWindowHandle GetWindowHandle() override;
  CefWindowHandle GetOpenerWindowHandle() override { return opener_; }
  CefRefPtr<CefClient> GetClient() override;
  CefRefPtr<CefRequestContext> GetRequestContext() override { return context_; }
  double GetZoomLevel() override;
  void SetZoomLevel(double zoomLevel) override;
  void StartDownload(const CefString& url) override;
  void Print() override;

  // ---- The engine's side (UI thread)
  void Load(CefRefPtr<SimFrame> frame, LoadRequest request);
  void ResumeHeld(int64 frameId, std::optional<std::pair<int, std::u16string>> failure);
  void OnWindowDestroyed();
  bool Closed();
  CefRefPtr<SimFrame> FrameById(int64 id);  // 0: the main frame
  std::vector<CefRefPtr<SimFrame>> Frames();
  // The client's handlers, null after the browser closed.
  CefRefPtr<CefClient> Client();
  // One of the client's handlers: ClientHandler(&CefClient::GetLoadHandler).
  template <typename Handler>
  CefRefPtr<Handler> ClientHandler(CefRefPtr<Handler> (CefClient::*getter)()) {
    auto client = Client();
    return client ? (client.get()->*getter)() : nullptr;
  }
  CefRefPtr<CefLoadHandler> LoadHandler();
  CefRefPtr<CefRequestHandler> RequestHandler();
  CefRefPtr<CefLifeSpanHandler> LifeSpanHandler();
  CefRefPtr<CefDisplayHandler> DisplayHandler();
  // Runs `work` on the UI thread: now when on it, else posted.
  void OnUi(std::function<void()> work);

 private:
  struct Held {
    CefRefPtr<SimFrame> frame;
    uint64 generation = 0;
    LoadRequest request;
    Page page;
  };
  void MoveInHistory(int offset);
  void ReloadMain(bool ignoreCache);
  bool Current(const CefRefPtr<SimFrame>& frame, uint64 generation);
  void Commit(CefRefPtr<SimFrame> frame, uint64 generation, const LoadRequest& request, const Page& page);
  void Fail(CefRefPtr<SimFrame> frame, uint64 generation, int code, const std::u16string& text,
            const std::u16string& url);
  void Abort(CefRefPtr<SimFrame> frame);
  void EndLoad(CefRefPtr<SimFrame> frame);
  void LoadingStateChanged(bool loading);
  void DetachChildren(int64 parent);
  Page Fetch(CefRefPtr<SimFrame> frame, CefRefPtr<CefRequest> request, const std::u16string& url);

  const int id_;
  const bool popup_;
  const HWND opener_;
  CefRefPtr<CefRequestContext> context_;
  // Engine lock held for these.
  CefRefPtr<CefClient> client_;
  HWND hwnd_ = nullptr;
  bool closed_ = false;
  CefRefPtr<SimFrame> main_;
  std::map<int64, CefRefPtr<SimFrame>> frames_;
  // The session history: an entry per main-frame document, and one per document a page sent a
  // sub-frame to (moving over it loads that frame alone).
  struct HistoryEntry {
    std::u16string url;  // the main frame's
    int64 frame = 0;     // a sub-frame's entry: the frame, its new and its previous address
    std::u16string frameUrl, previousFrameUrl;
  };
  std::vector<HistoryEntry> history_;
  size_t historyIndex_ = 0;
  std::map<int64, Held> held_;
  double zoom_ = 0;
  IMPLEMENT_REFCOUNTING(SimBrowser);
};

}  // namespace korvane::sim
