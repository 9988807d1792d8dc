// The engine's structures as the application fills them. Every field starts zeroed or
// empty; string fields are cef_string_t, written through CefString(&field).
#pragma once

#include "include/internal/cef_types.h"

struct CefSettings {
  // size starts at the structure's own byte count instead of zero, and stays so unless the
  // application overwrites it.
  size_t size = sizeof(CefSettings);
  int single_process = 0;
  int no_sandbox = 0;
  // A cef_string_t here starts as an empty u16string. Writing
  // CefString(&settings.browser_subprocess_path) = path stores straight into the field.
  cef_string_t browser_subprocess_path;
  int multi_threaded_message_loop = 0;
  int external_message_pump = 0;
  int windowless_rendering_enabled = 0;
  int command_line_args_disabled = 0;
  cef_string_t cache_path;
  cef_string_t user_data_path;
  int persist_session_cookies = 0;
  int persist_user_preferences = 0;
  cef_string_t user_agent;
  cef_string_t product_version;
  cef_string_t locale;
  cef_string_t log_file;
  cef_log_severity_t log_severity = LOGSEVERITY_DEFAULT;
  cef_string_t javascript_flags;
  cef_string_t resources_dir_path;
  cef_string_t locales_dir_path;
  int pack_loading_disabled = 0;
  // 0 leaves the port unset. The other int flags likewise read 0 as off and nonzero as on.
  int remote_debugging_port = 0;
  int uncaught_exception_stack_size = 0;
  int context_safety_implementation = 0;
  int ignore_certificate_errors = 0;
  // 0 for the colour, as every other scalar here starts zeroed.
  cef_color_t background_color = 0;
  cef_string_t accept_language_list;
};

// The cef_state_t fields start STATE_DEFAULT instead of an explicit on or off.
struct CefBrowserSettings {
  size_t size = sizeof(CefBrowserSettings);
  int windowless_frame_rate = 0;
  cef_string_t standard_font_family;
  cef_string_t default_encoding;
  cef_state_t remote_fonts = STATE_DEFAULT;
  cef_state_t javascript = STATE_DEFAULT;
  cef_state_t javascript_open_windows = STATE_DEFAULT;
  cef_state_t javascript_close_windows = STATE_DEFAULT;
  cef_state_t javascript_access_clipboard = STATE_DEFAULT;
  cef_state_t plugins = STATE_DEFAULT;
  cef_state_t universal_access_from_file_urls = STATE_DEFAULT;
  cef_state_t file_access_from_file_urls = STATE_DEFAULT;
  cef_state_t web_security = STATE_DEFAULT;
  cef_state_t image_loading = STATE_DEFAULT;
  cef_state_t local_storage = STATE_DEFAULT;
  cef_state_t databases = STATE_DEFAULT;
  cef_state_t webgl = STATE_DEFAULT;
  cef_color_t background_color = 0;
  cef_string_t accept_language_list;
};

// Filled by the application and passed to CefRequestContext::CreateContext for a context of its
// own.
struct CefRequestContextSettings {
  size_t size = sizeof(CefRequestContextSettings);
  cef_string_t cache_path;
  int persist_session_cookies = 0;
  int persist_user_preferences = 0;
  int ignore_certificate_errors = 0;
  cef_string_t accept_language_list;
};

// What a page asked of a window it opens (window.open features).
struct CefPopupFeatures {
  // Each coordinate and size pairs with a ...Set field, 0 by default, which says whether the page
  // gave that value.
  int x = 0;
  int xSet = 0;
  int y = 0;
  int ySet = 0;
  int width = 0;
  int widthSet = 0;
  int height = 0;
  int heightSet = 0;
  // Bars and resizability start at 1, so a default-built request describes an ordinary window with
  // every bar shown. fullscreen and dialog start at 0.
  int menuBarVisible = 1;
  int statusBarVisible = 1;
  int toolBarVisible = 1;
  int locationBarVisible = 1;
  int scrollbarsVisible = 1;
  int resizable = 1;
  int fullscreen = 0;
  int dialog = 0;
};

struct CefKeyEvent : cef_key_event_t {
  // Value-initializing the C base with {} zeroes every field, so a CefKeyEvent follows the file's
  // zeroed-start rule.
  CefKeyEvent() : cef_key_event_t{} {}
};
typedef cef_event_handle_t CefEventHandle;
typedef cef_window_handle_t CefWindowHandle;

// secure, httponly and has_expires are int flags: 0 off, nonzero on.
struct CefCookie {
  cef_string_t name;
  cef_string_t value;
  cef_string_t domain;
  cef_string_t path;
  int secure = 0;
  int httponly = 0;
  int has_expires = 0;
};
