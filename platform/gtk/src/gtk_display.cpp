// The GTK display's windows: a GtkWindow per top-level window mirroring the core's state,
// the painted surfaces drawn as they are, and what the window manager does posted back.
// Longer than the other files of the display on purpose: top-level, child and owned windows
// are mirrored by one set of rules (what the core asks, what the window manager did, what was
// posted back), and each rule reads the others; split apart they would need a header of their
// own just to see each other. Input, keys, services and the main loop have their own files.
#include "gtk_impl.h"

#include <platform/icons.h>
#include <platform/input.h>

#include <gdk/gdkx.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace korvane::platform {

namespace {

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* impl = static_cast<GtkDisplay::Impl*>(data);
  HWND top = HwndOf(widget);
  struct Layer {
    std::shared_ptr<const SurfaceImage> image;
    POINT offset;
  };
  std::vector<Layer> layers;
  {
    std::lock_guard<std::mutex> lock(impl->mu);
    auto topState = impl->states.find(top);
    if (topState == impl->states.end()) return FALSE;
    if (auto s = impl->surfaces.find(top); s != impl->surfaces.end()) layers.push_back({s->second, POINT{0, 0}});
    // Child windows the platform paints, parents before children.
    for (auto& [hwnd, state] : impl->states) {
      if (!(state.style & WS_CHILD) || !state.visible) continue;
      if (impl->RootLocked(hwnd) != top) continue;
      auto win = impl->wins.find(hwnd);
      if (win != impl->wins.end() && win->second.foreign) continue;
      if (auto s = impl->surfaces.find(hwnd); s != impl->surfaces.end())
        layers.push_back({s->second, POINT{state.rect.left - topState->second.rect.left,
                                           state.rect.top - topState->second.rect.top}});
    }
  }
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (layers.empty() || layers.front().offset.x || layers.front().offset.y) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
  }
  for (const auto& layer : layers) {
    const SurfaceImage& image = *layer.image;
    if (image.width <= 0 || image.height <= 0) continue;
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.pixels.data())), CAIRO_FORMAT_ARGB32, image.width,
        image.height, image.width * 4);
    cairo_rectangle(cr, layer.offset.x, layer.offset.y, image.width, image.height);
    cairo_set_source_surface(cr, s, layer.offset.x, layer.offset.y);
    cairo_fill(cr);
    cairo_surface_destroy(s);
  }
  cairo_restore(cr);
  return FALSE;  // foreign children draw themselves on top
}

gboolean OnDelete(GtkWidget* widget, GdkEvent*, gpointer) {
  PostCloseRequest(HwndOf(widget));
  return TRUE;  // the core decides whether the window goes
}

gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* e, gpointer data) {
  auto* impl = static_cast<GtkDisplay::Impl*>(data);
  auto it = impl->wins.find(HwndOf(widget));
  if (it == impl->wins.end()) return FALSE;
  GtkWin& win = it->second;
  if (win.embedded) return FALSE;  // placed by the program alone, inside its owner
  int x = e->x, y = e->y;
  if (GdkWindow* w = gtk_widget_get_window(widget)) gdk_window_get_origin(w, &x, &y);
  RECT r{x, y, x + e->width, y + e->height};
  bool fullscreen = (gdk_window_get_state(gtk_widget_get_window(widget)) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (!win.fullscreen && fullscreen) {
    win.fullscreen = true;
    win.beforeFullscreen = win.requested;
  }
  if (EqualRect(&r, &win.requested)) {
    win.requestPending = false;
    return FALSE;
  }

  // A change nobody here asked for: the window system moved or sized the window. Before the
  // window is on screen, a window manager reparenting and placing it passes through places of
  // its own, which are not the window's.
  // Nor while the core has yet to carry out a state change the window manager made: its
  // restore puts the window where the manager remembers it, the core where Windows would (the
  // window's normal place), and the core's answer follows.
  if (win.mapped && !win.systemCommandPending && (impl->dragging == win.hwnd || !win.requestPending)) {
    win.requested = r;
    PostWindowRectBySystem(win.hwnd, r);
  }
  return FALSE;
}

gboolean OnWindowState(GtkWidget* widget, GdkEventWindowState* e, gpointer data) {
  auto* impl = static_cast<GtkDisplay::Impl*>(data);
  auto it = impl->wins.find(HwndOf(widget));
  if (it != impl->wins.end()) impl->WindowStateChanged(it->second, e);
  return FALSE;
}

// Whether a window manager runs that iconifies windows; without one a minimised window is only
// taken off the screen, as nothing would bring an iconified one back.
bool CanIconify(GtkWidget* window) {
  return gdk_x11_screen_supports_net_wm_hint(gtk_widget_get_screen(window),
                                             gdk_atom_intern_static_string("_NET_WM_STATE_HIDDEN"));
}

// Whether an iconify GDK reports is a window manager's. Where the manager announces hidden
// windows (_NET_WM_STATE_HIDDEN) GDK reports only that. Elsewhere GDK takes any unmap of a
// window it believes mapped for one, including the late report of our own hide after the
// window was shown again; an ICCCM manager that iconifies says so in WM_STATE.
bool IconifiedByWindowManager(GtkWidget* window) {
  if (CanIconify(window)) return true;
  GdkWindow* gdk = gtk_widget_get_window(window);
  GdkDisplay* display = gdk_window_get_display(gdk);
  ::Display* x = GDK_DISPLAY_XDISPLAY(display);
  Atom wmState = gdk_x11_get_xatom_by_name_for_display(display, "WM_STATE"), type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  int status = XGetWindowProperty(x, GDK_WINDOW_XID(gdk), wmState, 0, 2, False, wmState, &type, &format, &count,
                                  &after, &data);
  gdk_x11_display_error_trap_pop_ignored(display);
  bool iconic = status == Success && type == wmState && format == 32 && count >= 1 &&
                reinterpret_cast<long*>(data)[0] == IconicState;
  if (data) XFree(data);
  return iconic;
}

// Whether the window takes the keyboard focus at all (not WS_EX_NOACTIVATE, not cloaked).
bool TakesFocus(const GtkWin& win) {
  return win.window && win.shown && !win.cloaked && !win.iconified && gtk_widget_get_sensitive(win.window) &&
         gtk_window_get_accept_focus(GTK_WINDOW(win.window));
}

void SetIcons(GtkWindow* window, HICON icon) {
  if (!icon) icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101));
  std::vector<IconImage> images;
  if (!icon || !GetIconImages(icon, &images)) return;
  GList* list = nullptr;
  for (const auto& image : images)
    if (GdkPixbuf* p = PixbufFromIcon(icon, image.width)) list = g_list_append(list, p);
  gtk_window_set_icon_list(window, list);
  g_list_free_full(list, g_object_unref);
}

}  // namespace

void FocusWithoutWindowManager(GtkWidget* window, guint32 time) {
  // Not gtk_window_present: it stamps the request with the last input's time, which the server
  // refuses when the focus moved since (a hidden window gave it back to the pointer).
  GdkWindow* gdk = gtk_widget_get_window(window);
  gdk_window_show(gdk);
  gdk_window_focus(gdk, time);
}

bool WindowManagerGivesFocus(GtkWidget* window) {
  return gdk_x11_screen_supports_net_wm_hint(gtk_widget_get_screen(window),
                                             gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"));
}

bool WindowManagerDoesFullScreen(GtkWidget* window) {
  return gdk_x11_screen_supports_net_wm_hint(gtk_widget_get_screen(window),
                                             gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
}

bool HasXFocus(GtkWidget* window) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (!gdk) return false;
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(GDK_WINDOW_XDISPLAY(gdk), &focus, &revert);
  return focus == GDK_WINDOW_XID(gdk);
}

GdkPixbuf* PixbufFromIcon(HICON icon, int size) {
  std::vector<IconImage> images;
  if (!icon || !GetIconImages(icon, &images) || images.empty()) return nullptr;
  const IconImage* best = &images.front();
  for (const auto& image : images)
    if (image.width >= size && image.width < best->width) best = &image;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, best->png.data(), best->png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

void GtkDisplay::Impl::ScheduleSync(HWND hwnd) {
  if (syncPending.insert(hwnd).second) Post([this, hwnd] { Sync(hwnd); });
}

void GtkDisplay::Impl::Sync(HWND hwnd) {
  WindowState state;
  bool alive = false;
  {
    std::lock_guard<std::mutex> lock(mu);
    syncPending.erase(hwnd);
    auto it = states.find(hwnd);
    if (it != states.end()) {
      state = it->second;
      alive = true;
    }
  }
  auto it = wins.find(hwnd);
  if (!alive) {
    if (it != wins.end()) {
      DestroyWin(it->second);
      wins.erase(it);
    }
    return;
  }
  GtkWin& win = wins[hwnd];
  win.hwnd = hwnd;
  if (state.style & WS_CHILD)
    ApplyChild(win, state);
  else
    ApplyTopLevel(win, state);
  win.applied = state;
}

void GtkDisplay::Impl::Connect(GtkWin& win) {
  GtkWidget* w = win.window;
  g_object_set_data(G_OBJECT(w), kHwndKey, win.hwnd);
  gtk_widget_add_events(w, GDK_STRUCTURE_MASK);
  ConnectInput(win);
  g_signal_connect(w, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(w, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(w, "configure-event", G_CALLBACK(OnConfigure), this);
  g_signal_connect(w, "window-state-event", G_CALLBACK(OnWindowState), this);
  // A window the window manager has just mapped (and raised) goes back under the windows it
  // owns, which a manager may have let go of while it was away.
  g_signal_connect(w, "map-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
                     auto* impl = static_cast<GtkDisplay::Impl*>(data);
                     if (auto it = impl->wins.find(HwndOf(widget)); it != impl->wins.end()) it->second.mapped = true;
                     impl->OwnerMapped(HwndOf(widget));
                     return FALSE;
                   }),
                   this);
  g_signal_connect(w, "unmap-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
                     auto* impl = static_cast<GtkDisplay::Impl*>(data);
                     if (auto it = impl->wins.find(HwndOf(widget)); it != impl->wins.end()) it->second.mapped = false;
                     return FALSE;
                   }),
                   this);
}

void GtkDisplay::Impl::ApplyTopLevel(GtkWin& win, const WindowState& state) {
  win.systemCommandPending = false;  // whatever the core made of it, this is its answer
  bool created = false;
  if (!win.window) {
    created = true;
    // One inside its owner is none of the window manager's business (override-redirect).
    win.window = gtk_window_new(win.embedded ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(win.window);
    std::string cls = Utf8FromUtf16(state.className);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_wmclass(w, cls.c_str(), cls.c_str());  // so tools find the window by its class
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_window_set_decorated(w, FALSE);
    // A window goes where the program puts it, as on Windows: a user-specified position, which
    // window managers do not replace with a placement of their own.
    GdkGeometry anywhere{};
    gtk_window_set_geometry_hints(w, nullptr, &anywhere, GDK_HINT_USER_POS);
    gtk_widget_set_app_paintable(win.window, TRUE);
    win.layered = (state.exStyle & WS_EX_LAYERED) != 0;
    if (win.layered)
      if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(win.window)))
        gtk_widget_set_visual(win.window, rgba);
    win.fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(win.window), win.fixed);
    gtk_widget_show(win.fixed);
    Connect(win);
    gtk_widget_realize(win.window);
    // An owned window (a page over its place in its owner) is the program's to place and size:
    // the window manager offers no maximise for it, which GNOME's would give a large one as it
    // first shows it (auto-maximise), covering its owner's title bar.
    if (state.owner)
      gdk_window_set_functions(gtk_widget_get_window(win.window),
                               static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_RESIZE | GDK_FUNC_MINIMIZE |
                                                          GDK_FUNC_CLOSE));
    gtk_im_context_set_client_window(inputMethods[win.hwnd], gtk_widget_get_window(win.window));
  }
  GtkWindow* w = GTK_WINDOW(win.window);
  if (created || state.title != win.applied.title) gtk_window_set_title(w, Utf8FromUtf16(state.title).c_str());
  if (created || state.icon != win.applied.icon) SetIcons(w, state.icon);
  bool tool = (state.exStyle & WS_EX_TOOLWINDOW) != 0;
  gtk_window_set_skip_taskbar_hint(w, tool);
  gtk_window_set_skip_pager_hint(w, tool);
  gtk_window_set_keep_above(w, (state.exStyle & WS_EX_TOPMOST) != 0);
  gtk_window_set_accept_focus(w, !(state.exStyle & WS_EX_NOACTIVATE) && !win.cloaked);
  // An owned window is off the screen while its owner is minimised, as on Windows. It is no
  // transient of its owner meanwhile: a window manager would iconify it with its owner, and a
  // page in it would be told it is hidden.
  bool ownerMinimized = false;
  {
    std::lock_guard<std::mutex> lock(mu);
    auto o = states.find(state.owner);
    ownerMinimized = o != states.end() && o->second.minimized;
  }
  if (win.embedded) {
    ApplyEmbedded(win, state, ownerMinimized);
    return;
  }
  GtkWindow* owner = nullptr;
  if (auto o = wins.find(state.owner); o != wins.end() && o->second.window && !ownerMinimized)
    owner = GTK_WINDOW(o->second.window);
  if (gtk_window_get_transient_for(w) != owner) gtk_window_set_transient_for(w, owner);

  RECT r = state.rect;
  // A minimised window's rectangle is the far-away place Windows parks it at: no place.
  if (!state.minimized && !EqualRect(&r, &win.requested)) {
    if (win.fullscreen) {
      // Full-screen without the core (a page's, through GTK): the window stays so until the page
      // leaves it (Escape, exitFullscreen()), and the core keeps the window's place meanwhile, so
      // its content fills the screen (a window manager would keep it there, and content laid out
      // for the place asked for would leave a band of nothing).
      PostWindowRectBySystem(win.hwnd, win.requested);
    } else {
      win.requested = r;
      win.requestPending = true;
      gtk_window_move(w, r.left, r.top);
      gtk_window_resize(w, std::max<LONG>(1, r.right - r.left), std::max<LONG>(1, r.bottom - r.top));
    }
  }
  // Maximised is the window manager's maximised state (where there is one), so it keeps panels
  // and the tray reachable instead of taking the screen-sized window for a full-screen one. A
  // minimised window keeps the state it will be restored to. An owned window's is only its
  // rectangle (it offers the window manager no maximise).
  if (!state.minimized && state.maximized != win.maximized && !state.owner) {
    win.maximized = state.maximized;
    GdkWindow* gdk = gtk_widget_get_window(win.window);
    win.maximizePending = ((gdk_window_get_state(gdk) & GDK_WINDOW_STATE_MAXIMIZED) != 0) != state.maximized;
    state.maximized ? gtk_window_maximize(w) : gtk_window_unmaximize(w);
  }
  // Minimised is iconified where a window manager can give it back (it keeps its taskbar entry);
  // elsewhere nothing is on screen while minimised.
  bool iconify = state.visible && state.minimized && CanIconify(win.window);
  bool show = state.visible && !ownerMinimized && (!state.minimized || iconify);
  // Its owned windows leave before it is iconified and come back after it is restored.
  bool minimizing = state.minimized != win.applied.minimized;
  if (minimizing && state.minimized) ApplyOwned(win.hwnd);
  gtk_widget_set_sensitive(win.window, state.enabled);
  if (show) {
    bool appears = !win.shown || win.cloaked;
    if (win.cloaked) Cloak(win, false);
    if (!win.shown || iconify != win.iconified) SetIconified(win, iconify);
    if (!win.shown) {
      gtk_widget_show(win.window);
      win.shown = true;
    }
    if (appears && !iconify) {
      gdk_window_raise(gtk_widget_get_window(win.window));
      Restack();
    }
    if (!iconify) {
      if (state.activations != win.applied.activations && gtk_window_get_accept_focus(w)) {
        Activate(win);
      } else if (appears && TakesKeyboardFromOwner(win, state.owner)) {
        Activate(win);
      }
    }
  } else {
    TakeOutOfSight(win);
  }
  if (minimizing && !state.minimized) ApplyOwned(win.hwnd);
  gtk_widget_queue_draw(win.window);
}

bool GtkDisplay::Impl::TakesKeyboardFromOwner(const GtkWin& win, HWND owner) const {
  // A page that appears over its active owner takes the keyboard from it.
  auto o = wins.find(owner);
  return HostsForeignContent(win) && o != wins.end() && o->second.window &&
         gtk_window_has_toplevel_focus(GTK_WINDOW(o->second.window));
}

void GtkDisplay::Impl::TakeOutOfSight(GtkWin& win) {
  if (!win.shown || win.cloaked) return;
  if (HostsForeignContent(win)) {
    Cloak(win, true);
    // Iconified with its owner by the window manager before the owner's minimising got here.
    if (gdk_window_get_state(gtk_widget_get_window(win.window)) & GDK_WINDOW_STATE_ICONIFIED)
      gtk_window_deiconify(GTK_WINDOW(win.window));
  } else {
    gtk_widget_hide(win.window);
    win.shown = false;
  }
}

HWND GtkDisplay::Impl::RootLocked(HWND hwnd, int* depth) const {
  int steps = 0;
  for (auto it = states.find(hwnd); it != states.end() && (it->second.style & WS_CHILD); it = states.find(hwnd)) {
    hwnd = it->second.parent;
    ++steps;
  }
  if (depth) *depth = steps;
  return hwnd;
}

GtkWin* GtkDisplay::Impl::TopLevelOf(HWND hwnd) {
  HWND root = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu);
    root = RootLocked(hwnd);
  }
  auto it = wins.find(root);
  if (it == wins.end()) {
    Sync(root);
    it = wins.find(root);
  }
  return it != wins.end() && it->second.window ? &it->second : nullptr;
}

void GtkDisplay::Impl::ApplyChild(GtkWin& win, const WindowState& state) {
  GtkWin* top = TopLevelOf(win.hwnd);
  if (!top) return;
  if (!win.foreign) {
    gtk_widget_queue_draw(top->window);
    return;
  }
  RECT topRect = top->applied.rect;
  {
    std::lock_guard<std::mutex> lock(mu);
    if (auto t = states.find(top->hwnd); t != states.end()) topRect = t->second.rect;
  }
  int x = state.rect.left - topRect.left, y = state.rect.top - topRect.top;
  GtkWidget* parent = gtk_widget_get_parent(win.foreign);
  if (parent != top->fixed) {
    if (parent) gtk_container_remove(GTK_CONTAINER(parent), win.foreign);
    gtk_fixed_put(GTK_FIXED(top->fixed), win.foreign, x, y);
  } else {
    gtk_fixed_move(GTK_FIXED(top->fixed), win.foreign, x, y);
  }
  gtk_widget_set_size_request(win.foreign, std::max<LONG>(1, state.rect.right - state.rect.left),
                              std::max<LONG>(1, state.rect.bottom - state.rect.top));
  // Shown by its own and its parents' styles below the top-level window: a hidden top-level
  // window takes it out of sight by itself (or keeps it mapped out of sight, when cloaked).
  bool shown = true;
  {
    std::lock_guard<std::mutex> lock(mu);
    for (auto it = states.find(win.hwnd); it != states.end() && (it->second.style & WS_CHILD);
         it = states.find(it->second.parent))
      shown = shown && (it->second.style & WS_VISIBLE);
  }
  if (shown) {
    gtk_widget_show(win.foreign);
    FocusContent(*top);
  } else {
    gtk_widget_hide(win.foreign);
  }
}

void GtkDisplay::Impl::DestroyWin(GtkWin& win) {
  if (win.foreign) {
    ForgetKeysWithContent(win.foreign);
    if (GtkWidget* parent = gtk_widget_get_parent(win.foreign))
      gtk_container_remove(GTK_CONTAINER(parent), win.foreign);
    g_object_unref(win.foreign);
    win.foreign = nullptr;
  }
  if (win.window) {
    ReleaseEmbedded(win.hwnd);
    for (auto& [hwnd, other] : wins)
      if (other.lentTo == win.hwnd) other.lentTo = nullptr;
    // Foreign children still inside leave first: their owners hold them.
    for (auto& [hwnd, other] : wins)
      if (other.foreign && gtk_widget_get_parent(other.foreign) == win.fixed)
        gtk_container_remove(GTK_CONTAINER(win.fixed), other.foreign);
    if (auto im = inputMethods.find(win.hwnd); im != inputMethods.end()) {
      gtk_im_context_set_client_window(im->second, nullptr);
      g_object_unref(im->second);
      inputMethods.erase(im);
    }
    gtk_widget_destroy(win.window);
    win.window = nullptr;
  }
}

void GtkDisplay::Impl::OwnerMapped(HWND owner) {
  // A window that stayed mapped while its owner was away (cloaked) lost its owner in the
  // window manager's eyes, which now stacks the owner above it: tell it again whose it is.
  for (auto& [hwnd, win] : wins) {
    if (!win.window || !win.shown || win.embedded || win.applied.owner != owner) continue;
    auto o = wins.find(owner);
    if (o == wins.end() || !o->second.window) continue;
    gtk_window_set_transient_for(GTK_WINDOW(win.window), nullptr);
    gtk_window_set_transient_for(GTK_WINDOW(win.window), GTK_WINDOW(o->second.window));
    // One the manager iconified with its owner, while the owner was iconified, comes back too.
    if (gdk_window_get_state(gtk_widget_get_window(win.window)) & GDK_WINDOW_STATE_ICONIFIED)
      gtk_window_deiconify(GTK_WINDOW(win.window));
  }
  Restack();
}

void GtkDisplay::Impl::ApplyOwned(HWND owner) {
  std::vector<HWND> owned;
  for (auto& [hwnd, win] : wins)
    if (win.window && win.applied.owner == owner) owned.push_back(hwnd);
  for (HWND hwnd : owned) Sync(hwnd);
}

void GtkDisplay::Impl::SetIconified(GtkWin& win, bool iconified) {
  GtkWindow* w = GTK_WINDOW(win.window);
  GdkWindow* gdk = gtk_widget_get_window(win.window);
  win.iconified = iconified;
  win.iconifyPending = ((gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0) != iconified;
  if (iconified) {
    gtk_window_iconify(w);
  } else if (win.shown && win.iconifyPending) {
    gtk_window_present(w);  // a restored window comes back active, as on Windows
  } else {
    gtk_window_deiconify(w);
  }
}

void GtkDisplay::Impl::WindowStateChanged(GtkWin& win, GdkEventWindowState* e) {
  bool owned = win.applied.owner != nullptr;
  if (e->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) {
    bool fullscreen = (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (fullscreen && !win.fullscreen) {
      win.fullscreen = true;
      win.beforeFullscreen = win.requested;
    } else if (!fullscreen && win.fullscreen) {
      // Back where it was before, the core with it.
      win.fullscreen = false;
      win.requested = win.beforeFullscreen;
      win.requestPending = true;
      PostWindowRectBySystem(win.hwnd, win.requested);
      const RECT& to = win.requested;
      gtk_window_move(GTK_WINDOW(win.window), to.left, to.top);
      gtk_window_resize(GTK_WINDOW(win.window), std::max<LONG>(1, to.right - to.left),
                        std::max<LONG>(1, to.bottom - to.top));
    }
  }
  if (e->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
    bool iconified = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    if (iconified == win.iconified) {
      win.iconifyPending = false;
    } else if (!win.iconifyPending && win.shown && !win.cloaked && !owned &&
               (!iconified || IconifiedByWindowManager(win.window))) {
      // Owned windows go and come back with their owner, which hears of it.
      win.iconified = iconified;
      win.systemCommandPending = true;
      PostSystemCommand(win.hwnd, iconified ? SC_MINIMIZE : SC_RESTORE);
    }
  }
  if (e->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
    bool maximized = (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    if (maximized == win.maximized) {
      win.maximizePending = false;
      // Maximised, the window's place is the window manager's work area. One that does not
      // publish it (weston's) gives a place the core could not have asked for: its next place
      // is reported. (Where the work area is known the core asked for it, and the manager's
      // places on the way there are not reported, as before.)
      if (maximized && !gdk_x11_screen_supports_net_wm_hint(gtk_widget_get_screen(win.window),
                                                            gdk_atom_intern_static_string("_NET_WORKAREA")))
        win.requestPending = false;
    } else if (!win.maximizePending && win.shown && !win.cloaked && !win.iconified && !owned) {
      win.maximized = maximized;
      win.systemCommandPending = true;
      PostSystemCommand(win.hwnd, maximized ? SC_MAXIMIZE : SC_RESTORE);
    }
  }
}

bool GtkDisplay::Impl::HostsForeignContent(const GtkWin& win) const {
  for (auto& [hwnd, other] : wins)
    if (other.foreign && win.fixed && gtk_widget_get_parent(other.foreign) == win.fixed) return true;
  return false;
}

void GtkDisplay::Impl::Cloak(GtkWin& win, bool cloak) {
  GtkWindow* w = GTK_WINDOW(win.window);
  GdkWindow* gdk = gtk_widget_get_window(win.window);
  win.cloaked = cloak;
  if (cloak) {
    // Nothing to see or click; off the taskbar and pager, and the keyboard goes elsewhere.
    cairo_region_t* nothing = cairo_region_create();
    gtk_widget_shape_combine_region(win.window, nothing);
    gdk_window_input_shape_combine_region(gdk, nothing, 0, 0);
    cairo_region_destroy(nothing);
    gtk_window_set_accept_focus(w, FALSE);
    gtk_window_set_focus(w, nullptr);  // the page is told it lost the focus, as a hidden one is
    gtk_window_set_skip_taskbar_hint(w, TRUE);
    gtk_window_set_skip_pager_hint(w, TRUE);
    if (win.embedded) {
      // It never had the X focus; its owner had, and lent it the keyboard.
      for (auto& [hwnd, other] : wins)
        if (other.lentTo == win.hwnd) TakeKeyboardBack(other);
      return;
    }
    // Asked of the server: GTK hears of a focus the window manager gave a moment ago only later,
    // and a page that kept it would take the player's keys while hidden.
    if (gtk_window_has_toplevel_focus(w) || HasXFocus(win.window)) {
      GdkDisplay* display = gdk_window_get_display(gdk);
      gdk_x11_display_error_trap_push(display);
      XSetInputFocus(GDK_DISPLAY_XDISPLAY(display), PointerRoot, RevertToPointerRoot, CurrentTime);
      gdk_x11_display_error_trap_pop_ignored(display);
    }
    return;
  }
  gtk_widget_shape_combine_region(win.window, nullptr);
  gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
  bool tool = (win.applied.exStyle & WS_EX_TOOLWINDOW) != 0;
  gtk_window_set_skip_taskbar_hint(w, tool);
  gtk_window_set_skip_pager_hint(w, tool);
  gtk_window_set_accept_focus(w, !(win.applied.exStyle & WS_EX_NOACTIVATE));
  FocusContent(win);
  if (win.layered) Redraw(win.hwnd);  // its picture shapes it again
}

// The content is what takes the keys of its window (GTK unsets the focus of a hidden widget,
// and a cloaked window lets go of it).
void GtkDisplay::Impl::FocusContent(GtkWin& win) {
  if (!win.window || !win.fixed || win.cloaked || gtk_window_get_focus(GTK_WINDOW(win.window))) return;
  for (auto& [hwnd, other] : wins)
    if (other.foreign && gtk_widget_get_parent(other.foreign) == win.fixed && gtk_widget_get_visible(other.foreign)) {
      gtk_widget_grab_focus(other.foreign);
      return;
    }
}

void GtkDisplay::Impl::Activate(GtkWin& win, guint32 time) {
  if (!TakesFocus(win)) return;
  if (win.embedded) {
    // Its owner takes the X focus and lends it the keyboard (on its focus-in, through
    // PassKeyboardToContent).
    HWND ownerHwnd = nullptr;
    {
      std::lock_guard<std::mutex> lock(mu);
      if (auto it = states.find(win.hwnd); it != states.end()) ownerHwnd = it->second.owner;
    }
    auto o = wins.find(ownerHwnd);
    if (o == wins.end() || !o->second.window) return;
    if (HasXFocus(o->second.window))
      LendKeyboard(o->second, win);
    else
      Activate(o->second, time);
    return;
  }
  if (WindowManagerGivesFocus(win.window)) {
    gtk_window_present_with_time(GTK_WINDOW(win.window), time);
    return;
  }
  FocusWithoutWindowManager(win.window, time);
  Restack();  // GDK raised the window; its owned windows go back above it
}

void GtkDisplay::Impl::PassKeyboardToContent(HWND top) {
  auto t = wins.find(top);
  if (t == wins.end() || !t->second.window || HostsForeignContent(t->second) ||
      !gtk_widget_get_sensitive(t->second.window))
    return;
  for (auto& [hwnd, win] : wins)
    if (win.applied.owner == top && HostsForeignContent(win) && TakesFocus(win)) {
      Activate(win, gtk_get_current_event_time());
      return;
    }
}

// Without a window manager nothing keeps owned windows above their owners; the display
// raises each shown window's owned windows above it, then the topmost ones.
void GtkDisplay::Impl::Restack() {
  std::vector<std::pair<int, GtkWin*>> order;
  for (auto& [hwnd, win] : wins) {
    if (!win.window || !win.shown || win.cloaked || win.iconified || win.embedded) continue;
    int depth = 0;
    for (HWND o = win.applied.owner; o && depth < 64; ++depth) {
      auto it = wins.find(o);
      o = it == wins.end() ? nullptr : it->second.applied.owner;
    }
    if (win.applied.exStyle & WS_EX_TOPMOST) depth += 1000;
    order.emplace_back(depth, &win);
  }
  std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& [depth, win] : order) {
    if (depth == 0) continue;
    GdkWindow* window = gtk_widget_get_window(win->window);
    // Above its owner: a restack request a window manager honours (_NET_RESTACK_WINDOW), a
    // plain raise where there is none.
    auto owner = wins.find(win->applied.owner);
    if (owner != wins.end() && owner->second.window && owner->second.shown && !owner->second.cloaked)
      gdk_window_restack(window, gtk_widget_get_window(owner->second.window), TRUE);
    gdk_window_raise(window);
  }
}

void GtkDisplay::Impl::Redraw(HWND top) {
  std::shared_ptr<const SurfaceImage> image;
  {
    std::lock_guard<std::mutex> lock(mu);
    redrawPending.erase(top);
    if (auto s = surfaces.find(top); s != surfaces.end()) image = s->second;
  }
  auto it = wins.find(top);
  if (it == wins.end() || !it->second.window) return;
  GtkWin& win = it->second;
  if (win.layered && !win.cloaked && image && image->width > 0 && image->height > 0) {
    // Shaped by the picture: pixels of no alpha are neither shown nor clickable.
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image->pixels.data())), CAIRO_FORMAT_ARGB32,
        image->width, image->height, image->width * 4);
    cairo_region_t* region = gdk_cairo_region_create_from_surface(s);
    gtk_widget_shape_combine_region(win.window, region);
    gdk_window_input_shape_combine_region(gtk_widget_get_window(win.window), region, 0, 0);
    cairo_region_destroy(region);
    cairo_surface_destroy(s);
  }
  gtk_widget_queue_draw(win.window);
}

void GtkDisplay::Impl::UpdateScreen() {
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* root = gdk_get_default_root_window();
  ScreenInfo info;
  info.screen = RECT{0, 0, gdk_window_get_width(root), gdk_window_get_height(root)};
  info.workArea = info.screen;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) {
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);  // _NET_WORKAREA where a window manager sets it
    info.workArea = RECT{area.x, area.y, area.x + area.width, area.y + area.height};
  }
  std::lock_guard<std::mutex> lock(mu);
  screen = info;
}

namespace {

GdkFilterReturn WorkAreaFilter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* e = static_cast<XEvent*>(xevent);
  if (e->type == PropertyNotify &&
      e->xproperty.atom == gdk_x11_get_xatom_by_name_for_display(gdk_display_get_default(), "_NET_WORKAREA"))
    static_cast<GtkDisplay::Impl*>(data)->UpdateScreen();
  return GDK_FILTER_CONTINUE;
}

}  // namespace

// A panel that starts or goes changes the work area the window manager announces, which
// maximised windows fill.
void GtkDisplay::Impl::WatchWorkArea(bool watch) {
  GdkWindow* root = gdk_get_default_root_window();
  if (!watch) {
    gdk_window_remove_filter(root, WorkAreaFilter, this);
    return;
  }
  gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
  gdk_window_add_filter(root, WorkAreaFilter, this);
}

// ---- Display: windows ---------------------------------------------------------------------

void GtkDisplay::WindowCreated(const WindowState& state) { WindowChanged(state); }

void GtkDisplay::WindowChanged(const WindowState& state) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->states[state.hwnd] = state;
  impl_->ScheduleSync(state.hwnd);
}

void GtkDisplay::WindowDestroyed(HWND hwnd) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->states.erase(hwnd);
  impl_->surfaces.erase(hwnd);
  impl_->ScheduleSync(hwnd);
}

void GtkDisplay::SurfaceUpdated(HWND hwnd, std::shared_ptr<const SurfaceImage> image) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (!impl_->states.count(hwnd)) return;
  impl_->surfaces[hwnd] = std::move(image);
  HWND top = impl_->RootLocked(hwnd);
  if (impl_->redrawPending.insert(top).second) impl_->Post([impl = impl_.get(), top] { impl->Redraw(top); });
}

void GtkDisplay::SetForeignContent(HWND child, GtkWidget* widget) {
  impl_->Sync(child);
  auto it = impl_->wins.find(child);
  if (it == impl_->wins.end()) return;
  GtkWin& win = it->second;
  if (win.foreign == widget) return;
  if (win.foreign) {
    impl_->ForgetKeysWithContent(win.foreign);
    if (GtkWidget* parent = gtk_widget_get_parent(win.foreign))
      gtk_container_remove(GTK_CONTAINER(parent), win.foreign);
    g_object_unref(win.foreign);
  }
  win.foreign = widget ? GTK_WIDGET(g_object_ref(widget)) : nullptr;
  if (widget) impl_->ConnectForeignInput(widget);
  GtkWin* top = widget ? impl_->TopLevelOf(child) : nullptr;
  if (top && !top->embedded && top->applied.owner && impl_->PresentsOwnedContentInside(top->window)) {
    HWND topHwnd = top->hwnd;
    impl_->Embed(*top);
    // Content already in the window it was goes into the new one.
    for (auto& [hwnd, other] : impl_->wins)
      if (other.foreign && &other != &win && impl_->TopLevelOf(hwnd) == &impl_->wins[topHwnd])
        impl_->ApplyChild(other, other.applied);
  }
  impl_->ApplyChild(win, win.applied);
}

void GtkDisplay::FillScreen(HWND child, bool fill) {
  HWND root = ::GetAncestor(child, GA_ROOT);
  impl_->Sync(root);
  auto it = impl_->wins.find(root);
  if (it == impl_->wins.end() || !it->second.window) return;
  GtkWin& win = it->second;
  GtkWidget* window = win.window;
  if (win.embedded) {
    impl_->FillScreenFromOwner(win, fill);
    return;
  }
  if (WindowManagerDoesFullScreen(window)) return;  // the window manager's (WindowStateChanged follows it)
  impl_->PlaceOverMonitor(win, fill);
}

void GtkDisplay::Impl::PlaceOverMonitor(GtkWin& win, bool fill) {
  if (fill == win.fullscreen) return;
  GtkWidget* window = win.window;
  RECT to = win.beforeFullscreen;
  if (fill) {
    GdkRectangle monitor{};
    GdkDisplay* display = gtk_widget_get_display(window);
    gdk_monitor_get_geometry(gdk_display_get_monitor_at_window(display, gtk_widget_get_window(window)), &monitor);
    win.beforeFullscreen = win.requested;
    to = RECT{monitor.x, monitor.y, monitor.x + monitor.width, monitor.y + monitor.height};
  }
  win.fullscreen = fill;
  win.requested = to;
  win.requestPending = true;
  gtk_window_move(GTK_WINDOW(window), to.left, to.top);
  gtk_window_resize(GTK_WINDOW(window), std::max<LONG>(1, to.right - to.left), std::max<LONG>(1, to.bottom - to.top));
  if (fill) gdk_window_raise(gtk_widget_get_window(window));
  PostWindowRectBySystem(win.hwnd, to);
}

GtkWidget* GtkDisplay::TopLevelWidget(HWND hwnd) const {
  auto it = impl_->wins.find(hwnd);
  return it == impl_->wins.end() ? nullptr : it->second.window;
}

std::shared_ptr<const SurfaceImage> GtkDisplay::Surface(HWND hwnd) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto it = impl_->surfaces.find(hwnd);
  return it == impl_->surfaces.end() ? nullptr : it->second;
}

ScreenInfo GtkDisplay::Screen() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->screen;
}

}  // namespace korvane::platform
