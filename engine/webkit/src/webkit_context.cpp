// The engine's web context: where the web's data lives, the renderer side's extension and
// WebKit's sandbox.
#include "webkit_browser.h"
#include "webkit_channel.h"
#include "webkit_engine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>

namespace korvane::webkit {

namespace {

// A folder the engine may keep a user's web data in: a folder of this user's (no link to one,
// no file) that no one else can write into; made when missing. Its descriptor, or -1.
int OpenOwnFolder(const std::string& folder) {
  g_mkdir_with_parents(folder.c_str(), 0700);
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return -1;
  struct stat st;
  if (fstat(dir, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH))) {
    close(dir);
    return -1;
  }
  return dir;
}

void RemoveTree(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);  // links are removed, never followed
}

// The temporary folder, with its separator; "" when there is none.
std::string TempFolder() {
  WCHAR temp[MAX_PATH] = {};
  if (!::GetTempPathW(MAX_PATH, temp)) return std::string();
  return CefString(temp).ToString();
}

// Removes the data folders of runs that have ended (their locks are free): what their
// processes wrote as they ended, or all of it after a crash.
void RemoveEndedScratchFolders() {
  std::string parent = TempFolder();
  DIR* dir = parent.empty() ? nullptr : opendir(parent.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    if (std::string(entry->d_name).rfind("korvane-web-", 0) != 0) continue;
    std::string old = parent + entry->d_name;
    int fd = open(old.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) RemoveTree(old);
    close(fd);
  }
  closedir(dir);
}

// A new folder of this user's in the temporary folder for one run's data, held by a lock on
// the folder while the engine runs; "" when none can be made.
std::string ScratchFolder(int* lock) {
  std::string parent = TempFolder();
  if (parent.empty()) return std::string();
  std::string folder = parent + "korvane-web-XXXXXX";
  if (!mkdtemp(folder.data())) return std::string();
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (fd >= 0) close(fd);
    RemoveTree(folder);
    return std::string();
  }
  *lock = fd;
  return folder;
}

// Claims a folder for this engine's data: the cache folder itself, or, while other running
// programs hold it (several clients at once), "2", "3", ... inside it. A folder is held by a
// lock on its "engine.lock", kept open for as long as the engine runs (so a cache wipe, which
// leaves open files alone, leaves it too). A cache folder that is not the user's own (a link
// to elsewhere, a file, another user's folder) is not used: the data then goes to a folder of
// this run's own.
std::string ClaimCacheFolder(const std::string& cache, int* lock) {
  RemoveEndedScratchFolders();
  for (int n = 1; n < 100; ++n) {
    std::string folder = n == 1 ? cache : cache + "/" + std::to_string(n);
    int dir = OpenOwnFolder(folder);
    if (dir < 0) {
      if (n > 1) continue;
      // A folder of this run's own, removed at shutdown, keeps the data off the foreign place
      // while the store stays the usual on-disk one.
      std::string scratch = ScratchFolder(lock);
      std::fprintf(stderr, "%s is not a folder of this user's own: the web's data goes to %s for this run.\n",
                   cache.c_str(), scratch.empty() ? "memory" : scratch.c_str());
      Engine::Get().scratchPath = scratch;
      return scratch;
    }
    int fd = openat(dir, "engine.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    close(dir);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      *lock = fd;
      return folder;
    }
    close(fd);
  }
  return cache;  // no free place: as one engine would
}

}  // namespace

void RemoveScratchFolder() {
  std::string& scratch = Engine::Get().scratchPath;
  if (scratch.empty()) return;
  // What WebKit's network process still writes as it ends, the next start removes.
  RemoveTree(scratch);
  scratch.clear();
}

// The renderer side lives in a web-process extension beside the program (build tree) or in the
// program's library folder (installed: bin/ and lib/korvane/).
std::string ExtensionFolder() {
  WCHAR program[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::string folder = CefString(program).ToString();
  folder = folder.substr(0, folder.find_last_of('/') + 1);
  std::string extensions = folder + "korvane-webext";
  if (!g_file_test(extensions.c_str(), G_FILE_TEST_IS_DIR)) extensions = folder + "../lib/korvane/korvane-webext";
  return extensions;
}

bool HasExtension(const std::string& folder) {
  // WebKit loads every module of the folder; one is the engine's (each program has its own name).
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) {
    std::string path = folder + "/" + name;
    if (g_str_has_suffix(name, ".so") && g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) found = true;
  }
  g_dir_close(dir);
  return found;
}

// The web's data under the engine's folder: WebKit's caches in "cache", site data (cookies,
// local storage, databases) in "data".
WebKitWebContext* MakeContext(const CefSettings& settings) {
  std::string cache = CefString(&settings.cache_path).ToString();
  if (!cache.empty()) cache = ClaimCacheFolder(cache, &Engine::Get().cacheLock);
  Engine::Get().cachePath = cache;
  WebKitWebsiteDataManager* data = nullptr;
  if (cache.empty()) {
    data = webkit_website_data_manager_new_ephemeral();
  } else {
    std::string dataDir = cache + "/data", cacheDir = cache + "/cache";
    data = webkit_website_data_manager_new("base-data-directory", dataDir.c_str(), "base-cache-directory",
                                           cacheDir.c_str(), nullptr);
  }
  if (!cache.empty()) {
    // Cookies with an expiry date are kept on disk with the rest of the site data.
    std::string cookies = cache + "/data/cookies.sqlite";
    g_mkdir_with_parents((cache + "/data").c_str(), 0700);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  if (settings.ignore_certificate_errors)
    webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_IGNORE);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  std::string locale = CefString(&settings.locale).ToString();
  Engine::Get().locale = locale;
  if (!locale.empty()) {
    const gchar* languages[] = {locale.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(context, languages);
  }
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  std::string extensions = ExtensionFolder();
  webkit_web_context_set_web_extensions_directory(context, extensions.c_str());
  if (!settings.no_sandbox) {
    // WebKit's bubblewrap sandbox; the extension must be visible inside it.
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    webkit_web_context_add_path_to_sandbox(context, extensions.c_str(), TRUE);
  }
  std::string channel = OpenChannel(DeliverPageMessage);
  webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_string(channel.c_str()));
  WatchDownloads(context);
  return context;
}

}  // namespace korvane::webkit
