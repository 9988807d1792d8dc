// The channel's wire format: a frame is a header, the message's name, then its parameters as
// a serialized GVariant "av". A question carries a serial other than 0; its answer comes back
// as an Answer. Frames come from web processes, so the reader trusts nothing in them.
#pragma once

#include <glib.h>

#include <string>

namespace korvane::webkit {

struct FrameHeader {
  guint32 nameSize;
  guint32 dataSize;
  guint64 page;
  guint32 serial;
  guint32 reserved;
};

struct Answer {
  guint32 serial;
  guint32 value;
};

constexpr guint32 kMaxFrameName = 1024;
constexpr guint32 kMaxFrameData = 256u << 20;  // a larger frame is a broken peer

struct Frame {
  guint64 page = 0;
  guint32 serial = 0;
  std::string name;
  GVariant* parameters = nullptr;  // "av", in normal form; the reader's to unref
};

enum class FrameRead { kNeedMore, kFrame, kBroken };

// Reads the frame at the start of `data`: kFrame with `*used` bytes taken and `frame` filled,
// kNeedMore while the frame is not whole, kBroken for sizes no peer sends.
FrameRead ReadFrame(const char* data, size_t size, size_t* used, Frame* frame);

// A whole frame for the socket.
std::string EncodeFrame(guint64 page, const std::string& name, GVariant* parameters, guint32 serial);

}  // namespace korvane::webkit
