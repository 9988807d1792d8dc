/*
 * Reports download progress and chooses where a download is saved, optionally asking through the
 * Windows save dialog.
 */
#include <engine/download_item_impl.h>

#include <commdlg.h>

namespace korvane::engine {

int DownloadItemImpl::GetPercentComplete() {
  // A completed download reads 100 even when its total is unknown. Otherwise -1 means the total is
  // unknown, and 250 of 1000 bytes gives 25.
  if (state == State::Complete) return 100;
  return total > 0 ? static_cast<int>(received * 100 / total) : -1;
}

bool ChooseDownloadPlace(const std::u16string& suggested, const std::u16string& path, bool showDialog, HWND owner,
                         std::u16string* chosen) {
  *chosen = path;
  // With no path given, the default is the suggested name inside the system temp folder.
  if (chosen->empty()) {
    WCHAR temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    *chosen = std::u16string(temp) + suggested;
  }
  if (!showDialog) return true;
  WCHAR file[MAX_PATH] = {};
  std::u16string proposal = path.empty() ? suggested : path;
  proposal.copy(file, MAX_PATH - 1);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
  // If the dialog is cancelled, the function returns false and chosen still holds the default set
  // above.
  if (!::GetSaveFileNameW(&ofn)) return false;
  *chosen = file;
  return true;
}

}  // namespace korvane::engine
