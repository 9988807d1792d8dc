/*
 * Keeps an in-memory picture of what the platform shows: windows and their surfaces, tray icons,
 * grabbed hot keys, message boxes, save dialogs, menus and shell requests. A test can read that
 * picture back, drive input and answer modal requests. The platform reports changes through calls
 * such as WindowCreated, ShowMessageBox and GrabHotKey. Input and drags go out through
 * PostMouseInput, PostKeyInput or PostWindowRectBySystem, so they take effect when the owner
 * thread pumps messages. All state is guarded by mu_, and every call back into the platform is
 * made after mu_ is released.
 */
#include <platform/headless_display.h>
#include <platform/input.h>

#include <algorithm>

namespace korvane::platform {

HeadlessDisplay& HeadlessDisplay::Default() {
  static HeadlessDisplay* display = new HeadlessDisplay();  // outlives every thread
  return *display;
}

// Clears the drag, the modal requests, the shell records and the hot keys marked as taken
// elsewhere, and makes shell opens succeed again. Windows, surfaces, tray icons, grabbed hot keys,
// screen and cursor are kept.
void HeadlessDisplay::Reset() {
  std::lock_guard<std::mutex> lock(mu_);
  drag_.reset();
  takenElsewhere_.clear();
  boxes_.Clear();
  menus_.Clear();
  saveDialogs_.Clear();
  shell_.clear();
  shellSucceeds_ = true;
}

void HeadlessDisplay::SetScreen(const ScreenInfo& screen) {
  std::lock_guard<std::mutex> lock(mu_);
  screen_ = screen;
}

std::optional<WindowState> HeadlessDisplay::Window(HWND hwnd) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = windows_.find(hwnd);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

std::vector<HWND> HeadlessDisplay::Windows() const {
  std::lock_guard<std::mutex> lock(mu_);
  return order_;
}

std::shared_ptr<const SurfaceImage> HeadlessDisplay::Surface(HWND hwnd) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = surfaces_.find(hwnd);
  return it == surfaces_.end() ? nullptr : it->second;
}

// Pixels are stored row by row: in an image 100 wide, point (3, 2) is index 203. Out-of-range
// coordinates or a missing surface give 0, and the size_t arithmetic keeps large images from
// overflowing int.
uint32_t HeadlessDisplay::PixelAt(HWND hwnd, int x, int y) const {
  auto image = Surface(hwnd);
  if (!image || x < 0 || y < 0 || x >= image->width || y >= image->height) return 0;
  return image->pixels[static_cast<size_t>(y) * static_cast<size_t>(image->width) + static_cast<size_t>(x)];
}

POINT HeadlessDisplay::ToScreen(HWND hwnd, POINT client) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = windows_.find(hwnd);
  if (it == windows_.end()) return client;
  // Adds the window rectangle's offset to the client point: a rect with left 100 and top 50, plus
  // client (5, 5), gives (105, 55). An unknown window returns the point unchanged.
  return POINT{it->second.rect.left + client.x, it->second.rect.top + client.y};
}

void HeadlessDisplay::MoveMouse(HWND hwnd, POINT client) {
  POINT screen = ToScreen(hwnd, client);
  {
    std::lock_guard<std::mutex> lock(mu_);
    // cursor_ is stored in screen coordinates, and mu_ is released before the input is posted.
    cursor_ = screen;
  }
  PostMouseInput(hwnd, WM_MOUSEMOVE, client, 0);
}

void HeadlessDisplay::PressButton(HWND hwnd, POINT client, UINT button) {
  // The button-down message picks the key-state flag, and anything other than right or middle
  // counts as left. Releases always carry key state 0.
  WPARAM keys = button == WM_RBUTTONDOWN ? MK_RBUTTON : button == WM_MBUTTONDOWN ? MK_MBUTTON : MK_LBUTTON;
  PostMouseInput(hwnd, button, client, keys);
}

void HeadlessDisplay::ReleaseButton(HWND hwnd, POINT client, UINT button) {
  PostMouseInput(hwnd, button, client, 0);
}

// Move, press and release are posted, not delivered, so nothing runs until the window's thread
// fetches them.
void HeadlessDisplay::Click(HWND hwnd, POINT client) {
  MoveMouse(hwnd, client);
  PressButton(hwnd, client, WM_LBUTTONDOWN);
  ReleaseButton(hwnd, client, WM_LBUTTONUP);
}

void HeadlessDisplay::RightClick(HWND hwnd, POINT client) {
  MoveMouse(hwnd, client);
  PressButton(hwnd, client, WM_RBUTTONDOWN);
  ReleaseButton(hwnd, client, WM_RBUTTONUP);
}

void HeadlessDisplay::Wheel(HWND hwnd, POINT client, short delta) {
  PostMouseInput(hwnd, WM_MOUSEWHEEL, client, 0, delta);
}

void HeadlessDisplay::PressKey(HWND hwnd, UINT vk, bool alt, std::u16string text) {
  // Only the key-down carries the text, which TranslateMessage later turns into characters.
  PostKeyInput(hwnd, true, vk, alt, std::move(text));
  PostKeyInput(hwnd, false, vk, alt);
}

void HeadlessDisplay::TypeText(HWND hwnd, const std::u16string& text) { PostTextInput(hwnd, text); }

bool HeadlessDisplay::PressHotKey(UINT modifiers, UINT vk) { return PostHotKeyPress(modifiers, vk); }

bool HeadlessDisplay::ClickTray(HWND hwnd, UINT id, UINT upMessage) {
  // The down message matches the given up message, and any up other than right or middle gives a
  // left press. The up is posted only when the down was.
  UINT down = upMessage == WM_RBUTTONUP ? WM_RBUTTONDOWN : upMessage == WM_MBUTTONUP ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
  return PostTrayMouse(hwnd, id, down) && PostTrayMouse(hwnd, id, upMessage);
}

void HeadlessDisplay::RequestClose(HWND hwnd) { PostCloseRequest(hwnd); }

std::optional<HeadlessDisplay::Drag> HeadlessDisplay::PendingDrag() const {
  std::lock_guard<std::mutex> lock(mu_);
  return drag_;
}

bool HeadlessDisplay::FinishDrag(POINT to) {
  Drag drag;
  RECT r{};
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The pending drag is used up even when its window has gone.
    if (!drag_) return false;
    drag = *drag_;
    drag_.reset();
    auto it = windows_.find(drag.hwnd);
    if (it == windows_.end()) return false;
    r = it->second.rect;
    cursor_ = to;
  }
  // A caption drag moves the whole rectangle, while edge and corner drags move only the named
  // sides. From (100, 100) to (130, 90), HTBOTTOMRIGHT adds 30 to right and -10 to bottom.
  LONG dx = to.x - drag.start.x, dy = to.y - drag.start.y;
  switch (drag.hitCode) {
    case HTCAPTION:
      OffsetRect(&r, dx, dy);
      break;
    default:
      if (drag.hitCode == HTLEFT || drag.hitCode == HTTOPLEFT || drag.hitCode == HTBOTTOMLEFT) r.left += dx;
      if (drag.hitCode == HTRIGHT || drag.hitCode == HTTOPRIGHT || drag.hitCode == HTBOTTOMRIGHT) r.right += dx;
      if (drag.hitCode == HTTOP || drag.hitCode == HTTOPLEFT || drag.hitCode == HTTOPRIGHT) r.top += dy;
      if (drag.hitCode == HTBOTTOM || drag.hitCode == HTBOTTOMLEFT || drag.hitCode == HTBOTTOMRIGHT) r.bottom += dy;
      break;
  }
  // The new rectangle is applied later, on the window's own thread.
  PostWindowRectBySystem(drag.hwnd, r);
  return true;
}

void HeadlessDisplay::MoveBySystem(HWND hwnd, RECT screenRect) { PostWindowRectBySystem(hwnd, screenRect); }

void HeadlessDisplay::SetHotKeyTakenElsewhere(UINT modifiers, UINT vk, bool taken) {
  std::lock_guard<std::mutex> lock(mu_);
  // A combination marked here makes GrabHotKey refuse it.
  if (taken)
    takenElsewhere_.insert({modifiers, vk});
  else
    takenElsewhere_.erase({modifiers, vk});
}

bool HeadlessDisplay::HotKeyGrabbed(UINT modifiers, UINT vk) const {
  std::lock_guard<std::mutex> lock(mu_);
  return grabbed_.count({modifiers, vk}) != 0;
}

void HeadlessDisplay::AnswerNextMessageBox(int result) {
  std::lock_guard<std::mutex> lock(mu_);
  boxes_.next.push_back(result);
}

void HeadlessDisplay::PickNextMenuItem(UINT_PTR id) {
  std::lock_guard<std::mutex> lock(mu_);
  menus_.next.push_back(id);
}

std::vector<MessageBoxRequest> HeadlessDisplay::MessageBoxes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return boxes_.shown;
}

std::vector<MessageBoxRequest> HeadlessDisplay::OpenMessageBoxes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return boxes_.Open();
}

// The request leaves the open set before completion, so a second answer for the same id returns
// false. Completion runs after mu_ is released.
bool HeadlessDisplay::AnswerMessageBox(int id, int result) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!boxes_.open.erase(id)) return false;
  }
  CompleteMessageBox(id, result);
  return true;
}

void HeadlessDisplay::AnswerNextSaveDialog(std::optional<std::u16string> path) {
  std::lock_guard<std::mutex> lock(mu_);
  saveDialogs_.next.push_back(std::move(path));
}

std::vector<SaveDialogRequest> HeadlessDisplay::SaveDialogs() const {
  std::lock_guard<std::mutex> lock(mu_);
  return saveDialogs_.shown;
}

std::vector<SaveDialogRequest> HeadlessDisplay::OpenSaveDialogs() const {
  std::lock_guard<std::mutex> lock(mu_);
  return saveDialogs_.Open();
}

bool HeadlessDisplay::AnswerSaveDialog(int id, std::optional<std::u16string> path) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!saveDialogs_.open.erase(id)) return false;
  }
  CompleteSaveDialog(id, path);
  return true;
}

void HeadlessDisplay::ShowSaveDialog(const SaveDialogRequest& request) {
  // The outer optional says whether an answer is available now. The inner one holds the chosen
  // path, or nothing for a cancel.
  std::optional<std::optional<std::u16string>> answer;
  {
    std::lock_guard<std::mutex> lock(mu_);
    answer = saveDialogs_.Show(request);
  }
  if (answer) CompleteSaveDialog(request.id, *answer);
}

void HeadlessDisplay::CancelSaveDialog(int id) {
  std::lock_guard<std::mutex> lock(mu_);
  // Called when the wait ended without an answer; the request is dropped without being completed.
  saveDialogs_.open.erase(id);
}

std::vector<MenuRequest> HeadlessDisplay::Menus() const {
  std::lock_guard<std::mutex> lock(mu_);
  return menus_.shown;
}

std::vector<MenuRequest> HeadlessDisplay::OpenMenus() const {
  std::lock_guard<std::mutex> lock(mu_);
  return menus_.Open();
}

bool HeadlessDisplay::PickMenuItem(int id, UINT_PTR itemId) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!menus_.open.erase(id)) return false;
  }
  CompleteMenu(id, itemId);
  return true;
}

std::vector<ShellRequest> HeadlessDisplay::ShellRequests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return shell_;
}

void HeadlessDisplay::SetShellOpenResult(bool succeeds) {
  std::lock_guard<std::mutex> lock(mu_);
  shellSucceeds_ = succeeds;
}

std::vector<TrayIconState> HeadlessDisplay::TrayIcons() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<TrayIconState> icons;
  for (auto& [key, icon] : tray_) icons.push_back(icon);
  return icons;
}

void HeadlessDisplay::WindowCreated(const WindowState& state) {
  std::lock_guard<std::mutex> lock(mu_);
  windows_[state.hwnd] = state;
  // order_ keeps creation order for Windows().
  order_.push_back(state.hwnd);
}

void HeadlessDisplay::WindowChanged(const WindowState& state) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = windows_.find(state.hwnd);
  // Updates for a window never reported as created are ignored.
  if (it != windows_.end()) it->second = state;
}

void HeadlessDisplay::WindowDestroyed(HWND hwnd) {
  std::lock_guard<std::mutex> lock(mu_);
  windows_.erase(hwnd);
  surfaces_.erase(hwnd);
  order_.erase(std::remove(order_.begin(), order_.end(), hwnd), order_.end());
  // A drag on the destroyed window is dropped, so FinishDrag cannot act on it.
  if (drag_ && drag_->hwnd == hwnd) drag_.reset();
}

void HeadlessDisplay::SurfaceUpdated(HWND hwnd, std::shared_ptr<const SurfaceImage> image) {
  std::lock_guard<std::mutex> lock(mu_);
  surfaces_[hwnd] = std::move(image);
}

void HeadlessDisplay::BeginMoveDrag(HWND hwnd, POINT screenPoint) {
  std::lock_guard<std::mutex> lock(mu_);
  // Only one drag can be pending, and a new one replaces the old.
  drag_ = Drag{hwnd, HTCAPTION, screenPoint};
}

void HeadlessDisplay::BeginResizeDrag(HWND hwnd, int hitCode, POINT screenPoint) {
  std::lock_guard<std::mutex> lock(mu_);
  drag_ = Drag{hwnd, hitCode, screenPoint};
}

void HeadlessDisplay::ShowMessageBox(const MessageBoxRequest& request) {
  std::optional<int> answer;
  {
    std::lock_guard<std::mutex> lock(mu_);
    answer = boxes_.Show(request);
  }
  if (answer) CompleteMessageBox(request.id, *answer);
}

void HeadlessDisplay::CancelMessageBox(int id) {
  std::lock_guard<std::mutex> lock(mu_);
  boxes_.open.erase(id);
}

void HeadlessDisplay::TrackMenu(const MenuRequest& request) {
  std::optional<UINT_PTR> answer;
  {
    std::lock_guard<std::mutex> lock(mu_);
    answer = menus_.Show(request);
  }
  if (answer) CompleteMenu(request.id, *answer);
}

void HeadlessDisplay::CancelMenu(int id) {
  std::lock_guard<std::mutex> lock(mu_);
  menus_.open.erase(id);
}

void HeadlessDisplay::TrayIconAdded(const TrayIconState& icon) {
  std::lock_guard<std::mutex> lock(mu_);
  tray_[{icon.hwnd, icon.id}] = icon;
}

// Same as adding: the entry for that window and id is replaced.
void HeadlessDisplay::TrayIconModified(const TrayIconState& icon) { TrayIconAdded(icon); }

void HeadlessDisplay::TrayIconDeleted(HWND hwnd, UINT id) {
  std::lock_guard<std::mutex> lock(mu_);
  tray_.erase({hwnd, id});
}

bool HeadlessDisplay::GrabHotKey(UINT modifiers, UINT vk) {
  std::lock_guard<std::mutex> lock(mu_);
  // Fails only for combinations marked as taken elsewhere.
  if (takenElsewhere_.count({modifiers, vk})) return false;
  grabbed_.insert({modifiers, vk});
  return true;
}

void HeadlessDisplay::ReleaseHotKey(UINT modifiers, UINT vk) {
  std::lock_guard<std::mutex> lock(mu_);
  grabbed_.erase({modifiers, vk});
}

bool HeadlessDisplay::Open(const ShellRequest& request) {
  std::lock_guard<std::mutex> lock(mu_);
  shell_.push_back(request);
  // The request is recorded even when the configured result is failure.
  return shellSucceeds_;
}

POINT HeadlessDisplay::CursorPos() {
  std::lock_guard<std::mutex> lock(mu_);
  return cursor_;
}

void HeadlessDisplay::SetCursorPos(POINT point) {
  std::lock_guard<std::mutex> lock(mu_);
  cursor_ = point;
}

ScreenInfo HeadlessDisplay::Screen() {
  std::lock_guard<std::mutex> lock(mu_);
  return screen_;
}

}  // namespace korvane::platform
