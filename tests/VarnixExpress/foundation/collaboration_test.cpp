/*
 * Checks a message bus on which collaborators publish values under integer message keys, subscribe
 * to them, read and write them and post notices, with an optional index that splits a message into
 * channels. Most bus tests create named probes on an engine and compare a shared log of callbacks
 * with the exact expected order. A put goes to the publisher first and then to the subscribers
 * from newest to oldest, while a get goes to one publisher alone. Publishing can itself cause
 * deliveries, so tests clear the log between set-up and the step they check. The later groups test
 * the fixed-point conversions and the dictionary's node tree directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>

#include "VarnixExpress/foundation/Collaboration.h"
#include "tests/VarnixExpress/foundation/BusHarness.h"

using bustest::Log;
using bustest::Probe;
using bustest::TestEngine;

namespace {

// Any message will do; the number shows in the expected delivery logs.
constexpr COLLAB_MSG M = static_cast<COLLAB_MSG>(20138);

// Builds an expected log line as the probes write it, such as "P put 20138". For a put the caller
// appends the value, as in " = 42".
std::string s(const Probe& p, const std::string& what, COLLAB_MSG m) {
  return p.name() + " " + what + " " + std::to_string(static_cast<int>(m));
}

// Keys inside the engine's message range and outside it (served by the tree
// alone) must behave the same.
class BusKeys : public ::testing::TestWithParam<int> {
 protected:
  COLLAB_MSG key() const { return static_cast<COLLAB_MSG>(GetParam()); }
  TestEngine engine;
  Log log;
};

// Negative keys and the smallest int are here because a key used as an array offset without a
// range check would land outside the array.
INSTANTIATE_TEST_SUITE_P(Keys, BusKeys, ::testing::Values(20001, 20562, 5, -7, 40000, std::numeric_limits<int>::min()));

TEST_P(BusKeys, NobodyPublishesReadsZeroAndWritesReachNobody) {
  auto& reader = engine.make<Probe>("R", &log);
  auto& sub = engine.make<Probe>("S", &log);
  // Subscribers on both channels make a wrong delivery visible: if a put without a publisher still
  // reached them, the log check below would fail.
  sub.CoSubscribe(key());
  sub.CoSubscribe(key(), 3);
  EXPECT_EQ(reader.CoGetValue(key()), 0);
  EXPECT_EQ(reader.CoGetValue(key(), 3), 0);
  EXPECT_EQ(reader.CoGetDouble(key()), 0.0);
  // With nobody to ask, the answer is 0 and not the proposed 77. Accepting the proposal is the
  // default of a publisher, not of the bus.
  EXPECT_EQ(reader.CoValidateValue(key(), 77), 0);
  EXPECT_EQ(reader.CoValidateDouble(key(), 1.5), 0.0);
  EXPECT_EQ(reader.CoGetBufferValue(key(), IM_BUFFER_IMAGE, FullRes, 3), 0);
  EXPECT_FALSE(reader.CoIsPublished(key()));
  EXPECT_FALSE(reader.CoPutValue(key(), 5));
  EXPECT_FALSE(reader.CoPutValue(key(), 5, 3));
  EXPECT_FALSE(reader.CoPutDouble(key(), 2.0));
  EXPECT_TRUE(log.empty());
  // Withdrawing what does not exist does nothing.
  reader.CoUnPublish(key());
  reader.CoUnPublish(key(), 3);
  // Flipping the lowest bit gives a neighbouring key that this test has not used, such as 20000
  // for 20001.
  reader.CoCancelSubscription(static_cast<COLLAB_MSG>(GetParam() ^ 1));
}

TEST_P(BusKeys, PutGoesToPublisherThenSubscribersNewestFirst) {
  auto& pub = engine.make<Probe>("P", &log);
  auto& a = engine.make<Probe>("A", &log);
  auto& b = engine.make<Probe>("B", &log);
  auto& c = engine.make<Probe>("C", &log);
  pub.CoPublish(key());
  a.CoSubscribe(key());
  b.CoSubscribe(key());
  c.CoSubscribe(key());
  c.CoSubscribe(key());  // twice: two entries, two deliveries
  log.clear();
  EXPECT_TRUE(a.CoPutValue(key(), 42));
  // The writer is a subscriber too and is told like the others. A comes last because it subscribed
  // first.
  EXPECT_EQ(log, (Log{s(pub, "put", key()) + " = 42", s(c, "recv", key()), s(c, "recv", key()), s(b, "recv", key()),
                      s(a, "recv", key())}));
  log.clear();
  EXPECT_EQ(b.CoGetValue(key()), 42);
  // A read asks the publisher and leaves no trace at the subscribers. The 42 is what the put above
  // stored there.
  EXPECT_EQ(log, (Log{s(pub, "get", key())}));
  // One cancellation removes both of C's entries.
  c.CoCancelSubscription(key());
  log.clear();
  a.CoPostMessage(key());
  // A post carries no value, so the publisher gets a plain "recv" where a put would have given it
  // "put".
  EXPECT_EQ(log, (Log{s(pub, "recv", key()), s(b, "recv", key()), s(a, "recv", key())}));
}

TEST(Bus, LaterPublisherReplacesEarlierSilently) {
  TestEngine engine;
  Log log;
  auto& first = engine.make<Probe>("P1", &log);
  auto& second = engine.make<Probe>("P2", &log);
  // Probe values are keyed by message and index, and -1 stands for the plain channel.
  first.values[{M, -1}] = 1;
  second.values[{M, -1}] = 2;
  first.CoPublish(M);
  second.CoPublish(M);
  EXPECT_EQ(first.CoGetValue(M), 2);
  first.CoUnPublish(M);  // no longer the publisher: nothing changes
  EXPECT_EQ(first.CoGetValue(M), 2);
  second.CoUnPublish(M);
  // When the current publisher withdraws, the one it replaced does not come back; it has to
  // publish again, as it does below.
  EXPECT_FALSE(first.CoIsPublished(M));
  EXPECT_EQ(first.CoGetValue(M), 0);
  // The publisher answers reads even when it asks itself.
  first.CoPublish(M);
  log.clear();
  EXPECT_EQ(first.CoGetValue(M), 1);
  EXPECT_EQ(log, (Log{s(first, "get", M)}));
}

TEST(Bus, PosterIsNotToldAsPublisherButIsAsSubscriber) {
  struct Case {
    bool publisherSubscribes;
    bool publisherPosts;
    // A function and not a ready log, because the expected lines need the names of probes that are
    // created anew for each case.
    Log (*expected)(const Probe& pub, const Probe& other);
  };
  // The two roles count separately: a publisher is told as publisher unless it posted, and as
  // subscriber in either case. In the last case P therefore hears the post twice, and both times
  // before O, because P subscribed later than O.
  const Case cases[] = {
      {false, true, [](const Probe&, const Probe& o) { return Log{s(o, "recv", M)}; }},
      {true, true, [](const Probe& p, const Probe& o) { return Log{s(p, "recv", M), s(o, "recv", M)}; }},
      {false, false, [](const Probe& p, const Probe& o) { return Log{s(p, "recv", M), s(o, "recv", M)}; }},
      {true, false,
       [](const Probe& p, const Probe& o) { return Log{s(p, "recv", M), s(p, "recv", M), s(o, "recv", M)}; }},
  };
  for (const Case& c : cases) {
    // A new engine for each case keeps one case's subscriptions out of the next.
    TestEngine engine;
    Log log;
    auto& pub = engine.make<Probe>("P", &log);
    auto& other = engine.make<Probe>("O", &log);
    pub.CoPublish(M);
    other.CoSubscribe(M);
    if (c.publisherSubscribes) pub.CoSubscribe(M);
    log.clear();
    (c.publisherPosts ? pub : other).CoPostMessage(M);
    EXPECT_EQ(log, c.expected(pub, other)) << c.publisherSubscribes << c.publisherPosts;
  }
}

// An indexed read or write goes to the newest publisher of that index, or to the plain publisher
// when the index has none. Index 3 reaches I3, which answers 300. Index 4 has no publisher, so G
// is asked with index 4 and answers its plain value, 100.
TEST(Bus, IndexedChannelFallsBackToPlainPublisher) {
  TestEngine engine;
  Log log;
  auto& plain = engine.make<Probe>("G", &log);
  auto& img3 = engine.make<Probe>("I3", &log);
  auto& img3b = engine.make<Probe>("I3b", &log);
  // A probe without a log takes part as usual but adds no lines.
  auto& reader = engine.make<Probe>("R", nullptr);
  plain.values[{M, -1}] = 100;
  img3.values[{M, 3}] = 300;
  img3b.values[{M, 3}] = 333;
  img3.bufferAnswer = 0x1234;
  plain.CoPublish(M);
  img3.CoPublish(M, 3);

  struct Case {
    int index;
    CoValue value;
    // CoIsPublished looks for the exact index, so index 4 counts as unpublished although reading
    // it succeeds through G.
    bool indexedPublished;
    CoValue buffer;
    std::string answeredBy;
  };
  const Case cases[] = {{3, 300, true, 0x1234, "I3 get 20138 3"}, {4, 100, false, 0, "G get 20138 4"}};
  for (const Case& c : cases) {
    log.clear();
    EXPECT_EQ(reader.CoGetValue(M, c.index), c.value);
    EXPECT_EQ(log, (Log{c.answeredBy}));
    EXPECT_EQ(reader.CoIsPublished(M, c.index), c.indexedPublished);
    EXPECT_EQ(reader.CoGetBufferValue(M, IM_BUFFER_IR, ScrnRes, c.index), c.buffer);  // no plain fallback
  }
  // The plain publisher does not count for the plain read of an indexed one.
  EXPECT_EQ(reader.CoGetValue(M), 100);

  // A second entry for the same index: the newest answers.
  img3b.CoPublish(M, 3);
  EXPECT_EQ(reader.CoGetValue(M, 3), 333);
  // Publications of one index pile up, unlike plain ones, where the later replaces the earlier.
  // Withdrawing the newest uncovers I3 and its 300 again.
  img3b.CoUnPublish(M, 3);
  EXPECT_EQ(reader.CoGetValue(M, 3), 300);

  // Indexed writes follow the same choice.
  log.clear();
  EXPECT_TRUE(reader.CoPutValue(M, 7, 4));
  EXPECT_TRUE(reader.CoPutValue(M, 8, 3));
  EXPECT_EQ(log, (Log{"G put 20138 4 = 7", "I3 put 20138 3 = 8"}));
  plain.CoUnPublish(M);
  // Index 4 now has neither an own nor a plain publisher. I3 still publishes index 3, but it must
  // not be asked for another index.
  EXPECT_FALSE(reader.CoPutValue(M, 9, 4));
  EXPECT_EQ(reader.CoGetValue(M, 4), 0);
}

TEST(Bus, PlainSubscribersHearEveryIndexIndexedOnlyTheirOwn) {
  TestEngine engine;
  Log log;
  auto& pub = engine.make<Probe>("P", &log);
  auto& plain = engine.make<Probe>("S", &log);
  auto& own = engine.make<Probe>("X", &log);
  pub.CoPublish(M);
  plain.CoSubscribe(M);
  own.CoSubscribe(M, 2);
  struct Case {
    int index;  // -1: the plain channel
    Log expected;
  };
  // S subscribed without an index, so it hears each of these writes and is told which index was
  // meant. X hears index 2 only, and comes before S there because it subscribed later.
  const Case cases[] = {
      {-1, {"P put 20138 = 5", "S recv 20138"}},
      {2, {"P put 20138 2 = 5", "X recv 20138 2", "S recv 20138 2"}},
      {9, {"P put 20138 9 = 5", "S recv 20138 9"}},
  };
  for (const Case& c : cases) {
    log.clear();
    // P writes to its own publication and still gets the put callback; only a post leaves out the
    // sender in its role as publisher.
    EXPECT_TRUE(c.index < 0 ? pub.CoPutValue(M, 5) : pub.CoPutValue(M, 5, c.index));
    EXPECT_EQ(log, c.expected) << c.index;
  }
  // Posting on the indexed channel: the publisher is told first, unless it posts.
  log.clear();
  // S posts and is told as well, since the exception for the poster covers the publisher role
  // only.
  plain.CoPostMessage(M, 2);
  EXPECT_EQ(log, (Log{"P recv 20138 2", "X recv 20138 2", "S recv 20138 2"}));
}

TEST(Bus, NewPublisherIsAnnounced) {
  struct Case {
    // What the probe answers to "new". If it claims the announcement, no "recv" follows; if it
    // does not, a matching subscriber gets a "recv" right after it.
    bool claim;
    bool indexedPublish;
    Log expected;
  };
  // Subscriptions, newest first: X indexed 2, Y indexed 5, S plain.
  const Case cases[] = {
      {false, false, {"S new 20138", "S recv 20138"}},
      {true, false, {"S new 20138"}},
      {false, true, {"X new 20138 2", "X recv 20138 2", "Y new 20138 2", "S new 20138 2"}},
      {true, true, {"X new 20138 2", "Y new 20138 2", "S new 20138 2"}},
  };
  for (const Case& c : cases) {
    TestEngine engine;
    Log log;
    auto& pub = engine.make<Probe>("P", &log);
    auto& plain = engine.make<Probe>("S", &log);
    auto& other = engine.make<Probe>("Y", &log);
    auto& own = engine.make<Probe>("X", &log);
    plain.claimNewPublisher = other.claimNewPublisher = own.claimNewPublisher = c.claim;
    // The order S, Y, X matters: delivery runs from the newest, which gives the X, Y, S of the
    // expected logs.
    plain.CoSubscribe(M);
    other.CoSubscribe(M, 5);
    own.CoSubscribe(M, 2);
    if (c.indexedPublish) pub.CoPublish(M, 2);
    else pub.CoPublish(M);
    EXPECT_EQ(log, c.expected) << c.claim << c.indexedPublish;
  }
}

TEST(Bus, SubscribeAndUpdatePicksUpTheCurrentValue) {
  TestEngine engine;
  Log log;
  auto& pub = engine.make<Probe>("P", &log);
  auto& sub = engine.make<Probe>("S", &log);
  sub.CoSubscribeAndUpdate(M);  // nobody publishes yet
  EXPECT_TRUE(log.empty());
  pub.CoPublish(M);
  // Publishing has just announced itself to S, so those lines must go before the update is
  // checked.
  log.clear();
  sub.CoSubscribeAndUpdate(M);
  // S now has two subscriptions to M but gets one "recv": the update goes once to the caller and
  // is not a delivery to the entries.
  EXPECT_EQ(log, (Log{"S recv 20138"}));
  log.clear();
  pub.CoSubscribeAndUpdate(M);  // its own publication: no update
  EXPECT_TRUE(log.empty());
  // Indexed: only an indexed publisher of that index counts.
  sub.CoSubscribeAndUpdate(M, 4);
  EXPECT_TRUE(log.empty());
  pub.CoPublish(M, 4);
  // Drops the announcement of the indexed publication, which reached S through its earlier
  // subscriptions.
  log.clear();
  sub.CoSubscribeAndUpdate(M, 4);
  EXPECT_EQ(log, (Log{"S recv 20138 4"}));
}

TEST(Bus, DestroyedCollaboratorLeavesNoTrace) {
  TestEngine engine;
  Log log;
  auto& reader = engine.make<Probe>("R", &log);
  {
    // Lives in an inner scope, so the closing brace destroys it with three publications and two
    // subscriptions still in place. Destruction has to withdraw them all, or later calls would go
    // through pointers to a dead object.
    Probe gone(engine.dictionary(), "G", &log);
    gone.values[{M, -1}] = 9;
    gone.values[{CM_HIGHLIGHT, 6}] = 8;
    gone.CoPublish(M);
    gone.CoPublish(CM_HIGHLIGHT, 6);
    gone.CoPublish(CM_HIGHLIGHT, 7);
    gone.CoSubscribe(M);
    gone.CoSubscribe(CM_SHADOW, 1);
    EXPECT_EQ(reader.CoGetValue(M), 9);
  }
  log.clear();
  EXPECT_EQ(reader.CoGetValue(M), 0);
  EXPECT_FALSE(reader.CoIsPublished(CM_HIGHLIGHT, 6));
  EXPECT_FALSE(reader.CoIsPublished(CM_HIGHLIGHT, 7));
  // These calls would reach any entry that G left behind. R posts as the only publisher and is
  // therefore not told, so the log must stay empty.
  reader.CoPublish(M);
  reader.CoPublish(CM_SHADOW, 1);
  reader.CoPostMessage(CM_SHADOW, 1);
  EXPECT_EQ(log, Log{});
  // Nodes stay in place.
  EXPECT_NE(engine.dictionary()->search(CM_HIGHLIGHT), nullptr);
}

// A receiver may change subscriptions of the message being delivered.
TEST(Bus, WalkSurvivesChangesMadeByReceivers) {
  struct Case {
    const char* name;
    // Run inside B's handler; a, c are the other subscribers (newest first: C, B, A).
    std::function<void(TestEngine&, Probe& a, Probe& b, Probe& c, Probe*& extra)> action;
    // The deliveries of the put during which the action runs. The second log belongs to the next
    // put and shows the lasting effect.
    Log firstWalk;
    Log secondWalk;
  };
  // In each case C is told first, then B, whose handler runs the action while A is still ahead. An
  // entry cancelled before its turn must be skipped: when B destroys A, the first walk ends after
  // B and must not touch A's memory. An entry already passed can go without changing the rest of
  // the walk, so C is missing only from the second one.
  const Case cases[] = {
      {"cancels itself", [](TestEngine&, Probe&, Probe& b, Probe&, Probe*&) { b.CoCancelSubscription(M); },
       {"C recv 20138", "B recv 20138", "A recv 20138"}, {"C recv 20138", "A recv 20138"}},
      {"cancels the next one", [](TestEngine&, Probe& a, Probe&, Probe&, Probe*&) { a.CoCancelSubscription(M); },
       {"C recv 20138", "B recv 20138"}, {"C recv 20138", "B recv 20138"}},
      {"destroys the next one", [](TestEngine& e, Probe& a, Probe&, Probe&, Probe*&) { e.destroy(&a); },
       {"C recv 20138", "B recv 20138"}, {"C recv 20138", "B recv 20138"}},
      {"cancels one already told", [](TestEngine&, Probe&, Probe&, Probe& c, Probe*&) { c.CoCancelSubscription(M); },
       {"C recv 20138", "B recv 20138", "A recv 20138"}, {"B recv 20138", "A recv 20138"}},
      {"subscribes anew",
       [](TestEngine& e, Probe&, Probe&, Probe&, Probe*& extra) {
         if (!extra) {
           // N has no log, so its own deliveries do not appear in the expected walks.
           extra = &e.make<Probe>("N", nullptr);
           extra->CoSubscribe(M);
         }
       },
       {"C recv 20138", "B recv 20138", "A recv 20138"}, {"C recv 20138", "B recv 20138", "A recv 20138"}},
      {"subscribes and cancels a new one",
       [](TestEngine& e, Probe& a, Probe&, Probe&, Probe*& extra) {
         if (!extra) extra = &e.make<Probe>("N", nullptr);
         // Adds and removes an entry and then removes the one that comes next, all in one handler.
         // A walk that had saved its next entry before calling B would go on to one that is
         // cancelled.
         extra->CoSubscribe(M);
         extra->CoCancelSubscription(M);
         a.CoCancelSubscription(M);
       },
       {"C recv 20138", "B recv 20138"}, {"C recv 20138", "B recv 20138"}},
  };
  for (const Case& c : cases) {
    TestEngine engine;
    Log log;
    auto& pub = engine.make<Probe>("P", nullptr);
    auto& a = engine.make<Probe>("A", &log);
    auto& b = engine.make<Probe>("B", &log);
    auto& cc = engine.make<Probe>("C", &log);
    Probe* extra = nullptr;
    pub.CoPublish(M);
    a.CoSubscribe(M);
    b.CoSubscribe(M);
    cc.CoSubscribe(M);
    // Limits the action to the first put. Without this, the second put would run it again, and the
    // case that destroys A would use a probe that is already gone.
    bool once = true;
    b.onReceive = [&](COLLAB_MSG) {
      if (once) {
        once = false;
        c.action(engine, a, b, cc, extra);
      }
    };
    pub.CoPutValue(M, 1);
    EXPECT_EQ(log, c.firstWalk) << c.name;
    log.clear();
    pub.CoPutValue(M, 2);
    EXPECT_EQ(log, c.secondWalk) << c.name;
    // What the receivers withdrew is freed once the walk is over.
    EXPECT_EQ(engine.dictionary()->retiredCount(), 0u) << c.name;
  }
}

// Withdrawing what was never there, or twice, or from inside a walk over the
// same message: each entry is unlinked and freed once, nothing else moves.
TEST(Bus, WithdrawalsOfWhatIsNotThereOrIsGoneAlready) {
  TestEngine engine;
  cCollaborationDictionary* dict = engine.dictionary();
  Log log;
  auto& pub = engine.make<Probe>("P", &log);
  auto& other = engine.make<Probe>("O", &log);
  auto& sub = engine.make<Probe>("S", &log);
  pub.values[{M, -1}] = 5;
  pub.values[{M, 2}] = 6;
  pub.CoPublish(M);
  pub.CoPublish(M, 2);
  sub.CoSubscribe(M);
  // Never published or subscribed by this one: the others' entries stay.
  other.CoUnPublish(M);
  other.CoUnPublish(M, 2);
  other.CoCancelSubscription(M);
  other.CoUnPublish(CM_SHADOW, 2);  // a message with no node
  // This counts entries that are withdrawn but kept until a running walk ends. Here it shows that
  // the calls above withdrew nothing.
  EXPECT_EQ(dict->retiredCount(), 0u);
  EXPECT_EQ(other.CoGetValue(M), 5);
  EXPECT_EQ(other.CoGetValue(M, 2), 6);
  // Twice over.
  pub.CoUnPublish(M, 2);
  pub.CoUnPublish(M, 2);
  sub.CoCancelSubscription(M);
  sub.CoCancelSubscription(M);
  // Outside a walk nothing has to wait, so even real withdrawals leave the count at 0.
  EXPECT_EQ(dict->retiredCount(), 0u);
  // The plain and the indexed publication are separate entries: index 2 is gone while the plain
  // one still answers 5.
  EXPECT_FALSE(other.CoIsPublished(M, 2));
  EXPECT_EQ(other.CoGetValue(M), 5);
  log.clear();
  other.CoPostMessage(M);
  EXPECT_EQ(log, Log{"P recv 20138"});

  // Inside a walk over M: the entries wait for the walk, withdrawn twice or
  // with their collaborator destroyed, and go when it ends.
  auto& gone = engine.make<Probe>("X", &log);
  auto& walker = engine.make<Probe>("W", &log);
  sub.CoSubscribe(M);
  gone.CoSubscribe(M);
  gone.CoPublish(M, 4);
  // W subscribes last so that it is told first. Its handler then runs while X and S are both still
  // ahead in the walk.
  walker.CoSubscribe(M);
  std::size_t waiting = 0;
  walker.onReceive = [&](COLLAB_MSG) {
    sub.CoCancelSubscription(M);
    // The second cancellation must find nothing. Retiring the same entry twice would raise the
    // count to 4 and free it twice.
    sub.CoCancelSubscription(M);
    engine.destroy(&gone);
    // Taken inside the handler, because the count is back to 0 by the time the post returns.
    waiting = dict->retiredCount();
  };
  log.clear();
  other.CoPostMessage(M);
  EXPECT_EQ(log, (Log{"P recv 20138", "W recv 20138"}));  // X and S came next: skipped
  EXPECT_EQ(waiting, 3u);  // S's and X's subscriptions, X's publication
  EXPECT_EQ(dict->retiredCount(), 0u);
  EXPECT_FALSE(other.CoIsPublished(M, 4));
}

TEST(Bus, NestedDeliveriesRunToCompletion) {
  TestEngine engine;
  Log log;
  auto& pub = engine.make<Probe>("P", nullptr);
  auto& a = engine.make<Probe>("A", &log);
  auto& b = engine.make<Probe>("B", &log);
  auto& c = engine.make<Probe>("C", &log);
  pub.CoPublish(M);
  a.CoSubscribe(M);
  b.CoSubscribe(M);
  c.CoSubscribe(M);
  int depth = 0;
  c.onReceive = [&](COLLAB_MSG) {
    // The post below reaches C again. Only the outermost call may start it, or C would call itself
    // without end.
    if (depth++ == 0) {
      // Inner walk over the same message: A leaves while both walks hold it.
      b.onReceive = [&](COLLAB_MSG) { a.CoCancelSubscription(M); };
      // Runs a whole walk inside the outer one, which has told C only. B cancels A here, so the
      // outer walk must skip A later, and A's entry may not be freed while that walk can still
      // reach it.
      c.CoPostMessage(M);
      b.onReceive = nullptr;
    }
  };
  pub.CoPutValue(M, 1);
  // Outer: C (inner: C, B; A is gone), then B; A was cancelled.
  EXPECT_EQ(log, (Log{"C recv 20138", "C recv 20138", "B recv 20138", "B recv 20138"}));
}

TEST(Bus, CollaboratorWithoutDictionaryBelongsToNone) {
  TestEngine engine;
  Log log;
  auto& onBus = engine.make<Probe>("B", &log);
  // The holder is shared by the whole process, so an earlier test that left it set would bind
  // byDefault to some dictionary.
  ASSERT_EQ(cCollabHelper::GetCollabDict(), nullptr);
  Probe loose(nullptr, "L", &log);
  cCollaborator byDefault;  // the holder is empty
  EXPECT_EQ(byDefault.CoMyDictionary(), nullptr);
  loose.CoPublish(M);
  loose.CoPublish(M, 1);
  loose.CoSubscribe(M);
  loose.CoSubscribeAndUpdate(M, 1);
  EXPECT_FALSE(onBus.CoIsPublished(M));
  onBus.CoPublish(M);
  onBus.values[{M, -1}] = 5;
  loose.CoPostMessage(M);
  EXPECT_FALSE(loose.CoPutValue(M, 3));
  EXPECT_FALSE(byDefault.CoPutDouble(M, 3.0));
  // B publishes M and holds 5, so the 0 shows that a collaborator without a dictionary does not
  // reach another one's bus.
  EXPECT_EQ(loose.CoGetValue(M), 0);
  EXPECT_EQ(byDefault.CoGetValue(M, 1), 0);
  EXPECT_EQ(byDefault.CoValidateValue(M, 4), 0);
  EXPECT_FALSE(byDefault.CoIsPublished(M));
  onBus.CoPutValue(M, 6);
  // One line proves several things: the post by L did not reach B, and B's own put did not reach L
  // in spite of its subscriptions.
  EXPECT_EQ(log, Log{"B put 20138 = 6"});

  // A holder that is set is used by the default constructor.
  cCollabHelper::SetCollabDict(engine.dictionary());
  {
    cCollaborator bound;
    EXPECT_EQ(bound.CoMyDictionary(), engine.dictionary());
    // The 6 was put through B, so the default-built collaborator really shares the engine's bus.
    EXPECT_EQ(bound.CoGetValue(M), 6);
  }
  // The holder would keep its pointer after this test, when the engine and its dictionary are
  // gone.
  cCollabHelper::SetCollabDict(nullptr);
}

TEST(Bus, ValuesCrossWholeAndFractionsAsFixedPoint) {
  TestEngine engine;
  auto& pub = engine.make<Probe>("P", nullptr);
  auto& user = engine.make<Probe>("U", nullptr);
  pub.CoPublish(M);
  pub.CoPublish(M, 2);
  // An address travels unchanged.
  int object = 0;
  // The value type has to be as wide as a pointer; 32 bits would cut a 64-bit address.
  const CoValue address = reinterpret_cast<CoValue>(&object);
  EXPECT_TRUE(user.CoPutValue(M, address));
  EXPECT_EQ(reinterpret_cast<int*>(user.CoGetValue(M)), &object);

  struct Case {
    double in;
    bool asFloat;
    CoValue stored;
    double readBack;
  };
  // The stored number is the input times 65536, so -1.5 becomes -98304. For 0.00001 the product is
  // about 0.655, which the double form cuts to 0 and the float form rounds to 1. 40000 is beyond
  // the range and sticks at the largest value, so it reads back as just under 32768.
  const Case cases[] = {
      {-1.5, false, -98304, -1.5},
      {0.00001, false, 0, 0.0},              // truncated
      {0.00001, true, 1, 1 / 65536.0},       // rounded
      {-0.00001, true, -1, -1 / 65536.0},
      {40000.0, false, 0x7FFFFFFF, 0x7FFFFFFF / 65536.0},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.asFloat ? user.CoPutFloat(M, static_cast<float>(c.in)) : user.CoPutDouble(M, c.in));
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ((pub.values[{M, -1}]), c.stored) << c.in;
    EXPECT_EQ(user.CoGetDouble(M), c.readBack) << c.in;
    EXPECT_EQ(user.CoGetFloat(M), static_cast<float>(c.readBack)) << c.in;
  }
  // Indexed forms truncate, CoPutFloat's indexed form included.
  EXPECT_TRUE(user.CoPutFloat(M, 0.00001, 2));
  EXPECT_EQ((pub.values[{M, 2}]), 0);
  EXPECT_TRUE(user.CoPutDouble(M, 2.25, 2));
  EXPECT_EQ(user.CoGetDouble(M, 2), 2.25);
  EXPECT_EQ(user.CoGetFloat(M, 2), 2.25f);
  // Only the low 32 bits of a value carry a number.
  pub.values[{M, -1}] = static_cast<CoValue>((std::int64_t{1} << 40) | 0x18000);
  // Bit 40 is ignored, and 0x18000 is 98304, which is 1.5 times 65536.
  EXPECT_EQ(user.CoGetDouble(M), 1.5);
  // Validation goes through fixed point both ways.
  pub.validator = [](CoValue v) { return v / 2; };
  // 3.0 reaches the validator as 196608; half of that is 98304, which converts back to 1.5.
  EXPECT_EQ(user.CoValidateDouble(M, 3.0), 1.5);
  EXPECT_EQ(user.CoValidateValue(M, 10), 5);
  pub.validator = nullptr;
  EXPECT_EQ(user.CoValidateValue(M, -10), -10);  // the default accepts the proposal
}

TEST(FixedPoint, DoubleToFixClampsAndTruncates) {
  // The largest value the format can hold, one step of 1/65536 below 32768.
  const double kMax = 0x7FFFFFFF / 65536.0;
  // The fraction is cut toward zero on both sides: -1.5/65536 gives -1, where rounding down would
  // give -2. The nextafter rows step just across or just inside each limit. Inside, the cut costs
  // one unit, so the double below kMax gives 0x7FFFFFFE.
  const struct {
    double in;
    std::int32_t out;
  } cases[] = {
      {40000.0, 0x7FFFFFFF},
      {-40000.0, std::numeric_limits<std::int32_t>::min()},
      {kMax, 0x7FFFFFFF},
      {std::nextafter(kMax, 1e9), 0x7FFFFFFF},
      {32767.99998474121, 0x7FFFFFFF},
      {std::nextafter(kMax, 0.0), 0x7FFFFFFE},
      {-32768.0, std::numeric_limits<std::int32_t>::min()},
      {std::nextafter(-32768.0, -1e9), std::numeric_limits<std::int32_t>::min()},
      {std::nextafter(-32768.0, 0.0), -2147483647},
      {-1.5, -98304},
      {1.5, 98304},
      {0.5, 32768},
      {-0.5, -32768},
      {0.5 / 65536, 0},   // half of the last place: truncated
      {-0.5 / 65536, 0},
      {1.5 / 65536, 1},
      {-1.5 / 65536, -1},
      {0.00001, 0},
      {0.0, 0},
      {std::numeric_limits<double>::infinity(), 0x7FFFFFFF},
      {-std::numeric_limits<double>::infinity(), std::numeric_limits<std::int32_t>::min()},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  // NaN and values beyond the range need their own answers before any cast, because C++ leaves
  // converting them to an integer undefined.
  for (const auto& c : cases) EXPECT_EQ(DoubleToFix(c.in), c.out) << c.in;
}

TEST(FixedPoint, FloatToFixRoundsHalfAwayFromZero) {
  // Halves go outward, so 2.5 units become 3, where rounding to even would give 2. 32767 still
  // fits after scaling, while 32768 is one unit too large and saturates; -32768 is exactly the
  // lowest value.
  const struct {
    float in;
    std::int32_t out;
  } cases[] = {
      {0.00001f, 1},
      {-0.00001f, -1},
      {0.5f / 65536, 1},   // exactly half: away from zero
      {-0.5f / 65536, -1},
      {2.5f / 65536, 3},
      {-2.5f / 65536, -3},
      {0.49f / 65536, 0},
      {-1.5f, -98304},
      {0.5f, 32768},
      {32767.0f, 32767 * 65536},
      {32768.0f, 0x7FFFFFFF},  // saturates
      {-32768.0f, std::numeric_limits<std::int32_t>::min()},
      {1e10f, 0x7FFFFFFF},
      {-1e10f, std::numeric_limits<std::int32_t>::min()},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToFix(c.in), c.out) << c.in;
}

TEST(FixedPoint, FixToDoubleAndFloat) {
  const struct {
    std::int32_t in;
    double out;
  } cases[] = {
      {0x7FFFFFFF, 32767.999984741211},
      {std::numeric_limits<std::int32_t>::min(), -32768.0},
      {-98304, -1.5},
      {1, 1 / 65536.0},
      {-1, -1 / 65536.0},
      {0, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FixToDouble(c.in), c.out) << c.in;
    EXPECT_EQ(FixToFloat(c.in), static_cast<float>(c.out)) << c.in;
  }
  // The exact value needs 31 significant bits and a float has 24. FloatToFix saturates 32768.0f,
  // so the way back still gives 0x7FFFFFFF.
  EXPECT_EQ(FixToFloat(0x7FFFFFFF), 32768.0f);  // single precision rounds up
}

TEST(Dictionary, KeysAreFoundWhateverTheInsertionOrder) {
  std::vector<int> keys(600);
  std::iota(keys.begin(), keys.end(), 19990);  // around and beyond the dense range
  // The two int limits catch a key comparison done by subtraction, which would overflow.
  for (int k : {-5, 0, 5, 1 << 30, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) keys.push_back(k);
  // A fixed seed makes the shuffled order repeatable within one standard library.
  std::mt19937 rng(7);
  for (int round = 0; round < 2; ++round) {
    cCollaborationDictionary dict;
    // The first round adds the 600 consecutive keys in rising order, the second adds all keys
    // shuffled.
    if (round) std::shuffle(keys.begin(), keys.end(), rng);
    for (int k : keys) {
      cBBSnode* n = dict.add(static_cast<COLLAB_MSG>(k));
      // Adding a key again must return the existing node. A second node would also upset the count
      // below.
      EXPECT_EQ(dict.add(static_cast<COLLAB_MSG>(k)), n);
    }
    EXPECT_EQ(dict.nodeCount(), keys.size());
    for (int k : keys) {
      cBBSnode* n = dict.search(static_cast<COLLAB_MSG>(k));
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(n->key, k);
    }
    // 12345 was never added, so a lookup must answer null and not create a node.
    EXPECT_EQ(dict.search(static_cast<COLLAB_MSG>(12345)), nullptr);
    EXPECT_EQ(dict.publisher(static_cast<COLLAB_MSG>(12345)), nullptr);
    EXPECT_EQ(dict.publisher(static_cast<COLLAB_MSG>(12345), 1), nullptr);
    // The tree keeps its order: smaller keys lower, larger higher.
    std::vector<int> inOrder;
    std::vector<cBBSnode*> stack;
    // Walks in order with its own stack: go down the lower side, record the node, then turn to its
    // higher side. A sorted result shows that the links agree with the keys, and the size check
    // shows that every node can be reached from the root.
    for (cBBSnode* n = dict.root(); n || !stack.empty();) {
      while (n) {
        stack.push_back(n);
        n = n->lower;
      }
      n = stack.back();
      stack.pop_back();
      inOrder.push_back(n->key);
      n = n->higher;
    }
    EXPECT_TRUE(std::is_sorted(inOrder.begin(), inOrder.end()));
    EXPECT_EQ(inOrder.size(), keys.size());
  }
}

TEST(Dictionary, DeleteTreeFreesASubtreeAndKeepsTheRest) {
  cCollaborationDictionary dict;
  // This order is meant to put 20300 at the root with 20100 and 20500 below it and the other four
  // as leaves.
  for (int k : {20300, 20100, 20500, 20050, 20150, 20400, 20600}) dict.add(static_cast<COLLAB_MSG>(k));
  // Declared after dict and so destroyed before it. By then the nodes holding its entries are
  // gone, and its destructor must not touch them.
  cCollaborator c(&dict);
  c.CoSubscribe(static_cast<COLLAB_MSG>(20050));
  c.CoPublish(static_cast<COLLAB_MSG>(20150), 3);
  dict.deleteTree(dict.search(static_cast<COLLAB_MSG>(20100)));  // 20100 with 20050 and 20150
  EXPECT_EQ(dict.nodeCount(), 4u);
  // Lookups must forget the deleted nodes however they are found, or search() would return freed
  // memory.
  for (int k : {20100, 20050, 20150}) EXPECT_EQ(dict.search(static_cast<COLLAB_MSG>(k)), nullptr) << k;
  for (int k : {20300, 20500, 20400, 20600}) EXPECT_NE(dict.search(static_cast<COLLAB_MSG>(k)), nullptr) << k;
  // The parent's link has to be cleared together with the subtree, since a later add() or search()
  // would follow it.
  EXPECT_EQ(dict.root()->lower, nullptr);
  dict.deleteTree(dict.root());
  EXPECT_EQ(dict.root(), nullptr);
  EXPECT_EQ(dict.nodeCount(), 0u);
  // The collaborator leaves an empty dictionary without harm.
}

TEST(Dictionary, SubscriberWalkSkipsNothingAndAddsNothing) {
  cCollaborationDictionary dict;
  cCollaborator a(&dict), b(&dict);
  a.CoSubscribe(M);
  b.CoSubscribe(M, 4);
  auto it = dict.subscriberIter(M);
  cSubscriberEntry* first = it.next();
  ASSERT_NE(first, nullptr);
  // The walk starts at the newest entry, which is b's.
  EXPECT_EQ(first->collaborator, &b);
  EXPECT_EQ(first->indexed, 1);
  EXPECT_EQ(first->index, 4);
  a.CoSubscribe(M);  // added during the walk: not visited
  cSubscriberEntry* second = it.next();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->collaborator, &a);
  EXPECT_EQ(second->indexed, 0);
  // If the entry added during the walk were visited too, a would turn up twice and this would not
  // be null.
  EXPECT_EQ(it.next(), nullptr);
  // A message without a node gives a walk that is over at once, so a caller need not look for the
  // node first.
  auto none = dict.subscriberIter(CM_SHADOW);
  EXPECT_EQ(none.next(), nullptr);
}

}  // namespace
