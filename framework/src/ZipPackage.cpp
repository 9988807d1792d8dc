/*
 * Wraps a libzip archive opened read-only over a caller's memory buffer and reads entries whole
 * into strings. One mutex serialises Open, Close, IsOpen, Read and Names, so one package can be
 * used from several threads. Open discards any earlier archive before trying the new data.
 */
#include "ZipPackage.h"

#include <zip.h>

#include <algorithm>

namespace DuiLib::detail {

namespace {

// Far beyond any picture or layout of a skin. An entry's size is what the archive claims, and
// the buffer for it is made before a byte is read.
constexpr zip_uint64_t kMaxEntrySize = 64u << 20;

}  // namespace

ZipPackage::~ZipPackage() { Close(); }

// The buffer is not copied and must stay valid while the archive is open. On any failure archive_
// is left null, so a failed Open also closes the previous package.
bool ZipPackage::Open(const void* data, size_t size, const std::string& password) {
  std::lock_guard<std::mutex> lock(mu_);
  if (archive_) {
    zip_discard(archive_);
    archive_ = nullptr;
  }
  if (!data || size == 0) return false;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  if (!source) {
    zip_error_fini(&error);
    return false;
  }
  archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (!archive_) {
    // zip_open_from_source takes ownership of the source only on success, so on failure it is
    // freed here.
    zip_source_free(source);
    return false;
  }
  // The default password is used for encrypted entries read later. With an empty password, only
  // unencrypted entries can be read.
  if (!password.empty()) zip_set_default_password(archive_, password.c_str());
  return true;
}

void ZipPackage::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  if (archive_) zip_discard(archive_);
  archive_ = nullptr;
}

bool ZipPackage::IsOpen() const {
  std::lock_guard<std::mutex> lock(mu_);
  return archive_ != nullptr;
}

bool ZipPackage::Read(const std::string& name, std::string& out) {
  std::string entry = name;
  // Together with ZIP_FL_NOCASE, imgs\\BG.png finds imgs/bg.png.
  std::replace(entry.begin(), entry.end(), '\\', '/');
  std::lock_guard<std::mutex> lock(mu_);
  if (!archive_ || entry.empty()) return false;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(archive_, entry.c_str(), ZIP_FL_NOCASE, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
      st.size > kMaxEntrySize)
    return false;
  zip_file_t* file = zip_fopen(archive_, entry.c_str(), ZIP_FL_NOCASE);
  if (!file) return false;
  out.resize(static_cast<size_t>(st.size));
  // A zero-size entry skips zip_fread. A short read counts as failure, and out is cleared.
  zip_int64_t got = st.size ? zip_fread(file, out.data(), st.size) : 0;
  zip_fclose(file);
  if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
    out.clear();
    return false;
  }
  return true;
}

std::vector<std::string> ZipPackage::Names() {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> names;
  if (!archive_) return names;
  zip_int64_t n = zip_get_num_entries(archive_, 0);
  for (zip_int64_t i = 0; i < n; ++i)
    if (const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0)) names.emplace_back(name);
  return names;
}

}  // namespace DuiLib::detail
