// Shared fixtures of the neighbourhood stage tests: a head serving explicit
// 16-bit pixels, a stand-in for the image record's side of the bus, and a
// runner that pulls one stage over an image.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/transform/Tbuffer.h"
#include "VarnixExpress/transform/Transform.h"
#include "tests/support/SyntheticStages.h"
#include "tests/support/TestImage.h"

namespace sharptest {

using Image = vxtest::Image16;

// Deterministic noise in [0, n).
inline int hashNoise(int x, int y, int c, int n) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u ^
                    static_cast<std::uint32_t>(c + 1) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return static_cast<int>(h % static_cast<std::uint32_t>(n));
}

// The map an image travels with: type 18 (grey) or 9 (colour) in the 16-bit
// working format unless a test asks for another.
struct MapSpec {
  int type = -1;    // -1: from the image's samples
  int format = 2;
  int resLevel = 2;
  bool scaled = false;
  double scale = 1.0;
};

class ArraySource : public Tsource {
 public:
  ArraySource(cCollaborationDictionary* dict, const Image& im, MapSpec spec = {}, int deliver = -1)
      : Tsource(dict), m_image(im), m_spec(spec), m_deliver(deliver) {
    WhoAmI("ArraySource");
  }
  int postInit() override {
    m_outMap.m_format = static_cast<IMAGE_FORMAT>(m_spec.format);
    m_outMap.type(static_cast<IMAGE_TYPE>(m_spec.type >= 0 ? m_spec.type : (m_image.spp == 3 ? 9 : 18)));
    m_outMap.width(m_image.width);
    m_outMap.height(m_image.height);
    m_outMap.m_xRes = m_outMap.m_yRes = 300;
    m_outMap.m_resLevel = static_cast<IM_RESLEVEL>(m_spec.resLevel);
    m_outMap.m_scaled = m_spec.scaled ? 1 : 0;
    m_outMap.m_scale = m_spec.scale;
    m_next = 0;
    return 0;
  }
  int getImage(int* lines, Tbuffer* buffer) override {
    if (CoGetValue(CM_CANCEL_STATE) != 0) return kTransformCancelled;
    const int total = m_deliver < 0 ? m_image.height : m_deliver;
    int n = *lines;
    if (n > total - m_next) n = total - m_next;
    if (n > buffer->lines()) n = buffer->lines();
    if (n < 0) n = 0;
    const std::size_t bpr = static_cast<std::size_t>(m_outMap.m_bytesPerRow);
    const std::size_t have = static_cast<std::size_t>(m_image.width) * m_image.spp * 2;
    for (int i = 0; i < n; ++i) {
      unsigned char* dst = buffer->data() + static_cast<std::size_t>(i) * buffer->bytesPerRow();
      std::memset(dst, 0, bpr);
      std::memcpy(dst, m_image.row(m_next + i), have < bpr ? have : bpr);
    }
    m_next += n;
    *lines = n;
    return 0;
  }
  int preTerm() override {
    m_outMap.height(m_next);
    return 0;
  }

 private:
  Image m_image;
  MapSpec m_spec;
  int m_deliver;
  int m_next = 0;
};

// What the image record answers on the bus for one image: plain values per
// message, and the sharpness measurement, whose four values it copies when
// they are put (and answers with the address of its own copy).
class ImageRecord : public cCollaborator {
 public:
  ImageRecord(cCollaborationDictionary* dict, int index) : cCollaborator(dict), m_index(index) {
    CoPublish(CM_SHARPNESS_MEASUREMENT, index);
  }
  ~ImageRecord() {
    CoUnPublish(CM_SHARPNESS_MEASUREMENT, m_index);
    for (auto& [m, v] : m_values) CoUnPublish(m, m_index);
  }
  void set(COLLAB_MSG m, CoValue v) {
    if (!m_values.count(m)) CoPublish(m, m_index);
    m_values[m] = v;
  }
  // Makes the record hold a measurement.
  void measurement(float a, float b, float c, float d) {
    m_record[0] = a, m_record[1] = b, m_record[2] = c, m_record[3] = d;
    m_hasRecord = true;
  }
  bool hasRecord() const { return m_hasRecord; }
  const float* record() const { return m_record; }
  int puts = 0;

  CoValue CoPublisherGetValue(COLLAB_MSG m, int) override {
    if (m == CM_SHARPNESS_MEASUREMENT) return m_hasRecord ? reinterpret_cast<CoValue>(m_record) : 0;
    auto it = m_values.find(m);
    return it == m_values.end() ? 0 : it->second;
  }
  void CoPublisherPutValue(COLLAB_MSG m, CoValue v, int) override {
    if (m == CM_SHARPNESS_MEASUREMENT) {
      ++puts;
      if (const auto* p = reinterpret_cast<const float*>(v)) {
        std::memcpy(m_record, p, sizeof m_record);
        m_hasRecord = true;
      }
      return;
    }
    m_values[m] = v;
  }

 private:
  int m_index;
  std::map<COLLAB_MSG, CoValue> m_values;
  float m_record[4] = {0, 0, 0, 0};
  bool m_hasRecord = false;
};

// Output of one stage pulled over an image in blocks of `block` lines.
struct Run {
  int code = 0;
  int lines = 0;
  bool bypass = false;
  Image out;
};

inline Run runStage(Transform& stage, const Image& in, MapSpec spec = {}, int block = 7,
                    cCollaborationDictionary* dict = nullptr, int deliver = -1) {
  ArraySource src(dict ? dict : stage.CoMyDictionary(), in, spec, deliver);
  vxtest::CollectingSink sink(dict ? dict : stage.CoMyDictionary());
  stage.connectInput(&src);
  sink.connectInput(&stage);
  const auto res = vxtest::pullChain(&sink, block);
  Run r;
  r.code = res.code != 0 ? res.code : res.initCode;
  r.lines = res.lines;
  r.bypass = stage.m_bypass != 0;
  r.out = Image(in.width, static_cast<int>(sink.rows.size()), in.spp);
  for (std::size_t y = 0; y < sink.rows.size(); ++y) {
    const std::size_t n = std::min(sink.rows[y].size(), static_cast<std::size_t>(in.width) * in.spp * 2);
    std::memcpy(r.out.s.data() + y * in.width * in.spp, sink.rows[y].data(), n);
  }
  stage.connectInput(nullptr);
  return r;
}

}  // namespace sharptest
