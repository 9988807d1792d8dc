// The fixture of the contract tests: the engine of the binary, started for each test.
#pragma once

#include "engine_harness.h"

#include <gtest/gtest.h>

namespace korvane::contract {

class ContractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness = EngineHarness::Create();
    ASSERT_TRUE(harness->Start()) << "the " << harness->Name() << " engine did not start";
  }
  void TearDown() override {
    // Every callback came on the engine's UI thread, every message from the renderer.
    for (const std::string& line : client().Lines())
      EXPECT_TRUE(line.find("OFF-UI-THREAD") == std::string::npos && line.find("NOT-FROM-RENDERER") == std::string::npos)
          << line;
    if (HasFailure()) {
      std::string lines;
      for (const std::string& line : client().Lines()) lines += "  " + line + "\n";
      ADD_FAILURE() << "what the " << harness->Name() << " engine told the client:\n" << lines;
    }
    harness->Stop();
  }
  ContractClient& client() { return harness->client(); }
  // A browser opened on `url`, once its page has loaded (status 200); null, with the reason
  // reported, otherwise.
  CefRefPtr<CefBrowser> OpenLoaded(const std::string& url) {
    CefRefPtr<CefBrowser> browser = harness->Open(url);
    if (!browser) ADD_FAILURE() << "no browser for " << url;
    else if (!harness->AwaitLine("end main 200 " + url)) ADD_FAILURE() << url << " did not load";
    else return browser;
    return nullptr;
  }

  std::unique_ptr<EngineHarness> harness;
};

}  // namespace korvane::contract
