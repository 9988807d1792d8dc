/*
 * Turns the channel's bytes into frames and back. ReadFrame takes one header, name and parameters
 * frame from the front of a buffer, checking sizes first, and EncodeFrame lays the same parts out
 * for the socket. Both copy FrameHeader as it sits in memory.
 */
#include "webkit_frames.h"

#include <cstring>

namespace korvane::webkit {

FrameRead ReadFrame(const char* data, size_t size, size_t* used, Frame* frame) {
  if (size < sizeof(FrameHeader)) return FrameRead::kNeedMore;
  FrameHeader header;
  std::memcpy(&header, data, sizeof(header));
  // The sizes are capped before they are added, so `whole` cannot overflow: at most the header's
  // size plus 1024 plus 256 MiB.
  if (header.nameSize > kMaxFrameName || header.dataSize > kMaxFrameData) return FrameRead::kBroken;
  size_t whole = sizeof(header) + header.nameSize + header.dataSize;
  // For example, a 4-byte name with 16 data bytes needs sizeof(header) + 20 bytes; short of that,
  // neither `frame` nor `*used` is touched.
  if (size < whole) return FrameRead::kNeedMore;
  const char* at = data + sizeof(header);
  frame->page = header.page;
  frame->serial = header.serial;
  frame->name.assign(at, header.nameSize);
  // Untrusted bytes: the variant is checked as it is read, and made whole where broken.
  GBytes* bytes = g_bytes_new(at + header.nameSize, header.dataSize);
  // FALSE marks the bytes untrusted, so GLib checks them as it reads.
  GVariant* parameters = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("av"), bytes, FALSE));
  g_bytes_unref(bytes);
  if (!g_variant_is_normal_form(parameters)) {
    GVariant* normal = g_variant_get_normal_form(parameters);
    g_variant_unref(parameters);
    parameters = normal;
  }
  frame->parameters = parameters;
  *used = whole;
  return FrameRead::kFrame;
}

std::string EncodeFrame(guint64 page, const std::string& name, GVariant* parameters, guint32 serial) {
  GBytes* data = g_variant_get_data_as_bytes(parameters);
  gsize dataSize = 0;
  const char* bytes = static_cast<const char*>(g_bytes_get_data(data, &dataSize));
  FrameHeader header{static_cast<guint32>(name.size()), static_cast<guint32>(dataSize), page, serial, 0};
  std::string frame(reinterpret_cast<const char*>(&header), sizeof(header));
  frame += name;
  // An empty variant may give no data pointer; "" keeps append off null.
  frame.append(bytes ? bytes : "", dataSize);
  g_bytes_unref(data);
  return frame;
}

}  // namespace korvane::webkit
