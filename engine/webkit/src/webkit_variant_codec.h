// Process messages as WebKit user messages: the name is the message's, the arguments a
// GVariant array of variants (b, i, d, s, "()" for null, nested arrays for lists).
#pragma once

#include "include/cef_process_message.h"
#include "include/cef_values.h"

#include <glib.h>

typedef struct _WebKitUserMessage WebKitUserMessage;

namespace korvane::webkit {

GVariant* ToVariant(CefRefPtr<CefListValue> list);
CefRefPtr<CefListValue> FromVariant(GVariant* variant);
// Fills `list` with the values of `variant`, an "av".
void FromVariant(GVariant* variant, CefRefPtr<CefListValue> list);

// A received message, read-only as the engine delivers it.
CefRefPtr<CefProcessMessage> MessageFrom(const char* name, GVariant* parameters);

}  // namespace korvane::webkit
