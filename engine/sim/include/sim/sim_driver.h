// The simulated engine's test driver. The sim runs the engine's UI thread and a renderer
// thread (the renderer "process") with objects of their own; the driver acts as the web:
// it serves pages made of frames, and as the page: it navigates, opens popups and context
// menus, starts downloads and calls script functions. Every action runs on the engine's
// threads; RunUntilIdle waits for them while serving the calling thread's messages.
#pragma once

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_v8.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane::sim {

struct SubFrame {
  std::u16string name;
  std::u16string url;
};

// What the web answers for an address. Addresses nobody added load as an empty page with
// status 200 and no title.
struct Page {
  std::u16string title;  // empty: the engine shows the address as the title
  int status = 200;
  std::vector<SubFrame> subframes;
  // A failed load: the code and its text (ERR_NAME_NOT_RESOLVED, "net::ERR_NAME_NOT_RESOLVED").
  int errorCode = 0;
  std::u16string errorText;
  // The load waits before its document commits until ResumeLoad or FailLoad.
  bool hold = false;
};

// A script value as a page passes it.
struct ScriptValue {
  enum class Kind { Undefined, Null, Bool, Int, Double, String, Object, Function };
  Kind kind = Kind::Undefined;
  bool boolean = false;
  double number = 0;
  std::u16string string;  // a string's text; a function's name

  static ScriptValue String(std::u16string s) { return {Kind::String, false, 0, std::move(s)}; }
  static ScriptValue Int(int n) { return {Kind::Int, false, static_cast<double>(n), {}}; }
  static ScriptValue Double(double n) { return {Kind::Double, false, n, {}}; }
  static ScriptValue Bool(bool b) { return {Kind::Bool, b, 0, {}}; }
  static ScriptValue Null() { return {Kind::Null, false, 0, {}}; }
  static ScriptValue Object() { return {Kind::Object, false, 0, {}}; }
};

// The outcome of a page's call of window[name](...).
struct CallResult {
  ScriptValue value;          // undefined when the call threw
  std::u16string exception;   // the error the page saw, empty when none
};

struct ScriptRun {
  std::u16string code;
  std::u16string url;
  int line = 0;
};

struct MenuEntry {
  int id = 0;
  std::u16string label;
  cef_menu_item_type_t type = MENUITEMTYPE_COMMAND;
  bool visible = true;
  bool enabled = true;
};

struct PopupRequest {
  std::u16string url;
  std::u16string frameName;
  cef_window_open_disposition_t disposition = WOD_NEW_FOREGROUND_TAB;
  bool userGesture = true;
  CefPopupFeatures features;
};

// A load a browser made, in order: navigations, reloads, history moves, LoadString.
struct LoadRecord {
  std::u16string url;
  cef_transition_type_t transition = TT_EXPLICIT;
  bool ignoreCache = false;
  bool fromString = false;
};

struct DialogAnswer {
  bool success = false;
  std::u16string input;
};

// Forgets pages, records and settings. Call it with the engine shut down.
void Reset();

// ---- The web -------------------------------------------------------------------------
void AddPage(const std::u16string& url, Page page);
// The exit code of sub-processes (other than the renderer the sim runs itself).
void SetSubProcessExitCode(int code);
// What the renderer thread runs as its process's entry point, with the renderer's command
// line ("<program> --type=renderer"). It should call CefExecuteProcess with the
// application's renderer app. Without one the renderer runs without an application.
void SetRendererEntry(std::function<int()> entry);

// ---- Threads ---------------------------------------------------------------------------
// Serves the calling thread's messages until the engine's threads have no work left: no
// task pending, and the engine's threads and `otherThreads` (the program's own, such as its
// main thread) asleep in their message loops with nothing queued. False when that takes
// longer than the timeout.
bool RunUntilIdle(int timeoutMs = 10000, const std::vector<DWORD>& otherThreads = {});
bool RendererRunning();
DWORD RendererThreadId();
DWORD UiThreadId();

// ---- Start-up records (kept until Reset) -------------------------------------------------
// The settings of the last CefInitialize.
std::optional<CefSettings> InitializedSettings();
// The engine's command line (program, then switches and arguments) once the application's
// OnBeforeCommandLineProcessing has run, for the last start of that process type ("" for the
// browser process); nothing when no such process started.
std::optional<std::vector<std::u16string>> ProcessedCommandLine(const std::u16string& processType);

// ---- Browsers ----------------------------------------------------------------------------
std::vector<int> Browsers();  // live browsers, in creation order
CefRefPtr<CefBrowser> Browser(int id);

// ---- Pages ---------------------------------------------------------------------------------
// A navigation the page makes (a link, a script, a form) in a frame (0: the main frame).
void Navigate(int browser, int64 frame, const std::u16string& url, cef_transition_type_t transition = TT_LINK);
void ResumeLoad(int browser, int64 frame);
void FailLoad(int browser, int64 frame, int errorCode, const std::u16string& errorText);
void ChangeTitle(int browser, const std::u16string& title);
// What LoadString put in the frame, empty for a page from the web.
std::u16string FrameText(int browser, int64 frame);
std::vector<LoadRecord> Loads(int browser);
// How often the client called the browser's StopLoad.
int StopLoadCalls(int browser);
// Addresses the engine handed to the system (after OnProtocolExecution allowed it).
std::vector<std::u16string> ExternalProtocolLaunches();
void OpenPopup(int browser, int64 frame, const PopupRequest& request);
void Tooltip(int browser, const std::u16string& text);
void StatusMessage(int browser, const std::u16string& text);
void ConsoleMessage(int browser, const std::u16string& message, const std::u16string& source, int line);
// Console messages the engine logged itself (the client did not take them).
std::vector<std::u16string> EngineConsoleLog();

// ---- Script ------------------------------------------------------------------------------------
// Calls window[name](args...) in the frame's current document, on the renderer thread.
CallResult CallFunction(int browser, int64 frame, const std::u16string& name, const std::vector<ScriptValue>& args);
// window[name] as the page reads it (undefined when missing).
ScriptValue ReadWindowProperty(int browser, int64 frame, const std::u16string& name);
// The page's `delete window[name]` and `window[name] = value`; false where the property
// refuses (not deletable, read-only).
bool DeleteWindowProperty(int browser, int64 frame, const std::u16string& name);
bool SetWindowProperty(int browser, int64 frame, const std::u16string& name, const ScriptValue& value);
// Scripts the frame's documents were asked to run (ExecuteJavaScript), oldest first.
std::vector<ScriptRun> ExecutedScripts(int browser, int64 frame);
// Ends the renderer as a crash would; the next navigation starts a new one.
void CrashRenderer();

// ---- Context menu ---------------------------------------------------------------------------------
// A right click in the frame. Returns the menu the engine shows (empty: none shown).
std::vector<MenuEntry> ShowContextMenu(int browser, int64 frame, int x = 10, int y = 10);
// Picks an item of the menu the engine shows (0 dismisses it).
void PickContextMenuItem(int commandId);
// Engine commands carried out from the menu ("print", "view-source").
std::vector<std::string> EngineCommands();

// ---- Downloads ------------------------------------------------------------------------------------
// Starts a download; returns its id.
uint32 StartDownload(int browser, const std::u16string& url, const std::u16string& suggestedName, int64 totalBytes);
void UpdateDownload(uint32 id, int64 receivedBytes);
void CompleteDownload(uint32 id);
void CancelDownload(uint32 id);

// ---- Keys, dialogs, permissions ----------------------------------------------------------------------
// A key reaches the browser. True when the client took it.
bool SendKey(int browser, const CefKeyEvent& event);
// A page's alert/confirm/prompt; returns the answer the page gets.
DialogAnswer RunJSDialog(int browser, cef_jsdialog_type_t type, const std::u16string& message,
                         const std::u16string& defaultPrompt = {});
// A page asks for the position; returns whether it was allowed.
bool RequestGeolocation(int browser, const std::u16string& url);

}  // namespace korvane::sim
