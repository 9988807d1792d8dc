// Process-wide services: errors, threads, time, the command line, the temporary folder,
// screen metrics, COM initialisation and debugger output.
#include "core.h"

#include <objbase.h>
#include <ole2.h>
#include <platform/process.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace korvane::platform {

namespace {

// Each thread has its own last-error value, so SetLastError on one thread is never seen by
// GetLastError on another.
thread_local DWORD t_lastError = 0;
// Counts this thread's CoInitializeEx calls that have not yet been undone by CoUninitialize; zero
// means COM is not initialised on this thread.
thread_local int t_comCount = 0;
// A thread that stands for another process has that process's command line.
thread_local std::optional<std::u16string> t_commandLine;
// A failure code waiting for the next CoInitializeEx on any thread; S_OK means none is pending.
std::atomic<HRESULT> g_failNextCoInitialize{S_OK};
std::mutex g_debugOutputMutex;
// Guarded by g_debugOutputMutex; while set, debug output goes to it instead of stderr.
std::function<void(const std::string&)> g_debugOutputListener;

// The process-wide command line, used by any thread that has no line of its own.
std::u16string& CommandLine() {
  static std::u16string line;
  return line;
}

std::u16string Widen(const std::string& s) {
  // With a length of -1 the count includes the terminator, so n - 1 characters are kept; an empty
  // string gives n of 1 and an empty result, and invalid UTF-8 also gives an empty result.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  if (n <= 0) return {};
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, out.data(), n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

// Quotes one argument so that CommandLineToArgvW reads it back unchanged.
std::string QuoteArgument(const std::string& arg) {
  // An empty argument still gets quoted, as "", so it is not lost between separators.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are only special before a quote: before one they are doubled and one more
    // escapes it, so a\"b becomes "a\\\"b"; elsewhere they stay as they are.
    if (c == '"') out.append(backslashes * 2 + 1, '\\');
    else out.append(backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

// A folder that only this user can write to, or empty.
std::string PrivateFolder(const std::string& base) {
  std::string dir = base;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  dir += "/korvane-" + std::to_string(getuid());
  // An existing folder is accepted here and then checked like a new one.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  // lstat does not follow a link, so a link planted at this path fails the directory check; the
  // folder must also belong to this user and grant nothing to group or others.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077)) return {};
  return dir;
}

bool WritableByOthers(const std::string& dir) {
  struct stat st {};
  // A folder that cannot be examined counts as not writable by others.
  return stat(dir.c_str(), &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH));
}

}  // namespace

void SetCommandLineFromArgs(int argc, char** argv) {
  std::string line;
  // Arguments are joined with single spaces, and a null entry becomes an empty quoted argument.
  for (int i = 0; i < argc; ++i) {
    if (i) line.push_back(' ');
    line += QuoteArgument(argv[i] ? argv[i] : "");
  }
  CommandLine() = Widen(line);
}

// GetCommandLineW prefers this copy on the calling thread until ClearThreadCommandLine.
void SetThreadCommandLine(const std::u16string& commandLine) { t_commandLine = commandLine; }
void ClearThreadCommandLine() { t_commandLine.reset(); }

// Only one later CoInitializeEx call sees this code.
void FailNextCoInitialize(HRESULT hr) { g_failNextCoInitialize.store(hr); }

// An empty function removes the listener, so output goes back to stderr.
void SetDebugOutputListener(std::function<void(const std::string&)> listener) {
  std::lock_guard<std::mutex> lock(g_debugOutputMutex);
  g_debugOutputListener = std::move(listener);
}

}  // namespace korvane::platform

using namespace korvane::platform;

DWORD WINAPI GetLastError() { return t_lastError; }
void WINAPI SetLastError(DWORD error) { t_lastError = error; }

DWORD WINAPI GetCurrentThreadId() { return CurrentThreadId(); }
DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
void WINAPI Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
DWORD WINAPI GetTickCount() { return TickCount(); }

// The pointer stays valid only until the line it points into is replaced or cleared.
LPWSTR WINAPI GetCommandLineW() { return t_commandLine ? t_commandLine->data() : CommandLine().data(); }

DWORD WINAPI GetModuleFileNameW(HMODULE, LPWSTR filename, DWORD size) {
  char path[4096];
  // readlink does not terminate the path, so one byte is kept free for the terminator.
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n < 0 || !filename || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  path[n] = 0;
  std::u16string wide = Widen(path);
  // With size 5 and a 7-character path, 4 characters and a terminator are written and 5 is
  // returned.
  if (wide.size() >= size) {
    // Windows truncates, terminates and reports the buffer size.
    std::copy(wide.begin(), wide.begin() + size - 1, filename);
    filename[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::copy(wide.begin(), wide.end(), filename);
  filename[wide.size()] = 0;
  return static_cast<DWORD>(wide.size());
}

DWORD WINAPI GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  std::string dir;
  const char* tmpdir = std::getenv("TMPDIR");
  // TMPDIR is used as it is only when group and others cannot write to it.
  if (tmpdir && *tmpdir && !WritableByOthers(tmpdir)) {
    dir = tmpdir;
  } else {
    // A shared folder (such as /tmp) is never handed out itself: files there could be
    // planted or read by other users. A folder private to this user inside it is.
    dir = PrivateFolder(tmpdir && *tmpdir ? tmpdir : "/tmp");
    if (dir.empty()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  // dir is never empty here: it is either a non-empty TMPDIR or a checked private folder.
  if (dir.back() != '/') dir.push_back('/');
  std::u16string wide = Widen(dir);
  if (wide.empty()) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  DWORD length = static_cast<DWORD>(wide.size());
  // Too small a buffer gets the length with its terminator; success returns the length without it.
  // For a 12-character path, a length of 12 returns 13, and 13 copies the path and returns 12.
  if (!buffer || bufferLength < length + 1) return length + 1;
  std::copy(wide.begin(), wide.end(), buffer);
  buffer[length] = 0;
  return length;
}

void WINAPI OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  // n includes the terminator, so narrow ends in a NUL that c_str leaves out.
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return;
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), n, nullptr, nullptr);
  OutputDebugStringA(narrow.c_str());
}

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  {
    // The listener runs while the mutex is held, so it must not call OutputDebugString or
    // SetDebugOutputListener itself.
    std::lock_guard<std::mutex> lock(g_debugOutputMutex);
    if (g_debugOutputListener) {
      g_debugOutputListener(text);
      return;
    }
  }
  std::fputs(text, stderr);
  std::fflush(stderr);
}

BOOL WINAPI GetCursorPos(LPPOINT point) {
  if (!point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *point = CurrentDisplay().CursorPos();
  return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y) {
  CurrentDisplay().SetCursorPos(POINT{x, y});
  return TRUE;
}

int WINAPI GetSystemMetrics(int index) {
  // There is one screen, so the virtual screen is the same as the primary one.
  ScreenInfo s = CurrentDisplay().Screen();
  int sw = s.screen.right - s.screen.left;
  int sh = s.screen.bottom - s.screen.top;
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
      return sw;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return sh;
    case SM_XVIRTUALSCREEN:
      return s.screen.left;
    case SM_YVIRTUALSCREEN:
      return s.screen.top;
    // The full-screen and maximised sizes come from the work area, not the whole screen.
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED:
      return s.workArea.right - s.workArea.left;
    case SM_CYFULLSCREEN:
    case SM_CYMAXIMIZED:
      return s.workArea.bottom - s.workArea.top;
    case SM_CXMINTRACK:
      // The tracking, minimised and icon sizes are fixed and do not depend on the screen.
      return 136;
    case SM_CYMINTRACK:
      return 39;
    case SM_CXMAXTRACK:
      return sw + 26;
    case SM_CYMAXTRACK:
      return sh + 26;
    case SM_CXMINIMIZED:
      return 160;
    case SM_CYMINIMIZED:
      return 28;
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CMONITORS:
      return 1;
    default:
      return 0;
  }
}

// Only the work area is supported; any other action fails.
BOOL WINAPI SystemParametersInfoW(UINT action, UINT, PVOID pvParam, UINT) {
  if (action == SPI_GETWORKAREA && pvParam) {
    *static_cast<RECT*>(pvParam) = CurrentDisplay().Screen().workArea;
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

namespace {
// The one monitor always has this fixed handle, and GetMonitorInfoW accepts no other.
HMONITOR PrimaryMonitor() { return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x40001)); }
}  // namespace

HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT r{};
  // A window that cannot be found gives null only for MONITOR_DEFAULTTONULL; any other flag gives
  // the primary monitor.
  if (!GetWindowRect(hwnd, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : PrimaryMonitor();
  RECT screen = CurrentDisplay().Screen().screen;
  RECT overlap{};
  // Any flag except MONITOR_DEFAULTTONULL gives the primary monitor even when the window is
  // entirely off screen.
  if (!IntersectRect(&overlap, &r, &screen) && flags == MONITOR_DEFAULTTONULL) return nullptr;
  return PrimaryMonitor();
}

HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD flags) {
  RECT screen = CurrentDisplay().Screen().screen;
  if (!PtInRect(&screen, pt) && flags == MONITOR_DEFAULTTONULL) return nullptr;
  return PrimaryMonitor();
}

BOOL WINAPI GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  // Only MONITORINFO's fields are filled, even when cbSize is larger.
  if (monitor != PrimaryMonitor() || !info || info->cbSize < sizeof(MONITORINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ScreenInfo s = CurrentDisplay().Screen();
  info->rcMonitor = s.screen;
  info->rcWork = s.workArea;
  info->dwFlags = MONITORINFOF_PRIMARY;
  return TRUE;
}

HRESULT WINAPI CoInitializeEx(LPVOID, DWORD) {
  // exchange clears the pending failure as it reads it, and a failed call leaves the thread's
  // count unchanged.
  HRESULT failure = g_failNextCoInitialize.exchange(S_OK);
  if (FAILED(failure)) return failure;
  // The first call returns S_OK and sets the count to 1; a second returns S_FALSE and sets it to
  // 2.
  return t_comCount++ == 0 ? S_OK : S_FALSE;
}

HRESULT WINAPI CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void WINAPI CoUninitialize() {
  // Extra calls never take the count below zero.
  if (t_comCount > 0) --t_comCount;
}

HRESULT WINAPI OleInitialize(LPVOID reserved) { return CoInitialize(reserved); }
void WINAPI OleUninitialize() { CoUninitialize(); }

BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL WINAPI SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL WINAPI IsRectEmpty(const RECT* rect) {
  // A null pointer, and a rectangle with its edges reversed, both count as empty.
  return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL WINAPI PtInRect(const RECT* rect, POINT pt) {
  // The right and bottom edges are exclusive: {0,0,10,10} holds x 9 but not x 10.
  return rect && pt.x >= rect->left && pt.x < rect->right && pt.y >= rect->top && pt.y < rect->bottom;
}

BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL WINAPI InflateRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL WINAPI IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // {0,0,10,10} and {5,5,20,20} give {5,5,10,10}; {0,0,5,5} and {5,0,10,5} only touch and give an
  // empty result.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}

BOOL WINAPI UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // Empty inputs are ignored, so the union of {0,0,0,0} and {5,5,10,10} is {5,5,10,10}, not
  // {0,0,10,10}.
  if (IsRectEmpty(a)) {
    *dst = IsRectEmpty(b) ? RECT{0, 0, 0, 0} : *b;
  } else if (IsRectEmpty(b)) {
    *dst = *a;
  } else {
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(dst);
}

BOOL WINAPI EqualRect(const RECT* a, const RECT* b) {
  // A null pointer never equals anything, not even another null.
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
