// Whether pages are drawn with the machine's GPU: WebKit's hardware-acceleration policy for
// this machine. A software renderer (Mesa's llvmpipe, softpipe, swrast; Windows' basic render
// driver under WSL) draws WebGL and canvas scenes slower through WebKit's accelerated path than
// without it (2.5-5x here) and crashed WebKit's compositor thread: NEVER. A GPU: WebKit's own
// default, so WebGL games get it.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace korvane::webkit {

struct RenderingChoice {
  // The policy views get; none leaves WebKit's default.
  std::optional<WebKitHardwareAccelerationPolicy> policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  std::string renderer;  // the GL renderer seen, "" for none
  std::string why;       // what decided, for the log
};

// For a GL renderer string ("" when the machine has no GL device).
bool IsSoftwareRenderer(const std::string& renderer);

// The machine's choice, unless $KORVANE_HARDWARE_ACCELERATION names a policy ("never",
// "on-demand", "always"; "auto" or unset: the machine's); asks the GL driver only where there is
// a GPU device to ask. Made once, UI thread.
const RenderingChoice& MachineRendering();
// Gives `settings` the machine's policy.
void ApplyMachineRendering(WebKitSettings* settings);

}  // namespace korvane::webkit
