// The WebKitGTK engine's browser-process state. Everything WebKit and GTK runs on the GTK
// display's thread, which is the engine's UI thread (TID_UI).
#pragma once

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "webkit_catalog.h"

#include <platform/gtk_display.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace korvane::webkit {

class WkBrowser;

struct Engine {
  static Engine& Get();

  std::mutex mu;  // guards the fields below against threads other than the UI thread
  bool initialized = false;
  platform::GtkDisplay* display = nullptr;
  CefRefPtr<CefApp> app;
  std::map<int, CefRefPtr<WkBrowser>> browsers;  // live, by id
  int nextBrowserId = 1;

  // UI thread only.
  WebKitWebContext* context = nullptr;
  // A view made at start-up so that the web process starts while the client builds its first
  // window; the first browser joins its process, and the view goes once a browser's page has
  // loaded there or a browser closes.
  WebKitWebView* spare = nullptr;
  // Where this engine keeps the web's data: the settings' cache folder, or a folder inside it
  // when another program's engine already uses it; empty keeps the data in memory.
  std::string cachePath;
  int cacheLock = -1;  // held while the engine runs: the folder is this engine's
  std::string scratchPath;  // a folder of this run's own for the data, removed at shutdown
  bool disableWebSecurity = false;
  std::string locale;  // the settings' locale: the engine's own pages speak it
  // WebKitGTK's own texts in that locale (its menu items), read when first needed. UI thread.
  MessageCatalog webkitTexts;
  bool webkitTextsRead = false;
};

// WebKit's UTF-8 text (null reads as empty) as the engine's.
inline std::u16string Wide(const char* utf8) {
  return utf8 ? CefString(std::string(utf8)).ToString16() : std::u16string();
}

// Runs `work` on the UI thread, now when already there.
void OnUi(std::function<void()> work);

// Flash with Ruffle from the plug-in's folder (nothing when it holds no Ruffle); every view
// gets the player's script.
void SetUpFlash(WebKitWebContext* context, const std::string& pluginPath);
void AddFlashTo(WebKitWebView* view);

// The folder of the renderer side's web-process extension, and whether the extension's module
// is there (without it pages would run with nothing of the engine's in their process).
std::string ExtensionFolder();
bool HasExtension(const std::string& folder);

// The view's page laid out at the scale of its window, whatever the desktop's text scale.
void KeepPageAtWindowScale(WebKitWebView* view);

// The engine's web context for the settings: its data in the settings' cache folder (or in
// memory), the renderer side's extension, the sandbox, the page channel.
WebKitWebContext* MakeContext(const CefSettings& settings);
// Removes the folder of this run's own, if the data went to one.
void RemoveScratchFolder();

// The view that starts the web process ahead of the first browser (see Engine::spare), and
// its end once a browser's page is in that process or a browser goes.
void MakeSpareView();
void ReleaseSpareView();

// Downloads of the context's views reach their browsers' clients.
void WatchDownloads(WebKitWebContext* context);

// The window class of browser windows ("CefBrowserWindow"), registered once.
void RegisterBrowserWindowClass();

}  // namespace korvane::webkit
