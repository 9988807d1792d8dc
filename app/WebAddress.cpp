#include "app/WebAddress.h"

#include <shellapi.h>
#include <tchar.h>

namespace {

bool StartsWithNoCase(LPCWSTR text, LPCWSTR prefix) {
  // A text shorter than the prefix stops at its terminator, since that never equals a prefix
  // character.
  for (; *prefix; ++text, ++prefix) {
    WCHAR c = *text;
    // Only the text is lowered, so prefixes must be written in lower case.
    if (c >= 'A' && c <= 'Z') c = static_cast<WCHAR>(c - 'A' + 'a');
    if (c != *prefix) return false;
  }
  return true;
}

}  // namespace

bool IsWebAddress(LPCWSTR url) {
  if (!url) return false;
  // The scheme is case-insensitive; a web address names a host after "//".
  return (StartsWithNoCase(url, _T("http://")) && url[7] != 0) || (StartsWithNoCase(url, _T("https://")) && url[8] != 0);
}

void OpenInSystemBrowser(LPCWSTR url) {
  // Anything else returns before ShellExecuteW is reached.
  if (!IsWebAddress(url)) return;
  ::ShellExecuteW(nullptr, _T("open"), url, nullptr, nullptr, SW_SHOW);
}
