// The page bridge on WebKitGTK, end to end: a page in WebKit's web process calls
// JsCallWindowsClient (the client's renderer role, in the program's web-process extension),
// the message crosses to the UI thread and the client's handler hands it to the window's sink.
// The page stamps each call with the monotonic clock; the sink reads the same clock.
//   latency: one call at a time, the next once the sink has the previous one;
//   throughput: calls back to back, from the first call to the sink's last arrival;
//   memory: resident memory of this process and of its web process before, right after, and
//   a few seconds after the calls.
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

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using korvane::platform::testing::PumpUntil;
using korvane::platform::testing::XServer;
using korvane::webkit::testing::PageServer;

long long Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

const char kPage[] =
    "<html><head><title>bench</title></head><body>bench<script>"
    "function latency(n) { window.next = function () {"
    "  if (n-- > 0) JsCallWindowsClient('latency', benchNow()); else JsCallWindowsClient('done', '');"
    "}; window.next(); }"
    "function burst(n) { for (var i = 0; i < n; ++i) JsCallWindowsClient('burst', benchNow());"
    "  JsCallWindowsClient('done', benchNow()); }"
    "</script></body></html>";

// The window's side of the bridge: it times each call; in latency runs it asks the page for
// the next call once it has this one.
class TimingSink : public ICefBrowserHandler {
 public:
  void OnLoadEnd(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> frame, int) override {
    std::lock_guard<std::mutex> lock(mu);
    if (frame->IsMain()) browser = b;
  }
  CefRefPtr<CefBrowser> Loaded() {
    std::lock_guard<std::mutex> lock(mu);
    return browser;
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    long long arrived = Now();
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    std::string kind = args->GetString(0).ToString();
    std::string stamp = args->GetString(1).ToString();
    std::lock_guard<std::mutex> lock(mu);
    if (kind == "done") {
      done = true;
      return true;
    }
    long long sent = std::stoll(stamp);
    if (firstSent == 0) firstSent = sent;
    lastArrived = arrived;
    ++count;
    if (kind == "latency") {
      latenciesNs.push_back(arrived - sent);
      CefRefPtr<CefProcessMessage> next = CefProcessMessage::Create("clientMsg");
      next->GetArgumentList()->SetString(0, "window.next();");
      browser->SendProcessMessage(PID_RENDERER, next);
    }
    return true;
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mu);
    latenciesNs.clear();
    firstSent = lastArrived = 0;
    count = 0;
    done = false;
  }
  bool Done() {
    std::lock_guard<std::mutex> lock(mu);
    return done;
  }

  std::mutex mu;
  CefRefPtr<CefBrowser> browser;
  std::vector<long long> latenciesNs;
  long long firstSent = 0, lastArrived = 0;
  long count = 0;
  bool done = false;
};

long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// This process's web process (WebKit starts it as a child).
pid_t WebProcess() {
  for (auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line) || line.find("(WebKitWebProces") == std::string::npos) continue;
    int parent = 0;
    std::sscanf(line.c_str() + line.rfind(')') + 2, "%*c %d", &parent);
    if (parent == getpid()) return std::stoi(entry.path().filename().string());
  }
  return 0;
}

void PrintMemory(const char* when, pid_t web) {
  std::printf("memory %-26s this process %ld MB, web process %ld MB\n", when, RssKb(getpid()) / 1024,
              RssKb(web) / 1024);
}

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  int latencyCalls = argc > 1 ? std::atoi(argv[1]) : 5000;
  int burstCalls = argc > 2 ? std::atoi(argv[2]) : 100000;
  XServer xserver;
  if (!xserver.Start()) return 1;
  std::string error;
  auto display = korvane::platform::GtkDisplay::Start(&error);
  if (!display) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  korvane::platform::SetDisplay(display.get());
  PageServer pages;
  pages.Add("/bench", {200, kPage});

  std::string pattern = (fs::temp_directory_path() / "korvane-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  CefSettings settings;
  settings.multi_threaded_message_loop = 1;
  settings.command_line_args_disabled = 1;
  settings.no_sandbox = 1;  // as the client sets it
  CefString(&settings.cache_path) = pattern + "/Ostrel";
  if (!CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, new CBrowserApp(), nullptr)) return 1;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ParentProc;
  wc.lpszClassName = u"KorvaneBridgeBench";
  RegisterClassExW(&wc);
  HWND parent = CreateWindowExW(0, u"KorvaneBridgeBench", u"", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                nullptr, nullptr, nullptr);
  TimingSink sink;
  CefRefPtr<CBrowserHandler> handler = new CBrowserHandler();
  handler->SetOwner(nullptr, &sink);
  CefWindowInfo info;
  info.SetAsChild(parent, RECT{0, 0, 640, 480});
  CefBrowserHost::CreateBrowser(info, handler.get(), pages.Url("/bench"), CefBrowserSettings(), nullptr);
  PumpUntil([&] { return sink.Loaded() != nullptr; }, 20000);
  CefRefPtr<CefBrowser> browser = sink.Loaded();
  if (!browser) {
    std::fprintf(stderr, "the page did not load\n");
    return 1;
  }
  pid_t web = WebProcess();

  // Latency, one call at a time (a short run first to warm up).
  for (int calls : {200, latencyCalls}) {
    sink.Reset();
    browser->GetMainFrame()->ExecuteJavaScript("latency(" + std::to_string(calls) + ");", "", 0);
    PumpUntil([&] { return sink.Done(); }, 120000);
  }
  {
    std::lock_guard<std::mutex> lock(sink.mu);
    std::vector<long long> l = sink.latenciesNs;
    std::sort(l.begin(), l.end());
    if (l.empty()) return 1;
    std::printf("latency JsCallWindowsClient -> sink over %zu calls: median %.3f ms, p90 %.3f ms, p99 %.3f ms\n",
                l.size(), l[l.size() / 2] / 1e6, l[l.size() * 9 / 10] / 1e6, l[l.size() * 99 / 100] / 1e6);
    std::printf("REPORT bridge_median_ms %.4f\nREPORT bridge_p99_ms %.4f\n", l[l.size() / 2] / 1e6,
                l[l.size() * 99 / 100] / 1e6);
  }

  // Throughput, back to back.
  PrintMemory("before the calls:", web);
  sink.Reset();
  browser->GetMainFrame()->ExecuteJavaScript("burst(" + std::to_string(burstCalls) + ");", "", 0);
  PumpUntil([&] { return sink.Done(); }, 300000);
  {
    std::lock_guard<std::mutex> lock(sink.mu);
    double seconds = (sink.lastArrived - sink.firstSent) / 1e9;
    std::printf("throughput: %ld calls in %.3f s = %.0f calls/s\n", sink.count, seconds, sink.count / seconds);
    std::printf("REPORT bridge_calls_per_s %.0f\n", sink.count / seconds);
  }
  PrintMemory("right after the calls:", web);
  PumpUntil([] { return false; }, 5000);
  PrintMemory("5 s after the calls:", web);

  handler->Detach();
  DestroyWindow(parent);
  PumpUntil([] { return false; }, 300);
  handler = nullptr;
  browser = sink.browser = nullptr;
  CefShutdown();
  korvane::platform::SetDisplay(nullptr);
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
  return 0;
}
