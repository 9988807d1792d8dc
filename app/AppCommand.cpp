/*
 * Breaks the command into tokens by walking the "|"-separated segments from left to right and
 * trimming each one.
 */
#include "app/AppCommand.h"

namespace {

bool IsSpace(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::vector<std::u16string> SplitAppCommand(const std::u16string& rest) {
  std::vector<std::u16string> tokens;
  size_t pos = 0;
  for (;;) {
    pos = rest.find_first_not_of(u'|', pos);
    if (pos == std::u16string::npos) break;
    size_t end = rest.find(u'|', pos);
    std::u16string token = rest.substr(pos, end == std::u16string::npos ? std::u16string::npos : end - pos);
    size_t first = 0, last = token.size();
    while (first < last && IsSpace(token[first])) ++first;
    while (last > first && IsSpace(token[last - 1])) --last;
    // A blank segment stops the split and drops everything after it. For example, " a | | b"
    // yields only "a", because the second segment " " trims to nothing.
    if (first == last) break;
    tokens.push_back(token.substr(first, last - first));
    if (end == std::u16string::npos) break;
    // The next find_first_not_of skips the whole run of bars that starts at end.
    pos = end;
  }
  return tokens;
}
