#include "framework/profile/ZQProfileDictionary.h"

#include <cctype>
#include <cstdio>
#include <limits>

namespace {

// Reads hexadecimal digits as the platform's string scanner does: leading
// blanks skipped, an optional "0x", then digits up to the first other
// character; a value too large for 32 bits reads as the largest one.
std::uint16_t scanHex(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) i += 2;
  std::uint64_t value = 0;
  bool any = false;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
    any = true;
    const char c = text[i];
    const unsigned digit = std::isdigit(static_cast<unsigned char>(c)) ? unsigned(c - '0')
                                                                        : unsigned(std::tolower(c) - 'a' + 10);
    value = value * 16 + digit;
    if (value > std::numeric_limits<std::uint32_t>::max()) value = std::numeric_limits<std::uint32_t>::max();
  }
  return any ? std::uint16_t(value & 0xFFFF) : 0;
}

}  // namespace

std::uint16_t ZQProfileDictionary::pidFromProfileKey(const std::string& key) {
  return key.size() > 2 ? scanHex(key.substr(2, 4)) : 0;
}

std::uint16_t ZQProfileDictionary::tagFromProfileKey(const std::string& key) {
  return key.size() > 6 ? scanHex(key.substr(6)) : 0;
}

std::string ZQProfileDictionary::profileTypeFromProfileKey(const std::string& key) { return key.substr(0, 1); }

std::string ZQProfileDictionary::_keyForPID(std::uint16_t pid) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", unsigned(pid));
  return text;
}

bool ZQProfileDictionary::isSelectableProfileKey(const std::string& key) {
  return key.size() == 10 && std::string("DPSN").find(key[0]) != std::string::npos && key[1] == '_';
}
