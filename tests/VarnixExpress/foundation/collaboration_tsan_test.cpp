// The bus under the thread checker: one thread keeps adding publishers,
// subscribers and message nodes while others read indexed values and post
// messages over the same messages, or withdraw their own entries; one image
// comes and goes while another thread reads and walks the same messages for
// an image that stays; a million withdrawals beside a reader. (The address
// checker runs these too, in its own build.)
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <latch>
#include <memory>
#include <string>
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

// The record of one image on the per-image messages: it answers for its own
// index and counts what it hears.
class ImageRecord : public cCollaborator {
 public:
  ImageRecord(cCollaborationDictionary* dict, int id) : cCollaborator(dict), m_id(id) {}
  CoValue CoPublisherGetValue(COLLAB_MSG m, int index) override {
    if (index != m_id) wrong.fetch_add(1, std::memory_order_relaxed);
    return Expected(m, m_id);
  }
  void CoPublisherPutValue(COLLAB_MSG, CoValue, int index) override {
    if (index != m_id) wrong.fetch_add(1, std::memory_order_relaxed);
  }
  void CoReceiveMessage(COLLAB_MSG m, int index) override {
    if (index != m_id) wrong.fetch_add(1, std::memory_order_relaxed);
    heard.fetch_add(1, std::memory_order_relaxed);
    if (onReceive) onReceive(m);
  }
  std::atomic<int> heard{0};
  std::atomic<int> wrong{0};
  std::function<void(COLLAB_MSG)> onReceive;

 private:
  const int m_id;
};

// One thread reads, puts, posts and walks the messages of image 1 in a loop;
// the other makes image 2 on the same messages, publishes, subscribes,
// delivers and withdraws, in every way a withdrawal comes (asked for, by the
// collaborator's end, from inside a walk over the message), then destroys it.
// Every read answers image 1's value, or nothing for an image nobody
// publishes; no entry is used after it is freed.
TEST(BusThreads, OneImageComesAndGoesWhileAnotherIsReadAndWalked) {
  constexpr int kRounds = 300000;
  cCollaborationDictionary dict;
  std::vector<COLLAB_MSG> msgs = Messages();
  msgs.resize(6);  // three in the direct index, three in the tree alone
  ImageRecord one(&dict, 1);
  for (COLLAB_MSG m : msgs) {
    one.CoPublish(m, 1);
    one.CoSubscribe(m, 1);
  }
  std::atomic<bool> stop{false};
  std::atomic<int> badReads{0};
  std::atomic<long> readerRounds{0};
  std::latch start(2);

  std::thread reader([&] {
    cCollaborator me(&dict);
    start.arrive_and_wait();
    while (!stop.load(std::memory_order_acquire)) {
      for (COLLAB_MSG m : msgs) {
        if (me.CoGetValue(m, 1) != Expected(m, 1)) badReads.fetch_add(1);
        if (me.CoGetValue(m, 3) != 0 || me.CoIsPublished(m, 3)) badReads.fetch_add(1);
        if (!me.CoPutValue(m, 5, 1)) badReads.fetch_add(1);
        me.CoPostMessage(m, 1);
        // A walk by hand: image 2's entries are passed over, never freed under it.
        int ones = 0;
        auto it = dict.subscriberIter(m);
        while (cSubscriberEntry* e = it.next()) ones += e->index == 1;
        if (ones != 1) badReads.fetch_add(1);
      }
      readerRounds.fetch_add(1, std::memory_order_relaxed);
    }
  });

  start.arrive_and_wait();
  int writerBad = 0;
  for (int round = 0; round < kRounds; ++round) {
    const COLLAB_MSG m = msgs[round % msgs.size()];
    auto two = std::make_unique<ImageRecord>(&dict, 2);
    two->CoPublish(m, 2);
    two->CoSubscribe(m, 2);
    writerBad += two->CoGetValue(m, 2) != Expected(m, 2);
    switch (round % 3) {
      case 0:  // asked for, then the end
        writerBad += !two->CoPutValue(m, round, 2);
        two->CoUnPublish(m, 2);
        two->CoCancelSubscription(m);
        break;
      case 1:  // by the end alone
        two->CoPostMessage(m, 2);
        break;
      case 2:  // from inside a walk over the same message, twice over
        two->onReceive = [&two](COLLAB_MSG msg) {
          two->CoCancelSubscription(msg);
          two->CoUnPublish(msg, 2);
          two->CoCancelSubscription(msg);
        };
        writerBad += !two->CoPutValue(m, round, 2);
        writerBad += two->heard.load() != 1;
        break;
    }
    writerBad += two->wrong.load();
    two.reset();
  }
  stop.store(true, std::memory_order_release);
  reader.join();

  EXPECT_EQ(writerBad, 0);
  EXPECT_EQ(badReads.load(), 0);
  EXPECT_EQ(one.wrong.load(), 0);
  EXPECT_GT(readerRounds.load(), 0);
  EXPECT_GT(one.heard.load(), 0);
  // Nothing of image 2 is left, linked or waiting.
  EXPECT_EQ(dict.retiredCount(), 0u);
  for (COLLAB_MSG m : msgs) {
    EXPECT_EQ(dict.publisher(m, 2), nullptr);
    auto it = dict.subscriberIter(m);
    ASSERT_NE(it.next(), nullptr);
    EXPECT_EQ(it.current()->collaborator.load(), &one);
    EXPECT_EQ(it.next(), nullptr);
  }
}

// A million withdrawals with a reader entering and leaving throughout: the
// entries waiting to be freed stay few, and none is left once the reader
// has stopped.
TEST(BusThreads, AMillionWithdrawalsBesideAReaderLeaveNothingWaiting) {
  constexpr int kWithdrawals = 1000000;
  cCollaborationDictionary dict;
  const COLLAB_MSG m = static_cast<COLLAB_MSG>(20077);
  cCollaborator party(&dict);
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::latch start(2);
  std::thread reader([&] {
    cCollaborator me(&dict);
    start.arrive_and_wait();
    while (!stop.load(std::memory_order_acquire)) {
      me.CoGetValue(m, 3);  // walks the publisher entries in a read section
      me.CoPostMessage(m, 3);
      reads.fetch_add(1, std::memory_order_release);
      reads.notify_all();
    }
  });
  start.arrive_and_wait();
  std::size_t most = 0;
  for (int k = 0; k < kWithdrawals; k += 2) {
    party.CoPublish(m, k & 7);
    party.CoSubscribe(m, k & 7);
    party.CoUnPublish(m, k & 7);
    party.CoCancelSubscription(m);
    if ((k & 1023) == 0) {
      most = std::max(most, dict.retiredCount());
      // The reader finishes a round before the next block: however the
      // threads are scheduled, its section never began more than two blocks
      // back, so what it holds back is bounded by the blocks, not by time.
      const long before = reads.load(std::memory_order_acquire);
      reads.wait(before, std::memory_order_acquire);
    }
  }
  stop.store(true, std::memory_order_release);
  reader.join();
  EXPECT_GT(reads.load(), 0);
  // A reader inside a section holds back what is withdrawn meanwhile, a few
  // blocks' worth, never the bulk of the run.
  EXPECT_LT(most, static_cast<std::size_t>(kWithdrawals / 16));
  EXPECT_EQ(dict.retiredCount(), 0u);
}

}  // namespace
