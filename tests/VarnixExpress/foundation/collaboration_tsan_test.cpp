// The bus under the thread checker: one thread keeps adding publishers,
// subscribers and message nodes while others read indexed values and post
// messages over the same messages, or withdraw their own entries.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "VarnixExpress/foundation/Collaboration.h"

namespace {

constexpr int kIndices = 8;

// Messages inside the dictionary's direct index and beyond it (tree only).
std::vector<COLLAB_MSG> Messages() {
  std::vector<COLLAB_MSG> msgs;
  for (int k = 0; k < 24; ++k) {
    msgs.push_back(static_cast<COLLAB_MSG>(20001 + k));
    msgs.push_back(static_cast<COLLAB_MSG>(40000 + (k * 7919) % 97));  // scattered keys
  }
  return msgs;
}

CoValue Expected(COLLAB_MSG m, int index) { return static_cast<CoValue>(m) * 100 + index; }

// One image's record: publishes and subscribes every message for its index.
class Record : public cCollaborator {
 public:
  Record(cCollaborationDictionary* dict, int index) : cCollaborator(dict), m_index(index) {}
  CoValue CoPublisherGetValue(COLLAB_MSG m, int index) override {
    return index == m_index ? Expected(m, index) : -1;
  }
  void CoReceiveMessage(COLLAB_MSG, int index) override {
    if (index == m_index) heard.fetch_add(1, std::memory_order_relaxed);
    else wrong.fetch_add(1, std::memory_order_relaxed);
  }
  std::atomic<int> heard{0};
  std::atomic<int> wrong{0};

 private:
  const int m_index;
};

// The plain publisher behind indexes that have no record yet.
class PlainSource : public cCollaborator {
 public:
  using cCollaborator::cCollaborator;
  CoValue CoPublisherGetValue(COLLAB_MSG m, int) override { return Expected(m, 0); }
};

TEST(BusThreads, InsertsWhileOtherThreadsReadAndPost) {
  cCollaborationDictionary dict;
  const std::vector<COLLAB_MSG> msgs = Messages();
  PlainSource plain(&dict);
  std::vector<std::unique_ptr<Record>> records(kIndices + 1);
  std::atomic<bool> done{false};
  std::atomic<int> badReads{0};
  std::latch start(3);

  std::thread writer([&] {
    start.arrive_and_wait();
    for (int index = 1; index <= kIndices; ++index) {
      records[index] = std::make_unique<Record>(&dict, index);
      for (COLLAB_MSG m : msgs) {
        if (index == 1) plain.CoPublish(m);
        records[index]->CoPublish(m, index);
        records[index]->CoSubscribe(m, index);
      }
    }
    done.store(true, std::memory_order_release);
  });
  auto reader = [&] {
    cCollaborator me(&dict);
    start.arrive_and_wait();
    bool last = false;
    while (!last) {
      last = done.load(std::memory_order_acquire);  // one full pass after the writer ends
      for (COLLAB_MSG m : msgs) {
        for (int index = 1; index <= kIndices; ++index) {
          // Not yet published, the plain fallback, or the record's own value.
          const CoValue v = me.CoGetValue(m, index);
          if (v != 0 && v != Expected(m, 0) && v != Expected(m, index)) badReads.fetch_add(1);
          me.CoPostMessage(m, index);
        }
      }
    }
  };
  std::thread readerA(reader), readerB(reader);
  writer.join();
  readerA.join();
  readerB.join();
  EXPECT_EQ(badReads.load(), 0);

  // The structure is whole: every value comes from its record, and one post
  // reaches the record as publisher and as subscriber.
  EXPECT_EQ(dict.nodeCount(), msgs.size());
  cCollaborator me(&dict);
  for (int index = 1; index <= kIndices; ++index) {
    Record& rec = *records[index];
    EXPECT_EQ(rec.wrong.load(), 0);
    const int before = rec.heard.load();
    for (COLLAB_MSG m : msgs) {
      EXPECT_EQ(me.CoGetValue(m, index), Expected(m, index));
      me.CoPostMessage(m, index);
    }
    EXPECT_EQ(rec.heard.load() - before, 2 * static_cast<int>(msgs.size())) << index;
  }
  records.clear();
  EXPECT_EQ(me.CoGetValue(msgs.front(), 1), Expected(msgs.front(), 0));
}

// Withdrawals on one thread while another adds to the same messages: no
// entry of either side is lost or left behind.
TEST(BusThreads, WithdrawalsWhileAnotherThreadInserts) {
  cCollaborationDictionary dict;
  const std::vector<COLLAB_MSG> msgs = Messages();
  std::vector<std::unique_ptr<Record>> records(kIndices + 1);
  std::latch start(2);

  std::thread writer([&] {
    start.arrive_and_wait();
    for (int index = 1; index <= kIndices; ++index) {
      records[index] = std::make_unique<Record>(&dict, index);
      for (COLLAB_MSG m : msgs) {
        records[index]->CoSubscribe(m, index);
        records[index]->CoPublish(m, index);
      }
    }
  });
  std::thread retirer([&] {
    start.arrive_and_wait();
    for (int round = 0; round < 100; ++round) {
      cCollaborator passing(&dict);
      for (COLLAB_MSG m : msgs) {
        passing.CoSubscribe(m);
        passing.CoPublish(m, 99);
      }
      if (round % 2) passing.CoCancelSubscription(msgs[round % msgs.size()]);
    }  // each one withdraws everything as it goes
  });
  writer.join();
  retirer.join();

  for (COLLAB_MSG m : msgs) {
    std::vector<int> indices;
    auto it = dict.subscriberIter(m);
    while (cSubscriberEntry* e = it.next()) {
      EXPECT_EQ(e->collaborator.load(), records[e->index].get()) << m;
      indices.push_back(e->index);
    }
    EXPECT_EQ(indices, (std::vector<int>{8, 7, 6, 5, 4, 3, 2, 1})) << m;
    EXPECT_EQ(dict.publisher(m, 99), nullptr) << m;
    for (int index = 1; index <= kIndices; ++index) EXPECT_EQ(dict.publisher(m, index), records[index].get()) << m;
  }
}

}  // namespace
