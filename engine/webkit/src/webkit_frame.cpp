/*
 * Represents one frame of a WebKit browser for the CEF client. The browser, parent, URL and name
 * sit under the frame's mutex, so any thread may call the getters, and Forget cuts the frame off
 * its browser, after which every request does nothing. The main frame's address comes from the
 * browser, and its loads and scripts run on the UI thread through that browser. Any other frame's
 * requests go to the page as messages whose first value is the frame's identifier.
 */
#include "webkit_frame.h"

#include "webkit_browser.h"
#include "webkit_engine.h"
#include "webkit_protocol.h"

namespace korvane::webkit {

bool WkFrame::IsValid() {
  std::lock_guard<std::mutex> lock(mu_);
  return browser_ != nullptr;
}

CefRefPtr<CefBrowser> WkFrame::GetBrowser() { return Browser(); }

// The browser is copied out under the lock and asked for its address only after the lock is
// released, so the frame's mutex is never held while the browser is called.
CefString WkFrame::GetURL() {
  CefRefPtr<WkBrowser> browser;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!main_) return url_;
    browser = browser_;
  }
  return browser ? browser->Url() : std::u16string();
}

CefRefPtr<CefFrame> WkFrame::GetParent() {
  std::lock_guard<std::mutex> lock(mu_);
  return parent_;
}

void WkFrame::Forget() {
  std::lock_guard<std::mutex> lock(mu_);
  browser_ = nullptr;
  parent_ = nullptr;
}

// A null parent keeps the earlier parent, so Update can change the address and name alone.
void WkFrame::Update(const std::u16string& url, const std::u16string& name, CefRefPtr<CefFrame> parent) {
  std::lock_guard<std::mutex> lock(mu_);
  url_ = url;
  name_ = name;
  if (parent) parent_ = parent;
}

CefString WkFrame::GetName() {
  std::lock_guard<std::mutex> lock(mu_);
  return name_;
}

CefRefPtr<WkBrowser> WkFrame::Browser() {
  std::lock_guard<std::mutex> lock(mu_);
  return browser_;
}

void WkFrame::SendToFrame(const char* name, std::initializer_list<CefString> values) {
  CefRefPtr<WkBrowser> browser = Browser();
  if (!browser) return;
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetString(0, std::to_string(GetIdentifier()));
  int index = 1;
  for (const CefString& value : values) args->SetString(index++, value);
  browser->SendToPage(name, args);
}

void WkFrame::LoadURL(const CefString& url) {
  CefRefPtr<WkBrowser> browser = Browser();
  if (!browser) return;
  if (!main_) return SendToFrame(kFrameNavigateMessage, {url});
  std::u16string address = url.ToString16();
  // The address is copied into the task, because the CefString it came from may be gone before the
  // UI thread runs it.
  OnUi([browser, address] { browser->LoadUri(address); });
}

void WkFrame::LoadString(const CefString& string_val, const CefString& url) {
  CefRefPtr<WkBrowser> browser = Browser();
  if (!browser) return;
  if (!main_) {
    // The frame keeps its document object and shows the page under the given address.
    Update(url.ToString16(), GetName().ToString16(), nullptr);
    return SendToFrame(kFrameHtmlMessage, {string_val});
  }
  std::string html = string_val.ToString();
  std::u16string address = url.ToString16();
  OnUi([browser, html, address] { browser->LoadHtml(html, address); });
}

void WkFrame::ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) {
  CefRefPtr<WkBrowser> browser = Browser();
  if (!browser) return;
  if (!main_) return SendToFrame(kFrameScriptMessage, {code, script_url});
  std::string source = code.ToString(), url = script_url.ToString();
  OnUi([browser, source, url] { browser->RunScript(source, url); });
}

}  // namespace korvane::webkit
