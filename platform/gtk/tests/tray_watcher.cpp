#include "tray_watcher.h"

#include "x_session.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace korvane::platform::testing {

namespace {
// Declared here because Start registers the portal before the definition further down.
guint RegisterShortcutsPortal(GDBusConnection* bus, const GDBusInterfaceVTable* vtable, gpointer data);
}  // namespace

// State shared between the test thread and the loop thread; of the fields below, mu guards
// registered, notes, sessionObjects, shortcuts and closed.
struct TrayWatcher::Impl {
  // Temporary folder holding the bus socket; the destructor removes it.
  std::string folder;
  // Stays -1 until Spawn runs; the destructor stops the daemon only when this is positive.
  pid_t daemon = -1;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;
  GDBusConnection* bus = nullptr;
  // Registration ids; 0 means the object was never registered, and the destructor skips it.
  guint object = 0;
  guint notifications = 0;
  std::mutex mu;
  std::vector<std::string> registered;
  std::vector<TrayWatcher::Notification> notes;
  guint portal = 0;
  std::vector<guint> sessionObjects;
  std::vector<TrayWatcher::Shortcut> shortcuts;
  std::vector<std::string> closed;

  // The portal's request and session paths for a caller's token.
  static std::string PortalPath(const char* kind, const gchar* sender, const std::string& token) {
    // Drops the leading ':' of a unique name and replaces dots with underscores, e.g. sender
    // ":1.42" with token "t1" gives "/org/freedesktop/portal/desktop/request/1_42/t1".
    std::string name = sender + 1;
    for (char& c : name)
      if (c == '.') c = '_';
    return std::string("/org/freedesktop/portal/desktop/") + kind + "/" + name + "/" + token;
  }
  static std::string Option(GVariant* options, const char* key) {
    const gchar* value = nullptr;
    // A missing key, or one that is not a string, yields "".
    return g_variant_lookup(options, key, "&s", &value) ? value : "";
  }
  void Respond(GDBusConnection* bus, const std::string& request, GVariant* results) {
    // Response code 0 means success; the results dictionary goes with it as the second argument.
    g_dbus_connection_emit_signal(bus, nullptr, request.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(u@a{sv})", 0u, results), nullptr);
  }
  static void OnPortal(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    std::string name = method;
    // Answers with the request path first, then emits Response on that path carrying the session
    // path built from the caller's session token.
    if (name == "CreateSession") {
      GVariant* options = g_variant_get_child_value(parameters, 0);
      std::string request = PortalPath("request", sender, Option(options, "handle_token"));
      std::string session = PortalPath("session", sender, Option(options, "session_handle_token"));
      g_variant_unref(options);
      // Built once and kept for the life of the process; every session object shares it.
      static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
          "<node><interface name='org.freedesktop.portal.Session'><method name='Close'/></interface></node>",
          nullptr);
      static const GDBusInterfaceVTable vtable = {OnSessionClose, nullptr, nullptr, {}};
      // Each session gets an object at its own path, so a Close call reaches OnSessionClose with
      // that path; the ids are kept for the destructor to unregister.
      guint object = g_dbus_connection_register_object(bus, session.c_str(), info->interfaces[0], &vtable, self,
                                                       nullptr, nullptr);
      {
        std::lock_guard<std::mutex> lock(self->mu);
        self->sessionObjects.push_back(object);
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
      GVariantBuilder results;
      g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(session.c_str()));
      self->Respond(bus, request, g_variant_builder_end(&results));
      return;
    }
    if (name == "BindShortcuts") {
      const gchar* session = nullptr;
      GVariant *shortcuts = nullptr, *options = nullptr;
      // The third argument, a string, is skipped by passing nullptr for it.
      g_variant_get(parameters, "(&o@a(sa{sv})&s@a{sv})", &session, &shortcuts, nullptr, &options);
      std::string request = PortalPath("request", sender, Option(options, "handle_token"));
      {
        std::lock_guard<std::mutex> lock(self->mu);
        for (gsize i = 0; i < g_variant_n_children(shortcuts); ++i) {
          const gchar* id = nullptr;
          GVariant* properties = nullptr;
          g_variant_get_child(shortcuts, i, "(&s@a{sv})", &id, &properties);
          // Each binding is kept with its session path, its id and its preferred trigger ("" when
          // not given).
          self->shortcuts.push_back({session, id, Option(properties, "preferred_trigger")});
          g_variant_unref(properties);
        }
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
      GVariantBuilder results;
      g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
      // The requested shortcuts are echoed back unchanged as the bound ones.
      g_variant_builder_add(&results, "{sv}", "shortcuts", shortcuts);
      self->Respond(bus, request, g_variant_builder_end(&results));
      g_variant_unref(options);
      return;
    }
    // Any method other than the two above gets UnknownMethod.
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
  static void OnSessionClose(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                             GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    {
      std::lock_guard<std::mutex> lock(self->mu);
      // Only the path is recorded; the session object stays registered until the destructor.
      self->closed.push_back(path);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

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
    // Only the app name, summary and body are kept.
    self->notes.push_back({app, summary, body});
    // The returned id is the count after appending, so the first notification gets 1 and the
    // second 2.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", static_cast<guint32>(self->notes.size())));
  }

  static void OnMethod(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    {
      std::lock_guard<std::mutex> lock(self->mu);
      // A service that starts with '/' is an object path, so the caller's unique name is recorded
      // in its place. For example, "/org/x/Item" from ":1.7" is recorded as ":1.7", and
      // "org.x.Item" is recorded as given.
      self->registered.push_back(service[0] == '/' ? sender : service);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  static GVariant* OnProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                              GError**, gpointer) {
    // Reports a host as present; the only other declared property, ProtocolVersion, reads 0.
    if (std::string(property) == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    return g_variant_new_int32(0);
  }
};

TrayWatcher::TrayWatcher() : impl_(std::make_unique<Impl>()) {}

TrayWatcher::~TrayWatcher() {
  if (impl_->loop) {
    // The quit is queued on the loop's own context, so it runs on the loop thread.
    g_main_context_invoke(impl_->context, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, impl_->loop);
    // After the join no handler can run, so the unregistering below cannot race a call.
    impl_->thread.join();
    g_main_loop_unref(impl_->loop);
  }
  if (impl_->bus) {
    if (impl_->object) g_dbus_connection_unregister_object(impl_->bus, impl_->object);
    if (impl_->notifications) g_dbus_connection_unregister_object(impl_->bus, impl_->notifications);
    if (impl_->portal) g_dbus_connection_unregister_object(impl_->bus, impl_->portal);
    for (guint object : impl_->sessionObjects) g_dbus_connection_unregister_object(impl_->bus, object);
    // The objects go before the connection is closed and released.
    g_dbus_connection_close_sync(impl_->bus, nullptr, nullptr);
    g_object_unref(impl_->bus);
  }
  if (impl_->context) g_main_context_unref(impl_->context);
  if (impl_->daemon > 0) StopProcess(impl_->daemon);
  std::error_code ignored;
  if (!impl_->folder.empty()) std::filesystem::remove_all(impl_->folder, ignored);
}

bool TrayWatcher::Start() {
  // mkdtemp replaces the XXXXXX in place.
  char folder[] = "/tmp/korvane-bus-XXXXXX";
  if (!mkdtemp(folder)) return false;
  impl_->folder = folder;
  std::string socket = impl_->folder + "/bus", address = "unix:path=" + socket;
  impl_->daemon = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address});
  // Waits up to 100 × 50 ms = 5 s for the daemon to create its socket file.
  for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; ++i) usleep(50000);
  // On failure the folder and pid are already stored, so the destructor still cleans up.
  if (access(socket.c_str(), F_OK) != 0) return false;
  // Anything in this process that connects to the session bus afterwards reaches this daemon.
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

  // The watcher's calls are served by a loop of its own, whatever the test's thread does.
  impl_->context = g_main_context_new();
  impl_->loop = g_main_loop_new(impl_->context, FALSE);
  // Pushed while the connection is made and the objects are registered, so their handlers are
  // dispatched on this context. It is popped before the loop thread takes the context over.
  g_main_context_push_thread_default(impl_->context);
  // If this fails, bus stays null, nothing is registered, and Start returns false because object
  // stays 0.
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
  static const GDBusInterfaceVTable portal = {Impl::OnPortal, nullptr, nullptr, {}};
  if (impl_->bus) impl_->portal = RegisterShortcutsPortal(impl_->bus, &portal, impl_.get());
  g_main_context_pop_thread_default(impl_->context);
  // The loop runs until the destructor quits it.
  impl_->thread = std::thread([impl = impl_.get()] {
    g_main_context_push_thread_default(impl->context);
    g_main_loop_run(impl->loop);
    g_main_context_pop_thread_default(impl->context);
  });
  // True when the watcher object is registered and the name request got a reply.
  return impl_->object != 0 && TakeName(true);
}

std::vector<std::string> TrayWatcher::Registered() {
  // Returns a copy, so the caller reads it without holding the lock.
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->registered;
}

namespace {

// Takes or gives up a name on the bus.
bool Name(GDBusConnection* bus, const char* name, bool take) {
  // RequestName takes the name and flags 0; ReleaseName takes the name alone.
  GVariant* parameters = take ? g_variant_new("(su)", name, 0u) : g_variant_new("(s)", name);
  // Blocks for at most 5000 ms.
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", take ? "RequestName" : "ReleaseName",
                                                parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
  // Any reply counts as success; the reply code inside is not examined.
  return reply != nullptr;
}

}  // namespace

// Passing false releases the watcher name.
bool TrayWatcher::TakeName(bool take) { return Name(impl_->bus, "org.kde.StatusNotifierWatcher", take); }

bool TrayWatcher::ServeNotifications() {
  // False when the notification object was never registered, without asking the bus.
  return impl_->notifications && Name(impl_->bus, "org.freedesktop.Notifications", true);
}

bool TrayWatcher::ServeShortcutsPortal() {
  // False when the portal object was never registered.
  return impl_->portal && Name(impl_->bus, "org.freedesktop.portal.Desktop", true);
}

namespace {

// The global shortcuts portal's object; its name is taken only when asked (ServeShortcutsPortal).
guint RegisterShortcutsPortal(GDBusConnection* bus, const GDBusInterfaceVTable* vtable, gpointer data) {
  // Activated is declared for introspection; PressShortcut emits it.
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
      "<node><interface name='org.freedesktop.portal.GlobalShortcuts'>"
      "<method name='CreateSession'><arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
      "<method name='BindShortcuts'><arg type='o' direction='in'/><arg type='a(sa{sv})' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
      "<signal name='Activated'><arg type='o'/><arg type='s'/><arg type='t'/><arg type='a{sv}'/></signal>"
      "</interface></node>",
      nullptr);
  // Registered at the portal's desktop path; the name that routes calls here comes from
  // ServeShortcutsPortal.
  return g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", info->interfaces[0], vtable, data,
                                           nullptr, nullptr);
}

}  // namespace

std::vector<TrayWatcher::Shortcut> TrayWatcher::BoundShortcuts() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->shortcuts;
}

std::vector<std::string> TrayWatcher::ClosedSessions() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->closed;
}

bool TrayWatcher::PressShortcut(const std::string& id) {
  std::string session;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    // No break, so when several sessions bound the same id, the last binding's session is used.
    for (auto& shortcut : impl_->shortcuts)
      if (shortcut.id == id) session = shortcut.session;
  }
  // An id that was never bound sends nothing.
  if (session.empty()) return false;
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  // With no destination the signal goes to every subscriber. It carries the session path, the id,
  // the monotonic time in milliseconds and an empty options dictionary.
  return g_dbus_connection_emit_signal(impl_->bus, nullptr, "/org/freedesktop/portal/desktop",
                                       "org.freedesktop.portal.GlobalShortcuts", "Activated",
                                       g_variant_new("(osta{sv})", session.c_str(), id.c_str(),
                                                     static_cast<guint64>(g_get_monotonic_time() / 1000), &options),
                                       nullptr);
}

std::vector<TrayWatcher::Notification> TrayWatcher::Notifications() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->notes;
}

GVariant* TrayWatcher::Call(const std::string& service, const char* method, GVariant* parameters,
                            const char* interface) {
  // Calls the item's /StatusNotifierItem object on the given service. The caller owns the reply,
  // which is null on error or after the 5 s timeout.
  return g_dbus_connection_call_sync(impl_->bus, service.c_str(), "/StatusNotifierItem", interface, method,
                                     parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
}

}  // namespace korvane::platform::testing
