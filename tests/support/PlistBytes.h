// Property-list bytes written by hand, for tests of what readers refuse:
// binary lists from encoded objects, nesting past any bound, NUL inside a
// string or key, in XML and binary form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxtest {

// A binary property list from encoded objects (references and offsets of
// four bytes); object `top` is the root.
std::string Bplist(const std::vector<std::string>& objects, std::uint64_t top = 0);

// Encoded binary objects: a marker with its length (in the low nibble, or
// 0xF and a four-byte integer), strings, containers of references.
std::string BplistSized(int type, std::size_t n);
std::string BplistAscii(const std::string& s);
std::string BplistUtf16(const std::u16string& s);
std::string BplistArray(const std::vector<std::uint32_t>& refs);
std::string BplistDict(std::uint32_t key, std::uint32_t value);
std::string BplistInteger(std::uint8_t value);

// `levels` nested arrays around an integer (levels + 1 levels of values).
std::string DeepXmlPlist(int levels);
std::string DeepBinaryPlist(int levels);

// A one-entry dictionary whose key (or whose string value) holds a NUL.
std::string NulKeyXmlPlist();
std::string NulStringXmlPlist();
std::string NulKeyBinaryPlist();
std::string NulStringBinaryPlist();

}  // namespace vxtest
