// When a load's start reaches the client. CEF reports OnLoadStart once the navigation has
// committed and before the new document runs any script, so that the client may still stop it
// there. In WebKitGTK those two facts arrive from two processes in no fixed order: the commit
// (and the history entry it makes) from WebKit's own IPC in this process, the new document from
// the web-process extension over the engine's channel, as a question the extension waits on.
// The gate puts them together:
// - the main frame's load start goes to the client when the commit and the document's report
//   have both come, whichever comes last; a document reported first is held until then;
// - a sub-frame's new document is held until its history entry has reached this process's
//   list (the client reads CanGoBack in OnLoadStart), or until a reminder says the lists will
//   not agree;
// - a held document is answered kFrameStop when the client stopped the load in its
//   OnLoadStart, kFrameGoOn otherwise; one whose load will not reach the client goes on.
// UI thread only. The gate holds no WebKit object: the browser feeds it WebKit's events.
#pragma once

#include "webkit_channel.h"

#include "include/cef_frame.h"

#include <vector>

namespace korvane::webkit {

class LoadStartGate {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    // Tells the client that `frame` started loading (its OnLoadStart).
    virtual void ReportLoadStart(CefRefPtr<CefFrame> frame, cef_transition_type_t transition) = 0;
    // Answers the web process's question about a document.
    virtual void Answer(ChannelQuestion question, guint8 answer) = 0;
    // How many entries the view's history has now.
    virtual int HistoryLength() = 0;
    // The gate wants TimeUp() called after a while (true), or no longer (false).
    virtual void Remind(bool on) = 0;
  };

  LoadStartGate(Delegate* delegate, CefRefPtr<CefFrame> mainFrame) : delegate_(delegate), mainFrame_(mainFrame) {}

  // ---- The main frame ----
  // The view started a load with `transition` (WebKit's WEBKIT_LOAD_STARTED).
  void MainLoadStarted(cef_transition_type_t transition);
  // The load committed: its entry is in the history (WEBKIT_LOAD_COMMITTED).
  void MainLoadCommitted();
  // The extension reports the main frame's new document, before any of its scripts runs.
  void MainDocument(ChannelQuestion question);
  // The load finished (WEBKIT_LOAD_FINISHED), or failed (load-failed): a committed load whose
  // document was never reported (it has no script context) still has its start reported.
  void MainLoadEnded();
  // The page's web process ended: what it asked is not waited on any more.
  void ProcessEnded();

  // ---- Sub-frames ----
  // A sub-frame's new document; its entry makes the history `historyLength` long.
  void SubFrameDocument(CefRefPtr<CefFrame> frame, cef_transition_type_t transition, ChannelQuestion question,
                        int historyLength);
  // The view's history changed.
  void HistoryChanged() { ReleaseSubFrames(false); }
  // The reminder came: the held sub-frame documents go on without their entries.
  void TimeUp() { ReleaseSubFrames(true); }
  // The browser closes: everything held goes on.
  void Close();

  // The client stopped the load (StopLoad). Within its OnLoadStart, the document being
  // reported is stopped.
  void StopRequested() { stopRequested_ = true; }

 private:
  // Reports the load start; kFrameStop when the client stopped the load from inside the report.
  guint8 Report(CefRefPtr<CefFrame> frame, cef_transition_type_t transition);
  void LetHeldDocumentGo();
  void ReleaseSubFrames(bool all);

  Delegate* const delegate_;
  const CefRefPtr<CefFrame> mainFrame_;

  enum class MainLoad { kIdle, kStarted, kCommitted };
  MainLoad mainLoad_ = MainLoad::kIdle;
  cef_transition_type_t mainTransition_ = TT_EXPLICIT;
  bool documentHeld_ = false;  // reported before the commit reached this process
  ChannelQuestion heldDocument_;
  bool stopRequested_ = false;

  struct HeldFrame {
    CefRefPtr<CefFrame> frame;
    cef_transition_type_t transition;
    ChannelQuestion question;
    int historyLength;
  };
  std::vector<HeldFrame> heldFrames_;
  bool reminding_ = false;
};

}  // namespace korvane::webkit
