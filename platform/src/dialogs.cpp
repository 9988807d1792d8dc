// Modal services: message boxes and popup menus.
#include "core.h"
#include "modal.h"

#include <commdlg.h>
#include <platform/input.h>

#include <algorithm>

namespace korvane::platform {

namespace {

// Holds the items of one popup menu in append order. The whole map of menus is reached only with
// Core::Get().mu held.
struct Menu {
  std::vector<MenuItem> items;
};

std::unordered_map<HMENU, Menu>& Menus() {
  static std::unordered_map<HMENU, Menu> menus;
  return menus;
}
// Handle source for popup menus. Each CreatePopupMenu adds 4 under the core lock, so the first
// handle is 4 above this start value and no two menus share a handle.
uintptr_t g_nextMenu = 0x30010;

// Paths chosen in save dialogs, by request id, until the waiting thread takes them.
std::unordered_map<int, std::u16string>& ChosenPaths() {
  static std::unordered_map<int, std::u16string> paths;
  return paths;
}
// Kept per thread, so CommDlgExtendedError reports the last save dialog of the calling thread.
// GetSaveFileNameW resets it to 0 on entry.
thread_local DWORD t_commDlgError = 0;

// A modal dialog's owner: its top-level window takes no input while the dialog is up, but
// the calling thread keeps serving every window it has.
class DisabledOwner {
 public:
  explicit DisabledOwner(HWND owner) : root_(owner ? GetAncestor(owner, GA_ROOT) : nullptr) {
    // Only an enabled owner is disabled and later re-enabled. A nested dialog on an owner that is
    // already disabled therefore leaves the re-enabling to the outer one.
    disabled_ = root_ && IsWindowEnabled(root_);
    if (disabled_) EnableWindow(root_, FALSE);
  }
  ~DisabledOwner() {
    // Nothing is restored if the owner was destroyed while the dialog was up.
    if (!disabled_ || !IsWindow(root_)) return;
    EnableWindow(root_, TRUE);
    // The owner is the active window again, as Windows gives it back when a modal dialog ends.
    {
      Core& core = Core::Get();
      std::lock_guard<std::mutex> lock(core.mu);
      auto w = core.Find(root_);
      // The activation count is raised only for a visible, non-minimized owner, and NotifyChanged
      // runs after the lock is released.
      if (!w || !core.IsVisibleLocked(*w) || (w->style & WS_MINIMIZE)) return;
      ++w->activations;
    }
    NotifyChanged(root_);
  }
  DisabledOwner(const DisabledOwner&) = delete;
  DisabledOwner& operator=(const DisabledOwner&) = delete;

 private:
  HWND root_;
  bool disabled_ = false;
};

}  // namespace

void CompleteMessageBox(int id, int result) { CompleteModalRequest(id, result); }
void CompleteMenu(int id, UINT_PTR commandId) { CompleteModalRequest(id, static_cast<intptr_t>(commandId)); }

void CompleteSaveDialog(int id, const std::optional<std::u16string>& path) {
  // The path is stored before the request completes, so the waiting GetSaveFileNameW finds it when
  // it wakes. A cancel completes with 0 and stores nothing.
  if (path) {
    std::lock_guard<std::mutex> lock(Core::Get().mu);
    ChosenPaths()[id] = *path;
  }
  CompleteModalRequest(id, path ? 1 : 0);
}

}  // namespace korvane::platform

using namespace korvane::platform;

int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  if (owner && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  MessageBoxRequest request;
  request.id = BeginModalRequest();
  request.owner = owner;
  request.text = text ? text : u"";
  request.caption = caption ? caption : u"Error";
  request.type = type;
  intptr_t result = 0;
  bool answered = false;
  {
    // The owner stays disabled for exactly this block, and it is re-enabled whether the box was
    // answered or abandoned. An abandoned box is withdrawn from the display, and MessageBoxW then
    // returns 0.
    DisabledOwner modal(owner);
    CurrentDisplay().ShowMessageBox(request);
    answered = WaitModalRequest(request.id, &result);
    if (!answered) CurrentDisplay().CancelMessageBox(request.id);
  }
  return answered ? static_cast<int>(result) : 0;
}

BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW ofn) {
  t_commDlgError = 0;
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0 || (ofn->hwndOwner && !IsWindow(ofn->hwndOwner))) {
    t_commDlgError = 0x0002;  // CDERR_INITIALIZATION
    return FALSE;
  }
  SaveDialogRequest request;
  request.id = BeginModalRequest();
  request.owner = ofn->hwndOwner;
  request.title = ofn->lpstrTitle ? ofn->lpstrTitle : u"";
  request.fileName = ofn->lpstrFile;
  request.initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : u"";
  intptr_t chosen = 0;
  bool answered = false;
  {
    DisabledOwner modal(ofn->hwndOwner);
    CurrentDisplay().ShowSaveDialog(request);
    answered = WaitModalRequest(request.id, &chosen);
    if (!answered) CurrentDisplay().CancelSaveDialog(request.id);
  }

  // The stored path is taken out even when the request was not answered, so no entry stays behind
  // for this id.
  std::u16string path;
  {
    std::lock_guard<std::mutex> lock(Core::Get().mu);
    auto it = ChosenPaths().find(request.id);
    if (it != ChosenPaths().end()) {
      path = std::move(it->second);
      ChosenPaths().erase(it);
    }
  }
  if (!answered || !chosen) return FALSE;
  // nMaxFile counts characters including the terminator. A 10-character path therefore needs at
  // least 11, and with less room the value written is 11.
  if (path.size() >= ofn->nMaxFile) {
    // As Windows does: the first two bytes of the buffer say how long it must be.
    if (ofn->nMaxFile >= 2) *reinterpret_cast<WORD*>(ofn->lpstrFile) = static_cast<WORD>(path.size() + 1);
    t_commDlgError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::copy(path.begin(), path.end(), ofn->lpstrFile);
  ofn->lpstrFile[path.size()] = 0;
  // Either kind of slash ends the directory. For docs/report.txt the slash is at 4, so nFileOffset
  // is 5, and the dot at 11 gives nFileExtension 12. A dot before the last slash, as in
  // v1.2/readme, gives 0.
  size_t slash = path.find_last_of(u"\\/");
  ofn->nFileOffset = static_cast<WORD>(slash == std::u16string::npos ? 0 : slash + 1);
  size_t dot = path.find_last_of(u'.');
  ofn->nFileExtension = static_cast<WORD>(dot == std::u16string::npos || dot < ofn->nFileOffset ? 0 : dot + 1);
  return TRUE;
}

DWORD WINAPI CommDlgExtendedError() { return t_commDlgError; }

HMENU WINAPI CreatePopupMenu() {
  std::lock_guard<std::mutex> lock(Core::Get().mu);
  g_nextMenu += 4;
  HMENU menu = reinterpret_cast<HMENU>(g_nextMenu);
  Menus()[menu] = Menu{};
  return menu;
}

BOOL WINAPI AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem) {
  std::lock_guard<std::mutex> lock(Core::Get().mu);
  auto it = Menus().find(menu);
  if (it == Menus().end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  MenuItem item;
  item.id = idNewItem;
  item.flags = flags;
  // Separators keep no text, and a null text leaves the text empty.
  if (!(flags & MF_SEPARATOR) && newItem) item.text = newItem;
  it->second.items.push_back(std::move(item));
  return TRUE;
}

BOOL WINAPI DestroyMenu(HMENU menu) {
  std::lock_guard<std::mutex> lock(Core::Get().mu);
  if (!Menus().erase(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI IsMenu(HMENU menu) {
  std::lock_guard<std::mutex> lock(Core::Get().mu);
  return Menus().count(menu) != 0;
}

int WINAPI GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::mutex> lock(Core::Get().mu);
  auto it = Menus().find(menu);
  if (it == Menus().end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return static_cast<int>(it->second.items.size());
}

BOOL WINAPI TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND hwnd, const RECT*) {
  MenuRequest request;
  {
    Core& core = Core::Get();
    std::lock_guard<std::mutex> lock(core.mu);
    auto it = Menus().find(menu);
    if (it == Menus().end()) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
    auto w = FindOrFail(core, hwnd, CurrentThreadId());
    if (!w) return FALSE;
    // The items are copied under the lock, so the menu can be changed or destroyed while the
    // request is open without affecting it. hwnd is checked with FindOrFail against the calling
    // thread.
    request.items = it->second.items;
  }
  request.id = BeginModalRequest();
  request.owner = hwnd;
  request.point = POINT{x, y};
  request.flags = flags;
  CurrentDisplay().TrackMenu(request);
  intptr_t picked = 0;
  if (!WaitModalRequest(request.id, &picked)) {
    CurrentDisplay().CancelMenu(request.id);
    return FALSE;
  }
  // Only an enabled item of this menu can be chosen.
  auto item = std::find_if(request.items.begin(), request.items.end(), [&](const MenuItem& i) {
    // A picked id of 0, an unknown id, or a separator, grayed or disabled item all yield command
    // 0.
    return picked && i.id == static_cast<UINT_PTR>(picked) && !(i.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED));
  });
  UINT_PTR command = item == request.items.end() ? 0 : item->id;
  // With TPM_RETURNCMD the command itself is the result, or 0 when nothing was chosen. Otherwise
  // the result is TRUE, and a WM_COMMAND with the id in its low word is posted unless TPM_NONOTIFY
  // is set.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(command);
  if (command && !(flags & TPM_NONOTIFY)) PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(command, 0), 0);
  return TRUE;
}
