// UTF-8 and UTF-16: the one conversion every layer uses (the skin framework, the engines, the
// GTK display) besides the Win32 calls that give it Windows' contract. Nothing is dropped:
// what is not valid (a lone surrogate, bytes that are no UTF-8) becomes U+FFFD, each maximal
// invalid subpart once, as Windows' conversions and the Unicode standard do.
#pragma once

#include <string>
#include <string_view>

namespace korvane::platform {

std::u16string Utf16FromUtf8(std::string_view utf8);
std::string Utf8FromUtf16(std::u16string_view utf16);

}  // namespace korvane::platform
