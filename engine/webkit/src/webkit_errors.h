// What a failed or ended page is called: WebKit's errors as Chromium's codes and names, and the
// engine's own page for a page whose web process ended.
#pragma once

#include "include/internal/cef_types.h"

#include <glib.h>

#include <string>

namespace korvane::webkit {

// Chromium's code for WebKit's error; ERR_FAILED for one it has no better word for.
cef_errorcode_t ErrorCode(const GError* error);
// "net::ERR_…" as Chromium names the code.
const char* ErrorName(cef_errorcode_t code);

// The engine's page in place of a page whose process ended: it did not answer (`stuck`), or it
// crashed or was killed. In the engine's locale ("zh…" Chinese, else English).
std::string StoppedPageHtml(const std::string& locale, bool stuck);

}  // namespace korvane::webkit
