// Bus reads and writes with three subscribers on a dictionary holding the
// engine's whole message range, published in ascending order (as the device
// attributes publish) and in random order. The unbalanced tree lookups show
// what the direct index saves. Then indexed reads and the cost of a
// withdrawal, alone and with a reader on another thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "VarnixExpress/foundation/Collaboration.h"

namespace {

constexpr int kFirst = 20001;
constexpr int kLast = 20562;

class Publisher : public cCollaborator {
 public:
  using cCollaborator::cCollaborator;
  CoValue CoPublisherGetValue(COLLAB_MSG m) override { return m + stored; }
  void CoPublisherPutValue(COLLAB_MSG, CoValue v) override { stored = v; }
  CoValue stored = 0;
};

class Subscriber : public cCollaborator {
 public:
  using cCollaborator::cCollaborator;
  void CoReceiveMessage(COLLAB_MSG) override { ++heard; }
  long heard = 0;
};

struct Bus {
  explicit Bus(bool randomOrder) : dict(new cCollaborationDictionary) {
    std::vector<int> keys(kLast - kFirst + 1);
    std::iota(keys.begin(), keys.end(), kFirst);
    if (randomOrder) std::shuffle(keys.begin(), keys.end(), std::mt19937(12345));
    pub = std::make_unique<Publisher>(dict);
    for (int k : keys) pub->CoPublish(static_cast<COLLAB_MSG>(k));
    for (auto& s : subs) {
      s = std::make_unique<Subscriber>(dict);
      for (int k : keys) s->CoSubscribe(static_cast<COLLAB_MSG>(k));
    }
    reader = std::make_unique<cCollaborator>(dict);
    // The messages asked for, in a fixed scattered order.
    order.resize(512);
    std::mt19937 rng(99);
    for (auto& m : order) m = static_cast<COLLAB_MSG>(kFirst + static_cast<int>(rng() % (kLast - kFirst + 1)));
  }
  ~Bus() {
    reader.reset();
    for (auto& s : subs) s.reset();
    pub.reset();
    dict->deleteTree(dict->root());
    delete dict;
  }
  cCollaborationDictionary* dict;
  std::unique_ptr<Publisher> pub;
  std::unique_ptr<Subscriber> subs[3];
  std::unique_ptr<cCollaborator> reader;
  std::vector<COLLAB_MSG> order;
};

void BM_CoGetValue(benchmark::State& state) {
  Bus bus(state.range(0) != 0);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bus.reader->CoGetValue(bus.order[i++ & 511]));
  }
  state.SetLabel(state.range(0) ? "random order" : "ascending order");
}
BENCHMARK(BM_CoGetValue)->Arg(0)->Arg(1);

void BM_CoPutValue(benchmark::State& state) {
  Bus bus(state.range(0) != 0);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bus.reader->CoPutValue(bus.order[i & 511], static_cast<CoValue>(i)));
    ++i;
  }
  state.SetLabel(state.range(0) ? "random order" : "ascending order");
}
BENCHMARK(BM_CoPutValue)->Arg(0)->Arg(1);

// The same lookups through the plain unbalanced tree alone.
cBBSnode* treeSearch(cBBSnode* n, COLLAB_MSG m) {
  while (n && n->key != m) n = (n->key > m) ? n->lower : n->higher;
  return n;
}

void BM_UnbalancedTreeLookup(benchmark::State& state) {
  Bus bus(state.range(0) != 0);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(treeSearch(bus.dict->root(), bus.order[i++ & 511]));
  }
  state.SetLabel(state.range(0) ? "random order" : "ascending order");
}
BENCHMARK(BM_UnbalancedTreeLookup)->Arg(0)->Arg(1);

void BM_IndexedLookup(benchmark::State& state) {
  Bus bus(state.range(0) != 0);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bus.dict->search(bus.order[i++ & 511]));
  }
  state.SetLabel(state.range(0) ? "random order" : "ascending order");
}
BENCHMARK(BM_IndexedLookup)->Arg(0)->Arg(1);

}  // namespace

namespace {

// One message asked for over and over: the cost of the calls themselves.
void BM_CoPutValueOneMessage(benchmark::State& state) {
  Bus bus(false);
  const COLLAB_MSG m = static_cast<COLLAB_MSG>(20300);
  CoValue v = 0;
  for (auto _ : state) benchmark::DoNotOptimize(bus.reader->CoPutValue(m, ++v));
}
BENCHMARK(BM_CoPutValueOneMessage);

void BM_CoGetValueOneMessage(benchmark::State& state) {
  Bus bus(false);
  const COLLAB_MSG m = static_cast<COLLAB_MSG>(20300);
  for (auto _ : state) benchmark::DoNotOptimize(bus.reader->CoGetValue(m));
}
BENCHMARK(BM_CoGetValueOneMessage);

}  // namespace

namespace {

// An indexed read: the publisher entries of the message are walked inside a
// read section.
void BM_CoGetValueIndexed(benchmark::State& state) {
  cCollaborationDictionary dict;
  const COLLAB_MSG m = static_cast<COLLAB_MSG>(20300);
  std::vector<std::unique_ptr<Publisher>> images;
  for (int id = 1; id <= 3; ++id) {
    images.push_back(std::make_unique<Publisher>(&dict));
    images.back()->CoPublish(m, id);
  }
  cCollaborator reader(&dict);
  int id = 0;
  for (auto _ : state) benchmark::DoNotOptimize(reader.CoGetValue(m, 1 + (id++ % 3)));
}
BENCHMARK(BM_CoGetValueIndexed);

// A withdrawal: one subscription (or indexed publication) of its own
// message taken back, the entry freed once no reader can hold it. With the
// argument set, a second thread enters and leaves read sections throughout.
template <bool kPublication>
void withdrawals(benchmark::State& state) {
  constexpr int kBatch = 512;
  cCollaborationDictionary dict;
  std::vector<std::unique_ptr<cCollaborator>> parties;
  for (int k = 0; k < kBatch; ++k) parties.push_back(std::make_unique<cCollaborator>(&dict));
  auto message = [](int k) { return static_cast<COLLAB_MSG>(kFirst + k); };
  auto enrol = [&] {
    for (int k = 0; k < kBatch; ++k) {
      if (kPublication) parties[k]->CoPublish(message(k), 7);
      else parties[k]->CoSubscribe(message(k));
    }
  };
  std::atomic<bool> stop{false};
  std::thread reader;
  if (state.range(0)) {
    reader = std::thread([&] {
      cCollaborator me(&dict);
      int k = 0;
      while (!stop.load(std::memory_order_relaxed)) me.CoPostMessage(message(k++ % kBatch));
    });
  }
  enrol();
  int k = 0;
  for (auto _ : state) {
    if (kPublication) parties[k]->CoUnPublish(message(k), 7);
    else parties[k]->CoCancelSubscription(message(k));
    if (++k == kBatch) {
      state.PauseTiming();
      enrol();
      k = 0;
      state.ResumeTiming();
    }
  }
  stop = true;
  if (reader.joinable()) reader.join();
  state.SetLabel(state.range(0) ? "reader on another thread" : "alone");
}

void BM_CancelSubscription(benchmark::State& state) { withdrawals<false>(state); }
BENCHMARK(BM_CancelSubscription)->Arg(0)->Arg(1);

void BM_UnPublishIndexed(benchmark::State& state) { withdrawals<true>(state); }
BENCHMARK(BM_UnPublishIndexed)->Arg(0)->Arg(1);

}  // namespace
