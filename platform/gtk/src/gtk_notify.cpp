// Desktop notifications over the session bus, for news that has no window to go to.
#include "gtk_impl.h"

#include <gio/gio.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace korvane::platform {

// Looks for the session bus in two places. First it uses DBUS_SESSION_BUS_ADDRESS when that is set
// and not empty. Otherwise it uses the socket "bus" under XDG_RUNTIME_DIR, but only if this
// process may both read and write it. An empty result means no bus was found.
std::string SessionBusAddress() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    std::string socket = std::string(runtime) + "/bus";
    if (access(socket.c_str(), R_OK | W_OK) == 0) return "unix:path=" + socket;
  }
  return {};
}

// Opens a connection of its own for each call, sends one Notify and closes it again, so it needs
// no running main loop. Returns true only when the server sent a reply.
bool NotifyDesktop(const std::string& appName, const std::string& summary, const std::string& body, int timeoutMs) {
  std::string address = SessionBusAddress();
  if (address.empty()) return false;
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(2));  // critical: it stays
  // Replaces-id 0 asks for a new notification, and an expiry of -1 leaves the time to the server.
  // NO_AUTO_START means no notification service is started for this call, and timeoutMs limits the
  // wait for the reply.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "Notify",
      g_variant_new("(susssasa{sv}i)", appName.c_str(), 0u, "dialog-error", summary.c_str(), body.c_str(), &actions,
                    &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, &error);
  g_clear_error(&error);
  if (reply) g_variant_unref(reply);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return reply != nullptr;
}

}  // namespace korvane::platform
