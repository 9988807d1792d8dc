// The engine's choice of WebKit's hardware-acceleration policy from the GL renderer a machine
// has: software renderers never, GPUs WebKit's default.
#include "webkit_gpu.h"

#include <gtest/gtest.h>

namespace {

using korvane::webkit::IsSoftwareRenderer;

TEST(GpuTest, SoftwareRenderersAreToldFromGpus) {
  struct Case {
    const char* renderer;  // as GL_RENDERER reads on such a machine
    bool software;
  } cases[] = {
      {"", true},  // no GL at all
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa DRI swrast", true},
      {"D3D12 (Microsoft Basic Render Driver)", true},
      {"Google SwiftShader", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},  // LLVM, not llvmpipe
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"virgl (Intel(R) Iris(R) Xe Graphics)", false},
      {"D3D12 (NVIDIA GeForce RTX 3060)", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSoftwareRenderer(c.renderer), c.software) << '"' << c.renderer << '"';
}

TEST(GpuTest, TheEnvironmentNamesThePolicyOverTheMachine) {
  // MachineRendering is made once a process: each setting in a process of its own.
  struct Case {
    const char* value;
    int policy;  // -1: WebKit's default
  } cases[] = {
      {"never", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER},
      {"ALWAYS", WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS},
      {"on-demand", WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          setenv("KORVANE_HARDWARE_ACCELERATION", c.value, 1);
          auto& choice = korvane::webkit::MachineRendering();
          exit(choice.policy && static_cast<int>(*choice.policy) == c.policy ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.value;
  }
}

}  // namespace
