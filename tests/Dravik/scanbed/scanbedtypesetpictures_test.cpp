// Photos and drawings on typeset pages.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <functional>
#include <utility>
#include <vector>

#include "Dravik/scanbed/ScanBedPhaseSeam.h"
#include "Dravik/scanbed/ScanBedRegionalizationSeam.h"
#include "tests/Dravik/scanbed/TypesetZoning.h"

namespace {

using dravik_test::PageSpec;
using dravik_test::ZonedPage;
using dravik_test::ZoneKind;

// Lines of text on a page skewed by 2 to 3 degrees: a line's upright box
// is mostly the white the tilted line leaves in its corners, and still the
// one- and two-line paragraphs and captions listed are text, covered with
// an IoU of 0.85 or more, rather than a drawing of a few blobs.
TEST(TypesetPictures, SkewedLinesAreText) {
  // The zone numbers index the zone list of the page that this seed and layout produce, so
  // changing either one means choosing the zones again.
  struct Case {
    std::uint32_t seed;
    int dpi, turn;
    std::vector<std::size_t> zones;
  } cases[] = {
      {4, 75, 0, {5, 6}},
      {4, 75, 270, {3, 5, 6}},
      {16, 150, 0, {3, 4, 6}},
  };
  for (const Case& c : cases) {
    // With the last argument true, 3.0 is the largest skew rather than the skew itself, and each
    // seed draws its own angle within it.
    const dravik_test::CorpusConfiguration config{dravik_test::PageLayout::Varied, c.dpi, c.turn, 3.0, true};
    const ZonedPage p(config.Spec(c.seed));
    ASSERT_EQ(p.result, 0) << p.Describe();
    for (std::size_t z : c.zones) {
      // ASSERT rather than EXPECT, because the next line indexes the zone list with z. A failure
      // ends the whole test, so the remaining cases do not run.
      ASSERT_LT(z, p.page.zones.size()) << p.Describe();
      // Checks the case table, not the analysis: the listed zone must be of a kind that maps to
      // TEXT. Comparing mapped types rather than kinds lets one list hold both paragraphs and
      // captions.
      ASSERT_EQ(dravik_test::ZoneType(p.page.zones[z].kind), TEXT) << "zone " << z << "\n" << p.Describe();
      EXPECT_EQ(p.DominantType(z), TEXT) << "zone " << z << "\n" << p.Describe();
      EXPECT_GE(p.ZoneIoU(z), 0.85) << "zone " << z << "\n" << p.Describe();
    }
  }
}

// Text on pages turned a quarter, whose segmentation left some blocks of it
// lying the page's upright way: read across, their lines show as one tall
// blob, and still the paragraphs and captions listed are text, covered
// with an IoU of 0.9 or more, rather than drawings.
TEST(TypesetPictures, TextTurnedAQuarterIsReadAlongItsLines) {
  struct Case {
    std::uint32_t seed;
    int dpi, turn;
    double skew;  // the largest seeded skew, 0 for none
    std::vector<std::size_t> zones;
    // The default lets a row leave the layout out. It has to stay the last member, since rows are
    // filled in order and only trailing members can be omitted.
    dravik_test::PageLayout layout = dravik_test::PageLayout::Varied;
  } cases[] = {
      {8, 75, 90, 0.0, {8, 11, 15}},
      {1, 75, 270, 3.0, {6}},
      {3, 150, 270, 0.0, {9, 12}},
      {24, 150, 270, 0.0, {9}},
      // A column of 43 lines read across shows two lines run together and
      // one broken, among lines of one body size.
      {3, 150, 270, 1.5, {11}, dravik_test::PageLayout::Classic},
      // Pieces of lines running down the bed, read along its rows, show
      // their letters as lines smaller than any type.
      {2, 300, 270, 3.0, {2, 6, 9}},
  };
  for (const Case& c : cases) {
    // The skew is seeded only when it is above zero: a row with 0.0 asks for an upright page,
    // while one with 1.5 lets the seed draw an angle of up to 1.5 degrees.
    const dravik_test::CorpusConfiguration config{c.layout, c.dpi, c.turn, c.skew, c.skew > 0.0};
    const ZonedPage p(config.Spec(c.seed));
    ASSERT_EQ(p.result, 0) << p.Describe();
    for (std::size_t z : c.zones) {
      ASSERT_LT(z, p.page.zones.size()) << p.Describe();
      ASSERT_EQ(dravik_test::ZoneType(p.page.zones[z].kind), TEXT) << "zone " << z << "\n" << p.Describe();
      EXPECT_EQ(p.DominantType(z), TEXT) << "zone " << z << "\n" << p.Describe();
      EXPECT_GE(p.ZoneIoU(z), 0.9) << "zone " << z << "\n" << p.Describe();
    }
  }
}

// A page turned a quarter that segmentation took for an upright one: the
// large-type test reads every region along the bed's rows, across the
// lines of a paragraph that runs down the bed, and sees one tall line; the
// paragraph stays text all the same.
TEST(TypesetPictures, AParagraphReadAcrossItsLinesIsNoLargeType) {
  PageSpec spec;
  spec.seed = 10;
  spec.layout = dravik_test::PageLayout::Classic;
  spec.dpi = 150;
  spec.turn = 90;
  const ZonedPage p(spec);
  ASSERT_EQ(p.result, 0) << p.Describe();
  // The paragraph's index on this one page. The two assertions below confirm that it exists and is
  // still body text before anything is measured on it.
  const std::size_t z = 11;
  ASSERT_LT(z, p.page.zones.size()) << p.Describe();
  ASSERT_EQ(p.page.zones[z].kind, ZoneKind::Text) << p.Describe();
  EXPECT_EQ(p.DominantType(z), TEXT) << p.Describe();
  EXPECT_GE(p.ZoneIoU(z), 0.9) << p.Describe();
}

// Not a check: where the pixels of each kind of zone go, for measuring by
// hand. VX_CONF_SEEDS ("1-24"), VX_CONF_DPI, VX_CONF_TURN, VX_CONF_SKEW
// (tenths of a degree, "r30" per seed), VX_CONF_LAYOUT.
TEST(TypesetPictures, DISABLED_Confusion) {
  // The fallback applies only when the variable is not set; one set to nothing gives an empty
  // string, which the parsing below has to cope with.
  auto env = [](const char* n, const char* f) { const char* v = std::getenv(n); return std::string(v ? v : f); };
  std::vector<int> seeds;
  {
    const std::string s = env("VX_CONF_SEEDS", "1-24");
    // Splits at commas and expands ranges: "1-3,7" gives the items "1-3" and "7", hence the seeds
    // 1, 2, 3 and 7. A trailing comma adds nothing, but an empty item between two commas reads as
    // seed 0. A range whose end lies below its start adds no seeds.
    for (std::size_t at = 0; at < s.size();) {
      std::size_t end = s.find(',', at);
      if (end == std::string::npos) end = s.size();
      const std::string item = s.substr(at, end - at);
      // The search starts at the second character so that a leading minus sign is not taken for
      // the dash of a range.
      const std::size_t dash = item.find('-', 1);
      const int lo = std::atoi(item.c_str()), hi = dash == std::string::npos ? lo : std::atoi(item.c_str() + dash + 1);
      for (int k = lo; k <= hi; ++k) seeds.push_back(k);
      at = end + 1;
    }
  }
  const std::string layoutName = env("VX_CONF_LAYOUT", "varied");
  const std::string skewText = env("VX_CONF_SKEW", "0");
  // A leading "r" is skipped before the number is read: "r30" becomes a seeded skew of up to 3.0
  // degrees, plain "15" a fixed 1.5.
  const bool seeded = !skewText.empty() && skewText[0] == 'r';
  dravik_test::CorpusConfiguration config{
      layoutName == "classic" ? dravik_test::PageLayout::Classic : dravik_test::PageLayout::Varied,
      std::atoi(env("VX_CONF_DPI", "75").c_str()), std::atoi(env("VX_CONF_TURN", "0").c_str()),
      std::atoi(skewText.c_str() + (seeded ? 1 : 0)) / 10.0, seeded};
  // truth: 0 none, 1 text, 2 photo, 3 drawing, 4 table, 5 title, 6 caption, 7 header/footer
  static const char* truthNames[] = {"none", "text", "photo", "drawing", "table", "title", "caption", "hdr/ftr"};
  // Pixel counts summed over the seeds, one row per truth class and one column per region type.
  // Columns are shifted up by one so that a type of -1, meaning no region, lands in column 0.
  std::array<std::array<long, kRegionTypeCount + 1>, 8> m{};
  for (int seed : seeds) {
    const ZonedPage p(config.Spec(static_cast<std::uint32_t>(seed)));
    // Pixels that no zone's mask covers stay 0, the "none" row.
    std::vector<signed char> truth(p.owner.size(), 0);
    for (std::size_t z = 0; z < p.page.zones.size(); ++z) {
      const std::vector<unsigned char> mask = p.page.Mask(z);
      int t = 0;
      // These numbers index truthNames and the rows of m, so a new class needs a change in all
      // three. Headers and footers share one row.
      switch (p.page.zones[z].kind) {
        case ZoneKind::Text: t = 1; break;
        case ZoneKind::Photo: t = 2; break;
        case ZoneKind::Drawing: t = 3; break;
        case ZoneKind::Table: t = 4; break;
        case ZoneKind::Title: t = 5; break;
        case ZoneKind::Caption: t = 6; break;
        case ZoneKind::Header:
        case ZoneKind::Footer: t = 7; break;
      }
      // Where masks overlap, the later zone's class replaces the earlier one.
      for (std::size_t q = 0; q < mask.size(); ++q)
        if (mask[q]) truth[q] = static_cast<signed char>(t);
      std::printf("zone seed %d %zu %s IoU %.3f dom %d\n", seed, z, dravik_test::ZoneName(p.page.zones[z].kind), p.ZoneIoU(z),
                  p.DominantType(z));
      // Photos and drawings also get a breakdown of the types their pixels ended up with, using
      // the same columns shifted by one as the matrix.
      if (t == 2 || t == 3) {
        std::array<long, kRegionTypeCount + 1> by{};
        long n = 0;
        for (std::size_t q = 0; q < mask.size(); ++q)
          if (mask[q]) ++by[static_cast<std::size_t>(p.TypeAt(q) + 1)], ++n;
        std::printf("seed %d zone %zu %s IoU %.3f:", seed, z, truthNames[t], p.ZoneIoU(z));
        // Prints only types holding more than a fiftieth of the zone: of 1000 pixels, 20 are left
        // out and 21 are shown. With an empty mask n is 0 and the test fails for each type, so the
        // division is never reached.
        for (int k = 0; k <= kRegionTypeCount; ++k)
          if (by[static_cast<std::size_t>(k)] * 50 > n) std::printf(" t%d %.2f", k - 1, double(by[static_cast<std::size_t>(k)]) / n);
        std::printf("\n");
      }
    }
    // This page's own matrix, kept apart from m because the line printed per seed needs counts for
    // one page only.
    std::array<std::array<long, kRegionTypeCount + 1>, 8> one{};
    for (std::size_t q = 0; q < truth.size(); ++q) ++one[static_cast<std::size_t>(truth[q])][static_cast<std::size_t>(p.TypeAt(q) + 1)];
    // picture pixels lost: picture truth not typed picture, plus picture typed on other truth
    long lostIn = 0, falseOut = 0;
    for (int t = 0; t < 8; ++t)
      for (int k = 0; k <= kRegionTypeCount; ++k) {
        // Photo and drawing count as one class here, so a photo typed as a drawing is neither lost
        // nor false.
        const bool pic = k - 1 == PHOTO || k - 1 == DRAWING;
        const long v = one[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)];
        if ((t == 2 || t == 3) && !pic) lostIn += v;
        // Title pixels typed as a picture are left out of the false count. For example, 100
        // caption pixels typed PHOTO add 100, while 100 title pixels typed PHOTO add nothing.
        if (t != 2 && t != 3 && t != 5 && pic) falseOut += v;
        m[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)] += v;
      }
    // Pixels of truth row t that were typed as a photo or a drawing.
    auto pic = [&](int t) { return one[static_cast<std::size_t>(t)][PHOTO + 1] + one[static_cast<std::size_t>(t)][DRAWING + 1]; };
    // The three f figures split the false count by truth and add up to it, captions, headers and
    // footers being counted under ftext. The three l figures name only some of the types that lost
    // pixels went to, so they can add up to less than the lost count.
    std::printf("seed %d picture lost %ld false %ld orient %d/%d fnone %ld ftext %ld ftable %ld lnone %ld ltext %ld ltable %ld\n",
                seed, lostIn, falseOut, p.a.pageOrientation, p.page.ExpectedOrientation(), pic(0), pic(1) + pic(6) + pic(7),
                pic(4), one[2][0] + one[3][0], one[2][TEXT + 1] + one[3][TEXT + 1], one[2][TABLE + 1] + one[3][TABLE + 1]);
  }
  std::printf("%-8s %8s %8s %8s %8s %8s %8s %8s\n", "truth", "none", "junk", "text", "photo", "drawing", "table", "other");
  for (int t = 0; t < 8; ++t) {
    const auto& r = m[static_cast<std::size_t>(t)];
    long other = 0;
    for (int k = TABLE + 2; k <= kRegionTypeCount; ++k) other += r[static_cast<std::size_t>(k)];
    // The fixed indices tie the headings to the numeric values of the region types plus one, so
    // renumbering the types would put counts under the wrong heading.
    std::printf("%-8s %8ld %8ld %8ld %8ld %8ld %8ld %8ld\n", truthNames[t], r[0], r[1], r[2], r[3], r[4], r[7], other);
  }
}


// Not a check: the regions after every step of the analysis of one page,
// for tracing a fault by hand. VX_TRACE_SEED, _DPI, _TURN, _SKEW (as the
// confusion survey), _LAYOUT; VX_TRACE_DIR gets a picture per step.
struct Tracer {
  // The one analysis that is traced. Dump ignores calls made for another, and the classification
  // hook hands those to the regular phase.
  ScanBedAnalysis* top = nullptr;
  const dravik_test::TypesetPage* page = nullptr;
  std::string dir;
  // Counts the dumps made so far and numbers the pictures, so that their names sort in the order
  // of the steps.
  int step = 0;
  // False until classification has finished. Up to then Dump shows each region's most probable
  // type, and afterwards its regionType.
  bool typed = false;

  // The comparison is strict, so on a tie the lower type number wins, and a region whose
  // probabilities are all zero is shown as type 0.
  static int Probable(const ScanBedRegion& r) {
    int best = 0;
    for (int t = 1; t < kRegionTypeCount; ++t)
      if (TypedProbability(r, t) > TypedProbability(r, best)) best = t;
    return best;
  }
  void Dump(ScanBedAnalysis& a, const char* name) {
    // The buffers below have the size of the traced page, so regions of another analysis must not
    // be drawn into them. Returning here also leaves the step number alone.
    if (&a != top) return;
    std::printf("== %d %s: %d regions\n", step, name, a.regionCount);
    const int w = page->width, h = page->height;
    // The index of the region shown at each pixel, or -1 for none. Regions are painted in index
    // order, so the highest index wins where they overlap.
    std::vector<int> owner(static_cast<std::size_t>(w) * h, -1);
    std::vector<unsigned char> mask(owner.size());
    for (int i = 0; a.regions != nullptr && i < a.regionCount; ++i) {
      const ScanBedRegion& r = *a.regions[i];
      const int type = typed ? r.regionType : Probable(r);
      std::printf("  %3d %s t%d p(t%.2f ph%.2f d%.2f tb%.2f bg%.2f j%.2f) box %d,%d-%d,%d size %d fill %.2f lines %d bw %d col %d out %d bg %d par %d comp %d skew %.4f ns %d or %d\n",
                  i, r.hidden ? "H" : " ", type, r.textPValue, r.photoPValue, r.drawingPValue, r.tablePValue,
                  r.backgroundPValue, r.junkPValue, r.xMin, r.yMin, r.xMax, r.yMax, r.sizeInPixels, r.filledness,
                  r.textLineCount, r.blackAndWhite, r.color, r.isOutlining, r.isBackground, r.parentRegionIndex,
                  r.composite, r.skew, r.nonsolid, r.orientation);
      // Hidden and background regions are listed above but claim no pixels. Regions without scan
      // line arrays are skipped too, as there is nothing to paint them from.
      if (r.hidden != 0 || r.isBackground != 0 || r.scanLineRowEnds == nullptr || r.scanLineXValues == nullptr) continue;
      // The mask is shared by all regions, so it is cleared for each one; otherwise pixels of the
      // region before would be credited to this one.
      std::fill(mask.begin(), mask.end(), a.clearLabel);
      a.CreateScratchpadFromScanLineSegments(mask.data(), r.scanLineRowEnds, r.scanLineXValues, w, h);
      for (std::size_t q = 0; q < mask.size(); ++q)
        if (mask[q] == a.dataLabel) owner[q] = i;
    }
    if (!dir.empty()) {
      QImage img(w, h, QImage::Format_RGB32);
      // Indexed by region type, with entries for 0 to 10. A type numbered higher needs an entry of
      // its own here, or the lookup runs past the end.
      static const QColor tints[] = {Qt::gray, Qt::blue, Qt::red, Qt::darkGreen, Qt::magenta, Qt::magenta,
                                     QColor(255, 140, 0), Qt::magenta, Qt::magenta, Qt::cyan, Qt::magenta};
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const std::size_t q = static_cast<std::size_t>(y) * w + x;
          int cr = page->rgb[3 * q], cg = page->rgb[3 * q + 1], cb = page->rgb[3 * q + 2];
          if (owner[q] >= 0) {
            const ScanBedRegion& r = *a.regions[owner[q]];
            const QColor c = tints[typed ? r.regionType : Probable(r)];
            // Two parts page to one part tint, so the print stays readable: under blue, white
            // becomes (170, 170, 255) and black becomes (0, 0, 85).
            cr = (cr * 2 + c.red()) / 3, cg = (cg * 2 + c.green()) / 3, cb = (cb * 2 + c.blue()) / 3;
          }
          img.setPixel(x, y, qRgb(cr, cg, cb));
        }
      QPainter painter(&img);
      painter.setPen(Qt::red);
      QFont f = painter.font();
      // An eighth of an inch, but at least 9 pixels: 9 at 75 dpi, 18 at 150 and 37 at 300.
      f.setPixelSize(std::max(9, page->spec.dpi / 8));
      painter.setFont(f);
      for (int i = 0; a.regions != nullptr && i < a.regionCount; ++i) {
        const ScanBedRegion& r = *a.regions[i];
        if (r.hidden != 0 || r.isBackground != 0) continue;
        // drawText takes the baseline, so adding the font size puts the number just inside the top
        // of the box rather than above it.
        painter.drawText(r.xMin, r.yMin + f.pixelSize(), QString::number(i));
      }
      // Painting has to be finished before the image is saved.
      painter.end();
      char name2[64];
      std::snprintf(name2, sizeof name2, "/step%02d-%s.png", step, name);
      img.save(QString::fromStdString(dir + name2));
    }
    ++step;
  }
};

// The functions made by wrap capture only a method and a name and find the tracer here, so it must
// be set while they can be called.
Tracer* g_tracer = nullptr;

TEST(TypesetPictures, DISABLED_Trace) {
  auto env = [](const char* n, const char* f) { const char* v = std::getenv(n); return std::string(v ? v : f); };
  const std::string skewText = env("VX_TRACE_SKEW", "0");
  const bool seeded = !skewText.empty() && skewText[0] == 'r';
  const std::string layoutName = env("VX_TRACE_LAYOUT", "varied");
  dravik_test::CorpusConfiguration config{
      layoutName == "classic" ? dravik_test::PageLayout::Classic : dravik_test::PageLayout::Varied,
      std::atoi(env("VX_TRACE_DPI", "75").c_str()), std::atoi(env("VX_TRACE_TURN", "0").c_str()),
      std::atoi(skewText.c_str() + (seeded ? 1 : 0)) / 10.0, seeded};
  const PageSpec spec = config.Spec(static_cast<std::uint32_t>(std::atoi(env("VX_TRACE_SEED", "1").c_str())));
  dravik_test::TypesetPage page(spec);
  ScanBedAnalysis a;
  Tracer tracer;
  tracer.top = &a;
  tracer.page = &page;
  tracer.dir = env("VX_TRACE_DIR", "");
  g_tracer = &tracer;
  using Step = std::function<int(ScanBedAnalysis&)>;
  // Turns a method of the analysis into a replacement that runs it, dumps the regions under the
  // given name and passes the result on unchanged. The dump is made whatever the result.
  auto wrap = [](int (ScanBedAnalysis::*f)(), const char* name) -> Step {
    return [f, name](ScanBedAnalysis& x) {
      const int r = (x.*f)();
      g_tracer->Dump(x, name);
      return r;
    };
  };
  ScanBedPhaseReplacements phases;
  phases.segmentation = wrap(&ScanBedAnalysis::PerformSegmentation, "segmentation");
  // Classification is spelled out step by step so that the regions can be dumped between steps.
  // For the traced analysis this list takes the place of PerformClassification, so a step added
  // there shows up here only if it is listed too.
  phases.classification = [&](ScanBedAnalysis& x) {
    if (&x != tracer.top) return x.PerformClassification();
    const std::pair<int (ScanBedAnalysis::*)(), const char*> steps[] = {
        {&ScanBedAnalysis::Composites, "composites"}, {&ScanBedAnalysis::FindJunk, "junk"},
        {&ScanBedAnalysis::FindText, "text"}, {&ScanBedAnalysis::FindPhoto, "photo"},
        {&ScanBedAnalysis::FindDrawing, "drawing"},
        {&ScanBedAnalysis::PresetRegionTypesPriorToCompositeRegionConsideration, "preset"},
        {&ScanBedAnalysis::AssignScanBedRegionsToClusters, "clusters"}, {&ScanBedAnalysis::FindTable, "table"},
        {&ScanBedAnalysis::FindBackground, "background"}};
    for (const auto& [f, name] : steps) {
      // The statistics are reset once, after the composites step and before the first of the Find
      // steps.
      if (f == &ScanBedAnalysis::FindJunk)
        for (int i = 0; i < x.regionCount; ++i) x.regions[i]->ResetStatistics();
      // A failing step ends classification at once and is not dumped, so the last dump shows the
      // regions as the step before left them.
      if ((x.*f)() == -1) return -1;
      tracer.Dump(x, name);
    }
    for (int i = 0; i < x.regionCount; ++i) x.regions[i]->EnsureUnityPValueAssigned();
    // Set after the last classification dump, so the dumps from regionalization onwards show the
    // assigned types.
    tracer.typed = true;
    return 0;
  };
  // Both sets of replacements must be in place before AnalysisNew runs, since it is during that
  // call that they produce their dumps.
  SetScanBedPhaseReplacementsForTests(phases);
  ScanBedRegionalizationStepReplacements steps;
  steps.createAppropriateCompositeTextRegions = wrap(&ScanBedAnalysis::CreateAppropriateCompositeTextRegions, "compositetext");
  steps.findAndCreateRationalizableTextComposites = wrap(&ScanBedAnalysis::FindAndCreateRationalizableTextComposites, "rationalizable");
  steps.rectangularizeAppropriatePhotoRegions = wrap(&ScanBedAnalysis::RectangularizeAppropriatePhotoRegions, "photorect");
  steps.handleHorizontalAndVerticalRules = wrap(&ScanBedAnalysis::HandleHorizontalAndVerticalRules, "rules");
  steps.mergeAssociatedTableHeadersWithTables = wrap(&ScanBedAnalysis::MergeAssociatedTableHeadersWithTables, "headers");
  steps.assignDrawingRegionModalities = wrap(&ScanBedAnalysis::AssignDrawingRegionModalities, "modalities");
  steps.determineJunkRegionsViaAssociationWithLargerRegions = wrap(&ScanBedAnalysis::DetermineJunkRegionsViaAssociationWithLargerRegions, "junkassoc");
  steps.handleJunkRegions = wrap(&ScanBedAnalysis::HandleJunkRegions, "handlejunk");
  steps.clusterProbableTextTitles = wrap(&ScanBedAnalysis::ClusterProbableTextTitles, "titles");
  steps.rectangularizeAppropriateTextRegions = wrap(&ScanBedAnalysis::RectangularizeAppropriateTextRegions, "textrect");
  steps.reconsiderRectangularTextBlocksBasedOnTheirGaps = wrap(&ScanBedAnalysis::ReconsiderRectangularTextBlocksBasedOnTheirGaps, "blockgaps");
  steps.fitTextRegionsToTheirInk = wrap(&ScanBedAnalysis::FitTextRegionsToTheirInk, "fitink");
  steps.expandAppropriateRegionsToCreateWhitespaceBorders = wrap(&ScanBedAnalysis::ExpandAppropriateRegionsToCreateWhitespaceBorders, "borders");
  SetScanBedRegionalizationStepReplacementsForTests(steps);
  bool done = false, presented = false, altered = false;
  ASSERT_EQ(a.InternalizeScannerData(spec.dpi, page.width, page.height, page.rgb.data()), 0);
  ASSERT_EQ(a.AnalysisNew(2047, done), 0);
  // The replacements refer to local variables of this test, so they are removed before those go
  // out of scope. The steps that follow are called directly and dumped by hand.
  ResetScanBedPhaseReplacementsForTests();
  ResetScanBedRegionalizationStepReplacementsForTests();
  tracer.Dump(a, "analysis");
  ASSERT_EQ(a.DetermineIfUpsideDownAndFindLargeText(), 0);
  tracer.Dump(a, "upsidedown");
  ASSERT_EQ(a.AnalysisAlterRegionPresentationAfterZoning(2047, presented, altered, true, true, true), 0);
  tracer.Dump(a, "presentation");
  std::printf("orientation %d (expected %d)\n", a.pageOrientation, page.ExpectedOrientation());
  for (std::size_t z = 0; z < page.zones.size(); ++z) {
    // QRect's right and bottom are the last column and row inside the box, so one is added to
    // print an exclusive end: left 10 and width 5 print as 10 and 15.
    const QRect& b = page.zones[z].bedBox;
    std::printf("  zone %zu: %s box %d,%d - %d,%d\n", z, dravik_test::ZoneName(page.zones[z].kind), b.left(), b.top(),
                b.right() + 1, b.bottom() + 1);
  }
  // The tracer is a local variable, so the global pointer must not outlive it.
  g_tracer = nullptr;
}

}  // namespace
