// The code-page conversions with the sizes callers give: a size query, an exact buffer, and
// a buffer one short, which must fail without writing past the size it was given.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Fill byte for narrow buffers: each byte past the size handed to a conversion must still hold it
// afterwards, showing nothing was written there; the wide buffers use 0xA5A5, this byte twice.
constexpr unsigned char kGuard = 0xA5;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  UINT codePages[] = {CP_ACP, CP_UTF8};
  // The first byte picks the code page, even for the system ANSI page and odd for UTF-8 (data[0] =
  // 3 gives CP_UTF8); the bytes after it are the narrow text.
  UINT codePage = codePages[data[0] % 2];
  const char* narrow = reinterpret_cast<const char*>(data + 1);
  int narrowCount = static_cast<int>(size - 1);

  // Narrow to wide.
  int wideNeeded = MultiByteToWideChar(codePage, 0, narrow, narrowCount, nullptr, 0);
  Check(wideNeeded >= 0);
  if (wideNeeded > 0) {
    // Eight guard units past the needed size catch any write beyond it.
    std::vector<WCHAR> wide(static_cast<size_t>(wideNeeded) + 8, 0xA5A5);
    Check(MultiByteToWideChar(codePage, 0, narrow, narrowCount, wide.data(), wideNeeded) == wideNeeded);
    for (size_t i = static_cast<size_t>(wideNeeded); i < wide.size(); ++i) Check(wide[i] == 0xA5A5);
    // A buffer one short exists only when two or more units are needed; with one needed its size
    // would be zero, which makes the call a size query instead.
    if (wideNeeded > 1) {
      std::vector<WCHAR> shorter(static_cast<size_t>(wideNeeded) + 8, 0xA5A5);
      // Too small a buffer must fail with 0, and the guard check from wideNeeded - 1 on shows the
      // call kept within the size it was given.
      Check(MultiByteToWideChar(codePage, 0, narrow, narrowCount, shorter.data(), wideNeeded - 1) == 0);
      for (size_t i = static_cast<size_t>(wideNeeded - 1); i < shorter.size(); ++i) Check(shorter[i] == 0xA5A5);
    }

    // And back.
    int narrowNeeded = WideCharToMultiByte(codePage, 0, wide.data(), wideNeeded, nullptr, 0, nullptr, nullptr);
    Check(narrowNeeded >= 0);
    // Converting the wide text back uses the same size query, exact buffer and one-short buffer as
    // the narrow-to-wide pass.
    if (narrowNeeded > 0) {
      std::vector<char> back(static_cast<size_t>(narrowNeeded) + 8, static_cast<char>(kGuard));
      Check(WideCharToMultiByte(codePage, 0, wide.data(), wideNeeded, back.data(), narrowNeeded, nullptr, nullptr) ==
            narrowNeeded);
      for (size_t i = static_cast<size_t>(narrowNeeded); i < back.size(); ++i)
        Check(static_cast<unsigned char>(back[i]) == kGuard);
      if (narrowNeeded > 1) {
        std::vector<char> shorter(static_cast<size_t>(narrowNeeded) + 8, static_cast<char>(kGuard));
        Check(WideCharToMultiByte(codePage, 0, wide.data(), wideNeeded, shorter.data(), narrowNeeded - 1, nullptr,
                                  nullptr) == 0);
        for (size_t i = static_cast<size_t>(narrowNeeded - 1); i < shorter.size(); ++i)
          Check(static_cast<unsigned char>(shorter[i]) == kGuard);
      }
    }
  }

  // Wide input straight from the bytes (odd sizes and lone surrogates included).
  std::vector<WCHAR> raw((size - 1) / 2);
  // Byte pairs after the code-page byte become little-endian units and an odd last byte is
  // dropped: size 6 gives (6 - 1) / 2 = 2 units from data[1] to data[4].
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<WCHAR>(data[1 + 2 * i] | data[2 + 2 * i] << 8);
  if (!raw.empty()) {
    int needed = WideCharToMultiByte(codePage, 0, raw.data(), static_cast<int>(raw.size()), nullptr, 0, nullptr,
                                     nullptr);
    Check(needed >= 0);
    if (needed > 0) {
      std::vector<char> out(static_cast<size_t>(needed) + 8, static_cast<char>(kGuard));
      Check(WideCharToMultiByte(codePage, 0, raw.data(), static_cast<int>(raw.size()), out.data(), needed, nullptr,
                                nullptr) == needed);
      for (size_t i = static_cast<size_t>(needed); i < out.size(); ++i)
        Check(static_cast<unsigned char>(out[i]) == kGuard);
    }
  }
  return 0;
}
