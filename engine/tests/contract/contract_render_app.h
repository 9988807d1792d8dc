// The renderer side of the contract tests, the same on every engine: it binds a function
// "native" into every script context, which sends its string arguments to the browser as
// "called" and answers "pong:<count>" at once; each new script context is reported as
// "document [<frame>|<address>]"; a "ping" is answered, from a task posted to the renderer thread,
// with a "pong" carrying its argument and whether both ran on that thread.
#pragma once

#include "include/cef_app.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_v8.h"

namespace korvane::contract {

class ContractRenderApp : public CefApp, public CefRenderProcessHandler, public CefV8Handler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override;
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  IMPLEMENT_REFCOUNTING(ContractRenderApp);
};

}  // namespace korvane::contract
