#include "VarnixExpress/foundation/Collaboration.h"

#include <cmath>
#include <limits>
#include <mutex>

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
// Links
//
// Readers follow the links with acquire loads and take no lock. A change of
// the structure holds the structure lock and stores the links with release,
// after the entry or node they point to is complete; under the lock the links
// are read relaxed.

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr auto kAcquire = std::memory_order_acquire;
constexpr auto kRelease = std::memory_order_release;

// Takes the changes of every dictionary's structure one at a time, so that
// an engine may add on one thread while it withdraws on another. Changes are
// rare next to reads, and never nest.
constinit std::mutex gStructureMutex;
using StructureLock = std::lock_guard<std::mutex>;

// Pushes a complete entry at the head of a list.
template <typename Entry>
void pushHead(std::atomic<Entry*>& head, Entry* e) {
  Entry* first = head.load(kRelaxed);
  e->prev.store(nullptr, kRelaxed);
  e->next.store(first, kRelaxed);
  if (first) first->prev.store(e, kRelaxed);
  head.store(e, kRelease);
}

// Takes an entry out of a list; a walk standing on it still finds the rest.
// Only linked entries are changed, so the links of an entry taken out stay
// as they were and lead to entries that were linked at the time.
template <typename Entry>
void unlink(std::atomic<Entry*>& head, Entry* e) {
  Entry* prev = e->prev.load(kRelaxed);
  Entry* next = e->next.load(kRelaxed);
  if (prev) prev->next.store(next, kRelease);
  else head.store(next, kRelease);
  if (next) next->prev.store(prev, kRelaxed);
}

// A walk over an empty list needs no read section: it touches no entry.
bool hasSubscribers(const cBBSnode* node) { return node && node->subscribers.load(kAcquire); }

void disposePublisher(cRetired* r) { delete static_cast<cPublisherEntry*>(r); }
void disposeSubscriber(cRetired* r) { delete static_cast<cSubscriberEntry*>(r); }

}  // namespace

// ---------------------------------------------------------------------------
// Iterators

cCollaborator* cPublisherIterator::find(int index) {
  while (m_next) {
    cPublisherEntry* e = m_next;
    m_next = e->next.load(kAcquire);
    if (e->index == index) return e->collaborator;
  }
  return nullptr;
}

// The section is entered before the head is read.
cSubscriberIterator::cSubscriberIterator(const cCollaborationDictionary* dict, cBBSnode* node)
    : m_read(dict->readEpoch()), m_next(node ? node->subscribers.load(kAcquire) : nullptr), m_current(m_next) {}

// ---------------------------------------------------------------------------
// Dictionary

// The slots start null (a value-initialised atomic holds a null pointer).
cCollaborationDictionary::cCollaborationDictionary() : m_dense(kDenseSize) {}

// The tree goes first; the epoch, a member, then frees what still waits.
cCollaborationDictionary::~cCollaborationDictionary() { deleteTree(m_root.load(kAcquire)); }

cBBSnode* cCollaborationDictionary::searchTree(COLLAB_MSG m) const {
  cBBSnode* n = m_root.load(kAcquire);
  while (n && n->key != m) n = ((n->key > m) ? n->lower : n->higher).load(kAcquire);
  return n;
}

cBBSnode* cCollaborationDictionary::add(COLLAB_MSG m) {
  StructureLock lock(gStructureMutex);
  return addNode(m);
}

cBBSnode* cCollaborationDictionary::addNode(COLLAB_MSG m) {
  if (cBBSnode* found = search(m)) return found;
  cBBSnode* node = new cBBSnode{m, nullptr, nullptr, nullptr, nullptr, nullptr};
  // The node is complete before any reader can reach it: first through the
  // tree, then through the direct index.
  cBBSnode* parent = m_root.load(kRelaxed);
  if (!parent) {
    m_root.store(node, kRelease);
  } else {
    for (;;) {
      std::atomic<cBBSnode*>& child = (m <= parent->key) ? parent->lower : parent->higher;
      cBBSnode* next = child.load(kRelaxed);
      if (!next) {
        child.store(node, kRelease);
        break;
      }
      parent = next;
    }
  }
  const std::uint32_t off = static_cast<std::uint32_t>(m) - static_cast<std::uint32_t>(kDenseBase);
  if (off < kDenseSize) m_dense[off].store(node, kRelease);
  m_nodeCount.fetch_add(1, kRelaxed);
  return node;
}

void cCollaborationDictionary::publish(cCollaborator* c, COLLAB_MSG m) {
  StructureLock lock(gStructureMutex);
  addNode(m)->publisher.store(c, kRelease);
}

void cCollaborationDictionary::publish(cCollaborator* c, COLLAB_MSG m, int index) {
  StructureLock lock(gStructureMutex);
  cBBSnode* node = addNode(m);
  pushHead(node->publishers, new cPublisherEntry{{}, c, index, nullptr, nullptr});
}

void cCollaborationDictionary::unPublish(cCollaborator* c, COLLAB_MSG m) {
  StructureLock lock(gStructureMutex);
  cBBSnode* node = search(m);
  if (node && node->publisher.load(kRelaxed) == c) node->publisher.store(nullptr, kRelease);
}

// Unlinks the publisher entries of c (with the given index, or any index
// when anyIndex is set) and hands them to the epoch. Called under the
// structure lock: an entry is unlinked, and handed over, once.
void cCollaborationDictionary::removePublishers(cBBSnode* node, cCollaborator* c, bool anyIndex, int index) {
  cPublisherEntry* e = node->publishers.load(kRelaxed);
  while (e) {
    cPublisherEntry* next = e->next.load(kRelaxed);
    if (e->collaborator == c && (anyIndex || e->index == index)) {
      unlink(node->publishers, e);
      m_epoch.retire(e, disposePublisher);
    }
    e = next;
  }
}

void cCollaborationDictionary::unPublish(cCollaborator* c, COLLAB_MSG m, int index) {
  {
    StructureLock lock(gStructureMutex);
    if (cBBSnode* node = search(m)) removePublishers(node, c, false, index);
  }
  m_epoch.reclaim();
}

void cCollaborationDictionary::subscribe(cCollaborator* c, COLLAB_MSG m) {
  StructureLock lock(gStructureMutex);
  cBBSnode* node = addNode(m);
  pushHead(node->subscribers, new cSubscriberEntry{{}, c, 0, 0, 0, nullptr, nullptr});
}

void cCollaborationDictionary::subscribe(cCollaborator* c, COLLAB_MSG m, int index) {
  StructureLock lock(gStructureMutex);
  cBBSnode* node = addNode(m);
  pushHead(node->subscribers, new cSubscriberEntry{{}, c, index, 1, 0, nullptr, nullptr});
}

// As removePublishers. A walk may stand in front of the entry: it is marked
// dead first, so the walk skips it.
void cCollaborationDictionary::removeSubscribers(cBBSnode* node, cCollaborator* c, bool destroyed) {
  cSubscriberEntry* e = node->subscribers.load(kRelaxed);
  while (e) {
    cSubscriberEntry* next = e->next.load(kRelaxed);
    if (e->collaborator.load(kRelaxed) == c) {
      e->dead.store(1, kRelaxed);
      if (destroyed) e->collaborator.store(nullptr, kRelaxed);
      unlink(node->subscribers, e);
      m_epoch.retire(e, disposeSubscriber);
    }
    e = next;
  }
}

void cCollaborationDictionary::unSubscribe(cCollaborator* c, COLLAB_MSG m) {
  {
    StructureLock lock(gStructureMutex);
    if (cBBSnode* node = search(m)) removeSubscribers(node, c, false);
  }
  m_epoch.reclaim();
}

// Without publisher entries there is nothing to walk, and no section.
cCollaborator* cCollaborationDictionary::indexedPublisher(const cBBSnode* node, int index) const {
  if (!node || !node->publishers.load(kAcquire)) return nullptr;
  cReadSection read(m_epoch);
  cPublisherIterator it(node->publishers.load(kAcquire));
  return it.find(index);
}

cCollaborator* cCollaborationDictionary::publisher(COLLAB_MSG m, int index) const {
  return indexedPublisher(search(m), index);
}

void cCollaborationDictionary::deleteCollaborator(cCollaborator* c) {
  {
    // Every node: the node itself, then its higher subtree, then its lower one.
    StructureLock lock(gStructureMutex);
    std::vector<cBBSnode*> pending;
    if (cBBSnode* root = m_root.load(kRelaxed)) pending.push_back(root);
    while (!pending.empty()) {
      cBBSnode* node = pending.back();
      pending.pop_back();
      if (node->publisher.load(kRelaxed) == c) node->publisher.store(nullptr, kRelease);
      removePublishers(node, c, true, 0);
      removeSubscribers(node, c, true);
      if (cBBSnode* lower = node->lower.load(kRelaxed)) pending.push_back(lower);
      if (cBBSnode* higher = node->higher.load(kRelaxed)) pending.push_back(higher);
    }
  }
  m_epoch.reclaim();
}

void cCollaborationDictionary::freeEntries(cBBSnode* node) {
  cPublisherEntry* p = node->publishers.exchange(nullptr, kRelaxed);
  while (p) {
    cPublisherEntry* next = p->next.load(kRelaxed);
    delete p;
    p = next;
  }
  cSubscriberEntry* s = node->subscribers.exchange(nullptr, kRelaxed);
  while (s) {
    cSubscriberEntry* next = s->next.load(kRelaxed);
    delete s;
    s = next;
  }
}

void cCollaborationDictionary::forget(cBBSnode* node) {
  const std::uint32_t off = static_cast<std::uint32_t>(node->key) - static_cast<std::uint32_t>(kDenseBase);
  if (off < kDenseSize && m_dense[off].load(kRelaxed) == node) m_dense[off].store(nullptr, kRelease);
  m_nodeCount.fetch_sub(1, kRelaxed);
}

void cCollaborationDictionary::deleteTree(cBBSnode* subtree) {
  if (!subtree) return;
  StructureLock lock(gStructureMutex);
  // Detach the subtree from its parent first, so the tree stays sound.
  if (subtree == m_root.load(kRelaxed)) {
    m_root.store(nullptr, kRelease);
  } else {
    cBBSnode* parent = m_root.load(kRelaxed);
    while (parent && parent->lower.load(kRelaxed) != subtree && parent->higher.load(kRelaxed) != subtree)
      parent = ((subtree->key <= parent->key) ? parent->lower : parent->higher).load(kRelaxed);
    if (!parent) return;  // not a node of this dictionary
    (parent->lower.load(kRelaxed) == subtree ? parent->lower : parent->higher).store(nullptr, kRelease);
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
      if (cBBSnode* lower = n->lower.load(kRelaxed)) stack.push_back({lower, false});
      if (cBBSnode* higher = n->higher.load(kRelaxed)) stack.push_back({higher, false});
      continue;
    }
    cBBSnode* n = top.node;
    stack.pop_back();
    freeEntries(n);
    forget(n);
    delete n;
  }
}

// A subscriber is read once: one destroyed on another thread meanwhile has
// left a null behind, which is passed over.
void cCollaborationDictionary::notifyPlain(cBBSnode* node, COLLAB_MSG m) const {
  if (!hasSubscribers(node)) return;
  cSubscriberIterator it(this, node);
  while (cSubscriberEntry* e = it.next()) {
    if (e->indexed) continue;
    if (cCollaborator* s = e->collaborator.load(kRelaxed)) s->CoReceiveMessage(m);
  }
}

void cCollaborationDictionary::notifyIndexed(cBBSnode* node, COLLAB_MSG m, int index) const {
  if (!hasSubscribers(node)) return;
  cSubscriberIterator it(this, node);
  while (cSubscriberEntry* e = it.next()) {
    if (e->indexed && e->index != index) continue;
    if (cCollaborator* s = e->collaborator.load(kRelaxed)) s->CoReceiveMessage(m, index);
  }
}

void cCollaborationDictionary::announcePlain(cBBSnode* node, COLLAB_MSG m) const {
  cSubscriberIterator it(this, node);
  while (cSubscriberEntry* e = it.next()) {
    if (e->indexed) continue;
    cCollaborator* s = e->collaborator.load(kRelaxed);
    if (s && !s->CoReceiveNewPublisherMessage(m)) {
      // The same subscriber, unless it was destroyed by its own hook.
      if (cCollaborator* same = e->collaborator.load(kRelaxed)) same->CoReceiveMessage(m);
    }
  }
}

void cCollaborationDictionary::announceIndexed(cBBSnode* node, COLLAB_MSG m, int index) const {
  cSubscriberIterator it(this, node);
  while (cSubscriberEntry* e = it.next()) {
    const bool sameIndex = e->indexed && e->index == index;
    cCollaborator* s = e->collaborator.load(kRelaxed);
    if (s && !s->CoReceiveNewPublisherMessage(m, index) && sameIndex) {
      if (cCollaborator* same = e->collaborator.load(kRelaxed)) same->CoReceiveMessage(m, index);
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
  m_dictionary->announcePlain(m_dictionary->search(m), m);
}

void cCollaborator::CoPublish(COLLAB_MSG m, int index) {
  if (!m_dictionary) return;
  m_dictionary->publish(this, m, index);
  m_dictionary->announceIndexed(m_dictionary->search(m), m, index);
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
cCollaborator* indexedOrPlain(const cCollaborationDictionary* dict, const cBBSnode* node, int index) {
  if (!node) return nullptr;
  if (cCollaborator* p = dict->indexedPublisher(node, index)) return p;
  return node->publisher.load(kAcquire);
}

}  // namespace

CoValue cCollaborator::CoGetValue(COLLAB_MSG m) {
  if (!m_dictionary) return 0;
  const cBBSnode* node = m_dictionary->search(m);
  cCollaborator* p = node ? node->publisher.load(kAcquire) : nullptr;
  return p ? p->CoPublisherGetValue(m) : 0;
}

CoValue cCollaborator::CoGetValue(COLLAB_MSG m, int index) {
  if (!m_dictionary) return 0;
  cCollaborator* p = indexedOrPlain(m_dictionary, m_dictionary->search(m), index);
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
  cCollaborator* p = node ? node->publisher.load(kAcquire) : nullptr;
  if (!p) return false;
  p->CoPublisherPutValue(m, v);
  m_dictionary->notifyPlain(node, m);
  return true;
}

bool cCollaborator::CoPutValue(COLLAB_MSG m, CoValue v, int index) {
  if (!m_dictionary) return false;
  cBBSnode* node = m_dictionary->search(m);
  cCollaborator* p = indexedOrPlain(m_dictionary, node, index);
  if (!p) return false;
  p->CoPublisherPutValue(m, v, index);
  m_dictionary->notifyIndexed(node, m, index);
  return true;
}

void cCollaborator::CoPostMessage(COLLAB_MSG m) {
  if (!m_dictionary) return;
  cBBSnode* node = m_dictionary->search(m);
  if (!node) return;
  cCollaborator* p = node->publisher.load(kAcquire);
  if (p && p != this) p->CoReceiveMessage(m);
  m_dictionary->notifyPlain(node, m);
}

void cCollaborator::CoPostMessage(COLLAB_MSG m, int index) {
  if (!m_dictionary) return;
  cBBSnode* node = m_dictionary->search(m);
  if (!node) return;
  cCollaborator* p = indexedOrPlain(m_dictionary, node, index);
  if (p && p != this) p->CoReceiveMessage(m, index);
  m_dictionary->notifyIndexed(node, m, index);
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
