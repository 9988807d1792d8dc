// The page bridge end to end through the sim's renderer, which runs the program's own
// renderer role: page calls of JsCallWindowsClient become "jsCallMsg" at the window's sink,
// and "clientMsg" runs scripts in the page.
#include "client_test_support.h"

#include "include/cef_process_message.h"

namespace client_testing {
namespace {

using korvane::sim::CallResult;
using korvane::sim::Page;
using korvane::sim::ScriptValue;

// The sim serves this page with one sub-frame named inner, so calls can be made from both a main
// frame and a sub-frame.
const char16_t kPage[] = u"http://127.0.0.1:8620/bridge/page";
const char16_t kFunction[] = u"JsCallWindowsClient";

class BridgeTest : public ClientTest {
 protected:
  // Each test gets a fresh client and a browser window on kPage whose sink is sink_. The opening's
  // lines are taken off the sink, so later Take calls hold only the test's own messages.
  void SetUp() override {
    ClientTest::SetUp();
    korvane::sim::AddPage(kPage, Page{u"bridge", 200, {{u"inner", u"http://127.0.0.1:8620/bridge/inner"}}});
    StartClient();
    // Counted before the window opens, so a test can subtract the binding lines left from earlier
    // contexts.
    bindingsBefore_ = Bindings();
    popup_ = OpenBrowserWnd(kPage, &sink_);
    browser_ = BrowserIdIn(popup_);
    ASSERT_NE(browser_, 0);
    sink_.Take();
  }
  // Frame 0 is the main frame. Settling after the call lets any process message it sent reach the
  // sink before the result is checked.
  CallResult Call(int64 frame, const std::vector<ScriptValue>& args) {
    CallResult result = korvane::sim::CallFunction(browser_, frame, kFunction, args);
    Settle();
    return result;
  }
  // Counts the lines OnContextCreated has written to the debug output, one per bound context.
  long Bindings() {
    auto lines = DebugOutput();
    return std::count(lines.begin(), lines.end(), "ClientAppRenderer::OnContextCreated, create window binding\r\n");
  }
  int64 InnerFrame() { return korvane::sim::Browser(browser_)->GetFrame("inner")->GetIdentifier(); }

  RecordingSink sink_;
  HWND popup_ = nullptr;
  int browser_ = 0;
  long bindingsBefore_ = 0;
};

// A call the handler took: it threw nothing and returned the string answer.
bool IsReceiveOk(const CallResult& r) {
  return r.exception.empty() && r.value.kind == ScriptValue::Kind::String && r.value.string == u"ReceiveOk";
}

// Zero or one argument returns undefined and sends nothing. With two or more, each argument's
// string value reaches the sink joined by |, with non-strings left empty.
TEST_F(BridgeTest, CallsWithAtLeastTwoArgumentsReachTheSinkAsStrings) {
  const struct {
    std::vector<ScriptValue> args;
    bool sent;
    std::string message;
  } cases[] = {
      {{}, false, ""},
      {{ScriptValue::String(u"PayUrl")}, false, ""},
      {{ScriptValue::String(u"PayUrl"), ScriptValue::String(u"https://pay.example.com/1")}, true,
       "message jsCallMsg [PayUrl|https://pay.example.com/1]"},
      {{ScriptValue::String(u"a"), ScriptValue::String(u"b"), ScriptValue::String(u"充值")}, true,
       "message jsCallMsg [a|b|充值]"},
      {{ScriptValue::String(u"n"), ScriptValue::Int(5), ScriptValue::Object(), ScriptValue::Null(),
        ScriptValue::Bool(true)},
       true, "message jsCallMsg [n||||]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.empty() ? std::to_string(c.args.size()) + " arguments" : c.message);
    CallResult result = Call(0, c.args);
    EXPECT_TRUE(result.exception.empty()) << U8(result.exception);
    if (c.sent) {
      EXPECT_TRUE(IsReceiveOk(result));
      EXPECT_EQ(sink_.Take(), std::vector<std::string>{c.message});
    } else {
      EXPECT_EQ(result.value.kind, ScriptValue::Kind::Undefined);
      EXPECT_TRUE(sink_.Take().empty());
    }
  }
}

// The inner frame's call reaches the same sink as the main frame's, and two contexts were bound.
TEST_F(BridgeTest, EveryFrameHasTheFunctionAndReachesTheSameSink) {
  EXPECT_TRUE(IsReceiveOk(Call(InnerFrame(), {ScriptValue::String(u"from"), ScriptValue::String(u"inner")})));
  EXPECT_EQ(sink_.Take(), std::vector<std::string>{"message jsCallMsg [from|inner]"});
  // One binding line per script context: the main frame and its sub-frame.
  EXPECT_EQ(Bindings() - bindingsBefore_, 2);
}

// Because the function is a plain property, deleting it makes calls throw, and a string set over
// it in the inner frame does the same. Navigating makes a new context, which binds the function
// again.
TEST_F(BridgeTest, APageThatDeletesOrOverwritesTheFunctionLosesItUntilItsNextDocument) {
  ASSERT_TRUE(korvane::sim::DeleteWindowProperty(browser_, 0, kFunction)) << "the function must be deletable";
  EXPECT_EQ(korvane::sim::ReadWindowProperty(browser_, 0, kFunction).kind, ScriptValue::Kind::Undefined);
  EXPECT_FALSE(Call(0, {ScriptValue::String(u"a"), ScriptValue::String(u"b")}).exception.empty());

  ASSERT_TRUE(korvane::sim::SetWindowProperty(browser_, InnerFrame(), kFunction, ScriptValue::String(u"mine")));
  EXPECT_FALSE(Call(InnerFrame(), {ScriptValue::String(u"a"), ScriptValue::String(u"b")}).exception.empty());
  // Neither failed call sent anything to the sink.
  EXPECT_TRUE(sink_.Lines("message").empty());

  korvane::sim::Navigate(browser_, 0, u"http://127.0.0.1:8620/bridge/next");
  Settle();
  EXPECT_TRUE(IsReceiveOk(Call(0, {ScriptValue::String(u"back"), ScriptValue::String(u"again")})));
  EXPECT_EQ(sink_.Lines("message"), std::vector<std::string>{"message jsCallMsg [back|again]"});
}

// The answer is fixed in the renderer, so a sink that does not handle the message changes nothing
// the page sees.
TEST_F(BridgeTest, ReceiveOkComesBackEvenWhenNoWindowTakesTheMessage) {
  sink_.handleMessages = false;
  EXPECT_TRUE(IsReceiveOk(Call(0, {ScriptValue::String(u"unknown"), ScriptValue::String(u"x")})));
  EXPECT_EQ(sink_.Take(), std::vector<std::string>{"message jsCallMsg [unknown|x]"});
}

// Of four sends, only the two named "clientMsg" that carry arguments run a script: the empty one
// runs nothing and "ClientMsg" does not match.
TEST_F(BridgeTest, ClientMsgRunsItsScriptInTheMainFrame) {
  CefRefPtr<CefBrowser> browser = korvane::sim::Browser(browser_);
  auto send = [&](const std::string& name, std::function<void(CefRefPtr<CefListValue>)> fill) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    fill(message->GetArgumentList());
    EXPECT_TRUE(browser->SendProcessMessage(PID_RENDERER, message));
    Settle();
  };
  send("clientMsg", [](CefRefPtr<CefListValue> args) {
    args->SetString(0, "window.score = 1;");
    args->SetInt(1, 7);  // ignored
  });
  send("clientMsg", [](CefRefPtr<CefListValue>) {});                              // nothing to run
  send("ClientMsg", [](CefRefPtr<CefListValue> args) { args->SetString(0, "x"); });  // not ours
  send("clientMsg", [](CefRefPtr<CefListValue> args) { args->SetInt(0, 3); });       // not a string: empty script

  auto scripts = korvane::sim::ExecutedScripts(browser_, 0);
  // Two scripts ran: the string of the first send, and an empty one from the int argument.
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0].code, u"window.score = 1;");
  EXPECT_EQ(scripts[0].url, kPage);
  EXPECT_EQ(scripts[0].line, 0);
  EXPECT_EQ(scripts[1].code, u"");
  // The sub-frame ran nothing, since scripts go only to the main frame.
  EXPECT_TRUE(korvane::sim::ExecutedScripts(browser_, InnerFrame()).empty());
}

}  // namespace
}  // namespace client_testing
