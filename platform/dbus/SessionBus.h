// Named services between processes of one user, over the session bus.
//
// A service owns a well-known name on a connection of its own (no queueing,
// no replacing: the name is held by one process at a time) and serves one
// object whose methods take at most one text and answer nothing, a boolean
// or a text. It learns who calls (the caller's unique name and uid) and when
// a connection leaves the bus. A proxy calls such a service from a
// connection of its own.
//
// The interfaces are abstract so that callers can be tested against an
// in-process bus; `SessionBus()` is the real one.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vxbus {

enum class ReplyKind { Nothing, Boolean, Text };

struct Method {
  std::string name;
  bool takesText = false;
  ReplyKind reply = ReplyKind::Nothing;
};

struct Caller {
  std::string uniqueName;
  bool uidKnown = false;
  std::uint32_t uid = 0;
};

// An answer, or an error (a bus error name and message).
struct Reply {
  ReplyKind kind = ReplyKind::Nothing;
  bool boolean = false;
  std::string text;
  std::string errorName;
  std::string errorMessage;

  bool failed() const { return !errorName.empty(); }
  static Reply Done() { return {}; }
  static Reply Bool(bool b) {
    Reply r;
    r.kind = ReplyKind::Boolean;
    r.boolean = b;
    return r;
  }
  static Reply Text(std::string t) {
    Reply r;
    r.kind = ReplyKind::Text;
    r.text = std::move(t);
    return r;
  }
  static Reply Error(std::string name, std::string message) {
    Reply r;
    r.errorName = std::move(name);
    r.errorMessage = std::move(message);
    return r;
  }
};

// Sends the answer of one call; called once, from any thread. Calling it
// after the service is gone does nothing.
using Responder = std::function<void(Reply)>;

struct ServiceHandlers {
  // One call of a method of the table (arguments already checked against
  // it). Runs on the service's bus thread; it may answer later.
  std::function<void(const std::string& method, const Caller& caller, const std::string& text, Responder answer)> call;
  // A connection (by unique name) left the bus.
  std::function<void(const std::string& uniqueName)> peerLeft;
};

struct ServiceAddress {
  std::string name;       // well-known bus name
  std::string path;       // object path
  std::string interface;  // interface of the methods
};

class Service {
 public:
  virtual ~Service() = default;  // no handler runs once this returns; the name is released
  virtual std::string UniqueName() const = 0;
};

class Proxy {
 public:
  virtual ~Proxy() = default;
  // Calls a method of the table given at connection; `text` only for one
  // that takes a text. Safe from several threads at once.
  virtual Reply Call(const std::string& method, const std::string& text, std::chrono::milliseconds timeout) = 0;
  // The unique name of the proxy's own connection.
  virtual std::string UniqueName() const = 0;
};

class Bus {
 public:
  virtual ~Bus() = default;
  // Owns `address.name` on a new connection and serves the methods there.
  // Null (with `error` set) when the name is taken or the bus unreachable.
  virtual std::unique_ptr<Service> Serve(const ServiceAddress& address, const std::vector<Method>& methods,
                                         ServiceHandlers handlers, std::string* error) = 0;
  // A proxy of the service on a new connection; null when no one owns the
  // name (or the bus is unreachable; `error` says which).
  virtual std::unique_ptr<Proxy> Connect(const ServiceAddress& address, const std::vector<Method>& methods,
                                         std::string* error) = 0;
  // The uid services accept calls from: this process's.
  virtual std::uint32_t OwnUid() const = 0;
};

// The user's session bus (DBUS_SESSION_BUS_ADDRESS), shared by the process.
std::shared_ptr<Bus> SessionBus();

}  // namespace vxbus
