// The renderer side of the WebKitGTK engine, inside WebKit's web process: a web-process
// extension runs the program's entry point with "--type=renderer", whose CefExecuteProcess
// hands the application here. Script contexts and values are JavaScriptCore's.
#pragma once

#include "include/cef_app.h"

#include <glib.h>

typedef struct _WebKitWebExtension WebKitWebExtension;

namespace korvane::webkit {

// Inside WebKit's web process the renderer side takes the renderer application that
// CefExecuteProcess is handed; null in the browser process.
extern void (*g_takeRendererApp)(CefRefPtr<CefApp> app);

// Called by the extension's entry: takes the extension, connects to the browser process's
// channel named in `userData` and runs the program's entry point.
void StartRenderer(WebKitWebExtension* extension, GVariant* userData);

}  // namespace korvane::webkit
