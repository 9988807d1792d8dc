// What the GTK display's parts share. Members marked "GTK thread" are touched only there;
// the rest are guarded by `mu`.
#pragma once

#include "gtk_global_shortcuts.h"
#include "gtk_status_notifier.h"

#include <platform/gtk_display.h>
#include <platform/utf.h>

#include <gtk/gtk.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace korvane::platform {

// Each GtkWindow of the display carries the handle of the core's window it shows.
inline constexpr char kHwndKey[] = "korvane-hwnd";
inline HWND HwndOf(GtkWidget* widget) { return static_cast<HWND>(g_object_get_data(G_OBJECT(widget), kHwndKey)); }

// Whether a window manager runs that gives windows the keyboard focus (_NET_ACTIVE_WINDOW);
// without one the display gives it itself (gtk_display.cpp).
bool WindowManagerGivesFocus(GtkWidget* window);
// Shows the realised window and gives it the X focus at `time` (GDK_CURRENT_TIME: now).
void FocusWithoutWindowManager(GtkWidget* window, guint32 time = GDK_CURRENT_TIME);

// The session bus's address as the session gives it: its variable, or the bus socket in the
// user's runtime folder. Empty when there is none; GLib's own lookup would autolaunch one
// (gtk_notify.cpp).
std::string SessionBusAddress();

// Whether the X server has the keyboard focus on this top-level window now: GTK hears of a
// focus given a moment ago only later.
bool HasXFocus(GtkWidget* window);
// Whether a window manager runs that makes windows full-screen (_NET_WM_STATE_FULLSCREEN).
bool WindowManagerDoesFullScreen(GtkWidget* window);

// Key codes between GDK and Windows (gtk_keys.cpp).
UINT VirtualKeyFromKeyval(guint keyval);
guint KeyvalFromVirtualKey(UINT vk);

struct GtkWin {
  HWND hwnd = nullptr;
  GtkWidget* window = nullptr;  // top-level windows
  GtkWidget* fixed = nullptr;   // holds foreign children
  GtkWidget* foreign = nullptr; // child windows drawn by someone else
  WindowState applied;
  bool shown = false;
  bool mapped = false;          // on screen as the X server has it (map and unmap events)
  RECT requested{};             // the rectangle last asked of the window system
  bool requestPending = false;
  // Full-screen without the core (a page's, through GTK): the core follows the window there
  // and back to where it was before; on the way back the window manager's places are not the
  // window's (the request for the old place is pending until the window is there).
  bool fullscreen = false;
  RECT beforeFullscreen{};
  bool layered = false;
  // Hidden, yet mapped with no pixels and no input: a window that hosts an engine's view is
  // hidden this way, so the page in it is not told it is hidden and keeps its pace (timers,
  // animation frames), as a hidden window's page does on Windows.
  bool cloaked = false;
  // The window manager's iconified and maximised states as last asked of it or reported by it,
  // and whether an answer to a request is still to come. A change it makes unasked is the
  // user's (a taskbar, its keys) and reaches the core as a system command.
  bool iconified = false;
  bool iconifyPending = false;
  bool maximized = false;
  bool maximizePending = false;
  bool systemCommandPending = false;  // a change of the manager's, posted to the core
  // Presented inside its owner's X window, at its place there (a window that holds foreign
  // content, where the window manager does not keep separate windows where the program puts
  // them). The core still has it as a window of its own. It never has the X focus: its owner
  // keeps it and lends it the keyboard (`lentTo` on the owner's side), as XEmbed does.
  bool embedded = false;
  bool inOwner = false;    // embedded: its X window is inside its owner's
  RECT placedAt{};         // embedded: where it was put, relative to its owner
  HWND lentTo = nullptr;   // the embedded window this window's keyboard focus is lent to
};

struct GtkDisplay::Impl {
  std::thread thread;
  // Set when the GTK thread has closed down, before its libraries' per-thread teardown.
  std::mutex endMu;
  std::condition_variable endCv;
  bool ended = false;
  std::atomic<DWORD> threadId{0};
  GMainLoop* loop = nullptr;       // GTK thread
  GMainContext* context = nullptr;

  // ---- Shared with the core's threads ---------------------------------------------------
  std::mutex mu;
  std::map<HWND, WindowState> states;                           // live windows as the core has them
  std::map<HWND, std::shared_ptr<const SurfaceImage>> surfaces;
  std::set<HWND> syncPending;                                   // windows whose mirror is behind
  std::set<HWND> redrawPending;                                 // top-level windows to repaint
  POINT cursor{};
  ScreenInfo screen;

  // ---- GTK thread -------------------------------------------------------------------------
  std::map<HWND, GtkWin> wins;
  // Whether owned windows that hold foreign content are presented inside their owners:
  // -1 undecided (the window manager decides, KORVANE_OWNED_CONTENT overrides), 0 no, 1 yes.
  std::atomic<int> ownedContentInside{-1};
  guint32 lastButtonTime = GDK_CURRENT_TIME;
  guint lastButton = 1;
  HWND dragging = nullptr;  // a window the window system is moving or sizing for us
  std::map<int, GtkWidget*> boxes;
  std::map<int, GtkWidget*> saveDialogs;
  struct OpenMenu {
    GtkWidget* menu = nullptr;
    bool completed = false;
  };
  std::map<int, OpenMenu> menus;
  std::map<std::pair<HWND, UINT>, GObject*> trayIcons;                       // XEmbed icons
  std::map<std::pair<HWND, UINT>, std::unique_ptr<StatusNotifierItem>> notifierItems;
  std::map<std::pair<UINT, UINT>, std::pair<int, unsigned>> hotKeys;  // -> keycode, X modifiers
  std::unique_ptr<GlobalShortcuts> shortcuts;  // the same keys through the desktop's portal
  // The last press of each hot key and whether the portal reported it: one press may come by
  // the X grab and by the portal both.
  std::map<std::pair<UINT, UINT>, std::pair<gint64, bool>> lastHotKey;
  bool rootFilterInstalled = false;
  std::map<HWND, GtkIMContext*> inputMethods;
  bool inKeyEvent = false;     // input-method commits during a key event type that key
  std::u16string keyText;
  // Key presses handed to foreign content, which may hand them back: a WebKitWebView sends a
  // key its page left through GTK again, and takes the next press it is given for that one.
  // One that comes back must reach the view whatever became of its window meanwhile (hidden,
  // its focus elsewhere), or the view would take the player's next key for it (gtk_input.cpp).
  struct KeyWithContent {
    GtkWidget* content;  // a reference of its own
    guint32 time;
    guint keyval;
    guint16 keycode;
  };
  std::deque<KeyWithContent> keysWithContent;
  void RememberKeyWithContent(GtkWidget* content, const GdkEventKey* e);
  // The content a press came back from, with a reference for the caller; none for a new press.
  GtkWidget* TakeKeyBackFromContent(const GdkEventKey* e);
  // Content that leaves its window hands nothing back there.
  void ForgetKeysWithContent(GtkWidget* content);

  // Threads and marshalling (gtk_thread.cpp).
  bool StartThread(std::string* error);
  void StopThread(bool join = true);
  void Post(std::function<void()> work);

  // Windows, pixels, input (gtk_display.cpp).
  void ScheduleSync(HWND hwnd);
  void Sync(HWND hwnd);
  void DestroyWin(GtkWin& win);
  void ApplyTopLevel(GtkWin& win, const WindowState& state);
  void ApplyChild(GtkWin& win, const WindowState& state);
  void ApplyEmbedded(GtkWin& win, const WindowState& state, bool ownerMinimized);
  // Whether a window that appears takes the keyboard from its owner (a page over its active owner).
  bool TakesKeyboardFromOwner(const GtkWin& win, HWND owner) const;
  // A window hidden: cloaked where it hosts foreign content (its page keeps its pace), else hidden.
  void TakeOutOfSight(GtkWin& win);
  void Restack();
  bool HostsForeignContent(const GtkWin& win) const;
  void OwnerMapped(HWND owner);
  void WindowStateChanged(GtkWin& win, GdkEventWindowState* e);
  void SetIconified(GtkWin& win, bool iconified);
  void ApplyOwned(HWND owner);
  void Cloak(GtkWin& win, bool cloak);
  void FocusContent(GtkWin& win);
  // Owned content inside its owner (gtk_embed.cpp).
  bool PresentsOwnedContentInside(GtkWidget* window);
  void Embed(GtkWin& win);                     // presents the window inside its owner from now on
  void PlaceEmbedded(GtkWin& win, const WindowState& state);
  void LendKeyboard(GtkWin& owner, GtkWin& embedded);
  void TakeKeyboardBack(GtkWin& owner);
  bool ForwardKeyToLent(GtkWin& owner, GdkEventKey* e);  // true when the key went to it
  void ReleaseEmbedded(HWND owner);            // before the owner's X window goes
  // Its page's full-screen: its owner fills the screen (the window manager's full-screen, or
  // placed over its monitor where there is none) and it fills its owner.
  void FillScreenFromOwner(GtkWin& win, bool fill);
  // Full-screen without a window manager: the window placed over its monitor, and back.
  void PlaceOverMonitor(GtkWin& win, bool fill);
  // Gives the window the keyboard focus (raising it, as Windows raises an activated window).
  void Activate(GtkWin& win, guint32 time = GDK_CURRENT_TIME);
  // A window that just took the keyboard passes it on to the shown window it owns that holds
  // foreign content (the page over its placeholder), whose view has the focus in it.
  void PassKeyboardToContent(HWND top);
  GtkWin* TopLevelOf(HWND hwnd);
  // `mu` held. The top-level window a window belongs to, and how many parents up it is.
  HWND RootLocked(HWND hwnd, int* depth = nullptr) const;
  HWND TargetAt(HWND top, POINT client, POINT* targetPoint);
  void UpdateScreen();
  void WatchWorkArea(bool watch);
  void Redraw(HWND top);
  void Connect(GtkWin& win);
  void ConnectInput(GtkWin& win);  // the window's input signals and its input method
  void ConnectForeignInput(GtkWidget* content);  // a click in foreign content activates its window

  // Services (gtk_services.cpp).
  void ShowBox(const MessageBoxRequest& request);
  void ShowMenu(const MenuRequest& request);
  void ShowSaveDialog(const SaveDialogRequest& request);
  void SetTrayIcon(const TrayIconState& icon, bool create);
  void RemoveTrayIcon(HWND hwnd, UINT id);
  bool Grab(UINT modifiers, UINT vk);
  void Ungrab(UINT modifiers, UINT vk);
  void HotKeyPressed(UINT modifiers, UINT vk, bool byPortal);
};

// A GdkPixbuf of the icon's image nearest to `size` pixels; null when it has none.
GdkPixbuf* PixbufFromIcon(HICON icon, int size);

}  // namespace korvane::platform
