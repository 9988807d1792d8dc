// The error page built from a failed address and the engine's error text: whatever they hold,
// they appear as text, never as markup (no '<', '>' or quote of theirs reaches the page raw).
#include "browser/BrowserHandler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\n');
  std::string url = input.substr(0, split), text = split == std::string::npos ? "" : input.substr(split + 1);
  std::string page = CBrowserHandler::ErrorPage(url, text, -102);
  const std::string head = "<html><body><h2>", tail = "</h2></body></html>";
  if (page.compare(0, head.size(), head) != 0 || page.size() < head.size() + tail.size() ||
      page.compare(page.size() - tail.size(), tail.size(), tail) != 0)
    std::abort();
  std::string body = page.substr(head.size(), page.size() - head.size() - tail.size());
  if (body.find_first_of("<>\"'") != std::string::npos) std::abort();
  return 0;
}
