// Downloads of the WebKitGTK engine: WebKit's download becomes a CefDownloadItem; the
// client's OnBeforeDownload decides the place (the save dialog when asked) and
// OnDownloadUpdated follows progress, completion and cancellation.
#include "webkit_browser.h"
#include "webkit_engine.h"

#include "include/cef_download_handler.h"

#include <engine/download_item_impl.h>

namespace korvane::webkit {

namespace {


// WebKit's download, with the browser whose view started it; its figures are read from
// WebKit before each report.
class DownloadItem : public korvane::engine::DownloadItemImpl {
 public:
  // Takes a reference of its own on WebKit's download, which the destructor gives back, so Raw()
  // stays valid for the item's whole life; the address is read once, from the download's request,
  // when the item is made.
  DownloadItem(uint32 id, WebKitDownload* download)
      : DownloadItemImpl(id), download_(WEBKIT_DOWNLOAD(g_object_ref(download))) {
    url = Wide(webkit_uri_request_get_uri(webkit_download_get_request(download)));
  }
  ~DownloadItem() override { g_object_unref(download_); }

  WebKitDownload* Raw() const { return download_; }
  // Re-reads the figures just before each report. WebKit gives a content length of 0 when the
  // response has none, and that becomes -1 for unknown: for example, 0 gives total -1 and 5000
  // gives 5000. A missing or empty MIME type leaves the earlier value in place.
  void Refresh() {
    received = static_cast<int64>(webkit_download_get_received_data_length(download_));
    if (WebKitURIResponse* response = webkit_download_get_response(download_)) {
      guint64 length = webkit_uri_response_get_content_length(response);
      total = length > 0 ? static_cast<int64>(length) : -1;
      const char* mime = webkit_uri_response_get_mime_type(response);
      if (mime && *mime) mimeType = Wide(mime);
    }
  }

  // Null when no live browser's view started the download; Updated and OnDecideDestination then
  // find no client, so nothing is reported.
  CefRefPtr<WkBrowser> browser;

 private:
  WebKitDownload* download_;
};

// The client's answer to OnBeforeDownload, taken while it runs.
class BeforeDownloadCallback : public CefBeforeDownloadCallback {
 public:
  // Only the first answer counts and later calls change nothing. OnDecideDestination reads the
  // fields right after OnBeforeDownload returns, so an answer given later than that is never used.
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
  // The item is copied into the task so it outlives this callback until the cancel runs on the UI
  // thread. WebKit reports the cancellation through its failed signal, which OnFailed turns into
  // the Canceled state.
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

// Ids start at 1 and each new download takes the next one. Only the UI thread touches the counter,
// so it has no lock.
uint32 g_nextDownload = 1;  // UI thread

// Every report first refreshes the figures, then hands the handler a new ItemCallback that holds
// its own reference to the item.
void Updated(CefRefPtr<DownloadItem> item) {
  item->Refresh();
  CefRefPtr<CefClient> client = item->browser ? item->browser->GetClient() : nullptr;
  CefRefPtr<CefDownloadHandler> handler = client ? client->GetDownloadHandler() : nullptr;
  if (handler) handler->OnDownloadUpdated(item->browser, item, new ItemCallback(item));
}

// Scans every live browser under the engine's mutex, because the browser map may change on other
// threads. The first browser showing the view wins; none gives null.
CefRefPtr<WkBrowser> BrowserOfView(WebKitWebView* view) {
  Engine& engine = Engine::Get();
  std::lock_guard<std::mutex> lock(engine.mu);
  for (auto& [id, browser] : engine.browsers)
    if (browser->View() == view) return browser;
  return nullptr;
}

// Every path returns TRUE, so the destination set here, or the cancellation, is final. The signal
// passes a raw pointer, and the CefRefPtr holds the item for the duration of the call.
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
  // The dialog's parent is the browser window's top-level ancestor, or none when the download has
  // no browser.
  HWND window = item->browser ? item->browser->GetWindowHandle() : nullptr;
  std::u16string chosen;
  if (!korvane::engine::ChooseDownloadPlace(item->suggested, callback->path, callback->showDialog,
                                            window ? ::GetAncestor(window, GA_ROOT) : nullptr, &chosen)) {
    webkit_download_cancel(download);
    return TRUE;
  }
  item->fullPath = chosen;
  item->state = DownloadItem::State::InProgress;
  std::string path = CefString(chosen).ToString();
  // The chosen file may already exist, and the client or the dialog has already settled on it, so
  // WebKit may replace it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, path.c_str());
  // This is the first report: the state is now InProgress and fullPath is known.
  Updated(item);
  return TRUE;
}

// Data that arrives while the item is still Waiting, before a place is chosen, is not reported.
void OnReceivedData(WebKitDownload*, guint64, DownloadItem* item) {
  if (item->state == DownloadItem::State::InProgress) Updated(item);
}

// Failures after the end, such as a cancellation after completion, are ignored. A download
// cancelled while still Waiting, for example because the client gave no answer, is reported only
// when it has a browser.
void OnFailed(WebKitDownload*, GError*, DownloadItem* item) {
  if (item->Ended()) return;
  bool wasWaiting = item->state == DownloadItem::State::Waiting;
  item->state = DownloadItem::State::Canceled;
  if (!wasWaiting || item->browser) Updated(item);
}

// WebKit may still signal finished after a failure; by then the state is Canceled, so completion
// is not reported.
void OnFinished(WebKitDownload*, DownloadItem* item) {
  if (item->state != DownloadItem::State::InProgress) return;  // a failure came first
  item->state = DownloadItem::State::Complete;
  Updated(item);
}

// The extra reference taken here is released by the destroy function of the download's object
// data, so it ends when WebKit finalizes the download. That keeps the raw pointer passed to the
// four signal handlers valid for as long as they can fire.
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

// Connect this once per context; a second connection would make a second item and a second set of
// reports for each download.
void WatchDownloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
}

}  // namespace korvane::webkit
