// The engine's own messages between the browser process and its web-process extension. They
// travel with the client's process messages (WebKit user messages one way, the channel the
// other) and are told apart from them by their prefix; a client's message never reaches the
// engine's handlers, nor an engine message the client's.
#pragma once

#include <glib.h>

#include <string>

namespace korvane::webkit {

constexpr char kEngineMessagePrefix[] = "korvane:";
inline bool IsEngineMessage(const std::string& name) { return name.rfind(kEngineMessagePrefix, 0) == 0; }

// ---- Extension to browser (the channel) ----
// A frame's new document: [id, parent id, address, main, history length, name]. A question: the
// extension holds the document until the browser answers with a FrameAnswer.
constexpr char kFrameDocumentMessage[] = "korvane:frame";
// A sub-frame's load event: [id].
constexpr char kFrameLoadedMessage[] = "korvane:frame-loaded";
// A sub-frame's failed load: [id, address, code, text].
constexpr char kFrameFailedMessage[] = "korvane:frame-failed";

// ---- Browser to extension (WebKit user messages) ----
// Work on a sub-frame, [frame id, ...]: load an address [id, address], show a document
// [id, html], run a script [id, code, script address].
constexpr char kFrameNavigateMessage[] = "korvane:frame-navigate";
constexpr char kFrameHtmlMessage[] = "korvane:frame-html";
constexpr char kFrameScriptMessage[] = "korvane:frame-script";
// A resource request of the page failed [address, code, text]: the extension reports the
// sub-frames that asked for it as failed.
constexpr char kFrameErrorMessage[] = "korvane:frame-error";

// The browser's answer to kFrameDocumentMessage: go on, or stop the document before any of its
// scripts runs (the client stopped the load in OnLoadStart).
enum FrameAnswer : guint8 { kFrameGoOn = 0, kFrameStop = 1 };

}  // namespace korvane::webkit
