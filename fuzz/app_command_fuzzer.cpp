// The split of an "app:" address the game page chose: every token is non-empty, holds no "|",
// is trimmed, and appears in the address in order.
#include "app/AppCommand.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool IsSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string rest(size / 2, u'\0');
  for (size_t i = 0; i < rest.size(); ++i) rest[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  size_t from = 0;
  for (const std::u16string& token : SplitAppCommand(rest)) {
    Check(!token.empty());
    Check(token.find(u'|') == std::u16string::npos);
    Check(!IsSpace(token.front()) && !IsSpace(token.back()));
    size_t at = rest.find(token, from);
    Check(at != std::u16string::npos);
    from = at + token.size();
  }
  return 0;
}
