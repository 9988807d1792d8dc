// The client of the contract tests: records what the engine tells it as lines, the same on
// every engine ("start main <url>", "end news 200 <url>", "message called [a|b]"), and
// answers as the test sets it up.
#pragma once

#include "include/cef_client.h"
#include "include/cef_frame.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace korvane::contract {

inline std::string U8(const CefString& text) { return text.ToString(); }
// "main", or a sub-frame's name.
inline std::string FrameName(CefRefPtr<CefFrame> frame) { return frame->IsMain() ? "main" : U8(frame->GetName()); }

class ContractClient : public CefClient,
                       public CefContextMenuHandler,
                       public CefDisplayHandler,
                       public CefDownloadHandler,
                       public CefLifeSpanHandler,
                       public CefLoadHandler,
                       public CefRequestHandler {
 public:
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override;
  void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) override;
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, TransitionType) override;
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int status) override;
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, ErrorCode code, const CefString& text,
                   const CefString& url) override;
  bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url, const CefString&,
                     cef_window_open_disposition_t, bool, const CefPopupFeatures&, CefWindowInfo&,
                     CefRefPtr<CefClient>&, CefBrowserSettings&, bool*) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
  void OnProtocolExecution(CefRefPtr<CefBrowser>, const CefString& url, bool& allow) override;
  void OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>,
                           CefRefPtr<CefMenuModel> model) override;
  bool OnContextMenuCommand(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>, int command,
                            EventFlags) override;
  void OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>, const CefString& name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override;
  void OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                         CefRefPtr<CefDownloadItemCallback>) override;

  void Add(std::string line);
  bool Has(const std::string& line);
  long Count(const std::string& line);
  // The lines so far, and those that start with `prefix`.
  std::vector<std::string> Lines(const std::string& prefix = "");
  // Whether `expected` appear in this order among the lines (others may come between).
  bool InOrder(const std::vector<std::string>& expected);
  void Forget();

  // Set by the test before the engine calls.
  std::function<void(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>)> onLoadStart;
  std::string downloadTo;  // where OnBeforeDownload saves; empty: no answer
  // Popups whose address holds "allowed" open; others are cancelled.

  std::mutex mu;
  CefRefPtr<CefBrowser> browser, popup;  // the last of each created

 private:
  std::vector<std::string> lines_;
  IMPLEMENT_REFCOUNTING(ContractClient);
};

}  // namespace korvane::contract
