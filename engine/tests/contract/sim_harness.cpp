// The contract's harness for the simulated engine: the sim's driver is the web and the page.
#include "contract_render_app.h"
#include "engine_harness.h"
#include "waits.h"

#include <platform/headless_display.h>
#include <sim/sim_driver.h>

namespace korvane::contract {
namespace {

// The sim's interface takes UTF-16. This converts UTF-8 through CefString.
std::u16string U16(const std::string& text) { return CefString(text).ToString16(); }

class SimHarness : public EngineHarness {
 public:
  const char* Name() const override { return "sim"; }
  // The sim records scripts but does not run them, so the keys test is skipped on it.
  bool RunsScripts() const override { return false; }

  bool Start() override {
    // Clears pages, browsers and display state that earlier tests left behind.
    sim::Reset();
    platform::HeadlessDisplay::Default().Reset();
    // The sim's renderer role runs the same ContractRenderApp as the WebKit web process, so
    // messages and the page function behave the same way.
    sim::SetRendererEntry([] { return CefExecuteProcess(CefMainArgs(nullptr), new ContractRenderApp(), nullptr); });
    OpenParent();
    CefSettings settings;
    settings.multi_threaded_message_loop = 1;
    settings.command_line_args_disabled = 1;
    started_ = CefInitialize(CefMainArgs(nullptr), settings, nullptr, nullptr);
    // Start fails if CefInitialize fails or the sim does not reach idle.
    return started_ && sim::RunUntilIdle();
  }
  void Stop() override {
    // A test may already have destroyed the parent. It is destroyed here only if it still exists.
    if (IsWindow(parent_)) DestroyWindow(parent_);
    if (started_) {
      // Pending work is drained before shutdown, and only after a successful initialize.
      sim::RunUntilIdle();
      CefShutdown();
    }
    started_ = false;
    // Recorded lines are cleared so the next test's client starts empty.
    client_->Forget();
    sim::Reset();
  }

  void Serve(const std::string& path, const ServedPage& page) override {
    sim::Page answer{U16(page.title), page.status};
    for (auto& [name, framePath] : page.frames) answer.subframes.push_back({U16(name), U16(Url(framePath))});
    sim::AddPage(U16(Url(path)), answer);
  }
  std::string Url(const std::string& path) const override { return "http://127.0.0.1" + path; }
  std::string RefusedUrl() override {
    std::string url = "http://127.0.0.1:1/";
    // Port 1 is registered as a page that fails with this code and text. This is what OnLoadError
    // reports in the line the load test awaits.
    sim::AddPage(U16(url), sim::Page{.errorCode = ERR_CONNECTION_REFUSED, .errorText = u"net::ERR_CONNECTION_REFUSED"});
    return url;
  }

  CefRefPtr<CefBrowser> Open(const std::string& url) override {
    CefWindowInfo info;
    // RECT holds edges, not sizes: right 650 = 10 + 640 and bottom 500 = 20 + 480.
    info.SetAsChild(parent_, RECT{10, 20, 650, 500});
    if (!CefBrowserHost::CreateBrowser(info, client_.get(), url, CefBrowserSettings(), nullptr)) return nullptr;
    // Runs until idle so OnAfterCreated has stored the browser before it is read. The result is
    // null if no browser was created.
    sim::RunUntilIdle();
    std::lock_guard<std::mutex> lock(client_->mu);
    return client_->browser;
  }

  void PageGoesTo(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const std::string& url) override {
    // The main frame is passed to the sim as frame id 0. A sub-frame is passed by its own
    // identifier.
    sim::Navigate(browser->GetIdentifier(), frame->IsMain() ? 0 : frame->GetIdentifier(), U16(url), TT_LINK);
  }
  std::string PageCalls(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        const std::vector<std::string>& args) override {
    // Running to idle first handles every earlier task before the call, which is what Settle
    // relies on. Running to idle afterwards lets the "called" message reach the client.
    sim::RunUntilIdle();
    std::vector<sim::ScriptValue> values;
    for (const std::string& arg : args) values.push_back(sim::ScriptValue::String(U16(arg)));
    sim::CallResult result = sim::CallFunction(browser->GetIdentifier(), frame->IsMain() ? 0 : frame->GetIdentifier(),
                                               u"native", values);
    sim::RunUntilIdle();
    return CefString(result.value.string).ToString();
  }
  void PageOpens(CefRefPtr<CefBrowser> browser, const std::string& url) override {
    sim::OpenPopup(browser->GetIdentifier(), 0, sim::PopupRequest{U16(url), u"", WOD_NEW_FOREGROUND_TAB, true, {}});
  }
  std::string PageMakesADocument(CefRefPtr<CefBrowser>, const std::string& title) override {
    std::string url = "blob:http://127.0.0.1/" + std::to_string(++blobs_);
    sim::AddPage(U16(url), sim::Page{U16(title)});
    return url;
  }
  void Download(CefRefPtr<CefBrowser> browser, const std::string& path, const std::string& content) override {
    // The name is whatever follows the last '/': "/file.bin" gives "file.bin". With no slash, npos
    // + 1 wraps to 0 and the whole path is used.
    std::string name = path.substr(path.find_last_of('/') + 1);
    uint32 id = sim::StartDownload(browser->GetIdentifier(), U16(Url(path)), U16(name),
                                   static_cast<int64>(content.size()));
    // The client's OnBeforeDownload runs before completion, so its answer or its silence decides
    // the outcome.
    sim::RunUntilIdle();
    sim::CompleteDownload(id);
  }

  bool RightClick(CefRefPtr<CefBrowser> browser) override {
    menu_ = sim::ShowContextMenu(browser->GetIdentifier(), 0);
    // True only if OnBeforeContextMenu recorded a "menu " line. The entries are kept for
    // PickTheLastMenuItem.
    return !client_->Lines("menu ").empty();
  }
  void PickTheLastMenuItem() override {
    if (!menu_.empty()) sim::PickContextMenuItem(menu_.back().id);
  }
  void Type(CefRefPtr<CefBrowser> browser, const std::vector<std::string>& keys) override {
    for (const std::string& key : keys) {
      CefKeyEvent event{};
      event.type = KEYEVENT_CHAR;
      // Single-character names are sent as that character. Names such as "Return" send character
      // 0.
      event.character = event.unmodified_character = key.size() == 1 ? key[0] : 0;
      sim::SendKey(browser->GetIdentifier(), event);
    }
  }

  bool Await(const std::function<bool()>& done, int timeoutMs) override {
    // The timeout applies to running to idle and again to pumping, so a wait can last up to twice
    // timeoutMs. If the sim does not reach idle, done is never checked.
    return sim::RunUntilIdle(timeoutMs) && (done() || platform::testing::PumpUntil(done, timeoutMs));
  }

 private:
  bool started_ = false;
  int blobs_ = 0;
  std::vector<sim::MenuEntry> menu_;
};

}  // namespace

// This binary links the sim, so every contract test runs against SimHarness.
std::unique_ptr<EngineHarness> EngineHarness::Create() { return std::make_unique<SimHarness>(); }

}  // namespace korvane::contract
