// The whole scan-bed analysis with its post-zoning presentation on painted
// letter pages: the document page (two text columns, a photo and a line
// drawing) must come out as a page background and one region of the right
// type per element whose pixels match the painted box, with nothing else of
// any size; other paintings of it at least covered element by element; the
// photo with its caption and the ruled table with its header by types and
// counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/LetterDocuments.h"
#include "tests/Dravik/fixtures/MapDump.h"
#include "tests/Dravik/fixtures/ZoningChecks.h"
#include "tests/support/TestEnv.h"

namespace {

using dravik_test::LetterDocument;
using dravik_test::PaintedElement;

// The analysis of one page and the pixel masks of its regions.
struct AnalysedPage {
  LetterDocument page;
  ScanBedAnalysis a;
  std::vector<unsigned char> pixels;
  std::vector<std::vector<unsigned char>> masks;  // one bed-sized mask per region
  std::vector<unsigned char> labels;              // region index + 2 of the last visible region on a pixel
  int result = 0;
  bool done = false;

  explicit AnalysedPage(LetterDocument document) : page(std::move(document)), pixels(page.bed.Pixels()) {
    const int w = page.bed.Width(), h = page.bed.Height();
    if ((result = a.InternalizeScannerData(page.dpi, w, h, pixels.data())) != 0) return;
    if ((result = a.AnalysisNew(2047, done)) != 0) return;
    bool presented = false, altered = false;
    if ((result = a.AnalysisAlterRegionPresentationAfterZoning(2047, presented, altered, true, true, true)) != 0) return;
    done = done && presented;
    labels.assign(static_cast<std::size_t>(w) * h, 0);
    for (int i = 0; i < a.regionCount; ++i) {
      std::vector<unsigned char> mask(static_cast<std::size_t>(w) * h, a.clearLabel);
      const ScanBedRegion& r = *a.regions[i];
      if (r.scanLineRowEnds != nullptr && r.scanLineXValues != nullptr)
        a.CreateScratchpadFromScanLineSegments(mask.data(), r.scanLineRowEnds, r.scanLineXValues, w, h);
      if (r.hidden == 0 && r.regionType != BACKGROUND)
        for (std::size_t p = 0; p < mask.size(); ++p)
          if (mask[p] == a.dataLabel) labels[p] = static_cast<unsigned char>(std::min(i + 2, 255));
      masks.push_back(std::move(mask));
    }
  }

  bool Visible(int i) const { return a.regions[i]->hidden == 0; }
  int Pixels(int i) const {
    return static_cast<int>(std::count(masks[i].begin(), masks[i].end(), a.dataLabel));
  }
  // Intersection over union of region i's pixels and the element's box.
  double IoU(int i, const PaintedElement& e) const {
    return BoxIoU(masks[i], e, [this](unsigned char v) { return v == a.dataLabel; });
  }
  // The same for a bed-sized cover of 0s and 1s.
  double CoverIoU(const std::vector<unsigned char>& cover, const PaintedElement& e) const {
    return BoxIoU(cover, e, [](unsigned char v) { return v != 0; });
  }
  double BedShare(int i) const { return static_cast<double>(Pixels(i)) / (page.bed.Width() * page.bed.Height()); }

  template <typename Set>
  double BoxIoU(const std::vector<unsigned char>& map, const PaintedElement& e, Set set) const {
    const int w = page.bed.Width();
    long inside = 0, covered = 0;
    for (unsigned char v : map) covered += set(v);
    for (int y = e.top; y < e.bottom; ++y)
      for (int x = e.left; x < e.right; ++x) inside += set(map[static_cast<std::size_t>(y) * w + x]);
    const long box = static_cast<long>(e.right - e.left) * (e.bottom - e.top);
    return static_cast<double>(inside) / static_cast<double>(box + covered - inside);
  }

  std::string Describe() const {
    std::ostringstream out;
    out << page.dpi << " dpi, result " << result << ", " << a.regionCount << " regions\n";
    for (int i = 0; i < a.regionCount; ++i) {
      const ScanBedRegion& r = *a.regions[i];
      out << "  " << i << ": type " << r.regionType << " box " << r.xMin << "," << r.yMin << " - " << r.xMax << ","
          << r.yMax << " pixels " << Pixels(i) << " on " << r.parentRegionIndex << (r.hidden == 1 ? " hidden" : "")
          << "\n";
    }
    for (const PaintedElement& e : page.elements)
      out << "  painted type " << e.type << " box " << e.left << "," << e.top << " - " << e.right << "," << e.bottom
          << "\n";
    return out.str();
  }
};

// Visible non-background regions over 1 % of the bed, by type.
// Visible regions over 1 % of the bed, or over half the smallest painted
// element (a single line of text fitted to its ink is under 1 %).
std::map<int, int> SizableTypes(const AnalysedPage& p) {
  double least = 0.01;
  const double bed = static_cast<double>(p.page.bed.Width()) * p.page.bed.Height();
  for (const PaintedElement& e : p.page.elements)
    least = std::min(least, 0.5 * static_cast<double>(e.right - e.left) * (e.bottom - e.top) / bed);
  std::map<int, int> out;
  for (int i = 0; i < p.a.regionCount; ++i)
    if (p.Visible(i) && p.a.regions[i]->regionType != BACKGROUND && p.BedShare(i) > least)
      ++out[p.a.regions[i]->regionType];
  return out;
}

std::map<int, int> PaintedTypes(const LetterDocument& page) {
  std::map<int, int> out;
  for (const PaintedElement& e : page.elements) ++out[e.type];
  return out;
}

// The page region first; each painted element matched by a visible region
// of its type (IoU at least 0.85); no other visible region over 1 % of the
// bed.
void ExpectDocumentDecision(const AnalysedPage& p) {
  ASSERT_EQ(p.result, 0);
  ASSERT_TRUE(p.done);
  ASSERT_GT(p.a.regionCount, 0);
  EXPECT_EQ(p.a.regions[0]->regionType, BACKGROUND);
  EXPECT_EQ(p.a.regions[0]->hidden, 0);
  std::vector<bool> matched(static_cast<std::size_t>(p.a.regionCount), false);
  matched[0] = true;
  for (const PaintedElement& e : p.page.elements) {
    int best = -1;
    double bestIoU = 0.0;
    for (int i = 1; i < p.a.regionCount; ++i) {
      if (!p.Visible(i) || p.a.regions[i]->regionType != e.type) continue;
      const double iou = p.IoU(i, e);
      if (iou > bestIoU) best = i, bestIoU = iou;
    }
    EXPECT_GE(bestIoU, 0.85) << "painted type " << e.type << " at " << e.left << "," << e.top;
    if (best >= 0) matched[static_cast<std::size_t>(best)] = true;
  }
  for (int i = 1; i < p.a.regionCount; ++i) {
    if (!matched[static_cast<std::size_t>(i)] && p.Visible(i) && p.a.regions[i]->regionType != BACKGROUND) {
      EXPECT_LE(p.BedShare(i), 0.01) << "region " << i;
    }
  }
}

// On failure: the bed, the visible regions' label map and every region's
// mask go into a fresh temporary folder.
class DumpPage {
 public:
  explicit DumpPage(const AnalysedPage& p) {
    const int w = p.page.bed.Width(), h = p.page.bed.Height();
    m_dump.Image("bed", p.pixels.data(), w, h);
    if (!p.labels.empty()) m_dump.Map("regions", p.labels.data(), w, h);
    for (std::size_t i = 0; i < p.masks.size(); ++i) {
      m_binary.emplace_back(p.masks[i].size());
      std::transform(p.masks[i].begin(), p.masks[i].end(), m_binary.back().begin(),
                     [&](unsigned char v) { return static_cast<unsigned char>(v == p.a.dataLabel ? 1 : 0); });
    }
    for (std::size_t i = 0; i < m_binary.size(); ++i)
      m_dump.Map("region" + std::to_string(i), m_binary[i].data(), w, h);
  }

 private:
  std::vector<std::vector<unsigned char>> m_binary;
  dravik_test::DumpOnFailure m_dump;  // declared last: dumps before the masks go
};

// Double-spaced and single-spaced columns, each at 75 and 150 dpi.
TEST(ScanBedDocumentEndToEnd, LetterPageGivesItsTextPhotoAndDrawing) {
  for (int dpi : {75, 150})
    for (double pitch : {0.25, 0.17}) {
      AnalysedPage p(LetterDocument::DocumentPage(dpi, pitch));
      SCOPED_TRACE("line pitch " + std::to_string(pitch) + " in, " + p.Describe());
      DumpPage dump(p);
      ExpectDocumentDecision(p);
    }
}

// Other paintings of the same page: a text column may come out as more
// than one text block, split at a line gap, but together the visible
// regions of an element's type centred in it cover it, and every region
// of some size belongs to an element of its own type.
TEST(ScanBedDocumentEndToEnd, OtherPaintingsCoverEveryElementWithRegionsOfItsType) {
  const std::vector<std::pair<int, std::uint32_t>> runs = {{75, 1}, {75, 2}, {75, 3}, {75, 4}, {75, 5},
                                                           {75, 6}, {150, 1}, {150, 2}, {150, 3}};
  for (const auto& [dpi, seed] : runs)
    for (double pitch : {0.25, 0.17}) {
      AnalysedPage p(LetterDocument::DocumentPage(dpi, pitch, seed));
      SCOPED_TRACE("seed " + std::to_string(seed) + ", line pitch " + std::to_string(pitch) + " in, " + p.Describe());
      DumpPage dump(p);
      ASSERT_EQ(p.result, 0);
      ASSERT_TRUE(p.done);
      std::vector<bool> belongs(static_cast<std::size_t>(p.a.regionCount), false);
      for (const PaintedElement& e : p.page.elements) {
        std::vector<unsigned char> cover(p.masks[0].size(), 0);
        for (int i = 1; i < p.a.regionCount; ++i) {
          const ScanBedRegion& r = *p.a.regions[i];
          const int cx = (r.xMin + r.xMax) / 2, cy = (r.yMin + r.yMax) / 2;
          if (!p.Visible(i) || r.regionType != e.type || cx < e.left || cx >= e.right || cy < e.top ||
              cy >= e.bottom)
            continue;
          belongs[static_cast<std::size_t>(i)] = true;
          for (std::size_t q = 0; q < cover.size(); ++q) cover[q] |= p.masks[i][q] == p.a.dataLabel;
        }
        EXPECT_GE(p.CoverIoU(cover, e), 0.85) << "painted type " << e.type << " at " << e.left << "," << e.top;
      }
      for (int i = 1; i < p.a.regionCount; ++i) {
        if (!belongs[static_cast<std::size_t>(i)] && p.Visible(i) && p.a.regions[i]->regionType != BACKGROUND) {
          EXPECT_LE(p.BedShare(i), 0.01) << "region " << i;
        }
      }
    }
}

TEST(ScanBedDocumentEndToEnd, PhotoWithCaptionAndRuledTableByTypesAndCounts) {
  for (auto paint : {&LetterDocument::PhotoWithCaption, &LetterDocument::RuledTableWithHeader}) {
    AnalysedPage p(paint(150));
    SCOPED_TRACE(p.Describe());
    DumpPage dump(p);
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(p.a.regions[0]->regionType, BACKGROUND);
    EXPECT_EQ(SizableTypes(p), PaintedTypes(p.page));
  }
}

TEST(ScanBedDocumentEndToEnd, ZoningDocumentOfTheLetterPageIsWellFormed) {
  AnalysedPage p(LetterDocument::DocumentPage(75));
  ASSERT_EQ(p.result, 0);
  const std::string doc = dravik_test::WrittenZoningDocument(
      "endtoend", "TesmiraZoningAnalysisXMLOutput.xml",
      [&p] { return p.a.CreateScanBedAnalysisXMLZoningInterchangeStandards(); });
  EXPECT_GT(dravik_test::CountOf(doc, "<"), 10);
}

}  // namespace
