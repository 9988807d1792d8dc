#include "app/AppState.h"

#include "app/TextConvert.h"

#include <direct.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Prints the line for the error the failed call left in errno; `name` names the entry.
void ReportError(const char* name) {
  int error = errno;
  switch (error) {
    case ENOENT:
      printf("Path is invalid.\n");
      break;
    case EACCES:
      printf("%s had been opend by some application, can't delete.\n", name ? name : "");
      break;
    case ENOTEMPTY:
      printf("Given path is not a directory, the directory is not empty, or the directory is either the current "
             "working directory or the root directory.\n");
      break;
    default:
      break;
  }
}

// Builds `base` (a pattern without its final star) + `name` + `tail` into `out`, a buffer
// of MAX_PATH bytes. False, with nothing built, when the result would not fit.
bool JoinPath(char* out, const char* base, size_t baseLength, const char* name, const char* tail) {
  size_t length = baseLength + strlen(name) + strlen(tail);
  if (length >= MAX_PATH) return false;
  memcpy(out, base, baseLength);
  out[baseLength] = 0;
  strncat(out, name, MAX_PATH - 1 - strlen(out));
  strncat(out, tail, MAX_PATH - 1 - strlen(out));
  return true;
}

// Deletes everything `pattern` ("<folder>\*") lists: sub-folders depth first, then files.
// A link is listed as a file, so it is removed itself and never followed.
void DeleteMatching(const char* pattern) {
  _finddata_t entry;
  intptr_t listing = _findfirst(pattern, &entry);
  if (listing == -1) {
    ReportError(nullptr);
    return;
  }
  size_t baseLength = strlen(pattern) - 1;  // keeps the separator, drops the star
  do {
    if (strcmp(entry.name, ".") == 0 || strcmp(entry.name, "..") == 0) continue;
    unsigned attributes = entry.attrib;
    if (attributes == _A_SUBDIR || attributes == (_A_SUBDIR | _A_HIDDEN) ||
        attributes == (_A_SUBDIR | _A_SYSTEM)) {
      char child[MAX_PATH];
      if (!JoinPath(child, pattern, baseLength, entry.name, "\\*")) {
        printf("%s: the path is too long, skipped.\n", entry.name);
        continue;
      }
      DeleteMatching(child);
      child[strlen(child) - 2] = 0;
      if (attributes == (_A_SUBDIR | _A_SYSTEM)) {
        printf("This is system file, can't delete!\n");
      } else if (_rmdir(child) != 0) {
        ReportError(entry.name);
      }
    } else {
      char path[MAX_PATH];
      if (!JoinPath(path, pattern, baseLength, entry.name, "")) {
        printf("%s: the path is too long, skipped.\n", entry.name);
        continue;
      }
      if (remove(path) != 0) ReportError(entry.name);
    }
  } while (_findnext(listing, &entry) == 0);
  _findclose(listing);
}

}  // namespace

CAppState* CAppState::GetInstance() {
  static CAppState state;
  return &state;
}

void CAppState::ClearCache() {
  // Without a folder the pattern would name the current drive's root.
  if (cachePath.IsEmpty()) {
    printf("The cache path is empty, nothing deleted.\n");
    return;
  }
  int bytes = ::WideCharToMultiByte(CP_ACP, 0, cachePath.GetData(), -1, nullptr, 0, nullptr, nullptr);
  std::vector<char> folder(static_cast<size_t>(bytes > 0 ? bytes : 1));
  if (!WideToNarrow(folder.data(), cachePath.GetData(), static_cast<int>(folder.size()), CP_ACP) || !folder[0]) {
    printf("The cache path cannot be converted, nothing deleted.\n");
    return;
  }
  // A cache folder that is a link points somewhere else: that place is not the cache's.
  DWORD attributes = ::GetFileAttributesA(folder.data());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    printf("%s is a link, nothing deleted.\n", folder.data());
    return;
  }
  char pattern[MAX_PATH];
  if (strlen(folder.data()) + 2 >= MAX_PATH) {
    printf("%s: the path is too long, skipped.\n", folder.data());
    return;
  }
  strncpy(pattern, folder.data(), MAX_PATH - 1);
  pattern[MAX_PATH - 1] = 0;
  strncat(pattern, "\\*", MAX_PATH - 1 - strlen(pattern));
  DeleteMatching(pattern);
}
