// Test stand-in for the engine object's role on the bus: it creates one
// dictionary, hands it to every collaborator it makes, destroys them, and at
// its end frees the tree and deletes the dictionary. Also a recording
// collaborator for delivery-order tests.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VarnixExpress/foundation/Collaboration.h"

namespace bustest {

class TestEngine {
 public:
  TestEngine() : m_dict(new cCollaborationDictionary), m_self(std::make_shared<cCollaborator>(m_dict)) {}
  ~TestEngine() {
    m_self.reset();
    while (!m_made.empty()) m_made.pop_back();  // newest first
    m_dict->deleteTree(m_dict->root());
    delete m_dict;
  }
  TestEngine(const TestEngine&) = delete;
  TestEngine& operator=(const TestEngine&) = delete;

  cCollaborationDictionary* dictionary() const { return m_dict; }
  cCollaborator& self() { return *m_self; }

  // Makes a collaborator on the engine's dictionary; the engine owns it.
  template <class T, class... Args>
  T& make(Args&&... args) {
    auto p = std::make_shared<T>(m_dict, std::forward<Args>(args)...);
    m_made.push_back(p);
    return *p;
  }
  // Destroys a collaborator made by make() before the engine ends.
  void destroy(const void* c) {
    for (auto it = m_made.begin(); it != m_made.end(); ++it)
      if (it->get() == c) {
        m_made.erase(it);
        return;
      }
  }

 private:
  cCollaborationDictionary* m_dict;
  std::shared_ptr<cCollaborator> m_self;
  std::vector<std::shared_ptr<void>> m_made;  // type-erased: each deleted as its own type
};

using Log = std::vector<std::string>;

// Records every bus call it receives as "<name> <what> <msg>[ <index>][ = v]".
class Probe : public cCollaborator {
 public:
  Probe(cCollaborationDictionary* dict, std::string name, Log* log) : cCollaborator(dict), m_name(std::move(name)), m_log(log) {}
  virtual ~Probe() = default;

  std::map<std::pair<int, int>, CoValue> values;  // (message, index or -1) -> answer
  bool claimNewPublisher = false;
  CoValue bufferAnswer = 0;
  std::function<void(COLLAB_MSG)> onReceive;
  std::function<void(COLLAB_MSG, int)> onReceiveIndexed;
  std::function<CoValue(CoValue)> validator;

  CoValue CoPublisherGetValue(COLLAB_MSG m) override {
    note("get", m);
    return values[{m, -1}];
  }
  CoValue CoPublisherGetValue(COLLAB_MSG m, int index) override {
    note("get", m, index);
    auto it = values.find({m, index});
    return it != values.end() ? it->second : values[{m, -1}];
  }
  CoValue CoPublisherGetBufferValue(COLLAB_MSG m, IM_BUFFER_TYPE, IM_RESLEVEL, int index) override {
    note("buffer", m, index);
    return bufferAnswer;
  }
  void CoPublisherPutValue(COLLAB_MSG m, CoValue v) override {
    note("put", m, -1, v);
    values[{m, -1}] = v;
  }
  void CoPublisherPutValue(COLLAB_MSG m, CoValue v, int index) override {
    note("put", m, index, v);
    values[{m, index}] = v;
  }
  CoValue CoPublisherValidate(COLLAB_MSG m, CoValue v) override {
    note("validate", m, -1, v);
    return validator ? validator(v) : cCollaborator::CoPublisherValidate(m, v);
  }
  void CoReceiveMessage(COLLAB_MSG m) override {
    note("recv", m);
    if (onReceive) onReceive(m);
  }
  void CoReceiveMessage(COLLAB_MSG m, int index) override {
    note("recv", m, index);
    if (onReceiveIndexed) onReceiveIndexed(m, index);
  }
  bool CoReceiveNewPublisherMessage(COLLAB_MSG m) override {
    note("new", m);
    return claimNewPublisher;
  }
  bool CoReceiveNewPublisherMessage(COLLAB_MSG m, int index) override {
    note("new", m, index);
    return claimNewPublisher;
  }

  const std::string& name() const { return m_name; }

 private:
  void note(const char* what, COLLAB_MSG m, int index = -1, CoValue v = 0, bool hasValue = false) {
    std::string s = m_name + " " + what + " " + std::to_string(static_cast<int>(m));
    if (index >= 0) s += " " + std::to_string(index);
    if (hasValue || std::string(what) == "put" || std::string(what) == "validate") s += " = " + std::to_string(v);
    if (m_log) m_log->push_back(s);
  }

  std::string m_name;
  Log* m_log;
};

}  // namespace bustest
