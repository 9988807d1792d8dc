/*
 * Converts a CefString between UTF-8 and its UTF-16 storage through the platform helpers, and
 * FromString always reports success.
 */
#include "include/internal/cef_string.h"

#include <platform/utf.h>

bool CefString::FromString(const std::string& utf8) {
  str() = korvane::platform::Utf16FromUtf8(utf8);
  return true;
}

std::string CefString::ToString() const { return korvane::platform::Utf8FromUtf16(str()); }
