// WebKitGTK's message catalogue as the engine reads it: GNU .mo files of either byte order,
// and files that are not whole ones.
#include "webkit_catalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace korvane::webkit {
namespace {

namespace fs = std::filesystem;

// A .mo file holding `texts` (msgid, msgstr), in little- or big-endian order.
std::string MoFile(const std::vector<std::pair<std::string, std::string>>& texts, bool bigEndian = false) {
  std::string out;
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(bigEndian ? (v >> (24 - 8 * i)) & 0xFF : (v >> (8 * i)) & 0xFF);
  };
  uint32_t n = static_cast<uint32_t>(texts.size());
  uint32_t originals = 28, translations = originals + 8 * n, strings = translations + 8 * n;
  word(0x950412de), word(0), word(n), word(originals), word(translations), word(0), word(0);
  std::string pool;
  std::vector<std::pair<uint32_t, uint32_t>> o, t;
  for (auto& [id, text] : texts) o.emplace_back(id.size(), strings + pool.size()), pool += id + '\0';
  for (auto& [id, text] : texts) t.emplace_back(text.size(), strings + pool.size()), pool += text + '\0';
  for (auto& [len, off] : o) word(len), word(off);
  for (auto& [len, off] : t) word(len), word(off);
  return out + pool;
}

class CatalogTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& bytes) {
    fs::path path = fs::temp_directory_path() / ("korvane-catalog-" + std::to_string(getpid()) + ".mo");
    std::ofstream(path, std::ios::binary) << bytes;
    paths.push_back(path);
    return path.string();
  }
  void TearDown() override {
    for (auto& p : paths) fs::remove(p);
  }
  std::vector<fs::path> paths;
};

TEST_F(CatalogTest, TextsAreFoundByTheirMsgidInEitherByteOrder) {
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"", "Content-Type: text/plain; charset=UTF-8\n"},
      {"_Back", "后退(_B)"},
      {std::string("file\0files", 10), std::string("个文件\0个文件", 20)},
      {"Untranslated", ""},
  };
  for (bool bigEndian : {false, true}) {
    MessageCatalog catalog;
    ASSERT_TRUE(catalog.Load(Write(MoFile(texts, bigEndian)))) << bigEndian;
    ASSERT_NE(catalog.Find("_Back"), nullptr);
    EXPECT_STREQ(catalog.Find("_Back"), "后退(_B)");
    EXPECT_STREQ(catalog.Find("file"), "个文件") << "a plural's singular";
    EXPECT_EQ(catalog.Find(""), nullptr) << "the header is no text";
    EXPECT_EQ(catalog.Find("Untranslated"), nullptr);
    EXPECT_EQ(catalog.Find("_Forward"), nullptr);
  }
}

TEST_F(CatalogTest, AFileThatIsNotAWholeCatalogueGivesNoTexts) {
  std::string good = MoFile({{"_Back", "后退(_B)"}});
  std::string badOffset = good;
  badOffset[28 + 4] = '\x7F';  // the msgid's offset points past the end
  std::string noNul = good;
  noNul.back() = 'x';  // the last text runs off the end
  std::string hugeCount = good;
  hugeCount[8] = hugeCount[9] = hugeCount[10] = hugeCount[11] = '\xFF';
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"not a catalogue", "GIF89a........................"},
      {"cut in the header", good.substr(0, 10)},
      {"cut in the tables", good.substr(0, 34)},
      {"an offset past the end", badOffset},
      {"a text without its end", noNul},
      {"more texts than the file holds", hugeCount},
  };
  for (auto& [what, bytes] : cases) {
    MessageCatalog catalog;
    EXPECT_FALSE(catalog.Load(Write(bytes))) << what;
    EXPECT_TRUE(catalog.Empty()) << what;
  }
  MessageCatalog catalog;
  EXPECT_FALSE(catalog.Load("/nonexistent/korvane.mo"));
}

// Debian's WebKitGTK carries its Chinese texts; a locale is given as the engine's settings
// give it, and a locale without a catalogue has none.
TEST_F(CatalogTest, WebKitGtksOwnCatalogueIsFoundForTheEnginesLocale) {
  MessageCatalog chinese;
  if (!chinese.LoadFor("WebKitGTK-4.1", "zh-CN")) GTEST_SKIP() << "WebKitGTK's zh_CN catalogue is not installed";
  EXPECT_STREQ(chinese.Find("_Back"), "后退(_B)");
  MessageCatalog none;
  EXPECT_FALSE(none.LoadFor("WebKitGTK-4.1", "xx-YY"));
  EXPECT_FALSE(none.LoadFor("WebKitGTK-4.1", ""));
}

}  // namespace
}  // namespace korvane::webkit
