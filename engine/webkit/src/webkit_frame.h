// A frame of a browser. The main frame's loads are WebKit's view's; sub-frames are known from
// the reports of the web-process extension, and work on them is carried out there.
#pragma once

#include "include/cef_frame.h"

#include <atomic>
#include <mutex>
#include <string>

namespace korvane::webkit {

class WkBrowser;

class WkFrame : public CefFrame {
 public:
  WkFrame(WkBrowser* browser, int64 id, bool main) : browser_(browser), id_(id), main_(main) {}

  bool IsValid() override;
  void ViewSource() override {}
  void LoadURL(const CefString& url) override;
  void LoadString(const CefString& string_val, const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;
  bool IsMain() override { return main_; }
  bool IsFocused() override { return main_; }
  CefString GetName() override;
  int64 GetIdentifier() override { return id_; }
  CefRefPtr<CefFrame> GetParent() override;
  CefString GetURL() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }  // renderer side only

  void Forget();
  // Sub-frames: the address of the frame's document, its name and its parent.
  void Update(const std::u16string& url, const std::u16string& name, CefRefPtr<CefFrame> parent);
  void SetIdentifier(int64 id) { id_ = id; }

 private:
  CefRefPtr<WkBrowser> Browser();
  // Work on a sub-frame, for the engine's part in the web process: [id, values...].
  void SendToFrame(const char* name, std::initializer_list<CefString> values);

  std::mutex mu_;
  WkBrowser* browser_;  // cleared when the browser closes or the frame goes
  std::atomic<int64> id_;
  const bool main_;
  std::u16string url_;
  std::u16string name_;
  CefRefPtr<CefFrame> parent_;
  IMPLEMENT_REFCOUNTING(WkFrame);
};

}  // namespace korvane::webkit
