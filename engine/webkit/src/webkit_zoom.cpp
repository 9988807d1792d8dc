// A page at the scale of the window it is in. WebKitGTK zooms every page by the desktop's text
// scale (the screen's font resolution against 96 dpi: GNOME's "Large Text", Xft.dpi,
// GDK_DPI_SCALE), while the skin around the page, drawn in pixels, keeps its size: a login page
// laid out for its placeholder would overflow it. The view's zoom takes that factor back out, so
// the page is laid out as at 100 %; a screen scale (GDK_SCALE) changes the device pixel ratio
// instead, pages and skin alike, and is left as it is.
#include "webkit_engine.h"

namespace korvane::webkit {

namespace {

void Unzoom(WebKitWebView* view) {
  double resolution = gdk_screen_get_resolution(gtk_widget_get_screen(GTK_WIDGET(view)));
  webkit_web_view_set_zoom_level(view, resolution > 0 ? 96.0 / resolution : 1.0);
}

}  // namespace

void KeepPageAtWindowScale(WebKitWebView* view) {
  Unzoom(view);
  // A text scale the player changes while the program runs: WebKit rescales its pages as the
  // settings tell it, and the view's zoom is taken back out after it.
  g_signal_connect_object(gtk_settings_get_default(), "notify::gtk-xft-dpi",
                          G_CALLBACK(+[](GtkSettings*, GParamSpec*, gpointer view) {
                            g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer view) -> gboolean {
                              Unzoom(WEBKIT_WEB_VIEW(view));
                              return G_SOURCE_REMOVE;
                            }, g_object_ref(view), g_object_unref);
                          }),
                          view, GConnectFlags(0));
}

}  // namespace korvane::webkit
