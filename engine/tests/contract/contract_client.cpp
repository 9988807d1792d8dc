/*
 * Records browser callbacks as text lines so that contract tests can check what the engine
 * reported and in what order. Each handler formats one line, adds " OFF-UI-THREAD" when it is not
 * on the UI thread, and stores the line under the mutex the query methods also take. Some handlers
 * also steer the engine: they block popups whose URL lacks "allowed", deny external protocols, add
 * a menu item and optionally set a download target. Forget clears the log, the captured browsers
 * and the hook between cases.
 */
#include "contract_client.h"

#include "include/cef_download_item.h"
#include "include/cef_menu_model.h"
#include "include/cef_task.h"

#include <algorithm>

namespace korvane::contract {

namespace {
// Every browser callback comes on the engine's UI thread.
std::string Ui() { return CefCurrentlyOn(TID_UI) ? "" : " OFF-UI-THREAD"; }
}  // namespace

bool ContractClient::OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId source,
                                              CefRefPtr<CefProcessMessage> message) {
  // Each argument is read with GetString and joined with "|".
  std::string line = "message " + U8(message->GetName()) + " [";
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  for (size_t i = 0; i < args->GetSize(); ++i)
    line += (i ? "|" : "") + U8(args->GetString(static_cast<int>(i)));
  // A message not from the renderer gets a NOT-FROM-RENDERER mark, so a test looking for the plain
  // line treats it as missing.
  Add(line + "]" + (source == PID_RENDERER ? "" : " NOT-FROM-RENDERER") + Ui());
  return true;
}

void ContractClient::OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) { Add("title " + U8(title) + Ui()); }

void ContractClient::OnLoadStart(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> frame, TransitionType) {
  Add("start " + FrameName(frame) + " " + U8(frame->GetURL()) + Ui());
  // The optional hook runs after the line is logged, with the same browser and frame.
  if (onLoadStart) onLoadStart(b, frame);
}

void ContractClient::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int status) {
  Add("end " + FrameName(frame) + " " + std::to_string(status) + " " + U8(frame->GetURL()) + Ui());
}

void ContractClient::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, ErrorCode code,
                                 const CefString& text, const CefString& url) {
  Add("error " + FrameName(frame) + " " + std::to_string(code) + " " + U8(text) + " " + U8(url) + Ui());
}

bool ContractClient::OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url,
                                   const CefString&, cef_window_open_disposition_t, bool, const CefPopupFeatures&,
                                   CefWindowInfo&, CefRefPtr<CefClient>&, CefBrowserSettings&, bool*) {
  Add("popup " + U8(url) + Ui());
  // Returning true cancels the popup, so only URLs containing "allowed" go ahead.
  return U8(url).find("allowed") == std::string::npos;
}

void ContractClient::OnAfterCreated(CefRefPtr<CefBrowser> b) {
  {
    // The browser pointers are stored under mu, the same lock Forget takes to clear them.
    std::lock_guard<std::mutex> lock(mu);
    (b->IsPopup() ? popup : browser) = b;
  }
  Add(std::string(b->IsPopup() ? "created popup" : "created") + Ui());
}

void ContractClient::OnBeforeClose(CefRefPtr<CefBrowser> b) {
  Add(std::string(b->IsPopup() ? "closed popup" : "closed") + Ui());
}

void ContractClient::OnProtocolExecution(CefRefPtr<CefBrowser>, const CefString& url, bool& allow) {
  Add("protocol " + U8(url) + Ui());
  // Always refuses to launch the external handler after logging the URL.
  allow = false;
}

void ContractClient::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>,
                                         CefRefPtr<CefMenuModel> model) {
  std::string ids;
  // Logs the command ids the engine built, in menu order, before adding the user item.
  for (int i = 0; i < static_cast<int>(model->GetCount()); ++i) ids += " " + std::to_string(model->GetCommandIdAt(i));
  Add("menu" + ids + Ui());
  // Adds MENU_ID_USER_FIRST so a test can choose it and see it reach OnContextMenuCommand.
  model->AddItem(MENU_ID_USER_FIRST, "Re&load page");
}

bool ContractClient::OnContextMenuCommand(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>,
                                          int command, EventFlags) {
  Add("menu-command " + std::to_string(command) + Ui());
  // Claims only user commands, and returns false for built-in ids so the engine handles those
  // itself.
  return command >= MENU_ID_USER_FIRST;
}

void ContractClient::OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>, const CefString& name,
                                      CefRefPtr<CefBeforeDownloadCallback> callback) {
  Add("before-download " + U8(name) + Ui());
  // Continues to the preset target without a dialog, and leaves the callback uncalled when no
  // target is set.
  if (!downloadTo.empty()) callback->Continue(downloadTo, false);
}

void ContractClient::OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                                       CefRefPtr<CefDownloadItemCallback>) {
  // Only the complete and canceled states produce lines, and progress updates are not logged.
  if (item->IsComplete()) Add("download complete " + U8(item->GetFullPath()) + Ui());
  if (item->IsCanceled()) Add("download canceled" + Ui());
}

void ContractClient::Add(std::string line) {
  std::lock_guard<std::mutex> lock(mu);
  lines_.push_back(std::move(line));
}

bool ContractClient::Has(const std::string& line) { return Count(line) > 0; }

// Counts exact matches, which lets a test check that a callback fired exactly once.
long ContractClient::Count(const std::string& line) {
  std::lock_guard<std::mutex> lock(mu);
  return std::count(lines_.begin(), lines_.end(), line);
}

// Matches lines by prefix and returns them in the order they arrived.
std::vector<std::string> ContractClient::Lines(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(mu);
  std::vector<std::string> found;
  for (const std::string& line : lines_)
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

// Checks that the expected lines appear as a subsequence, each one after the previous match, with
// other lines allowed between them. A log of [a, x, b] passes for [a, b] but fails for [b, a].
bool ContractClient::InOrder(const std::vector<std::string>& expected) {
  std::lock_guard<std::mutex> lock(mu);
  auto at = lines_.begin();
  for (const std::string& line : expected) {
    at = std::find(at, lines_.end(), line);
    if (at == lines_.end()) return false;
    ++at;
  }
  return true;
}

// Also drops the load-start hook, so a new case never runs the previous case's hook.
void ContractClient::Forget() {
  std::lock_guard<std::mutex> lock(mu);
  lines_.clear();
  browser = popup = nullptr;
  onLoadStart = nullptr;
}

}  // namespace korvane::contract
