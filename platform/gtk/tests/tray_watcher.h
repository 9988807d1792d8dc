// A private session bus (a dbus-daemon of the test's own, stopped by its process id) with a
// StatusNotifierWatcher of the test's own on it, serving its calls on a thread of its own: it
// takes the tray items that register, and calls their methods as a panel does. It can serve
// the desktop's notifications too, keeping what it is sent, and the global shortcuts portal,
// whose shortcuts it presses as a compositor does.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace korvane::platform::testing {

class TrayWatcher {
 public:
  TrayWatcher();
  ~TrayWatcher();
  // Starts the bus and takes the watcher's name on it; DBUS_SESSION_BUS_ADDRESS names the bus
  // from then on, for this process and the programs it starts.
  bool Start();
  // The services that registered, in order.
  std::vector<std::string> Registered();
  // Gives up the watcher's name, or takes it again.
  bool TakeName(bool take);
  // Takes org.freedesktop.Notifications on the bus; Notify calls are kept.
  bool ServeNotifications();
  struct Notification {
    std::string app, summary, body;
  };
  std::vector<Notification> Notifications();
  // Takes org.freedesktop.portal.Desktop on the bus with the GlobalShortcuts interface: sessions
  // are made, shortcuts bound and sessions closed as a portal does, and kept.
  bool ServeShortcutsPortal();
  struct Shortcut {
    std::string session, id, trigger;
  };
  std::vector<Shortcut> BoundShortcuts();
  std::vector<std::string> ClosedSessions();
  // The portal's Activated for the shortcut `id` of the session that bound it last.
  bool PressShortcut(const std::string& id);
  // Calls a method of the item `service` (the reply, null on failure); a property with "Get".
  GVariant* Call(const std::string& service, const char* method, GVariant* parameters,
                 const char* interface = "org.kde.StatusNotifierItem");

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::platform::testing
