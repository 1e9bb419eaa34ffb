// A photo stage between the synthetic source and a collecting sink on one
// dictionary, with the image's settings published by a BusValues.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "VarnixExpress/foundation/Collaboration.h"
#include "tests/support/SyntheticStages.h"

namespace phototest {

constexpr int kImage = 7;

inline vxtest::SyntheticSource::Config source16(int samples, int width, int height,
                                                vxtest::Pattern p = vxtest::Pattern{}) {
  vxtest::SyntheticSource::Config c;
  c.format = static_cast<IMAGE_FORMAT>(2);
  c.type = static_cast<IMAGE_TYPE>(samples == 1 ? 18 : samples == 4 ? 11 : 9);
  c.width = width;
  c.height = height;
  c.pattern = p;
  return c;
}

// Noise over the whole 16-bit range.
inline vxtest::Pattern castNoise() {
  vxtest::Pattern p;
  p.kind = vxtest::Pattern::Noise;
  p.value = 12345;
  return p;
}

template <class Stage>
struct PhotoChain {
  cCollaborationDictionary dict;
  vxtest::BusValues bus{&dict};
  vxtest::SyntheticSource src;
  Stage* stage = nullptr;
  vxtest::CollectingSink sink{&dict};

  explicit PhotoChain(const vxtest::SyntheticSource::Config& cfg) : src(&dict, cfg) {
    // Everything the stages publish for the image is recorded.
    for (COLLAB_MSG m : {CM_AUTO_HIGHLIGHT, CM_AUTO_MIDTONE_GAMMA, CM_AUTO_SHADOW, CM_AUTO_HUE_XY,
                         CM_AUTO_TRANSPARENCY_HUE_XY, CM_HIGHLIGHT, CM_MIDTONE_GAMMA, CM_SHADOW, CM_HUE_X, CM_HUE_Y,
                         CM_TRANSPARENCY_HUE_X, CM_TRANSPARENCY_HUE_Y, CM_INVERT_COLORS})
      bus.set(m, 0);
  }
  ~PhotoChain() { delete stage; }

  // Makes the stage (after the bus is set, as the pipes do) and links it.
  Stage& make() {
    stage = new Stage(&dict, kImage);
    stage->connectInput(&src);
    sink.connectInput(stage);
    return *stage;
  }
  vxtest::PullResult pass(IM_PIPELINE_TASK task, int block = 16, int planned = -1) {
    stage->setDefaults(task);
    return vxtest::pullChain(&sink, block, planned);
  }
  // The samples of the image the source delivers, or the sink received.
  std::vector<std::uint16_t> sourceSamples() const {
    std::vector<std::uint16_t> out;
    const TransformMap& map = *const_cast<vxtest::SyntheticSource&>(src).getOutputMap();
    for (int y = 0; y < map.m_height; ++y) {
      auto row = vxtest::syntheticRow(map, const_cast<vxtest::SyntheticSource&>(src).config().pattern, y);
      const std::size_t n = row.size() / 2;
      const std::size_t at = out.size();
      out.resize(at + n);
      std::memcpy(out.data() + at, row.data(), n * 2);
    }
    return out;
  }
  std::vector<std::uint16_t> sinkSamples() const {
    std::vector<std::uint16_t> out;
    for (const auto& row : sink.rows) {
      const std::size_t at = out.size();
      out.resize(at + row.size() / 2);
      std::memcpy(out.data() + at, row.data(), row.size() / 2 * 2);
    }
    return out;
  }
  CoValue lastWrite(COLLAB_MSG m) {
    const auto& w = bus.writes(m);
    return w.empty() ? 0 : w.back();
  }
  std::size_t writeCount(COLLAB_MSG m) { return bus.writes(m).size(); }
};

}  // namespace phototest
