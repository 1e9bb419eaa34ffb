#include "platform/PlatformException.h"

#include <utility>

namespace vxplat {

PlatformException::PlatformException(std::string name, std::string reason, std::optional<PlistValue> userInfo)
    : name_(std::move(name)),
      reason_(std::move(reason)),
      userInfo_(std::move(userInfo)),
      what_(name_ + ": " + reason_) {}

}  // namespace vxplat
