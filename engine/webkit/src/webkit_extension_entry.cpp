// The web-process extension's entry: WebKit loads the library into each web process and
// calls this once; the program's renderer role then runs inside that process.
#include "webkit_renderer.h"

#include <webkit2/webkit-web-extension.h>

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               GVariant* userData) {
  korvane::webkit::StartRenderer(extension, userData);
}
