// The renderer role of the bridge benchmark in WebKit's web process: the client's own
// renderer application, plus a page function "benchNow" that reads the monotonic clock the
// browser process reads too, so a page call's trip can be timed one way.
#include "renderer/RendererApp.h"

#include "include/cef_app.h"
#include "include/cef_v8.h"

#include <windows.h>

#include <time.h>

#include <string>

namespace {

class BenchRendererApp : public CefApp, public CefRenderProcessHandler, public CefV8Handler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    client_->OnContextCreated(browser, frame, context);
    context->GetGlobal()->SetValue("benchNow", CefV8Value::CreateFunction("benchNow", this),
                                   V8_PROPERTY_ATTRIBUTE_NONE);
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    return client_->OnProcessMessageReceived(browser, source, message);
  }

  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>& retval,
               CefString&) override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    retval = CefV8Value::CreateString(std::to_string(now.tv_sec * 1000000000LL + now.tv_nsec));
    return true;
  }

 private:
  CefRefPtr<CRendererApp> client_ = new CRendererApp();
  IMPLEMENT_REFCOUNTING(BenchRendererApp);
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return CefExecuteProcess(CefMainArgs(instance), new BenchRendererApp(), nullptr);
}
