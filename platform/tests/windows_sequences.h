// Windows' message sequences, stated once for the conformance tests: what a window receives,
// in order, for each behaviour (as Describe() writes each message). Sequences whose messages
// carry a window's own sizes end before them; the tests add those.
#pragma once

#include <gtest/gtest.h>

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
// A hidden window shown minimised: parked at -32000,-32000 with an empty client area. No
// WM_SHOWWINDOW with a change of state (WmShowMinOverlappedSeq in Wine's msg.c); the move comes
// before the size, as in every WM_WINDOWPOSCHANGED that DefWindowProc answers.
static const MessageSeq kShowMinimizedHidden[] = {"WM_WINDOWPOSCHANGING show", "?WM_GETMINMAXINFO", "WM_NCCALCSIZE",
                                                  "WM_WINDOWPOSCHANGED show", "WM_MOVE -32000,-32000",
                                                  "WM_SIZE SIZE_MINIMIZED 0x0"};
// A hidden window maximised (WmShowMaxOverlappedSeq), before its WM_MOVE and WM_SIZE
// SIZE_MAXIMIZED: the size limits are asked first, and no WM_SHOWWINDOW.
static const MessageSeq kMaximizeHidden[] = {"WM_GETMINMAXINFO", "WM_WINDOWPOSCHANGING show", "?WM_GETMINMAXINFO",
                                             "WM_NCCALCSIZE", "WM_WINDOWPOSCHANGED show"};
// A shown window maximised, before its WM_MOVE and WM_SIZE SIZE_MAXIMIZED.
static const MessageSeq kMaximizeShown[] = {"WM_GETMINMAXINFO", "WM_WINDOWPOSCHANGING", "?WM_GETMINMAXINFO",
                                            "WM_NCCALCSIZE", "WM_WINDOWPOSCHANGED"};
// A maximised window restored (WmShowRestoreMaxOverlappedSeq), before its WM_MOVE and WM_SIZE
// SIZE_RESTORED.
static const MessageSeq kRestoreMaximized[] = {"WM_WINDOWPOSCHANGING", "WM_GETMINMAXINFO", "WM_NCCALCSIZE",
                                               "WM_WINDOWPOSCHANGED"};
// SetWindowPos that changes the size: DefWindowProc asks the limits in WM_WINDOWPOSCHANGING,
// the client area is asked for (WM_NCCALCSIZE comes with every change of size, not only with
// SWP_FRAMECHANGED), before the WM_MOVE and WM_SIZE of the change.
static const MessageSeq kResize[] = {"WM_WINDOWPOSCHANGING", "WM_GETMINMAXINFO", "WM_NCCALCSIZE", "WM_WINDOWPOSCHANGED"};

// DestroyWindow of a hidden window without children.
static const MessageSeq kDestroy[] = {"WM_DESTROY", "WM_NCDESTROY"};
// WM_CLOSE left to DefWindowProc.
static const MessageSeq kCloseDestroys[] = {"WM_CLOSE", "WM_DESTROY", "WM_NCDESTROY"};
// SC_CLOSE left to DefWindowProc: it sends WM_CLOSE (whose answer decides).
static const MessageSeq kSystemClose[] = {"WM_SYSCOMMAND 0xF060", "WM_CLOSE"};
// Alt+F4 pressed and released, left to DefWindowProc: the close command comes between.
static const MessageSeq kAltF4[] = {"WM_SYSKEYDOWN 115", "WM_SYSCOMMAND 0xF060", "WM_CLOSE", "WM_SYSKEYUP 115"};

// Whether `actual` is the sequence `expected`, where an entry written "?WM_..." may be missing
// (a message Windows sends in some versions or cases only, as the conformance suites mark
// optional).
inline ::testing::AssertionResult SequenceIs(const Log& actual, const Log& expected) {
  size_t a = 0;
  for (const std::string& entry : expected) {
    bool optional = !entry.empty() && entry[0] == '?';
    std::string message = optional ? entry.substr(1) : entry;
    if (a < actual.size() && actual[a] == message)
      ++a;
    else if (!optional)
      return ::testing::AssertionFailure() << "message " << a << " should be " << message << " in "
                                           << ::testing::PrintToString(actual);
  }
  if (a < actual.size())
    return ::testing::AssertionFailure() << "more than expected from message " << a << " in "
                                         << ::testing::PrintToString(actual);
  return ::testing::AssertionSuccess();
}

// The sequences and messages given, one after the other, as a log.
template <typename... Parts>
Log Seq(const Parts&... parts) {
  Log log;
  auto add = [&log](const auto& part) { log.insert(log.end(), std::begin(part), std::end(part)); };
  (add(parts), ...);
  return log;
}

}  // namespace korvane::platform::testing
