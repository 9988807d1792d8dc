#include "browser/BrowserHandler.h"

#include "browser/CefBrowserUI.h"

#include "include/cef_task.h"

#include <windows.h>

namespace {

class CloseBrowserWindowTask : public CefTask {
 public:
  explicit CloseBrowserWindowTask(CefRefPtr<CBrowserHandler> handler) : m_pHandler(handler) {}
  void Execute() override { m_pHandler->CloseBrowserWindow(); }

 private:
  CefRefPtr<CBrowserHandler> m_pHandler;
  IMPLEMENT_REFCOUNTING(CloseBrowserWindowTask);
};

}  // namespace

CBrowserHandler::CBrowserHandler() = default;

void CBrowserHandler::SetOwner(CCefBrowserUI* owner, ICefBrowserHandler* sink) {
  std::lock_guard<std::recursive_mutex> guard(m_sinkGuard);
  m_pOwner = owner;
  m_pSink = sink;
}

void CBrowserHandler::Detach() {
  // A sink call on the engine's UI thread may be waiting for this thread to serve a
  // message it sent (a window call across threads): serve those while waiting for it.
  while (!m_sinkGuard.try_lock()) {
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    ::Sleep(1);
  }
  m_pOwner = nullptr;
  m_pSink = nullptr;
  m_sinkGuard.unlock();
}

void CBrowserHandler::CloseBrowserWindow() {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, new CloseBrowserWindowTask(this));
    return;
  }
  if (!m_pBrowser) return;
  ::DestroyWindow(m_pBrowser->GetHost()->GetWindowHandle());
}

bool CBrowserHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                               CefRefPtr<CefProcessMessage> message) {
  std::lock_guard<std::recursive_mutex> guard(m_sinkGuard);
  if (!m_pSink) return false;
  return m_pSink->OnProcessMessageReceived(browser, source_process, message);
}

void CBrowserHandler::OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      const CefString& url) {
  std::lock_guard<std::recursive_mutex> guard(m_sinkGuard);
  if (m_pSink) m_pSink->OnAddressChange(browser, frame, url);
}

void CBrowserHandler::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
  std::lock_guard<std::recursive_mutex> guard(m_sinkGuard);
  if (m_pSink) m_pSink->OnTitleChange(browser, title);
}

void CBrowserHandler::OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                                       const CefString& suggested_name,
                                       CefRefPtr<CefBeforeDownloadCallback> callback) {
  // The engine's save dialog asks the user where the file goes.
  callback->Continue(CefString(), true);
}

bool CBrowserHandler::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    const CefString& target_url, const CefString& target_frame_name,
                                    cef_window_open_disposition_t target_disposition, bool user_gesture,
                                    const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                                    CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                                    bool* no_javascript_access) {
  std::lock_guard<std::recursive_mutex> guard(m_sinkGuard);
  if (!m_pSink) return true;  // no window is left to host or hand over a popup
  return m_pSink->OnBeforePopup(browser, frame, target_url, target_frame_name, target_disposition, user_gesture,
                                popupFeatures, windowInfo, client, settings, no_javascript_access);
}

void CBrowserHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  std::lock_guard<std::recursive_mutex> guard(m_sinkGuard);
  base::AutoLock lock(m_lock);
  m_pBrowser = browser;
  if (m_pOwner) m_pOwner->OnBrowserCreated(browser);
}

bool CBrowserHandler::DoClose(CefRefPtr<CefBrowser> browser) { return false; }

void CBrowserHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) { m_pBrowser = nullptr; }

void CBrowserHandler::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  TransitionType transition_type) {
  std::lock_guard<std::recursive_mutex> guard(m_sinkGuard);
  if (m_pSink) m_pSink->OnLoadStart(browser, frame, transition_type);
}

void CBrowserHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {
  std::lock_guard<std::recursive_mutex> guard(m_sinkGuard);
  if (m_pSink) m_pSink->OnLoadEnd(browser, frame, httpStatusCode);
}
