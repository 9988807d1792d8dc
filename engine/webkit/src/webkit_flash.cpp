// Flash content with Ruffle, the Flash Player emulator (WebAssembly), as the engine's Flash
// plug-in. The client's "ppapi-flash-path" switch names the plug-in's file; its folder is
// where Ruffle lives. Ruffle's files reach pages through a URI scheme of the engine's own (a
// fetch of a file:// address has no status, which Ruffle refuses), and a user script in every
// frame configures Ruffle and loads it before the page's own scripts run, so <object> and
// <embed> Flash movies play and pages that look for the Flash plug-in find it.
#include "webkit_engine.h"

#include <algorithm>
#include <map>

namespace korvane::webkit {

namespace {

// The scheme name that ServeFile answers and that FlashScript writes wherever the script says
// @SCHEME@.
constexpr char kScheme[] = "korvane-flash";

// Each cached GBytes holds one reference, which SetUpFlash releases when it starts over.
struct Flash {
  std::string folder;                  // the plug-in's folder, "" when there is no Flash
  std::map<std::string, GBytes*> files;  // served files, read once
  WebKitUserScript* script = nullptr;
};

// Allocated on first use and never freed; only the UI thread touches it, so it has no lock.
Flash& State() {
  static Flash* flash = new Flash();  // UI thread only
  return *flash;
}

// True only for a regular file; a folder or a missing path gives false.
bool IsFile(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR); }

// The plug-in's folder: the switch's folder, relative to the program's folder unless absolute
// (installed programs keep it in their library folder, ../lib/korvane/).
std::string FlashFolder(const std::string& pluginPath) {
  // Backslashes become slashes, so a Windows-style switch value splits at its last separator.
  std::string path = pluginPath;
  std::replace(path.begin(), path.end(), '\\', '/');
  size_t slash = path.find_last_of('/');
  // For example, "plugins\pepflashplayer.dll" gives "plugins", and a bare "pepflashplayer.dll"
  // gives an empty folder.
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  // An empty or relative folder is tried first beside the program, then under the library folder.
  if (folder.empty() || folder[0] != '/') {
    WCHAR program[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::string programFolder = CefString(program).ToString();
    // Keeps the trailing slash; a path with no slash at all gives an empty programFolder. For
    // example, with the program at "/opt/app/bin/app" and folder "plugins", the candidates are
    // "/opt/app/bin/plugins" and then "/opt/app/bin/../lib/korvane/plugins".
    programFolder = programFolder.substr(0, programFolder.find_last_of('/') + 1);
    std::string beside = programFolder + folder;
    folder = IsFile(beside + "/ruffle.js") ? beside : programFolder + "../lib/korvane/" + folder;
  }
  // Whichever candidate was picked, the result is empty unless ruffle.js really is there.
  return IsFile(folder + "/ruffle.js") ? folder : std::string();
}

// Decided by a case-sensitive suffix only: ".WASM" gets the generic binary type.
const char* ContentType(const std::string& name) {
  auto endsWith = [&](const char* tail) {
    size_t n = strlen(tail);
    return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
  };
  if (endsWith(".wasm")) return "application/wasm";  // so the streaming compile is used
  if (endsWith(".js")) return "text/javascript; charset=utf-8";
  return "application/octet-stream";
}

// Finishes the request with a not-found error in GIO's I/O domain, whatever the cause.
void Fail(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// korvane-flash:///<file>: a file of the plug-in's folder itself, nothing else.
void ServeFile(WebKitURISchemeRequest* request, gpointer) {
  Flash& flash = State();
  std::string name = webkit_uri_scheme_request_get_path(request);
  while (!name.empty() && name[0] == '/') name.erase(0, 1);
  // A name counts as plain only when it is made of letters, digits, dots, underscores and hyphens
  // and does not start with a dot, so no slash or leading ".." can reach outside the folder. For
  // example, "core.ruffle.wasm" passes, while "../x" and "a/b.js" fail.
  bool plain = !name.empty() && name[0] != '.' && name.find_first_not_of(
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") == std::string::npos;
  if (flash.folder.empty() || !plain) return Fail(request, "no such file");
  // operator[] inserts a null entry on first use. A failed read erases that entry, so no null
  // stays cached and a later request tries the file again.
  GBytes*& bytes = flash.files[name];
  if (!bytes) {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents((flash.folder + "/" + name).c_str(), &contents, &length, nullptr)) {
      flash.files.erase(name);
      return Fail(request, "no such file");
    }
    // g_bytes_new_take takes over the buffer from g_file_get_contents, so the map's entry owns it.
    bytes = g_bytes_new_take(contents, length);
  }
  // Each response streams over the cached bytes, and its length is the file's full size.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, ContentType(name));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", ContentType(name));
  // Lets pages of any origin fetch the files; SetUpFlash also registers the scheme as
  // CORS-enabled.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// What every frame gets before its own scripts. Pages without Flash must not pay for Ruffle
// (its loader alone took 4% of a page's start-up), so a frame gets Ruffle's configuration, the
// Flash plug-in as pages look for it, and a watch for Flash elements; Ruffle itself comes only
// once an <object> or <embed> appears, and then takes over the elements and the plug-in entries.
std::string FlashScript() {
  // The script guards itself with a non-configurable window flag, so a second injection into the
  // same frame does nothing. The config setter runs every assignment through configured(), keeping
  // favorFlash false. navigator.plugins and navigator.mimeTypes become proxies that show the Flash
  // entry at index length. The first added <object> or <embed> disconnects the observer and calls
  // load() once; load() adds the engine's ruffle.js only when the page brings no Ruffle of its
  // own. After a replacement, the page's element forwards reads, writes and calls to the player's
  // element.
  std::string script = R"js((function () {
  if (window.__korvaneFlash) return;
  Object.defineProperty(window, '__korvaneFlash', { value: true });
  // The player's settings. A page may set a configuration of its own (window.RufflePlayer.config,
  // or a whole window.RufflePlayer): it keeps what it sets, but the player must not take the
  // Flash plug-in the page sees for a real one (favorFlash), and the engine's Ruffle finds its
  // parts through publicPath (a user script has no currentScript). No allowScriptAccess: a
  // movie's own decides, "sameDomain" without one, as with the Flash plug-in, so a movie of
  // another origin does not script the page unasked.
  var defaults = { polyfills: true, autoplay: 'on', unmuteOverlay: 'hidden', splashScreen: false,
                   warnOnUnsupportedContent: false, showSwfDownload: false };
  var engineRuffle = false;  // the engine's Ruffle is the page's player
  function configured(config) {
    config = config && typeof config === 'object' ? config : {};
    for (var key in defaults) if (!(key in config)) config[key] = defaults[key];
    config.favorFlash = false;
    if (engineRuffle) config.publicPath = '@SCHEME@:///';
    return config;
  }
  // A page that brings its own Ruffle keeps it: one player, not two.
  function pageRuffle() {
    if (window.RufflePlayer && window.RufflePlayer.sources && Object.keys(window.RufflePlayer.sources).length)
      return true;
    var scripts = document.getElementsByTagName('script');
    for (var i = 0; i < scripts.length; ++i) {
      var src = scripts[i].src || '';
      if (/ruffle(\.min)?\.js([?#].*)?$/.test(src) && src.indexOf('@SCHEME@:') !== 0) return true;
    }
    return false;
  }
  var current = configured({});
  window.RufflePlayer = window.RufflePlayer || {};
  Object.defineProperty(window.RufflePlayer, 'config', { configurable: true, enumerable: true,
    get: function () { return current; }, set: function (c) { current = configured(c); } });

  var plugin = { name: 'Shockwave Flash', description: 'Shockwave Flash 32.0 r0', filename: 'pepflashplayer.dll',
                 length: 1 };
  var mime = { type: 'application/x-shockwave-flash', suffixes: 'swf', description: 'Shockwave Flash',
               enabledPlugin: plugin };
  plugin[0] = mime;
  plugin.item = function (i) { return i === 0 ? mime : null; };
  plugin.namedItem = function (n) { return n === mime.type ? mime : null; };
  // The real list with the entry added at its end, however a page walks it: by index, item(),
  // namedItem(), name, length, for...of, Array.from, spread, `in` and Object.keys.
  function withFlash(list, key, entry) {
    function count(target) { return target.length + 1; }
    function at(target, i) { return i === target.length ? entry : target[i]; }
    function isIndex(property) { return typeof property === 'string' && /^(0|[1-9][0-9]*)$/.test(property); }
    return new Proxy(list, {
      get: function (target, property) {
        if (property === key || property === String(target.length)) return entry;
        if (property === 'length') return count(target);
        if (property === 'namedItem') return function (n) { return n === key ? entry : target.namedItem(n); };
        if (property === 'item') return function (i) { return (i >>> 0) === target.length ? entry : target.item(i); };
        if (property === Symbol.iterator)
          return function* () { for (var i = 0; i < count(target); ++i) yield at(target, i); };
        var value = target[property];
        return typeof value === 'function' ? value.bind(target) : value;
      },
      has: function (target, property) {
        return property === key || (isIndex(property) && Number(property) < count(target)) || property in target;
      },
      ownKeys: function (target) {
        var keys = Reflect.ownKeys(target);
        [String(target.length), key].forEach(function (k) { if (keys.indexOf(k) < 0) keys.push(k); });
        return keys;
      },
      getOwnPropertyDescriptor: function (target, property) {
        if (property === key || property === String(target.length))
          return { value: entry, writable: false, enumerable: property !== key, configurable: true };
        return Reflect.getOwnPropertyDescriptor(target, property);
      }
    });
  }
  var plugins = withFlash(navigator.plugins, plugin.name, plugin);
  var mimeTypes = withFlash(navigator.mimeTypes, mime.type, mime);
  Object.defineProperty(navigator, 'plugins', { configurable: true, get: function () { return plugins; } });
  Object.defineProperty(navigator, 'mimeTypes', { configurable: true, get: function () { return mimeTypes; } });

  // The movie element the page made stays the movie. Ruffle puts an element of its own in the
  // place of each <object> and <embed> (replaceWith, with their attributes and children), so the
  // one the page made, created it by markup, createElement or innerHTML, and kept in a variable,
  // is left detached, without the movie's ExternalInterface callbacks. With the plug-in it was
  // the movie itself. So the page's element stands for the player's: what the page set on it
  // moves over, reads, writes and calls on it go to the player's, the DOM takes it for the
  // player's, and the names the plug-in's elements had (document[name], window[name], a form's)
  // lead to it.
  var standsFor = new WeakMap();  // the page's element -> the player's element in its place
  function isPlayer(node) { return node instanceof HTMLElement && /^RUFFLE-(OBJECT|EMBED)/.test(node.tagName); }
  function live(node) { return (node && standsFor.get(node)) || node; }
  function stand(element, player) {
    standsFor.set(element, player);
    Object.getOwnPropertyNames(element).forEach(function (key) {
      var property = Object.getOwnPropertyDescriptor(element, key);
      if (!Object.prototype.hasOwnProperty.call(player, key)) Object.defineProperty(player, key, property);
      delete element[key];
    });
    var prototype = Object.getPrototypeOf(element);
    var bound = new Map();  // one function for each of the player's, as a property read twice is one
    Object.setPrototypeOf(element, new Proxy(Object.create(null), {
      get: function (target, key) {
        var value = player[key];
        if (typeof value !== 'function') return value;
        if (!bound.has(value)) bound.set(value, value.bind(player));
        return bound.get(value);
      },
      set: function (target, key, value) { player[key] = value; return true; },
      has: function (target, key) { return key in player; },
      getPrototypeOf: function () { return prototype; }
    }));
    var name = player.getAttribute('name');
    if (name) [document, window, player.closest('form')].forEach(function (scope) {
      if (!scope || scope[name] != null) return;
      Object.defineProperty(scope, name, { configurable: true, get: function () {
        var named = document.getElementsByName(name);
        for (var i = 0; i < named.length; ++i) if (isPlayer(named[i])) return named[i];
        return undefined;
      } });
    });
  }
  var replaceWith = Element.prototype.replaceWith;
  Element.prototype.replaceWith = function (node) {
    var result = replaceWith.apply(this, arguments);
    if (arguments.length === 1 && isPlayer(node) &&
        (this instanceof HTMLObjectElement || this instanceof HTMLEmbedElement)) {
      scriptable(node);
      stand(this, node);
    }
    return result;
  };
  // The DOM takes the page's element for the player's: put back after its removal, it is the
  // movie that comes back (and plays again, as a plug-in's movie does).
  [['appendChild', 0], ['insertBefore', 0, 1], ['removeChild', 0], ['replaceChild', 0, 1], ['contains', 0]]
    .forEach(function (method) {
      var native = Node.prototype[method[0]];
      Node.prototype[method[0]] = function () {
        var args = Array.prototype.slice.call(arguments);
        for (var i = 1; i < method.length; ++i) args[method[i]] = live(args[method[i]]);
        return native.apply(this, args);
      };
    });
  // The plug-in's scripting methods, where the player can answer them: what Flash-using scripts
  // look for (swfobject finds a movie by its SetVariable, SoundManager 2 by PercentLoaded).
  var scripting = {
    GetVariable: function (name) {
      if (name === '$version') return 'LNX 32,0,0,0';
      console.warn('GetVariable(' + name + '): the Flash player cannot read a movie\'s variables');
      return null;
    },
    SetVariable: function (name) { console.warn('SetVariable(' + name + '): the Flash player cannot set a movie\'s variables'); },
    TotalFrames: function () { return this.metadata ? this.metadata.numFrames : 0; },
    IsPlaying: function () { return !!this.isPlaying; },
    Play: function () { this.play(); },
    StopPlay: function () { this.pause(); }
  };
  function scriptable(player) {
    for (var key in scripting) if (!(key in player)) Object.defineProperty(player, key, { value: scripting[key], configurable: true });
    // The plug-in answered how much of the movie's file had come, so scripts that wait for a movie
    // take 0 for a load that failed and anything short of 100 for one on its way (SoundManager 2
    // then waits on). The player answers 0 until its movie runs, which may be seconds while it
    // starts; so a movie on its way answers 1, and 0 only once the player has given up on it.
    var percentLoaded = player.PercentLoaded;
    Object.defineProperty(player, 'PercentLoaded', { configurable: true, value: function () {
      var answer = percentLoaded.call(player);
      if (answer > 0 || !player.isConnected) return answer;
      return player.shadowRoot && player.shadowRoot.getElementById('panic') ? 0 : 1;
    } });
  }
  var loading = false;
  function load() {
    if (loading) return;
    loading = true;
    watch.disconnect();
    engineRuffle = !pageRuffle();
    window.RufflePlayer = window.RufflePlayer || {};
    window.RufflePlayer.config = configured(window.RufflePlayer.config);
    if (!engineRuffle) return;
    var script = document.createElement('script');
    script.src = '@SCHEME@:///ruffle.js';
    (document.head || document.documentElement).appendChild(script);
  }
  var watch = new MutationObserver(function (records) {
    for (var r = 0; r < records.length; ++r) {
      var added = records[r].addedNodes;
      for (var i = 0; i < added.length; ++i) {
        var node = added[i];
        if (node.nodeType !== 1) continue;
        if (node.matches('object, embed') || node.querySelector('object, embed')) return load();
      }
    }
  });
  watch.observe(document, { childList: true, subtree: true });
})();
)js";
  // Every "@SCHEME@", eight characters long, is replaced and the search starts again from the
  // beginning; this ends because kScheme itself does not contain the marker.
  for (size_t at; (at = script.find("@SCHEME@")) != std::string::npos;) script.replace(at, 8, kScheme);
  return script;
}

}  // namespace

// Drops the cached files and the script from any earlier call first, so a second call starts
// afresh. An empty plug-in path, or a folder without Ruffle, leaves no script, and then AddFlashTo
// does nothing.
void SetUpFlash(WebKitWebContext* context, const std::string& pluginPath) {
  Flash& flash = State();
  for (auto& [name, bytes] : flash.files) g_bytes_unref(bytes);
  flash.files.clear();
  if (flash.script) webkit_user_script_unref(flash.script);
  flash.script = nullptr;
  flash.folder = pluginPath.empty() ? std::string() : FlashFolder(pluginPath);
  if (flash.folder.empty()) return;  // no plug-in: no Flash, as without the plug-in's file

  if (!IsFile(flash.folder + "/ruffle.js")) {
    flash.folder.clear();
    return;
  }
  // Marking the scheme secure lets secure pages load Ruffle's files without a mixed-content block,
  // and marking it CORS-enabled lets cross-origin fetches of them succeed.
  webkit_web_context_register_uri_scheme(context, kScheme, ServeFile, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  // Null allow and block lists mean every frame of every page gets the script, before the page's
  // own scripts run.
  flash.script = webkit_user_script_new(FlashScript().c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
}

// Views that share one user content manager get the script once: the mark on the manager stops a
// second add.
void AddFlashTo(WebKitWebView* view) {
  Flash& flash = State();
  if (!flash.script) return;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  if (g_object_get_data(G_OBJECT(content), "korvane-flash")) return;  // a popup may share its opener's
  g_object_set_data(G_OBJECT(content), "korvane-flash", GINT_TO_POINTER(1));
  webkit_user_content_manager_add_script(content, flash.script);
}

}  // namespace korvane::webkit
