// A web process's bytes on the channel, as the browser reads them: records of any size claims,
// cut anywhere, with parameters that are not what they claim to be. Each record read is decoded
// into a process message; decoding what was encoded from a decoded value gives it back.
#include "webkit_wire.h"
#include "webkit_variant_codec.h"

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
    Record record;
    RecordRead read = ReadRecord(bytes + offset, size - offset, &used, &record);
    if (read != RecordRead::kRecord) break;
    Check(used >= sizeof(RecordHeader) && used <= size - offset);
    // The same record cut one byte short is not whole yet.
    Record partial;
    size_t ignored = 0;
    Check(ReadRecord(bytes + offset, used - 1, &ignored, &partial) == RecordRead::kNeedMore);
    offset += used;

    CefRefPtr<CefProcessMessage> message = MessageFrom(record.name.c_str(), record.parameters);
    Check(message != nullptr);
    // A name that is text keeps its text; other bytes may not survive the trip to UTF-16.
    if (g_utf8_validate(record.name.data(), static_cast<gssize>(record.name.size()), nullptr))
      Check(message->GetName().ToString() == record.name.substr(0, record.name.find('\0')));
    GVariant* once = g_variant_ref_sink(ToVariant(FromVariant(record.parameters)));
    GVariant* twice = g_variant_ref_sink(ToVariant(FromVariant(once)));
    Check(g_variant_equal(once, twice));
    g_variant_unref(twice);
    g_variant_unref(once);
    g_variant_unref(record.parameters);
  }
  return 0;
}
