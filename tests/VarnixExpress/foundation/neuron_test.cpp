/*
 * Checks that an object which is no collaborator itself can publish, subscribe, read and write on
 * the bus through a neuron that forwards to its member functions. Handlers and probes append to
 * one shared log, so comparing it checks the order of calls as well as their number. The engine is
 * declared before the owners and neurons in each test, because a neuron withdraws from the
 * dictionary when it is destroyed and so must go first.
 */
#include <gtest/gtest.h>

#include <memory>

#include "VarnixExpress/foundation/NeuronBase.h"
#include "tests/VarnixExpress/foundation/BusHarness.h"

using bustest::Log;
using bustest::Probe;
using bustest::TestEngine;

namespace {

constexpr COLLAB_MSG M = static_cast<COLLAB_MSG>(20200);

// An owner that is not a collaborator; it meets the bus through its neuron.
class Owner {
 public:
  // With full false the neuron knows its owner but has no handlers, the case
  // MissingOwnerOrHandlersAreIgnored needs.
  Owner(cCollaborationDictionary* dict, Log* log, bool full = true)
      : m_log(log),
        neuron(full ? new Neuron2<Owner>(dict, this, &Owner::receive, &Owner::receiveId, &Owner::get, &Owner::getId,
                                         &Owner::put, &Owner::putId)
                    : new Neuron2<Owner>(dict, this)) {}

  void receive(COLLAB_MSG m) { m_log->push_back("owner recv " + std::to_string(m)); }
  void receiveId(COLLAB_MSG m, int i) { m_log->push_back("owner recv " + std::to_string(m) + " " + std::to_string(i)); }
  CoValue get(COLLAB_MSG) { return value; }
  // Adding the index makes it visible in the result: 11 read at index 4 gives 15.
  CoValue getId(COLLAB_MSG, int i) { return value + i; }
  void put(COLLAB_MSG m, CoValue v) {
    m_log->push_back("owner put " + std::to_string(m) + " = " + std::to_string(v));
    value = v;
  }
  // Only logs and leaves value alone, so indexed writes do not disturb later reads.
  void putId(COLLAB_MSG m, CoValue v, int i) {
    m_log->push_back("owner put " + std::to_string(m) + " " + std::to_string(i) + " = " + std::to_string(v));
  }

  CoValue value = 11;

 private:
  Log* m_log;

 public:
  // Declared last, so it is destroyed first: the neuron leaves the bus while the log pointer and
  // value its handlers use still exist.
  std::unique_ptr<NeuronBase> neuron;
};

TEST(Neuron, MembersActAsTheBusMembersOnTheNeuron) {
  TestEngine engine;
  Log log;
  auto& other = engine.make<Probe>("O", &log);
  Owner owner(engine.dictionary(), &log);
  NeuronBase& n = *owner.neuron;
  EXPECT_EQ(n.getValue(M), 0);  // nobody publishes yet
  EXPECT_EQ(n.getDouble(M), 0.0);
  EXPECT_FALSE(n.putValue(M, 1));

  n.publish(M);
  EXPECT_EQ(other.CoGetValue(M), 11);
  EXPECT_EQ(n.getValue(M), 11);
  other.CoSubscribe(M);
  log.clear();
  // Written by another collaborator: the owner's handler, then the subscribers.
  EXPECT_TRUE(other.CoPutValue(M, 65536 * 3));
  EXPECT_EQ(log, (Log{"owner put 20200 = 196608", "O recv 20200"}));
  // Doubles travel as fixed point with 16 fraction bits: 196608 / 65536 is 3.0, and 0.5 below is
  // stored as 32768.
  EXPECT_EQ(n.getDouble(M), 3.0);
  log.clear();
  EXPECT_TRUE(n.putDouble(M, 0.5));
  EXPECT_EQ(owner.value, 32768);

  // Indexed publication falls back as for any collaborator.
  n.publish(M, 4);
  EXPECT_EQ(other.CoGetValue(M, 4), 32768 + 4);
  EXPECT_EQ(n.getValue(M, 4), 32768 + 4);
  // Nobody published index 2, so the plain publication answers, yet the owner's handler still
  // receives the 2.
  EXPECT_EQ(n.getDouble(M, 2), (32768 + 2) / 65536.0);
  log.clear();
  EXPECT_TRUE(n.putValue(M, 9, 4));
  EXPECT_TRUE(n.putDouble(M, 1.0, 4));
  EXPECT_EQ(log, (Log{"owner put 20200 4 = 9", "O recv 20200 4", "owner put 20200 4 = 65536", "O recv 20200 4"}));
  n.CoUnPublish(M, 4);
  EXPECT_FALSE(other.CoIsPublished(M, 4));
  n.unPublish(M);
  EXPECT_FALSE(other.CoIsPublished(M));

  // Receiving, with the owner behind the neuron.
  other.CoPublish(M);
  log.clear();
  n.subscribeAndUpdate(M);
  // The owner ends up with three subscriptions: one plain and two for index 6, as repeats are
  // kept. The post for 6 reaches all three, since a plain subscription hears indexed posts too.
  n.subscribe(M, 6);
  n.subscribeAndUpdate(M, 6);  // no indexed publisher: no update
  other.CoPostMessage(M);
  other.CoPostMessage(M, 6);
  // O also subscribes: a poster hears its own post as a subscriber.
  EXPECT_EQ(log, (Log{"owner recv 20200", "owner recv 20200", "O recv 20200", "owner recv 20200 6",
                      "owner recv 20200 6", "owner recv 20200 6", "O recv 20200 6"}));
  // Withdraws the indexed subscriptions along with the plain one, so the owner is silent below. O
  // appears twice per post, once as publisher and once as subscriber.
  n.cancelSubscription(M);
  log.clear();
  n.postMessage(M);
  n.postMessage(M, 6);
  EXPECT_EQ(log, (Log{"O recv 20200", "O recv 20200", "O recv 20200 6", "O recv 20200 6"}));
}

TEST(Neuron, OwnerNeverClaimsANewPublisher) {
  TestEngine engine;
  Log log;
  Owner owner(engine.dictionary(), &log);
  owner.neuron->subscribe(M);
  owner.neuron->subscribe(M, 2);
  auto& pub = engine.make<Probe>("P", &log);
  pub.CoPublish(M);
  pub.CoPublish(M, 2);
  // Subscribing without a publisher is silent; the lines come from the two CoPublish calls, one
  // each.
  EXPECT_EQ(log, (Log{"owner recv 20200", "owner recv 20200 2"}));
}

TEST(Neuron, MissingOwnerOrHandlersAreIgnored) {
  TestEngine engine;
  Log log;
  auto& other = engine.make<Probe>("O", &log);
  Owner empty(engine.dictionary(), &log, false);
  Neuron2<Owner> orphan(engine.dictionary(), nullptr, &Owner::receive, nullptr, &Owner::get);
  Neuron<Owner> listener(engine.dictionary(), nullptr);
  empty.neuron->publish(M);
  EXPECT_EQ(other.CoGetValue(M), 0);
  // The write succeeds because a publisher is found, even though its neuron has no handler to pass
  // the value to.
  EXPECT_TRUE(other.CoPutValue(M, 3));
  orphan.publish(CM_SHADOW);
  orphan.subscribe(M);
  listener.subscribe(M);
  EXPECT_EQ(other.CoGetValue(CM_SHADOW), 0);
  other.CoPostMessage(M);
  EXPECT_TRUE(log.empty());
}

TEST(Neuron, ReceiveOnlyNeuronForwardsMessages) {
  TestEngine engine;
  Log log;
  struct Listener {
    Log* log;
    void on(COLLAB_MSG m) { log->push_back("L " + std::to_string(m)); }
    void onId(COLLAB_MSG m, int i) { log->push_back("L " + std::to_string(m) + " " + std::to_string(i)); }
  } owner{&log};
  Neuron<Listener> n(engine.dictionary(), &owner, &Listener::on, &Listener::onId);
  auto& pub = engine.make<Probe>("P", nullptr);
  // The key -1 holds the value for a read without an index.
  pub.values[{M, -1}] = 5;
  n.subscribe(M);
  pub.CoPublish(M);
  pub.CoPostMessage(M, 3);
  EXPECT_EQ(log, (Log{"L 20200", "L 20200 3"}));
  EXPECT_EQ(n.getValue(M), 5);
  n.publish(CM_SHADOW);
  // This neuron type takes no get or put handlers, so what it publishes reads as 0.
  EXPECT_EQ(pub.CoGetValue(CM_SHADOW), 0);  // no publisher side
}

TEST(Neuron, DestroyingTheOwnerWithdrawsItsNeuron) {
  TestEngine engine;
  Log log;
  auto& other = engine.make<Probe>("O", &log);
  {
    Owner owner(engine.dictionary(), &log);
    owner.neuron->publish(M);
    owner.neuron->subscribe(CM_SHADOW);
    EXPECT_EQ(other.CoGetValue(M), 11);
  }
  EXPECT_FALSE(other.CoIsPublished(M));
  // A subscription left behind would add a line here, either on the new publication or on the
  // post.
  other.CoPublish(CM_SHADOW);
  other.CoPostMessage(CM_SHADOW);
  EXPECT_TRUE(log.empty());
}

}  // namespace
