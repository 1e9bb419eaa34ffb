/*
 * Builds property lists byte by byte, so that tests can have deep nesting and zero bytes inside
 * keys and strings. The small encoders each return one binary object, and Bplist joins them into a
 * whole file. Objects refer to each other by index in the list given to Bplist, in four bytes,
 * which must agree with the width in its trailer.
 */
#include "tests/support/PlistBytes.h"

namespace vxtest {
namespace {

std::string bigEndian(std::uint64_t v, int size) {
  std::string out;
  for (int i = size - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

const char kXmlHead[] = "<?xml version=\"1.0\"?><plist version=\"1.0\">";

}  // namespace

std::string Bplist(const std::vector<std::string>& objects, std::uint64_t top) {
  std::string out = "bplist00";
  std::vector<std::uint64_t> offsets;
  for (const std::string& o : objects) {
    // Offsets count from the start of the file, so the first object lies at 8, after the header.
    offsets.push_back(out.size());
    out += o;
  }
  const std::uint64_t table = out.size();
  for (std::uint64_t off : offsets) out += bigEndian(off, 4);
  // The 32-byte trailer: six zero bytes, the offset and reference widths, then object count, top
  // index and table position.
  out += std::string(6, '\0') + '\x04' + '\x04' + bigEndian(objects.size(), 8) + bigEndian(top, 8) +
         bigEndian(table, 8);
  return out;
}

std::string BplistSized(int type, std::size_t n) {
  // Type 5 with length 3 gives 0x53. Low bits of 15 mark a separate count, so 15 itself already
  // needs the long form.
  if (n < 15) return std::string(1, static_cast<char>(type << 4 | static_cast<int>(n)));
  return std::string(1, static_cast<char>(type << 4 | 0xF)) + '\x12' + bigEndian(n, 4);
}

std::string BplistAscii(const std::string& s) { return BplistSized(5, s.size()) + s; }

std::string BplistUtf16(const std::u16string& s) {
  // The count is in 16-bit units, not bytes.
  std::string out = BplistSized(6, s.size());
  for (char16_t c : s) out += bigEndian(c, 2);
  return out;
}

std::string BplistArray(const std::vector<std::uint32_t>& refs) {
  std::string out = BplistSized(0xA, refs.size());
  for (std::uint32_t r : refs) out += bigEndian(r, 4);
  return out;
}

std::string BplistDict(std::uint32_t key, std::uint32_t value) {
  return BplistSized(0xD, 1) + bigEndian(key, 4) + bigEndian(value, 4);
}

std::string BplistInteger(std::uint8_t value) { return std::string(1, '\x10') + static_cast<char>(value); }

std::string DeepXmlPlist(int levels) {
  std::string s = "<plist version=\"1.0\">";
  // Each level adds 15 characters, 7 to open and 8 to close.
  s.reserve(static_cast<std::size_t>(levels) * 15 + 64);
  for (int i = 0; i < levels; ++i) s += "<array>";
  s += "<integer>7</integer>";
  for (int i = 0; i < levels; ++i) s += "</array>";
  return s + "</plist>";
}

std::string DeepBinaryPlist(int levels) {
  std::vector<std::string> objects;
  // Each array holds only the next object: for two levels, 0 refers to 1 and 1 to the integer at
  // 2.
  for (int i = 0; i < levels; ++i) objects.push_back(BplistArray({static_cast<std::uint32_t>(i + 1)}));
  objects.push_back(BplistInteger(7));
  return Bplist(objects);
}

std::string NulKeyXmlPlist() {
  static const char body[] = "<dict><key>a\0b</key><string>xy</string></dict></plist>";
  // sizeof keeps the text past the inner zero byte; the 1 taken off is the literal's terminator.
  return kXmlHead + std::string(body, sizeof body - 1);
}

std::string NulStringXmlPlist() {
  static const char body[] = "<dict><key>a</key><string>x\0y</string></dict></plist>";
  return kXmlHead + std::string(body, sizeof body - 1);
}

std::string NulKeyBinaryPlist() {
  return Bplist({BplistDict(1, 2), BplistAscii(std::string("a\0b", 3)), BplistInteger(1)});
}

std::string NulStringBinaryPlist() {
  return Bplist({BplistDict(1, 2), BplistAscii("k"), BplistAscii(std::string("x\0y", 3))});
}

}  // namespace vxtest
