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

  std::unique_ptr<EngineHarness> harness;
};

}  // namespace korvane::contract
