// The application object and the engine's start and end.
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser_process_handler.h"
#include "include/cef_command_line.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_resource_bundle_handler.h"
#include "include/cef_scheme.h"

class CefApp : public virtual CefBase {
 public:
  // Every process, before the engine reads its command line; the browser process has an
  // empty process type.
  virtual void OnBeforeCommandLineProcessing(const CefString& process_type, CefRefPtr<CefCommandLine> command_line) {}
  virtual void OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) {}
  virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// In a sub-process (a "type" switch on the command line): runs that process's role and
// returns its exit code (0 or more). In the browser process: returns -1 at once.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void* windows_sandbox_info);
// Starts the engine in the browser process. With multi_threaded_message_loop the engine
// runs its own UI thread; otherwise the calling thread is the UI thread.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void* windows_sandbox_info);
// Closes the browsers that are left and stops the engine's threads. Call it on the thread
// that called CefInitialize.
void CefShutdown();
// For an engine without its own UI thread: runs pending engine work on the calling thread.
void CefDoMessageLoopWork();
