// Notifications between processes of one user, over the session bus.
//
// A post is a signal carrying the notification's name and, optionally, its
// user information as a binary property list; it is sent at once and every
// center on the bus (this process's too) hands it to its observers of that
// name on its bus thread. A payload larger than 1 MiB, or one that is not a
// property list, is dropped with a log line, on either side. In-process
// notices stay on vxplat::NotificationCenter.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/PropertyList.h"

namespace vxbus {

inline constexpr std::size_t kMaxNotificationPayload = 1u << 20;

class DistributedNotificationCenter {
 public:
  using Observer = std::function<void(const std::string& name, const std::optional<vxplat::PlistValue>& userInfo)>;

  // A center on a connection of its own to the session bus; null (with
  // `error` set) when the bus is unreachable.
  static std::unique_ptr<DistributedNotificationCenter> Create(std::string* error = nullptr);
  // The process's center, made at first use; null while the bus is
  // unreachable (said once).
  static DistributedNotificationCenter* defaultCenter();

  virtual ~DistributedNotificationCenter() = default;

  // False (with `error` set) when the payload is too large or the signal
  // could not be sent.
  virtual bool post(const std::string& name, const std::optional<vxplat::PlistValue>& userInfo,
                    std::string* error = nullptr) = 0;
  // Observers by name; an id for removeObserver. No observer runs once
  // removeObserver has returned.
  virtual std::uint64_t addObserver(const std::string& name, Observer observer) = 0;
  virtual void removeObserver(std::uint64_t id) = 0;
};

}  // namespace vxbus
