#include "include/internal/cef_string.h"

#include <windows.h>

bool CefString::FromString(const std::string& utf8) {
  str().clear();
  if (utf8.empty()) return true;
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return false;
  str().resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), str().data(), n);
  return true;
}

std::string CefString::ToString() const {
  if (str().empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, str().data(), static_cast<int>(str().size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, str().data(), static_cast<int>(str().size()), out.data(), n, nullptr, nullptr);
  return out;
}
