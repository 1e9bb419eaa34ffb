// An in-process notification centre in the manner of the desktop platform's
// default centre: a poster names a notification and adds an object and a
// user-info value; every observer registered for that name (and, when it
// asked for one, for that sender) is called at once, on the posting thread,
// in the order the observers were added.
//
// The object is any value (a number, an image pointer, ...; empty = nil). The
// user info is a property-list value or nil. Numbers travel as std::int64_t.
//
// Observers may post, add and remove observers from inside their handler: a
// post calls the observers registered when it began, minus those removed
// meanwhile. The centre is safe to use from several threads; handlers are
// never called with its lock held.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/PropertyList.h"

namespace vxplat {

struct Notification {
  std::string name;
  std::any object;                     // empty: nil
  std::optional<PlistValue> userInfo;  // nullopt: nil
  const void* sender = nullptr;        // the poster's identity, for sender-filtered observers

  // The object or the user info read as a number (an integer, or an
  // integer/real property-list value); nullopt when it is none.
  std::optional<std::int64_t> objectNumber() const;
  std::optional<std::int64_t> userInfoNumber() const;
  // The object as a pointer of type T, null when it holds anything else.
  template <typename T>
  T* objectAs() const {
    if (auto* p = std::any_cast<T*>(&object)) return *p;
    return nullptr;
  }
};

class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;
  using ObserverId = std::uint64_t;

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  // The process-wide default centre (made on first use, never destroyed).
  static NotificationCenter& defaultCenter();

  // Registers `handler` for `name` on behalf of `observer` (an identity used
  // by RemoveObserver). With a sender, only notifications posted by that
  // sender reach it; null means from any sender. An empty name observes every
  // notification.
  ObserverId AddObserver(const void* observer, std::string name, Handler handler, const void* sender = nullptr);
  // Removes one registration, or every registration of an observer.
  void RemoveObserver(ObserverId id);
  void RemoveObserver(const void* observer);

  void Post(const Notification& note);
  void Post(std::string name, std::any object = {}, std::optional<PlistValue> userInfo = std::nullopt,
            const void* sender = nullptr);

  std::size_t ObserverCount() const;
  // Removes every observer (for tests).
  void RemoveAllObservers();

 private:
  struct Entry {
    ObserverId id;
    const void* observer;
    std::string name;
    const void* sender;
    Handler handler;
    bool removed = false;
  };
  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<Entry>> m_entries;
  ObserverId m_nextId = 1;
};

}  // namespace vxplat
