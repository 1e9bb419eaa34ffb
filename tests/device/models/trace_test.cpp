// Model operations run under call traces named "<class>::<operation>".
#include "device/models/FlatbedModels.h"
#include "device/models/KestaAio.h"
#include "tests/device/models/ModelFixture.h"

using namespace modeltest;

namespace {

using TraceTest = ModelFixture;

TEST_F(TraceTest, ModelOperationsAreTracedByClass) {
  Describe(Scanner("Q1"), LOG_CLASS_ORDINARY | LOG_DETAIL_TRACE | LOG_DETAIL_DEVICE);
  {
    // The inner block ends both models' lives before the log is read; otherwise the Destructor
    // trace would not be there yet.
    Probe<CKestaQuarlo> m;
    ASSERT_EQ(InitModel(m), S_OK);
    BYTE needs = 0;
    m.needsGammaTable(&needs);
    _GEOM_CONTROL g{};
    g.maxExtentX = g.maxExtentY = g.extentX = g.extentY = g.width = g.height = 300;
    g.minResX = 50;
    g.maxResX = 1200;
    BYTE scaled = 0, high = 0;
    m.initGeom(&g, 0, &scaled, &high);
    // Needs no initialisation, as only its gamma answer is traced.
    Probe<CKestaAio> aio;
    aio.needsGammaTable(&needs);
  }
  const std::string log = Text();
  for (const char* name : {"CKestaQuarlo::Constructor", "CKestaQuarlo::loadScanAttrib", "CKestaQuarlo::needsGammaTable",
                           "CKestaQuarlo::initGeom", "CKestaQuarlo::Destructor", "CKestaAio::needsGammaTable"})
    EXPECT_NE(log.find(name), std::string::npos) << name;
  // This answer comes from the Aio model, which wants no table at 8 bits; Quarlo answers yes at
  // every depth tested.
  EXPECT_NE(log.find("Needs Gamma Table: FALSE"), std::string::npos) << "8 bits per channel";
}

}  // namespace
