// The client's browser handler on WebKitGTK, on an X server of the test's own, with the
// client's own renderer role in WebKit's web process: the page bridge from every frame, the
// error page it shows for a refused connection, and a download that goes through the save
// dialog to the "下载完成" box.
#include "browser/BrowserApp.h"
#include "browser/BrowserHandler.h"
#include "browser/ICefBrowserHandler.h"

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_process_message.h"

#include "page_server.h"
#include "x_session.h"

#include <platform/gtk_display.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using korvane::platform::GtkDisplay;
using korvane::platform::testing::PumpUntil;
using korvane::platform::testing::RunProgram;
using korvane::platform::testing::XServer;
using korvane::webkit::testing::PageServer;

// The window side: what the page sends through JsCallWindowsClient, and the loads.
class Sink : public ICefBrowserHandler {
 public:
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    std::string line = message->GetName().ToString() + " [";
    for (size_t i = 0; i < args->GetSize(); ++i) line += (i ? "|" : "") + args->GetString(static_cast<int>(i)).ToString();
    std::lock_guard<std::mutex> lock(mu);
    calls.push_back(args->GetSize() > 1 ? args->GetString(1).ToString() : std::string());
    messages.push_back(line + "]");
    return true;
  }
  void OnLoadEnd(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> frame, int) override {
    std::lock_guard<std::mutex> lock(mu);
    if (frame->IsMain()) browser = b;
  }
  CefRefPtr<CefBrowser> Browser() {
    std::lock_guard<std::mutex> lock(mu);
    return browser;
  }
  bool Called(const std::string& text) {
    std::lock_guard<std::mutex> lock(mu);
    return std::find(calls.begin(), calls.end(), text) != calls.end();
  }

  std::vector<std::string> TakeMessages() {
    std::lock_guard<std::mutex> lock(mu);
    std::vector<std::string> taken;
    taken.swap(messages);
    return taken;
  }

  std::mutex mu;
  std::vector<std::string> calls;     // each message's second argument
  std::vector<std::string> messages;  // each message: "jsCallMsg [a|b]"
  CefRefPtr<CefBrowser> browser;
};

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class ClientOnWebKitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("GSETTINGS_BACKEND", "memory", 1);  // the file chooser keeps its settings to itself
    ASSERT_TRUE(xserver.Start()) << "Xvfb did not start";
    std::string error;
    display = GtkDisplay::Start(&error).release();
    ASSERT_NE(display, nullptr) << error;
    korvane::platform::SetDisplay(display);
  }
  static void TearDownTestSuite() {
    korvane::platform::SetDisplay(nullptr);
    delete display;
    display = nullptr;
    xserver.Stop();
  }
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvane-client-webkit-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    CefSettings settings;
    settings.multi_threaded_message_loop = 1;
    settings.command_line_args_disabled = 1;
    settings.no_sandbox = 1;  // as the client sets it
    CefString(&settings.cache_path) = (root / "Ostrel").string();
    ASSERT_TRUE(CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, new CBrowserApp(), nullptr));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"KorvaneClientOnWebKit";
    RegisterClassExW(&wc);
    parent = CreateWindowExW(0, u"KorvaneClientOnWebKit", u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                             nullptr, nullptr, nullptr);
    handler = new CBrowserHandler();
    handler->SetOwner(nullptr, &sink);
  }
  void TearDown() override {
    handler->Detach();
    if (IsWindow(parent)) DestroyWindow(parent);  // the browser in it closes with it
    CefShutdown();
    handler = nullptr;
    sink.browser = nullptr;
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  void Open(const std::string& url) {
    CefWindowInfo info;
    info.SetAsChild(parent, RECT{0, 0, 800, 600});
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, handler.get(), url, CefBrowserSettings(), nullptr));
  }
  // Asks the page for `expression` through the client's page function until `expected` comes
  // back; false when it never does.
  bool PageSays(const std::string& expression, const std::string& expected) {
    for (int attempt = 0; attempt < 40; ++attempt) {
      if (CefRefPtr<CefBrowser> browser = sink.Browser())
        browser->GetMainFrame()->ExecuteJavaScript(
            "JsCallWindowsClient('probe', String(" + expression + "));", "", 0);
      if (PumpUntil([&] { return sink.Called(expected); }, 250)) return true;
    }
    return false;
  }

  static XServer xserver;
  static GtkDisplay* display;
  fs::path root;
  HWND parent = nullptr;
  Sink sink;
  CefRefPtr<CBrowserHandler> handler;
};

XServer ClientOnWebKitTest::xserver;
GtkDisplay* ClientOnWebKitTest::display = nullptr;

TEST_F(ClientOnWebKitTest, ARefusedConnectionShowsTheErrorPageWithTheAddressAsText) {
  // WebKit percent-encodes "<" in an address but keeps "&": an entity in the address must
  // show as written, not as the character it names.
  std::string url = "http://127.0.0.1:" + std::to_string(PageServer::ClosedPort()) + "/login?a=1&name=&lt;i&gt;";
  Open(url);
  EXPECT_TRUE(PageSays("document.body.textContent",
                       "Failed to load URL " + url + " with error net::ERR_CONNECTION_REFUSED (-102)."));
  EXPECT_TRUE(PageSays("document.querySelectorAll('h2').length + ' ' + document.querySelectorAll('i').length",
                       "1 0"));
}

TEST_F(ClientOnWebKitTest, PageCallsFromEveryFrameReachTheWindowAndClientMessagesRunInTheMainFrame) {
  PageServer pages;
  pages.Add("/page", {200, "<html><body><iframe src='/inner'></iframe><script>"
                           "JsCallWindowsClient('answer', 'main:' + JsCallWindowsClient('PayUrl', 'https://pay.example.com/m'));"
                           "</script></body></html>"});
  pages.Add("/inner", {200, "<html><body><script>"
                            "JsCallWindowsClient('answer', 'inner:' + JsCallWindowsClient('PayUrl', 'https://pay.example.com/i'));"
                            "</script></body></html>"});
  Open(pages.Url("/page"));
  EXPECT_TRUE(PumpUntil([&] { return sink.Called("https://pay.example.com/m") && sink.Called("main:ReceiveOk"); },
                        10000));
  EXPECT_TRUE(PumpUntil([&] { return sink.Called("https://pay.example.com/i") && sink.Called("inner:ReceiveOk"); },
                        10000));

  ASSERT_TRUE(PumpUntil([&] { return sink.Browser() != nullptr; }, 10000));
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("clientMsg");
  message->GetArgumentList()->SetString(0, "JsCallWindowsClient('where', location.pathname);");
  EXPECT_TRUE(sink.Browser()->SendProcessMessage(PID_RENDERER, message));
  EXPECT_TRUE(PumpUntil([&] { return sink.Called("/page"); }, 10000));
}

// The page function as the program's pages call it, on the real engine: calls of two or more
// arguments reach the window as strings and the page is answered "ReceiveOk" at once; fewer
// arguments send nothing. A page may delete or overwrite it (the loss is its own) until its
// next document. Each step's answer is itself a call: it marks the step's end.
TEST_F(ClientOnWebKitTest, ThePageFunctionSendsCallsOfTwoArgumentsOrMoreAsStringsAndAnswersAtOnce) {
  PageServer pages;
  pages.Add("/page", {200, "<html><body><iframe src='/inner'></iframe></body></html>"});
  pages.Add("/inner", {200, "<html><body>inner</body></html>"});
  pages.Add("/next", {200, "<html><body><script>JsCallWindowsClient('answer', typeof JsCallWindowsClient);"
                           "</script></body></html>"});
  Open(pages.Url("/page"));
  ASSERT_TRUE(PumpUntil([&] { return sink.Browser() != nullptr; }, 10000));
  const struct {
    const char* script;
    std::vector<std::string> messages;
  } steps[] = {
      {"JsCallWindowsClient('answer', String(JsCallWindowsClient()));", {"jsCallMsg [answer|undefined]"}},
      {"JsCallWindowsClient('answer', String(JsCallWindowsClient('PayUrl')));", {"jsCallMsg [answer|undefined]"}},
      {"JsCallWindowsClient('answer', JsCallWindowsClient('PayUrl', 'https://pay.example.com/1'));",
       {"jsCallMsg [PayUrl|https://pay.example.com/1]", "jsCallMsg [answer|ReceiveOk]"}},
      {"JsCallWindowsClient('answer', JsCallWindowsClient('a', 'b', '充值'));",
       {"jsCallMsg [a|b|充值]", "jsCallMsg [answer|ReceiveOk]"}},
      // Values that are not strings arrive empty, as CEF's values read as strings do.
      {"JsCallWindowsClient('answer', JsCallWindowsClient('n', 5, {}, null, true));",
       {"jsCallMsg [n||||]", "jsCallMsg [answer|ReceiveOk]"}},
      {"frames[0].JsCallWindowsClient('answer', 'inner ' + frames[0].JsCallWindowsClient('from', 'inner'));",
       {"jsCallMsg [from|inner]", "jsCallMsg [answer|inner ReceiveOk]"}},
      {"frames[0].JsCallWindowsClient = 'mine'; JsCallWindowsClient('answer', typeof frames[0].JsCallWindowsClient);",
       {"jsCallMsg [answer|string]"}},
      {"var f = JsCallWindowsClient; delete window.JsCallWindowsClient; f('answer', typeof window.JsCallWindowsClient);",
       {"jsCallMsg [answer|undefined]"}},
      {"location.href = '/next';", {"jsCallMsg [answer|function]"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.script);
    sink.TakeMessages();
    sink.Browser()->GetMainFrame()->ExecuteJavaScript(step.script, "", 0);
    std::vector<std::string> got;
    EXPECT_TRUE(PumpUntil(
        [&] {
          for (const std::string& m : sink.TakeMessages()) got.push_back(m);
          return !got.empty() && got.back().rfind("jsCallMsg [answer|", 0) == 0;
        },
        10000));
    EXPECT_EQ(got, step.messages);
  }
}

// Waits for a visible top-level window whose title is `title`; its X id, "" when none came.
std::string WaitForTitle(const std::string& title, int timeoutMs) {
  std::string id;
  PumpUntil(
      [&] {
        auto r = RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
        std::istringstream in(r.out);
        in >> id;
        return !id.empty();
      },
      timeoutMs);
  return id;
}

// Whether the dialog (an X window; "" for none) has the keyboard within a few seconds: keys sent
// before would go elsewhere.
bool DialogHasTheKeyboard(const std::string& dialog) {
  return !dialog.empty() && PumpUntil([&] { return korvane::platform::testing::FocusedXWindow() == dialog; }, 5000);
}

TEST_F(ClientOnWebKitTest, ADownloadGoesThroughTheSaveDialogAndEndsWithTheCompletionBox) {
  PageServer pages;
  pages.Add("/page", {200, "<html><body>page</body></html>"});
  pages.Add("/report.bin", {200, "0123456789", "application/octet-stream"});
  Open(pages.Url("/page"));
  ASSERT_TRUE(PumpUntil([&] { return sink.Browser() != nullptr; }, 10000));

  // Answered: the file is saved under the suggested name in the dialog's folder (the working
  // folder, here the test's own) and the box names it.
  fs::path target = root / "report.bin";
  fs::path previous = fs::current_path();
  fs::current_path(root);
  sink.Browser()->GetHost()->StartDownload(pages.Url("/report.bin"));
  ASSERT_TRUE(DialogHasTheKeyboard(WaitForTitle("Save As", 10000))) << "no save dialog";
  RunProgram({"xdotool", "key", "Return"});
  std::string box = WaitForTitle("下载完成", 10000);
  fs::current_path(previous);
  ASSERT_FALSE(box.empty()) << "no completion box";
  std::ifstream in(target);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "0123456789");
  RunProgram({"xdotool", "key", "--window", box, "Return"});
  EXPECT_TRUE(PumpUntil([] { return WaitForTitle("下载完成", 50).empty(); }, 5000));

  // Cancelled in the dialog: nothing is saved and no box comes.
  sink.Browser()->GetHost()->StartDownload(pages.Url("/report.bin?again"));
  ASSERT_TRUE(DialogHasTheKeyboard(WaitForTitle("Save As", 10000))) << "no save dialog";
  RunProgram({"xdotool", "key", "Escape"});
  EXPECT_TRUE(PumpUntil([] { return WaitForTitle("Save As", 50).empty(); }, 5000));
  EXPECT_TRUE(WaitForTitle("下载完成", 1500).empty());

  // Answered with a folder that cannot be written (sysfs: not even root makes files there): the
  // save fails, no box comes and nothing is left there.
  fs::path unwritable = "/sys/fs";
  if (!fs::is_directory(unwritable)) return;
  std::vector<std::string> before;
  for (auto& entry : fs::directory_iterator(unwritable)) before.push_back(entry.path().string());
  fs::current_path(unwritable);
  sink.Browser()->GetHost()->StartDownload(pages.Url("/report.bin?unwritable"));
  bool asked = DialogHasTheKeyboard(WaitForTitle("Save As", 10000));
  RunProgram({"xdotool", "key", "Return"});
  EXPECT_TRUE(PumpUntil([] { return WaitForTitle("Save As", 50).empty(); }, 5000)) << "the dialog stayed";
  EXPECT_TRUE(WaitForTitle("下载完成", 3000).empty()) << "a failed save announced as done";
  fs::current_path(previous);
  ASSERT_TRUE(asked) << "no save dialog";
  std::vector<std::string> after;
  for (auto& entry : fs::directory_iterator(unwritable)) after.push_back(entry.path().string());
  EXPECT_EQ(after, before);
}

}  // namespace
