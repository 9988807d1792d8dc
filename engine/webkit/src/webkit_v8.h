// Script contexts and values of the renderer side, over JavaScriptCore: a document's context,
// the values scripts and the client pass, and native functions that answer synchronously.
// The web process's main thread only.
#pragma once

#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_v8.h"

#include <jsc/jsc.h>

namespace korvane::webkit {

// A new document's script context, known from now on by its JavaScriptCore context.
CefRefPtr<CefV8Context> NewContext(JSCContext* context, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);
// The context made for a JavaScriptCore context; null when none was.
CefRefPtr<CefV8Context> ContextOf(JSCContext* context);
// A page is gone: its browser's contexts are forgotten.
void ForgetContextsOf(CefRefPtr<CefBrowser> browser);

}  // namespace korvane::webkit
