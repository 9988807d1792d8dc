// A browser's sub-frames: known from the web-process extension's reports (a frame's new
// document, its load, its failure), with their load starts through the browser's gate.
#include "webkit_browser.h"

#include "webkit_errors.h"
#include "webkit_protocol.h"

#include "include/cef_load_handler.h"

namespace korvane::webkit {

CefRefPtr<WkFrame> WkBrowser::SubFrame(int64 id, bool create) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = subFrames_.find(id);
  if (it != subFrames_.end()) return it->second;
  if (!create) return nullptr;
  return subFrames_[id] = new WkFrame(this, id, false);
}

void WkBrowser::ForgetSubFrames() {
  std::map<int64, CefRefPtr<WkFrame>> gone;
  {
    std::lock_guard<std::mutex> lock(mu_);
    gone.swap(subFrames_);
  }
  for (auto& [id, frame] : gone) frame->Forget();
  subFrameStatus_.clear();
}

CefRefPtr<CefFrame> WkBrowser::GetFrame(int64 identifier) {
  if (identifier == frame_->GetIdentifier()) return frame_;
  return SubFrame(identifier, false);
}

size_t WkBrowser::GetFrameCount() {
  std::lock_guard<std::mutex> lock(mu_);
  return 1 + subFrames_.size();
}

void WkBrowser::GetFrameIdentifiers(std::vector<int64>& identifiers) {
  identifiers = {frame_->GetIdentifier()};
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& [id, frame] : subFrames_) identifiers.push_back(id);
}

CefRefPtr<CefFrame> WkBrowser::GetFrame(const CefString& name) {
  if (name.empty()) return frame_;
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& [id, frame] : subFrames_)
    if (frame->GetName() == name) return frame;
  return nullptr;
}

void WkBrowser::GetFrameNames(std::vector<CefString>& names) {
  names = {CefString()};
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& [id, frame] : subFrames_) names.push_back(frame->GetName());
}

void WkBrowser::OnInternalMessage(const std::string& name, CefRefPtr<CefListValue> args, ChannelQuestion question) {
  int64 id = g_ascii_strtoll(args->GetString(0).ToString().c_str(), nullptr, 10);
  if (id == 0 || name != kFrameDocumentMessage) AnswerOnChannel(question, kFrameGoOn);  // only a document waits
  if (id == 0) return;
  auto load = HandlerOf(client_, &CefClient::GetLoadHandler);
  if (name == kFrameDocumentMessage) {  // [id, parent id, address, main, history, name]: a frame's new document
    if (args->GetBool(3)) return OnMainDocument(id, question);
    std::u16string url = args->GetString(2).ToString16();
    int64 parentId = g_ascii_strtoll(args->GetString(1).ToString().c_str(), nullptr, 10);
    CefRefPtr<CefFrame> parent = parentId ? GetFrame(parentId) : nullptr;
    bool known = SubFrame(id, false) != nullptr;
    CefRefPtr<WkFrame> frame = SubFrame(id, true);
    // A document without an address (one a script opened, or a frame's first) leaves the frame's
    // address as it was: a page shown with LoadString keeps the address the client gave it.
    frame->Update(url.empty() ? frame->GetURL().ToString16() : url, args->GetString(5).ToString16(),
                  parent ? parent : CefRefPtr<CefFrame>(frame_));
    // A frame's first, empty document is not a load.
    if (url.empty() || url == u"about:blank") return AnswerOnChannel(question, kFrameGoOn);
    gate_.SubFrameDocument(frame, known ? TT_MANUAL_SUBFRAME : TT_AUTO_SUBFRAME, question, args->GetInt(4));
  } else if (name == kFrameLoadedMessage) {  // [id]
    CefRefPtr<WkFrame> frame = SubFrame(id, false);
    if (!frame) return;
    std::string url = frame->GetURL().ToString();
    if (url.empty() || url == "about:blank") return;
    auto status = subFrameStatus_.find(url);
    if (load) load->OnLoadEnd(this, frame, status == subFrameStatus_.end() ? 200 : status->second);
  } else if (name == kFrameFailedMessage) {  // [id, address, code, text]
    CefRefPtr<WkFrame> frame = SubFrame(id, true);
    if (frame->GetURL().empty()) frame->Update(args->GetString(1).ToString16(), frame->GetName().ToString16(), frame_);
    if (load)
      load->OnLoadError(this, frame, static_cast<cef_errorcode_t>(args->GetInt(2)), args->GetString(3),
                        args->GetString(1));
  }
}

void WkBrowser::OnHistoryChanged(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, WkBrowser* self) {
  CefRefPtr<WkBrowser> keep(self);
  self->SetLoading(self->IsLoading());  // the client reads CanGoBack from here on
  self->gate_.HistoryChanged();
}

// A frame's document that fails to load is seen only here, by its address: the extension finds
// the frames that asked for it.
void WkBrowser::OnResourceLoadStarted(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                                      WkBrowser* self) {
  std::string uri = webkit_uri_request_get_uri(request);
  if (!self->frameNavigations_.erase(uri) || resource == webkit_web_view_get_main_resource(view)) return;
  auto* keep = new CefRefPtr<WkBrowser>(self);
  g_signal_connect_data(
      resource, "failed", G_CALLBACK(+[](WebKitWebResource* failed, GError* error, CefRefPtr<WkBrowser>* browser) {
        cef_errorcode_t code = ErrorCode(error);
        CefRefPtr<CefListValue> args = CefListValue::Create();
        args->SetString(0, std::string(webkit_web_resource_get_uri(failed)));
        args->SetInt(1, code);
        args->SetString(2, std::string(ErrorName(code)));
        (*browser)->SendToPage(kFrameErrorMessage, args);
      }),
      keep, [](gpointer data, GClosure*) { delete static_cast<CefRefPtr<WkBrowser>*>(data); }, GConnectFlags(0));
}

}  // namespace korvane::webkit
