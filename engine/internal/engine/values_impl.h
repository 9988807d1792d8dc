// What the engines share of values and messages.
#pragma once

#include "include/cef_process_message.h"

namespace korvane::engine {

// A deep copy of a list made by CefListValue::Create, read-only when asked.
CefRefPtr<CefListValue> CopyListValue(CefRefPtr<CefListValue> list, bool readOnly);

// The message as the receiving process gets it: a deep copy, read-only.
CefRefPtr<CefProcessMessage> CopyForDelivery(CefRefPtr<CefProcessMessage> message);

}  // namespace korvane::engine
