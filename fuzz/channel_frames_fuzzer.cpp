// A web process's bytes on the channel, as the browser reads them: frames of any size claims,
// cut anywhere, with parameters that are not what they claim to be. Each frame read is decoded
// into a process message; decoding what was encoded from a decoded value gives it back.
#include "webkit_frames.h"
#include "webkit_messages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace korvane::webkit;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  size_t offset = 0;
  for (;;) {
    size_t used = 0;
    Frame frame;
    FrameRead read = ReadFrame(bytes + offset, size - offset, &used, &frame);
    if (read != FrameRead::kFrame) break;
    Check(used >= sizeof(FrameHeader) && used <= size - offset);
    // The same frame cut one byte short is not whole yet.
    Frame partial;
    size_t ignored = 0;
    Check(ReadFrame(bytes + offset, used - 1, &ignored, &partial) == FrameRead::kNeedMore);
    offset += used;

    CefRefPtr<CefProcessMessage> message = MessageFrom(frame.name.c_str(), frame.parameters);
    Check(message != nullptr);
    // A name that is text keeps its text; other bytes may not survive the trip to UTF-16.
    if (g_utf8_validate(frame.name.data(), static_cast<gssize>(frame.name.size()), nullptr))
      Check(message->GetName().ToString() == frame.name.substr(0, frame.name.find('\0')));
    GVariant* once = g_variant_ref_sink(ToVariant(FromVariant(frame.parameters)));
    GVariant* twice = g_variant_ref_sink(ToVariant(FromVariant(once)));
    Check(g_variant_equal(once, twice));
    g_variant_unref(twice);
    g_variant_unref(once);
    g_variant_unref(frame.parameters);
  }
  return 0;
}
