// The page bridge's contract, as the game page, the renderer process and the windows share it:
// the page calls window.JsCallWindowsClient(command, parameter, ...), which answers "ReceiveOk"
// and sends the call's arguments to the browser process; the browser process sends scripts
// for the page the other way.
#pragma once

// The native page function's name.
constexpr char kPageFunction[] = "JsCallWindowsClient";
// Its answer to the page.
constexpr char kPageCallAnswer[] = "ReceiveOk";
// Renderer to browser: a page call's arguments, strings in the order given.
constexpr char kPageCallMessage[] = "jsCallMsg";
// Browser to renderer: scripts for the page.
constexpr char kClientScriptMessage[] = "clientMsg";

// The page commands the windows act on.
constexpr char kPayUrlCommand[] = "PayUrl";  // "PayUrl", link: the pay page to open
