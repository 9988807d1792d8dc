// Code-page conversion (the ANSI code page is UTF-8 here) and the lstr* string functions.
#include <windows.h>

#include <platform/utf.h>

#include <cstring>
#include <string>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The ANSI, OEM, thread and UTF-8 code pages are all handled by the same UTF-8 decoder and encoder
// below. The callers refuse any other code page with ERROR_INVALID_PARAMETER.
bool IsUtf8CodePage(UINT codePage) {
  return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP || codePage == CP_UTF8;
}

// Decodes one UTF-8 sequence at s[i]; returns the code point or -1 for an invalid one,
// advancing i past the maximal invalid subpart (as Windows and Unicode recommend).
long DecodeUtf8(const unsigned char* s, int n, int& i) {
  unsigned char c = s[i];
  if (c < 0x80) {
    ++i;
    return c;
  }
  int len = 0;
  long cp = 0;
  // lo and hi bound only the first continuation byte. They narrow after E0, ED, F0 and F4 so that
  // overlong forms, surrogates and values above U+10FFFF fail. Example: E0 80 80 would spell
  // U+0000 in three bytes, but 0x80 is below lo 0xA0, so it fails at the second byte.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only start an overlong two-byte form.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no encoded surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    // Stray continuation bytes 80–BF, and C0, C1 and F5–FF, each consume one byte and give one
    // error.
    ++i;
    return -1;
  }
  int j = i + 1;
  for (int k = 1; k < len; ++k, ++j) {
    unsigned char lower = k == 1 ? lo : 0x80;
    unsigned char upper = k == 1 ? hi : 0xBF;
    // On a bad or missing continuation byte, i stops at that byte. The bytes before it form one
    // invalid subpart, and the bad byte is decoded again as a lead. Example: E2 82 41 gives one
    // error for E2 82, then 'A'.
    if (j >= n || s[j] < lower || s[j] > upper) {
      i = j;
      return -1;
    }
    // Worked example for E2 82 AC: cp starts at 2, becomes (2<<6)|2 = 0x82, then (0x82<<6)|0x2C =
    // 0x20AC.
    cp = (cp << 6) | (s[j] & 0x3F);
  }
  i = j;
  return cp;
}

// The whole text decoded; false at the first invalid sequence when `strict`, else U+FFFD for it.
bool Decode(const unsigned char* s, int n, bool strict, std::u16string& out) {
  // n units always suffice: each byte gives at most one unit, and a four-byte sequence gives only
  // two.
  out.reserve(out.size() + static_cast<size_t>(n));
  for (int i = 0; i < n;) {
    long cp = DecodeUtf8(s, n, i);
    if (cp < 0) {
      if (strict) return false;
      out.push_back(kReplacement);
    } else if (cp >= 0x10000) {
      // Split into a surrogate pair. Example: U+1F600 becomes 0xF600, so the high unit is 0xD800 +
      // 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return true;
}

// Writes cp in its shortest UTF-8 form. The wide-string Encode passes it at most 0x10FFFF, and
// never a surrogate, since lone ones are replaced first.
void Encode(unsigned long cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The whole text encoded; a lone surrogate makes it false when `strict`, else it is
// `defaultChar` (when given) or U+FFFD, and `usedDefault` says so.
bool Encode(const char16_t* wide, int n, bool strict, const char* defaultChar, std::string& out, bool* usedDefault) {
  // Three bytes per unit is enough: a BMP character takes at most three bytes, and a pair of two
  // units takes four.
  out.reserve(out.size() + static_cast<size_t>(n) * 3);
  for (int i = 0; i < n; ++i) {
    unsigned long cp = wide[i];
    // A high unit followed by a low one is combined. Example: D83D DE00 gives 0x10000 + (0x3D<<10)
    // + 0x200 = 0x1F600, and the second unit is skipped.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (strict) return false;
      if (usedDefault) *usedDefault = true;
      if (defaultChar) {
        // defaultChar is appended as a null-terminated byte string in place of the whole unit.
        out += defaultChar;
        continue;
      }
      cp = kReplacement;
    }
    Encode(cp, out);
  }
  return true;
}

// Maps capitals to small letters only in the ranges below; every other unit is returned as is.
// Both sides of a comparison go through it, so case differences in these ranges vanish.
char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);  // Latin-1
  // In this block an even code point is taken as the capital and the next odd one as its small
  // form. U+0130 and U+0131 are left alone.
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && !(c & 1)) return static_cast<char16_t>(c + 1);
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 32);  // Greek
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);                // Cyrillic
  // U+0400–U+040F move to U+0450–U+045F, 80 above.
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
  if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 32);  // full-width Latin
  return c;
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, LPWSTR wide,
                               int wideCount) {
  if (!IsUtf8CodePage(codePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // MB_PRECOMPOSED is allowed only for the ANSI-style code pages. With CP_UTF8,
  // MB_ERR_INVALID_CHARS is the only accepted flag.
  DWORD allowed = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : (MB_ERR_INVALID_CHARS | MB_PRECOMPOSED);
  if (flags & ~allowed) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // Refuses a zero length, a length below -1, a null output with a nonzero size, and an output
  // that is the input buffer.
  if (!multiByte || multiByteCount == 0 || multiByteCount < -1 || wideCount < 0 || (!wide && wideCount != 0) ||
      (wide && static_cast<const void*>(wide) == static_cast<const void*>(multiByte))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // -1: the text is terminated, and the terminator is converted too.
  int n = multiByteCount == -1 ? static_cast<int>(std::strlen(multiByte)) + 1 : multiByteCount;
  std::u16string out;
  // The whole text is decoded into a temporary first, so the size is known before the caller's
  // buffer is touched. On any failure that buffer stays unwritten.
  if (!Decode(reinterpret_cast<const unsigned char*>(multiByte), n, (flags & MB_ERR_INVALID_CHARS) != 0, out)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  int needed = static_cast<int>(out.size());
  // wideCount 0 is a size query. The count is in UTF-16 units and includes the terminator for -1
  // input.
  if (wideCount == 0) return needed;
  // A buffer that is too small receives nothing, not a truncated prefix.
  if (needed > wideCount) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(wide, out.data(), out.size() * sizeof(char16_t));
  return needed;
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte,
                               int multiByteCount, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (!IsUtf8CodePage(codePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // For UTF-8 Windows takes no default character: every character has a byte sequence.
  if (!wide || wideCount == 0 || wideCount < -1 || multiByteCount < 0 || (!multiByte && multiByteCount != 0) ||
      (codePage == CP_UTF8 && (defaultChar || usedDefaultChar)) ||
      (multiByte && static_cast<const void*>(multiByte) == static_cast<const void*>(wide))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // -1 counts units up to and including the terminator, so the terminator is written as a zero
  // byte.
  int n = wideCount;
  if (n == -1) {
    n = 0;
    while (wide[n]) ++n;
    ++n;
  }
  std::string out;
  bool usedDefault = false;
  if (!Encode(wide, n, (flags & WC_ERR_INVALID_CHARS) != 0, defaultChar, out, &usedDefault)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  // Written even for a size query, whenever the caller gave the pointer.
  if (usedDefaultChar) *usedDefaultChar = usedDefault;
  int needed = static_cast<int>(out.size());
  if (multiByteCount == 0) return needed;
  if (needed > multiByteCount) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(multiByte, out.data(), out.size());
  return needed;
}

int WINAPI lstrlenW(LPCWSTR s) {
  if (!s) return 0;
  int n = 0;
  while (s[n]) ++n;
  return n;
}

int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b) {
  // A null string orders before any other, and two nulls compare equal.
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (;; ++a, ++b) {
    // Compares raw UTF-16 unit values, so the order is ordinal.
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (;; ++a, ++b) {
    char16_t ca = FoldCase(*a), cb = FoldCase(*b);
    // Compares the folded values. Sign keeps the result to -1, 0 or 1.
    if (ca != cb) return Sign(static_cast<int>(ca) - static_cast<int>(cb));
    if (!ca) return 0;
  }
}

LPWSTR WINAPI lstrcpyW(LPWSTR dst, LPCWSTR src) {
  // A null argument writes nothing and returns null.
  if (!dst || !src) return nullptr;
  LPWSTR d = dst;
  while ((*d++ = *src++)) {
  }
  return dst;
}

LPWSTR WINAPI lstrcpynW(LPWSTR dst, LPCWSTR src, int maxLength) {
  // maxLength counts the terminator. With maxLength 4 and "hello", three units are copied and dst
  // becomes "hel". A maxLength of zero or less writes nothing.
  if (!dst || !src || maxLength <= 0) return dst;
  int i = 0;
  for (; i < maxLength - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

LPWSTR WINAPI lstrcatW(LPWSTR dst, LPCWSTR src) {
  if (!dst || !src) return nullptr;
  // dst must already hold a terminated string. src is copied over that terminator.
  lstrcpyW(dst + lstrlenW(dst), src);
  return dst;
}

namespace korvane::platform {

std::u16string Utf16FromUtf8(std::string_view utf8) {
  std::u16string out;
  // Lenient decoding turns invalid bytes into U+FFFD, so Decode's result is not needed here.
  Decode(reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()), false, out);
  return out;
}

std::string Utf8FromUtf16(std::u16string_view utf16) {
  std::string out;
  // Lenient encoding turns lone surrogates into U+FFFD.
  Encode(utf16.data(), static_cast<int>(utf16.size()), false, nullptr, out, nullptr);
  return out;
}

}  // namespace korvane::platform
