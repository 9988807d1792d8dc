// WebKitGTK's own texts in the engine's locale. WebKit looks its texts up with gettext in the
// process's message locale; the engine's locale is a setting of its own (CEF's), so the engine
// reads WebKitGTK's message catalogue for that locale itself (a GNU .mo file).
#pragma once

#include <string>
#include <unordered_map>

namespace korvane::webkit {

class MessageCatalog {
 public:
  // Reads a .mo file's texts; false (and nothing kept) when it cannot be read or is not one.
  bool Load(const std::string& path);
  // Reads the catalogue of `domain` for a locale given as "zh-CN" or "zh_CN" (then its
  // language alone, "zh"), from where gettext finds the domain's catalogues.
  bool LoadFor(const std::string& domain, const std::string& locale);
  // The translation of `text` (a msgid, mnemonics and all), null when there is none.
  const char* Find(const std::string& text) const;
  bool Empty() const { return texts_.empty(); }

 private:
  std::unordered_map<std::string, std::string> texts_;
};

}  // namespace korvane::webkit
