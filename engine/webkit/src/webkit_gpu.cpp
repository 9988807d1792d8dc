// The GPU, where there is one (see webkit_gpu.h).
#include "webkit_gpu.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace korvane::webkit {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// A device a GL driver would draw with: a DRM render node, or NVIDIA's own driver's.
bool HasGpuDevice() {
  // With an error_code, a missing /dev/dri ends the loop at once instead of throwing, and a failed
  // exists() counts as false.
  std::error_code error;
  for (auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  return std::filesystem::exists("/dev/nvidiactl", error);
}

// The renderer of an OpenGL ES context on the default EGL display, made without a surface.
std::string AskEglRenderer() {
  EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return "";
  std::string renderer;
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  // Surfaceless contexts are needed because the context is made current with EGL_NO_SURFACE.
  // Without the extension the renderer stays "", which IsSoftwareRenderer treats as software.
  if (extensions && strstr(extensions, "EGL_KHR_surfaceless_context") && eglBindAPI(EGL_OPENGL_ES_API)) {
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (eglChooseConfig(display, configAttributes, &config, 1, &count) && count == 1) {
      const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
      EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
      if (context != EGL_NO_CONTEXT) {
        if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
          if (auto text = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) renderer = text;
          // The context is released before it is destroyed, and eglTerminate runs on every path
          // once eglInitialize has succeeded.
          eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        eglDestroyContext(display, context);
      }
    }
  }
  eglTerminate(display);
  return renderer;
}

RenderingChoice Choose() {
  RenderingChoice choice;
  const char* setting = getenv("KORVANE_HARDWARE_ACCELERATION");
  // Lowercased, so "NEVER" counts as "never". Any value other than the three names falls through
  // to the machine's choice, just as "auto" does.
  std::string asked = setting ? Lower(setting) : "auto";
  if (asked == "never" || asked == "on-demand" || asked == "always") {
    choice.policy = asked == "never"       ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                    : asked == "on-demand" ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND
                                           : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    choice.why = "KORVANE_HARDWARE_ACCELERATION=" + asked;
    return choice;
  }
  // Without a device the policy keeps RenderingChoice's default, NEVER, and no GL driver is
  // loaded.
  if (!HasGpuDevice()) {
    choice.why = "no GPU device";
    return choice;
  }
  choice.renderer = AskEglRenderer();
  // Only a renderer that is not software clears the policy, leaving WebKit's default. An empty
  // renderer or a software one keeps NEVER.
  if (!IsSoftwareRenderer(choice.renderer)) choice.policy.reset();
  choice.why = choice.renderer.empty() ? "no GL renderer" : "GL renderer " + choice.renderer;
  return choice;
}

}  // namespace

bool IsSoftwareRenderer(const std::string& renderer) {
  // Substring match on the lowercased name: "SWRAST" becomes "swrast" and matches, and an empty
  // name counts as software.
  std::string name = Lower(renderer);
  if (name.empty()) return true;
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "basic render driver",
                               "swiftshader", "lavapipe"})
    if (name.find(software) != std::string::npos) return true;
  return false;
}

const RenderingChoice& MachineRendering() {
  // A function-local static: Choose runs and logs once, however many views ask.
  static const RenderingChoice choice = [] {
    RenderingChoice made = Choose();
    // ON_DEMAND is the only policy left when the other two are excluded, so it falls to "on
    // demand".
    const char* policy = !made.policy ? "WebKit's default"
                         : *made.policy == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER ? "never"
                         : *made.policy == WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS ? "always"
                                                                                       : "on demand";
    g_message("hardware acceleration: %s (%s)", policy, made.why.c_str());
    return made;
  }();
  return choice;
}

void ApplyMachineRendering(WebKitSettings* settings) {
  const RenderingChoice& choice = MachineRendering();
  // With no policy, `settings` is left as it is, so WebKit's own default applies.
  if (choice.policy) webkit_settings_set_hardware_acceleration_policy(settings, *choice.policy);
}

}  // namespace korvane::webkit
