/*
 * Gives each page a "native" function and reports each new script context to the browser process
 * as "document" with its frame name and address. The function's calls go to Execute, which
 * forwards the arguments as a "called" message and returns "pong:<count>" to the page straight
 * away. A "ping" from the browser gets its "pong" built right away, but the message is sent by a
 * Reply task posted to the renderer thread. So the browser learns both whether the handler and the
 * task ran on that thread.
 */
#include "contract_render_app.h"

#include "contract_client.h"

#include "include/cef_browser.h"
#include "include/cef_process_message.h"
#include "include/cef_task.h"

namespace korvane::contract {
namespace {

// Carries a "pong" that is already filled in up to argument 1 and sends it to the browser process
// when the task runs.
class Reply : public CefTask {
 public:
  Reply(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message) : browser_(browser), message_(message) {}
  void Execute() override {
    // Index 2 follows the ping's argument (0) and the handler's thread check (1), so the browser
    // records "pong [x|on the renderer thread|task on it]".
    message_->GetArgumentList()->SetString(2, CefCurrentlyOn(TID_RENDERER) ? "task on it" : "task elsewhere");
    browser_->SendProcessMessage(PID_BROWSER, message_);
  }

 private:
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefProcessMessage> message_;
  IMPLEMENT_REFCOUNTING(Reply);
};

}  // namespace

void ContractRenderApp::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefV8Context> context) {
  // The function's handler is this app, so a call from any frame's context ends up in Execute.
  context->GetGlobal()->SetValue("native", CefV8Value::CreateFunction("native", this), V8_PROPERTY_ATTRIBUTE_NONE);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("document");
  // FrameName gives "main" for the main frame, so the line reads "document [main|<address>]".
  message->GetArgumentList()->SetString(0, FrameName(frame));
  message->GetArgumentList()->SetString(1, frame->GetURL());
  browser->SendProcessMessage(PID_BROWSER, message);
}

bool ContractRenderApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                                 CefRefPtr<CefProcessMessage> message) {
  // Messages with other names return false and are left to other handlers.
  if (message->GetName().ToString() != "ping") return false;
  // Answered from a task posted to the renderer thread.
  CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create("pong");
  reply->GetArgumentList()->SetString(0, message->GetArgumentList()->GetString(0));
  reply->GetArgumentList()->SetString(1, CefCurrentlyOn(TID_RENDERER) ? "on the renderer thread" : "elsewhere");
  // The result says only whether the task was posted, not whether the pong was sent.
  return CefPostTask(TID_RENDERER, new Reply(browser, reply));
}

bool ContractRenderApp::Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                                CefRefPtr<CefV8Value>& retval, CefString&) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("called");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  // Arguments keep their positions: native('a', 'b') sends the list [a, b].
  for (size_t i = 0; i < arguments.size(); ++i) args->SetString(static_cast<int>(i), arguments[i]->GetStringValue());
  // Execute receives no browser, so the message goes through the browser of the context that is
  // running the call.
  CefV8Context::GetCurrentContext()->GetBrowser()->SendProcessMessage(PID_BROWSER, message);
  // The answer is returned at once, before the browser process has handled the "called" message.
  retval = CefV8Value::CreateString("pong:" + std::to_string(arguments.size()));
  return true;
}

}  // namespace korvane::contract
