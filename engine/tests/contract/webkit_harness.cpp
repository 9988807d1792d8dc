// The contract's harness for the WebKitGTK engine: pages from a server on loopback, the page's
// part played by scripts run in it, the player's by xdotool on an X server of the tests' own.
#include "engine_harness.h"

#include "page_server.h"
#include "waits.h"
#include "x_session.h"

#include <platform/gtk_display.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include <stdlib.h>

namespace korvane::contract {
namespace {

namespace fs = std::filesystem;
using platform::testing::PumpUntil;
using platform::testing::RunProgram;

// A script's string literal.
std::string Quoted(const std::string& text) {
  // A backslash goes before each quote and backslash, so it's becomes 'it\'s'.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// One X server and GTK display for the whole test program, opened by the first test and
// closed after the last.
class Screen : public ::testing::Environment {
 public:
  static Screen& Get() {
    // The static registers one Screen with gtest on the first call only; gtest owns it from then
    // on and calls TearDown after the last test.
    static Screen* screen = static_cast<Screen*>(::testing::AddGlobalTestEnvironment(new Screen()));
    return *screen;
  }
  bool Open() {
    // Later tests reuse the open display; the X server must be running before GTK connects to it.
    if (display_) return true;
    if (!xserver_.Start()) return false;
    std::string error;
    display_ = platform::GtkDisplay::Start(&error);
    if (!display_) return false;
    platform::SetDisplay(display_.get());
    return true;
  }
  void TearDown() override {
    if (!display_) return;
    // The display is unset and dropped before the X server under it stops.
    platform::SetDisplay(nullptr);
    display_.reset();
    xserver_.Stop();
  }

 private:
  platform::testing::XServer xserver_;
  std::unique_ptr<platform::GtkDisplay> display_;
};

class WebKitHarness : public EngineHarness {
 public:
  const char* Name() const override { return "webkit"; }
  bool RunsScripts() const override { return true; }

  bool Start() override {
    if (!Screen::Get().Open()) return false;
    std::string pattern = (fs::temp_directory_path() / "korvane-contract-XXXXXX").string();
    // mkdtemp fills in the X's in place, and on failure Start fails before the engine is touched.
    if (!mkdtemp(pattern.data())) return false;
    folder_ = pattern;
    OpenParent();
    CefSettings settings;
    settings.multi_threaded_message_loop = 1;
    // Keeps the test program's own switches away from the engine.
    settings.command_line_args_disabled = 1;
    settings.no_sandbox = 1;
    // The cache sits in the temporary folder, which Stop deletes.
    CefString(&settings.cache_path) = (folder_ / "cache").string();
    CefString(&settings.locale) = "zh-CN";
    started_ = CefInitialize(CefMainArgs(nullptr), settings, nullptr, nullptr);
    return started_;
  }
  void Stop() override {
    if (IsWindow(parent_)) DestroyWindow(parent_);
    if (started_) {
      // Waits up to 5 seconds for "closed", or not at all if no browser was ever created.
      PumpUntil([this] { return client_->Has("closed") || client_->Lines("created").empty(); }, 5000);
      CefShutdown();
    }
    // Reset so that a repeated Stop does not shut the engine down twice.
    started_ = false;
    client_->Forget();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  void Serve(const std::string& path, const ServedPage& page) override {
    // The script runs in the head, before the frames exist; frames {{"news", "/news"}} add <iframe
    // name='news' src='/news'>.
    std::string html = "<html><head><title>" + page.title + "</title><script>" + page.script + "</script></head><body>";
    for (auto& [name, framePath] : page.frames) html += "<iframe name='" + name + "' src='" + framePath + "'></iframe>";
    pages_.Add(path, {page.status, html + "</body></html>"});
  }
  std::string Url(const std::string& path) const override { return pages_.Url(path); }
  std::string RefusedUrl() override {
    return "http://127.0.0.1:" + std::to_string(webkit::testing::PageServer::ClosedPort()) + "/";
  }

  CefRefPtr<CefBrowser> Open(const std::string& url) override {
    CefWindowInfo info;
    // 640 by 480 pixels at (10, 20) in the parent; RightClick and Type aim at its middle.
    info.SetAsChild(parent_, RECT{10, 20, 650, 500});
    if (!CefBrowserHost::CreateBrowser(info, client_.get(), url, CefBrowserSettings(), nullptr)) return nullptr;
    // The client sets browser when it logs "created", so it is read under the client's mutex.
    if (!AwaitLine("created")) return nullptr;
    std::lock_guard<std::mutex> lock(client_->mu);
    return client_->browser;
  }

  void PageGoesTo(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, const std::string& url) override {
    // The navigation is started by script in the frame, not by the engine's load call.
    frame->ExecuteJavaScript("location.href = " + Quoted(url) + ";", frame->GetURL(), 0);
  }
  // The page passes the function's answer on through the function itself.
  std::string PageCalls(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, const std::vector<std::string>& args) override {
    // Tokens are unique across calls. With args {"PayUrl", "5"} as call 3 the script is
    // native('answer3', String(native('PayUrl', '5'))): the outer call reports the inner call's
    // result under the token.
    std::string token = "answer" + std::to_string(++calls_), list;
    for (const std::string& arg : args) list += (list.empty() ? "" : ", ") + Quoted(arg);
    frame->ExecuteJavaScript("native('" + token + "', String(native(" + list + ")));", frame->GetURL(), 0);
    return Answer(token);
  }
  void PageOpens(CefRefPtr<CefBrowser> browser, const std::string& url) override {
    browser->GetMainFrame()->ExecuteJavaScript("window.open(" + Quoted(url) + ");", browser->GetMainFrame()->GetURL(), 0);
  }
  std::string PageMakesADocument(CefRefPtr<CefBrowser> browser, const std::string& title) override {
    std::string token = "blob" + std::to_string(++calls_);
    // The blob URL comes back through native, as PageCalls' answers do.
    browser->GetMainFrame()->ExecuteJavaScript(
        "native('" + token + "', URL.createObjectURL(new Blob([" + Quoted("<title>" + title + "</title>") +
            "], {type: 'text/html'})));",
        browser->GetMainFrame()->GetURL(), 0);
    return Answer(token);
  }
  void Download(CefRefPtr<CefBrowser> browser, const std::string& path, const std::string& content) override {
    // The content is served first so the engine can fetch it from the loopback server.
    pages_.Add(path, {200, content, "application/octet-stream"});
    browser->GetHost()->StartDownload(Url(path));
  }

  // The browser's middle on screen (its parent is at the screen's corner), once painted.
  bool RightClick(CefRefPtr<CefBrowser>) override {
    // (330, 260) is ((10 + 650) / 2, (20 + 500) / 2), and white there means the page has painted.
    // Click 3 is the right button.
    if (!PumpUntil([] { return platform::testing::ScreenPixel(330, 260) == 0xFFFFFF; }, 10000)) return false;
    RunProgram({"xdotool", "mousemove", "330", "260", "click", "3"});
    return Await([this] { return !client_->Lines("menu ").empty(); }, 10000);
  }
  void PickTheLastMenuItem() override {
    // Nothing is typed if no menu shows within 10 seconds.
    if (PumpUntil([] { return !platform::testing::PopupMenuWindow().empty(); }, 10000))
      RunProgram({"xdotool", "key", "Up", "Return"});
  }
  void Type(CefRefPtr<CefBrowser>, const std::vector<std::string>& keys) override {
    // The click gives the browser keyboard focus before the keys are sent.
    RunProgram({"xdotool", "mousemove", "330", "260", "click", "1"});
    std::vector<std::string> argv{"xdotool", "key"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    RunProgram(argv);
  }

  bool Await(const std::function<bool()>& done, int timeoutMs) override { return PumpUntil(done, timeoutMs); }

 private:
  std::string Answer(const std::string& token) {
    // The "|" keeps answer1 from matching answer10. "message called [answer3|3]" yields "3", and a
    // timeout yields "".
    std::string prefix = "message called [" + token + "|", answer;
    Await([&] {
      std::vector<std::string> lines = client_->Lines(prefix);
      if (lines.empty()) return false;
      answer = lines[0].substr(prefix.size(), lines[0].rfind(']') - prefix.size());
      return true;
    }, 10000);
    return answer;
  }

  webkit::testing::PageServer pages_;
  fs::path folder_;
  bool started_ = false;
  int calls_ = 0;
};

}  // namespace

std::unique_ptr<EngineHarness> EngineHarness::Create() { return std::make_unique<WebKitHarness>(); }

}  // namespace korvane::contract
