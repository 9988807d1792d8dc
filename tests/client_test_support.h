// Runs the client as a process would run it: WinMain on a main thread of its own, the sim
// engine's UI and renderer threads (the renderer runs WinMain again with "--type=renderer"),
// and the headless display standing in for the user and the window system.
#pragma once

#include <UIlib.h>
#include "browser/ICefBrowserHandler.h"
#include "windows/BrowserWnd.h"

#include <platform/headless_display.h>
#include <sim/sim_driver.h>
#include <windows.h>

#include "include/cef_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// Rectangles compare and print in test expectations.
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& out, const RECT& r) {
  return out << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}
inline std::ostream& operator<<(std::ostream& out, const POINT& p) { return out << "(" << p.x << "," << p.y << ")"; }

namespace client_testing {

// A window's event sink that records every call as a line ("load-end main 200",
// "message jsCallMsg [PayUrl|x]") and answers popups and messages as told.
class RecordingSink : public ICefBrowserHandler {
 public:
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                     const CefString& target_frame_name, cef_window_open_disposition_t target_disposition,
                     bool user_gesture, const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     bool* no_javascript_access) override;
  void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) override;
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   cef_transition_type_t transition_type) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  std::vector<std::string> Take();
  // Lines that start with `prefix`, in order.
  std::vector<std::string> Lines(const std::string& prefix);

  bool cancelPopups = true;
  bool handleMessages = true;
  // Runs inside OnLoadStart (on the engine's UI thread) before it returns.
  std::function<void()> duringLoadStart;

 private:
  void Add(std::string line);
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// The address the client opens first, as the build set it.
std::u16string LoginUrl();
std::string U8(const std::u16string& text);

// A task for the engine's UI thread made of a function.
class FunctionTask : public CefTask {
 public:
  explicit FunctionTask(std::function<void()> fn) : fn_(std::move(fn)) {}
  void Execute() override { fn_(); }

 private:
  std::function<void()> fn_;
  IMPLEMENT_REFCOUNTING(FunctionTask);
};

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts WinMain with `arguments` after the program name and waits until it has settled.
  void StartClient(const std::u16string& arguments = u"");
  // Runs WinMain to its end on the main thread of its own; returns its exit code.
  int RunClientToEnd(const std::u16string& arguments);
  // Confirms the close of the login window and waits for WinMain to return; its exit code.
  int ExitClient();
  // Waits for WinMain to return once something has closed the login window; its exit code.
  int WaitForExit();
  bool ClientRunning() const { return main_.joinable(); }
  // Waits until the engine's threads and the client's main thread have no work left.
  void Settle();
  // Runs `work` on the engine's UI thread, where the engine calls its handlers, and settles.
  void RunOnUiThread(std::function<void()> work);

  // Windows of a class, in creation order; the first one, or null.
  std::vector<HWND> WindowsOfClass(const std::u16string& className) const;
  HWND WindowOfClass(const std::u16string& className) const;
  HWND LoginWnd() const { return WindowOfClass(u"Ostrel_LoginWnd"); }
  // The browser popup owned by `owner`, and the engine's window of its browser.
  HWND BrowserPopupOf(HWND owner) const;
  HWND BrowserWindowIn(HWND popup) const;
  korvane::platform::WindowState State(HWND hwnd) const;
  RECT Rect(HWND hwnd) const { return State(hwnd).rect; }
  bool Visible(HWND hwnd) const { return State(hwnd).visible; }

  // The sim's id of the browser hosted in `popup` (0 when none).
  int BrowserIdIn(HWND popup) const;
  int LoginBrowser() const;
  // Navigates the login page to the game and waits for the game window.
  HWND LogIn(const std::u16string& gameUrl = u"http://127.0.0.1:8620/game/index?client=1&sid=7");

  // A control of a skinned window's layout, and its rectangle in the window's client area.
  DuiLib::CControlUI* Control(HWND hwnd, const std::u16string& name) const;
  RECT ControlPos(HWND hwnd, const std::u16string& name) const;
  // Clicks the middle of a control, as the user would.
  void ClickControl(HWND hwnd, const std::u16string& name);
  // A browser window of the test's own (on the test thread) over `url`, its events going to
  // `sink` (null: the window's own); placed at (100, 100), 640 x 480, and shown.
  HWND OpenBrowserWnd(const std::u16string& url, ICefBrowserHandler* sink);
  // Lines the program wrote to the debugger output.
  std::vector<std::string> DebugOutput();

  korvane::platform::HeadlessDisplay& display() const { return korvane::platform::HeadlessDisplay::Default(); }
  DWORD MainThreadId() const { return mainThreadId_.load(); }

  std::filesystem::path tempDir_;   // $TMPDIR for the client
  std::filesystem::path cacheDir_;  // where its cache folder lives

 private:
  // Starts WinMain on the client's main thread.
  void Launch(const std::u16string& arguments);
  void StopClient();

  std::thread main_;
  std::atomic<DWORD> mainThreadId_{0};
  std::atomic<int> exitCode_{-1};
  std::atomic<bool> finished_{false};
  std::vector<HWND> ownWindows_;
  std::mutex debugMu_;
  std::vector<std::string> debugOutput_;
  std::string oldTmpdir_;
  bool hadTmpdir_ = false;
};

// The box that asks before leaving the game ("此操作将退出游戏，是否继续？"), owned by `owner`.
void ExpectLeaveGameQuestion(const korvane::platform::MessageBoxRequest& box, HWND owner);

}  // namespace client_testing
