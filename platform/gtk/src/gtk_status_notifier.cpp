/*
 * Puts a tray icon on the D-Bus session bus as an org.kde.StatusNotifierItem. The constructor
 * fetches the bus asynchronously. Once the bus is there, OnBus exports the object, owns a per-item
 * name and watches for the watcher. Each time the watcher appears, Register asks it to show the
 * item, and the result goes to the `shown` callback. Set stores the icon and tip and signals hosts
 * to re-read them; OnProperty serves them on demand, and OnMethod turns host clicks into mouse
 * messages. The cancellable ties pending calls to the item's lifetime.
 */
#include "gtk_status_notifier.h"

#include "gtk_impl.h"

#include <unistd.h>

#include <atomic>

namespace korvane::platform {

namespace {

constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";
constexpr char kPath[] = "/StatusNotifierItem";

constexpr char kInterface[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

GDBusNodeInfo* Introspection() {
  // Parsed once on first use and kept for the whole process; the interface index 0 used by OnBus
  // relies on the XML holding a single interface.
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  return info;
}

// Counts items made in this process so each gets its own bus name.
std::atomic<int> g_items{0};

}  // namespace

StatusNotifierItem::StatusNotifierItem(std::function<void(UINT, POINT)> mouse, std::function<void(bool)> shown)
    : mouse_(std::move(mouse)), shown_(std::move(shown)) {
  // The counter is pre-incremented, so in process 1234 the second item is named
  // "org.kde.StatusNotifierItem-1234-2".
  name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++g_items);
  if (SessionBusAddress().empty()) return;  // GLib would start a bus of its own
  cancel_ = g_cancellable_new();
  g_bus_get(G_BUS_TYPE_SESSION, cancel_, OnBus, this);
}

StatusNotifierItem::~StatusNotifierItem() {
  // Cancelling first makes the pending bus fetch or registration call finish with a null result,
  // and both callbacks return before touching the freed item.
  if (cancel_) {
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
  }
  if (watch_) g_bus_unwatch_name(watch_);
  if (owner_) g_bus_unown_name(owner_);
  if (object_) g_dbus_connection_unregister_object(bus_, object_);
  if (bus_) g_object_unref(bus_);
  if (icon_) g_object_unref(icon_);
}

void StatusNotifierItem::OnBus(GObject*, GAsyncResult* result, gpointer data) {
  // On a cancelled or failed fetch this returns null, and that check must come before `data` is
  // used.
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (!bus) return;  // cancelled (the item is gone), or no bus: the XEmbed icon stays
  auto* self = static_cast<StatusNotifierItem*>(data);
  self->bus_ = bus;
  // No property setter is given, which matches the read-only properties in the XML.
  static const GDBusInterfaceVTable vtable = {OnMethod, OnProperty, nullptr, {}};
  self->object_ = g_dbus_connection_register_object(bus, kPath, Introspection()->interfaces[0], &vtable, self,
                                                    nullptr, nullptr);
  self->owner_ = g_bus_own_name_on_connection(bus, self->name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                              nullptr, nullptr, nullptr);
  // OnWatcher runs each time the watcher's name gains an owner, so the item registers again after
  // a panel restarts. OnNoWatcher runs when it loses one, or at once if there is none.
  self->watch_ = g_bus_watch_name_on_connection(bus, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE, OnWatcher,
                                                OnNoWatcher, self, nullptr);
}

void StatusNotifierItem::OnWatcher(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  static_cast<StatusNotifierItem*>(data)->Register();
}

void StatusNotifierItem::OnNoWatcher(GDBusConnection*, const gchar*, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  // Resets the flag that Shown() reads, so it matches the report passed to `shown`.
  self->shownByWatcher_ = false;
  self->shown_(false);
}

void StatusNotifierItem::Register() {
  g_dbus_connection_call(
      bus_, kWatcher, "/StatusNotifierWatcher", kWatcher, "RegisterStatusNotifierItem",
      g_variant_new("(s)", name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, cancel_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        // The null check comes before `data` is used, because a call cancelled by the destructor
        // still calls back.
        if (!reply) return;  // refused or cancelled: the XEmbed icon stays
        g_variant_unref(reply);
        auto* self = static_cast<StatusNotifierItem*>(data);
        self->shownByWatcher_ = true;
        self->shown_(true);
      },
      this);
}

void StatusNotifierItem::Set(GdkPixbuf* icon, const std::string& tip) {
  if (icon_) g_object_unref(icon_);
  // The item holds its own reference; a null icon clears it, and Pixmaps then sends an empty
  // array.
  icon_ = icon ? GDK_PIXBUF(g_object_ref(icon)) : nullptr;
  // Title and ToolTip both come from tip_, so their signals go out only when the text changed,
  // while NewIcon always goes out.
  bool newTip = tip != tip_;
  tip_ = tip;
  Emit("NewIcon");
  if (newTip) {
    Emit("NewToolTip");
    Emit("NewTitle");
  }
}

void StatusNotifierItem::Emit(const char* signal) {
  // Before OnBus has run there is nothing to signal; hosts read every property when the item
  // registers.
  if (bus_ && object_)
    g_dbus_connection_emit_signal(bus_, nullptr, kPath, "org.kde.StatusNotifierItem", signal, nullptr, nullptr);
}

// The icon as StatusNotifierItem hosts read it: ARGB32 pixels in network byte order.
GVariant* StatusNotifierItem::Pixmaps() {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  if (icon_) {
    // Pixels without alpha get an opaque alpha channel, so the loop below can always step 4 bytes
    // per pixel.
    GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(icon_) ? GDK_PIXBUF(g_object_ref(icon_))
                                                      : gdk_pixbuf_add_alpha(icon_, FALSE, 0, 0, 0);
    int width = gdk_pixbuf_get_width(rgba), height = gdk_pixbuf_get_height(rgba);
    int stride = gdk_pixbuf_get_rowstride(rgba);
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
    GByteArray* argb = g_byte_array_sized_new(static_cast<guint>(width * height * 4));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Rows may be padded, so each row starts at y * stride rather than y * width * 4.
        const guchar* p = pixels + y * stride + x * 4;
        // RGBA becomes ARGB: bytes (10, 20, 30, 255) go out as (255, 10, 20, 30).
        guchar pixel[4] = {p[3], p[0], p[1], p[2]};
        g_byte_array_append(argb, pixel, 4);
      }
    // The variant keeps its own copy of the bytes, so argb is released just below.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb->data, argb->len, 1);
    g_variant_builder_add(&pixmaps, "(ii@ay)", width, height, bytes);
    g_byte_array_unref(argb);
    g_object_unref(rgba);
  }
  return g_variant_builder_end(&pixmaps);
}

GVariant* StatusNotifierItem::OnProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                         const gchar* property, GError**, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  std::string p = property;
  if (p == "Category") return g_variant_new_string("ApplicationStatus");
  if (p == "Id") return g_variant_new_string(g_get_prgname() ? g_get_prgname() : "korvane");
  if (p == "Title") return g_variant_new_string(self->tip_.c_str());
  if (p == "Status") return g_variant_new_string("Active");
  if (p == "WindowId") return g_variant_new_int32(0);
  if (p == "IconName") return g_variant_new_string("");
  if (p == "IconPixmap") return self->Pixmaps();
  if (p == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", self->Pixmaps(), self->tip_.c_str(), "");
  if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);  // the client shows its own menu
  if (p == "Menu") return g_variant_new_object_path("/NO_DBUSMENU");
  // Covers names not in the interface's property list.
  return nullptr;
}

// Activate is a left click, SecondaryActivate a middle click, ContextMenu a right click at the
// point given: the button's down and up messages with the cursor there, as Windows sends them.
void StatusNotifierItem::OnMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  std::string m = method;
  UINT down = 0, up = 0;
  if (m == "Activate") down = WM_LBUTTONDOWN, up = WM_LBUTTONUP;
  if (m == "SecondaryActivate") down = WM_MBUTTONDOWN, up = WM_MBUTTONUP;
  if (m == "ContextMenu") down = WM_RBUTTONDOWN, up = WM_RBUTTONUP;
  // Scroll and any other method leave `down` at 0, so they send no messages but still get the
  // empty reply below.
  if (down) {
    gint32 x = 0, y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    self->mouse_(down, POINT{x, y});
    self->mouse_(up, POINT{x, y});
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace korvane::platform
