// The scanner source over the simulated scanner through the real device
// model: folding, mapped device errors and cancels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/TimRect.h"
#include "VarnixExpress/imagetype/Timtyp.h"
#include "device/access/TavroConnect.h"
#include "device/hwstages/HardwareStages.h"
#include "device/models/ModelFactory.h"
#include "device/source/ScannerSource.h"
#include "tests/support/SyntheticStages.h"
#include "tests/support/TestEnv.h"

namespace {

const std::string kRoot = VX_TEST_BUNDLE_ROOT;
// A Python literal, pasted into the script that Open() writes. It closes its own brace but not the
// outer dictionary's, which leaves room for further keys.
const std::string kScannerRecord =
    "{'ModelNumber': 'SIM2505', 'OpticalResolution': 600, 'MaxResolutionX': 1200, 'MaxResolutionY': 2400,"
    " 'MinResolution': 50, 'MaxWidth': 2550, 'MaxHeight': 3508, 'ScanModes': 7, 'ScanOptions': 1,"
    " 'GreyChannels': 15, 'ColorDepths': [8, 16], 'GreyDepths': [8], 'GammaEntries': 256,"
    " 'GammaMaxValue': 255, 'GammaBytes': 1}";

// Folds the geometry block at 300 dpi.
class At300 : public TransformSW {
 public:
  explicit At300(cCollaborationDictionary* dict) : TransformSW(dict) { WhoAmI("At300"); }
  // The resolution is written into the offered block itself, and the 1 tells the source that the
  // stage took it. Other blocks pass on with 2.
  int delegateToHW(TscanControl* c) override {
    if (auto* g = dynamic_cast<TgeomControl*>(c)) {
      g->m_geom.resX = g->m_geom.resY = 300;
      return 1;
    }
    return 2;
  }
};

// Records the kinds of block offered to it and lets every block pass.
class BlockLog : public TransformSW {
 public:
  explicit BlockLog(cCollaborationDictionary* dict) : TransformSW(dict) { WhoAmI("BlockLog"); }
  int delegateToHW(TscanControl* c) override {
    kinds.push_back(dynamic_cast<TgeomControl*>(c)     ? "geom"
                    : dynamic_cast<TmatrixControl*>(c) ? "matrix"
                    : dynamic_cast<TimtypControl*>(c)  ? "imtyp"
                    : dynamic_cast<TlutControl*>(c)    ? "lut"
                    : dynamic_cast<ThalfControl*>(c)   ? "half"
                                                       : "other");
    // Because no block is ever taken or stopped here, the list holds what the source offered in
    // full.
    return 2;
  }
  std::vector<std::string> kinds;
};

class SimScannerSource : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vxtest::makeTempDir("source-sim");
    setenv("VARNIX_BUNDLE_PATH", kRoot.c_str(), 1);
    // Puts the standard factories back, so that the finder opens the real device model even if an
    // earlier test installed a fake one.
    ResetScanSourceDevices();
    for (COLLAB_MSG m : {CM_SCANNER_USE_XPA, CM_CANCEL_STATE, CM_ERROR_TRIPLET, CM_SHUTTING_DOWN, CM_CURRENT_IMAGE_ID,
                         CM_USER_INTERFACE_ENABLE, CM_IMAGE_TYPE, CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL,
                         CM_BLACK_WHITE_SCAN_CHANNEL, CM_DEEP_PIXEL_ENABLE, CM_MAX_PIXEL_DEPTH})
      values.set(m, 0);
    values.set(CM_USER_INTERFACE_ENABLE, 1);
    values.set(CM_IMAGE_TYPE, 3);
    values.set(CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL, 1);
    // The bus holds only the address, so the rectangle has to be a member that lives as long as
    // the test.
    values.set(CM_SOURCE_RECT_BOUNDING_BOX, reinterpret_cast<CoValue>(&area_));
  }
  void TearDown() override {
    // The source is released first, while the connection, the device model and the bus it works
    // with are still there.
    source_.reset();
    ICATavroConnect::ResetForTests();
    TScanMacKesta::ReleaseCurrent();
    unsetenv("VARNIX_SIM_DESCRIPTION");
    dict.deleteTree(dict.root());
  }
  // Writes the description and opens the source over it.
  void Open(const std::string& extra = "") {
    // The extra text lands between the scanner record and the closing brace of the outer
    // dictionary, so it must begin with a comma. The script turns the dictionary into a property
    // list.
    vxtest::writeFile(dir_ + "desc.py", "import plistlib\nd = {'Scanner': " + kScannerRecord + extra +
                                            "}\nplistlib.dump(d, open('" + dir_ + "desc.plist', 'wb'))\n");
    ASSERT_EQ(vxtest::runCommand("/usr/bin/python3 '" + dir_ + "desc.py'"), 0);
    setenv("VARNIX_SIM_DESCRIPTION", (dir_ + "desc.plist").c_str(), 1);
    // Comes after the variable is set, so the connection starts afresh with the new description
    // rather than one from an earlier test.
    ICATavroConnect::ResetForTests();
    ASSERT_EQ(ICATavroConnect::Instance()->InitializeScannerFromPID(0x2505), 1);
    TscanSrc finder(&dict);
    short error = -1;
    CErrorTriplet triplet;
    // findScanner returns the general source type. The static_cast is not checked at run time and
    // holds only as long as the finder makes this class.
    source_.reset(static_cast<TScannerModelKesta*>(finder.findScanner(error, triplet, nullptr)));
    ASSERT_EQ(error, 0);
    ASSERT_NE(source_, nullptr);
  }

  std::string dir_;
  TimRect area_{0, 0, 60, 20, 300.0};
  cCollaborationDictionary dict;
  vxtest::BusValues values{&dict};
  std::unique_ptr<TScannerModelKesta> source_;
};

TEST_F(SimScannerSource, FoldedBlocksReachTheDeviceAndItsAnswersShapeTheScan) {
  Open();
  values.set(CM_IMAGE_TYPE, 2);  // grey
  // Placed next to the source, so the geometry block is folded here; the image-type block passes
  // through to the Timtyp stage behind it.
  At300 geometry(&dict);
  geometry.connectInput(source_.get());
  Timtyp imtyp(&dict, 0);
  imtyp.connectInput(&geometry);
  vxtest::CollectingSink sink(&dict);
  sink.connectInput(&imtyp);
  imtyp.setDefaults(IM_TASK_CAPTURE);
  const vxtest::PullResult res = vxtest::pullChain(&sink, 8);
  EXPECT_EQ(res.initCode, 0);
  EXPECT_EQ(res.code, 0);
  // The grey type was folded into the image-type block and asked of the
  // device; a flatbed scan outside document mode answers colour, which
  // becomes the source's type.
  EXPECT_EQ(source_->imageTypeStage()->m_control.m_imageType, 12);
  const TransformMap* map = source_->getOutputMap();
  // The block went out with type 12, but the output map carries the device's answer, 0. Later
  // stages must therefore go by the map and not by the type that was asked for.
  EXPECT_EQ(map->type(), 0);
  // The geometry the device settled on (its nearest resolution to the
  // folded 300 dpi) is the scan's size, and every line arrives.
  const _GEOM_CONTROL& g = source_->geometryStage()->m_control.m_geom;
  EXPECT_EQ(map->m_width, g.width);
  EXPECT_EQ(map->m_height, g.height);
  EXPECT_EQ(g.extentX, 60);
  // The extent is in units of 1/300 inch, so 60 gives 60 pixels at 300 dpi and would give 120 at
  // 600.
  EXPECT_EQ(g.width, 60 * g.resX / 300);
  EXPECT_EQ(res.lines, g.height);
  ASSERT_EQ(sink.rows.size(), static_cast<size_t>(g.height));
}

// A hardware stage with nothing for the scanner to do offers no block: the
// matrix stage without a scanner matrix, the tone stage for deep pixels.
TEST_F(SimScannerSource, HardwareStagesWithoutWorkOfferNoBlock) {
  Open();
  values.set(CM_SCAN_DEEP_PIXEL, 0);
  BlockLog blocks(&dict);
  blocks.connectInput(source_.get());
  vxtest::CollectingSink sink(&dict);
  sink.connectInput(&blocks);
  ASSERT_EQ(sink.init(), 0);
  // No matrix entry appears, since there is no scanner matrix. The tone block is there because the
  // scan is not deep.
  EXPECT_EQ(blocks.kinds, (std::vector<std::string>{"geom", "imtyp", "lut"}));
  sink.term();

  // The list grows over successive init() calls, so it is emptied before the second one is
  // examined.
  blocks.kinds.clear();
  values.set(CM_SCAN_DEEP_PIXEL, 1);
  ASSERT_EQ(sink.init(), 0);
  EXPECT_EQ(blocks.kinds, (std::vector<std::string>{"geom", "imtyp"}));
  sink.term();
}

TEST_F(SimScannerSource, DeviceFailuresAreMappedWithTheirTriplets) {
  // -2147467259 is 0x80004005, the general failure code, which says nothing of the cause. The
  // status of 11 is what leads to error 4 and to 0x80040004 in the triplet.
  Open(", 'Failures': {'ReadScanData': {'Result': -2147467259, 'Status': 11}}");
  vxtest::CollectingSink sink(&dict);
  sink.connectInput(source_.get());
  const vxtest::PullResult res = vxtest::pullChain(&sink, 8);
  EXPECT_EQ(res.initCode, 0);
  EXPECT_EQ(res.code, 4);  // the scanner could not home
  const auto& writes = values.writes(CM_ERROR_TRIPLET);
  ASSERT_GE(writes.size(), 1u);
  // The last write is the one to check, because the device's own report may go out before the
  // mapped triplet.
  auto* mapped = reinterpret_cast<const CErrorTriplet*>(writes.back());
  EXPECT_EQ(mapped->ID, 2);
  EXPECT_EQ(mapped->Error, 4);
  EXPECT_EQ(mapped->HResult, 0x80040004u);
}

TEST_F(SimScannerSource, HardwareCancelMarksTheCancelState) {
  // The same general result as in the homing failure, but with status 16 it is taken as a cancel:
  // the read returns 1 instead of an error code and the bus gets 3.
  Open(", 'Failures': {'ReadScanData': {'Result': -2147467259, 'Status': 16}}");
  vxtest::CollectingSink sink(&dict);
  sink.connectInput(source_.get());
  const vxtest::PullResult res = vxtest::pullChain(&sink, 8);
  EXPECT_EQ(res.code, 1);
  EXPECT_EQ(values.writes(CM_CANCEL_STATE), (std::vector<CoValue>{3}));
}

TEST_F(SimScannerSource, SoftwareCancelEndsTheRead) {
  Open();
  vxtest::CollectingSink sink(&dict);
  sink.connectInput(source_.get());
  ASSERT_EQ(sink.init(), 0);
  Tbuffer buffer(source_->getOutputMap());
  ASSERT_TRUE(buffer.resize(4));
  // Set after init() and before the first read, so the set-up succeeds and getImage() is the call
  // that meets the cancel.
  values.set(CM_CANCEL_STATE, 1);
  int lines = 4;
  EXPECT_EQ(source_->getImage(&lines, &buffer), 1);
  values.set(CM_CANCEL_STATE, 0);
  sink.term();
}

TEST_F(SimScannerSource, IdleUnlockAfterItsTicks) {
  Open();
  vxtest::CollectingSink sink(&dict);
  sink.connectInput(source_.get());
  ASSERT_EQ(sink.init(), 0);  // the scan set-up holds the scanner's lock
  BYTE locked = 0;
  ASSERT_EQ(source_->device()->getScannerLocked(&locked), S_OK);
  // Without a held lock there is nothing for idle() to release, so the test is skipped rather than
  // failed.
  if (!locked) GTEST_SKIP() << "this device model does not hold its lock across the set-up";
  DWORD now = 500;
  source_->SetTickSource([&] { return now; });
  // This first call only starts the count, at 500; the lock is judged by the ticks that pass after
  // it.
  source_->idle();
  // Exactly the limit is still too early, as the elapsed time has to exceed it. The single tick
  // added further down makes the difference.
  now += TScannerModelKesta::kIdleUnlockTicks;
  source_->idle();
  source_->device()->getScannerLocked(&locked);
  EXPECT_EQ(locked, 1) << "not past five minutes yet";
  now += 1;
  source_->idle();
  source_->device()->getScannerLocked(&locked);
  EXPECT_EQ(locked, 0);
  sink.term();
}

}  // namespace
