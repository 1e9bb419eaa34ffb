// An in-process bus: services and proxies of one process, called directly
// on the caller's thread, with the unique names, uids and departures of the
// real session bus.
#pragma once

#include <unistd.h>

#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dbus/SessionBus.h"

namespace vxtest {

// Two kinds of lock are used. The bus mutex guards the name map, the call counts, the name counter
// and the caller uid, while a Served's own mutex guards its active and open fields. Handlers run
// with neither held, so a handler may use the bus again. The bus must be owned by a shared_ptr,
// because Serve and Connect hand out shared_from_this().
class FakeSessionBus : public vxbus::Bus, public std::enable_shared_from_this<FakeSessionBus> {
 public:
  struct Served {
    std::mutex mutex;
    std::condition_variable idle;
    // Handlers now running, counted between Enter and Leave.
    int active = 0;
    bool open = true;
    vxbus::ServiceHandlers handlers;
    std::vector<vxbus::Method> methods;
    std::string unique;
  };

  // The uid the next proxies call with.
  void SetCallerUid(std::uint32_t uid) {
    std::lock_guard<std::mutex> lock(mutex_);
    callerUid_ = uid;
  }
  // Calls made on the bus, by method name.
  int Calls(const std::string& method) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A method that was never called gets a fresh entry and reads 0.
    return calls_[method];
  }

  std::unique_ptr<vxbus::Service> Serve(const vxbus::ServiceAddress& address, const std::vector<vxbus::Method>& methods,
                                        vxbus::ServiceHandlers handlers, std::string* error) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = names_.find(address.name);
    // An entry whose service is gone no longer locks, so its name counts as free and is
    // overwritten below.
    if (it != names_.end() && it->second.lock()) {
      if (error) *error = "org.freedesktop.DBus.Error.NameTaken: " + address.name;
      return nullptr;
    }
    auto served = std::make_shared<Served>();
    served->handlers = std::move(handlers);
    served->methods = methods;
    served->unique = ":fake." + std::to_string(next_++);
    names_[address.name] = served;
    return std::make_unique<Service>(shared_from_this(), address.name, served);
  }

  // The method list is ignored here; Call checks names against the list the service was given.
  std::unique_ptr<vxbus::Proxy> Connect(const vxbus::ServiceAddress& address, const std::vector<vxbus::Method>&,
                                        std::string* error) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = names_.find(address.name);
    std::shared_ptr<Served> served = it == names_.end() ? nullptr : it->second.lock();
    if (!served) {
      if (error) *error = "no owner";
      return nullptr;
    }
    // The uid is fixed at this point, so a later SetCallerUid leaves existing proxies as they are.
    return std::make_unique<Proxy>(shared_from_this(), address.name, ":fake." + std::to_string(next_++), callerUid_);
  }

  std::uint32_t OwnUid() const override { return static_cast<std::uint32_t>(::getuid()); }

  // A connection leaves: every service hears of it.
  void Left(const std::string& unique) {
    // Strong references are collected under the lock and used after it is released. A handler that
    // dropped another proxy would come back into Left and lock mutex_ a second time.
    std::vector<std::shared_ptr<Served>> all;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& [name, weak] : names_)
        if (auto s = weak.lock()) all.push_back(s);
    }
    for (auto& s : all)
      if (Enter(*s)) {
        if (s->handlers.peerLeft) s->handlers.peerLeft(unique);
        Leave(*s);
      }
  }

  class Service : public vxbus::Service {
   public:
    Service(std::shared_ptr<FakeSessionBus> bus, std::string name, std::shared_ptr<Served> served)
        : bus_(std::move(bus)), name_(std::move(name)), served_(std::move(served)) {}
    // The order matters: erasing the name stops new lookups, closing turns away calls that already
    // found the service, and the wait lets running handlers finish before their owner goes on. It
    // must not run inside one of this service's own handlers, as active would then never reach 0.
    ~Service() override {
      {
        std::lock_guard<std::mutex> lock(bus_->mutex_);
        bus_->names_.erase(name_);
      }
      std::unique_lock<std::mutex> lock(served_->mutex);
      served_->open = false;
      served_->idle.wait(lock, [&] { return served_->active == 0; });
    }
    std::string UniqueName() const override { return served_->unique; }

   private:
    std::shared_ptr<FakeSessionBus> bus_;
    std::string name_;
    std::shared_ptr<Served> served_;
  };

  class Proxy : public vxbus::Proxy {
   public:
    Proxy(std::shared_ptr<FakeSessionBus> bus, std::string name, std::string unique, std::uint32_t uid)
        : bus_(std::move(bus)), name_(std::move(name)), unique_(std::move(unique)), uid_(uid) {}
    // The peerLeft handlers run on this thread, so their effects are visible as soon as the proxy
    // is destroyed.
    ~Proxy() override { bus_->Left(unique_); }

    vxbus::Reply Call(const std::string& method, const std::string& text, std::chrono::milliseconds timeout) override {
      std::shared_ptr<Served> served;
      {
        std::lock_guard<std::mutex> lock(bus_->mutex_);
        // Counted before the lookup, so calls that find no owner count too.
        ++bus_->calls_[method];
        auto it = bus_->names_.find(name_);
        if (it != bus_->names_.end()) served = it->second.lock();
      }
      if (!served || !FakeSessionBus::Enter(*served))
        return vxbus::Reply::Error("org.freedesktop.DBus.Error.ServiceUnknown", "no owner of " + name_);
      bool known = false;
      for (const auto& m : served->methods) known = known || m.name == method;
      if (!known) {
        FakeSessionBus::Leave(*served);
        return vxbus::Reply::Error("org.freedesktop.DBus.Error.UnknownMethod", method);
      }
      // Shared with the reply callback, which may be kept and run after this call has timed out.
      auto promise = std::make_shared<std::promise<vxbus::Reply>>();
      // A promise takes one value and throws on a second, so later replies are dropped.
      auto once = std::make_shared<std::once_flag>();
      std::future<vxbus::Reply> reply = promise->get_future();
      vxbus::Caller caller{unique_, true, uid_};
      served->handlers.call(method, caller, text, [promise, once](vxbus::Reply r) {
        std::call_once(*once, [&] { promise->set_value(std::move(r)); });
      });
      // Leaving before the wait means a service that replies later does not hold up its own
      // destruction. The timeout starts here, after the handler returned, and does not cut a slow
      // handler short.
      FakeSessionBus::Leave(*served);
      if (reply.wait_for(timeout) != std::future_status::ready)
        return vxbus::Reply::Error("org.freedesktop.DBus.Error.NoReply", "no reply in time");
      return reply.get();
    }
    std::string UniqueName() const override { return unique_; }

   private:
    std::shared_ptr<FakeSessionBus> bus_;
    std::string name_;
    std::string unique_;
    std::uint32_t uid_;
  };

 private:
  static bool Enter(Served& s) {
    // Testing open and counting up under one lock leaves no gap in which the destructor could see
    // 0 active and finish.
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.open) return false;
    ++s.active;
    return true;
  }
  static void Leave(Served& s) {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (--s.active == 0) s.idle.notify_all();
  }

  std::mutex mutex_;
  // Weak, so the map alone does not keep a service alive.
  std::map<std::string, std::weak_ptr<Served>> names_;
  std::map<std::string, int> calls_;
  // Shared by services and proxies: a service served first is ":fake.1" and the next proxy
  // ":fake.2".
  int next_ = 1;
  std::uint32_t callerUid_ = static_cast<std::uint32_t>(::getuid());
};

}  // namespace vxtest
