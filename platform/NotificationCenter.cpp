#include "platform/NotificationCenter.h"

#include <algorithm>

namespace vxplat {

namespace {

std::optional<std::int64_t> numberOf(const std::any& value) {
  if (const auto* v = std::any_cast<std::int64_t>(&value)) return *v;
  if (const auto* v = std::any_cast<std::int32_t>(&value)) return *v;
  if (const auto* v = std::any_cast<PlistValue>(&value)) {
    if (v->isNumber()) return v->integer();
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> Notification::objectNumber() const { return numberOf(object); }

std::optional<std::int64_t> Notification::userInfoNumber() const {
  if (userInfo && userInfo->isNumber()) return userInfo->integer();
  return std::nullopt;
}

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never destroyed: observers may still remove themselves at exit.
  static NotificationCenter* center = new NotificationCenter();
  return *center;
}

NotificationCenter::ObserverId NotificationCenter::AddObserver(const void* observer, std::string name,
                                                               Handler handler, const void* sender) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto e = std::make_shared<Entry>();
  e->id = m_nextId++;
  e->observer = observer;
  e->name = std::move(name);
  e->sender = sender;
  e->handler = std::move(handler);
  m_entries.push_back(e);
  return e->id;
}

void NotificationCenter::RemoveObserver(ObserverId id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& e : m_entries)
    if (e->id == id) e->removed = true;
  std::erase_if(m_entries, [](const std::shared_ptr<Entry>& e) { return e->removed; });
}

void NotificationCenter::RemoveObserver(const void* observer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& e : m_entries)
    if (e->observer == observer) e->removed = true;
  std::erase_if(m_entries, [](const std::shared_ptr<Entry>& e) { return e->removed; });
}

void NotificationCenter::Post(const Notification& note) {
  std::vector<std::shared_ptr<Entry>> targets;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& e : m_entries) {
      if (!e->name.empty() && e->name != note.name) continue;
      if (e->sender && e->sender != note.sender) continue;
      targets.push_back(e);
    }
  }
  for (const auto& e : targets) {
    bool removed;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      removed = e->removed;
    }
    if (!removed) e->handler(note);
  }
}

void NotificationCenter::Post(std::string name, std::any object, std::optional<PlistValue> userInfo,
                              const void* sender) {
  Notification note;
  note.name = std::move(name);
  note.object = std::move(object);
  note.userInfo = std::move(userInfo);
  note.sender = sender;
  Post(note);
}

std::size_t NotificationCenter::ObserverCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_entries.size();
}

void NotificationCenter::RemoveAllObservers() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& e : m_entries) e->removed = true;
  m_entries.clear();
}

}  // namespace vxplat
