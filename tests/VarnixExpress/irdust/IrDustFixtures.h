// Shared fixtures of the infrared dust tests: explicit 16-bit images, a
// head serving one, the image record's side of the bus (settings, the
// coefficient table and the infrared buffer in a real file-backed cache),
// and a runner that pulls the stage over an image.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VarnixExpress/foundation/CString.h"
#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/irdust/ThwDustnScratchnSmooth.h"
#include "VarnixExpress/store/TImageRecDest.h"
#include "device/calibration/CalibrationRecords.h"
#include "platform/Preferences.h"
#include "tests/support/SyntheticStages.h"
#include "tests/support/TestImage.h"
#include "tests/support/TestEnv.h"

namespace irtest {

using Image = vxtest::Image16;

// Deterministic noise in [-n, n].
inline int noise(int x, int y, int c, int n) {
  if (n <= 0) return 0;
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u ^
                    static_cast<std::uint32_t>(c + 1) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return static_cast<int>(h % static_cast<std::uint32_t>(2 * n + 1)) - n;
}

inline int clamp16(int v) { return v < 0 ? 0 : (v > 65535 ? 65535 : v); }

// The map of a head: type 9 (colour) or 18 (grey) in the 16-bit working
// format unless a test asks for another; scale 100 percent.
struct MapSpec {
  int type = -1;
  int format = 2;
  int xRes = 2400;
  int percent = 100;
  IM_RESLEVEL level = FullRes;
};

class ImageSource : public Tsource {
 public:
  ImageSource(cCollaborationDictionary* dict, const Image& im, MapSpec spec = {}, int deliver = -1)
      : Tsource(dict), m_image(im), m_spec(spec), m_deliver(deliver) {
    WhoAmI("ImageSource");
  }
  int postInit() override {
    m_outMap.m_format = static_cast<IMAGE_FORMAT>(m_spec.format);
    m_outMap.type(static_cast<IMAGE_TYPE>(m_spec.type >= 0 ? m_spec.type : (m_image.spp == 3 ? 9 : 18)));
    m_outMap.width(m_image.width);
    m_outMap.height(m_image.height);
    m_outMap.m_xRes = m_outMap.m_yRes = m_spec.xRes;
    m_outMap.m_value1 = m_outMap.m_value2 = m_spec.percent;
    m_outMap.m_resLevel = m_spec.level;
    m_next = 0;
    return 0;
  }
  int getImage(int* lines, Tbuffer* buffer) override {
    if (CoGetValue(CM_CANCEL_STATE) != 0) return kTransformCancelled;
    const int total = m_deliver < 0 ? m_image.height : m_deliver;
    int n = std::min({*lines, total - m_next, buffer->lines()});
    if (n < 0) n = 0;
    const std::size_t bpr = static_cast<std::size_t>(m_outMap.m_bytesPerRow);
    const std::size_t have = static_cast<std::size_t>(m_image.width) * m_image.spp * 2;
    for (int i = 0; i < n; ++i) {
      unsigned char* dst = buffer->data() + static_cast<std::size_t>(i) * buffer->bytesPerRow();
      std::memset(dst, 0, bpr);
      std::memcpy(dst, m_image.row(m_next + i), std::min(have, bpr));
    }
    m_next += n;
    *lines = n;
    ++calls;
    return 0;
  }
  int preTerm() override {
    m_outMap.height(m_next);
    return 0;
  }
  int calls = 0;

 private:
  Image m_image;
  MapSpec m_spec;
  int m_deliver;
  int m_next = 0;
};

// The image record of one image on the bus: its per-image settings, the
// scanner's coefficient table and the infrared buffer (a real image-record
// destination whose file-backed cache holds the plane). On an engine's bus
// the engine serves the cancel state.
class Record : public cCollaborator {
 public:
  Record(cCollaborationDictionary* dict, int index, bool servesCancel = true)
      : cCollaborator(dict), m_index(index), m_servesCancel(servesCancel) {
    for (COLLAB_MSG m : {CM_HW_DUST_AND_SCRATCH_ENABLE, CM_KODACHROME_ENABLE, CM_DUST_AND_SCRATCH, CM_BUFFER_COMPLETE,
                         CM_IMAGE_BUFFER})
      CoPublish(m, index);
    for (COLLAB_MSG m : {CM_HW_DUST_AND_SCRATCH_COEFF_1, CM_HW_DUST_AND_SCRATCH_COEFF_2, CM_TEMP_DIRECTORY})
      CoPublish(m);
    if (m_servesCancel) CoPublish(CM_CANCEL_STATE);
    m_folder = vxtest::makeTempDir("irdust");
    std::string plain = m_folder;
    while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
    m_folderName = CStringW(plain.c_str());
    values[CM_TEMP_DIRECTORY] = reinterpret_cast<CoValue>(&m_folderName);
    values[CM_HW_DUST_AND_SCRATCH_ENABLE] = 1;
    values[CM_DUST_AND_SCRATCH] = 2;
    coeffs = {{0, 5, -3.0, -1.0}};
  }
  ~Record() {
    m_dest.reset();
    for (COLLAB_MSG m : {CM_HW_DUST_AND_SCRATCH_ENABLE, CM_KODACHROME_ENABLE, CM_DUST_AND_SCRATCH, CM_BUFFER_COMPLETE,
                         CM_IMAGE_BUFFER})
      CoUnPublish(m, m_index);
    for (COLLAB_MSG m : {CM_HW_DUST_AND_SCRATCH_COEFF_1, CM_HW_DUST_AND_SCRATCH_COEFF_2, CM_TEMP_DIRECTORY})
      CoUnPublish(m);
    if (m_servesCancel) CoUnPublish(CM_CANCEL_STATE);
  }

  // Writes the infrared plane into the record's cache, as the 16-bit
  // conversion does during the scan, and marks it complete.
  void infrared(const Image& ir, bool complete = true) {
    m_dest = std::make_unique<TImageRecDest>(CoMyDictionary(), m_index, FullRes);
    TransformMap map;
    map.m_format = static_cast<IMAGE_FORMAT>(2);
    map.type(static_cast<IMAGE_TYPE>(18));
    map.width(ir.width);
    map.height(ir.height);
    map.m_resLevel = FullRes;
    m_dest->Cache()->setMap(map, 0);
    std::vector<std::uint16_t> data(ir.s);
    ASSERT_EQ(m_dest->Cache()->WriteLines(reinterpret_cast<unsigned char*>(data.data()),
                                          static_cast<unsigned long>(ir.height)),
              0);
    if (complete) {
      ASSERT_EQ(m_dest->CacheComplete(), 0);
    }
    m_complete = complete;
  }
  void noBuffer() { m_dest.reset(); }
  // Whether the record answers that its infrared buffer is complete.
  bool answersComplete = true;

  std::map<COLLAB_MSG, CoValue> values;
  std::vector<_HW_DUSTNSCRATCH_COEFFS> coeffs;
  int bufferAsks = 0;

  CoValue CoPublisherGetValue(COLLAB_MSG m) override {
    if (m == CM_HW_DUST_AND_SCRATCH_COEFF_1) return static_cast<CoValue>(coeffs.size());
    if (m == CM_HW_DUST_AND_SCRATCH_COEFF_2) return coeffs.empty() ? 0 : reinterpret_cast<CoValue>(coeffs.data());
    auto it = values.find(m);
    return it == values.end() ? 0 : it->second;
  }
  CoValue CoPublisherGetValue(COLLAB_MSG m, int) override { return CoPublisherGetValue(m); }
  CoValue CoPublisherGetBufferValue(COLLAB_MSG m, IM_BUFFER_TYPE type, IM_RESLEVEL, int index) override {
    ++bufferAsks;
    if (type != IM_BUFFER_IR || index != m_index) return 0;
    if (m == CM_BUFFER_COMPLETE) return m_dest && m_complete && answersComplete ? 1 : 0;
    if (m == CM_IMAGE_BUFFER) return m_dest ? m_dest->busValue() : 0;
    return 0;
  }

 private:
  int m_index;
  bool m_servesCancel;
  std::string m_folder;
  CStringW m_folderName;
  std::unique_ptr<TImageRecDest> m_dest;
  bool m_complete = false;
};

// Output of one stage pulled over an image in blocks of `block` lines.
struct StageRun {
  int initCode = 0;
  int code = 0;
  int lines = 0;
  bool bypass = false;
  std::vector<int> blocks;
  Image out;
};

inline StageRun runStage(ThwDustnScratchnSmooth& stage, const Image& in, MapSpec spec = {}, int block = 16,
                    IM_PIPELINE_TASK task = IM_TASK_RENDER, int deliver = -1) {
  ImageSource src(stage.CoMyDictionary(), in, spec, deliver);
  vxtest::CollectingSink sink(stage.CoMyDictionary());
  stage.connectInput(&src);
  sink.connectInput(&stage);
  stage.setDefaults(task);
  const auto res = vxtest::pullChain(&sink, block);
  StageRun r;
  r.initCode = res.initCode;
  r.code = res.code != 0 ? res.code : res.initCode;
  r.lines = res.lines;
  r.bypass = stage.m_bypass != 0;
  r.blocks = sink.blocks;
  r.out = Image(in.width, static_cast<int>(sink.rows.size()), in.spp);
  for (std::size_t y = 0; y < sink.rows.size(); ++y) {
    const std::size_t n = std::min(sink.rows[y].size(), static_cast<std::size_t>(in.width) * in.spp * 2);
    std::memcpy(r.out.s.data() + y * in.width * in.spp, sink.rows[y].data(), n);
  }
  stage.connectInput(nullptr);
  return r;
}

// Every test runs with the engine log on for the pipe category and an
// empty preferences domain otherwise.
class IrDustTest : public ::testing::Test {
 protected:
  void SetUp() override { setPrefs({}); }
  void TearDown() override {
    vxlog::ResetEngineLogForTests();
    vxplat::ClearMemoryDomain(vxplat::kEngineDomain);
  }
  static void setPrefs(std::initializer_list<std::pair<const char*, int>> extra) {
    vxplat::PlistValue prefs = vxplat::PlistValue::Dictionary();
    prefs.set("LogEnable", vxplat::PlistValue::Integer(1));
    prefs.set("LogLevel", vxplat::PlistValue::Integer(3));
    prefs.set("Pipelines", vxplat::PlistValue::Integer(1));
    prefs.set("LogNoDateTime", vxplat::PlistValue::Integer(1));
    for (auto& [k, v] : extra) prefs.set(k, vxplat::PlistValue::Integer(v));
    vxplat::SetMemoryDomain(vxplat::kEngineDomain, prefs);
    vxlog::ResetEngineLogForTests();
    WriteLogInit();
    ClearLog("Pipelines");
  }
  static bool logHas(const char* category, const std::string& text) {
    return vxtest::readFile(std::string(LogFolder()) + category + ".txt").find(text) != std::string::npos;
  }

  cCollaborationDictionary dict;
  Record record{&dict, 3};
};

}  // namespace irtest
