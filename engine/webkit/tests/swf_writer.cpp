#include "swf_writer.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace korvane::webkit::testing {

namespace {

// SWF's bit fields: most significant bit first, padded to a byte where a byte-aligned value
// follows.
class Bits {
 public:
  void Put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (used_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> used_);
      used_ = (used_ + 1) % 8;
    }
  }
  void PutSigned(int32_t value, int count) { Put(static_cast<uint32_t>(value) & ((1u << count) - 1), count); }
  void Align() { used_ = 0; }
  void Byte(uint8_t b) {
    Align();
    bytes_.push_back(b);
  }
  void U16(uint16_t v) {
    Byte(static_cast<uint8_t>(v & 0xFF));
    Byte(static_cast<uint8_t>(v >> 8));
  }
  void Rgb(uint32_t rgb) {
    Byte(static_cast<uint8_t>(rgb >> 16));
    Byte(static_cast<uint8_t>(rgb >> 8));
    Byte(static_cast<uint8_t>(rgb));
  }
  // RECT: Nbits, then Xmin, Xmax, Ymin, Ymax in twips.
  void Rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, int nbits = 15) {
    Align();
    Put(static_cast<uint32_t>(nbits), 5);
    for (int32_t v : {xmin, xmax, ymin, ymax}) PutSigned(v, nbits);
    Align();
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;
};

// A tag: its code and length in the short header (lengths under 63).
void Tag(std::string& out, uint16_t code, const std::vector<uint8_t>& body) {
  uint16_t header = static_cast<uint16_t>(code << 6 | body.size());
  out += static_cast<char>(header & 0xFF);
  out += static_cast<char>(header >> 8);
  out.append(body.begin(), body.end());
}

constexpr int kTwips = 20;

}  // namespace

std::string RectangleMovie(uint32_t background, uint32_t fill) {
  std::string tags;
  Bits color;
  color.Rgb(background);
  Tag(tags, 9, color.bytes());  // SetBackgroundColor

  const int x = 100 * kTwips, y = 100 * kTwips, w = 200 * kTwips, h = 150 * kTwips;
  Bits shape;
  shape.U16(1);                           // ShapeId
  shape.Rect(x, x + w, y, y + h);         // ShapeBounds
  shape.Byte(1);                          // one fill style:
  shape.Byte(0x00);                       //   solid,
  shape.Rgb(fill);                        //   this colour
  shape.Byte(0);                          // no line styles
  shape.Byte(0x10);                       // NumFillBits 1, NumLineBits 0
  shape.Put(0, 1);                        // style change record:
  shape.Put(0b00101, 5);                  //   new styles 0, line 0, fill1 1, fill0 0, move to 1
  shape.Put(15, 5);                       //   move bits
  shape.PutSigned(x, 15);
  shape.PutSigned(y, 15);
  shape.Put(1, 1);                        //   fill style 1
  const int32_t edges[4][2] = {{w, 0}, {0, h}, {-w, 0}, {0, -h}};
  for (const auto& edge : edges) {        // straight edges, general lines of 15 bits
    shape.Put(1, 1);
    shape.Put(1, 1);
    shape.Put(15 - 2, 4);
    shape.Put(1, 1);
    shape.PutSigned(edge[0], 15);
    shape.PutSigned(edge[1], 15);
  }
  shape.Put(0, 6);                        // end of shape
  Tag(tags, 2, shape.bytes());            // DefineShape

  Tag(tags, 26, {0x02, 0x01, 0x00, 0x01, 0x00});  // PlaceObject2: character 1 at depth 1
  Tag(tags, 1, {});                                // ShowFrame
  Tag(tags, 0, {});                                // End

  Bits header;
  header.Rect(0, 550 * kTwips, 0, 400 * kTwips);
  header.U16(12 << 8);  // 12 frames a second (8.8 fixed point)
  header.U16(1);        // one frame
  std::string body(header.bytes().begin(), header.bytes().end());
  body += tags;
  uint32_t length = static_cast<uint32_t>(8 + body.size());
  std::string movie = "FWS";
  movie += static_cast<char>(10);
  for (int i = 0; i < 4; ++i) movie += static_cast<char>((length >> (8 * i)) & 0xFF);
  return movie + body;
}

std::string ReadMovie(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace korvane::webkit::testing
