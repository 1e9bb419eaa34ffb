/*
 * Keeps a line's pixel type, sample sizes and row length in step with the format requested for it.
 * Each setter stores its field and runs calcDependencies(), which first lets the format replace
 * the type and then derives the sample and row fields from the resulting type. The replacement
 * overwrites m_type, so the type asked for is not remembered. A field written directly reaches the
 * derived ones only at the next setter or calcDependencies() call.
 */
#include "VarnixExpress/transform/TransformMap.h"

#include <cstdint>
#include <limits>

namespace {

// Rows are computed in 64 bits so that an absurd width cannot wrap into a
// small row length; a row longer than an int can hold saturates, and every
// buffer then refuses to size itself for it.
std::int32_t saturate(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Rounds up to a multiple of 4: an RGB row of width 5 has 15 bytes and takes 16, while 16 stays
// 16.
std::int64_t padded(std::int64_t bytes) { return (bytes + 3) / 4 * 4; }

// Row length of a type with a layout, for width w.
std::int64_t rowBytes(int type, std::int64_t w) {
  switch (type) {
    case 0: case 2: case 6: case 7: return 3 * w;
    case 1: return padded(3 * w);
    case 3: case 4: return 4 * w;
    case 5: case 8: case 9: return 6 * w;
    case 11: return 8 * w;
    case 12: case 19: case 20: return w;
    case 13: case 21: return padded(w);
    case 14: return (w + 1) / 2;
    // Rounds the bits up to whole 32-bit words: width 9 is 36 bits, so two words, 8 bytes.
    case 15: return (4 * w + 31) / 32 * 4;
    case 16: case 17: case 18: return 2 * w;
    case 22: case 24: return (w + 7) / 8;
    case 23: case 25: return padded((w + 7) / 8);
    default: return 0;
  }
}

// The kinds of pixel a format keeps while it picks the layout.
enum Kind { kColour, kColour4x16, kGray, kFourBit, kIndexed, kBilevel, kBilevelThreshold, kFixed };

// Type 13 is fixed although it is gray, so a gray type that format 3 or 4 has turned into 13 stays
// 13 under later formats until type() sets another.
Kind kindOf(int type) {
  if (type >= 0 && type <= 9) return kColour;
  if (type == 11) return kColour4x16;
  if (type == 12 || (type >= 16 && type <= 19)) return kGray;
  if (type == 14 || type == 15) return kFourBit;
  if (type == 20 || type == 21) return kIndexed;
  if (type == 22 || type == 23) return kBilevel;
  if (type == 24 || type == 25) return kBilevelThreshold;
  return kFixed;  // 10, 13 and anything without a layout never change
}

}  // namespace

// A null out only asks whether the type has a layout, and a false return leaves out untouched.
// Bytes per pixel is 1 even for the 4-bit and 1-bit types, so row lengths come from rowBytes() and
// not from this table.
bool TransformMapLayoutOf(IMAGE_TYPE type, TransformMapLayout* out) {
  TransformMapLayout l{};
  switch (static_cast<int>(type)) {
    case 0: case 1: case 2: case 6: case 7: l = {3, 8, 24, 3, 1}; break;
    case 3: case 4: l = {4, 8, 32, 4, 1}; break;
    case 5: l = {3, 10, 30, 6, 2}; break;
    case 8: l = {3, 12, 36, 6, 2}; break;
    case 9: l = {3, 16, 48, 6, 2}; break;
    case 11: l = {4, 16, 64, 8, 2}; break;
    case 12: case 13: case 19: case 20: case 21: l = {1, 8, 8, 1, 1}; break;
    case 14: case 15: l = {1, 4, 4, 1, 1}; break;
    case 16: l = {1, 10, 10, 2, 2}; break;
    case 17: l = {1, 12, 12, 2, 2}; break;
    case 18: l = {1, 16, 16, 2, 2}; break;
    case 22: case 23: case 24: case 25: l = {1, 1, 1, 1, 1}; break;
    default: return false;
  }
  if (out) *out = l;
  return true;
}

// Format 1 forces nothing, so type 12 stands and the call gives one 8-bit sample per pixel; the
// row length is 0 until a width is set.
TransformMap::TransformMap()
    : m_type(static_cast<IMAGE_TYPE>(12)),
      m_format(static_cast<IMAGE_FORMAT>(1)),
      m_samplesPerPixel(0),
      m_bitsPerSample(0),
      m_bitsPerPixel(0),
      m_width(0),
      m_height(0),
      m_xRes(0),
      m_yRes(0),
      m_resLevel(FullRes),
      m_value1(0),
      m_value2(0),
      m_bytesPerPixel(0),
      m_bytesPerRow(0),
      m_bytesPerSample(0),
      m_scaled(0),
      m_flag2(1),
      m_scale(1.0),
      m_palette(nullptr) {
  calcDependencies();
}

void TransformMap::type(IMAGE_TYPE t) {
  m_type = t;
  calcDependencies();
}

void TransformMap::format(IMAGE_FORMAT f) {
  m_format = f;
  calcDependencies();
}

void TransformMap::width(int w) {
  m_width = w;
  calcDependencies();
}

void TransformMap::height(int h) {
  m_height = h;
  calcDependencies();
}

// Each type a format forces maps to itself under that format (0 becomes 9 under format 2, and 9
// stays 9), so every setter can run this again. A new format starts from the forced type: 11
// becomes 4 under format 3, and format 2 then gives 9, not 11.
void TransformMap::calcTypeFromFormat() {
  const int f = static_cast<int>(m_format);
  const int t = static_cast<int>(m_type);
  const Kind k = kindOf(t);
  if (k == kFixed) return;
  int n = t;
  switch (f) {
    case 2:
      switch (k) {
        case kColour: n = (t == 3) ? 3 : 9; break;
        case kColour4x16: n = 11; break;
        case kGray: n = 18; break;
        case kFourBit: n = 14; break;
        // Format 2 keeps 21 and its padded rows, where formats 8 and 10 turn it into 20.
        case kIndexed: n = (t == 21) ? 21 : 20; break;
        case kBilevel: n = 22; break;
        case kBilevelThreshold: n = 24; break;
        default: break;
      }
      break;
    case 3:
      switch (k) {
        case kColour: case kColour4x16: n = 4; break;
        case kGray: n = 13; break;
        case kFourBit: n = 15; break;
        case kIndexed: n = 21; break;
        case kBilevel: n = 23; break;
        case kBilevelThreshold: n = 24; break;
        default: break;
      }
      break;
    case 4:
      switch (k) {
        case kColour: case kColour4x16: n = 1; break;
        case kGray: n = 13; break;
        case kFourBit: n = 15; break;
        case kIndexed: n = 21; break;
        case kBilevel: n = 23; break;
        case kBilevelThreshold: n = 25; break;
        default: break;
      }
      break;
    case 5: case 6: case 7:
      switch (k) {
        case kColour: case kColour4x16: n = 0; break;
        case kGray: n = 12; break;
        case kFourBit: n = 14; break;
        case kIndexed: n = 20; break;
        case kBilevel: n = 22; break;
        case kBilevelThreshold: n = 24; break;
        default: break;
      }
      break;
    case 8: case 10:
      switch (k) {
        case kColour: n = 9; break;
        case kColour4x16: n = 11; break;
        case kGray: n = 18; break;
        case kFourBit: n = 14; break;
        case kIndexed: n = 20; break;
        case kBilevel: n = 22; break;
        case kBilevelThreshold: n = 24; break;
        default: break;
      }
      break;
    case 9:
      switch (k) {
        // Indexed types become RGB here, so a row of width 100 grows from 100 to 300 bytes.
        case kColour: case kColour4x16: case kIndexed: n = 0; break;
        case kGray: case kFourBit: case kBilevel: case kBilevelThreshold: n = 12; break;
        default: break;
      }
      break;
    default:
      break;  // formats 0, 1 and above 10 force nothing
  }
  m_type = static_cast<IMAGE_TYPE>(n);
}

void TransformMap::calcDependencies() {
  calcTypeFromFormat();
  TransformMapLayout l;
  if (!TransformMapLayoutOf(m_type, &l)) return;  // no layout: fields stay
  m_samplesPerPixel = l.samples;
  m_bitsPerSample = l.bitsPerSample;
  m_bitsPerPixel = l.bitsPerPixel;
  m_bytesPerPixel = l.bytesPerPixel;
  m_bytesPerSample = l.bytesPerSample;
  // Width 800000000 in RGB needs 2400000000 bytes, which saturate() holds at 2147483647.
  m_bytesPerRow = saturate(rowBytes(static_cast<int>(m_type), m_width));
}

// Subtracts the pixel bytes from the stored row length, which must therefore be current. Type 1 at
// width 5 gives 16 - 15 = 1, and type 23 at width 33 gives 8 - 5 = 3.
std::int16_t TransformMap::endRowPadBytes() const {
  const std::int64_t w = m_width;
  const int t = static_cast<int>(m_type);
  std::int64_t pixels = 0;
  if ((t >= 0 && t <= 9) || t == 11 || (t >= 16 && t <= 18)) {
    pixels = static_cast<std::int64_t>(m_bytesPerPixel) * w;
  } else if (t == 12 || t == 13 || (t >= 19 && t <= 21)) {
    pixels = w;
  } else if (t == 14 || t == 15) {
    pixels = w / 2;
  } else if (t >= 22 && t <= 25) {
    pixels = (w + 7) / 8;
  }
  return static_cast<std::int16_t>(m_bytesPerRow - pixels);
}

// Maps that differ only in resolution, scale or palette compare equal.
bool TransformMap::operator==(const TransformMap& other) const {
  return m_type == other.m_type && m_format == other.m_format && m_width == other.m_width &&
         m_height == other.m_height;
}
