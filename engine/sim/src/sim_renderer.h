// The sim's renderer "process": a thread of its own with its own browser and frame objects
// and a script context for every document. It hears from the browser side only through
// copied messages, as a real renderer does.
#pragma once

#include "include/cef_app.h"
#include "sim_engine.h"
#include "sim_v8.h"

namespace korvane::sim {

// Identifies one committed document by ids rather than pointers, so it can be passed across as a
// copy; a parent of 0 marks the main frame, matching RendererFrame::IsMain.
struct DocumentInfo {
  int browser = 0;
  int64 frame = 0;
  int64 parent = 0;
  std::u16string name;
  std::u16string url;
};

class RendererBrowser;

// A renderer-side frame handed to application callbacks; its id, parent and name are fixed at
// construction, while the document url, the script context and queued scripts are public fields
// changed from outside the class.
class RendererFrame : public CefFrame {
 public:
  RendererFrame(RendererBrowser* browser, int64 id, int64 parent, const std::u16string& name);

  bool IsValid() override { return valid_; }
  void ViewSource() override {}
  void LoadURL(const CefString& url) override;
  void LoadString(const CefString& string_val, const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;
  bool IsMain() override { return parent_ == 0; }
  // Only the main frame reports focus, which is the frame RendererBrowser::GetFocusedFrame
  // returns.
  bool IsFocused() override { return IsMain(); }
  CefString GetName() override { return name_; }
  int64 GetIdentifier() override { return id_; }
  CefRefPtr<CefFrame> GetParent() override;
  CefString GetURL() override { return url_; }
  CefRefPtr<CefBrowser> GetBrowser() override;
  // Null until a context has been set on the frame.
  CefRefPtr<CefV8Context> GetV8Context() override { return context_.get(); }

  void Invalidate();

  std::u16string url_;
  CefRefPtr<SimV8Context> context_;
  std::vector<ScriptRun> scripts_;

 private:
  RendererBrowser* browser_;  // cleared when the frame goes
  const int64 id_;
  const int64 parent_;
  const std::u16string name_;
  // Starts true and is the only thing IsValid reads, so a frame stays valid until Invalidate is
  // called.
  bool valid_ = true;
  IMPLEMENT_REFCOUNTING(RendererFrame);
};

// A renderer-side browser with no host, history or loading state: those queries answer fixed
// values, and focus always falls on the main frame.
class RendererBrowser : public CefBrowser {
 public:
  RendererBrowser(int id, bool popup) : id_(id), popup_(popup) {}

  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  bool CanGoBack() override { return false; }
  void GoBack() override;
  bool CanGoForward() override { return false; }
  void GoForward() override;
  bool IsLoading() override { return false; }
  void Reload() override;
  void ReloadIgnoreCache() override;
  void StopLoad() override;
  int GetIdentifier() override { return id_; }
  // Compares object identity, so another object with the same identifier is not the same browser.
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that.get() == this; }
  bool IsPopup() override { return popup_; }
  bool HasDocument() override;
  CefRefPtr<CefFrame> GetMainFrame() override { return main_.get(); }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return main_.get(); }
  CefRefPtr<CefFrame> GetFrame(int64 identifier) override;
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override;
  size_t GetFrameCount() override { return frames_.size(); }
  void GetFrameIdentifiers(std::vector<int64>& identifiers) override;
  void GetFrameNames(std::vector<CefString>& names) override;
  bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) override;

  CefRefPtr<RendererFrame> main_;
  // Frames of this browser keyed by frame identifier; GetFrameCount reports this map's size.
  std::map<int64, CefRefPtr<RendererFrame>> frames_;
  bool closed_ = false;

 private:
  const int id_;
  const bool popup_;
  IMPLEMENT_REFCOUNTING(RendererBrowser);
};

// Holds the renderer-side browsers; each public call names its browser and frame by id, the way a
// copied cross-process message would.
class Renderer {
 public:
  explicit Renderer(CefRefPtr<CefApp> app);

  void BrowserCreated(int id, int64 mainFrame, bool popup);
  void BrowserDestroyed(int id);
  void DocumentCommitted(const DocumentInfo& doc);
  void FrameDetached(int browser, int64 frame);
  void DeliverMessage(int browser, CefRefPtr<CefProcessMessage> message);
  void ExecuteJavaScript(int browser, int64 frame, const ScriptRun& run);
  // Drops every object without telling the application (the process ends).
  void Clear();

  // The frame's document context, entered for the caller's work.
  CefRefPtr<RendererFrame> Frame(int browser, int64 frame);
  CefRefPtr<CefRenderProcessHandler> handler() const { return handler_; }

  bool crashed = false;

 private:
  void ReleaseContext(RendererBrowser* browser, RendererFrame* frame);

  CefRefPtr<CefApp> app_;
  CefRefPtr<CefRenderProcessHandler> handler_;
  // Keyed by the id given to BrowserCreated.
  std::map<int, CefRefPtr<RendererBrowser>> browsers_;
};

}  // namespace korvane::sim
