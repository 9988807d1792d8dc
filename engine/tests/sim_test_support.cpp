/*
 * Provides the harness the simulated-engine tests run on. Log gathers text lines under a mutex
 * from any thread. RecordingClient turns each engine callback into one such line, tagging lines
 * that arrive off the UI thread, and forwards some callbacks to hooks a test sets. TestApp serves
 * both processes: on the browser side it records command-line processing, and on the renderer side
 * it binds `native` and answers "ping". SimTest::SetUp builds the parent window, app and client;
 * Start initialises the engine and empties the log; CreateBrowser returns the browser that
 * OnAfterCreated stored; TearDown shuts the engine down and drops the references the fixture
 * holds.
 */
#include "sim_test_support.h"

#include <algorithm>

namespace korvane::sim::testing {

// Callbacks on the engine's threads and the test thread may append at the same time, so every
// append takes mu_.
void Log::Add(std::string line) {
  std::lock_guard<std::mutex> lock(mu_);
  lines_.push_back(std::move(line));
}

// Returns every line added since the last Take and leaves the log empty. Because the swap happens
// under the lock, a line added concurrently lands in either this batch or the next one.
std::vector<std::string> Log::Take() {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> out;
  out.swap(lines_);
  return out;
}

std::string U8(const CefString& s) { return s.ToString(); }

// A null frame logs as "null" and the main frame as "main" whatever its name, so expected log
// lines stay the same across pages.
std::string FrameName(CefRefPtr<CefFrame> frame) {
  if (!frame) return "null";
  return frame->IsMain() ? "main" : U8(frame->GetName());
}

namespace {
// Every browser callback must come on the engine's UI thread.
std::string Ui() { return CefCurrentlyOn(TID_UI) ? "" : " OFF-UI-THREAD"; }
}  // namespace

// A source other than the renderer logs as "from ?". The message is kept under mu for the test to
// inspect, and the return value is the test's handleMessages switch.
bool RecordingClient::OnProcessMessageReceived(CefRefPtr<CefBrowser> b, CefProcessId source,
                                               CefRefPtr<CefProcessMessage> message) {
  log_->Add("message " + U8(message->GetName()) + (source == PID_RENDERER ? " from renderer" : " from ?") + Ui());
  std::lock_guard<std::mutex> lock(mu);
  messages.push_back(message);
  return handleMessages;
}

void RecordingClient::OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, const CefString& url) {
  log_->Add("address " + FrameName(frame) + " " + U8(url) + Ui());
}

void RecordingClient::OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) {
  log_->Add("title " + U8(title) + Ui());
}

void RecordingClient::OnLoadingStateChange(CefRefPtr<CefBrowser>, bool isLoading, bool, bool) {
  log_->Add(std::string("loading ") + (isLoading ? "true" : "false") + Ui());
}

// The hook runs after the "start" line is logged, so any lines the hook adds come after it.
void RecordingClient::OnLoadStart(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> frame, TransitionType transition) {
  log_->Add("start " + FrameName(frame) + " " + U8(frame->GetURL()) + " " + std::to_string(transition) + Ui());
  if (onLoadStart) onLoadStart(b, frame);
}

void RecordingClient::OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int status) {
  log_->Add("end " + FrameName(frame) + " " + std::to_string(status) + Ui());
}

void RecordingClient::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, ErrorCode code,
                                  const CefString& text, const CefString& url) {
  log_->Add("error " + FrameName(frame) + " " + std::to_string(code) + " " + U8(text) + " " + U8(url) + Ui());
}

bool RecordingClient::OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, const CefString& url,
                                    const CefString& name, cef_window_open_disposition_t disposition, bool gesture,
                                    const CefPopupFeatures&, CefWindowInfo& info, CefRefPtr<CefClient>& client,
                                    CefBrowserSettings&, bool*) {
  log_->Add("popup " + FrameName(frame) + " " + U8(url) + " " + U8(name) + " " + std::to_string(disposition) +
            (gesture ? " gesture" : "") + Ui());
  // With no hook set this returns true, which cancels the popup. A hook may rewrite the window
  // info and the client before it decides.
  return onBeforePopup ? onBeforePopup(info, client) : true;
}

// Stores the browser under mu; CreateBrowser reads it back after the engine goes idle.
void RecordingClient::OnAfterCreated(CefRefPtr<CefBrowser> b) {
  log_->Add("created " + std::to_string(b->GetIdentifier()) + Ui());
  std::lock_guard<std::mutex> lock(mu);
  browser = b;
}

void RecordingClient::OnBeforeClose(CefRefPtr<CefBrowser> b) {
  log_->Add("before-close " + std::to_string(b->GetIdentifier()) + Ui());
}

void RecordingClient::OnProtocolExecution(CefRefPtr<CefBrowser>, const CefString& url, bool& allow) {
  log_->Add("protocol " + U8(url) + Ui());
  // allowProtocols is false by default, so the engine is not allowed to pass the address on unless
  // a test opts in.
  allow = allowProtocols;
}

void RecordingClient::OnRenderProcessTerminated(CefRefPtr<CefBrowser>, TerminationStatus status) {
  log_->Add("renderer-terminated " + std::to_string(status) + Ui());
}

// Logs nothing; the hook alone sees the menu model and may change it before it is shown.
void RecordingClient::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>,
                                          CefRefPtr<CefMenuModel> model) {
  if (onBeforeContextMenu) onBeforeContextMenu(model);
}

bool RecordingClient::OnContextMenuCommand(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame>,
                                           CefRefPtr<CefContextMenuParams>, int command, EventFlags) {
  log_->Add("menu-command " + std::to_string(command) + Ui());
  // Claims only commands at or above MENU_ID_USER_FIRST. MENU_ID_USER_FIRST itself returns true,
  // while a built-in id such as MENU_ID_BACK returns false and is left to the engine.
  return command >= MENU_ID_USER_FIRST;
}

void RecordingClient::OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item, const CefString& name,
                                       CefRefPtr<CefBeforeDownloadCallback> callback) {
  log_->Add("before-download " + U8(name) + Ui());
  // Only the hook receives the callback that lets the download continue.
  if (onBeforeDownload) onBeforeDownload(callback);
}

void RecordingClient::OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                                        CefRefPtr<CefDownloadItemCallback>) {
  // Completion is checked before cancellation, so an item reporting both logs as "complete".
  std::string state = item->IsComplete() ? "complete" : item->IsCanceled() ? "canceled" : "in-progress";
  log_->Add("download " + state + " " + std::to_string(item->GetReceivedBytes()) + " " + U8(item->GetFullPath()) +
            Ui());
}

void TestApp::OnBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine> commandLine) {
  log_->Add("command-line [" + U8(type) + "]");
  // An empty process type is the browser process, so only that command line gets
  // --disable-web-security. The recorded command line is the one after this change.
  if (type.empty()) commandLine->AppendSwitch("--disable-web-security");
  lastCommandLine = U8(commandLine->GetCommandLineString());
}

void TestApp::OnContextInitialized() { log_->Add(std::string("context-initialized") + Ui()); }

void TestApp::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                               CefRefPtr<CefV8Context> context) {
  // Counts as the renderer only on the renderer thread and only for a browser with no host, which
  // is the renderer-side view of it.
  bool onRenderer = CefCurrentlyOn(TID_RENDERER) && !browser->GetHost();
  log_->Add("context " + FrameName(frame) + " " + U8(frame->GetURL()) + (onRenderer ? "" : " NOT-RENDERER"));
  // Binds this object as the handler of the global `native`, so calls from pages reach Execute.
  // lastContext keeps the latest context for the test.
  context->GetGlobal()->SetValue("native", CefV8Value::CreateFunction("native", this), V8_PROPERTY_ATTRIBUTE_NONE);
  lastContext = context;
}

bool TestApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                       CefRefPtr<CefProcessMessage> message) {
  // Only "ping" is claimed; every other message returns false so that it passes on.
  if (message->GetName() != CefString("ping")) return false;
  auto reply = CefProcessMessage::Create("pong");
  // The reply carries the ping's first argument back as a string.
  reply->GetArgumentList()->SetString(0, message->GetArgumentList()->GetString(0));
  browser->SendProcessMessage(PID_BROWSER, reply);
  return true;
}

// native(a, b, ...) sends "call" with its arguments as strings and returns their count;
// native("throw") throws.
bool TestApp::Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                      CefRefPtr<CefV8Value>& retval, CefString& exception) {
  // Setting the exception and returning true makes V8 throw "refused" in the page rather than
  // treat the call as unhandled.
  if (!arguments.empty() && arguments[0]->GetStringValue() == CefString("throw")) {
    exception = "refused";
    return true;
  }
  auto message = CefProcessMessage::Create("call");
  auto list = message->GetArgumentList();
  list->SetSize(arguments.size());
  // Each argument is read as a string. For example, native("a", "b") sends "call" with ["a", "b"]
  // and returns 2.
  for (size_t i = 0; i < arguments.size(); ++i) list->SetString(static_cast<int>(i), arguments[i]->GetStringValue());
  CefV8Context::GetCurrentContext()->GetBrowser()->SendProcessMessage(PID_BROWSER, message);
  retval = CefV8Value::CreateInt(static_cast<int>(arguments.size()));
  return true;
}

namespace {

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

// Both resets run first so no state from an earlier test leaks in. After the first test,
// registering the window class again fails, but the class stays usable for CreateWindowExW.
void SimTest::SetUp() {
  Reset();
  display().Reset();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ParentProc;
  wc.lpszClassName = u"SimTestParent";
  RegisterClassExW(&wc);
  // A visible 800 by 600 popup that hosts the child browsers CreateBrowser makes.
  parent_ = CreateWindowExW(0, u"SimTestParent", u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                            nullptr, nullptr);
  app = new TestApp(&log);
  client = new RecordingClient(&log);
  // The lambda holds its own reference to the app, so the renderer entry keeps it alive for as
  // long as the entry is kept.
  CefRefPtr<TestApp> renderApp = app;
  SetRendererEntry([renderApp] { return CefExecuteProcess(CefMainArgs(nullptr), renderApp, nullptr); });
}

void SimTest::TearDown() {
  // CefShutdown runs only if Start got past CefInitialize.
  if (started_) CefShutdown();
  // Drops the context, the browser and the messages the test objects still hold, so engine objects
  // are not kept past shutdown.
  app->lastContext = nullptr;
  {
    std::lock_guard<std::mutex> lock(client->mu);
    client->browser = nullptr;
    client->messages.clear();
  }
  if (IsWindow(parent_)) DestroyWindow(parent_);
  Reset();
}

// A failed ASSERT returns from Start only. started_ is set only after CefInitialize succeeds, and
// Take discards the start-up lines so each test sees only its own.
void SimTest::Start(bool multiThreaded) {
  CefSettings settings;
  settings.multi_threaded_message_loop = multiThreaded;
  settings.command_line_args_disabled = 1;
  ASSERT_TRUE(CefInitialize(CefMainArgs(nullptr), settings, app.get(), nullptr));
  started_ = true;
  ASSERT_TRUE(RunUntilIdle());
  log.Take();
}

CefRefPtr<CefBrowser> SimTest::CreateBrowser(const std::u16string& url) {
  CefWindowInfo info;
  // The rectangle 10,20 to 410,320 gives a 400 by 300 child at (10, 20) in the parent.
  info.SetAsChild(parent_, RECT{10, 20, 410, 320});
  EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), url, CefBrowserSettings(), nullptr));
  EXPECT_TRUE(RunUntilIdle());
  // Returns whatever OnAfterCreated stored, which is null if no browser was created. EXPECT is
  // used instead of ASSERT so a browser is still returned on failure.
  std::lock_guard<std::mutex> lock(client->mu);
  return client->browser;
}

}  // namespace korvane::sim::testing
