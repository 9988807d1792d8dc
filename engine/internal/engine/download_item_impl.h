// A download as the engines report it to the client: the engine sets its state and figures
// before each report.
#pragma once

#include "include/cef_download_item.h"

#include <string>

namespace korvane::engine {

class DownloadItemImpl : public CefDownloadItem {
 public:
  enum class State { Waiting, InProgress, Complete, Canceled };

  explicit DownloadItemImpl(uint32 id) : id(id) {}

  bool IsValid() override { return true; }
  bool IsInProgress() override { return state == State::InProgress; }
  bool IsComplete() override { return state == State::Complete; }
  bool IsCanceled() override { return state == State::Canceled; }
  int64 GetCurrentSpeed() override { return 0; }
  // -1 while the size is unknown, 100 once complete.
  int GetPercentComplete() override;
  int64 GetTotalBytes() override { return total; }
  int64 GetReceivedBytes() override { return received; }
  CefString GetFullPath() override { return fullPath; }
  uint32 GetId() override { return id; }
  CefString GetURL() override { return url; }
  CefString GetOriginalUrl() override { return url; }
  CefString GetSuggestedFileName() override { return suggested; }
  CefString GetContentDisposition() override { return CefString(); }
  CefString GetMimeType() override { return mimeType; }

  // Ended: completed or cancelled (a failure is a cancellation); nothing changes afterwards.
  bool Ended() const { return state == State::Complete || state == State::Canceled; }

  const uint32 id;
  State state = State::Waiting;
  int64 total = -1;  // unknown
  int64 received = 0;
  std::u16string url, suggested, fullPath, mimeType = u"application/octet-stream";

  IMPLEMENT_REFCOUNTING(DownloadItemImpl);
};

// Where the client's answer to OnBeforeDownload puts the file: the path it gave, or the
// suggested name in the temporary folder; with the dialog asked for, the save dialog proposes
// that path (or the name) and has the last word. False when the dialog was cancelled.
bool ChooseDownloadPlace(const std::u16string& suggested, const std::u16string& path, bool showDialog, HWND owner,
                         std::u16string* chosen);

}  // namespace korvane::engine
