/*
 * Builds the windows and threads the platform tests drive: one registered window class whose
 * procedure writes a short description of each message it receives to a log and offers the message
 * to a per-window handler before DefWindowProcW, a thread-safe log that collects those
 * descriptions, a thread running its own message loop for windows owned elsewhere, and the fixture
 * that resets the headless display and cleans up after each test. CreateTestWindow copies the
 * WindowSpec into a heap Instance and passes it in as the creation parameter. The procedure stores
 * it in GWLP_USERDATA at WM_NCCREATE and frees it at WM_NCDESTROY. Tasks reach a WindowThread as
 * thread messages that carry a heap std::function.
 */
#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace korvane::platform::testing {

namespace {

// Private thread messages. WindowThread's loop acts on these values only when they carry no
// window, so a window message with the same value is dispatched normally.
constexpr UINT kRunTask = WM_APP + 0x100;
constexpr UINT kQuitLoop = WM_APP + 0x101;
const char16_t kClassName[] = u"KorvaneTestWnd";

// Returns the constant's own spelling for the listed messages, so log entries read like the
// source. Any other message gives nullptr, and Describe then prints its number. Only WM_USER
// itself is listed, so WM_USER + 7 falls back to the number.
const char* Name(UINT msg) {
  switch (msg) {
#define NAME(m) \
  case m:       \
    return #m;
    NAME(WM_CREATE) NAME(WM_DESTROY) NAME(WM_MOVE) NAME(WM_SIZE) NAME(WM_SETFOCUS) NAME(WM_KILLFOCUS)
    NAME(WM_ENABLE) NAME(WM_SETTEXT) NAME(WM_PAINT) NAME(WM_CLOSE) NAME(WM_SHOWWINDOW)
    NAME(WM_GETMINMAXINFO) NAME(WM_WINDOWPOSCHANGING) NAME(WM_WINDOWPOSCHANGED) NAME(WM_NCCREATE)
    NAME(WM_NCDESTROY) NAME(WM_NCCALCSIZE) NAME(WM_NCHITTEST) NAME(WM_NCMOUSEMOVE) NAME(WM_NCLBUTTONDOWN)
    NAME(WM_NCLBUTTONUP) NAME(WM_KEYDOWN) NAME(WM_KEYUP) NAME(WM_CHAR) NAME(WM_SYSKEYDOWN) NAME(WM_SYSKEYUP)
    NAME(WM_SYSCHAR) NAME(WM_COMMAND) NAME(WM_SYSCOMMAND) NAME(WM_TIMER) NAME(WM_MOUSEMOVE)
    NAME(WM_LBUTTONDOWN) NAME(WM_LBUTTONUP) NAME(WM_RBUTTONDOWN) NAME(WM_RBUTTONUP) NAME(WM_MOUSEWHEEL)
    NAME(WM_CAPTURECHANGED) NAME(WM_HOTKEY) NAME(WM_USER)
#undef NAME
    default:
      return nullptr;
  }
}

// Spells out the three common WM_SIZE kinds; any other wParam appears as its decimal value.
std::string SizeType(WPARAM w) {
  switch (w) {
    case SIZE_RESTORED:
      return "SIZE_RESTORED";
    case SIZE_MINIMIZED:
      return "SIZE_MINIMIZED";
    case SIZE_MAXIMIZED:
      return "SIZE_MAXIMIZED";
    default:
      return std::to_string(w);
  }
}

// Owns a copy of the spec, so the caller's WindowSpec may be a temporary. Only what its log
// pointer and handler captures refer to must outlive the window.
struct Instance {
  WindowSpec options;
};

// The instance a WM_NCCREATE took over; from then on WM_NCDESTROY frees it.
thread_local Instance* t_attached = nullptr;

// Messages that arrive before WM_NCCREATE find no instance in GWLP_USERDATA and go straight to
// DefWindowProcW, neither logged nor handled. The userdata is set before the handler runs, so a
// handler that refuses WM_NCCREATE still sees its WM_NCDESTROY, which frees the instance.
LRESULT CALLBACK TestProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    // Records the takeover so CreateTestWindow can tell whether a failed creation had already
    // handed the instance to the window.
    t_attached = static_cast<Instance*>(cs->lpCreateParams);
  }
  auto* instance = reinterpret_cast<Instance*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (instance) {
    const WindowSpec& options = instance->options;
    // Logging comes before the handler, so an entry appears even for a message the handler
    // answers.
    if (options.log && std::find(options.ignore.begin(), options.ignore.end(), msg) == options.ignore.end()) {
      std::string d = Describe(msg, wParam, lParam);
      options.log->Add(options.name.empty() ? d : options.name + ": " + d);
    }
    if (options.handler) {
      if (auto r = options.handler(hwnd, msg, wParam, lParam)) {
        // The instance is deleted only after the handler returns, because the handler being run is
        // a member of it.
        if (msg == WM_NCDESTROY) delete instance;
        return *r;
      }
    }
  }
  LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
  // DefWindowProcW still runs with the spec alive, and the instance is freed at WM_NCDESTROY
  // whether or not a handler was set.
  if (msg == WM_NCDESTROY) delete instance;
  return r;
}

void RegisterTestClass() {
  // Registered once per process for all tests and threads, and never unregistered. The
  // case-insensitive name clash checked in the lifecycle tests relies on this.
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = TestProc;
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);
  });
}

}  // namespace

// Unknown messages come out as four-digit hex; for example, WM_USER + 7 gives "0x0407". Positions
// are cast to short so negative values survive: a low word of 0x8300 prints as -32000 rather than
// 33536.
std::string Describe(UINT msg, WPARAM wParam, LPARAM lParam) {
  const char* name = Name(msg);
  char buf[96];
  if (!name) {
    std::snprintf(buf, sizeof(buf), "0x%04X", msg);
    return buf;
  }
  std::string s = name;
  switch (msg) {
    case WM_SHOWWINDOW:
      return s + " " + std::to_string(wParam);
    case WM_SIZE:
      // Example: wParam SIZE_MAXIMIZED with low word 1920 and high word 1040 gives "WM_SIZE
      // SIZE_MAXIMIZED 1920x1040". Sizes stay unsigned words, unlike the positions.
      return s + " " + SizeType(wParam) + " " + std::to_string(LOWORD(lParam)) + "x" + std::to_string(HIWORD(lParam));
    case WM_MOVE:
      return s + " " + std::to_string(static_cast<short>(LOWORD(lParam))) + "," +
             std::to_string(static_cast<short>(HIWORD(lParam)));
    case WM_SYSCOMMAND:
      std::snprintf(buf, sizeof(buf), "%s 0x%04lX", name, static_cast<unsigned long>(wParam));
      return buf;
    case WM_COMMAND:
    case WM_HOTKEY:
    case WM_TIMER:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_ENABLE:
      return s + " " + std::to_string(wParam);
    case WM_CHAR:
    case WM_SYSCHAR:
      return s + " " + std::to_string(wParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE:
      return s + " " + std::to_string(static_cast<short>(LOWORD(lParam))) + "," +
             std::to_string(static_cast<short>(HIWORD(lParam)));
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCMOUSEMOVE:
      return s + " hit=" + std::to_string(wParam);
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED: {
      // Only the show and hide flags are written, so a change of position alone logs as the bare
      // name.
      auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (wp->flags & SWP_SHOWWINDOW) s += " show";
      if (wp->flags & SWP_HIDEWINDOW) s += " hide";
      return s;
    }
    default:
      return s;
  }
}

void MessageLog::Add(std::string entry) {
  std::lock_guard<std::mutex> lock(mu_);
  entries_.push_back(std::move(entry));
}

std::vector<std::string> MessageLog::Take() {
  std::lock_guard<std::mutex> lock(mu_);
  // Swapping in an empty vector under one lock means an entry added at the same moment from
  // another thread lands either in the returned batch or in the next one.
  return std::exchange(entries_, {});
}

std::vector<std::string> MessageLog::Peek() const {
  std::lock_guard<std::mutex> lock(mu_);
  return entries_;
}

// Clear discards through Take, so it uses the same lock.
void MessageLog::Clear() { Take(); }

HWND CreateTestWindow(const WindowSpec& options) {
  RegisterTestClass();
  auto* instance = new Instance{options};
  // Reset so that only this creation's WM_NCCREATE can set it. If the procedure takes the instance
  // over, it equals instance afterwards.
  t_attached = nullptr;
  HWND hwnd = CreateWindowExW(options.exStyle, kClassName, options.title.c_str(), options.style, options.x, options.y, options.width,
                              options.height, options.parent, nullptr, GetModuleHandleW(nullptr), instance);
  // A creation refused before WM_NCCREATE never took the instance over.
  if (!hwnd && t_attached != instance) delete instance;
  return hwnd;
}

WindowThread::WindowThread() {
  std::promise<DWORD> started;
  auto id = started.get_future();
  // The promise lives on the constructor's stack. The constructor blocks on its future until the
  // thread has made its queue and published its id, so id_ is set before any Post or Quit.
  thread_ = std::thread([&started] {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    // PostThreadMessageW fails for a thread that has no queue, so the queue is made before the id
    // is handed out.
    started.set_value(GetCurrentThreadId());
    // Comparing with > 0 also ends the loop on the -1 error result.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      // Only thread messages, those with no hwnd, are tasks. The unique_ptr takes back the
      // std::function that Post allocated and frees it after it runs.
      if (!msg.hwnd && msg.message == kRunTask) {
        std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(msg.lParam));
        (*task)();
        continue;
      }
      if (!msg.hwnd && msg.message == kQuitLoop) {
        // PostQuitMessage runs on the loop's own thread. GetMessageW later returns 0 for the
        // WM_QUIT and the loop ends, and windows still owned by the thread end with it.
        PostQuitMessage(0);
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  });
  id_ = id.get();
}

WindowThread::~WindowThread() { Join(); }

void WindowThread::Post(std::function<void()> fn) {
  auto* task = new std::function<void()>(std::move(fn));
  // If the post fails, nothing will receive the pointer, so it is freed here and fn never runs.
  if (!PostThreadMessageW(id_, kRunTask, 0, reinterpret_cast<LPARAM>(task))) delete task;
}

void WindowThread::Quit() { PostThreadMessageW(id_, kQuitLoop, 0, 0); }

void WindowThread::Join() {
  // joined_ makes Join idempotent, so an explicit Join followed by the destructor joins only once.
  if (joined_) return;
  joined_ = true;
  Quit();
  thread_.join();
}

void PlatformTest::SetUp() {
  // Each test starts from a reset headless display with a default ScreenInfo. The calling thread's
  // queue is then emptied without dispatching, so messages an earlier test posted are dropped.
  display().Reset();
  display().SetScreen(ScreenInfo{});
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

void PlatformTest::TearDown() {
  // The first pass destroys this thread's top-level windows, which takes their children and owned
  // windows with them. The second pass re-reads the list and destroys any window of this thread
  // still present, whatever its parent. Windows of other threads are not touched.
  for (HWND hwnd : display().Windows()) {
    DWORD tid = GetWindowThreadProcessId(hwnd, nullptr);
    if (tid == GetCurrentThreadId() && !GetParent(hwnd)) DestroyWindow(hwnd);
  }
  for (HWND hwnd : display().Windows())
    if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) DestroyWindow(hwnd);
  MSG msg;
  // Drains what the destruction posted so it cannot reach the next test.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

}  // namespace korvane::platform::testing
