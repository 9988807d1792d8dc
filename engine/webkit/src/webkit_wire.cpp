/*
 * Frames channel records: a RecordHeader copied as raw bytes, then the name's bytes, then the
 * parameters serialized as an "av". ReadRecord works on a buffer that may hold only part of a
 * record. It rejects oversized headers before waiting for more bytes, and it normalizes the
 * variant it reads. EncodeRecord lays out the same three parts in the same order.
 */
#include "webkit_wire.h"

#include <cstring>

namespace korvane::webkit {

RecordRead ReadRecord(const char* data, size_t size, size_t* used, Record* record) {
  // memcpy reads the header even when `data` is not aligned for it.
  if (size < sizeof(RecordHeader)) return RecordRead::kNeedMore;
  RecordHeader header;
  std::memcpy(&header, data, sizeof(header));
  // Checked before waiting for the whole record, so a header claiming 0x7fffffff data bytes is
  // rejected at once instead of leaving the reader waiting for bytes that never come.
  if (header.nameSize > kMaxRecordName || header.dataSize > kMaxRecordData) return RecordRead::kBroken;
  // For a 24-byte header, the name "abc" and 5 data bytes, the record takes 32 bytes.
  size_t whole = sizeof(header) + header.nameSize + header.dataSize;
  if (size < whole) return RecordRead::kNeedMore;
  const char* at = data + sizeof(header);
  record->page = header.page;
  record->serial = header.serial;
  record->name.assign(at, header.nameSize);
  // Untrusted bytes: the variant is checked as it is read, and made whole where broken.
  GBytes* bytes = g_bytes_new(at + header.nameSize, header.dataSize);
  // Built as untrusted, so GLib validates the data as it is read. ref_sink takes ownership, and
  // the variant keeps its own reference on `bytes`.
  GVariant* parameters = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("av"), bytes, FALSE));
  g_bytes_unref(bytes);
  // The normal form is a new, well-formed reference that replaces the unchecked variant.
  if (!g_variant_is_normal_form(parameters)) {
    GVariant* normal = g_variant_get_normal_form(parameters);
    g_variant_unref(parameters);
    parameters = normal;
  }
  // The reference now belongs to the caller.
  record->parameters = parameters;
  *used = whole;
  return RecordRead::kRecord;
}

std::string EncodeRecord(guint64 page, const std::string& name, GVariant* parameters, guint32 serial) {
  GBytes* data = g_variant_get_data_as_bytes(parameters);
  gsize dataSize = 0;
  const char* bytes = static_cast<const char*>(g_bytes_get_data(data, &dataSize));
  // The reserved word is written as 0; a serial of 0 marks a plain message.
  RecordHeader header{static_cast<guint32>(name.size()), static_cast<guint32>(dataSize), page, serial, 0};
  std::string record(reinterpret_cast<const char*>(&header), sizeof(header));
  record += name;
  // The data pointer can be null when the serialization is empty, as for an "av" with no children;
  // dataSize is then 0.
  record.append(bytes ? bytes : "", dataSize);
  g_bytes_unref(data);
  return record;
}

}  // namespace korvane::webkit
