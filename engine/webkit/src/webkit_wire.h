// The channel's wire format: a record is a header, the message's name, then its parameters as
// a serialized GVariant "av". A question carries a serial other than 0; its answer comes back
// as an Answer. Records come from web processes, so the reader trusts nothing in them.
#pragma once

#include <glib.h>

#include <string>

namespace korvane::webkit {

struct RecordHeader {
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

constexpr guint32 kMaxRecordName = 1024;
constexpr guint32 kMaxRecordData = 256u << 20;  // a larger record is a broken peer

struct Record {
  guint64 page = 0;
  guint32 serial = 0;
  std::string name;
  GVariant* parameters = nullptr;  // "av", in normal form; the reader's to unref
};

enum class RecordRead { kNeedMore, kRecord, kBroken };

// Reads the record at the start of `data`: kRecord with `*used` bytes taken and `record` filled,
// kNeedMore while the record is not whole, kBroken for sizes no peer sends.
RecordRead ReadRecord(const char* data, size_t size, size_t* used, Record* record);

// A whole record for the socket.
std::string EncodeRecord(guint64 page, const std::string& name, GVariant* parameters, guint32 serial);

}  // namespace korvane::webkit
