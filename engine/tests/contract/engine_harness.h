// One set of behaviour tests for both engines. A harness stands for the web and the player
// around an engine: it serves pages, opens browsers, acts as a page (navigates, calls the
// page function, opens popups, types) and waits. The sim harness does this through the sim's
// driver; the WebKit harness with a page server on loopback, scripts run in the page and an X
// server of the tests' own. Each test binary links one engine and its harness.
#pragma once

#include "contract_client.h"

#include "include/cef_app.h"
#include "include/cef_browser.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvane::contract {

// What the web answers for a path: a document with a title and named sub-frames.
struct ServedPage {
  std::string title;
  int status = 200;
  std::vector<std::pair<std::string, std::string>> frames;  // name, path
  std::string script;  // run by engines that run scripts
};

class EngineHarness {
 public:
  virtual ~EngineHarness() = default;
  // The harness of the engine this binary links.
  static std::unique_ptr<EngineHarness> Create();

  virtual const char* Name() const = 0;
  // Pages run their scripts and take keys (the sim records scripts and gives keys to the
  // client alone).
  virtual bool RunsScripts() const = 0;

  // Starts the engine (with the contract's renderer application in its renderer process) and
  // a parent window for the browsers; Stop shuts both down.
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  ContractClient& client() { return *client_; }
  HWND parent() const { return parent_; }

  // ---- The web ----
  virtual void Serve(const std::string& path, const ServedPage& page) = 0;
  virtual std::string Url(const std::string& path) const = 0;
  // An address whose connection is refused.
  virtual std::string RefusedUrl() = 0;

  // ---- Browsers ----
  // A browser at (10, 20) of the parent, 640 x 480, loading `url`; null if none was created.
  virtual CefRefPtr<CefBrowser> Open(const std::string& url) = 0;

  // ---- The page ----
  // The page in `frame` sends that frame to `url` (a link).
  virtual void PageGoesTo(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const std::string& url) = 0;
  // The page in `frame` calls the native function with string arguments; its answer as a
  // string ("" when none came).
  virtual std::string PageCalls(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                const std::vector<std::string>& args) = 0;
  // The main frame's page opens `url` in a new window.
  virtual void PageOpens(CefRefPtr<CefBrowser> browser, const std::string& url) = 0;
  // An address of a document the page made itself (a blob: address) holding `title`.
  virtual std::string PageMakesADocument(CefRefPtr<CefBrowser> browser, const std::string& title) = 0;
  // The web serves `path` as a file to save and the browser downloads it.
  virtual void Download(CefRefPtr<CefBrowser> browser, const std::string& path, const std::string& content) = 0;

  // ---- The player ----
  // A right click in the page; true once the client has been asked for the menu.
  virtual bool RightClick(CefRefPtr<CefBrowser> browser) = 0;
  // Picks the last item of the menu on screen.
  virtual void PickTheLastMenuItem() = 0;
  // Types `keys` (xdotool's key names) into the page after a click in it.
  virtual void Type(CefRefPtr<CefBrowser> browser, const std::vector<std::string>& keys) = 0;

  // ---- Waiting ----
  // Serves the engine until `done()` or the deadline; false at the deadline.
  virtual bool Await(const std::function<bool()>& done, int timeoutMs = 10000) = 0;
  bool AwaitLine(const std::string& line, int timeoutMs = 10000) {
    return Await([&] { return client_->Has(line); }, timeoutMs);
  }
  // Waits until the engine has handled everything the page and the client asked so far: a
  // later marker for "this did not happen". The page answers a call once every earlier task
  // of its own is done.
  bool Settle(CefRefPtr<CefBrowser> browser) { return !PageCalls(browser, browser->GetMainFrame(), {"marker"}).empty(); }

 protected:
  // The browsers' parent: a visible 800 x 600 window at the screen's corner.
  void OpenParent() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    };
    wc.lpszClassName = u"KorvaneContractParent";
    RegisterClassExW(&wc);
    parent_ = CreateWindowExW(0, u"KorvaneContractParent", u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                              nullptr, nullptr, nullptr);
  }

  CefRefPtr<ContractClient> client_ = new ContractClient();
  HWND parent_ = nullptr;
};

}  // namespace korvane::contract
