// Owned content inside its owner: a window that holds an engine's view and has an owner (a
// page over its place in a skin window) presented inside its owner's X window instead of as a
// top-level window of its own. The core keeps it a window of its own (its handle, rectangle
// and messages); only the X side changes. Done where the window manager does not keep
// separate windows where the program puts them (weston's: it places every top-level window
// itself), so the page stays on its place whatever the compositor does, and goes with its
// owner when the owner is moved, hidden or shown. The owner keeps the X focus and lends the
// keyboard to the window inside it, as XEmbed does: keys come to the owner and are handed on,
// and the window inside is told it has the focus.
#include "gtk_impl.h"

#include <platform/input.h>

#include <gdk/gdkx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace korvane::platform {

namespace {

// A focus change as the window system would send it: GTK marks the window active and focused
// (its focused view hears of it), and the window's own focus handler tells the core.
void SendFocusChange(GtkWidget* window, bool in) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (!gdk) return;
  GdkEvent* e = gdk_event_new(GDK_FOCUS_CHANGE);
  e->focus_change.window = GDK_WINDOW(g_object_ref(gdk));
  e->focus_change.send_event = TRUE;
  e->focus_change.in = in ? TRUE : FALSE;
  gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(gdk))));
  gtk_main_do_event(e);
  gdk_event_free(e);
}

// Puts the window's X window into `parent` at (x, y), in the display's pixels.
void Reparent(GtkWidget* window, GdkWindow* parent, int x, int y) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  GdkDisplay* display = gdk_window_get_display(gdk);
  int scale = gdk_window_get_scale_factor(gdk);
  gdk_x11_display_error_trap_push(display);
  XReparentWindow(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(gdk), GDK_WINDOW_XID(parent), x * scale, y * scale);
  gdk_x11_display_error_trap_pop_ignored(display);
}

GdkWindow* RootOf(GtkWidget* window) { return gdk_screen_get_root_window(gtk_widget_get_screen(window)); }

}  // namespace

void GtkDisplay::PresentOwnedContentInside(bool inside) { impl_->ownedContentInside = inside ? 1 : 0; }

bool GtkDisplay::Impl::PresentsOwnedContentInside(GtkWidget* window) {
  int decided = ownedContentInside.load();
  if (decided >= 0) return decided == 1;
  const char* asked = std::getenv("KORVANE_OWNED_CONTENT");
  if (asked && std::strcmp(asked, "inside") == 0) {
    decided = 1;
  } else if (asked && std::strcmp(asked, "apart") == 0) {
    decided = 0;
  } else {
    // Measured: openbox, mutter and no window manager at all keep an owned window where the
    // program puts it; weston's X window manager places it like any other window.
    const char* manager = gdk_x11_screen_get_window_manager_name(gtk_widget_get_screen(window));
    decided = manager && std::strcmp(manager, "Weston WM") == 0 ? 1 : 0;
  }
  ownedContentInside = decided;
  return decided == 1;
}

void GtkDisplay::Impl::Embed(GtkWin& win) {
  // The window is made again, inside: one the window manager has seen would stay its own.
  HWND hwnd = win.hwnd;
  WindowState applied = win.applied;
  bool hadKeyboard = win.window && (gtk_window_has_toplevel_focus(GTK_WINDOW(win.window)) || HasXFocus(win.window));
  DestroyWin(win);
  win = GtkWin{};
  win.hwnd = hwnd;
  win.embedded = true;
  win.applied = applied;
  WindowState state = applied;
  {
    std::lock_guard<std::mutex> lock(mu);
    if (auto it = states.find(hwnd); it != states.end()) state = it->second;
  }
  win.applied.activations = state.activations;  // a remake is no activation
  ApplyTopLevel(win, state);
  win.applied = state;
  if (hadKeyboard) Activate(win);  // the new one has it, through its owner
}

// Inside its owner: placed there, shown and hidden with no window manager in between; the
// page in a hidden one keeps its pace (cloaked, as a window of its own would be).
void GtkDisplay::Impl::ApplyEmbedded(GtkWin& win, const WindowState& state, bool ownerMinimized) {
  if (win.fullscreen) {
    // Over the screen for its page until the page leaves it; the core keeps the place meanwhile.
    if (!EqualRect(&state.rect, &win.requested)) PostWindowRectBySystem(win.hwnd, win.requested);
  } else {
    PlaceEmbedded(win, state);
  }
  gtk_widget_set_sensitive(win.window, state.enabled);
  if (state.visible && !state.minimized && !ownerMinimized) {
    bool appears = !win.shown || win.cloaked;
    if (win.cloaked) Cloak(win, false);
    if (!win.shown) {
      gtk_widget_show(win.window);
      win.shown = true;
    }
    if (state.activations != win.applied.activations || (appears && TakesKeyboardFromOwner(win, state.owner)))
      Activate(win);
  } else {
    TakeOutOfSight(win);
  }
  gtk_widget_queue_draw(win.window);
}

void GtkDisplay::Impl::PlaceEmbedded(GtkWin& win, const WindowState& state) {
  auto o = wins.find(state.owner);
  if (o == wins.end() || !o->second.window) {
    Sync(state.owner);
    o = wins.find(state.owner);
    if (o == wins.end() || !o->second.window) return;
  }
  GtkWin& owner = o->second;
  // Where the owner is, or is on its way to: the place last asked of the window system or
  // reported by it (the core hears of a report a moment later); before its full-screen, while
  // it is in one.
  RECT ownerRect = owner.fullscreen ? owner.beforeFullscreen : owner.requested;
  RECT at = state.rect;
  OffsetRect(&at, -ownerRect.left, -ownerRect.top);
  GdkWindow* gdk = gtk_widget_get_window(win.window);
  GdkWindow* ownerGdk = gtk_widget_get_window(owner.window);
  if (!gdk || !ownerGdk) return;
  bool moved = !EqualRect(&at, &win.placedAt);
  if (!win.inOwner) {
    Reparent(win.window, ownerGdk, at.left, at.top);
    win.inOwner = true;
    moved = true;
  }
  if (moved) {
    win.placedAt = at;
    // An override-redirect window is moved as asked; the position is its parent's: the owner's.
    gtk_window_move(GTK_WINDOW(win.window), at.left, at.top);
    gtk_window_resize(GTK_WINDOW(win.window), std::max<LONG>(1, at.right - at.left),
                      std::max<LONG>(1, at.bottom - at.top));
  }
  win.requested = state.rect;
}

void GtkDisplay::Impl::LendKeyboard(GtkWin& owner, GtkWin& embedded) {
  if (owner.lentTo == embedded.hwnd) return;
  TakeKeyboardBack(owner);
  owner.lentTo = embedded.hwnd;
  // As when a window of its own took the keyboard from its owner.
  PostActivation(owner.hwnd, false);
  SendFocusChange(embedded.window, true);
  FocusContent(embedded);
}

void GtkDisplay::Impl::TakeKeyboardBack(GtkWin& owner) {
  HWND lent = owner.lentTo;
  owner.lentTo = nullptr;
  if (!lent) return;
  if (auto it = wins.find(lent); it != wins.end() && it->second.window) SendFocusChange(it->second.window, false);
}

bool GtkDisplay::Impl::ForwardKeyToLent(GtkWin& owner, GdkEventKey* e) {
  if (!owner.lentTo) return false;
  auto it = wins.find(owner.lentTo);
  if (it == wins.end() || !it->second.window || !gtk_widget_get_window(it->second.window)) return false;
  // The key as the window inside would have had it: its own window's, the usual way in.
  GdkEvent* copy = gdk_event_copy(reinterpret_cast<GdkEvent*>(e));
  g_object_unref(copy->key.window);
  copy->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(it->second.window)));
  gtk_main_do_event(copy);
  gdk_event_free(copy);
  return true;
}

void GtkDisplay::Impl::FillScreenFromOwner(GtkWin& win, bool fill) {
  // Not out of its owner onto the screen: weston's window manager fails when a window is
  // reparented to the root (it ends on an assertion, and XWayland with it).
  auto o = wins.find(win.applied.owner);
  if (fill == win.fullscreen || !win.window || o == wins.end() || !o->second.window) return;
  GtkWin& owner = o->second;
  if (fill) {
    GdkRectangle monitor{};
    GdkWindow* ownerGdk = gtk_widget_get_window(owner.window);
    gdk_monitor_get_geometry(gdk_display_get_monitor_at_window(gdk_window_get_display(ownerGdk), ownerGdk), &monitor);
    RECT screen{monitor.x, monitor.y, monitor.x + monitor.width, monitor.y + monitor.height};
    win.beforeFullscreen = win.requested;
    win.fullscreen = true;
    win.requested = screen;
    win.placedAt = RECT{0, 0, monitor.width, monitor.height};
    gtk_window_move(GTK_WINDOW(win.window), 0, 0);
    gtk_window_resize(GTK_WINDOW(win.window), monitor.width, monitor.height);
    PostWindowRectBySystem(win.hwnd, screen);
  } else {
    win.fullscreen = false;
    win.requested = win.beforeFullscreen;
    PostWindowRectBySystem(win.hwnd, win.requested);
  }
  if (WindowManagerDoesFullScreen(owner.window))
    fill ? gtk_window_fullscreen(GTK_WINDOW(owner.window)) : gtk_window_unfullscreen(GTK_WINDOW(owner.window));
  else
    PlaceOverMonitor(owner, fill);
  if (!fill) {
    WindowState state;
    {
      std::lock_guard<std::mutex> lock(mu);
      auto it = states.find(win.hwnd);
      if (it == states.end()) return;
      state = it->second;
    }
    state.rect = win.requested;
    PlaceEmbedded(win, state);
  }
}

void GtkDisplay::Impl::ReleaseEmbedded(HWND owner) {
  // X destroys a window's children with it: windows inside the owner leave it first (their
  // own end comes from the core, which ends owned windows before their owner anyway).
  for (auto& [hwnd, win] : wins) {
    if (!win.embedded || !win.window || win.applied.owner != owner) continue;
    gtk_widget_hide(win.window);
    win.shown = false;
    Reparent(win.window, RootOf(win.window), 0, 0);
    win.inOwner = false;
    win.placedAt = RECT{};
  }
  if (auto o = wins.find(owner); o != wins.end()) o->second.lentTo = nullptr;
}

}  // namespace korvane::platform
