// The load-start gate on its own: WebKit's events and the extension's document reports fed in
// every order they can arrive in, with the client's load starts, the answers to the web
// process and the reminder recorded as one log.
#include "webkit_load_gate.h"
#include "webkit_protocol.h"

#include "include/cef_browser.h"
#include "include/cef_v8.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using korvane::webkit::ChannelQuestion;
using korvane::webkit::kFrameGoOn;
using korvane::webkit::kFrameStop;
using korvane::webkit::LoadStartGate;

// A frame known by its name only.
class NamedFrame : public CefFrame {
 public:
  explicit NamedFrame(std::string name) : name_(std::move(name)) {}
  bool IsValid() override { return true; }
  void ViewSource() override {}
  void LoadURL(const CefString&) override {}
  void LoadString(const CefString&, const CefString&) override {}
  void ExecuteJavaScript(const CefString&, const CefString&, int) override {}
  bool IsMain() override { return name_ == "main"; }
  bool IsFocused() override { return false; }
  CefString GetName() override { return name_; }
  int64 GetIdentifier() override { return 0; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefString GetURL() override { return CefString(); }
  CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }

 private:
  std::string name_;
  IMPLEMENT_REFCOUNTING(NamedFrame);
};

ChannelQuestion Question(guint32 serial) { return {1, serial}; }

class Recorder : public LoadStartGate::Delegate {
 public:
  void ReportLoadStart(CefRefPtr<CefFrame> frame, cef_transition_type_t transition) override {
    log.push_back("start " + frame->GetName().ToString() + " " + std::to_string(transition));
    if (onLoadStart) onLoadStart(frame);
  }
  void Answer(ChannelQuestion question, guint8 answer) override {
    log.push_back("answer " + std::to_string(question.serial) + (answer == kFrameStop ? " stop" : " go on"));
  }
  int HistoryLength() override { return history; }
  void Remind(bool on) override {
    reminding = on;
    log.push_back(on ? "remind" : "no reminder");
  }

  std::vector<std::string> Take() { return std::exchange(log, {}); }

  std::vector<std::string> log;
  int history = 1;
  bool reminding = false;
  std::function<void(CefRefPtr<CefFrame>)> onLoadStart;  // the client's OnLoadStart
};

using Log = std::vector<std::string>;
const std::string kLinkStart = "start main " + std::to_string(TT_LINK);

class LoadGateTest : public ::testing::Test {
 protected:
  Recorder client_;
  CefRefPtr<CefFrame> main_ = new NamedFrame("main");
  LoadStartGate gate_{&client_, main_};
};

TEST_F(LoadGateTest, TheMainFramesStartComesWithTheLastOfItsCommitAndItsDocument) {
  // The commit comes from WebKit in this process, the document from the web process: either
  // may be first. The document's script waits until the client has seen the start.
  gate_.MainLoadStarted(TT_LINK);
  gate_.MainLoadCommitted();
  EXPECT_EQ(client_.Take(), Log{});
  gate_.MainDocument(Question(7));
  EXPECT_EQ(client_.Take(), (Log{kLinkStart, "answer 7 go on"}));
  gate_.MainLoadEnded();
  EXPECT_EQ(client_.Take(), Log{}) << "the start is reported once";

  gate_.MainLoadStarted(TT_LINK);
  gate_.MainDocument(Question(8));
  EXPECT_EQ(client_.Take(), Log{}) << "the document is held until the commit";
  gate_.MainLoadCommitted();
  EXPECT_EQ(client_.Take(), (Log{kLinkStart, "answer 8 go on"}));
  gate_.MainLoadEnded();
  EXPECT_EQ(client_.Take(), Log{});
}

TEST_F(LoadGateTest, ADocumentNoLoadBroughtGoesOnWithoutAStart) {
  // The view's first document, or one a script wrote: nothing was started.
  gate_.MainDocument(Question(3));
  EXPECT_EQ(client_.Take(), Log{"answer 3 go on"});
  // A commit with no load started (a step within the document) reports nothing either.
  gate_.MainLoadCommitted();
  gate_.MainLoadEnded();
  EXPECT_EQ(client_.Take(), Log{});
}

TEST_F(LoadGateTest, ACommittedLoadWhoseDocumentIsNeverReportedStillHasItsStart) {
  // A document without a script context (an image, a text file) is not reported by the
  // extension: its load still started when it ends, finished or failed.
  for (const char* end : {"finished", "failed"}) {
    SCOPED_TRACE(end);
    gate_.MainLoadStarted(TT_LINK);
    gate_.MainLoadCommitted();
    gate_.MainLoadEnded();
    EXPECT_EQ(client_.Take(), Log{kLinkStart});
  }
}

TEST_F(LoadGateTest, AHeldDocumentWhoseLoadWillNotCommitGoesOnWithoutAStart) {
  struct Case {
    const char* what;
    std::function<void(LoadStartGate&)> then;
    Log log;
  } cases[] = {
      {"the load failed before its commit came", [](LoadStartGate& gate) { gate.MainLoadEnded(); },
       {"answer 5 go on"}},
      {"the web process ended", [](LoadStartGate& gate) { gate.ProcessEnded(); }, {"answer 5 go on"}},
      {"another load started", [](LoadStartGate& gate) { gate.MainLoadStarted(TT_RELOAD); }, {"answer 5 go on"}},
      {"the browser closed", [](LoadStartGate& gate) { gate.Close(); }, {"answer 5 go on"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    gate_.MainLoadStarted(TT_LINK);
    gate_.MainDocument(Question(5));
    c.then(gate_);
    EXPECT_EQ(client_.Take(), c.log);
    gate_.MainLoadCommitted();  // a late commit of the old load reports nothing
    EXPECT_EQ(client_.Take(), Log{});
    gate_.ProcessEnded();
  }
}

TEST_F(LoadGateTest, ASecondDocumentOfOneLoadLetsTheFirstGo) {
  // A document replaced before the commit (a redirect in the web process) is not the load's.
  gate_.MainLoadStarted(TT_LINK);
  gate_.MainDocument(Question(1));
  gate_.MainDocument(Question(2));
  EXPECT_EQ(client_.Take(), Log{"answer 1 go on"});
  gate_.MainLoadCommitted();
  EXPECT_EQ(client_.Take(), (Log{kLinkStart, "answer 2 go on"}));
}

TEST_F(LoadGateTest, AStopInTheClientsLoadStartStopsTheDocumentBeforeItsScripts) {
  client_.onLoadStart = [this](CefRefPtr<CefFrame>) { gate_.StopRequested(); };
  gate_.MainLoadStarted(TT_LINK);
  gate_.MainDocument(Question(1));
  gate_.MainLoadCommitted();
  EXPECT_EQ(client_.Take(), (Log{kLinkStart, "answer 1 stop"}));

  // A stop outside OnLoadStart (before the next load) does not stop that load's document.
  client_.onLoadStart = nullptr;
  gate_.StopRequested();
  gate_.MainLoadStarted(TT_LINK);
  gate_.MainLoadCommitted();
  gate_.MainDocument(Question(2));
  EXPECT_EQ(client_.Take(), (Log{kLinkStart, "answer 2 go on"}));
}

TEST_F(LoadGateTest, AStopDuringNestedStartsStopsEveryStartInProgress) {
  // The client's OnLoadStart for a sub-frame makes the history change, which releases another
  // sub-frame's document inside it. StopLoad stops the browser's loading, so a stop made in
  // either report stops both documents, and the outer's stop outlives the inner report.
  const std::string subframe = std::to_string(TT_AUTO_SUBFRAME);
  CefRefPtr<CefFrame> outer = new NamedFrame("outer"), inner = new NamedFrame("inner");
  struct Case {
    const char* stops;
    Log log;
  } cases[] = {
      {"inner", {"start outer " + subframe, "start inner " + subframe, "answer 2 stop", "no reminder", "answer 1 stop"}},
      {"outer", {"start outer " + subframe, "start inner " + subframe, "answer 2 go on", "no reminder", "answer 1 stop"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(std::string("stopped in the report of ") + c.stops);
    client_.history = 1;
    gate_.SubFrameDocument(inner, TT_AUTO_SUBFRAME, Question(2), 3);
    client_.Take();
    client_.onLoadStart = [&](CefRefPtr<CefFrame> frame) {
      if (frame->GetName().ToString() == c.stops) gate_.StopRequested();
      if (frame == outer) {
        client_.history = 3;
        gate_.HistoryChanged();
      }
    };
    gate_.SubFrameDocument(outer, TT_AUTO_SUBFRAME, Question(1), 1);
    EXPECT_EQ(client_.Take(), c.log);
  }
  // The next start, outside them, is not stopped.
  client_.onLoadStart = nullptr;
  gate_.MainLoadStarted(TT_LINK);
  gate_.MainLoadCommitted();
  gate_.MainDocument(Question(3));
  EXPECT_EQ(client_.Take(), (Log{kLinkStart, "answer 3 go on"}));
}

TEST_F(LoadGateTest, SubFrameDocumentsWaitForTheirHistoryEntryOrTheReminder) {
  const std::string auto_ = std::to_string(TT_AUTO_SUBFRAME), manual = std::to_string(TT_MANUAL_SUBFRAME);
  CefRefPtr<CefFrame> a = new NamedFrame("a"), b = new NamedFrame("b"), c = new NamedFrame("c");

  // An entry already in the list: at once, and no reminder.
  gate_.SubFrameDocument(a, TT_AUTO_SUBFRAME, Question(1), 1);
  EXPECT_EQ(client_.Take(), (Log{"start a " + auto_, "answer 1 go on"}));

  // Entries still on their way: held in arrival order, each released by its own entry.
  gate_.SubFrameDocument(b, TT_MANUAL_SUBFRAME, Question(2), 3);
  gate_.SubFrameDocument(c, TT_AUTO_SUBFRAME, Question(3), 2);
  EXPECT_EQ(client_.Take(), Log{"remind"});
  client_.history = 2;
  gate_.HistoryChanged();
  EXPECT_EQ(client_.Take(), (Log{"start c " + auto_, "answer 3 go on"}));
  EXPECT_TRUE(client_.reminding) << "b still waits";
  client_.history = 3;
  gate_.HistoryChanged();
  EXPECT_EQ(client_.Take(), (Log{"start b " + manual, "answer 2 go on", "no reminder"}));

  // An entry that never comes (WebKit replaced one): the reminder lets the documents go.
  gate_.SubFrameDocument(a, TT_MANUAL_SUBFRAME, Question(4), 9);
  gate_.SubFrameDocument(b, TT_MANUAL_SUBFRAME, Question(5), 9);
  EXPECT_EQ(client_.Take(), Log{"remind"});
  gate_.TimeUp();
  EXPECT_EQ(client_.Take(),
            (Log{"start a " + manual, "answer 4 go on", "start b " + manual, "answer 5 go on", "no reminder"}));
  gate_.TimeUp();  // a late reminder finds nothing
  EXPECT_EQ(client_.Take(), Log{});
}

TEST_F(LoadGateTest, ClosingTheBrowserLetsEveryHeldDocumentGo) {
  CefRefPtr<CefFrame> sub = new NamedFrame("sub");
  gate_.SubFrameDocument(sub, TT_AUTO_SUBFRAME, Question(1), 5);
  gate_.MainLoadStarted(TT_LINK);
  gate_.MainDocument(Question(2));
  client_.Take();
  gate_.Close();
  EXPECT_EQ(client_.Take(),
            (Log{"start sub " + std::to_string(TT_AUTO_SUBFRAME), "answer 1 go on", "no reminder", "answer 2 go on"}));
  EXPECT_FALSE(client_.reminding);
}

}  // namespace
