// Per-model geometry: one table per model of requested windows and output
// sizes against the resolutions, sizes and reports each model's rule gives,
// and the resolution lists each model offers.
#include <functional>
#include <vector>

#include "device/models/FlatbedModels.h"
#include "device/models/KestaAio.h"
#include "device/models/KestaKelto.h"
#include "device/models/KestaPavesta.h"
#include "tests/device/models/ModelFixture.h"

using namespace modeltest;

namespace {

// One request and its expected outcome. The effective resolution is width * 300 / extentX, and
// height * 300 / extentY for Y, as extents count 1/300 inch. The resX column is the resolution
// already in the record, which many rows leave at 100 although the window asks for something else.
struct Case {
  const char* note;
  BYTE lowRes, xpa, quality;
  LONG extentX, width, extentY, height, resX;
  LONG wantResX, wantResY, wantWidth, wantHeight;
  BYTE wantScaled, wantHigh;
  // Any value from 0 up also makes Run repeat the case through initGeom2.
  int wantFilter;  // -1: the model has no initGeom2 of its own
};

class GeometryTest : public ModelFixture {
 protected:
  // Runs the cases on a model of class M over a scanner whose flatbed maximum
  // Y resolution is `flatMaxY`, with the record's resolution limits.
  template <class M>
  void Run(const char* cls, const std::vector<Case>& cases, LONG maxResX = 4800, LONG flatMaxY = 2400,
           DWORD adfPageLength = 0) {
    // The limits reach the model through the scanner description, before InitModel reads it. The
    // maximum Y resolution differs by model because some rules raise Y above X for tall output.
    auto m = Make<M>("{'Scanner': {'ModelNumber': 'G1', 'MaxResolutionX': 4800, 'MaxResolutionY': " +
                     std::to_string(flatMaxY) + ", 'MinResolution': 50, 'MaxWidth': 2550, 'MaxHeight': 3508}}");
    ASSERT_EQ(InitModel(*m), S_OK);
    // A length of 0 leaves the window's height uncut; only the Nimbrel cases pass another value.
    m->SetAdfPageLength(adfPageLength);
    for (const Case& c : cases) {
      m->SetProps(c.lowRes, c.xpa);
      for (int form = 0; form < (c.wantFilter >= 0 ? 2 : 1); ++form) {
        // Each form starts from a fresh record, because initGeom writes its resolutions and sizes
        // back and the second form would otherwise start from the first one's results.
        _GEOM_CONTROL g{};
        g.maxExtentX = 2550;
        g.maxExtentY = 3508;
        g.extentX = c.extentX;
        g.extentY = c.extentY;
        g.width = c.width;
        g.height = c.height;
        g.resX = g.resY = c.resX;
        g.minResX = g.minResY = 50;
        g.maxResX = maxResX;
        g.maxResY = 9600;
        // The outputs start at 9, which no case expects, so one left unwritten fails.
        BYTE scaled = 9, high = 9;
        HIGH_RES_FILTER filter = static_cast<HIGH_RES_FILTER>(9);
        HRESULT r = form == 0 ? m->initGeom(&g, c.quality, &scaled, &high) : m->initGeom2(&g, c.quality, &scaled, &filter);
        const std::string where = std::string(cls) + ": " + c.note + (form ? " (initGeom2)" : "");
        // A failure here leaves Run at once, so the remaining cases of that model are not tried.
        ASSERT_EQ(r, S_OK) << where;
        EXPECT_EQ(g.resX, c.wantResX) << where;
        EXPECT_EQ(g.resY, c.wantResY) << where;
        EXPECT_EQ(g.width, c.wantWidth) << where;
        EXPECT_EQ(g.height, c.wantHeight) << where;
        EXPECT_EQ(scaled, c.wantScaled) << where;
        if (form == 0) {
          EXPECT_EQ(high, c.wantHigh) << where;
        } else {
          EXPECT_EQ(static_cast<int>(filter), c.wantFilter) << where;
        }
      }
    }
  }
};

// When the resolution changes, the size follows as extent * resolution / 300: 2550 units at 200
// dpi give 1700 pixels. The 3000-unit window still asks for 100 dpi but is cut to 2550, so it
// gives 1700 too. In the third case 1701 pixels are 200.1 dpi, close enough to the recorded 200
// that the requested size is kept. For quality, 300 * 1.4 = 420 goes up to 600, and 500 * 1.4 =
// 700 to 1200.
TEST_F(GeometryTest, Quarlo) {
  Run<CKestaQuarlo>("Quarlo", {
      {"100 dpi snaps to 200", 0, 0, 0, 2550, 850, 300, 100, 100, 200, 200, 1700, 200, 0, 0, -1},
      {"100 dpi kept for a low-resolution preview", 1, 0, 0, 2550, 850, 300, 100, 100, 100, 100, 850, 100, 0, 0, -1},
      {"a resolution under 1 dpi from the effective one stays", 0, 0, 0, 2550, 1701, 300, 200, 200, 200, 200, 1701, 200, 0, 0, -1},
      {"a window wider than the bed is cut first", 0, 0, 0, 3000, 1000, 300, 100, 100, 200, 200, 1700, 200, 0, 0, -1},
      {"quality scan: 1.4 times, scaled down", 0, 0, 1, 300, 300, 300, 300, 300, 600, 600, 600, 600, 1, 0, -1},
      {"above 600 is high resolution", 0, 0, 1, 300, 500, 300, 500, 300, 1200, 1200, 1200, 1200, 1, 1, -1},
      {"tall output beyond the X limit: Y 2400", 0, 0, 0, 300, 600, 300, 1500, 300, 600, 2400, 600, 2400, 0, 0, -1},
  }, 1200);
}

// Quality alone does not mean scaled: 60 and 100 dpi are raised and reported as scaled, while 700
// goes to 1200 and is reported as high resolution only. A request of 30 dpi is lifted to the
// record's minimum of 50, which is itself a step of this model.
TEST_F(GeometryTest, Brenvikar) {
  Run<CKestaBrenvikar>("Brenvikar", {
      {"quality 100 becomes 150, scaled", 0, 0, 1, 300, 100, 300, 100, 100, 150, 150, 150, 150, 1, 0, -1},
      {"quality 700 becomes 1200", 0, 0, 1, 300, 700, 300, 700, 700, 1200, 1200, 1200, 1200, 0, 1, -1},
      {"plain 120 becomes 150", 0, 0, 0, 300, 120, 300, 120, 120, 150, 150, 150, 150, 0, 0, -1},
      {"quality 60 becomes 100", 0, 0, 1, 300, 60, 300, 60, 60, 100, 100, 100, 100, 1, 0, -1},
      {"below the minimum the early clamp lifts it", 0, 0, 0, 300, 30, 300, 30, 30, 50, 50, 50, 50, 0, 0, -1},
  });
}

// The record's X limit of 3000 is no step of the model. A 3000 dpi window therefore keeps 3000 in
// X, while Y goes up to 4800, and the height becomes 300 * 4800 / 300 = 4800.
TEST_F(GeometryTest, Tazmet) {
  Run<CKestaTazmet>("Tazmet", {
      {"above 2400 the clamped value stays", 0, 0, 0, 300, 3000, 300, 3000, 100, 3000, 4800, 3000, 4800, 0, 1, -1},
      {"200 becomes 300", 0, 0, 0, 300, 200, 300, 200, 100, 300, 300, 300, 300, 0, 0, -1},
      {"1200 is not yet high resolution", 0, 0, 0, 300, 1200, 300, 1200, 100, 1200, 1200, 1200, 1200, 0, 0, -1},
  }, 3000, 4800);
}

// High resolution and filter are separate answers: 2000 dpi goes to 2400 with filter 1 and the
// high flag, 4000 dpi to 4800 with filter 2 and no flag. In the tall case X takes 1200 for 1000
// while Y takes 9600 for 5000.
TEST_F(GeometryTest, Ivra) {
  Run<CKestaIvra>("Ivra", {
      {"150 only for a low-resolution preview", 1, 0, 0, 300, 100, 300, 100, 100, 150, 150, 150, 150, 0, 0, 0},
      {"else 300", 0, 0, 0, 300, 100, 300, 100, 100, 300, 300, 300, 300, 0, 0, 0},
      {"2400 takes the first filter", 0, 0, 0, 300, 2000, 300, 2000, 100, 2400, 2400, 2400, 2400, 0, 1, 1},
      {"4800 takes the second filter, not high resolution", 0, 0, 0, 300, 4000, 300, 4000, 100, 4800, 4800, 4800, 4800, 0, 0, 2},
      {"tall output: Y 9600", 0, 0, 0, 300, 1000, 300, 5000, 100, 1200, 9600, 1200, 9600, 0, 0, 0},
  }, 4800, 9600);
}

// The first two cases differ only in the XPA flag, which takes the same 1000 dpi window to 2400 in
// place of 1200.
TEST_F(GeometryTest, Zorvin) {
  Run<CKestaZorvin>("Zorvin", {
      {"the 1200 step", 0, 0, 0, 300, 1000, 300, 1000, 100, 1200, 1200, 1200, 1200, 0, 1, -1},
      {"with the XPA the 1200 step gives 2400", 0, 1, 0, 300, 1000, 300, 1000, 100, 2400, 2400, 2400, 2400, 0, 1, -1},
      {"100 without preview is 200", 0, 0, 0, 300, 100, 300, 100, 100, 200, 200, 200, 200, 0, 0, -1},
  });
}

// This model keeps high resolution in a flag of its own and reports 0 through the initGeom output,
// so the table cannot show it and the loop below asks the model directly.
TEST_F(GeometryTest, Kelto) {
  Run<CKestaKelto>("Kelto", {
      {"2000 becomes 2400 with the own flag only", 0, 0, 0, 300, 2000, 300, 2000, 100, 2400, 2400, 2400, 2400, 0, 0, -1},
      {"quality 200 becomes 300, below 450 scaled", 0, 0, 1, 300, 200, 300, 200, 100, 300, 300, 300, 300, 1, 0, -1},
      {"quality 600 stays, not scaled", 0, 0, 1, 300, 600, 300, 600, 100, 600, 600, 600, 600, 0, 0, -1},
  });
  auto m = Make<CKestaKelto>(Scanner("K1"));
  ASSERT_EQ(InitModel(*m), S_OK);
  // The order matters: 2000 sets the flag, and 1000 on the same object then shows that it is
  // cleared again and does not stick from the scan before.
  for (LONG width : {2000, 1000}) {
    _GEOM_CONTROL g{};
    g.maxExtentX = g.maxExtentY = g.extentX = g.extentY = 300;
    g.width = g.height = width;
    g.minResX = g.minResY = 50;
    g.maxResX = g.maxResY = 4800;
    BYTE scaled = 0, high = 9;
    ASSERT_EQ(m->initGeom(&g, 0, &scaled, &high), S_OK);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(m->HighResolution(), width == 2000);
  }
}

// X and Y have different lowest steps. 60 dpi in both directions becomes 75 by 150, so 300 by 600
// units give 75 by 300 pixels. With the low-resolution preview both become 100, and the height is
// 600 * 100 / 300 = 200.
TEST_F(GeometryTest, Pavesta) {
  Run<CKestaPavesta>("Pavesta", {
      {"60 becomes 75 with Y 150", 0, 0, 0, 300, 60, 600, 120, 60, 75, 150, 75, 300, 0, 0, -1},
      {"with a low-resolution preview 100", 1, 0, 0, 300, 60, 600, 120, 60, 100, 100, 100, 200, 0, 0, -1},
      {"above 1200 is 2400 and never high", 0, 0, 0, 300, 1500, 300, 1500, 60, 2400, 2400, 2400, 2400, 0, 0, -1},
  });
}

// In the tall case X already sits on the 300 step and stays there, while 6000 dpi in Y goes up to
// 9600, which this run's flatbed limit allows.
TEST_F(GeometryTest, Drumelo) {
  Run<CKestaDrumelo>("Drumelo", {
      {"4000 becomes 4800, filter 2", 0, 0, 0, 300, 4000, 300, 4000, 100, 4800, 4800, 4800, 4800, 0, 0, 2},
      {"700 becomes 800", 0, 0, 0, 300, 700, 300, 700, 100, 800, 800, 800, 800, 0, 0, 0},
      {"tall output: Y 9600", 0, 0, 0, 300, 300, 300, 6000, 100, 300, 9600, 300, 9600, 0, 0, 0},
  }, 4800, 9600);
}

// The tall case asks for 500 by 3000 dpi; X takes its next step, 600, on its own, and Y takes
// 4800, a step missing from this model's X list.
TEST_F(GeometryTest, Olvaro) {
  Run<CKestaOlvaro>("Olvaro", {
      {"tall output: Y 4800 while X follows", 0, 0, 0, 300, 500, 300, 3000, 100, 600, 4800, 600, 4800, 0, 0, -1},
      {"1200 is high resolution", 0, 0, 0, 300, 1000, 300, 1000, 100, 1200, 1200, 1200, 1200, 0, 1, -1},
  });
}

TEST_F(GeometryTest, NimbrelWithThePageClip) {
  // The page the feeder measured (600) cuts the window's height.
  Run<CKestaNimbrel>("Nimbrel", {
      {"100 becomes 150, page clips height", 0, 0, 0, 300, 100, 900, 300, 100, 150, 150, 150, 300, 0, 0, 0},
      {"2400 takes the first filter", 0, 0, 0, 300, 2400, 300, 2400, 100, 2400, 2400, 2400, 2400, 0, 1, 1},
  }, 4800, 2400, 600);
}

// The preview row has 90 dpi with quality set; it ends at 150 and not at the 75 or 100 that lie
// nearer.
TEST_F(GeometryTest, Morvay) {
  Run<CKestaMorvay>("Morvay", {
      {"quality 200 becomes 300, scaled", 0, 0, 1, 300, 200, 300, 200, 100, 300, 300, 300, 300, 1, 0, -1},
      {"quality 90 with a low-resolution preview 150", 1, 0, 1, 300, 90, 300, 90, 100, 150, 150, 150, 150, 1, 0, -1},
      {"1200 is high resolution", 0, 0, 0, 300, 1000, 300, 1000, 100, 1200, 1200, 1200, 1200, 0, 1, -1},
  });
}

// 1200 is this model's highest step, so a 2000 dpi window ends below what it asks for and its
// output shrinks from 2000 to 1200 pixels.
TEST_F(GeometryTest, Caskel) {
  Run<CKestaCaskel>("Caskel", {
      {"100 becomes 150", 0, 0, 0, 300, 100, 300, 100, 100, 150, 150, 150, 150, 0, 0, 0},
      {"above 600 is 1200, no filter", 0, 0, 0, 300, 2000, 300, 2000, 100, 1200, 1200, 1200, 1200, 0, 0, 0},
  });
}

TEST_F(GeometryTest, NotInitialisedChangesNothing) {
  Probe<CKestaQuarlo> m;
  _GEOM_CONTROL g{};
  g.extentX = g.extentY = g.width = g.height = 300;
  g.resX = 77;
  BYTE scaled = 9, high = 9;
  // Quarlo answers KESTA_E_FAIL without initialisation, where the all-in-one model answers
  // KESTA_E_PROGRAMMER.
  EXPECT_EQ(m.initGeom(&g, 0, &scaled, &high), KESTA_E_FAIL);
  EXPECT_EQ(g.resX, 77);
  EXPECT_EQ(scaled, 9);
  // The null record is refused before the missing initialisation is noticed, or the answer would
  // be KESTA_E_FAIL again.
  EXPECT_EQ(m.initGeom(nullptr, 0, &scaled, &high), KESTA_E_POINTER);
}

TEST_F(GeometryTest, EmptyWindowIsRefused) {
  auto m = Make<CKestaQuarlo>(Scanner("Q1"));
  ASSERT_EQ(InitModel(*m), S_OK);
  _GEOM_CONTROL g{};
  g.maxExtentX = g.maxExtentY = 2550;
  g.originX = 2600;  // beyond the bed: nothing left of the window
  g.extentX = 100;
  g.extentY = 100;
  g.width = g.height = 100;
  BYTE scaled = 0, high = 0;
  EXPECT_EQ(m->initGeom(&g, 0, &scaled, &high), KESTA_E_INVALIDARG);
  // The window is cut to the bed before the sizes are worked out, so an unchanged extent shows
  // that a refused request writes nothing back.
  EXPECT_EQ(g.extentX, 100) << "the record stays as it was";
}

// Extreme records stay well defined: effective resolutions saturate, the
// output size saturates at 32 bits.
TEST_F(GeometryTest, ExtremeRecords) {
  auto m = Make<CKestaTazmet>(Scanner("T1"));
  ASSERT_EQ(InitModel(*m), S_OK);
  // The rows give, in turn, 300 dpi with huge sizes, a value far above 32 bits, a value that
  // rounds to zero, and a negative one. An extent of 2147483647 gives more pixels than a LONG
  // holds at any resolution above 300 dpi.
  struct Row {
    LONG extent, width;
  } rows[] = {{2147483647, 2147483647}, {1, 2147483647}, {2147483647, 1}, {300, -5}};
  for (const Row& r : rows) {
    _GEOM_CONTROL g{};
    g.maxExtentX = g.maxExtentY = 2147483647;
    g.extentX = g.extentY = r.extent;
    g.width = g.height = r.width;
    g.minResX = g.minResY = 50;
    g.maxResX = g.maxResY = 32767;
    BYTE scaled = 0, high = 0;
    EXPECT_EQ(m->initGeom(&g, 1, &scaled, &high), S_OK);
    // Only the range is checked: whatever the window asks for, the result has to stay within the
    // record's limits.
    EXPECT_GE(g.resX, 50);
    EXPECT_LE(g.resX, 32767);
  }
}

// The lists getGeomControl offers, by model and scan properties.
TEST_F(GeometryTest, ResolutionLists) {
  using L = std::vector<LONG>;
  struct ListRow {
    const char* cls;
    std::function<std::unique_ptr<IKesta>()> make;
    BYTE lowRes, xpa;
    LONG flatMaxY;
    L x, y;
  };
  // The argument is a null pointer that serves only to carry the model type and is never
  // dereferenced. What comes back is a maker, so the model is built only after its row has
  // described the scanner.
  auto mk = [](auto* tag) {
    using M = std::remove_pointer_t<decltype(tag)>;
    return [] { return std::unique_ptr<IKesta>(new Probe<M>()); };
  };
  // The lists mirror the rules tested above: Pavesta's X starts at 75 and its Y at 150, and Zorvin
  // with the XPA has no 1200 step. The two Drumelo rows differ only in the flatbed's maximum Y
  // resolution, and 9600 is offered in Y only when the device reaches it.
  const ListRow rows[] = {
      {"Quarlo preview", mk((CKestaQuarlo*)nullptr), 1, 0, 2400, {100, 200, 300, 600, 1200}, {100, 200, 300, 600, 1200, 2400}},
      {"Quarlo", mk((CKestaQuarlo*)nullptr), 0, 0, 2400, {200, 300, 600, 1200}, {200, 300, 600, 1200, 2400}},
      {"Brenvikar", mk((CKestaBrenvikar*)nullptr), 0, 0, 2400, {50, 100, 150, 300, 600, 1200}, {50, 100, 150, 300, 600, 1200}},
      {"Tazmet", mk((CKestaTazmet*)nullptr), 0, 0, 2400, {150, 300, 600, 1200, 2400}, {150, 300, 600, 1200, 2400, 4800}},
      {"Ivra preview", mk((CKestaIvra*)nullptr), 1, 0, 2400, {150, 300, 600, 1200, 2400, 4800}, {150, 300, 600, 1200, 2400, 4800, 9600}},
      {"Ivra", mk((CKestaIvra*)nullptr), 0, 0, 2400, {300, 600, 1200, 2400, 4800}, {300, 600, 1200, 2400, 4800, 9600}},
      {"Zorvin XPA", mk((CKestaZorvin*)nullptr), 0, 1, 2400, {200, 300, 600, 2400}, {200, 300, 600, 2400}},
      {"Zorvin", mk((CKestaZorvin*)nullptr), 0, 0, 2400, {200, 300, 600, 1200, 2400}, {200, 300, 600, 1200, 2400}},
      {"Kelto", mk((CKestaKelto*)nullptr), 0, 0, 2400, {100, 200, 300, 600, 1200, 2400}, {100, 200, 300, 600, 1200, 2400}},
      {"Pavesta preview", mk((CKestaPavesta*)nullptr), 1, 0, 2400, {100, 150, 200, 300, 600, 1200, 2400}, {100, 150, 200, 300, 600, 1200, 2400}},
      {"Pavesta", mk((CKestaPavesta*)nullptr), 0, 0, 2400, {75, 150, 300, 600, 1200, 2400}, {150, 300, 600, 1200, 2400}},
      {"Drumelo", mk((CKestaDrumelo*)nullptr), 0, 0, 2400, {100, 200, 300, 400, 600, 800, 1200, 2400, 4800}, {100, 200, 300, 400, 600, 800, 1200, 2400, 4800}},
      {"Drumelo 9600", mk((CKestaDrumelo*)nullptr), 0, 0, 9600, {100, 200, 300, 400, 600, 800, 1200, 2400, 4800}, {100, 200, 300, 400, 600, 800, 1200, 2400, 4800, 9600}},
      {"Olvaro", mk((CKestaOlvaro*)nullptr), 0, 0, 2400, {100, 200, 300, 400, 600, 800, 1200, 2400}, {100, 200, 300, 400, 600, 800, 1200, 2400, 4800}},
      {"Nimbrel", mk((CKestaNimbrel*)nullptr), 0, 0, 2400, {75, 150, 200, 300, 600, 1200, 2400, 4800}, {75, 150, 200, 300, 600, 1200, 2400, 4800}},
      {"Morvay", mk((CKestaMorvay*)nullptr), 0, 0, 2400, {75, 150, 300, 600, 1200}, {75, 150, 300, 600, 1200}},
      {"Caskel", mk((CKestaCaskel*)nullptr), 0, 0, 2400, {150, 200, 300, 600, 1200}, {150, 200, 300, 600, 1200}},
  };
  for (const ListRow& row : rows) {
    // The description must be in place before InitModel runs, because the model reads its limits
    // there.
    Describe("{'Scanner': {'ModelNumber': 'L1', 'MaxResolutionY': " + std::to_string(row.flatMaxY) + "}}");
    std::unique_ptr<IKesta> k = row.make();
    auto* base = dynamic_cast<CKesta*>(k.get());
    ASSERT_EQ(InitModel(*base), S_OK) << row.cls;
    _SCAN_PROPS_4 props{};
    props.lowResPreview = row.lowRes;
    props.useXPA = row.xpa;
    if (row.xpa) {
      // The base refuses an XPA scan without the adapter; the lists only
      // read the flag.
      props.useXPA = 0;
    }
    ASSERT_EQ(k->firstScanInit4(&props), S_OK) << row.cls;
    if (row.xpa) {
      // The cast is valid only because the one row with the XPA flag is a Zorvin. A row for
      // another class with that flag would need its own way to reach the properties.
      auto* zorvin = static_cast<Probe<CKestaZorvin>*>(k.get());
      zorvin->Props().useXPA = 1;
    }
    _GEOM_CONTROL g{};
    EXPECT_EQ(k->getGeomControl(&g), S_OK) << row.cls;
    // Only the first xResListSize entries count; comparing them as a vector checks the length as
    // well as the values.
    EXPECT_EQ(L(g.xResList, g.xResList + g.xResListSize), row.x) << row.cls;
    EXPECT_EQ(L(g.yResList, g.yResList + g.yResListSize), row.y) << row.cls;
    k.reset();
  }
  // The lists are written even when the base answers a failure.
  Probe<CKestaCaskel> idle;
  _GEOM_CONTROL g{};
  // The call fails because the model was never initialised, yet the size of 5 matches Caskel's
  // list in the table above.
  EXPECT_EQ(idle.getGeomControl(&g), KESTA_E_PROGRAMMER);
  EXPECT_EQ(g.xResListSize, 5);
}

}  // namespace
