#include "tray_watcher.h"

#include "x_session.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace korvane::platform::testing {

struct TrayWatcher::Impl {
  std::string folder;
  pid_t daemon = -1;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;
  GDBusConnection* bus = nullptr;
  guint object = 0;
  guint notifications = 0;
  std::mutex mu;
  std::vector<std::string> registered;
  std::vector<TrayWatcher::Notification> notes;

  static void OnNotify(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    g_variant_get_child(parameters, 0, "&s", &app);
    g_variant_get_child(parameters, 1, "u", &replaces);
    g_variant_get_child(parameters, 2, "&s", &icon);
    g_variant_get_child(parameters, 3, "&s", &summary);
    g_variant_get_child(parameters, 4, "&s", &body);
    std::lock_guard<std::mutex> lock(self->mu);
    self->notes.push_back({app, summary, body});
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", static_cast<guint32>(self->notes.size())));
  }

  static void OnMethod(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    {
      std::lock_guard<std::mutex> lock(self->mu);
      self->registered.push_back(service[0] == '/' ? sender : service);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  static GVariant* OnProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                              GError**, gpointer) {
    if (std::string(property) == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    return g_variant_new_int32(0);
  }
};

TrayWatcher::TrayWatcher() : impl_(std::make_unique<Impl>()) {}

TrayWatcher::~TrayWatcher() {
  if (impl_->loop) {
    g_main_context_invoke(impl_->context, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, impl_->loop);
    impl_->thread.join();
    g_main_loop_unref(impl_->loop);
  }
  if (impl_->bus) {
    if (impl_->object) g_dbus_connection_unregister_object(impl_->bus, impl_->object);
    if (impl_->notifications) g_dbus_connection_unregister_object(impl_->bus, impl_->notifications);
    g_dbus_connection_close_sync(impl_->bus, nullptr, nullptr);
    g_object_unref(impl_->bus);
  }
  if (impl_->context) g_main_context_unref(impl_->context);
  if (impl_->daemon > 0) StopProcess(impl_->daemon);
  std::error_code ignored;
  if (!impl_->folder.empty()) std::filesystem::remove_all(impl_->folder, ignored);
}

bool TrayWatcher::Start() {
  char folder[] = "/tmp/korvane-bus-XXXXXX";
  if (!mkdtemp(folder)) return false;
  impl_->folder = folder;
  std::string socket = impl_->folder + "/bus", address = "unix:path=" + socket;
  impl_->daemon = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address});
  for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; ++i) usleep(50000);
  if (access(socket.c_str(), F_OK) != 0) return false;
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

  // The watcher's calls are served by a loop of its own, whatever the test's thread does.
  impl_->context = g_main_context_new();
  impl_->loop = g_main_loop_new(impl_->context, FALSE);
  g_main_context_push_thread_default(impl_->context);
  impl_->bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
      "<node><interface name='org.kde.StatusNotifierWatcher'>"
      "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
      "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
      "<property name='ProtocolVersion' type='i' access='read'/></interface></node>",
      nullptr);
  static const GDBusInterfaceVTable vtable = {Impl::OnMethod, Impl::OnProperty, nullptr, {}};
  if (impl_->bus)
    impl_->object = g_dbus_connection_register_object(impl_->bus, "/StatusNotifierWatcher", info->interfaces[0],
                                                      &vtable, impl_.get(), nullptr, nullptr);
  // The notification server's object; its name is taken only when asked (ServeNotifications).
  static GDBusNodeInfo* notifications = g_dbus_node_info_new_for_xml(
      "<node><interface name='org.freedesktop.Notifications'><method name='Notify'>"
      "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
      "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/>"
      "</method></interface></node>",
      nullptr);
  static const GDBusInterfaceVTable notify = {Impl::OnNotify, nullptr, nullptr, {}};
  if (impl_->bus)
    impl_->notifications = g_dbus_connection_register_object(impl_->bus, "/org/freedesktop/Notifications",
                                                             notifications->interfaces[0], &notify, impl_.get(),
                                                             nullptr, nullptr);
  g_main_context_pop_thread_default(impl_->context);
  impl_->thread = std::thread([impl = impl_.get()] {
    g_main_context_push_thread_default(impl->context);
    g_main_loop_run(impl->loop);
    g_main_context_pop_thread_default(impl->context);
  });
  return impl_->object != 0 && TakeName(true);
}

std::vector<std::string> TrayWatcher::Registered() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->registered;
}

bool TrayWatcher::TakeName(bool take) {
  GVariant* parameters = take ? g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 0u)
                              : g_variant_new("(s)", "org.kde.StatusNotifierWatcher");
  GVariant* reply = g_dbus_connection_call_sync(impl_->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", take ? "RequestName" : "ReleaseName",
                                                parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
  return reply != nullptr;
}

bool TrayWatcher::ServeNotifications() {
  if (!impl_->notifications) return false;
  GVariant* reply = g_dbus_connection_call_sync(impl_->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", "org.freedesktop.Notifications", 0u), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
  return reply != nullptr;
}

std::vector<TrayWatcher::Notification> TrayWatcher::Notifications() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->notes;
}

GVariant* TrayWatcher::Call(const std::string& service, const char* method, GVariant* parameters,
                            const char* interface) {
  return g_dbus_connection_call_sync(impl_->bus, service.c_str(), "/StatusNotifierItem", interface, method,
                                     parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
}

}  // namespace korvane::platform::testing
