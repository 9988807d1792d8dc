/*
 * Pairs WebKit's load events with the extension's document questions, so the client's OnLoadStart
 * comes once both halves are here. Each question the extension waits on is answered exactly once
 * by the paths shown: through Report when the start is reported, or kFrameGoOn through
 * LetHeldDocumentGo. A stop the client makes during a report turns into kFrameStop.
 */
#include "webkit_load_gate.h"

#include "webkit_protocol.h"

#include <algorithm>

namespace korvane::webkit {

guint8 LoadStartGate::Report(CefRefPtr<CefFrame> frame, cef_transition_type_t transition) {
  // Report can nest when the client starts a load from its OnLoadStart. The outer value is saved
  // and merged back, so the outer report still sees a stop made either before or inside the nested
  // one.
  bool outer = stopRequested_;  // a load start reported from inside another one's
  stopRequested_ = false;
  delegate_->ReportLoadStart(frame, transition);
  bool stopped = stopRequested_;
  stopRequested_ = outer || stopped;
  return stopped ? kFrameStop : kFrameGoOn;
}

void LoadStartGate::LetHeldDocumentGo() {
  if (!documentHeld_) return;
  documentHeld_ = false;
  // The extension waits on every question, so a document being replaced or dropped is let go
  // rather than left unanswered.
  delegate_->Answer(heldDocument_, kFrameGoOn);
}

void LoadStartGate::MainLoadStarted(cef_transition_type_t transition) {
  LetHeldDocumentGo();  // a document of a load that never committed here
  mainLoad_ = MainLoad::kStarted;
  mainTransition_ = transition;
}

void LoadStartGate::MainLoadCommitted() {
  // A commit with no started load is ignored.
  if (mainLoad_ != MainLoad::kStarted) return;
  if (!documentHeld_) {
    mainLoad_ = MainLoad::kCommitted;  // the document's report is on its way
    return;
  }
  documentHeld_ = false;
  mainLoad_ = MainLoad::kIdle;
  delegate_->Answer(heldDocument_, Report(mainFrame_, mainTransition_));
}

void LoadStartGate::MainDocument(ChannelQuestion question) {
  switch (mainLoad_) {
    case MainLoad::kCommitted:
      mainLoad_ = MainLoad::kIdle;
      delegate_->Answer(question, Report(mainFrame_, mainTransition_));
      break;
    case MainLoad::kStarted:  // the commit is still on WebKit's way here
      // Only one main document is held at a time: an earlier one is let go before this one takes
      // its place.
      LetHeldDocumentGo();
      documentHeld_ = true;
      heldDocument_ = question;
      break;
    case MainLoad::kIdle:  // a document no load brought (the view's first, a script's)
      delegate_->Answer(question, kFrameGoOn);
      break;
  }
}

void LoadStartGate::MainLoadEnded() {
  // A committed load whose document never arrived still has its start reported; there is no
  // question to answer, so the result is dropped.
  if (mainLoad_ == MainLoad::kCommitted) Report(mainFrame_, mainTransition_);
  mainLoad_ = MainLoad::kIdle;
  LetHeldDocumentGo();
}

void LoadStartGate::ProcessEnded() {
  LetHeldDocumentGo();
  mainLoad_ = MainLoad::kIdle;
}

void LoadStartGate::SubFrameDocument(CefRefPtr<CefFrame> frame, cef_transition_type_t transition,
                                     ChannelQuestion question, int historyLength) {
  // The entry may already be in the history, so release is tried at once; the reminder is
  // requested only the first time something stays held.
  heldFrames_.push_back({frame, transition, question, historyLength});
  ReleaseSubFrames(false);
  if (!heldFrames_.empty() && !reminding_) {
    reminding_ = true;
    delegate_->Remind(true);
  }
}

void LoadStartGate::Close() {
  ReleaseSubFrames(true);
  LetHeldDocumentGo();
  mainLoad_ = MainLoad::kIdle;
}

void LoadStartGate::ReleaseSubFrames(bool all) {
  // The history length is read once per call. For example, with length 5, entries needing 4 and 6
  // leave only the 6 held, until HistoryChanged brings 6 or TimeUp comes.
  int length = heldFrames_.empty() ? 0 : delegate_->HistoryLength();
  while (!heldFrames_.empty()) {
    // The search starts over from the beginning after each erase, because erase invalidates
    // iterators and Report runs client code.
    auto ready = std::find_if(heldFrames_.begin(), heldFrames_.end(),
                              [&](const HeldFrame& held) { return all || held.historyLength <= length; });
    if (ready == heldFrames_.end()) break;
    HeldFrame held = *ready;
    heldFrames_.erase(ready);
    delegate_->Answer(held.question, Report(held.frame, held.transition));
  }
  if (heldFrames_.empty() && reminding_) {
    reminding_ = false;
    delegate_->Remind(false);
  }
}

}  // namespace korvane::webkit
