// The display on a real X server: GTK 3 on one thread of its own, which also serves the
// platform queue of the windows it owns (so an engine can make it its UI thread).
#pragma once

#include <platform/display.h>

#include <functional>
#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace korvane::platform {

// Tells the user something through the desktop's notifications (org.freedesktop.Notifications on
// the session bus), for when no window can be shown; false when there is no session bus or
// nothing takes notifications. It never starts a bus of its own (no autolaunch), so nothing is
// left running, and it gives up after `timeoutMs`.
bool NotifyDesktop(const std::string& appName, const std::string& summary, const std::string& body,
                   int timeoutMs = 3000);

class GtkDisplay : public Display {
 public:
  // Connects to the X server named by DISPLAY from a new GTK thread. Null, with the
  // reason in `error`, when there is no server to connect to.
  static std::unique_ptr<GtkDisplay> Start(std::string* error = nullptr);
  // Ends the GTK thread; the windows that thread owns are destroyed with it.
  ~GtkDisplay() override;

  // For the end of the process: the GTK thread closes its windows and leaves its loop, and
  // the caller goes on without waiting for the thread's own end (its libraries' per-thread
  // teardown, where WebKit can wait on processes that are ending too). The process's end
  // then ends the thread, as ExitProcess ends a Windows program's other threads. Nothing of
  // the display may be used afterwards, and it is not to be deleted.
  void EndWithProcess();

  GtkDisplay(const GtkDisplay&) = delete;
  GtkDisplay& operator=(const GtkDisplay&) = delete;

  // The GTK thread. Post queues work for it and returns; Invoke waits until the work has
  // run (the work must not wait for the caller). On the GTK thread both run it at once.
  DWORD ThreadId() const;
  bool OnThread() const;
  void Post(std::function<void()> work);
  void Invoke(const std::function<void()>& work);

  // GTK thread only. A child window whose content someone else draws: `widget` is placed
  // in its top-level window at the child's rectangle and follows every move, resize,
  // show and hide; null gives the child back to the platform's painting.
  void SetForeignContent(HWND child, GtkWidget* widget);
  // Where a window with an owner shows when it holds foreign content (a page over its place in
  // a skin window): as a top-level window of its own over that place, or inside its owner's X
  // window there. Inside where the window manager places top-level windows itself (weston's),
  // apart elsewhere; KORVANE_OWNED_CONTENT=inside or =apart, or this call, decides instead.
  // For content given from then on.
  void PresentOwnedContentInside(bool inside);
  // GTK thread only. Content of `child` (see SetForeignContent) asks for its top-level window
  // to fill the screen, or no more: under a window manager GTK's own full-screen does it (the
  // display follows it); without one the display places the window over its monitor itself.
  // The core keeps the window's place meanwhile, and has its own back after.
  void FillScreen(HWND child, bool fill);
  // GTK thread only. The GtkWindow that shows a top-level window, null when none does.
  GtkWidget* TopLevelWidget(HWND hwnd) const;

  // What the display was last handed to show for a window (null when nothing yet).
  std::shared_ptr<const SurfaceImage> Surface(HWND hwnd) const;
  // Where the system tray shows the icon (hwnd, id), in screen coordinates; false while it
  // has no place (no tray, or not embedded yet).
  bool TrayIconRect(HWND hwnd, UINT id, RECT* rect);

  // ---- Display ------------------------------------------------------------------------
  void WindowCreated(const WindowState& state) override;
  void WindowChanged(const WindowState& state) override;
  void WindowDestroyed(HWND hwnd) override;
  void SurfaceUpdated(HWND hwnd, std::shared_ptr<const SurfaceImage> image) override;
  void BeginMoveDrag(HWND hwnd, POINT screenPoint) override;
  void BeginResizeDrag(HWND hwnd, int hitCode, POINT screenPoint) override;
  void ShowMessageBox(const MessageBoxRequest& request) override;
  void CancelMessageBox(int id) override;
  void TrackMenu(const MenuRequest& request) override;
  void CancelMenu(int id) override;
  void ShowSaveDialog(const SaveDialogRequest& request) override;
  void CancelSaveDialog(int id) override;
  void TrayIconAdded(const TrayIconState& icon) override;
  void TrayIconModified(const TrayIconState& icon) override;
  void TrayIconDeleted(HWND hwnd, UINT id) override;
  bool GrabHotKey(UINT modifiers, UINT vk) override;
  void ReleaseHotKey(UINT modifiers, UINT vk) override;
  bool Open(const ShellRequest& request) override;
  POINT CursorPos() override;
  void SetCursorPos(POINT point) override;
  ScreenInfo Screen() override;

  struct Impl;

 private:
  GtkDisplay();
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::platform
