// The scan profiles of a scanner model, kept in the profiles container
// "kJDeviceExtras.Profiles" of its product dictionary. So far this holds
// what is answered from a profile key alone: a key is the type letter, "_",
// the product id as four lower-case hexadecimal digits and the profile
// number as four more (P_0a420003).
#pragma once

#include <cstdint>
#include <string>

class ZQProfileDictionary {
 public:
  // The four characters from position 2, read as hexadecimal (an optional
  // "0x", reading stops at the first other character); the low 16 bits, or
  // 0 when nothing could be read.
  static std::uint16_t pidFromProfileKey(const std::string& key);
  // The characters from position 6 on, read the same way.
  static std::uint16_t tagFromProfileKey(const std::string& key);
  // The first character ("" for an empty key).
  static std::string profileTypeFromProfileKey(const std::string& key);
  // The scanner name of a product id: "0x%04x".
  static std::string _keyForPID(std::uint16_t pid);
  // Whether `key` is a key the store selects: 10 characters, the first one
  // of "DPSN", the second "_".
  static bool isSelectableProfileKey(const std::string& key);
};
