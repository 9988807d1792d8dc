// The GTK display's services: message boxes, popup menus, tray icons, hot keys and the
// shell.
#include "gtk_impl.h"

#include <platform/input.h>

#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace korvane::platform {

namespace {

// A dialog takes the keyboard as it appears: a window manager gives a new window the focus,
// without one GTK only maps it (it focuses windows already shown), so the display gives it.
void PresentDialog(GtkWindow* dialog) {
  gtk_window_present(dialog);
  // gtk_window_present runs first so the dialog is mapped before the display's own focusing, which
  // is used only where no window manager hands out focus.
  if (!WindowManagerGivesFocus(GTK_WIDGET(dialog))) FocusWithoutWindowManager(GTK_WIDGET(dialog));
}

// "&File" marks its mnemonic the Windows way; GTK marks it with "_" ("&&" is a plain "&").
std::string Mnemonic(const std::u16string& text) {
  // Works on UTF-8 bytes; '&' and '_' are ASCII, so multibyte characters pass through unchanged.
  // Example: "&Save && Exit_1" becomes "_Save & Exit__1". The first '&' marks S, "&&" collapses to
  // one '&', and the '_' is doubled so GTK shows it literally. A lone trailing '&' becomes '_'.
  std::string in = Utf8FromUtf16(text), out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '_') {
      out += "__";
    } else if (in[i] == '&') {
      if (i + 1 < in.size() && in[i + 1] == '&') {
        out += '&';
        ++i;
      } else {
        out += '_';
      }
    } else {
      out += in[i];
    }
  }
  return out;
}

// Climbs from owner until it reaches a window that has its own GTK window. A child (WS_CHILD)
// steps to its parent; any other window steps to its owner. The result is null for a null owner or
// when the chain runs out. The mutex is held only for each states lookup.
GtkWindow* OwnerWindow(GtkDisplay::Impl* impl, HWND owner) {
  for (HWND h = owner; h;) {
    auto it = impl->wins.find(h);
    if (it != impl->wins.end() && it->second.window) return GTK_WINDOW(it->second.window);
    std::lock_guard<std::mutex> lock(impl->mu);
    auto s = impl->states.find(h);
    h = s == impl->states.end() ? nullptr : (s->second.style & WS_CHILD) ? s->second.parent : s->second.owner;
  }
  return nullptr;
}

// Example: MOD_CONTROL | MOD_ALT gives ControlMask | Mod1Mask. Here Alt is taken as Mod1 and the
// Windows key as Mod4.
unsigned XModifiers(UINT modifiers) {
  unsigned mods = 0;
  if (modifiers & MOD_ALT) mods |= Mod1Mask;
  if (modifiers & MOD_CONTROL) mods |= ControlMask;
  if (modifiers & MOD_SHIFT) mods |= ShiftMask;
  if (modifiers & MOD_WIN) mods |= Mod4Mask;
  return mods;
}

// A grab must hold whatever the state of Caps Lock (Lock) and Num Lock (Mod2).
const unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// Sees the root window's X events before GDK does, and reacts only to KeyPress. Lock and Mod2 are
// masked out of the state, so a press with Caps Lock or Num Lock on still matches the mods stored
// by Grab. A match is reported as coming from X (byPortal false) and is removed from GDK's
// handling.
GdkFilterReturn RootFilter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* impl = static_cast<GtkDisplay::Impl*>(data);
  auto* e = static_cast<XEvent*>(xevent);
  if (e->type != KeyPress) return GDK_FILTER_CONTINUE;
  unsigned state = e->xkey.state & ~(LockMask | Mod2Mask);
  for (auto& [key, grab] : impl->hotKeys)
    if (grab.first == static_cast<int>(e->xkey.keycode) && grab.second == state) {
      impl->HotKeyPressed(key.first, key.second, false);
      return GDK_FILTER_REMOVE;
    }
  return GDK_FILTER_CONTINUE;
}

// Tray clicks come as the button's down and up messages, as Windows sends them.
gboolean OnTrayButton(GtkStatusIcon* icon, GdkEventButton* e, gpointer data) {
  auto* impl = static_cast<GtkDisplay::Impl*>(data);
  HWND hwnd = static_cast<HWND>(g_object_get_data(G_OBJECT(icon), kHwndKey));
  UINT id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(icon), "korvane-id"));
  bool down = e->type == GDK_BUTTON_PRESS;
  // GTK sends a GDK_2BUTTON_PRESS after the second plain press of a double click. Only the left
  // button's becomes WM_LBUTTONDBLCLK; other buttons' are swallowed.
  if (e->type == GDK_2BUTTON_PRESS) {
    if (e->button == 1) PostTrayMouse(hwnd, id, WM_LBUTTONDBLCLK);
    return TRUE;
  }
  // Triple presses and any other event types are swallowed here.
  if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;
  {
    // The screen position is stored before posting, so CursorPos gives the point of the click
    // while the core handles the message.
    std::lock_guard<std::mutex> lock(impl->mu);
    impl->cursor = POINT{static_cast<LONG>(e->x_root), static_cast<LONG>(e->y_root)};
  }
  UINT message = 0;
  switch (e->button) {
    case 1: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case 2: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    case 3: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    // Buttons beyond 3 return FALSE, leaving them to GTK.
    default: return FALSE;
  }
  PostTrayMouse(hwnd, id, message);
  return TRUE;
}

}  // namespace

// ---- Message boxes ------------------------------------------------------------------------

void GtkDisplay::Impl::ShowBox(const MessageBoxRequest& request) {
  // The low nibble of the type chooses the buttons and the next nibble the icon. Example: MB_YESNO
  // | MB_ICONQUESTION gives Yes and No with a question icon. Any other icon value gives
  // GTK_MESSAGE_OTHER.
  UINT buttons = request.type & 0x0F, icon = request.type & 0xF0;
  GtkMessageType kind = icon == MB_ICONERROR         ? GTK_MESSAGE_ERROR
                        : icon == MB_ICONWARNING     ? GTK_MESSAGE_WARNING
                        : icon == MB_ICONQUESTION    ? GTK_MESSAGE_QUESTION
                        : icon == MB_ICONINFORMATION ? GTK_MESSAGE_INFO
                                                     : GTK_MESSAGE_OTHER;
  GtkWindow* owner = OwnerWindow(this, request.owner);
  // The box is modal only when an owner window was found. The text goes through "%s", so a '%' in
  // it is never read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(owner, static_cast<GtkDialogFlags>(owner ? GTK_DIALOG_MODAL : 0), kind,
                                             GTK_BUTTONS_NONE, "%s", Utf8FromUtf16(request.text).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), Utf8FromUtf16(request.caption).c_str());
  struct Button {
    const char* label;
    int result;
  };
  std::vector<Button> list;
  // Any button set not listed, MB_OK included, falls back to a lone OK.
  switch (buttons) {
    case MB_OKCANCEL: list = {{"_OK", IDOK}, {"_Cancel", IDCANCEL}}; break;
    case MB_YESNOCANCEL: list = {{"_Yes", IDYES}, {"_No", IDNO}, {"_Cancel", IDCANCEL}}; break;
    case MB_YESNO: list = {{"_Yes", IDYES}, {"_No", IDNO}}; break;
    case MB_RETRYCANCEL: list = {{"_Retry", IDRETRY}, {"_Cancel", IDCANCEL}}; break;
    default: list = {{"_OK", IDOK}}; break;
  }
  for (const auto& b : list) gtk_dialog_add_button(GTK_DIALOG(dialog), b.label, b.result);
  // MB_DEFBUTTON3 is tested first. If the index runs past the list, as with DEFBUTTON3 on a
  // two-button box, no default is set. Example: MB_YESNOCANCEL | MB_DEFBUTTON2 gives index 1,
  // which is No.
  int defaultIndex = (request.type & MB_DEFBUTTON3) ? 2 : (request.type & MB_DEFBUTTON2) ? 1 : 0;
  if (defaultIndex < static_cast<int>(list.size()))
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), list[static_cast<size_t>(defaultIndex)].result);
  // Closing the box (Escape, the window manager's close) answers as Windows does: Cancel where
  // there is one, OK for a lone OK; a Yes/No box has no close and stays until answered.
  int closeResult = 0;
  // Examples: Yes/No/Cancel closes as IDCANCEL, a lone OK as IDOK, and Yes/No as 0, meaning it
  // cannot be closed.
  for (const auto& b : list)
    if (b.result == IDCANCEL) closeResult = IDCANCEL;
  if (!closeResult && list.size() == 1) closeResult = IDOK;
  // A box destroyed by anything else (its owner's window going) still ends the caller's wait,
  // with the answer that changes nothing: Cancel, OK, or No.
  int goneResult = closeResult ? closeResult : IDNO;
  // The results live on the dialog as object data. The handlers below capture nothing, because
  // unary + turns them into plain function pointers, so they read the results back from the
  // widget.
  g_object_set_data(G_OBJECT(dialog), "korvane-id", GINT_TO_POINTER(request.id));
  g_object_set_data(G_OBJECT(dialog), "korvane-close", GINT_TO_POINTER(closeResult));
  g_object_set_data(G_OBJECT(dialog), "korvane-gone", GINT_TO_POINTER(goneResult));
  // GtkDialog's own close destroys the box; one without a close answer keeps it instead.
  g_signal_connect(dialog, "delete-event", G_CALLBACK(+[](GtkWidget* d, GdkEvent*, gpointer) -> gboolean {
                     // Returning TRUE stops the default handler, so a box whose close answer is 0
                     // is not destroyed by a close.
                     return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(d), "korvane-close")) == 0;
                   }),
                   nullptr);
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget* d, gpointer data) {
                     auto* impl = static_cast<GtkDisplay::Impl*>(data);
                     int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(d), "korvane-id"));
                     // destroy also fires after a response. The response handler erases the id
                     // first, so this path completes only boxes that were destroyed without an
                     // answer.
                     if (!impl->boxes.erase(id)) return;  // answered, or taken back by its caller
                     CompleteMessageBox(id, GPOINTER_TO_INT(g_object_get_data(G_OBJECT(d), "korvane-gone")));
                   }),
                   this);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     auto* impl = static_cast<GtkDisplay::Impl*>(data);
                     int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(d), "korvane-id"));
                     // Positive responses are the IDOK..IDNO values given to
                     // gtk_dialog_add_button. Zero or negative ones, such as Escape or the window
                     // manager's close, take the stored close answer.
                     int result = response > 0 ? response : GPOINTER_TO_INT(g_object_get_data(G_OBJECT(d), "korvane-close"));
                     // The early return keeps both the dialog and its boxes entry.
                     if (response <= 0 && !result) return;  // a box without Cancel stays until answered
                     impl->boxes.erase(id);
                     // The display is fetched before the widget is destroyed, because the sync
                     // below needs it.
                     GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(d));
                     gtk_widget_destroy(GTK_WIDGET(d));
                     // The caller's MessageBox returns with the box off the screen, as on
                     // Windows: what it does next (another box, a search for windows) must not
                     // meet this one still mapped because the unmap sat in the output buffer.
                     gdk_display_sync(display);
                     CompleteMessageBox(id, result);
                   }),
                   this);
  // boxes maps each request id to its dialog, so CancelMessageBox can find it.
  boxes[request.id] = dialog;
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // Without a window manager nobody gives the box the keyboard; it takes it once mapped.
  gtk_widget_add_events(dialog, GDK_STRUCTURE_MASK);
  // The box focuses its own GdkWindow once it is mapped, whether or not a window manager exists.
  g_signal_connect(dialog, "map-event", G_CALLBACK(+[](GtkWidget* d, GdkEvent*, gpointer) -> gboolean {
                     gdk_window_focus(gtk_widget_get_window(d), GDK_CURRENT_TIME);
                     return FALSE;
                   }),
                   nullptr);
  PresentDialog(GTK_WINDOW(dialog));
}

// ShowBox runs on the GTK thread. The request is captured by value, so the caller's copy may be
// gone by then. The answer returns later through CompleteMessageBox.
void GtkDisplay::ShowMessageBox(const MessageBoxRequest& request) {
  impl_->Post([impl = impl_.get(), request] { impl->ShowBox(request); });
}

// An id that is no longer in boxes, such as a box already answered, is ignored.
void GtkDisplay::CancelMessageBox(int id) {
  impl_->Post([impl = impl_.get(), id] {
    auto it = impl->boxes.find(id);
    if (it == impl->boxes.end()) return;
    gtk_widget_destroy(it->second);
    impl->boxes.erase(it);
  });
}

// ---- Save dialogs ---------------------------------------------------------------------------

void GtkDisplay::Impl::ShowSaveDialog(const SaveDialogRequest& request) {
  GtkWindow* owner = OwnerWindow(this, request.owner);
  // With no title given, "Save As" is used.
  std::string title = request.title.empty() ? std::string("Save As") : Utf8FromUtf16(request.title);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), owner, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // The chooser asks before it accepts a name that already exists.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // A suggested name may come with a folder; the folder goes to the chooser's place.
  std::string name = Utf8FromUtf16(request.fileName);
  std::string folder = Utf8FromUtf16(request.initialDir);
  // Example: fileName "C:\docs\a.txt" with an empty initialDir gives folder "C:\docs" and name
  // "a.txt". A non-empty initialDir is kept in place of the folder found in the name.
  size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) {
    if (folder.empty()) folder = name.substr(0, slash);
    name = name.substr(slash + 1);
  }
  if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  gtk_file_chooser_set_current_name(chooser, name.c_str());
  int id = request.id;
  g_object_set_data(G_OBJECT(dialog), "korvane-id", GINT_TO_POINTER(id));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     auto* impl = static_cast<GtkDisplay::Impl*>(data);
                     int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(d), "korvane-id"));
                     std::optional<std::u16string> path;
                     // The path stays empty for Cancel, for a close, or when the chooser returns
                     // no filename.
                     if (response == GTK_RESPONSE_ACCEPT) {
                       gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                       if (file) path = Utf16FromUtf8(file);
                       g_free(file);
                     }
                     // The entry is erased before the destroy, so a later CancelSaveDialog for
                     // this id finds nothing.
                     impl->saveDialogs.erase(id);
                     gtk_widget_destroy(GTK_WIDGET(d));
                     CompleteSaveDialog(id, path);
                   }),
                   this);
  saveDialogs[id] = dialog;
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  PresentDialog(GTK_WINDOW(dialog));
}

void GtkDisplay::ShowSaveDialog(const SaveDialogRequest& request) {
  impl_->Post([impl = impl_.get(), request] { impl->ShowSaveDialog(request); });
}

// Unknown ids are ignored. The dialog is destroyed without any response being emitted here.
void GtkDisplay::CancelSaveDialog(int id) {
  impl_->Post([impl = impl_.get(), id] {
    auto it = impl->saveDialogs.find(id);
    if (it == impl->saveDialogs.end()) return;
    gtk_widget_destroy(it->second);
    impl->saveDialogs.erase(it);
  });
}

// ---- Menus ----------------------------------------------------------------------------------

void GtkDisplay::Impl::ShowMenu(const MenuRequest& request) {
  // Each item carries the menu's id ("korvane-menu"). Items that are not separators also carry
  // their command id ("korvane-item") and an activate handler.
  GtkWidget* menu = gtk_menu_new();
  int id = request.id;
  for (const auto& item : request.items) {
    GtkWidget* widget = nullptr;
    if (item.flags & MF_SEPARATOR) {
      widget = gtk_separator_menu_item_new();
    } else {
      std::string label = Mnemonic(item.text);
      widget = (item.flags & MF_CHECKED) ? gtk_check_menu_item_new_with_mnemonic(label.c_str())
                                         : gtk_menu_item_new_with_mnemonic(label.c_str());
      if (item.flags & MF_CHECKED) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
      // MF_GRAYED and MF_DISABLED both make the item insensitive.
      gtk_widget_set_sensitive(widget, !(item.flags & (MF_GRAYED | MF_DISABLED)));
      // The command id is stored as a pointer-sized value and read back as UINT_PTR on activate.
      g_object_set_data(G_OBJECT(widget), "korvane-item", reinterpret_cast<gpointer>(item.id));
      g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* w, gpointer data) {
                         auto* impl = static_cast<GtkDisplay::Impl*>(data);
                         int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "korvane-menu"));
                         auto it = impl->menus.find(id);
                         // completed ensures CompleteMenu runs at most once per menu, both here
                         // and in the deferred deactivate step. CancelMenu also sets it.
                         if (it == impl->menus.end() || it->second.completed) return;
                         it->second.completed = true;
                         CompleteMenu(id, reinterpret_cast<UINT_PTR>(g_object_get_data(G_OBJECT(w), "korvane-item")));
                       }),
                       this);
    }
    g_object_set_data(G_OBJECT(widget), "korvane-menu", GINT_TO_POINTER(id));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  gtk_widget_show_all(menu);
  // The entry is registered before the popup, so handlers running during it can find the menu.
  menus[id] = OpenMenu{menu, false};
  // GTK deactivates the menu before it activates the chosen item, so a dismissal is only
  // known once the loop comes round again.
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* m, gpointer data) {
                     auto* impl = static_cast<GtkDisplay::Impl*>(data);
                     int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(m), "korvane-menu"));
                     // Posting defers this step past the activate that GTK emits after deactivate.
                     // A chosen item has then already completed the menu. Otherwise, as when the
                     // menu is dismissed with Escape, it completes with 0. In both cases the menu
                     // is destroyed and forgotten.
                     impl->Post([impl, id] {
                       auto it = impl->menus.find(id);
                       if (it == impl->menus.end()) return;
                       if (!it->second.completed) CompleteMenu(id, 0);
                       gtk_widget_destroy(it->second.menu);
                       impl->menus.erase(it);
                     });
                   }),
                   this);
  // The id is stored on the menu shell too, for the deactivate handler.
  g_object_set_data(G_OBJECT(menu), "korvane-menu", GINT_TO_POINTER(id));
  GtkWindow* owner = OwnerWindow(this, request.owner);
  GdkWindow* anchor = owner ? gtk_widget_get_window(GTK_WIDGET(owner)) : nullptr;
  // A 1×1 rectangle at the requested screen point, made relative to the owner's GdkWindow.
  // Example: point (500,300) with origin (100,50) gives (400,250). Without an owner it stays in
  // root-window coordinates.
  GdkRectangle at{request.point.x, request.point.y, 1, 1};
  if (anchor) {
    int ox = 0, oy = 0;
    gdk_window_get_origin(anchor, &ox, &oy);
    at.x -= ox;
    at.y -= oy;
  } else {
    anchor = gdk_get_default_root_window();
  }
  // GTK places a menu for the event that asked for it; the request came as a message, so the
  // event is the last button press the display saw.
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  // The event holds its own reference to the window, and gdk_event_free drops it.
  trigger->button.window = GDK_WINDOW(g_object_ref(anchor));
  trigger->button.time = lastButtonTime;
  // lastButton and lastButtonTime come from the last press seen on a display window.
  trigger->button.button = lastButton;
  if (GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default()))
    gdk_event_set_device(trigger, gdk_seat_get_pointer(seat));
  // With both gravities set to north-west, the menu's top-left corner sits at the point.
  gtk_menu_popup_at_rect(GTK_MENU(menu), anchor, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
}

// Only posts the work. The chosen command comes back later through CompleteMenu.
void GtkDisplay::TrackMenu(const MenuRequest& request) {
  impl_->Post([impl = impl_.get(), request] { impl->ShowMenu(request); });
}

// Unknown ids are ignored. Setting completed first means no completion is sent later for this id.
void GtkDisplay::CancelMenu(int id) {
  impl_->Post([impl = impl_.get(), id] {
    auto it = impl->menus.find(id);
    if (it == impl->menus.end()) return;
    it->second.completed = true;  // the core has stopped waiting
    gtk_menu_popdown(GTK_MENU(it->second.menu));
  });
}

// ---- Tray -------------------------------------------------------------------------------------

G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // GtkStatusIcon is what XEmbed system trays take

void GtkDisplay::Impl::SetTrayIcon(const TrayIconState& state, bool create) {
  // Icons are keyed by the pair of window and id. A modify (create false) for an unknown pair does
  // nothing.
  auto key = std::make_pair(state.hwnd, state.id);
  auto it = trayIcons.find(key);
  if (it == trayIcons.end()) {
    if (!create) return;
    GtkStatusIcon* icon = gtk_status_icon_new();
    // The window and id are stored on the icon, where OnTrayButton reads them.
    g_object_set_data(G_OBJECT(icon), kHwndKey, state.hwnd);
    g_object_set_data(G_OBJECT(icon), "korvane-id", GUINT_TO_POINTER(state.id));
    g_signal_connect(icon, "button-press-event", G_CALLBACK(OnTrayButton), this);
    g_signal_connect(icon, "button-release-event", G_CALLBACK(OnTrayButton), this);
    it = trayIcons.emplace(key, G_OBJECT(icon)).first;
    // Where a panel shows StatusNotifierItems the XEmbed icon stays hidden.
    notifierItems[key] = std::make_unique<StatusNotifierItem>(
        [this, hwnd = state.hwnd, id = state.id](UINT message, POINT at) {
          {
            std::lock_guard<std::mutex> lock(mu);
            // As with XEmbed clicks, the click point is stored before the message is posted.
            cursor = at;
          }
          PostTrayMouse(hwnd, id, message);
        },
        [icon](bool shown) { gtk_status_icon_set_visible(icon, !shown); });
  }
  GtkStatusIcon* icon = GTK_STATUS_ICON(it->second);
  // With no icon given, the resource with that number is loaded from the program's own module.
  HICON handle = state.icon ? state.icon : LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101));
  // If the icon cannot be turned into a 32-pixel pixbuf, a themed generic icon name is shown
  // instead.
  GdkPixbuf* pixbuf = PixbufFromIcon(handle, 32);
  if (pixbuf)
    gtk_status_icon_set_from_pixbuf(icon, pixbuf);
  else
    gtk_status_icon_set_from_icon_name(icon, "application-x-executable");
  gtk_status_icon_set_tooltip_text(icon, Utf8FromUtf16(state.tip).c_str());
  StatusNotifierItem* item = notifierItems[key].get();
  item->Set(pixbuf, Utf8FromUtf16(state.tip));
  // Initial visibility is set only at creation. After that the notifier item's callback hides the
  // XEmbed icon while the item is shown.
  if (create) gtk_status_icon_set_visible(icon, !item->Shown());
  // Only this function's own pixbuf reference is dropped here.
  if (pixbuf) g_object_unref(pixbuf);
}

// Unknown pairs are ignored. The notifier item is erased and the XEmbed icon hidden before this
// display's reference is dropped.
void GtkDisplay::Impl::RemoveTrayIcon(HWND hwnd, UINT id) {
  auto it = trayIcons.find(std::make_pair(hwnd, id));
  if (it == trayIcons.end()) return;
  notifierItems.erase(it->first);
  gtk_status_icon_set_visible(GTK_STATUS_ICON(it->second), FALSE);
  g_object_unref(it->second);
  trayIcons.erase(it);
}

// The lambda fills ok and rect through references, which are read after Invoke returns. The result
// is false for an unknown icon, an icon not embedded in a tray, or geometry not yet known.
bool GtkDisplay::TrayIconRect(HWND hwnd, UINT id, RECT* rect) {
  bool ok = false;
  Invoke([&] {
    auto it = impl_->trayIcons.find(std::make_pair(hwnd, id));
    GdkRectangle area{};
    if (it == impl_->trayIcons.end() || !gtk_status_icon_is_embedded(GTK_STATUS_ICON(it->second)) ||
        !gtk_status_icon_get_geometry(GTK_STATUS_ICON(it->second), nullptr, &area, nullptr))
      return;
    if (area.width <= 1 || area.height <= 1) return;  // a placeholder until the tray has laid it out
    *rect = RECT{area.x, area.y, area.x + area.width, area.y + area.height};
    ok = true;
  });
  return ok;
}

G_GNUC_END_IGNORE_DEPRECATIONS

void GtkDisplay::TrayIconAdded(const TrayIconState& icon) {
  // Creates the icon if it is missing, then applies its image and tip.
  impl_->Post([impl = impl_.get(), icon] { impl->SetTrayIcon(icon, true); });
}

void GtkDisplay::TrayIconModified(const TrayIconState& icon) {
  // Passes create=false, so a modify for an icon never added does nothing.
  impl_->Post([impl = impl_.get(), icon] { impl->SetTrayIcon(icon, false); });
}

void GtkDisplay::TrayIconDeleted(HWND hwnd, UINT id) {
  impl_->Post([impl = impl_.get(), hwnd, id] { impl->RemoveTrayIcon(hwnd, id); });
}

// ---- Hot keys -----------------------------------------------------------------------------------

bool GtkDisplay::Impl::Grab(UINT modifiers, UINT vk) {
  // Returns false when the virtual key has no keyval or the keysym has no keycode on this
  // keyboard.
  GdkDisplay* display = gdk_display_get_default();
  ::Display* x = GDK_DISPLAY_XDISPLAY(display);
  guint keyval = KeyvalFromVirtualKey(vk);
  KeyCode code = keyval ? XKeysymToKeycode(x, keyval) : 0;
  if (!code) return false;
  Window root = DefaultRootWindow(x);
  unsigned mods = XModifiers(modifiers);
  // Another client holding the key makes the grab fail with BadAccess, trapped here.
  gdk_x11_display_error_trap_push(display);
  // Grabs four times, once per lock variant. XSync makes any BadAccess arrive before the trap is
  // popped.
  for (unsigned lock : kLockVariants) XGrabKey(x, code, mods | lock, root, False, GrabModeAsync, GrabModeAsync);
  XSync(x, False);
  if (gdk_x11_display_error_trap_pop(display) != 0) {
    // If any variant failed, all four are ungrabbed again with errors ignored, so no partial grab
    // stays behind.
    gdk_x11_display_error_trap_push(display);
    for (unsigned lock : kLockVariants) XUngrabKey(x, code, mods | lock, root);
    XSync(x, False);
    gdk_x11_display_error_trap_pop_ignored(display);
    return false;
  }
  // The root filter is added only once, on the first successful grab.
  if (!rootFilterInstalled) {
    gdk_window_add_filter(gdk_get_default_root_window(), RootFilter, this);
    rootFilterInstalled = true;
  }
  // The keycode and X modifiers are stored for RootFilter to match and for Ungrab to release.
  hotKeys[{modifiers, vk}] = {code, mods};
  // Each hot key is also bound through GlobalShortcuts, which reports presses with byPortal true.
  // One press may thus arrive twice, and HotKeyPressed drops the second.
  if (!shortcuts)
    shortcuts = std::make_unique<GlobalShortcuts>([this](UINT m, UINT v) { HotKeyPressed(m, v, true); });
  shortcuts->Bind(modifiers, vk);
  return true;
}

void GtkDisplay::Impl::HotKeyPressed(UINT modifiers, UINT vk, bool byPortal) {
  // The same press by the other way is no new press; a held key's repeats by one way are.
  gint64 now = g_get_monotonic_time();
  // The structured binding refers into the map entry, so the assignments below update it.
  auto& [last, lastByPortal] = lastHotKey[{modifiers, vk}];
  // The timing is in microseconds. Example: an X press at t and a portal press at t+100 ms are one
  // press, so the second is dropped. Two X presses 30 ms apart from key repeat are both posted.
  if (last && lastByPortal != byPortal && now - last < 250 * 1000) return;
  last = now;
  lastByPortal = byPortal;
  PostHotKeyPress(modifiers, vk);
}

// Unknown keys are ignored. The keycode and modifiers saved at grab time are used, not worked out
// again from vk.
void GtkDisplay::Impl::Ungrab(UINT modifiers, UINT vk) {
  auto it = hotKeys.find({modifiers, vk});
  if (it == hotKeys.end()) return;
  GdkDisplay* display = gdk_display_get_default();
  ::Display* x = GDK_DISPLAY_XDISPLAY(display);
  gdk_x11_display_error_trap_push(display);
  for (unsigned lock : kLockVariants)
    XUngrabKey(x, it->second.first, it->second.second | lock, DefaultRootWindow(x));
  XSync(x, False);
  gdk_x11_display_error_trap_pop_ignored(display);
  hotKeys.erase(it);
  if (shortcuts) shortcuts->Unbind(modifiers, vk);
}

// Waits through Invoke so the grab's success can be returned. ReleaseHotKey only posts and reports
// nothing.
bool GtkDisplay::GrabHotKey(UINT modifiers, UINT vk) {
  bool ok = false;
  Invoke([&] { ok = impl_->Grab(modifiers, vk); });
  return ok;
}

void GtkDisplay::ReleaseHotKey(UINT modifiers, UINT vk) {
  impl_->Post([impl = impl_.get(), modifiers, vk] { impl->Ungrab(modifiers, vk); });
}

// ---- Shell --------------------------------------------------------------------------------------

bool GtkDisplay::Open(const ShellRequest& request) {
  // Only the verb "open" or an empty verb is accepted, and only with a non-empty file.
  if (!request.verb.empty() && request.verb != u"open") return false;
  if (request.file.empty()) return false;
  // xdg-open with the address as its only argument: no shell reads it, and GLib's
  // intermediate child means nobody has to wait for it.
  std::string file = Utf8FromUtf16(request.file);
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(file.c_str()), nullptr};
  GError* error = nullptr;
  // Returns whether xdg-open was started, not whether it opened the file. Its standard output goes
  // to /dev/null.
  gboolean ok = g_spawn_async(nullptr, argv, nullptr,
                              static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
                              nullptr, nullptr, &error);
  if (error) g_error_free(error);
  return ok;
}

}  // namespace korvane::platform
