#include "platform/dbus/SessionBus.h"

#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <sdbus-c++/sdbus-c++.h>

namespace vxbus {
namespace {

const char* const kDaemonName = "org.freedesktop.DBus";
const char* const kDaemonPath = "/org/freedesktop/DBus";

const char* Signature(ReplyKind kind) {
  switch (kind) {
    case ReplyKind::Boolean:
      return "b";
    case ReplyKind::Text:
      return "s";
    case ReplyKind::Nothing:
      break;
  }
  return "";
}

// Whether responders may still answer: cleared before the service's
// connection goes, so a late answer is dropped instead of sent on a closed
// connection. The lock is never held across a bus call: the bus library
// holds its own connection lock while a handler runs on the bus thread, so
// an answer sent under this lock from another thread could deadlock with a
// handler answering on the bus thread. Instead the gate counts answers in
// flight, and closing waits for them.
struct Gate {
  std::mutex mutex;
  std::condition_variable idle;
  bool open = true;
  int sending = 0;

  bool Enter() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!open) return false;
    ++sending;
    return true;
  }
  void Leave() {
    std::lock_guard<std::mutex> lock(mutex);
    if (--sending == 0) idle.notify_all();
  }
  void Close() {
    std::unique_lock<std::mutex> lock(mutex);
    open = false;
    idle.wait(lock, [this] { return sending == 0; });
  }
};

class SdService final : public Service {
 public:
  SdService(const ServiceAddress& address, const std::vector<Method>& methods, ServiceHandlers handlers)
      : address_(address), handlers_(std::move(handlers)), gate_(std::make_shared<Gate>()) {
    conn_ = sdbus::createSessionBusConnection();
    object_ = sdbus::createObject(*conn_, address.path);
    for (const Method& m : methods)
      object_->registerMethod(address.interface, m.name, m.takesText ? "s" : "", Signature(m.reply),
                              [this, m](sdbus::MethodCall call) { Dispatch(m, std::move(call)); });
    object_->finishRegistration();
    daemon_ = sdbus::createProxy(*conn_, kDaemonName, kDaemonPath);
    daemon_->uponSignal("NameOwnerChanged")
        .onInterface(kDaemonName)
        .call([this](const std::string& name, const std::string&, const std::string& newOwner) {
          if (name.empty() || name[0] != ':' || !newOwner.empty()) return;
          uids_.erase(name);
          if (handlers_.peerLeft) handlers_.peerLeft(name);
        });
    daemon_->finishRegistration();
    unique_ = conn_->getUniqueName();
    conn_->requestName(address.name);  // throws when the name is taken
    conn_->enterEventLoopAsync();
  }

  ~SdService() override {
    gate_->Close();
    conn_->leaveEventLoop();
    object_.reset();
    daemon_.reset();
    try {
      conn_->releaseName(address_.name);
    } catch (const sdbus::Error&) {
      // Closing the connection releases it as well.
    }
    conn_.reset();
  }

  std::string UniqueName() const override { return unique_; }

 private:
  void Dispatch(const Method& m, sdbus::MethodCall call) {
    std::string text;
    Caller caller;
    try {
      if (m.takesText) call >> text;
      caller.uniqueName = call.getSender();
      caller.uidKnown = Uid(caller.uniqueName, &caller.uid);
    } catch (const sdbus::Error& e) {
      call.createErrorReply(e).send();
      return;
    }
    // The call keeps a pointer into its connection, so an answer that
    // outlives the service keeps the connection (closed to answers) alive
    // until the call is let go; the call goes first.
    struct Pending {
      std::shared_ptr<sdbus::IConnection> conn;
      sdbus::MethodCall call;
    };
    auto pending = std::make_shared<Pending>(Pending{conn_, std::move(call)});
    std::shared_ptr<Gate> gate = gate_;
    ReplyKind kind = m.reply;
    Responder answer = [gate, pending, kind](Reply r) {
      const sdbus::MethodCall& call = pending->call;
      if (!gate->Enter()) return;
      struct Leaving {
        Gate& gate;
        ~Leaving() { gate.Leave(); }
      } leaving{*gate};
      try {
        if (r.failed()) {
          call.createErrorReply(sdbus::Error(r.errorName, r.errorMessage)).send();
          return;
        }
        sdbus::MethodReply reply = call.createReply();
        if (kind == ReplyKind::Boolean) reply << r.boolean;
        if (kind == ReplyKind::Text) reply << r.text;
        reply.send();
      } catch (const sdbus::Error&) {
        // The caller is gone; nothing to answer.
      }
    };
    handlers_.call(m.name, caller, text, std::move(answer));
  }

  // The caller's uid, asked of the bus once per connection.
  bool Uid(const std::string& sender, std::uint32_t* uid) {
    auto it = uids_.find(sender);
    if (it != uids_.end()) {
      *uid = it->second;
      return true;
    }
    try {
      std::uint32_t value = 0;
      daemon_->callMethod("GetConnectionUnixUser").onInterface(kDaemonName).withArguments(sender).storeResultsTo(value);
      uids_[sender] = value;
      *uid = value;
      return true;
    } catch (const sdbus::Error&) {
      return false;
    }
  }

  ServiceAddress address_;
  ServiceHandlers handlers_;
  std::shared_ptr<Gate> gate_;
  std::shared_ptr<sdbus::IConnection> conn_;
  std::unique_ptr<sdbus::IObject> object_;
  std::unique_ptr<sdbus::IProxy> daemon_;
  std::map<std::string, std::uint32_t> uids_;  // bus thread only
  std::string unique_;
};

class SdProxy final : public Proxy {
 public:
  SdProxy(const ServiceAddress& address, const std::vector<Method>& methods) : address_(address) {
    for (const Method& m : methods) methods_[m.name] = m;
    conn_ = sdbus::createSessionBusConnection();
    target_ = sdbus::createProxy(*conn_, address.name, address.path);
    unique_ = conn_->getUniqueName();
  }
  ~SdProxy() override {
    if (looping_) conn_->leaveEventLoop();
    target_.reset();
    conn_.reset();
  }

  // Whether the name has an owner now; starts the connection's loop (which
  // receives the replies of calls from several threads) when it has.
  bool Start() {
    bool owned = false;
    auto daemon = sdbus::createProxy(*conn_, kDaemonName, kDaemonPath);
    daemon->callMethod("NameHasOwner").onInterface(kDaemonName).withArguments(address_.name).storeResultsTo(owned);
    if (!owned) return false;
    conn_->enterEventLoopAsync();
    looping_ = true;
    return true;
  }

  Reply Call(const std::string& method, const std::string& text, std::chrono::milliseconds timeout) override {
    auto it = methods_.find(method);
    if (it == methods_.end()) return Reply::Error("org.freedesktop.DBus.Error.UnknownMethod", method);
    try {
      sdbus::MethodCall call = target_->createMethodCall(address_.interface, method);
      if (it->second.takesText) call << text;
      auto usec = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
      sdbus::MethodReply reply = target_->callMethod(call, static_cast<std::uint64_t>(usec));
      Reply r;
      r.kind = it->second.reply;
      if (r.kind == ReplyKind::Boolean) reply >> r.boolean;
      if (r.kind == ReplyKind::Text) reply >> r.text;
      return r;
    } catch (const sdbus::Error& e) {
      return Reply::Error(e.getName().empty() ? "org.varnixexpress.Error.Failed" : e.getName(), e.getMessage());
    }
  }

  std::string UniqueName() const override { return unique_; }

 private:
  ServiceAddress address_;
  std::map<std::string, Method> methods_;
  std::unique_ptr<sdbus::IConnection> conn_;
  std::unique_ptr<sdbus::IProxy> target_;
  std::string unique_;
  bool looping_ = false;
};

class SdBus final : public Bus {
 public:
  std::unique_ptr<Service> Serve(const ServiceAddress& address, const std::vector<Method>& methods,
                                 ServiceHandlers handlers, std::string* error) override {
    try {
      return std::make_unique<SdService>(address, methods, std::move(handlers));
    } catch (const sdbus::Error& e) {
      if (error) *error = e.getName() + ": " + e.getMessage();
      return nullptr;
    }
  }
  std::unique_ptr<Proxy> Connect(const ServiceAddress& address, const std::vector<Method>& methods,
                                 std::string* error) override {
    try {
      auto proxy = std::make_unique<SdProxy>(address, methods);
      if (!proxy->Start()) {
        if (error) *error = "no owner of " + address.name;
        return nullptr;
      }
      return proxy;
    } catch (const sdbus::Error& e) {
      if (error) *error = e.getName() + ": " + e.getMessage();
      return nullptr;
    }
  }
  std::uint32_t OwnUid() const override { return static_cast<std::uint32_t>(::getuid()); }
};

}  // namespace

std::shared_ptr<Bus> SessionBus() {
  static std::shared_ptr<Bus> bus = std::make_shared<SdBus>();
  return bus;
}

}  // namespace vxbus
