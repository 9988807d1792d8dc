/*
 * Handles the page's calls to the bound function in the renderer. With two or more arguments it
 * answers the page at once with kPageCallAnswer. It then forwards each argument's string value, in
 * order, to the browser process as a kPageCallMessage, so the page's answer never waits on the
 * browser.
 */
#include "renderer/BrowserV8Handler.h"

#include "app/PageBridge.h"

#include "include/cef_browser.h"
#include "include/cef_process_message.h"

bool CBrowserV8Handler::Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                                const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                                CefString& exception) {
  // Returning false for any other name leaves the call unhandled.
  if (name != kPageFunction) return false;
  // A command and its parameter at least; fewer give the page undefined.
  if (arguments.size() < 2) return true;

  retval = CefV8Value::CreateString(kPageCallAnswer);

  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kPageCallMessage);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  // The argument list is sized to the arguments and each one is stored as a string; the tests
  // expect 5, an object, null or true to arrive empty, as in [n||||].
  args->SetSize(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) args->SetString(i, arguments[i]->GetStringValue());

  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  // The answer is already set, so the page gets it even when no browser takes the message.
  if (browser) browser->SendProcessMessage(PID_BROWSER, message);  // a context may outlive its browser
  return true;
}
