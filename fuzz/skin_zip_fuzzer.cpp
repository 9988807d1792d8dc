// A skin package's bytes opened as the framework opens its skin, with the skin's password, with
// a wrong one and with none, and every entry read: a broken or hostile archive is refused or
// read in part, never a fault.
#include "ZipPackage.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* passwords[] = {"QPWOEIRUTYZMX", "wrong", ""};
  DuiLib::detail::ZipPackage package;
  if (!package.Open(data + 1, size - 1, passwords[data[0] % 3])) return 0;
  std::string bytes;
  for (const std::string& name : package.Names()) package.Read(name, bytes);
  package.Read("main.xml", bytes);
  package.Read("imgs\\..\\main.xml", bytes);
  return 0;
}
