// The page-to-browser channel: messages from the web processes (a page's process messages and
// the extension's frame reports) reach the UI thread on a Unix socket of the engine's own, read
// by the GTK main loop itself. WebKit's user messages take a detour through WebKit's IPC thread
// and its encoding, which made up most of a page call's trip; they remain the way when the
// channel is not there. Everything a web process sends goes one way, so its messages keep their
// order.
#pragma once

#include <glib.h>

#include <functional>
#include <string>

namespace korvane::webkit {

// ---- Browser process (UI thread) ----
using ChannelDelivery = std::function<void(guint64 page, const char* name, GVariant* parameters)>;
// Listens for the web processes this process starts; returns the name they connect to, ""
// when the socket could not be made. Only this process's own children are let in.
std::string OpenChannel(ChannelDelivery deliver);
void CloseChannel();

// ---- Web process ----
bool ConnectChannel(const std::string& name);
// Sends a message of `page`; false when there is no channel. `parameters` stays the caller's.
bool SendOnChannel(guint64 page, const std::string& name, GVariant* parameters);

}  // namespace korvane::webkit
