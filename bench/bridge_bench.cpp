// The page bridge on the simulated engine, end to end: a page calls JsCallWindowsClient in
// the renderer (the program's own renderer role), the message crosses to the engine's UI
// thread and the client handler hands it to the window's sink. Latency of one call, and
// calls per second when a page sends them back to back.
#include "browser/BrowserApp.h"
#include "browser/BrowserHandler.h"
#include "browser/ICefBrowserHandler.h"

#include "include/cef_app.h"

#include <sim/sim_driver.h>
#include <windows.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>

namespace {

class CountingSink : public ICefBrowserHandler {
 public:
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) override {
    received.fetch_add(1, std::memory_order_release);
    return true;
  }
  std::atomic<long> received{0};
};

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The engine with one browser whose page has the bridge bound.
struct Bridge {
  Bridge() {
    korvane::sim::SetRendererEntry([] { return WinMain(GetModuleHandleW(nullptr), nullptr, nullptr, SW_SHOWDEFAULT); });
    CefSettings settings;
    settings.multi_threaded_message_loop = 1;
    settings.command_line_args_disabled = 1;
    CefInitialize(CefMainArgs(GetModuleHandleW(nullptr)), settings, new CBrowserApp(), nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"KorvaneBridgeBench";
    RegisterClassExW(&wc);
    parent = CreateWindowExW(0, u"KorvaneBridgeBench", u"", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                             nullptr);
    handler = new CBrowserHandler();
    handler->SetOwner(nullptr, &sink);
    CefWindowInfo info;
    info.SetAsChild(parent, RECT{0, 0, 640, 480});
    CefBrowserHost::CreateBrowser(info, handler.get(), u"http://127.0.0.1:8620/bench", CefBrowserSettings(), nullptr);
    korvane::sim::RunUntilIdle();
    browser = korvane::sim::Browsers().back();
  }
  ~Bridge() {
    handler->Detach();
    DestroyWindow(parent);
    korvane::sim::RunUntilIdle();
    handler = nullptr;
    CefShutdown();
  }
  bool Call() {
    auto result = korvane::sim::CallFunction(browser, 0, u"JsCallWindowsClient", args);
    return result.value.string == u"ReceiveOk";
  }
  // Serves this thread's messages until the sink has seen `count` messages.
  void WaitFor(long count) {
    MSG msg;
    while (sink.received.load(std::memory_order_acquire) < count)
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  CountingSink sink;
  CefRefPtr<CBrowserHandler> handler;
  HWND parent = nullptr;
  int browser = 0;
  std::vector<korvane::sim::ScriptValue> args = {korvane::sim::ScriptValue::String(u"PayUrl"),
                                                 korvane::sim::ScriptValue::String(u"https://pay.example.com/o")};
};

Bridge* g_bridge = nullptr;

void BM_PageCallToSinkLatency(benchmark::State& state) {
  Bridge& bridge = *g_bridge;
  for (auto _ : state) {
    long before = bridge.sink.received.load();
    if (!bridge.Call()) state.SkipWithError("the page got no ReceiveOk");
    bridge.WaitFor(before + 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PageCallToSinkLatency)->UseRealTime();

void BM_PageCallsToSinkThroughput(benchmark::State& state) {
  Bridge& bridge = *g_bridge;
  const int batch = 200;
  for (auto _ : state) {
    long before = bridge.sink.received.load();
    for (int i = 0; i < batch; ++i) bridge.Call();
    bridge.WaitFor(before + batch);
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_PageCallsToSinkThroughput)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Bridge bridge;
  g_bridge = &bridge;
  benchmark::RunSpecifiedBenchmarks();
  g_bridge = nullptr;
  benchmark::Shutdown();
  return 0;
}
