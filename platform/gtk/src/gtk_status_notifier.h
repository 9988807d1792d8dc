// A tray icon as a StatusNotifierItem on the session bus, which GNOME's and KDE Plasma's panels
// show (they no longer show XEmbed icons). The item registers with the
// org.kde.StatusNotifierWatcher whenever one is on the bus and says whether it is shown there,
// so the display shows the XEmbed icon only where no watcher is. Its methods arrive as the
// mouse messages a click on the icon gives on Windows. GTK thread only.
#pragma once

#include <windows.h>

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace korvane::platform {

class StatusNotifierItem {
 public:
  // `mouse` gets the icon's mouse messages with the cursor's place; `shown` hears whether a
  // watcher shows the item (false at first, and when it goes away).
  StatusNotifierItem(std::function<void(UINT message, POINT at)> mouse, std::function<void(bool shown)> shown);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  void Set(GdkPixbuf* icon, const std::string& tip);
  bool Shown() const { return shownByWatcher_; }

 private:
  static void OnBus(GObject*, GAsyncResult* result, gpointer data);
  static void OnWatcher(GDBusConnection*, const gchar*, const gchar*, gpointer data);
  static void OnNoWatcher(GDBusConnection*, const gchar*, gpointer data);
  static void OnMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data);
  static GVariant* OnProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                              GError**, gpointer data);
  void Register();
  void Emit(const char* signal);
  GVariant* Pixmaps();

  std::function<void(UINT, POINT)> mouse_;
  std::function<void(bool)> shown_;
  bool shownByWatcher_ = false;
  std::string name_;  // the bus name the item owns
  std::string tip_;
  GdkPixbuf* icon_ = nullptr;
  GCancellable* cancel_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  guint object_ = 0, owner_ = 0, watch_ = 0;
};

}  // namespace korvane::platform
