#include "VarnixExpress/foundation/Collaboration.h"

#include <cmath>
#include <limits>

// ---------------------------------------------------------------------------
// Fixed point

double FixToDouble(std::int32_t v) { return v / 65536.0; }

float FixToFloat(std::int32_t v) { return static_cast<float>(v / 65536.0); }

std::int32_t DoubleToFix(double d) {
  static const double kMax = 0x7FFFFFFF / 65536.0;  // 32767.99998474121
  static const double kMin = -32768.0;
  if (d > kMax) return 0x7FFFFFFF;
  if (d < kMin) return std::numeric_limits<std::int32_t>::min();
  if (std::isnan(d)) return 0;
  return static_cast<std::int32_t>(d * 65536.0);
}

namespace {

// Truncation toward zero that saturates at the ends of the 32-bit range.
std::int32_t saturatingTruncate(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(x);
}

std::int32_t low32(CoValue v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uintptr_t>(v))); }

}  // namespace

std::int32_t FloatToFix(float f) {
  // f * 65536 is exact in single precision; the half is added in double.
  const double scaled = static_cast<double>(f * 65536.0f);
  if (f >= 0) return saturatingTruncate(scaled + 0.5);
  return saturatingTruncate(scaled - 0.5);
}

// ---------------------------------------------------------------------------
// Process-wide holder

cCollaborationDictionary* cCollabHelper::s_pCollabDict = nullptr;

void cCollabHelper::SetCollabDict(cCollaborationDictionary* dict) { s_pCollabDict = dict; }

cCollaborationDictionary* cCollabHelper::GetCollabDict() { return s_pCollabDict; }

// ---------------------------------------------------------------------------
// Iterators

cCollaborator* cPublisherIterator::find(int index) {
  while (m_next) {
    cPublisherEntry* e = m_next;
    m_next = e->next;
    if (e->index == index) return e->collaborator;
  }
  return nullptr;
}

cSubscriberIterator::cSubscriberIterator(cBBSnode* node)
    : m_node(node), m_next(node ? node->subscribers : nullptr), m_current(m_next) {
  if (m_node) ++m_node->walks;
}

cSubscriberIterator::~cSubscriberIterator() {
  if (!m_node) return;
  if (--m_node->walks > 0 || !m_node->hasDead) return;
  // The last walk over the node sweeps the entries withdrawn meanwhile.
  m_node->hasDead = 0;
  cSubscriberEntry* e = m_node->subscribers;
  while (e) {
    cSubscriberEntry* next = e->next;
    if (e->dead) {
      if (e->prev) e->prev->next = e->next;
      else m_node->subscribers = e->next;
      if (e->next) e->next->prev = e->prev;
      delete e;
    }
    e = next;
  }
}

// ---------------------------------------------------------------------------
// Dictionary

cCollaborationDictionary::cCollaborationDictionary() : m_dense(kDenseSize, nullptr) {}

cCollaborationDictionary::~cCollaborationDictionary() { deleteTree(m_root); }

cBBSnode* cCollaborationDictionary::searchTree(COLLAB_MSG m) const {
  cBBSnode* n = m_root;
  while (n && n->key != m) n = (n->key > m) ? n->lower : n->higher;
  return n;
}

cBBSnode* cCollaborationDictionary::add(COLLAB_MSG m) {
  if (cBBSnode* found = search(m)) return found;
  cBBSnode* node = new cBBSnode{m, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0};
  if (!m_root) {
    m_root = node;
  } else {
    cBBSnode* parent = m_root;
    for (;;) {
      cBBSnode*& child = (m <= parent->key) ? parent->lower : parent->higher;
      if (!child) {
        child = node;
        break;
      }
      parent = child;
    }
  }
  const std::uint32_t off = static_cast<std::uint32_t>(m) - static_cast<std::uint32_t>(kDenseBase);
  if (off < kDenseSize) m_dense[off] = node;
  ++m_nodeCount;
  return node;
}

void cCollaborationDictionary::publish(cCollaborator* c, COLLAB_MSG m) { add(m)->publisher = c; }

void cCollaborationDictionary::publish(cCollaborator* c, COLLAB_MSG m, int index) {
  cBBSnode* node = add(m);
  cPublisherEntry* e = new cPublisherEntry{c, index, nullptr, node->publishers};
  if (node->publishers) node->publishers->prev = e;
  node->publishers = e;
}

void cCollaborationDictionary::unPublish(cCollaborator* c, COLLAB_MSG m) {
  cBBSnode* node = search(m);
  if (node && node->publisher == c) node->publisher = nullptr;
}

namespace {

// Unlinks and frees the publisher entries of c (with the given index, or any
// index when anyIndex is set).
void removePublishers(cBBSnode* node, cCollaborator* c, bool anyIndex, int index) {
  cPublisherEntry* e = node->publishers;
  while (e) {
    cPublisherEntry* next = e->next;
    if (e->collaborator == c && (anyIndex || e->index == index)) {
      if (e->prev) e->prev->next = e->next;
      else node->publishers = e->next;
      if (e->next) e->next->prev = e->prev;
      delete e;
    }
    e = next;
  }
}

}  // namespace

void cCollaborationDictionary::unPublish(cCollaborator* c, COLLAB_MSG m, int index) {
  if (cBBSnode* node = search(m)) removePublishers(node, c, false, index);
}

void cCollaborationDictionary::subscribe(cCollaborator* c, COLLAB_MSG m) {
  cBBSnode* node = add(m);
  cSubscriberEntry* e = new cSubscriberEntry{c, 0, 0, 0, nullptr, node->subscribers};
  if (node->subscribers) node->subscribers->prev = e;
  node->subscribers = e;
}

void cCollaborationDictionary::subscribe(cCollaborator* c, COLLAB_MSG m, int index) {
  cBBSnode* node = add(m);
  cSubscriberEntry* e = new cSubscriberEntry{c, index, 1, 0, nullptr, node->subscribers};
  if (node->subscribers) node->subscribers->prev = e;
  node->subscribers = e;
}

void cCollaborationDictionary::removeSubscribers(cBBSnode* node, cCollaborator* c, bool destroyed) {
  cSubscriberEntry* e = node->subscribers;
  while (e) {
    cSubscriberEntry* next = e->next;
    if (e->collaborator == c) {
      if (node->walks > 0) {
        // A walk may hold this entry: mark it, the walk's end sweeps it.
        e->dead = 1;
        if (destroyed) e->collaborator = nullptr;
        node->hasDead = 1;
      } else {
        if (e->prev) e->prev->next = e->next;
        else node->subscribers = e->next;
        if (e->next) e->next->prev = e->prev;
        delete e;
      }
    }
    e = next;
  }
}

void cCollaborationDictionary::unSubscribe(cCollaborator* c, COLLAB_MSG m) {
  if (cBBSnode* node = search(m)) removeSubscribers(node, c, false);
}

cCollaborator* cCollaborationDictionary::indexedPublisher(const cBBSnode* node, int index) {
  if (!node) return nullptr;
  cPublisherIterator it(node->publishers);
  return it.find(index);
}

cCollaborator* cCollaborationDictionary::publisher(COLLAB_MSG m, int index) const {
  return indexedPublisher(search(m), index);
}

void cCollaborationDictionary::deleteCollaborator(cCollaborator* c) {
  // Every node: the node itself, then its higher subtree, then its lower one.
  std::vector<cBBSnode*> pending;
  if (m_root) pending.push_back(m_root);
  while (!pending.empty()) {
    cBBSnode* node = pending.back();
    pending.pop_back();
    if (node->publisher == c) node->publisher = nullptr;
    removePublishers(node, c, true, 0);
    removeSubscribers(node, c, true);
    if (node->lower) pending.push_back(node->lower);
    if (node->higher) pending.push_back(node->higher);
  }
}

void cCollaborationDictionary::freeEntries(cBBSnode* node) {
  for (cPublisherEntry* e = node->publishers; e;) {
    cPublisherEntry* next = e->next;
    delete e;
    e = next;
  }
  for (cSubscriberEntry* e = node->subscribers; e;) {
    cSubscriberEntry* next = e->next;
    delete e;
    e = next;
  }
  node->publishers = nullptr;
  node->subscribers = nullptr;
}

void cCollaborationDictionary::forget(cBBSnode* node) {
  const std::uint32_t off = static_cast<std::uint32_t>(node->key) - static_cast<std::uint32_t>(kDenseBase);
  if (off < kDenseSize && m_dense[off] == node) m_dense[off] = nullptr;
  --m_nodeCount;
}

void cCollaborationDictionary::deleteTree(cBBSnode* subtree) {
  if (!subtree) return;
  // Detach the subtree from its parent first, so the tree stays sound.
  if (subtree == m_root) {
    m_root = nullptr;
  } else {
    cBBSnode* parent = m_root;
    while (parent && parent->lower != subtree && parent->higher != subtree)
      parent = (subtree->key <= parent->key) ? parent->lower : parent->higher;
    if (!parent) return;  // not a node of this dictionary
    (parent->lower == subtree ? parent->lower : parent->higher) = nullptr;
  }
  // Post-order without recursion (ascending publication makes deep trees):
  // higher subtree, lower subtree, then the node.
  struct Step {
    cBBSnode* node;
    bool expanded;
  };
  std::vector<Step> stack{{subtree, false}};
  while (!stack.empty()) {
    Step& top = stack.back();
    if (!top.expanded) {
      top.expanded = true;
      cBBSnode* n = top.node;
      // Pushed in reverse: the higher subtree is handled first.
      if (n->lower) stack.push_back({n->lower, false});
      if (n->higher) stack.push_back({n->higher, false});
      continue;
    }
    cBBSnode* n = top.node;
    stack.pop_back();
    freeEntries(n);
    forget(n);
    delete n;
  }
}

void cCollaborationDictionary::notifyPlain(cBBSnode* node, COLLAB_MSG m) {
  cSubscriberIterator it(node);
  while (cSubscriberEntry* e = it.next()) {
    if (!e->indexed) e->collaborator->CoReceiveMessage(m);
  }
}

void cCollaborationDictionary::notifyIndexed(cBBSnode* node, COLLAB_MSG m, int index) {
  cSubscriberIterator it(node);
  while (cSubscriberEntry* e = it.next()) {
    if (!e->indexed || e->index == index) e->collaborator->CoReceiveMessage(m, index);
  }
}

void cCollaborationDictionary::announcePlain(cBBSnode* node, COLLAB_MSG m) {
  cSubscriberIterator it(node);
  while (cSubscriberEntry* e = it.next()) {
    if (e->indexed) continue;
    if (!e->collaborator->CoReceiveNewPublisherMessage(m)) {
      // The same subscriber, unless it was destroyed by its own hook.
      if (e->collaborator) e->collaborator->CoReceiveMessage(m);
    }
  }
}

void cCollaborationDictionary::announceIndexed(cBBSnode* node, COLLAB_MSG m, int index) {
  cSubscriberIterator it(node);
  while (cSubscriberEntry* e = it.next()) {
    const bool sameIndex = e->indexed && e->index == index;
    if (!e->collaborator->CoReceiveNewPublisherMessage(m, index) && sameIndex) {
      if (e->collaborator) e->collaborator->CoReceiveMessage(m, index);
    }
  }
}

// ---------------------------------------------------------------------------
// Collaborator

cCollaborator::cCollaborator(cCollaborationDictionary* dict) : m_dictionary(dict) {}

cCollaborator::cCollaborator() : m_dictionary(cCollabHelper::GetCollabDict()) {}

cCollaborator::~cCollaborator() {
  if (m_dictionary) m_dictionary->deleteCollaborator(this);
}

CoValue cCollaborator::CoPublisherGetValue(COLLAB_MSG) { return 0; }
CoValue cCollaborator::CoPublisherGetValue(COLLAB_MSG, int) { return 0; }
CoValue cCollaborator::CoPublisherGetBufferValue(COLLAB_MSG, IM_BUFFER_TYPE, IM_RESLEVEL, int) { return 0; }
void cCollaborator::CoPublisherPutValue(COLLAB_MSG, CoValue) {}
void cCollaborator::CoPublisherPutValue(COLLAB_MSG, CoValue, int) {}
CoValue cCollaborator::CoPublisherValidate(COLLAB_MSG, CoValue value) { return value; }
void cCollaborator::CoReceiveMessage(COLLAB_MSG) {}
void cCollaborator::CoReceiveMessage(COLLAB_MSG, int) {}
bool cCollaborator::CoReceiveNewPublisherMessage(COLLAB_MSG) { return false; }
bool cCollaborator::CoReceiveNewPublisherMessage(COLLAB_MSG, int) { return false; }

void cCollaborator::CoPublish(COLLAB_MSG m) {
  if (!m_dictionary) return;
  m_dictionary->publish(this, m);
  cCollaborationDictionary::announcePlain(m_dictionary->search(m), m);
}

void cCollaborator::CoPublish(COLLAB_MSG m, int index) {
  if (!m_dictionary) return;
  m_dictionary->publish(this, m, index);
  cCollaborationDictionary::announceIndexed(m_dictionary->search(m), m, index);
}

void cCollaborator::CoUnPublish(COLLAB_MSG m) {
  if (m_dictionary) m_dictionary->unPublish(this, m);
}

void cCollaborator::CoUnPublish(COLLAB_MSG m, int index) {
  if (m_dictionary) m_dictionary->unPublish(this, m, index);
}

void cCollaborator::CoSubscribe(COLLAB_MSG m) {
  if (m_dictionary) m_dictionary->subscribe(this, m);
}

void cCollaborator::CoSubscribe(COLLAB_MSG m, int index) {
  if (m_dictionary) m_dictionary->subscribe(this, m, index);
}

void cCollaborator::CoSubscribeAndUpdate(COLLAB_MSG m) {
  if (!m_dictionary) return;
  m_dictionary->subscribe(this, m);
  cCollaborator* p = m_dictionary->publisher(m);
  if (p && p != this) CoReceiveMessage(m);
}

void cCollaborator::CoSubscribeAndUpdate(COLLAB_MSG m, int index) {
  if (!m_dictionary) return;
  m_dictionary->subscribe(this, m, index);
  cCollaborator* p = m_dictionary->publisher(m, index);
  if (p && p != this) CoReceiveMessage(m, index);
}

void cCollaborator::CoCancelSubscription(COLLAB_MSG m) {
  if (m_dictionary) m_dictionary->unSubscribe(this, m);
}

bool cCollaborator::CoIsPublished(COLLAB_MSG m) const {
  return m_dictionary && m_dictionary->publisher(m) != nullptr;
}

bool cCollaborator::CoIsPublished(COLLAB_MSG m, int index) const {
  return m_dictionary && m_dictionary->publisher(m, index) != nullptr;
}

namespace {

// The indexed publisher of (m, index), else the plain publisher of m.
cCollaborator* indexedOrPlain(const cBBSnode* node, int index) {
  if (!node) return nullptr;
  if (cCollaborator* p = cCollaborationDictionary::indexedPublisher(node, index)) return p;
  return node->publisher;
}

}  // namespace

CoValue cCollaborator::CoGetValue(COLLAB_MSG m) {
  if (!m_dictionary) return 0;
  const cBBSnode* node = m_dictionary->search(m);
  if (!node || !node->publisher) return 0;
  return node->publisher->CoPublisherGetValue(m);
}

CoValue cCollaborator::CoGetValue(COLLAB_MSG m, int index) {
  if (!m_dictionary) return 0;
  cCollaborator* p = indexedOrPlain(m_dictionary->search(m), index);
  return p ? p->CoPublisherGetValue(m, index) : 0;
}

CoValue cCollaborator::CoGetBufferValue(COLLAB_MSG m, IM_BUFFER_TYPE type, IM_RESLEVEL level, int index) {
  if (!m_dictionary) return 0;
  cCollaborator* p = m_dictionary->publisher(m, index);
  return p ? p->CoPublisherGetBufferValue(m, type, level, index) : 0;
}

CoValue cCollaborator::CoValidateValue(COLLAB_MSG m, CoValue v) {
  if (!m_dictionary) return 0;
  cCollaborator* p = m_dictionary->publisher(m);
  return p ? p->CoPublisherValidate(m, v) : 0;
}

bool cCollaborator::CoPutValue(COLLAB_MSG m, CoValue v) {
  if (!m_dictionary) return false;
  cBBSnode* node = m_dictionary->search(m);
  if (!node || !node->publisher) return false;
  node->publisher->CoPublisherPutValue(m, v);
  cCollaborationDictionary::notifyPlain(node, m);
  return true;
}

bool cCollaborator::CoPutValue(COLLAB_MSG m, CoValue v, int index) {
  if (!m_dictionary) return false;
  cBBSnode* node = m_dictionary->search(m);
  cCollaborator* p = indexedOrPlain(node, index);
  if (!p) return false;
  p->CoPublisherPutValue(m, v, index);
  cCollaborationDictionary::notifyIndexed(node, m, index);
  return true;
}

void cCollaborator::CoPostMessage(COLLAB_MSG m) {
  if (!m_dictionary) return;
  cBBSnode* node = m_dictionary->search(m);
  if (!node) return;
  if (node->publisher && node->publisher != this) node->publisher->CoReceiveMessage(m);
  cCollaborationDictionary::notifyPlain(node, m);
}

void cCollaborator::CoPostMessage(COLLAB_MSG m, int index) {
  if (!m_dictionary) return;
  cBBSnode* node = m_dictionary->search(m);
  if (!node) return;
  cCollaborator* p = indexedOrPlain(node, index);
  if (p && p != this) p->CoReceiveMessage(m, index);
  cCollaborationDictionary::notifyIndexed(node, m, index);
}

double cCollaborator::CoGetDouble(COLLAB_MSG m) { return FixToDouble(low32(CoGetValue(m))); }

double cCollaborator::CoGetDouble(COLLAB_MSG m, int index) { return FixToDouble(low32(CoGetValue(m, index))); }

float cCollaborator::CoGetFloat(COLLAB_MSG m) { return FixToFloat(low32(CoGetValue(m))); }

float cCollaborator::CoGetFloat(COLLAB_MSG m, int index) { return FixToFloat(low32(CoGetValue(m, index))); }

bool cCollaborator::CoPutDouble(COLLAB_MSG m, double d) { return CoPutValue(m, DoubleToFix(d)); }

bool cCollaborator::CoPutDouble(COLLAB_MSG m, double d, int index) { return CoPutValue(m, DoubleToFix(d), index); }

bool cCollaborator::CoPutFloat(COLLAB_MSG m, float f) { return CoPutValue(m, FloatToFix(f)); }

bool cCollaborator::CoPutFloat(COLLAB_MSG m, double d, int index) { return CoPutValue(m, DoubleToFix(d), index); }

double cCollaborator::CoValidateDouble(COLLAB_MSG m, double d) {
  return FixToDouble(low32(CoValidateValue(m, DoubleToFix(d))));
}
