/*
 * Reads a gettext binary message catalog into a map from original text to translation. LoadFor
 * picks the file from a text domain and a locale, Load parses it, and Find looks a text up in what
 * the last successful Load kept. After a failed Load the map is empty, so Find returns null for
 * any text.
 */
#include "webkit_catalog.h"

#include <libintl.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace korvane::webkit {

namespace {

constexpr uint32_t kMagic = 0x950412de;

// Reverses the byte order, e.g. 0x11223344 becomes 0x44332211.
uint32_t Swap(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

}  // namespace

bool MessageCatalog::Load(const std::string& path) {
  texts_.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto word = [&](size_t at, bool swap, uint32_t* out) {
    // Written as a subtraction so a large offset cannot wrap the sum; all four bytes must lie
    // inside the file.
    if (at > data.size() || data.size() - at < 4) return false;
    uint32_t v = static_cast<uint8_t>(data[at]) | static_cast<uint8_t>(data[at + 1]) << 8 |
                 static_cast<uint8_t>(data[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(data[at + 3])) << 24;
    *out = swap ? Swap(v) : v;
    return true;
  };
  uint32_t magic = 0, count = 0, originals = 0, translations = 0;
  if (!word(0, false, &magic)) return false;
  // A magic that reads byte-swapped marks a file of the other byte order, and every later word is
  // swapped too.
  bool swap = magic == Swap(kMagic);
  if (magic != kMagic && !swap) return false;
  if (!word(8, swap, &count) || !word(12, swap, &originals) || !word(16, swap, &translations)) return false;
  // A table entry is a length and an offset; the string runs to a NUL within the file.
  auto text = [&](uint32_t table, uint32_t i, std::string* out) {
    uint32_t length = 0, offset = 0;
    // Computed in 64 bits so a large table offset plus the index cannot wrap before the size
    // check.
    uint64_t entry = static_cast<uint64_t>(table) + static_cast<uint64_t>(i) * 8;
    if (entry > data.size() || !word(entry, swap, &length) || !word(entry + 4, swap, &offset)) return false;
    // Offset plus length must be strictly below the size, so the terminating NUL itself lies in
    // the file.
    if (offset > data.size() || data.size() - offset <= length || data[offset + length] != '\0') return false;
    out->assign(data.data() + offset, length);
    return true;
  };
  for (uint32_t i = 0; i < count; ++i) {
    std::string original, translation;
    if (!text(originals, i, &original) || !text(translations, i, &translation)) {
      // One bad entry also discards those already kept.
      texts_.clear();
      return false;
    }
    // The header has an empty msgid; plural forms keep their singular (before the first NUL).
    if (original.empty()) continue;
    original.resize(original.find('\0') == std::string::npos ? original.size() : original.find('\0'));
    translation.resize(translation.find('\0') == std::string::npos ? translation.size() : translation.find('\0'));
    if (!translation.empty()) texts_[original] = translation;
  }
  return true;
}

bool MessageCatalog::LoadFor(const std::string& domain, const std::string& locale) {
  std::string name = locale;
  for (char& c : name)
    if (c == '-') c = '_';
  if (name.empty()) return false;
  const char* bound = bindtextdomain(domain.c_str(), nullptr);
  std::string base = bound ? bound : "/usr/share/locale";
  std::vector<std::string> names{name};
  // For "pt-BR" the directories tried are "pt_BR" and then "pt".
  if (name.find('_') != std::string::npos) names.push_back(name.substr(0, name.find('_')));
  for (const auto& n : names)
    if (Load(base + "/" + n + "/LC_MESSAGES/" + domain + ".mo")) return true;
  return false;
}

const char* MessageCatalog::Find(const std::string& text) const {
  auto it = texts_.find(text);
  // The pointer stays valid only until the next Load, which clears the map.
  return it == texts_.end() ? nullptr : it->second.c_str();
}

}  // namespace korvane::webkit
