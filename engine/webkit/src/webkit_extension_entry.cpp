// The web-process extension's entry, built into each program's extension with the program's
// own sources: WebKit loads the library into each web process and calls this once; it hands
// the program's entry point (WinMain) to the engine, whose renderer side then runs it.
#include "webkit_renderer.h"

#include <webkit2/webkit-web-extension.h>
#include <windows.h>

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               GVariant* userData) {
  korvane::webkit::StartRenderer(extension, userData, &WinMain);
}
