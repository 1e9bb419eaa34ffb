// The image finder: where the items on the scan bed are. It takes the image
// the facade scaled to the analysis resolution (75 dpi or lower, 24 bits a
// pixel) and chooses one of three finders: photos on the flatbed, a
// document page (through the scan-bed or the layout analysis) or the
// frames in the transparency adapter's templates. Every finder leaves a
// list of regions in scan pixels and a parallel list of outlines; when
// nothing valid is found it falls back to one region covering the whole
// scan bed, so a caller always gets at least one region.
//
// Inputs and results go through the analysis parameter table; the
// analyses are reached through the calls of FinderAnalyses.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Dravik/config/AnalysisLog.h"
#include "Dravik/config/DataCollab.h"
#include "Dravik/finder/FinderAnalyses.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "Dravik/toolkit/AnalysisRecords.h"
#include "Dravik/toolkit/BitmapIterator.h"
#include "Dravik/toolkit/Statistics.h"
#include "VarnixExpress/foundation/WinTypes.h"

class CEdgeSnap;
class ZudevoduvAnalysis;
class ScanBedAnalysis;

// The film-base colour measured between two stacked frames of a negative
// strip: the upper frame's left and right (scan pixels) and the mean red,
// green and blue of the gap.
struct SInterframeGap {
  std::int32_t left;
  std::int32_t right;
  std::int32_t red;
  std::int32_t green;
  std::int32_t blue;
};
static_assert(sizeof(SInterframeGap) == 20);

// The film base beside one found frame of a negative strip: `found` is 1
// when it was measured (the bare film between the frame and the frames
// next to it along its strip), with its mean red, green and blue.
struct SFrameFilmBase {
  std::int32_t found;
  std::int32_t red;
  std::int32_t green;
  std::int32_t blue;
};

class CAutoFind : public cDataCollab {
 public:
  static constexpr int kGapRecords = 5;

  CAutoFind();
  ~CAutoFind();
  CAutoFind(const CAutoFind&) = delete;
  CAutoFind& operator=(const CAutoFind&) = delete;

  // Clears the results log, takes the parameters and makes a new analysis
  // image; the image, or null when it cannot be had.
  unsigned char* Init();
  void ResyncParameters();
  // Appends `lines` rows of the analysis image; rows beyond the image's
  // height are dropped with a log line. Returns 1.
  int ImageStrip(const unsigned char* data, int lines);
  // The driver. Returns 1.
  int FindImages();
  RegionTypedef GetRegion(int n) const;
  PolygonTypedef GetPolygon(int n) const;
  void ClearPolygons();
  // Releases the layout analysis. Returns 0.
  int postTerm();

  // Result regions from layout region i or from the whole bed.
  void CreateFullWRegion();
  void CreateWRegion(int i);
  void SnapAndCreateWRegion(CEdgeSnap* snap, int i);
  // Snapped within SnapBounds(i).
  void SnapAndCreateTMAWRegion(CEdgeSnap* snap, int i);
  // The image less what lies at or beyond the visible layout regions beside
  // region i: each side bounded by the nearest region wholly past it that
  // shares rows (or columns) with it.
  tagRECT SnapBounds(int i) const;
  void CreateWPolygon(int i);
  void CreateBlankWPolygon();

  // The three finders and their parts.
  void FindFlatbedImages();
  void FindDocumentImages();
  void FindXPAImages();
  void DetermineRegionColor(unsigned char* image);
  bool BoundingBoxFromZudevoduvAnalysis();
  void ScrubRegions(ScanBedAnalysis* analysis);
  void AddInterframeGaps(const unsigned char* image);
  void AddFrameFilmBases(const unsigned char* image);

  // Read access for the facade and tests.
  int RegionCount() const { return m_regionCount; }
  const std::vector<RegionTypedef>& Regions() const { return m_regions; }
  const std::vector<PolygonTypedef>& Polygons() const { return m_polygons; }
  int TemplateType() const { return m_templateType; }
  int PhotoMode() const { return m_photoMode; }
  int ResultLogFlag() const { return m_resultLogFlag; }
  double Scale() const { return m_scale; }
  const SInterframeGap* Gaps() const { return m_gaps; }
  const std::vector<SFrameFilmBase>& FrameFilmBases() const { return m_frameBases; }
  ZudevoduvAnalysis* Layout() const { return m_analysis; }

 private:
  // Analysis pixels to scan pixels (truncated); unchanged for a scale of 0.
  int ToScan(double v) const;
  // A rectangle of the analysis image, clipped inside it (inverted sides
  // swapped first).
  tagRECT ClipToImage(tagRECT r) const;
  tagRECT LayoutRect(int i) const;
  void AddRegion(tagRECT r, double skewDegrees, int regionType);
  void AddFullBed();
  int ColourDefault() const;
  void LogResults();
  void FindDocumentsWithScanBed();
  void FindDocumentsWithLayout();
  // A new layout analysis in place of the old one; false when it cannot be
  // had.
  bool NewLayout();
  bool LayoutInternalize(const char* failureTail);

  ZudevoduvAnalysis* m_analysis = nullptr;
  std::int32_t m_resultLogFlag = 0;
  std::unique_ptr<DebugLog> m_resultsLog;
  std::uint16_t m_depth = 24;
  std::uint16_t m_width = 0;
  std::uint16_t m_resolution = 75;
  std::uint16_t m_height = 0;
  AnalysisBuffer<unsigned char> m_image;
  std::size_t m_imageBytes = 0;
  std::size_t m_cursor = 0;
  std::int32_t m_photoMode = 0;
  double m_scale = 0.0;
  char m_model[128] = {};
  char m_model2[128] = {};
  std::int32_t m_analysisMode = 0;
  std::vector<RegionTypedef> m_regions;
  std::vector<PolygonTypedef> m_polygons;
  std::int32_t m_regionCount = 0;
  std::int32_t m_templateType = 0;
  RegionTypedef m_defaultRegion{0, 0, 0, 0, 0.0, 0, kColourColour};
  PolygonTypedef m_defaultPolygon = kEmptyPolygon;
  std::int32_t m_usePolygons = 0;
  std::int32_t m_lidRemoved = 0;
  // For each gray of the toned image the scanner's level it came from (the
  // identity when the image was not toned).
  unsigned char m_scannerLevel[256] = {};
  SInterframeGap m_gaps[kGapRecords] = {};
  // One a region, in the regions' order, while slot 80 points at it.
  std::vector<SFrameFilmBase> m_frameBases;
  FinderAnalysisCalls m_calls;
};

// The luminance (after the analysis tone map) from which a page's paper
// counts as white: the document finder's contrast stretch takes it and
// everything above for paper white.
inline constexpr int kPaperWhite = 230;

// True when the rectangle is too small, too thin or too elongated for an
// item: a side below res × 0.13333 (rounded), an area below res² × minArea,
// or a side ratio above 20.
bool InvalidBounds(tagRECT& r, int res, double minArea);
// The union box of the scan-bed regions that are neither background nor
// removed, with the analysis' skew; false when none contributed.
bool BoundingBoxFromScanBedAnalysis(ScanBedAnalysis* analysis, RegionTypedef& box, PolygonTypedef& polygon);
// 1 when the rectangle's luminance is too flat for a region of its
// scan-bed class.
int ScrubRegion(tagRECT rect, SCANBED_REGION_TYPE type, unsigned char* image, int width, int height);
// 90 when the text running across the page outweighs the upright text by
// more than a square inch of pixels, else 0.
int DetermineOrientation(ScanBedAnalysis* analysis);
// The progress callback of the scan-bed analysis: never cancels.
void AnalysisCallback(float progress, std::int32_t* cancel);
// The luminance histogram of the rectangle (right and bottom exclusive) of
// a 24-bit image.
CHistogram RectangleHistogram(unsigned char* image, int width, int height, tagRECT r);
