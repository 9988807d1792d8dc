// Windows' message sequences, stated once for the conformance tests: what a window receives,
// in order, for each behaviour (as Describe() writes each message). Sequences whose messages
// carry a window's own sizes end before them; the tests add those.
#pragma once

#include <string>
#include <vector>

namespace korvane::platform::testing {

using MessageSeq = const char*;
using Log = std::vector<std::string>;

// CreateWindowEx, before the first WM_SIZE and WM_MOVE.
static const MessageSeq kCreate[] = {"WM_NCCREATE", "WM_NCCALCSIZE", "WM_CREATE"};
// WM_CREATE answered -1: the window is destroyed at once.
static const MessageSeq kCreateRefused[] = {"WM_NCCREATE", "WM_NCCALCSIZE", "WM_CREATE", "WM_DESTROY",
                                            "WM_NCDESTROY"};
// WM_NCCREATE answered FALSE: only WM_NCDESTROY follows.
static const MessageSeq kNcCreateRefused[] = {"WM_NCCREATE", "WM_NCDESTROY"};

// A hidden window shown (ShowWindow SW_SHOW, or WS_VISIBLE at creation).
static const MessageSeq kShowHidden[] = {"WM_SHOWWINDOW 1", "WM_WINDOWPOSCHANGING show", "WM_WINDOWPOSCHANGED show"};
// A visible window hidden by SetWindowPos(SWP_HIDEWINDOW) or by DestroyWindow: no
// WM_SHOWWINDOW (ShowWindow(SW_HIDE) sends WM_SHOWWINDOW 0 first).
static const MessageSeq kHideShown[] = {"WM_WINDOWPOSCHANGING hide", "WM_WINDOWPOSCHANGED hide"};
// A hidden window shown minimised: parked at -32000,-32000 with an empty client area.
static const MessageSeq kShowMinimizedHidden[] = {"WM_SHOWWINDOW 1",           "WM_WINDOWPOSCHANGING show",
                                                  "WM_NCCALCSIZE",             "WM_WINDOWPOSCHANGED show",
                                                  "WM_SIZE SIZE_MINIMIZED 0x0", "WM_MOVE -32000,-32000"};
// A shown window maximised, before its WM_SIZE SIZE_MAXIMIZED and WM_MOVE: the size limits are
// asked first.
static const MessageSeq kMaximizeShown[] = {"WM_GETMINMAXINFO", "WM_WINDOWPOSCHANGING", "WM_NCCALCSIZE",
                                            "WM_WINDOWPOSCHANGED"};
// A maximised window restored, before its WM_SIZE SIZE_RESTORED and WM_MOVE.
static const MessageSeq kRestoreMaximized[] = {"WM_WINDOWPOSCHANGING", "WM_GETMINMAXINFO", "WM_NCCALCSIZE",
                                               "WM_WINDOWPOSCHANGED"};

// DestroyWindow of a hidden window without children.
static const MessageSeq kDestroy[] = {"WM_DESTROY", "WM_NCDESTROY"};
// WM_CLOSE left to DefWindowProc.
static const MessageSeq kCloseDestroys[] = {"WM_CLOSE", "WM_DESTROY", "WM_NCDESTROY"};
// SC_CLOSE left to DefWindowProc: it sends WM_CLOSE (whose answer decides).
static const MessageSeq kSystemClose[] = {"WM_SYSCOMMAND 0xF060", "WM_CLOSE"};
// Alt+F4 pressed and released, left to DefWindowProc: the close command comes between.
static const MessageSeq kAltF4[] = {"WM_SYSKEYDOWN 115", "WM_SYSCOMMAND 0xF060", "WM_CLOSE", "WM_SYSKEYUP 115"};

// The sequences and messages given, one after the other, as a log.
template <typename... Parts>
Log Seq(const Parts&... parts) {
  Log log;
  auto add = [&log](const auto& part) { log.insert(log.end(), std::begin(part), std::end(part)); };
  (add(parts), ...);
  return log;
}

}  // namespace korvane::platform::testing
