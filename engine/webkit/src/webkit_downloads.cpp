// Downloads of the WebKitGTK engine: WebKit's download becomes a CefDownloadItem; the
// client's OnBeforeDownload decides the place (the save dialog when asked) and
// OnDownloadUpdated follows progress, completion and cancellation.
#include "webkit_browser.h"
#include "webkit_engine.h"

#include "include/cef_download_handler.h"

#include <commdlg.h>

namespace korvane::webkit {

namespace {


class DownloadItem : public CefDownloadItem {
 public:
  enum class State { Waiting, InProgress, Complete, Canceled };

  DownloadItem(uint32 id, WebKitDownload* download) : id_(id), download_(WEBKIT_DOWNLOAD(g_object_ref(download))) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    url_ = Wide(webkit_uri_request_get_uri(request));
  }
  ~DownloadItem() override { g_object_unref(download_); }

  bool IsValid() override { return true; }
  bool IsInProgress() override { return state == State::InProgress; }
  bool IsComplete() override { return state == State::Complete; }
  bool IsCanceled() override { return state == State::Canceled; }
  int64 GetCurrentSpeed() override { return 0; }
  int GetPercentComplete() override {
    int64 total = GetTotalBytes();
    return total > 0 ? static_cast<int>(GetReceivedBytes() * 100 / total) : -1;
  }
  int64 GetTotalBytes() override {
    WebKitURIResponse* response = webkit_download_get_response(download_);
    return response ? static_cast<int64>(webkit_uri_response_get_content_length(response)) : -1;
  }
  int64 GetReceivedBytes() override { return static_cast<int64>(webkit_download_get_received_data_length(download_)); }
  CefString GetFullPath() override { return fullPath; }
  uint32 GetId() override { return id_; }
  CefString GetURL() override { return url_; }
  CefString GetOriginalUrl() override { return url_; }
  CefString GetSuggestedFileName() override { return suggested; }
  CefString GetContentDisposition() override { return CefString(); }
  CefString GetMimeType() override {
    WebKitURIResponse* response = webkit_download_get_response(download_);
    const char* mime = response ? webkit_uri_response_get_mime_type(response) : nullptr;
    return std::string(mime ? mime : "");
  }

  WebKitDownload* Raw() const { return download_; }

  State state = State::Waiting;
  std::u16string fullPath;
  std::u16string suggested;
  CefRefPtr<WkBrowser> browser;

 private:
  uint32 id_;
  WebKitDownload* download_;
  std::u16string url_;
  IMPLEMENT_REFCOUNTING(DownloadItem);
};

// The client's answer to OnBeforeDownload, taken while it runs.
class BeforeDownloadCallback : public CefBeforeDownloadCallback {
 public:
  void Continue(const CefString& download_path, bool show_dialog) override {
    if (answered) return;
    answered = true;
    path = download_path.ToString16();
    showDialog = show_dialog;
  }
  bool answered = false;
  std::u16string path;
  bool showDialog = false;
  IMPLEMENT_REFCOUNTING(BeforeDownloadCallback);
};

class ItemCallback : public CefDownloadItemCallback {
 public:
  explicit ItemCallback(CefRefPtr<DownloadItem> item) : item_(item) {}
  void Cancel() override {
    CefRefPtr<DownloadItem> item = item_;
    OnUi([item] { webkit_download_cancel(item->Raw()); });
  }
  void Pause() override {}   // WebKit downloads do not pause
  void Resume() override {}

 private:
  CefRefPtr<DownloadItem> item_;
  IMPLEMENT_REFCOUNTING(ItemCallback);
};

uint32 g_nextDownload = 1;  // UI thread

void Updated(CefRefPtr<DownloadItem> item) {
  CefRefPtr<CefClient> client = item->browser ? item->browser->GetClient() : nullptr;
  CefRefPtr<CefDownloadHandler> handler = client ? client->GetDownloadHandler() : nullptr;
  if (handler) handler->OnDownloadUpdated(item->browser, item, new ItemCallback(item));
}

CefRefPtr<WkBrowser> BrowserOfView(WebKitWebView* view) {
  Engine& engine = Engine::Get();
  std::lock_guard<std::mutex> lock(engine.mu);
  for (auto& [id, browser] : engine.browsers)
    if (browser->View() == view) return browser;
  return nullptr;
}

gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, DownloadItem* raw) {
  CefRefPtr<DownloadItem> item(raw);
  item->suggested = Wide(suggested);
  CefRefPtr<CefClient> client = item->browser ? item->browser->GetClient() : nullptr;
  CefRefPtr<CefDownloadHandler> handler = client ? client->GetDownloadHandler() : nullptr;
  CefRefPtr<BeforeDownloadCallback> callback = new BeforeDownloadCallback();
  if (handler) handler->OnBeforeDownload(item->browser, item, item->suggested, callback);
  // Without an answer while it ran, the download does not happen.
  if (!callback->answered) {
    webkit_download_cancel(download);
    return TRUE;
  }
  std::u16string chosen = callback->path;
  if (chosen.empty()) {
    WCHAR temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    chosen = std::u16string(temp) + item->suggested;
  }
  if (callback->showDialog) {
    WCHAR file[MAX_PATH] = {};
    std::u16string proposal = callback->path.empty() ? item->suggested : callback->path;
    proposal.copy(file, MAX_PATH - 1);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    HWND window = item->browser ? item->browser->GetWindowHandle() : nullptr;
    ofn.hwndOwner = window ? ::GetAncestor(window, GA_ROOT) : nullptr;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    if (!::GetSaveFileNameW(&ofn)) {
      webkit_download_cancel(download);
      return TRUE;
    }
    chosen = file;
  }
  item->fullPath = chosen;
  item->state = DownloadItem::State::InProgress;
  std::string path = CefString(chosen).ToString();
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, path.c_str());
  Updated(item);
  return TRUE;
}

void OnReceivedData(WebKitDownload*, guint64, DownloadItem* item) {
  if (item->state == DownloadItem::State::InProgress) Updated(item);
}

void OnFailed(WebKitDownload*, GError*, DownloadItem* item) {
  if (item->state == DownloadItem::State::Complete || item->state == DownloadItem::State::Canceled) return;
  bool wasWaiting = item->state == DownloadItem::State::Waiting;
  item->state = DownloadItem::State::Canceled;
  if (!wasWaiting || item->browser) Updated(item);
}

void OnFinished(WebKitDownload*, DownloadItem* item) {
  if (item->state != DownloadItem::State::InProgress) return;  // a failure came first
  item->state = DownloadItem::State::Complete;
  Updated(item);
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  CefRefPtr<DownloadItem> item = new DownloadItem(g_nextDownload++, download);
  item->browser = BrowserOfView(webkit_download_get_web_view(download));
  // The item lives as long as WebKit's download.
  item->AddRef();
  g_object_set_data_full(G_OBJECT(download), "korvane-item", item.get(),
                         [](gpointer data) { static_cast<DownloadItem*>(data)->Release(); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), item.get());
  g_signal_connect(download, "received-data", G_CALLBACK(OnReceivedData), item.get());
  g_signal_connect(download, "failed", G_CALLBACK(OnFailed), item.get());
  g_signal_connect(download, "finished", G_CALLBACK(OnFinished), item.get());
}

}  // namespace

void WatchDownloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
}

}  // namespace korvane::webkit
