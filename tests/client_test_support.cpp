/*
 * Implements the shared fixture for the client tests. RecordingSink turns each browser callback it
 * receives into one text line, kept under a mutex so the engine's threads and the test thread can
 * both reach it. ClientTest gives each test a fresh temporary folder that TMPDIR points to, resets
 * the simulated engine, the display and the app's global state, then runs WinMain on a thread of
 * its own. After each step it waits for the engine and that thread to go idle, and at the end it
 * winds the program down. The remaining helpers find windows, skinned controls and browser ids on
 * the simulated display.
 */
#include "client_test_support.h"

#include "app/AppState.h"
#include "windows/MainWnd.h"

#include <platform/process.h>
#include <waits.h>

#include <cstdlib>

namespace client_testing {

namespace fs = std::filesystem;
using korvane::platform::HeadlessDisplay;
using korvane::platform::WindowState;

// Each byte of the URL becomes one UTF-16 unit, which matches ASCII text.
std::u16string LoginUrl() {
  std::string url = KORVANE_LOGIN_URL;
  return std::u16string(url.begin(), url.end());
}

std::string U8(const std::u16string& text) { return CefString(text).ToString(); }

namespace {

// Subframes are labelled by their frame name, so an unnamed subframe gets an empty label.
std::string FrameLabel(CefRefPtr<CefFrame> frame) {
  return frame->IsMain() ? std::string("main") : frame->GetName().ToString();
}

}  // namespace

bool RecordingSink::OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& target_url,
                                  const CefString&, cef_window_open_disposition_t, bool, const CefPopupFeatures&,
                                  CefWindowInfo&, CefRefPtr<CefClient>&, CefBrowserSettings&, bool*) {
  Add("popup " + target_url.ToString());
  // Under CEF's popup rule, returning true cancels the popup, so cancelPopups decides whether the
  // page gets its window.
  return cancelPopups;
}

void RecordingSink::OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, const CefString& url) {
  Add("address " + FrameLabel(frame) + " " + url.ToString());
}

void RecordingSink::OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) { Add("title " + title.ToString()); }

void RecordingSink::OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, cef_transition_type_t transition) {
  Add("load-start " + FrameLabel(frame) + " " + frame->GetURL().ToString());
  // The hook runs after the line is recorded and on whichever thread delivered the load start.
  if (duringLoadStart) duringLoadStart();
}

void RecordingSink::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int status) {
  Add("load-end " + FrameLabel(frame) + " " + std::to_string(status));
}

// Records lines such as "message jsCallMsg [a|b]". An argument that is not a string shows as "<not
// a string>" rather than as an empty string, so the two stay apart.
bool RecordingSink::OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId source,
                                             CefRefPtr<CefProcessMessage> message) {
  std::string line = "message " + message->GetName().ToString() + " [";
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  for (int i = 0; i < static_cast<int>(args->GetSize()); ++i) {
    if (i) line += "|";
    line += args->GetType(i) == VTYPE_STRING ? args->GetString(i).ToString() : "<not a string>";
  }
  Add(line + "]" + (source == PID_RENDERER ? "" : " from another process"));
  // The return value tells CEF whether the message was handled.
  return handleMessages;
}

std::vector<std::string> RecordingSink::Take() {
  std::lock_guard<std::mutex> lock(mu_);
  // Swaps the log out under the lock, so any line added afterwards belongs to the next Take.
  return std::exchange(lines_, {});
}

// Leaves the log in place; rfind at position 0 keeps only the lines that start with prefix.
std::vector<std::string> RecordingSink::Lines(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> found;
  for (auto& line : lines_)
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

void RecordingSink::Add(std::string line) {
  std::lock_guard<std::mutex> lock(mu_);
  lines_.push_back(std::move(line));
}

void ClientTest::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "korvane-client-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  tempDir_ = pattern;
  // The cache folder is not created here, so a test that makes nothing sees the first-run "Path is
  // invalid." case.
  cacheDir_ = tempDir_ / "Ostrel";
  if (const char* old = std::getenv("TMPDIR")) {
    hadTmpdir_ = true;
    oldTmpdir_ = old;
  }
  // The old TMPDIR is saved above so TearDown can restore it or unset it.
  setenv("TMPDIR", tempDir_.c_str(), 1);

  korvane::sim::Reset();
  display().Reset();
  display().SetScreen(korvane::platform::ScreenInfo{});
  CAppState* state = CAppState::GetInstance();
  state->loginWnd = nullptr;
  state->gameUrl.Empty();
  state->cachePath.Empty();
  state->payUrl.Empty();
  g_bBossKeyShown = true;
  korvane::platform::SetDebugOutputListener([this](const std::string& text) {
    std::lock_guard<std::mutex> lock(debugMu_);
    debugOutput_.push_back(text);
  });
  // The engine's renderer runs the program again, as its own process would.
  korvane::sim::SetRendererEntry([] { return WinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWDEFAULT); });
}

// The order matters: the program must be stopped before the simulator is reset and the folder is
// removed.
void ClientTest::TearDown() {
  for (HWND hwnd : ownWindows_)
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  if (ClientRunning() && !finished_) Settle();
  StopClient();
  korvane::platform::SetDebugOutputListener(nullptr);
  korvane::sim::Reset();
  if (hadTmpdir_)
    setenv("TMPDIR", oldTmpdir_.c_str(), 1);
  else
    unsetenv("TMPDIR");
  std::error_code ignored;
  for (auto& entry : fs::recursive_directory_iterator(tempDir_, ignored))
    if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(tempDir_, ignored);
}

void ClientTest::StartClient(const std::u16string& arguments) {
  Launch(arguments);
  Settle();
}

// Spins until the thread has stored its id, so a Settle right after can already wait on the main
// thread.
void ClientTest::Launch(const std::u16string& arguments) {
  ASSERT_FALSE(main_.joinable());
  finished_ = false;
  mainThreadId_ = 0;
  main_ = std::thread([this, arguments] {
    mainThreadId_ = GetCurrentThreadId();
    // The command line becomes "korvane" alone, or "korvane <arguments>".
    korvane::platform::SetThreadCommandLine(u"korvane" + (arguments.empty() ? u"" : u" " + arguments));
    exitCode_ = WinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWDEFAULT);
    korvane::platform::ClearThreadCommandLine();
    finished_ = true;
  });
  while (mainThreadId_.load() == 0) std::this_thread::yield();
}

// Joins without settling, for runs that end on their own.
int ClientTest::RunClientToEnd(const std::u16string& arguments) {
  Launch(arguments);
  main_.join();
  return exitCode_;
}

void ClientTest::RunOnUiThread(std::function<void()> work) {
  ASSERT_TRUE(CefPostTask(TID_UI, new FunctionTask(std::move(work))));
  Settle();
}

// Waits on the main thread only while WinMain has not returned; it fails when the program does not
// go idle within 10000 ms.
void ClientTest::Settle() {
  std::vector<DWORD> threads;
  if (!finished_) threads.push_back(MainThreadId());
  ASSERT_TRUE(korvane::sim::RunUntilIdle(10000, threads)) << "the client did not settle";
}

int ClientTest::ExitClient() {
  HWND login = LoginWnd();
  EXPECT_NE(login, nullptr);
  // The answer is queued before the close request, so the question that the close raises is
  // answered yes.
  display().AnswerNextMessageBox(IDYES);
  display().RequestClose(login);
  return WaitForExit();
}

// On timeout it returns -1 without joining, since joining a thread that is still running would
// block.
int ClientTest::WaitForExit() {
  if (!korvane::platform::testing::WaitUntil([this] { return finished_.load(); }, 20000)) {
    ADD_FAILURE() << "WinMain did not return after the login window closed";
    return -1;
  }
  main_.join();
  return exitCode_;
}

void ClientTest::StopClient() {
  if (!main_.joinable()) return;
  // Open boxes get IDNO and open menus get item 0, so nothing blocks the close. If the program
  // still does not finish, the test aborts rather than hang in join.
  if (!finished_) {
    // A test that stopped half-way: answer what is open, then close the program.
    for (auto& box : display().OpenMessageBoxes()) display().AnswerMessageBox(box.id, IDNO);
    for (auto& menu : display().OpenMenus()) display().PickMenuItem(menu.id, 0);
    if (HWND login = LoginWnd()) {
      display().AnswerNextMessageBox(IDYES);
      display().RequestClose(login);
    }
    if (!korvane::platform::testing::WaitUntil([this] { return finished_.load(); }, 20000)) {
      ADD_FAILURE() << "the client could not be stopped";
      std::abort();
    }
  }
  main_.join();
}

std::vector<HWND> ClientTest::WindowsOfClass(const std::u16string& className) const {
  std::vector<HWND> found;
  for (HWND hwnd : display().Windows()) {
    auto state = display().Window(hwnd);
    if (state && state->className == className) found.push_back(hwnd);
  }
  return found;
}

HWND ClientTest::WindowOfClass(const std::u16string& className) const {
  auto found = WindowsOfClass(className);
  return found.empty() ? nullptr : found.front();
}

// Returns the first browser popup owned by owner, or null when there is none.
HWND ClientTest::BrowserPopupOf(HWND owner) const {
  for (HWND hwnd : WindowsOfClass(u"Ostrel_BrowserWnd"))
    if (State(hwnd).owner == owner) return hwnd;
  return nullptr;
}

HWND ClientTest::BrowserWindowIn(HWND popup) const {
  for (HWND hwnd : WindowsOfClass(u"CefBrowserWindow"))
    if (State(hwnd).parent == popup) return hwnd;
  return nullptr;
}

// A missing window fails the expectation and yields a default WindowState, so callers can go on.
WindowState ClientTest::State(HWND hwnd) const {
  auto state = display().Window(hwnd);
  EXPECT_TRUE(state.has_value()) << "no window " << hwnd;
  return state.value_or(WindowState{});
}

DuiLib::CControlUI* ClientTest::Control(HWND hwnd, const std::u16string& name) const {
  // Skinned windows keep their object in GWLP_USERDATA; for any other window the dynamic_cast
  // gives null.
  auto* window = reinterpret_cast<DuiLib::CWindowWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  auto* skinned = dynamic_cast<DuiLib::WindowImplBase*>(window);
  if (!skinned) return nullptr;
  return skinned->GetPaintManager().FindControl(name.c_str());
}

RECT ClientTest::ControlPos(HWND hwnd, const std::u16string& name) const {
  DuiLib::CControlUI* control = Control(hwnd, name);
  EXPECT_NE(control, nullptr) << "no control " << U8(name);
  return control ? control->GetPos() : RECT{};
}

// Clicks the centre of the control; for pos {10,20,30,40} that is (20,30).
void ClientTest::ClickControl(HWND hwnd, const std::u16string& name) {
  RECT pos = ControlPos(hwnd, name);
  display().Click(hwnd, POINT{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2});
  Settle();
}

HWND ClientTest::OpenBrowserWnd(const std::u16string& url, ICefBrowserHandler* sink) {
  auto* window = new CBrowserWnd();
  window->SetParams(url.c_str(), sink, false);
  HWND hwnd = window->Create(nullptr, u"Korvane", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 100, 100, 640, 480);
  // Recorded so TearDown destroys the window even when the test does not.
  ownWindows_.push_back(hwnd);
  Settle();
  return hwnd;
}

std::vector<std::string> ClientTest::DebugOutput() {
  std::lock_guard<std::mutex> lock(debugMu_);
  return debugOutput_;
}

// Matches each simulated browser's host window to the popup's CefBrowserWindow; returns 0 when
// nothing matches.
int ClientTest::BrowserIdIn(HWND popup) const {
  HWND window = BrowserWindowIn(popup);
  if (!window) return 0;
  for (int id : korvane::sim::Browsers()) {
    CefRefPtr<CefBrowser> browser = korvane::sim::Browser(id);
    if (browser && browser->GetHost()->GetWindowHandle() == window) return id;
  }
  return 0;
}

int ClientTest::LoginBrowser() const { return BrowserIdIn(BrowserPopupOf(LoginWnd())); }

// Exactly one new game window must appear; when several do, the last one listed is returned.
HWND ClientTest::LogIn(const std::u16string& gameUrl) {
  size_t before = WindowsOfClass(u"Ostrel_MainWnd").size();
  korvane::sim::Navigate(LoginBrowser(), 0, gameUrl);
  Settle();
  auto games = WindowsOfClass(u"Ostrel_MainWnd");
  EXPECT_EQ(games.size(), before + 1) << "no game window opened";
  return games.size() > before ? games.back() : nullptr;
}

// Checks the confirmation box shown before leaving the game: its text, caption, yes/no buttons and
// owner.
void ExpectLeaveGameQuestion(const korvane::platform::MessageBoxRequest& box, HWND owner) {
  EXPECT_EQ(box.text, u"此操作将退出游戏，是否继续？");
  EXPECT_EQ(box.caption, u"Korvane");
  EXPECT_EQ(box.type, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(box.owner, owner);
}

}  // namespace client_testing
