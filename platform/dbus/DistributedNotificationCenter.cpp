/*
 * Posts named notifications as signals on the D-Bus session bus and hands incoming ones to the
 * observers registered under the same name. Optional user information travels as a binary property
 * list beside a flag that says whether there is any. Posting happens on the caller's thread,
 * delivery on the connection's event loop thread, so the observer map is guarded by a lock. One
 * center is shared by the process through defaultCenter; Create makes separate ones.
 */
#include "platform/dbus/DistributedNotificationCenter.h"

#include <cstdio>
#include <sdbus-c++/sdbus-c++.h>
#include <vector>

namespace vxbus {
namespace {

const char* const kPath = "/org/varnixscan/DistributedNotification";
const char* const kInterface = "org.varnixscan.DistributedNotification";
const char* const kMember = "Posted";

class SdCenter final : public DistributedNotificationCenter {
 public:
  SdCenter() {
    conn_ = sdbus::createSessionBusConnection();
    object_ = sdbus::createObject(*conn_, kPath);
    // The signature means string, boolean, array of bytes. The arguments in post and the reads in
    // Deliver must keep this order.
    object_->registerSignal(kInterface, kMember, "sbay");
    object_->finishRegistration();
    // The rule names no sender, so this signal is taken from any program on the bus. It is added
    // before the loop starts, when the members Deliver uses are already built.
    match_ = conn_->addMatch(std::string("type='signal',interface='") + kInterface + "',member='" + kMember + "'",
                             [this](sdbus::Message& msg) { Deliver(msg); });
    conn_->enterEventLoopAsync();
  }
  ~SdCenter() override {
    // The loop must stop first: Deliver uses mutex_ and observers_, which are declared after conn_
    // and so destroyed before it.
    conn_->leaveEventLoop();
    match_ = {};
    object_.reset();
  }

  bool post(const std::string& name, const std::optional<vxplat::PlistValue>& userInfo, std::string* error) override {
    std::vector<uint8_t> bytes;
    // Without user information the array stays empty and the flag is false, which keeps "none"
    // apart from an empty dictionary.
    if (userInfo) {
      std::string binary = vxplat::ToBinaryPropertyList(*userInfo);
      if (binary.size() > kMaxNotificationPayload) {
        if (error) *error = name + ": the user information is larger than 1 MiB";
        return false;
      }
      bytes.assign(binary.begin(), binary.end());
    }
    try {
      // post never takes mutex_, so an observer may post while delivery holds that lock.
      std::lock_guard<std::mutex> lock(sendMutex_);
      object_->emitSignal(kMember).onInterface(kInterface).withArguments(name, userInfo.has_value(), bytes);
    } catch (const sdbus::Error& e) {
      if (error) *error = name + ": " + e.getMessage();
      return false;
    }
    return true;
  }

  std::uint64_t addObserver(const std::string& name, Observer observer) override {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Ids count up from 1, so 0 is never handed out here.
    observers_[++next_] = {name, std::move(observer)};
    return next_;
  }
  void removeObserver(std::uint64_t id) override {
    // Delivery holds this lock while an observer runs.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    observers_.erase(id);
  }

 private:
  void Deliver(sdbus::Message& msg) {
    std::string name;
    bool hasInfo = false;
    std::vector<uint8_t> bytes;
    try {
      msg >> name >> hasInfo >> bytes;
    } catch (const sdbus::Error& e) {
      std::fprintf(stderr, "varnix: dropped a notification that is not (name, flag, bytes): %s\n",
                   e.getMessage().c_str());
      return;
    }
    std::optional<vxplat::PlistValue> info;
    if (hasInfo) {
      // Checked again on arrival, since other senders are not bound by the limit in post.
      if (bytes.size() > kMaxNotificationPayload) {
        std::fprintf(stderr, "varnix: dropped the notification %s: larger than 1 MiB\n", name.c_str());
        return;
      }
      vxplat::PlistValue value;
      std::string error;
      if (!vxplat::ParsePropertyList(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                     value, &error)) {
        std::fprintf(stderr, "varnix: dropped the notification %s: %s\n", name.c_str(), error.c_str());
        return;
      }
      info = std::move(value);
    }
    // Taken only after parsing, so a large or malformed message does not hold up registration.
    // Observers run under it in order of their ids, and a slow one delays the notifications behind
    // it.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const auto& [id, entry] : observers_)
      if (entry.first == name) entry.second(name, info);
  }

  std::unique_ptr<sdbus::IConnection> conn_;
  std::unique_ptr<sdbus::IObject> object_;
  sdbus::Slot match_;
  std::mutex sendMutex_;
  std::recursive_mutex mutex_;
  std::map<std::uint64_t, std::pair<std::string, Observer>> observers_;
  std::uint64_t next_ = 0;
};

}  // namespace

// Failures to connect or register reach the caller as null with the bus's message, not as an
// exception.
std::unique_ptr<DistributedNotificationCenter> DistributedNotificationCenter::Create(std::string* error) {
  try {
    return std::make_unique<SdCenter>();
  } catch (const sdbus::Error& e) {
    if (error) *error = e.getMessage();
    return nullptr;
  }
}

DistributedNotificationCenter* DistributedNotificationCenter::defaultCenter() {
  static std::mutex m;
  static std::unique_ptr<DistributedNotificationCenter> center;
  static bool said = false;
  std::lock_guard<std::mutex> lock(m);
  // A failed attempt is repeated on the next call, so a bus that appears later is still used,
  // while the failure is printed once. The returned pointer stays owned by `center`; callers must
  // not delete it.
  if (!center) {
    std::string error;
    center = Create(&error);
    if (!center && !said) {
      said = true;
      std::fprintf(stderr, "varnix: no session bus for notifications: %s\n", error.c_str());
    }
  }
  return center.get();
}

}  // namespace vxbus
