// The cache wipe over a tree the input builds inside the cache folder: odd names, names near
// the length limit, deep folders, links to files and folders outside and dangling ones,
// read-only files and folders without permission. Nothing outside the folder changes, and the
// folder itself stays.
#include "app/AppState.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Every entry under `root`, links not followed: its kind and, for files, its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    std::string what;
    if (fs::is_symlink(it->symlink_status(ec))) {
      what = "link " + fs::read_symlink(p, ec).string();
    } else if (it->is_directory(ec)) {
      what = "folder";
    } else {
      std::ifstream in(p, std::ios::binary);
      what = "file " + std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    entries[p.string()] = what;
  }
  return entries;
}

// Puts every permission back so the tree can be removed.
void Unlock(const fs::path& root) {
  std::error_code ec;
  chmod(root.c_str(), 0700);
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (!fs::is_symlink(it->symlink_status(ec))) chmod(it->path().c_str(), 0700);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::freopen("/dev/null", "w", stdout);  // the wipe reports each failure there
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char pattern[] = "/tmp/korvane-wipe-XXXXXX";
  if (!mkdtemp(pattern)) return 0;
  fs::path root = pattern, outside = root / "outside", cache = root / "cache";
  fs::create_directories(outside / "folder");
  std::ofstream(outside / "keep") << "keep";
  std::ofstream(outside / "folder" / "keep") << "keep";
  fs::create_directory(cache);

  // Each step: an operation byte, then a name's length and bytes.
  fs::path at = cache;
  int depth = 0;
  size_t i = 0;
  while (i < size) {
    uint8_t op = data[i++] % 9;
    size_t length = i < size ? data[i++] : 0;
    if (op == 8) length = 200 + length % 56;  // near the 255-byte limit of a name
    std::string name;
    for (size_t k = 0; k < length; ++k) {
      char c = i < size ? static_cast<char>(data[i++]) : 'n';
      name += (c == '/' || c == '\0') ? '_' : c;
    }
    if (name.empty() || name == "." || name == "..") name = "n" + std::to_string(i);
    std::error_code ec;
    fs::path p = at / name;
    switch (op) {
      case 0:
      case 8:
        if (fs::create_directory(p, ec) && depth < 40) {
          at = p;
          ++depth;
        }
        break;
      case 1: std::ofstream(p) << name; break;
      case 2: fs::create_symlink(outside / "keep", p, ec); break;
      case 3: fs::create_directory_symlink(outside / "folder", p, ec); break;
      case 4: fs::create_symlink(outside / "gone", p, ec); break;
      case 5:
        std::ofstream(p) << "read-only";
        chmod(p.c_str(), 0400);
        break;
      case 6:
        if (fs::create_directory(p, ec)) {
          std::ofstream(p / "inside") << "x";
          chmod(p.c_str(), 0000);
        }
        break;
      case 7:
        if (depth > 0) {
          at = at.parent_path();
          --depth;
        }
        break;
    }
  }

  std::map<std::string, std::string> before = Snapshot(outside);
  CAppState* state = CAppState::GetInstance();
  state->cachePath = DuiLib::CDuiString(fs::path(cache).u16string().c_str());
  state->ClearCache();
  Check(fs::is_directory(fs::symlink_status(cache)));
  Check(Snapshot(outside) == before);
  // Where permissions do not stand in the way, the files and links left are those the wipe
  // leaves as on Windows: read-only files, what lies in read-only folders (which it neither
  // enters nor removes), what lies at paths too long for its MAX_PATH buffers, and names no
  // Windows name can be (with a backslash), which are not listed.
  if (geteuid() == 0) {
    for (const auto& [path, what] : Snapshot(cache)) {
      if (what == "folder") continue;
      struct stat st {};
      bool kept = lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
      for (fs::path p = path; !kept && p != cache && p.has_parent_path(); p = p.parent_path()) {
        kept = p.string().size() + 2 >= MAX_PATH || p.filename().string().find('\\') != std::string::npos;
        if (p != fs::path(path) && stat(p.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) kept = true;
      }
      Check(kept);
    }
  }

  Unlock(root);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
