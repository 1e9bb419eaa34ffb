// Synthetic chain stages for tests of any stage of the pipeline:
//
//   vxtest::BusValues        a collaborator that publishes chosen messages
//                            with stored values (cancel, image type, ...)
//   vxtest::SyntheticSource  a head producing a patterned image of any type,
//                            size and resolution, with scripted faults
//   vxtest::PassStage        a software stage that passes lines through and
//                            records its protocol calls
//   vxtest::CollectingSink   a tail that keeps every row it delivers
//   vxtest::pullChain        pulls a tail as the pipe sequencer does
//
// Header-only, so that the shared test support keeps linking the foundation
// alone; a test program using it links vx_transform.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/transform/Tbuffer.h"
#include "VarnixExpress/transform/Transform.h"
#include "VarnixExpress/transform/TransformMap.h"

namespace vxtest {

// Shared record of protocol calls, e.g. "postInit:Src", "get:Mid:16".
using EventLog = std::vector<std::string>;

// Publishes every message given to set() and answers reads from its store;
// writes to a published message are stored. Messages it subscribes to are
// counted in received().
class BusValues : public cCollaborator {
 public:
  explicit BusValues(cCollaborationDictionary* dict) : cCollaborator(dict) {}
  ~BusValues() {
    for (auto& [m, v] : m_values) CoUnPublish(m);
  }

  void set(COLLAB_MSG m, CoValue v) {
    if (!m_values.count(m)) {
      m_values[m] = v;
      CoPublish(m);
    }
    m_values[m] = v;
  }
  CoValue get(COLLAB_MSG m) const {
    auto it = m_values.find(m);
    return it == m_values.end() ? 0 : it->second;
  }
  // Counts every delivery of `m` (posts and value changes).
  void listen(COLLAB_MSG m) { CoSubscribe(m); }
  int received(COLLAB_MSG m) const {
    auto it = m_received.find(m);
    return it == m_received.end() ? 0 : it->second;
  }
  // Every value written to `m`, in order.
  const std::vector<CoValue>& writes(COLLAB_MSG m) { return m_writes[m]; }

  CoValue CoPublisherGetValue(COLLAB_MSG m) override { return get(m); }
  CoValue CoPublisherGetValue(COLLAB_MSG m, int) override { return get(m); }
  void CoPublisherPutValue(COLLAB_MSG m, CoValue v) override {
    m_values[m] = v;
    m_writes[m].push_back(v);
  }
  void CoPublisherPutValue(COLLAB_MSG m, CoValue v, int) override { CoPublisherPutValue(m, v); }
  void CoReceiveMessage(COLLAB_MSG m) override { ++m_received[m]; }
  void CoReceiveMessage(COLLAB_MSG m, int) override { ++m_received[m]; }

 private:
  std::map<COLLAB_MSG, CoValue> m_values;
  std::map<COLLAB_MSG, int> m_received;
  std::map<COLLAB_MSG, std::vector<CoValue>> m_writes;
};

// Pixel patterns of a synthetic image. A sample value depends on its
// position, so a test can tell any line, pixel and channel from another.
struct Pattern {
  enum Kind { Ramp, Constant, Checker, Noise, Painted };
  Kind kind = Ramp;
  std::uint32_t value = 0;  // Constant: the sample; Noise: the seed
  int cell = 8;             // Checker: cell size in pixels
  std::function<std::uint32_t(int x, int y, int c)> paint{};  // Painted: sample c of pixel x on line y

  // Sample c of pixel x on line y, before masking to the sample depth.
  std::uint32_t sample(int x, int y, int c) const {
    switch (kind) {
      case Constant: return value;
      case Painted: return paint ? paint(x, y, c) : 0;
      case Checker: return (((x / cell) + (y / cell)) & 1) ? 0xFFFFFFFFu : 0u;
      case Noise: {
        std::uint32_t h = value ^ (static_cast<std::uint32_t>(x) * 0x9E3779B1u) ^
                          (static_cast<std::uint32_t>(y) * 0x85EBCA77u) ^ (static_cast<std::uint32_t>(c) * 0xC2B2AE3Du);
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        return h;
      }
      case Ramp:
      default: return static_cast<std::uint32_t>(x * 7 + y * 13 + c * 101);
    }
  }
};

// Fills one row of `map`'s layout for line y. 16-bit containers hold
// samples masked to the map's bits per sample; 8-bit samples are masked to a
// byte; packed 1- and 4-bit rows get whole pattern bytes; pad bytes are 0.
inline void fillSyntheticRow(const TransformMap& map, const Pattern& p, int y, unsigned char* row) {
  const int bpr = map.m_bytesPerRow;
  if (bpr <= 0) return;
  std::memset(row, 0, static_cast<std::size_t>(bpr));
  const int w = map.m_width;
  const int spp = map.m_samplesPerPixel;
  if (map.m_bitsPerSample < 8) {
    const int padBytes = map.endRowPadBytes();
    for (int i = 0; i < bpr - padBytes; ++i) row[i] = static_cast<unsigned char>(p.sample(i, y, 0));
    return;
  }
  if (map.m_bytesPerSample == 2) {
    const std::uint32_t mask = map.m_bitsPerSample >= 16 ? 0xFFFFu : ((1u << map.m_bitsPerSample) - 1u);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < spp; ++c) {
        const std::uint16_t v = static_cast<std::uint16_t>(p.sample(x, y, c) & mask);
        std::memcpy(row + (static_cast<std::size_t>(x) * spp + c) * 2, &v, 2);
      }
    return;
  }
  for (int x = 0; x < w; ++x)
    for (int c = 0; c < spp; ++c)
      row[static_cast<std::size_t>(x) * map.m_bytesPerPixel + c] = static_cast<unsigned char>(p.sample(x, y, c));
}

// One expected row as bytes.
inline std::vector<unsigned char> syntheticRow(const TransformMap& map, const Pattern& p, int y) {
  std::vector<unsigned char> row(map.m_bytesPerRow > 0 ? static_cast<std::size_t>(map.m_bytesPerRow) : 0);
  if (!row.empty()) fillSyntheticRow(map, p, y, row.data());
  return row;
}

// A head that produces a patterned image.
class SyntheticSource : public Tsource {
 public:
  struct Config {
    IMAGE_TYPE type = static_cast<IMAGE_TYPE>(9);
    IMAGE_FORMAT format = static_cast<IMAGE_FORMAT>(1);
    int width = 16;
    int height = 100;   // the planned height shown in the output map
    int xRes = 300;
    int yRes = 300;
    int deliver = -1;   // lines actually produced; -1 = the planned height
    int maxBlock = 0;   // most lines per call; 0 = as many as asked
    Pattern pattern;
    int failInit = 0;        // code answered by postInit
    int failTerm = 0;        // code answered by postTerm
    int failAtCall = -1;     // getImage call (0-based) answering failCode
    int failCode = 21;
    int negativeAtCall = -1; // getImage call answering 0 with -1 lines
    EventLog* events = nullptr;
  };

  SyntheticSource(cCollaborationDictionary* dict, const Config& cfg, const char* name = "Src")
      : Tsource(dict), m_cfg(cfg) {
    WhoAmI(name);
    m_imageType = cfg.type;
  }

  int preInit() override {
    note("preInit");
    return 0;
  }
  int postInit() override {
    note("postInit");
    m_outMap.m_format = m_cfg.format;
    m_outMap.type(m_cfg.type);
    m_outMap.width(m_cfg.width);
    m_outMap.height(m_cfg.height);
    m_outMap.m_xRes = m_cfg.xRes;
    m_outMap.m_yRes = m_cfg.yRes;
    m_next = 0;
    m_calls = 0;
    return m_cfg.failInit;
  }
  int getImage(int* lines, Tbuffer* buffer) override {
    if (!lines || *lines < 0) return kTransformBadArgument;
    if (CoGetValue(CM_CANCEL_STATE) != 0) return kTransformCancelled;
    const int call = m_calls++;
    note("get:" + std::to_string(*lines));
    if (call == m_cfg.failAtCall) {
      *lines = 0;
      return m_cfg.failCode;
    }
    if (call == m_cfg.negativeAtCall) {
      *lines = -1;
      return 0;
    }
    const int total = m_cfg.deliver < 0 ? m_cfg.height : m_cfg.deliver;
    int n = *lines;
    if (m_cfg.maxBlock > 0 && n > m_cfg.maxBlock) n = m_cfg.maxBlock;
    if (n > total - m_next) n = total - m_next;
    if (!buffer) n = 0;  // nothing can be delivered into no buffer
    if (buffer && n > buffer->lines()) n = buffer->lines();
    if (n < 0) n = 0;
    const std::size_t row = buffer && buffer->bytesPerRow() > 0 ? static_cast<std::size_t>(buffer->bytesPerRow())
                                                                : static_cast<std::size_t>(m_outMap.m_bytesPerRow);
    for (int i = 0; i < n; ++i) fillSyntheticRow(m_outMap, m_cfg.pattern, m_next + i, buffer->data() + i * row);
    m_next += n;
    *lines = n;
    return 0;
  }
  int preTerm() override {
    note("preTerm");
    // The true height is known now.
    m_outMap.height(m_next);
    return 0;
  }
  int postTerm() override {
    note("postTerm");
    return m_cfg.failTerm;
  }

  int calls() const { return m_calls; }
  int produced() const { return m_next; }
  Config& config() { return m_cfg; }

 private:
  void note(const std::string& what) {
    if (m_cfg.events) m_cfg.events->push_back(what + ":" + m_name);
  }
  Config m_cfg;
  int m_next = 0;
  int m_calls = 0;
};

// A software stage that passes lines through unchanged and records its calls.
class PassStage : public TransformSW {
 public:
  PassStage(cCollaborationDictionary* dict, const char* name, EventLog* events = nullptr)
      : TransformSW(dict), m_events(events) {
    WhoAmI(name);
  }
  int failInit = 0;     // answered by postInit
  int failPreTerm = 0;  // answered by preTerm
  int failPostTerm = 0; // answered by postTerm
  int preGetCalls = 0;

  int preInit() override { return note("preInit"), 0; }
  int postInit() override { return note("postInit"), failInit; }
  int preGetImage(int* lines, Tbuffer*) override {
    ++preGetCalls;
    note("get:" + std::to_string(lines ? *lines : 0));
    return 0;
  }
  int preTerm() override { return note("preTerm"), failPreTerm; }
  int postTerm() override { return note("postTerm"), failPostTerm; }

 private:
  void note(const std::string& what) {
    if (m_events) m_events->push_back(what + ":" + m_name);
  }
  EventLog* m_events;
};

// A tail that keeps a copy of every row it delivers (in its input's layout).
class CollectingSink : public TransformSW {
 public:
  CollectingSink(cCollaborationDictionary* dict, const char* name = "Sink", EventLog* events = nullptr)
      : TransformSW(dict), m_events(events) {
    WhoAmI(name);
  }
  std::vector<std::vector<unsigned char>> rows;
  std::vector<int> blocks;  // lines delivered per call

  int postInit() override {
    rows.clear();
    blocks.clear();
    if (m_events) m_events->push_back(std::string("postInit:") + m_name);
    return 0;
  }
  int postGetImage(int* lines, Tbuffer* buffer) override {
    const int r = TransformSW::postGetImage(lines, buffer);
    if (r != 0) return r;
    blocks.push_back(*lines);
    const std::size_t bpr = static_cast<std::size_t>(m_inMap.m_bytesPerRow > 0 ? m_inMap.m_bytesPerRow : 0);
    const std::size_t stride = buffer->bytesPerRow() > 0 ? static_cast<std::size_t>(buffer->bytesPerRow()) : bpr;
    for (int i = 0; i < *lines; ++i) {
      const unsigned char* p = buffer->data() + i * stride;
      rows.emplace_back(p, p + bpr);
    }
    return 0;
  }

 private:
  EventLog* m_events;
};

// What one pull of a chain did.
struct PullResult {
  int code = 0;            // the first non-zero answer of getImage, else 0
  int lines = 0;           // lines received in total
  int calls = 0;           // getImage calls made
  int initCode = 0;
  int termCode = 0;
};

// Runs a chain as the pipe sequencer does: the tail's init(); then blocks of
// `block` lines (a buffer sized on the tail's output map) until a call
// delivers no lines, the lines add up to the planned height (the tail's
// output height after init, or `planned` when not negative) or a call fails;
// then the tail's term(). A failed init skips the pull.
inline PullResult pullChain(Transform* tail, int block, int planned = -1) {
  PullResult res;
  res.initCode = tail->init();
  if (res.initCode == 0) {
    const int target = planned >= 0 ? planned : tail->getOutputMap()->m_height;
    Tbuffer buffer(tail->getOutputMap());
    if (!buffer.resize(block)) {
      res.code = kTransformNoMemory;
    } else {
      while (res.lines < target) {
        int lines = block;
        ++res.calls;
        const int r = tail->getImage(&lines, &buffer);
        if (r != 0) {
          res.code = r;
          break;
        }
        if (lines <= 0) break;
        res.lines += lines;
      }
    }
  }
  res.termCode = tail->term();
  return res;
}

}  // namespace vxtest
