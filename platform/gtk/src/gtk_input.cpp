// Input from the window system: a window's mouse, keyboard, input-method and focus events
// posted to the core as Windows' messages; the window system's drags; the cursor.
#include "gtk_impl.h"

#include <platform/input.h>

#include <cmath>

namespace korvane::platform {

namespace {

WPARAM KeyState(guint state) {
  WPARAM keys = 0;
  if (state & GDK_BUTTON1_MASK) keys |= MK_LBUTTON;
  if (state & GDK_BUTTON2_MASK) keys |= MK_MBUTTON;
  if (state & GDK_BUTTON3_MASK) keys |= MK_RBUTTON;
  if (state & GDK_SHIFT_MASK) keys |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK) keys |= MK_CONTROL;
  return keys;
}

POINT ClientPoint(GtkWidget* window, double xRoot, double yRoot) {
  int ox = 0, oy = 0;
  if (GdkWindow* w = gtk_widget_get_window(window)) gdk_window_get_origin(w, &ox, &oy);
  return POINT{static_cast<LONG>(std::floor(xRoot)) - ox, static_cast<LONG>(std::floor(yRoot)) - oy};
}

gboolean OnMotion(GtkWidget* widget, GdkEventMotion* e, gpointer data) {
  auto* impl = static_cast<GtkDisplay::Impl*>(data);
  HWND top = HwndOf(widget);
  {
    std::lock_guard<std::mutex> lock(impl->mu);
    impl->cursor = POINT{static_cast<LONG>(e->x_root), static_cast<LONG>(e->y_root)};
  }
  if (!(e->state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK))) impl->dragging = nullptr;
  POINT target{};
  HWND hwnd = impl->TargetAt(top, ClientPoint(widget, e->x_root, e->y_root), &target);
  PostMouseInput(hwnd, WM_MOUSEMOVE, target, KeyState(e->state));
  gdk_event_request_motions(e);
  return TRUE;
}

gboolean OnButton(GtkWidget* widget, GdkEventButton* e, gpointer data) {
  auto* impl = static_cast<GtkDisplay::Impl*>(data);
  if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;  // GTK's double-click extras
  bool down = e->type == GDK_BUTTON_PRESS;
  UINT message = 0;
  WPARAM bit = 0;
  switch (e->button) {
    case 1: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP, bit = MK_LBUTTON; break;
    case 2: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP, bit = MK_MBUTTON; break;
    case 3: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP, bit = MK_RBUTTON; break;
    default: return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(impl->mu);
    impl->cursor = POINT{static_cast<LONG>(e->x_root), static_cast<LONG>(e->y_root)};
  }
  if (down) {
    impl->lastButton = e->button;
    impl->lastButtonTime = e->time;
  }
  impl->dragging = nullptr;
  WPARAM keys = KeyState(e->state);
  keys = down ? (keys | bit) : (keys & ~bit);
  POINT target{};
  HWND hwnd = impl->TargetAt(HwndOf(widget), ClientPoint(widget, e->x_root, e->y_root), &target);
  PostMouseInput(hwnd, message, target, keys);
  return TRUE;
}

gboolean OnScroll(GtkWidget* widget, GdkEventScroll* e, gpointer data) {
  auto* impl = static_cast<GtkDisplay::Impl*>(data);
  double steps = 0;
  switch (e->direction) {
    case GDK_SCROLL_UP: steps = 1; break;
    case GDK_SCROLL_DOWN: steps = -1; break;
    case GDK_SCROLL_SMOOTH: steps = -e->delta_y; break;
    default: return FALSE;
  }
  short delta = static_cast<short>(std::lround(steps * WHEEL_DELTA));
  if (!delta) return TRUE;
  POINT target{};
  HWND hwnd = impl->TargetAt(HwndOf(widget), ClientPoint(widget, e->x_root, e->y_root), &target);
  PostMouseInput(hwnd, WM_MOUSEWHEEL, target, KeyState(e->state), delta);
  return TRUE;
}

// A key for the core: WM_KEYDOWN/WM_KEYUP (WM_SYSKEY* with Alt) and the text it types, through
// the window's input method where `im` is given.
void PostKey(GtkDisplay::Impl* impl, HWND top, GdkEventKey* e, GtkIMContext* im) {
  bool down = e->type == GDK_KEY_PRESS;
  bool alt = (e->state & GDK_MOD1_MASK) != 0;
  bool control = (e->state & GDK_CONTROL_MASK) != 0;
  UINT vk = VirtualKeyFromKeyval(e->keyval);
  impl->keyText.clear();
  if (!alt && !control) {
    bool consumed = false;
    if (im) {
      impl->inKeyEvent = true;
      consumed = gtk_im_context_filter_keypress(im, e);
      impl->inKeyEvent = false;
    }
    if (!consumed && down) {
      gunichar c = gdk_keyval_to_unicode(e->keyval);
      if (c >= 0x20 && c != 0x7F) {
        gchar utf8[8] = {};
        g_unichar_to_utf8(c, utf8);
        impl->keyText = Utf16FromUtf8(utf8);
      }
    }
  }
  if (vk)
    PostKeyInput(top, down, vk, alt, down ? impl->keyText : std::u16string());
  else if (!impl->keyText.empty())
    PostTextInput(top, impl->keyText);
}

// Whether the window's keyboard focus is in content drawn by someone else (an engine's view).
bool FocusInForeignContent(GtkDisplay::Impl* impl, GtkWidget* window) {
  auto it = impl->wins.find(HwndOf(window));
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  return it != impl->wins.end() && it->second.fixed && focus && gtk_widget_is_ancestor(focus, it->second.fixed);
}

gboolean OnKey(GtkWidget* widget, GdkEventKey* e, gpointer data) {
  auto* impl = static_cast<GtkDisplay::Impl*>(data);
  auto it = impl->wins.find(HwndOf(widget));
  bool cloaked = it != impl->wins.end() && it->second.cloaked;
  // A window that lent its keyboard to the window inside it hands its keys on.
  if (it != impl->wins.end() && impl->ForwardKeyToLent(it->second, e)) return TRUE;
  if (GtkWidget* content = e->type == GDK_KEY_PRESS ? impl->TakeKeyBackFromContent(e) : nullptr) {
    // A press the page left, handed back by its view. Where the focus is still in the view, it
    // goes the usual way up from there; otherwise the view is given it back all the same (it
    // waits for it), and the core gets it unless the window is hidden.
    bool usualWay = !cloaked && FocusInForeignContent(impl, widget) &&
                    gtk_window_get_focus(GTK_WINDOW(widget)) == content;
    if (!usualWay && gtk_widget_get_parent(content)) {
      gtk_widget_event(content, reinterpret_cast<GdkEvent*>(e));
      if (!cloaked) PostKey(impl, HwndOf(widget), e, nullptr);
    }
    g_object_unref(content);
    return usualWay ? FALSE : TRUE;
  }
  // A hidden window takes no keys, though a window manager may leave it the X focus.
  if (cloaked) return TRUE;
  // A page's key goes its own way (GTK hands it to the focused view: its input method, key
  // repeat, shortcuts); what the page leaves comes back through OnKeyLeftByContent.
  if (FocusInForeignContent(impl, widget)) {
    if (e->type == GDK_KEY_PRESS) impl->RememberKeyWithContent(gtk_window_get_focus(GTK_WINDOW(widget)), e);
    return FALSE;
  }
  HWND top = HwndOf(widget);
  auto im = impl->inputMethods.find(top);
  PostKey(impl, top, e, im != impl->inputMethods.end() ? im->second : nullptr);
  return TRUE;
}

// A key the focused content did not take (a WebKitWebView sends such a key through GTK again,
// where it passes up from the view): the core gets it, as a Windows program's window procedure
// gets the keys its child window passes on (Alt+F4 closes). Taken here, before the window's own
// key bindings would move the focus out of the content.
gboolean OnKeyLeftByContent(GtkWidget* fixed, GdkEventKey* e, gpointer data) {
  auto* impl = static_cast<GtkDisplay::Impl*>(data);
  PostKey(impl, HwndOf(gtk_widget_get_toplevel(fixed)), e, nullptr);
  return TRUE;
}

void OnCommit(GtkIMContext*, const gchar* text, gpointer data) {
  auto* impl = static_cast<GtkDisplay::Impl*>(data);
  if (impl->inKeyEvent) {
    impl->keyText += Utf16FromUtf8(text);
    return;
  }
  // Text an input method finished on its own (a composition): typed into the focused window.
  for (auto& [hwnd, im] : impl->inputMethods)
    if (g_object_get_data(G_OBJECT(im), "korvane-focused")) PostTextInput(hwnd, Utf16FromUtf8(text));
}

gboolean OnFocus(GtkWidget* widget, GdkEventFocus* e, gpointer data) {
  auto* impl = static_cast<GtkDisplay::Impl*>(data);
  HWND top = HwndOf(widget);
  // A window inside its owner has the focus its owner lends it, never the X server's: X tells
  // it of the focus when the pointer is over it (its owner being focused), which is not it.
  if (auto it = impl->wins.find(top); it != impl->wins.end() && it->second.embedded && !e->send_event) return TRUE;
  // The window's own input method serves its own keys; content with the focus has its own.
  bool own = e->in && !FocusInForeignContent(impl, widget);
  if (auto im = impl->inputMethods.find(top); im != impl->inputMethods.end()) {
    g_object_set_data(G_OBJECT(im->second), "korvane-focused", GINT_TO_POINTER(own ? 1 : 0));
    own ? gtk_im_context_focus_in(im->second) : gtk_im_context_focus_out(im->second);
  }
  // A window that lent its keyboard to the window inside it is inactive, as far as the core
  // knows, while it lends it (X may tell it of the focus again meanwhile); when it loses the
  // focus, the one inside is told it lost it.
  auto it = impl->wins.find(top);
  if (it != impl->wins.end() && it->second.lentTo) {
    if (!e->in) impl->TakeKeyboardBack(it->second);
  } else {
    PostActivation(top, e->in != 0);
  }
  if (e->in) impl->PassKeyboardToContent(top);
  return FALSE;
}

// Without a window manager nobody gives a clicked window the keyboard: the display does, as
// Windows activates the window a click lands in.
gboolean OnPressActivates(GtkWidget* widget, GdkEventButton* e, gpointer data) {
  auto* impl = static_cast<GtkDisplay::Impl*>(data);
  GtkWidget* window = gtk_widget_get_toplevel(widget);
  if (e->type != GDK_BUTTON_PRESS || !GTK_IS_WINDOW(window) || WindowManagerGivesFocus(window)) return FALSE;
  auto it = impl->wins.find(HwndOf(window));
  if (it != impl->wins.end() && !gtk_window_has_toplevel_focus(GTK_WINDOW(window)))
    impl->Activate(it->second, e->time);
  return FALSE;
}

}  // namespace

void GtkDisplay::Impl::ConnectForeignInput(GtkWidget* content) {
  g_signal_handlers_disconnect_by_func(content, reinterpret_cast<gpointer>(OnPressActivates), this);
  g_signal_connect(content, "button-press-event", G_CALLBACK(OnPressActivates), this);
}

void GtkDisplay::Impl::ConnectInput(GtkWin& win) {
  GtkWidget* w = win.window;
  gtk_widget_add_events(w, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                               GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK |
                               GDK_FOCUS_CHANGE_MASK);
  g_signal_connect(w, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(w, "button-press-event", G_CALLBACK(OnPressActivates), this);
  g_signal_connect(w, "button-press-event", G_CALLBACK(OnButton), this);
  g_signal_connect(w, "button-release-event", G_CALLBACK(OnButton), this);
  g_signal_connect(w, "scroll-event", G_CALLBACK(OnScroll), this);
  g_signal_connect(w, "key-press-event", G_CALLBACK(OnKey), this);
  g_signal_connect(w, "key-release-event", G_CALLBACK(OnKey), this);
  g_signal_connect(w, "focus-in-event", G_CALLBACK(OnFocus), this);
  g_signal_connect(w, "focus-out-event", G_CALLBACK(OnFocus), this);
  g_signal_connect(win.fixed, "key-press-event", G_CALLBACK(OnKeyLeftByContent), this);
  g_signal_connect(win.fixed, "key-release-event", G_CALLBACK(OnKeyLeftByContent), this);
  GtkIMContext* im = gtk_im_multicontext_new();
  g_signal_connect(im, "commit", G_CALLBACK(OnCommit), this);
  inputMethods[win.hwnd] = im;
}

void GtkDisplay::Impl::RememberKeyWithContent(GtkWidget* content, const GdkEventKey* e) {
  constexpr size_t kRemembered = 16;  // pages answer keys in order; a few are ever on their way
  if (keysWithContent.size() == kRemembered) {
    g_object_unref(keysWithContent.front().content);
    keysWithContent.pop_front();
  }
  keysWithContent.push_back({GTK_WIDGET(g_object_ref(content)), e->time, e->keyval, e->hardware_keycode});
}

GtkWidget* GtkDisplay::Impl::TakeKeyBackFromContent(const GdkEventKey* e) {
  for (auto key = keysWithContent.begin(); key != keysWithContent.end(); ++key) {
    if (key->time != e->time || key->keyval != e->keyval || key->keycode != e->hardware_keycode) continue;
    GtkWidget* content = key->content;
    keysWithContent.erase(key);
    return content;
  }
  return nullptr;
}

void GtkDisplay::Impl::ForgetKeysWithContent(GtkWidget* content) {
  for (auto key = keysWithContent.begin(); key != keysWithContent.end();) {
    if (key->content == content || gtk_widget_is_ancestor(key->content, content)) {
      g_object_unref(key->content);
      key = keysWithContent.erase(key);
    } else {
      ++key;
    }
  }
}

HWND GtkDisplay::Impl::TargetAt(HWND top, POINT client, POINT* targetPoint) {
  *targetPoint = client;
  std::lock_guard<std::mutex> lock(mu);
  auto t = states.find(top);
  if (t == states.end()) return top;
  POINT screen{t->second.rect.left + client.x, t->second.rect.top + client.y};
  HWND best = top;
  int bestDepth = 0;
  for (auto& [hwnd, state] : states) {
    if (!(state.style & WS_CHILD) || !state.visible || !PtInRect(&state.rect, screen)) continue;
    auto win = wins.find(hwnd);
    if (win != wins.end() && win->second.foreign) continue;  // it takes its own input
    int depth = 0;
    if (RootLocked(hwnd, &depth) == top && depth >= bestDepth) {
      best = hwnd;
      bestDepth = depth;
      *targetPoint = POINT{screen.x - state.rect.left, screen.y - state.rect.top};
    }
  }
  return best;
}

void GtkDisplay::BeginMoveDrag(HWND hwnd, POINT screenPoint) {
  impl_->Post([impl = impl_.get(), hwnd, screenPoint] {
    auto it = impl->wins.find(hwnd);
    if (it == impl->wins.end() || !it->second.window) return;
    impl->dragging = hwnd;
    gtk_window_begin_move_drag(GTK_WINDOW(it->second.window), static_cast<gint>(impl->lastButton), screenPoint.x,
                               screenPoint.y, impl->lastButtonTime);
  });
}

void GtkDisplay::BeginResizeDrag(HWND hwnd, int hitCode, POINT screenPoint) {
  GdkWindowEdge edge;
  switch (hitCode) {
    case HTLEFT: edge = GDK_WINDOW_EDGE_WEST; break;
    case HTRIGHT: edge = GDK_WINDOW_EDGE_EAST; break;
    case HTTOP: edge = GDK_WINDOW_EDGE_NORTH; break;
    case HTBOTTOM: edge = GDK_WINDOW_EDGE_SOUTH; break;
    case HTTOPLEFT: edge = GDK_WINDOW_EDGE_NORTH_WEST; break;
    case HTTOPRIGHT: edge = GDK_WINDOW_EDGE_NORTH_EAST; break;
    case HTBOTTOMLEFT: edge = GDK_WINDOW_EDGE_SOUTH_WEST; break;
    case HTBOTTOMRIGHT: edge = GDK_WINDOW_EDGE_SOUTH_EAST; break;
    default: return;
  }
  impl_->Post([impl = impl_.get(), hwnd, edge, screenPoint] {
    auto it = impl->wins.find(hwnd);
    if (it == impl->wins.end() || !it->second.window) return;
    impl->dragging = hwnd;
    gtk_window_begin_resize_drag(GTK_WINDOW(it->second.window), edge, static_cast<gint>(impl->lastButton),
                                 screenPoint.x, screenPoint.y, impl->lastButtonTime);
  });
}

POINT GtkDisplay::CursorPos() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->cursor;
}

void GtkDisplay::SetCursorPos(POINT point) {
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->cursor = point;
  }
  impl_->Post([point] {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
      gdk_device_warp(pointer, gdk_screen_get_default(), point.x, point.y);
  });
}

}  // namespace korvane::platform
