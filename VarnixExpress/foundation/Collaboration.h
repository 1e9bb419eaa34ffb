// The collaboration bus: engine components publish, subscribe, read and
// write numbered parameters through one dictionary per engine. Values are
// never stored on the bus: a read asks the publisher, a write hands the
// value to the publisher and then tells the subscribers.
//
// Threads: changes of the dictionary's structure (publish, subscribe, a new
// message node, the withdrawals, a destroyed collaborator) are taken one at
// a time under one process-wide lock, so they may come from several threads.
// Reads, puts, posts and delivery walks take no lock: every link a reader
// follows is an atomic pointer, stored with release once the new node or
// entry is complete and loaded with acquire, so an insert is safe against
// other threads reading or walking at the same moment. A withdrawal unlinks
// its entries at once, so no later read or walk finds them, and hands them
// to the dictionary's read epoch (ReadEpoch.h): every read or walk that
// follows entries runs in a read section, and an entry is freed only when
// each section that began before its unlink has ended, on whichever thread.
// So one thread may withdraw, or destroy collaborators, while another reads
// and walks the same messages. The collaborators themselves are their
// owners' to keep alive: one must not be destroyed while another thread may
// be asking it for a value or delivering to it (per-image messages keep the
// threads apart by index: a read for one image never calls another image's
// publisher or subscribers).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/ImageLevels.h"
#include "VarnixExpress/foundation/ReadEpoch.h"

// A value on the bus. Numeric messages keep their 32-bit meaning, but many
// messages carry an address, which needs the full pointer width here.
using CoValue = std::intptr_t;

class cCollaborator;
class cCollaborationDictionary;
struct cBBSnode;

// Signed 16.16 fixed point, the form in which fractional values travel.
// A numeric value read from the bus is taken as its low 32 bits.
double FixToDouble(std::int32_t v);
float FixToFloat(std::int32_t v);
// Truncates toward zero; clamps to 0x7FFFFFFF above 0x7FFFFFFF / 65536 and to
// 0x80000000 below -32768. NaN gives 0.
std::int32_t DoubleToFix(double d);
// Rounds half away from zero; results beyond the 32-bit range saturate.
// NaN gives 0.
std::int32_t FloatToFix(float f);

class cCollaborator {
 public:
  explicit cCollaborator(cCollaborationDictionary* dict);
  // Binds to the process-wide holder (cCollabHelper), which is normally
  // empty: such a collaborator belongs to no dictionary.
  cCollaborator();
  // Not virtual by design of the class family: derived classes that are
  // deleted through a base pointer declare their own virtual destructor.
  // Withdraws every publication and subscription of this collaborator.
  ~cCollaborator();

  cCollaborator(const cCollaborator&) = delete;
  cCollaborator& operator=(const cCollaborator&) = delete;

  // Publisher side.
  virtual CoValue CoPublisherGetValue(COLLAB_MSG m);
  virtual CoValue CoPublisherGetValue(COLLAB_MSG m, int index);
  virtual CoValue CoPublisherGetBufferValue(COLLAB_MSG m, IM_BUFFER_TYPE type, IM_RESLEVEL level, int index);
  virtual void CoPublisherPutValue(COLLAB_MSG m, CoValue value);
  virtual void CoPublisherPutValue(COLLAB_MSG m, CoValue value, int index);
  virtual CoValue CoPublisherValidate(COLLAB_MSG m, CoValue value);
  // Receiver side.
  virtual void CoReceiveMessage(COLLAB_MSG m);
  virtual void CoReceiveMessage(COLLAB_MSG m, int index);
  virtual bool CoReceiveNewPublisherMessage(COLLAB_MSG m);
  virtual bool CoReceiveNewPublisherMessage(COLLAB_MSG m, int index);

  cCollaborationDictionary* CoMyDictionary() const { return m_dictionary; }

  void CoPublish(COLLAB_MSG m);
  void CoPublish(COLLAB_MSG m, int index);
  void CoUnPublish(COLLAB_MSG m);
  void CoUnPublish(COLLAB_MSG m, int index);
  void CoSubscribe(COLLAB_MSG m);
  void CoSubscribe(COLLAB_MSG m, int index);
  void CoSubscribeAndUpdate(COLLAB_MSG m);
  void CoSubscribeAndUpdate(COLLAB_MSG m, int index);
  void CoCancelSubscription(COLLAB_MSG m);

  bool CoIsPublished(COLLAB_MSG m) const;
  bool CoIsPublished(COLLAB_MSG m, int index) const;
  CoValue CoGetValue(COLLAB_MSG m);
  CoValue CoGetValue(COLLAB_MSG m, int index);
  CoValue CoGetBufferValue(COLLAB_MSG m, IM_BUFFER_TYPE type, IM_RESLEVEL level, int index);
  CoValue CoValidateValue(COLLAB_MSG m, CoValue v);
  bool CoPutValue(COLLAB_MSG m, CoValue v);
  bool CoPutValue(COLLAB_MSG m, CoValue v, int index);
  void CoPostMessage(COLLAB_MSG m);
  void CoPostMessage(COLLAB_MSG m, int index);

  double CoGetDouble(COLLAB_MSG m);
  double CoGetDouble(COLLAB_MSG m, int index);
  float CoGetFloat(COLLAB_MSG m);
  float CoGetFloat(COLLAB_MSG m, int index);
  bool CoPutDouble(COLLAB_MSG m, double d);
  bool CoPutDouble(COLLAB_MSG m, double d, int index);
  bool CoPutFloat(COLLAB_MSG m, float f);
  bool CoPutFloat(COLLAB_MSG m, double d, int index);
  double CoValidateDouble(COLLAB_MSG m, double d);

 protected:
  cCollaborationDictionary* m_dictionary;
};

// The process-wide dictionary holder. The engine hands its own dictionary to
// every collaborator it makes, so this stays empty in normal use; tests that
// set it put it back to null.
class cCollabHelper {
 public:
  static void SetCollabDict(cCollaborationDictionary* dict);
  static cCollaborationDictionary* GetCollabDict();

 private:
  static cCollaborationDictionary* s_pCollabDict;
};

// One publication on a message's indexed channel. Collaborator and index
// never change once the entry is linked in. A withdrawn entry keeps its
// links (a reader standing on it still finds the rest) until it is freed.
struct cPublisherEntry : cRetired {
  cCollaborator* collaborator;
  std::int32_t index;
  std::atomic<cPublisherEntry*> prev;
  std::atomic<cPublisherEntry*> next;
};

// One subscription. A withdrawn entry is marked dead before it is unlinked,
// so a walk already standing in front of it skips it. A dead entry whose
// collaborator was destroyed has a null collaborator.
struct cSubscriberEntry : cRetired {
  std::atomic<cCollaborator*> collaborator;
  std::int32_t index;   // 0 for a plain subscription
  std::uint8_t indexed; // 1 for an indexed subscription
  std::atomic<std::uint8_t> dead;
  std::atomic<cSubscriberEntry*> prev;
  std::atomic<cSubscriberEntry*> next;
};

// One message of the dictionary. Nodes are never removed while the
// dictionary lives; an empty node stays in place.
struct cBBSnode {
  COLLAB_MSG key;
  std::atomic<cBBSnode*> lower;                // smaller keys
  std::atomic<cBBSnode*> higher;               // larger keys
  std::atomic<cCollaborator*> publisher;       // plain publisher, or null
  std::atomic<cPublisherEntry*> publishers;    // indexed publishers, newest first
  std::atomic<cSubscriberEntry*> subscribers;  // newest first
};

// Walks a publisher list from a starting entry; the caller holds a read
// section of the dictionary for as long as it walks.
class cPublisherIterator {
 public:
  explicit cPublisherIterator(cPublisherEntry* start) : m_next(start) {}
  // The collaborator of the first entry from the cursor on whose index
  // equals `index` (null if none); the cursor is left behind that entry.
  cCollaborator* find(int index);
  void next() {
    if (m_next) m_next = m_next->next.load(std::memory_order_acquire);
  }

 private:
  cPublisherEntry* m_next;
};

// Walks a node's subscriber list from its head, newest subscription first,
// inside a read section of the dictionary for as long as it lives: no entry
// it may still reach is freed meanwhile. Entries withdrawn during the walk
// are skipped; entries added during the walk are at the head and are not
// visited. Not copyable: each walk is one object.
class cSubscriberIterator {
 public:
  // An empty walk when the node is null.
  cSubscriberIterator(const cCollaborationDictionary* dict, cBBSnode* node);
  cSubscriberIterator(const cSubscriberIterator&) = delete;
  cSubscriberIterator& operator=(const cSubscriberIterator&) = delete;

  // The next live entry, or null at the end of the list.
  cSubscriberEntry* next() {
    while (m_next && m_next->dead.load(std::memory_order_relaxed))
      m_next = m_next->next.load(std::memory_order_acquire);
    m_current = m_next;
    if (m_next) m_next = m_next->next.load(std::memory_order_acquire);
    return m_current;
  }
  cSubscriberEntry* current() const { return m_current; }

 private:
  cReadSection m_read;
  cSubscriberEntry* m_next;
  cSubscriberEntry* m_current;
};

// The registry of publishers and subscribers of one engine, keyed by message.
// It owns its nodes and their entries, and no collaborator. The nodes form a
// binary search tree (never rebalanced); lookups of the engine's message
// range go through a direct index so that ascending publication, which makes
// the tree a list, costs nothing.
class cCollaborationDictionary {
 public:
  cCollaborationDictionary();
  // Frees whatever is left. Collaborators must be gone (or have withdrawn)
  // before the dictionary goes.
  ~cCollaborationDictionary();
  cCollaborationDictionary(const cCollaborationDictionary&) = delete;
  cCollaborationDictionary& operator=(const cCollaborationDictionary&) = delete;

  cBBSnode* root() const { return m_root.load(std::memory_order_acquire); }

  // The node of the key, inserting a new empty leaf when absent.
  cBBSnode* add(COLLAB_MSG m);
  // The node of the key, or null.
  cBBSnode* search(COLLAB_MSG m) const {
    const std::uint32_t off = static_cast<std::uint32_t>(m) - static_cast<std::uint32_t>(kDenseBase);
    if (off < kDenseSize) return m_dense[off].load(std::memory_order_acquire);
    return searchTree(m);
  }

  void publish(cCollaborator* c, COLLAB_MSG m);
  void publish(cCollaborator* c, COLLAB_MSG m, int index);
  void unPublish(cCollaborator* c, COLLAB_MSG m);
  void unPublish(cCollaborator* c, COLLAB_MSG m, int index);
  void subscribe(cCollaborator* c, COLLAB_MSG m);
  void subscribe(cCollaborator* c, COLLAB_MSG m, int index);
  // Removes all of the collaborator's subscriber entries of the message.
  void unSubscribe(cCollaborator* c, COLLAB_MSG m);

  cCollaborator* publisher(COLLAB_MSG m) const {
    const cBBSnode* n = search(m);
    return n ? n->publisher.load(std::memory_order_acquire) : nullptr;
  }
  // The collaborator of the newest publisher entry with that index, or null.
  cCollaborator* publisher(COLLAB_MSG m, int index) const;
  // A new subscriber walk over the message (empty when it has no node).
  cSubscriberIterator subscriberIter(COLLAB_MSG m) const { return cSubscriberIterator(this, search(m)); }

  // Removes the collaborator from every node. Nodes stay.
  void deleteCollaborator(cCollaborator* c);
  // Frees a subtree with all of its entries (post-order: higher, lower,
  // node). Must not be called while a read or walk runs in the subtree.
  void deleteTree(cBBSnode* node);

  // Number of nodes, for diagnostics and tests.
  std::size_t nodeCount() const { return m_nodeCount.load(std::memory_order_relaxed); }
  // Withdrawn entries not yet freed (some read section that began before
  // their unlink has not ended yet), for diagnostics and tests.
  std::size_t retiredCount() const { return m_epoch.retiredCount(); }
  // The read epoch that every read or walk over entries enters.
  cReadEpoch& readEpoch() const { return m_epoch; }

  // Deliveries (the walks behind the collaborator's members). The node may
  // be null.
  void notifyPlain(cBBSnode* node, COLLAB_MSG m) const;
  void notifyIndexed(cBBSnode* node, COLLAB_MSG m, int index) const;
  void announcePlain(cBBSnode* node, COLLAB_MSG m) const;
  void announceIndexed(cBBSnode* node, COLLAB_MSG m, int index) const;
  cCollaborator* indexedPublisher(const cBBSnode* node, int index) const;

 private:
  static constexpr std::int32_t kDenseBase = 20000;
  static constexpr std::uint32_t kDenseSize = 1024;

  cBBSnode* searchTree(COLLAB_MSG m) const;
  cBBSnode* addNode(COLLAB_MSG m);  // add() for a caller that holds the structure lock
  void removePublishers(cBBSnode* node, cCollaborator* c, bool anyIndex, int index);
  void removeSubscribers(cBBSnode* node, cCollaborator* c, bool destroyed);
  static void freeEntries(cBBSnode* node);
  void forget(cBBSnode* node);

  std::atomic<cBBSnode*> m_root{nullptr};
  std::atomic<std::size_t> m_nodeCount{0};
  std::vector<std::atomic<cBBSnode*>> m_dense;
  mutable cReadEpoch m_epoch;
};
