// Hot keys through the desktop's global shortcuts portal (org.freedesktop.portal.GlobalShortcuts,
// KDE Plasma 5.27 and later, GNOME 48 and later). In a Wayland session an X grab sees a key only
// while one of the session's X windows has the focus; the compositor itself passes a shortcut
// bound through the portal whatever has the focus. Where the session bus offers no portal
// nothing happens and the X grab is all there is. GTK thread only.
#pragma once

#include <windows.h>

#include <gio/gio.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace korvane::platform {

class GlobalShortcuts {
 public:
  // `activated` hears a bound key's press as the portal reports it.
  explicit GlobalShortcuts(std::function<void(UINT modifiers, UINT vk)> activated);
  ~GlobalShortcuts();
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

  // The keys the portal is asked to bind (the session is made again for a new set: the portal
  // has no way to unbind one).
  void Bind(UINT modifiers, UINT vk);
  void Unbind(UINT modifiers, UINT vk);

  // The portal's form of a key ("ALT+q"; empty for a key it cannot name).
  static std::string Trigger(UINT modifiers, UINT vk);

 private:
  static void OnBus(GObject*, GAsyncResult* result, gpointer data);
  static void OnActivated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data);
  // Asks the portal (a method returning a request), and runs `done` with its response.
  void Ask(const char* method, GVariant* parameters, const std::string& token,
           std::function<void(guint32 response, GVariant* results)> done);
  void Renew();  // closes the session there is, and binds the keys wanted in a new one
  void BindAll();

  std::function<void(UINT, UINT)> activated_;
  std::map<std::string, std::pair<UINT, UINT>> keys_;  // by shortcut id (the trigger)
  GCancellable* cancel_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  guint activatedWatch_ = 0;
  std::string session_;    // the session's object path, once the portal made it
  bool creating_ = false;  // a session is on its way
  bool stale_ = false;     // the keys changed while it was
  int tokens_ = 0;
};

}  // namespace korvane::platform
