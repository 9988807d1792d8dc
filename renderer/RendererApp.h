// The engine application of the renderer process: it binds JsCallWindowsClient into every
// script context and runs the scripts the browser process sends as "clientMsg".
#pragma once

#include "renderer/BrowserV8Handler.h"

#include "include/cef_app.h"

class CRendererApp : public CefApp, public CefRenderProcessHandler {
 public:
  CRendererApp();

  // CefApp
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // CefRenderProcessHandler
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

 private:
  CefRefPtr<CBrowserV8Handler> m_pV8Handler;
  IMPLEMENT_REFCOUNTING(CRendererApp);
};
