/*
 * Binds hot keys through the desktop's GlobalShortcuts portal over the session bus. The
 * constructor fetches the bus asynchronously; OnBus subscribes to the portal's Activated signal
 * and calls Renew, which closes any current session and asks for a new one through Ask. Its answer
 * records the session path, and BindAll then sends every key in keys_. Ask listens for the
 * request's Response before it calls the method, and tracks each call as a Pending in a set shared
 * by all instances, so an answer that arrives after its owner is destroyed is dropped.
 */
#include "gtk_global_shortcuts.h"

#include "gtk_impl.h"

#include <cstdio>
#include <memory>
#include <set>

namespace korvane::platform {

namespace {

constexpr char kPortal[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kShortcuts[] = "org.freedesktop.portal.GlobalShortcuts";

// A request under way: the portal answers a method with a request object, whose Response
// signal carries the outcome.
struct Pending {
  // Lets the destructor find and free the requests that belong to it.
  GlobalShortcuts* owner;
  // The Response subscription, dropped when the answer comes or when the owner ends.
  guint watch = 0;
  std::function<void(guint32, GVariant*)> done;
};
// Membership here is the liveness test: each callback checks it before it uses a Pending.
std::set<Pending*>& PendingOf() {
  static std::set<Pending*> pending;  // GTK thread
  return pending;
}

void Finish(Pending* pending, guint32 response, GVariant* results) {
  // The erase succeeds only once, so `done` runs at most once per request.
  if (!PendingOf().erase(pending)) return;  // answered already, or its owner went
  // Moved out before the delete, because `done` may call Renew and start new requests.
  auto done = std::move(pending->done);
  delete pending;
  done(response, results);
}

// An error that only says there is no portal here, which is no news.
bool NoPortal(const GError* error) {
  // Cancellation is included because the destructor cancels calls that are still in flight.
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace

GlobalShortcuts::GlobalShortcuts(std::function<void(UINT, UINT)> activated) : activated_(std::move(activated)) {
  if (SessionBusAddress().empty()) return;  // GLib would start a bus of its own
  cancel_ = g_cancellable_new();
  g_bus_get(G_BUS_TYPE_SESSION, cancel_, OnBus, this);
}

GlobalShortcuts::~GlobalShortcuts() {
  if (cancel_) {
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
  }
  // The cancel above makes the method calls' completion callbacks return before they reach a
  // Pending freed here.
  for (auto it = PendingOf().begin(); it != PendingOf().end();) {
    Pending* pending = *it;
    if (pending->owner != this) {
      ++it;
      continue;
    }
    if (bus_ && pending->watch) g_dbus_connection_signal_unsubscribe(bus_, pending->watch);
    it = PendingOf().erase(it);
    delete pending;
  }
  if (bus_) {
    // Sent with no reply handler, so the portal drops this program's bindings even though the
    // object is gone.
    if (!session_.empty())
      g_dbus_connection_call(bus_, kPortal, session_.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                             nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    if (activatedWatch_) g_dbus_connection_signal_unsubscribe(bus_, activatedWatch_);
    g_object_unref(bus_);
  }
}

// For example, if the virtual key maps to keyval Q, lowering gives q, and Control with Shift
// yields "CTRL+SHIFT+q". The fixed modifier order gives each combination a single id.
std::string GlobalShortcuts::Trigger(UINT modifiers, UINT vk) {
  guint keyval = gdk_keyval_to_lower(KeyvalFromVirtualKey(vk));
  const char* name = keyval ? gdk_keyval_name(keyval) : nullptr;
  if (!name) return {};
  std::string trigger;
  if (modifiers & MOD_CONTROL) trigger += "CTRL+";
  if (modifiers & MOD_ALT) trigger += "ALT+";
  if (modifiers & MOD_SHIFT) trigger += "SHIFT+";
  if (modifiers & MOD_WIN) trigger += "LOGO+";
  return trigger + name;
}

void GlobalShortcuts::Bind(UINT modifiers, UINT vk) {
  std::string trigger = Trigger(modifiers, vk);
  // A key with no name is never bound, and a duplicate returns without starting a new session.
  if (trigger.empty() || !keys_.emplace(trigger, std::make_pair(modifiers, vk)).second) return;
  Renew();
}

void GlobalShortcuts::Unbind(UINT modifiers, UINT vk) {
  // A new session is made only when a key was actually removed.
  if (keys_.erase(Trigger(modifiers, vk))) Renew();
}

void GlobalShortcuts::OnBus(GObject*, GAsyncResult* result, gpointer data) {
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (!bus) return;  // cancelled (the object is gone), or no bus
  auto* self = static_cast<GlobalShortcuts*>(data);
  self->bus_ = bus;
  // Activated signals from every session arrive here; OnActivated filters them by session path.
  self->activatedWatch_ = g_dbus_connection_signal_subscribe(bus, kPortal, kShortcuts, "Activated", kPortalPath,
                                                             nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnActivated, self,
                                                             nullptr);
  self->Renew();
}

void GlobalShortcuts::OnActivated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                  GVariant* parameters, gpointer data) {
  auto* self = static_cast<GlobalShortcuts*>(data);
  // The type check makes sure the g_variant_get below reads the fields it expects.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
  const gchar *session = nullptr, *id = nullptr;
  g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
  // Ignores presses reported for another session, including one this object has already closed.
  if (self->session_ != session) return;
  // The shortcut id is the trigger string, which is also the key of keys_.
  if (auto key = self->keys_.find(id); key != self->keys_.end()) self->activated_(key->second.first, key->second.second);
}

void GlobalShortcuts::Ask(const char* method, GVariant* parameters, const std::string& token,
                          std::function<void(guint32, GVariant*)> done) {
  // The request's object path is known before the call (the portal's rule), so its Response
  // is listened for before it can come.
  std::string sender = g_dbus_connection_get_unique_name(bus_) + 1;  // without the ':'
  for (char& c : sender)
    if (c == '.') c = '_';
  std::string request = std::string(kPortalPath) + "/request/" + sender + "/" + token;
  auto* pending = new Pending{this, 0, std::move(done)};
  PendingOf().insert(pending);
  pending->watch = g_dbus_connection_signal_subscribe(
      bus_, kPortal, "org.freedesktop.portal.Request", "Response", request.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection* bus, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
          gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        // Ignores a Response that arrives for a request whose owner has gone.
        if (!PendingOf().count(pending) || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
        g_dbus_connection_signal_unsubscribe(bus, pending->watch);
        guint32 response = 2;
        GVariant* results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &response, &results);
        Finish(pending, response, results);
        // The results came out of g_variant_get as a new reference, so they are freed here after
        // `done` has run.
        g_variant_unref(results);
      },
      pending, nullptr);
  g_dbus_connection_call(
      bus_, kPortal, kPortalPath, kShortcuts, method, parameters, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1,
      cancel_,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) {
          g_variant_unref(reply);
          return;  // the Response follows
        }
        auto* pending = static_cast<Pending*>(data);
        if (!NoPortal(error)) std::fprintf(stderr, "global shortcuts portal: %s\n", error->message);
        bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_error_free(error);
        // After a cancellation the owner may be gone, so the Pending is touched no further.
        if (cancelled || !PendingOf().count(pending)) return;  // the owner went, and its requests
        g_dbus_connection_signal_unsubscribe(G_DBUS_CONNECTION(source), pending->watch);
        // A failed call still finishes, so that Renew's callback clears creating_.
        Finish(pending, 2, nullptr);
      },
      pending);
}

void GlobalShortcuts::Renew() {
  if (!bus_) return;  // OnBus renews
  // Only one CreateSession is in flight at a time; changes made meanwhile are handled by its
  // callback.
  if (creating_) {
    stale_ = true;
    return;
  }
  if (!session_.empty()) {
    g_dbus_connection_call(bus_, kPortal, session_.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    // Clearing the path stops presses from the old session from matching in OnActivated.
    session_.clear();
  }
  // With no keys, no session is made, and creating_ stays false.
  if (keys_.empty()) return;
  creating_ = true;
  // Each request gets a fresh token, which names both the request path and the new session.
  std::string token = "korvane" + std::to_string(++tokens_);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(token.c_str()));
  Ask("CreateSession", g_variant_new("(a{sv})", &options), token, [this](guint32 response, GVariant* results) {
    creating_ = false;
    // The session's path, a string in the portal's first versions and an object path since.
    GVariant* session = response == 0 && results ? g_variant_lookup_value(results, "session_handle", nullptr) : nullptr;
    if (session && (g_variant_is_of_type(session, G_VARIANT_TYPE_STRING) ||
                    g_variant_is_of_type(session, G_VARIANT_TYPE_OBJECT_PATH)) &&
        g_variant_is_object_path(g_variant_get_string(session, nullptr)))
      session_ = g_variant_get_string(session, nullptr);
    if (session) g_variant_unref(session);
    // The keys changed while the session was being made, so the next Renew closes that session and
    // makes one for the current set.
    if (stale_) {
      stale_ = false;
      Renew();
      return;
    }
    if (!session_.empty()) BindAll();
  });
}

void GlobalShortcuts::BindAll() {
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  for (auto& [id, key] : keys_) {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    // For example, program name "game" and id "ALT+q" give the description "game ALT+q".
    std::string description = g_get_prgname() ? std::string(g_get_prgname()) + " " + id : id;
    g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(description.c_str()));
    g_variant_builder_add(&properties, "{sv}", "preferred_trigger", g_variant_new_string(id.c_str()));
    g_variant_builder_add(&shortcuts, "(s@a{sv})", id.c_str(), g_variant_builder_end(&properties));
  }
  std::string token = "korvane" + std::to_string(++tokens_);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  Ask("BindShortcuts", g_variant_new("(oa(sa{sv})sa{sv})", session_.c_str(), &shortcuts, "", &options), token,
      [](guint32 response, GVariant*) {
        // A failure is only logged; the keys stay in keys_ and are sent again at the next Renew.
        if (response != 0) std::fprintf(stderr, "global shortcuts portal: the keys were not bound (%u)\n", response);
      });
}

}  // namespace korvane::platform
