// Analysis classes write the analysis log even where the engine log's
// functions of the same names are in view: the engine's
// WriteLogFmt(category, level, format, ...) would otherwise take calls such
// as WriteLogFmt("%d %s", n, text).
#include <gtest/gtest.h>

#include <string>

#include "Dravik/config/AnalysisLog.h"
#include "Dravik/config/DataCollab.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "tests/Dravik/config/AnalysisFixture.h"

namespace {

using dravik_test::AnalysisTest;

class AnalysisClassLogTest : public AnalysisTest {};

struct SomeAnalysis : cDataCollab {
  void Run() {
    WriteLogFmt("%d %s", 7, "regions");
    WriteLogX("done");
  }
};

TEST_F(AnalysisClassLogTest, AnalysisClassesReachTheAnalysisLog) {
  SomeAnalysis().Run();
  EXPECT_EQ(Log(), Stamped("7 regions") + "done\n");
}

TEST_F(AnalysisClassLogTest, OutsideAClassTheClassNamesReachIt) {
  cDataCollab::WriteLogFmt("%d %s", 8, "lines");
  cDataCollab::WriteLogFmtX("%d %s", 9, "lines");
  cDataCollab::WriteLogInt("depth", 24);
  EXPECT_EQ(Log(), Stamped("8 lines") + "9 lines\n" + Stamped("depth    24"));
  cDataCollab::ClearLog();
  EXPECT_FALSE(Exists("_AnalysisLog.txt"));
}

}  // namespace
