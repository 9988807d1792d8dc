// A client that records every engine callback as a line, applications for both processes,
// and the fixture that starts and stops the sim engine around each test.
#pragma once

#include "include/cef_app.h"
#include "include/cef_client.h"

#include <platform/headless_display.h>
#include <sim/sim_driver.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace korvane::sim::testing {

// A line log shared by the client and the application; Take drains it.
class Log {
 public:
  void Add(std::string line);
  std::vector<std::string> Take();

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// Converts to a UTF-8 std::string.
std::string U8(const CefString& s);
// "main" or the frame's name.
std::string FrameName(CefRefPtr<CefFrame> frame);

// One object serves as every handler it derives from: each Get*Handler returns this, so all
// callbacks log through the same log_.
class RecordingClient : public CefClient,
                        public CefContextMenuHandler,
                        public CefDisplayHandler,
                        public CefDownloadHandler,
                        public CefLifeSpanHandler,
                        public CefLoadHandler,
                        public CefRequestHandler {
 public:
  explicit RecordingClient(Log* log) : log_(log) {}

  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override;

  void OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, const CefString& url) override;
  void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) override;
  void OnLoadingStateChange(CefRefPtr<CefBrowser>, bool isLoading, bool, bool) override;
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, TransitionType transition) override;
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int status) override;
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, ErrorCode code, const CefString& text,
                   const CefString& url) override;
  bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& url, const CefString& name,
                     cef_window_open_disposition_t disposition, bool gesture, const CefPopupFeatures&, CefWindowInfo&,
                     CefRefPtr<CefClient>&, CefBrowserSettings&, bool*) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
  void OnProtocolExecution(CefRefPtr<CefBrowser>, const CefString& url, bool& allow) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, TerminationStatus status) override;
  void OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>,
                           CefRefPtr<CefMenuModel> model) override;
  bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>,
                            int command, EventFlags) override;
  void OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item, const CefString& name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override;
  void OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                         CefRefPtr<CefDownloadItemCallback>) override;

  // Hooks a test sets before the callbacks run (they run on the engine's UI thread).
  std::function<void(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>)> onLoadStart;
  // A hook may also replace the window info and the client the popup gets.
  std::function<bool(CefWindowInfo&, CefRefPtr<CefClient>&)> onBeforePopup;  // true cancels
  std::function<void(CefRefPtr<CefMenuModel>)> onBeforeContextMenu;
  std::function<void(CefRefPtr<CefBeforeDownloadCallback>)> onBeforeDownload;
  // Copied into `allow` by OnProtocolExecution.
  bool allowProtocols = false;
  // The value OnProcessMessageReceived returns, telling the engine whether the message was
  // handled.
  bool handleMessages = true;

  // Guards browser and messages, which engine callbacks write and the test thread reads.
  std::mutex mu;
  CefRefPtr<CefBrowser> browser;   // the last one created
  // Every process message received, in arrival order.
  std::vector<CefRefPtr<CefProcessMessage>> messages;

 private:
  // Not owned; the Log must outlive the client. SimTest satisfies this with its `log` member.
  Log* log_;
  // Lifetime is managed by CefRefPtr references.
  IMPLEMENT_REFCOUNTING(RecordingClient);
};

// The application of both processes: the browser side records its calls; the renderer side
// binds a function "native" in every context and answers "ping" messages with "pong".
class TestApp : public CefApp, public CefBrowserProcessHandler, public CefRenderProcessHandler, public CefV8Handler {
 public:
  // The log is not owned, as with RecordingClient.
  explicit TestApp(Log* log) : log_(log) {}
  void OnBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine> commandLine) override;
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnContextInitialized() override;
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override;
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

  // Overwritten by each OnBeforeCommandLineProcessing call, so it holds the latest process type's
  // command line.
  std::string lastCommandLine;
  CefRefPtr<CefV8Context> lastContext;  // renderer thread only

 private:
  Log* log_;
  IMPLEMENT_REFCOUNTING(TestApp);
};

// Each test gets a fresh parent window, app and client. The engine starts only when the test calls
// Start.
class SimTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts the engine with its own UI thread and the test application in both processes.
  void Start(bool multiThreaded = true);
  // A browser in `parent_` loading `url`; waits for it.
  CefRefPtr<CefBrowser> CreateBrowser(const std::u16string& url);
  // The process-wide headless display; SetUp resets it before each test.
  platform::HeadlessDisplay& display() { return platform::HeadlessDisplay::Default(); }

  // Declared before app and client, so it is destroyed after the fixture's references to them.
  Log log;
  CefRefPtr<TestApp> app;
  CefRefPtr<RecordingClient> client;
  // Created in SetUp and destroyed in TearDown; browsers from CreateBrowser are its children.
  HWND parent_ = nullptr;
  // Set by Start once CefInitialize succeeds; TearDown calls CefShutdown only when it is set.
  bool started_ = false;
};

}  // namespace korvane::sim::testing
