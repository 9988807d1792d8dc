// The renderer side of the WebKitGTK engine, inside WebKit's web process: a web-process
// extension runs the program's entry point with "--type=renderer", whose CefExecuteProcess
// hands the application here. Script contexts and values are JavaScriptCore's.
#pragma once

#include "include/cef_app.h"

#include <windows.h>

#include <glib.h>

typedef struct _WebKitWebExtension WebKitWebExtension;

namespace korvane::webkit {

// Inside WebKit's web process the renderer side takes the renderer application that
// CefExecuteProcess is handed; null in the browser process.
extern void (*g_takeRendererApp)(CefRefPtr<CefApp> app);
// The web process's main thread, where WebKit runs the extension: the engine's renderer
// thread (TID_RENDERER) once the renderer side has started; its tasks run from GLib's default
// main context. Set by StartRenderer.
void MarkRendererThread();

// The program's entry point, which the extension hands over: the engine calls nothing of the
// program's by name.
using ProgramEntry = int(WINAPI*)(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// Called by the extension's entry: takes the extension, connects to the browser process's
// channel named in `userData` and runs the program's entry point `entry`.
void StartRenderer(WebKitWebExtension* extension, GVariant* userData, ProgramEntry entry);

}  // namespace korvane::webkit
