// A named exception in the manner of the desktop platform: a name that says
// what kind of fault it is, a reason for people, and optional user
// information (a property-list value, usually a dictionary).
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "platform/PropertyList.h"

namespace vxplat {

class PlatformException : public std::exception {
 public:
  PlatformException(std::string name, std::string reason, std::optional<PlistValue> userInfo = std::nullopt);

  const std::string& name() const { return name_; }
  const std::string& reason() const { return reason_; }
  const std::optional<PlistValue>& userInfo() const { return userInfo_; }

  // "<name>: <reason>".
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string name_;
  std::string reason_;
  std::optional<PlistValue> userInfo_;
  std::string what_;
};

}  // namespace vxplat
