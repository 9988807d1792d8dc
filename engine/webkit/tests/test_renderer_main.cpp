// The renderer role of the engine's test program, inside WebKit's web process: it binds a
// function "native" into every script context, which sends its arguments to the browser
// process as "called" and answers "pong:<count>"; a "run" message runs its script in the
// main frame and is answered with "ran".
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_process_message.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_v8.h"

#include <windows.h>

namespace {

class TestRenderApp : public CefApp, public CefRenderProcessHandler, public CefV8Handler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context> context) override {
    context->GetGlobal()->SetValue("native", CefV8Value::CreateFunction("native", this), V8_PROPERTY_ATTRIBUTE_NONE);
  }

  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString&) override {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("called");
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    for (size_t i = 0; i < arguments.size(); ++i)
      args->SetString(static_cast<int>(i), arguments[i]->GetStringValue());
    CefV8Context::GetCurrentContext()->GetBrowser()->SendProcessMessage(PID_BROWSER, message);
    retval = CefV8Value::CreateString("pong:" + std::to_string(arguments.size()));
    return true;
  }

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName().ToString() != "run") return false;
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    frame->ExecuteJavaScript(message->GetArgumentList()->GetString(0), frame->GetURL(), 0);
    browser->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create("ran"));
    return true;
  }

 private:
  IMPLEMENT_REFCOUNTING(TestRenderApp);
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return CefExecuteProcess(CefMainArgs(instance), new TestRenderApp(), nullptr);
}
