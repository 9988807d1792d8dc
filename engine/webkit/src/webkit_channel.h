// The page-to-browser channel: messages from the web processes (a page's process messages and
// the extension's frame reports) reach the UI thread on a Unix socket of the engine's own, read
// by the GTK main loop itself. WebKit's user messages take a detour through WebKit's IPC thread
// and its encoding, which made up most of a page call's trip; they remain the way when the
// channel is not there. Everything a web process sends goes one way, so its messages keep their
// order. A web process may also ask a question and wait for the browser's one-byte answer:
// the extension holds a frame's new document that way until the client has seen its load start.
#pragma once

#include <glib.h>

#include <functional>
#include <string>

namespace korvane::webkit {

// ---- Browser process (UI thread) ----
// A message that waits for an answer; empty for one that does not.
struct ChannelQuestion {
  guint64 connection = 0;
  guint32 serial = 0;
  explicit operator bool() const { return connection != 0; }
};
using ChannelDelivery =
    std::function<void(guint64 page, const char* name, GVariant* parameters, ChannelQuestion question)>;
// Listens for the web processes this process starts; returns the name they connect to, ""
// when the socket could not be made. Only this process's own children are let in.
std::string OpenChannel(ChannelDelivery deliver);
void CloseChannel();
// Answers a question, now or later; nothing when its web process has gone.
void AnswerOnChannel(ChannelQuestion question, guint8 answer);

// ---- Web process ----
bool ConnectChannel(const std::string& name);
bool HasChannel();
// Sends a message of `page`; false when there is no channel. `parameters` stays the caller's.
bool SendOnChannel(guint64 page, const std::string& name, GVariant* parameters);
// Sends a question and waits up to `timeoutMs` for its answer; false when there is no channel
// or no answer came in time (the process then goes on as if none had been asked).
bool AskOnChannel(guint64 page, const std::string& name, GVariant* parameters, int timeoutMs, guint8* answer);

}  // namespace korvane::webkit
