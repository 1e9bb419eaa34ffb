// Shared set-up of the software dust stage tests: the bus values the stage
// reads, a coefficient table, the engine preferences, and helpers that put
// an image straight into the stage's planes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "VarnixExpress/dust/Tdustnscratch.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "device/calibration/CalibrationRecords.h"
#include "platform/Preferences.h"
#include "tests/VarnixExpress/sharpen/SharpenFixtures.h"
#include "tests/support/TestEnv.h"

namespace dusttest {

using sharptest::ArraySource;
using sharptest::Image;
using sharptest::MapSpec;

class DustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setPrefs({});
    coeffs = {{0, 3, 4, 10}};
    publishCoeffs();
    bus.set(CM_DUST_AND_SCRATCH_ENABLE, 1);
    bus.set(CM_HW_DUST_AND_SCRATCH_ENABLE, 0);
    bus.set(CM_KODACHROME_ENABLE, 0);
    bus.set(CM_DUST_AND_SCRATCH, 2);
    bus.set(CM_SCANNER_USE_XPA, 0);
    bus.set(CM_CANCEL_STATE, 0);
  }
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
  void publishCoeffs() {
    bus.set(CM_DUST_AND_SCRATCH_COEFF_1, static_cast<CoValue>(coeffs.size()));
    bus.set(CM_DUST_AND_SCRATCH_COEFF_2, reinterpret_cast<CoValue>(coeffs.data()));
  }

  // Gives the stage the map of `im` and derives its parameters, as postInit
  // does for a working pass.
  void prepare(Tdustnscratch& st, const Image& im, int xRes = 300, int scale = 100) {
    st.setDefaults(IM_TASK_RENDER);
    st.m_inMap.m_format = static_cast<IMAGE_FORMAT>(2);
    st.m_inMap.type(static_cast<IMAGE_TYPE>(im.spp == 3 ? 9 : 18));
    st.m_inMap.width(im.width);
    st.m_inMap.height(im.height);
    st.m_inMap.m_xRes = st.m_inMap.m_yRes = xRes;
    st.m_inMap.m_value1 = scale;
    st.m_outMap = st.m_inMap;
    ASSERT_EQ(st.postInit(), 0);
    ASSERT_FALSE(st.m_bypass);
  }
  // Puts `im` into the whole image and sizes the planes, as the first line
  // request does.
  static void load(Tdustnscratch& st, const Image& im) {
    st.m_height = im.height;
    st.m_grayMap.height(im.height);
    ASSERT_TRUE(st.m_wholeImage->resize(im.height));
    ASSERT_TRUE(st.m_lumPlane->resize(im.height));
    ASSERT_TRUE(st.m_medPlane->resize(im.height));
    for (int y = 0; y < im.height; ++y)
      std::memcpy(st.m_wholeImage->buf16(0, y), im.row(y), static_cast<std::size_t>(im.width) * im.spp * 2);
  }
  static unsigned char mark(const Tdustnscratch& st, int x, int y) {
    return st.m_defectMap[static_cast<std::size_t>(y) * st.imageWidth() + x];
  }
  static int marks(const Tdustnscratch& st, unsigned char value) {
    const std::size_t n = static_cast<std::size_t>(st.imageWidth()) * st.imageHeight();
    return static_cast<int>(std::count(st.m_defectMap, st.m_defectMap + n, value));
  }

  cCollaborationDictionary dict;
  vxtest::BusValues bus{&dict};
  std::vector<_DUSTNSCRATCH_COEFFS> coeffs;
};

}  // namespace dusttest
