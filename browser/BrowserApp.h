// The engine application of the browser process and of the engine's sub-processes other
// than the renderer. It gives the browser process the two switches the game pages need.
#pragma once

#include "include/cef_app.h"

class CBrowserApp : public CefApp, public CefBrowserProcessHandler {
 public:
  CBrowserApp() = default;

  // CefApp
  void OnBeforeCommandLineProcessing(const CefString& process_type, CefRefPtr<CefCommandLine> command_line) override;
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }

  // CefBrowserProcessHandler
  void OnContextInitialized() override {}

 private:
  IMPLEMENT_REFCOUNTING(CBrowserApp);
};
