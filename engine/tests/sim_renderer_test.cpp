// The sim's renderer: script contexts per document, script values and their attributes,
// function calls from the page, and process messages between the two threads.
#include "sim_test_support.h"

namespace korvane::sim::testing {
namespace {

using Lines = std::vector<std::string>;

// Each test starts with the engine running.
class SimRendererTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    Start();
  }
};

TEST_F(SimRendererTest, PageCallsReachTheHandlerWithTheirArgumentsAndGetItsResult) {
  // The game page holds an iframe named shop, whose document gets its own context.
  AddPage(u"http://127.0.0.1/game", Page{u"Game", 200, {{u"shop", u"http://127.0.0.1/shop"}}});
  auto browser = CreateBrowser(u"http://127.0.0.1/game");
  int id = browser->GetIdentifier();
  log.Take();
  // native returns its argument count: three arguments here give 3, one gives 1 below, and none
  // gives 0 after the crash.
  auto result = CallFunction(id, 0, u"native",
                             {ScriptValue::String(u"PayUrl"), ScriptValue::Int(5), ScriptValue::Object()});
  EXPECT_EQ(result.exception, u"");
  EXPECT_EQ(result.value.kind, ScriptValue::Kind::Int);
  EXPECT_EQ(result.value.number, 3);
  ASSERT_TRUE(RunUntilIdle());
  // Each page call also sends the browser a call message carrying the arguments.
  EXPECT_EQ(log.Take(), (Lines{"message call from renderer"}));
  {
    std::lock_guard<std::mutex> lock(client->mu);
    ASSERT_EQ(client->messages.size(), 1u);
    auto args = client->messages[0]->GetArgumentList();
    ASSERT_EQ(args->GetSize(), 3u);
    EXPECT_EQ(args->GetString(0), CefString(u"PayUrl"));
    EXPECT_EQ(args->GetString(1), CefString());  // not a string: empty
    // The received message cannot be changed.
    EXPECT_TRUE(client->messages[0]->IsReadOnly());
  }
  // The sub-frame has a context of its own with the same function.
  int64 shop = browser->GetFrame(CefString(u"shop"))->GetIdentifier();
  EXPECT_EQ(CallFunction(id, shop, u"native", {ScriptValue::String(u"a")}).value.number, 1);

  // The argument "throw" makes the handler refuse, which surfaces as an uncaught error with an
  // undefined value.
  auto thrown = CallFunction(id, 0, u"native", {ScriptValue::String(u"throw")});
  EXPECT_EQ(thrown.exception, u"Uncaught Error: refused");
  EXPECT_EQ(thrown.value.kind, ScriptValue::Kind::Undefined);
  // A missing function fails with a TypeError that names it on window.
  EXPECT_EQ(CallFunction(id, 0, u"missing", {}).exception, u"TypeError: window.missing is not a function");
}

TEST_F(SimRendererTest, APageThatDeletesOrOverwritesTheFunctionLosesItUntilItsNextDocument) {
  auto browser = CreateBrowser(u"http://127.0.0.1/game");
  int id = browser->GetIdentifier();
  EXPECT_EQ(ReadWindowProperty(id, 0, u"native").kind, ScriptValue::Kind::Function);
  // The page can delete the function, and a reload's new document gets it back.
  EXPECT_TRUE(DeleteWindowProperty(id, 0, u"native"));
  EXPECT_EQ(ReadWindowProperty(id, 0, u"native").kind, ScriptValue::Kind::Undefined);
  browser->Reload();
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(ReadWindowProperty(id, 0, u"native").kind, ScriptValue::Kind::Function);
  // Once overwritten with a string, the name no longer calls.
  EXPECT_TRUE(SetWindowProperty(id, 0, u"native", ScriptValue::String(u"gone")));
  EXPECT_NE(CallFunction(id, 0, u"native", {}).exception, u"");
}

TEST_F(SimRendererTest, ProcessMessagesCrossBothWaysAsCopies) {
  auto browser = CreateBrowser(u"http://127.0.0.1/game");
  log.Take();
  auto ping = CefProcessMessage::Create("ping");
  ping->GetArgumentList()->SetString(0, u"one");
  EXPECT_TRUE(browser->SendProcessMessage(PID_RENDERER, ping));
  ping->GetArgumentList()->SetString(0, u"changed");  // the message has left already
  EXPECT_FALSE(browser->SendProcessMessage(PID_BROWSER, ping));  // not from the browser side
  ASSERT_TRUE(RunUntilIdle());
  // The renderer answers ping with pong, carrying the argument as it was when sent.
  EXPECT_EQ(log.Take(), (Lines{"message pong from renderer"}));
  std::lock_guard<std::mutex> lock(client->mu);
  EXPECT_EQ(client->messages.at(0)->GetArgumentList()->GetString(0), CefString(u"one"));
}

TEST_F(SimRendererTest, ExecuteJavaScriptReachesTheFramesDocument) {
  auto browser = CreateBrowser(u"http://127.0.0.1/game");
  browser->GetMainFrame()->ExecuteJavaScript("go()", "http://127.0.0.1/game", 0);
  ASSERT_TRUE(RunUntilIdle());
  // Each ExecuteJavaScript is recorded for its frame with its code and source URL.
  auto runs = ExecutedScripts(browser->GetIdentifier(), 0);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].code, u"go()");
  EXPECT_EQ(runs[0].url, u"http://127.0.0.1/game");
}

TEST_F(SimRendererTest, ACrashedRendererIsReportedAndANewOneServesTheNextDocument) {
  auto browser = CreateBrowser(u"http://127.0.0.1/game");
  DWORD first = RendererThreadId();
  log.Take();
  CrashRenderer();
  ASSERT_TRUE(RunUntilIdle());
  // The crash is reported, and the document it served loses its function.
  EXPECT_EQ(log.Take(), (Lines{"renderer-terminated 2"}));
  EXPECT_EQ(CallFunction(browser->GetIdentifier(), 0, u"native", {}).exception,
            u"TypeError: window.native is not a function");
  // The next document gets a new renderer on a different thread.
  browser->Reload();
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_TRUE(RendererRunning());
  EXPECT_NE(RendererThreadId(), first);
  EXPECT_EQ(CallFunction(browser->GetIdentifier(), 0, u"native", {}).value.number, 0);
}

// Checks that run on the renderer thread, as the application's renderer code does.
class V8ValueTest : public SimRendererTest {
 protected:
  template <typename F>
  void OnRenderer(F check) {
    CreateBrowser(u"http://127.0.0.1/v8");
    struct Runner : CefTask {
      // The check is kept by value and runs once the renderer thread picks up the task.
      explicit Runner(F f) : f_(f) {}
      void Execute() override { f_(); }
      F f_;
      IMPLEMENT_REFCOUNTING(Runner);
    };
    ASSERT_TRUE(CefPostTask(TID_RENDERER, new Runner(check)));
    ASSERT_TRUE(RunUntilIdle());
  }
};

TEST_F(V8ValueTest, TypesAndTheirReadings) {
  // ran shows that the check actually ran on the renderer thread.
  std::atomic<bool> ran{false};
  OnRenderer([&] {
    // The renderer thread starts outside any context.
    EXPECT_FALSE(CefV8Context::InContext());
    EXPECT_EQ(CefV8Value::CreateObject(nullptr), nullptr);  // objects need a context
    EXPECT_TRUE(CefV8Value::CreateInt(-4)->IsInt());
    // An int also reads as a double, but -4 is not an unsigned int.
    EXPECT_TRUE(CefV8Value::CreateInt(-4)->IsDouble());
    EXPECT_FALSE(CefV8Value::CreateInt(-4)->IsUInt());
    EXPECT_FALSE(CefV8Value::CreateDouble(1.5)->IsInt());
    EXPECT_EQ(CefV8Value::CreateString("x")->GetStringValue(), CefString("x"));
    EXPECT_EQ(CefV8Value::CreateInt(7)->GetStringValue(), CefString());  // not a string: empty
    // Readings do not convert: the string "7" reads as int 0.
    EXPECT_EQ(CefV8Value::CreateString("7")->GetIntValue(), 0);
    EXPECT_TRUE(CefV8Value::CreateNull()->IsNull());
    EXPECT_FALSE(CefV8Value::CreateNull()->IsObject());
    ran = true;
  });
  EXPECT_TRUE(ran);
}

TEST_F(V8ValueTest, PropertyAttributesDecideWhatMayBeChangedDeletedAndListed) {
  std::atomic<bool> ran{false};
  OnRenderer([&] {
    // The app keeps the last context it was given, and entering it makes it current.
    auto context = app->lastContext;
    ASSERT_TRUE(context && context->Enter());
    EXPECT_EQ(CefV8Context::GetCurrentContext().get(), context.get());
    auto object = CefV8Value::CreateObject(nullptr);
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->SetValue("ro", CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_READONLY));
    // A read-only property refuses a new value and keeps 1.
    EXPECT_FALSE(object->SetValue("ro", CefV8Value::CreateInt(2), V8_PROPERTY_ATTRIBUTE_NONE));
    EXPECT_EQ(object->GetValue("ro")->GetIntValue(), 1);
    EXPECT_TRUE(object->SetValue("fixed", CefV8Value::CreateInt(3), V8_PROPERTY_ATTRIBUTE_DONTDELETE));
    EXPECT_FALSE(object->DeleteValue("fixed"));
    EXPECT_TRUE(object->SetValue("hidden", CefV8Value::CreateInt(4), V8_PROPERTY_ATTRIBUTE_DONTENUM));
    std::vector<CefString> keys;
    EXPECT_TRUE(object->GetKeys(keys));
    // Keys come in insertion order, without the non-enumerable one.
    EXPECT_EQ(keys, (std::vector<CefString>{"ro", "fixed"}));
    // An absent key gives an undefined value, while a non-object gives no value at all.
    EXPECT_TRUE(object->GetValue("absent")->IsUndefined());
    EXPECT_EQ(CefV8Value::CreateInt(1)->GetValue("x"), nullptr);  // not an object
    EXPECT_FALSE(CefV8Value::CreateInt(1)->SetValue("x", object, V8_PROPERTY_ATTRIBUTE_NONE));
    context->Exit();
    // Exiting leaves no current context.
    EXPECT_FALSE(CefV8Context::InContext());
    ran = true;
  });
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace korvane::sim::testing
