// The region records of the scan-bed analysis: a region traced on the foxel
// grid, a region primitive of the segmentation, a foreground text region, and
// the result region with its outline, segments, type probabilities and
// histograms.
//
// Each record's fields sit in a plain base in their declared order, with the
// values a fresh record has; the record class adds the operations. Owned
// arrays come from the analysis allocator (AnalysisNew) and go with
// AnalysisFree; records held in the analysis's lists come from
// AnalysisCreate and go with AnalysisDestroy.
//
// Scan-line segments of a record over `rows` image rows: `scanLineRowEnds`
// holds one running sum per row, the x values of row r run from
// scanLineRowEnds[r - 1] (0 for row 0) up to scanLineRowEnds[r], sorted and
// taken in pairs (s, e) covering the pixels s ... e - 1.
#pragma once

#include <cstdint>

enum SCANBED_REGION_TYPE {
  JUNK = 0,
  TEXT = 1,
  PHOTO = 2,
  DRAWING = 3,
  HANDWRITING = 4,
  CARTOON = 5,
  TABLE = 6,
  GRAPH = 7,
  BUSINESSGRAPHIC = 8,
  BACKGROUND = 9,
  EQUATION = 10
};

// Region types travel in this order wherever eleven probabilities go
// together. Bit t of a region-type mask enables type t.
constexpr int kRegionTypeCount = 11;
constexpr unsigned int RegionTypeMaskBit(int type) { return 1u << type; }
constexpr unsigned int kAllRegionTypesMask = (1u << kRegionTypeCount) - 1;  // 2047

// Normalises n probabilities in place: values below 1e-6 (negative ones
// included) become 0, the rest are divided by their sum; when the sum is
// below 1e-6 every value becomes 1/n. Returns 0.
int NormaliseProbabilities(double* const* values, int n);

// The scan-conversion trio every record and the analysis carry; they work on
// the arrays passed and touch no record.
struct ScanLineTrio {
  // Adds the rows each non-horizontal edge crosses to rowCounts (zeroed by
  // the caller); rows outside 0 ... rows - 1 are skipped. Returns the total.
  static int NumberOfScanLineSegments(int32_t* rowCounts, int rows, int32_t* y, int n);
  // With rowEnds as running sums and xValues (count long) set to -1, puts
  // each crossing into the first free slot of its row. Returns count when as
  // many crossings were met, else -1.
  static int XValuesOfScanLineSegments(int32_t* rowEnds, int rows, int32_t* x, int32_t* y, int n, int32_t* xValues,
                                       int count);
  // Sorts each row's x values ascending. Returns 0.
  static int SortXValuesOfScanLineSegments(int32_t* rowEnds, int rows, int32_t* xValues);
};

// ---- PEAK -------------------------------------------------------------------

// One peak of a histogram. While runs are found and widened `end_bin` is
// exclusive; once narrowed it is inclusive, and start_bin - 1 marks a peak
// the narrowing emptied. The core is the peak itself, or its densest window
// when the peak is wider than the window. Fractions are of the population
// the caller passed, not of the histogram's sum.
struct PEAK {
  int32_t start_bin;
  int32_t end_bin;
  int32_t n_bins;    // end_bin - start_bin + 1 once narrowed
  int32_t n_counts;  // raw counts over the narrowed peak
  double fraction;
  int32_t core_start_bin;
  int32_t core_end_bin;  // inclusive
  double core_fraction;
  int32_t significant;  // core_fraction of at least 0.025, and kept by the pruning
  int32_t steep;        // the run began on a bin at the high level
};

// ---- FoxelRegion ------------------------------------------------------------

struct FoxelRegionFields {
  int32_t valid = 0;  // the traced outline has more than four vertices
  int32_t phaseWord1 = 0;
  int32_t phaseWord2 = 0;
  int32_t sizeInPixels = 0;  // data pixels inside the box
  int32_t vertexCount = 0;
  int32_t* xVertices = nullptr;
  int32_t* yVertices = nullptr;
  int32_t xMin = 0;
  int32_t xMax = 0;
  int32_t yMin = 0;
  int32_t yMax = 0;
  int32_t againstLeftEdge = 0;
  int32_t againstRightEdge = 0;
  int32_t againstTopEdge = 0;
  int32_t againstBottomEdge = 0;
  int32_t scanBedEdgeCount = 0;
  double filledness = 0.0;
};

// A connected region on the foxel grid, in the coordinates of the pad it was
// traced on.
class FoxelRegion : public FoxelRegionFields, public ScanLineTrio {
 public:
  FoxelRegion() = default;
  ~FoxelRegion();
  FoxelRegion(const FoxelRegion&) = delete;
  FoxelRegion& operator=(const FoxelRegion&) = delete;

  // Frees the outline and brings every field back to its fresh value.
  int ResetAllValues();
  // The box of the vertices; nothing when there are none. Returns 0.
  int CalculateBBoxFromVertices();
  // `filledness` = the share of the box that the outline covers over `rows`
  // rows (0 for an empty box or an outline of fewer than two crossings).
  // Returns -1 when memory runs out or the outline crosses inconsistently.
  int CalculatePctFilledness(int width, int rows);
  // Which bed edges the box reaches. Returns 0.
  int TestIfRegionIsAgainstScanbedEdges(int width, int height);
};

// ---- RegionPrimitive --------------------------------------------------------

struct RegionPrimitiveFields {
  int32_t sizeInPixels = 0;
  int32_t vertexCount = 0;
  int32_t* xVertices = nullptr;
  int32_t* yVertices = nullptr;
  int32_t xMin = 0;
  int32_t xMax = 0;
  int32_t yMin = 0;
  int32_t yMax = 0;
  int32_t* scanLineRowEnds = nullptr;
  int32_t scanLineXCount = 0;
  int32_t* scanLineXValues = nullptr;
  int32_t isBackground = 0;  // becomes a BACKGROUND region
  int32_t solid = 0;         // becomes a PHOTO region, otherwise TEXT
  int32_t backgroundLevel = 0;
  int32_t isOutlining = 0;
  double skew = 0.0;  // radians
  int32_t skewAssigned = 0;
  int32_t parentIndex = 0;  // the primitive this one belongs to
  int32_t fontSize = -1;    // hundredths of an inch, -1 when none was found
  int32_t textLineCount = 0;
  int32_t portrait = 1;
  int32_t orientationDecided = 0;
};

// A region traced at full resolution during segmentation.
class RegionPrimitive : public RegionPrimitiveFields, public ScanLineTrio {
 public:
  RegionPrimitive() = default;
  ~RegionPrimitive();
  RegionPrimitive(const RegionPrimitive&) = delete;
  RegionPrimitive& operator=(const RegionPrimitive&) = delete;

  // Frees the four arrays; every field fresh again. Returns 0.
  int ResetAllValues();
  // Frees the four arrays and zeroes the size, vertex count, box, x-value
  // count and the background and solid flags; the rest is kept. Returns 0.
  int ResetScanBedRegionCommonValues();
  // The box of the vertices; nothing when there are none. Returns 0.
  int CalculateBBoxFromVertices();
  // The box of the vertices (or the current box when there are none), then
  // moved by (dx, dy). Returns 0.
  int CalculateBBoxFromVertices(int dx, int dy);
  // Σ segment lengths over rows 0 ... rows - 1, ends clipped to 0 ... width.
  int CalculateSizeInPixels(int32_t* rowEnds, int width, int rows, int32_t* xValues, int& size);
  // fill = the stored segment pixels of rows yMin ... yMax - 1 over the box
  // area; 0 when the area is below 1 or a segment array is missing. The two
  // ints are not used. Returns 0.
  int CalculatePctFilledness(int width, int rows, double& fill);

  // Removes list[index] (see the records source for the link rules); nothing
  // for a null list or an index outside 0 ... count - 1. Returns 0.
  static int Remove(RegionPrimitive** list, int index, int& count);

 protected:
  void FreeArrays();
};

// ---- ForegroundTextRegion ---------------------------------------------------

// A candidate for text printed over an image, found by the text-over-images
// definition. Its parentIndex names the entry of the analysis's result
// regions it lies on, not an entry of its own list; backgroundLevel is the
// gray band it came from (-1 for a copied text region), and the band's gray
// range is bandLow ... foregroundValue, inclusive.
class ForegroundTextRegion : public RegionPrimitive {
 public:
  ForegroundTextRegion() = default;
  ~ForegroundTextRegion();
  ForegroundTextRegion(const ForegroundTextRegion&) = delete;
  ForegroundTextRegion& operator=(const ForegroundTextRegion&) = delete;

  // Removes list[index]: the later entries move down one place, the last
  // slot becomes null; no link is renumbered, as the links name result
  // regions. Nothing for a null list or an index outside 0 ... count - 1.
  // Returns 0.
  static int Remove(ForegroundTextRegion** list, int index, int& count);

  int32_t foregroundValue = 255;  // the band's upper gray level
  int32_t bandLow = 0;            // the band's lower gray level
};

// ---- ScanBedRegion ----------------------------------------------------------

struct ScanBedRegionFields {
  int32_t phaseWord1 = 0;
  int32_t phaseWord2 = 0;
  int32_t phaseWord3 = 0;
  int32_t sizeInPixels = 0;
  int32_t vertexCount = 0;
  int32_t* xVertices = nullptr;
  int32_t* yVertices = nullptr;
  int32_t xMin = 0;
  int32_t xMax = 0;
  int32_t yMin = 0;
  int32_t yMax = 0;
  int32_t againstLeftEdge = 0;
  int32_t againstRightEdge = 0;
  int32_t againstTopEdge = 0;
  int32_t againstBottomEdge = 0;
  int32_t scanBedEdgeCount = 0;
  double filledness = 0.0;
  double longRunFraction = 0.0;
  double shortRunFraction = 0.0;
  double mediumRunFraction = 0.0;
  int32_t nonsolid = 0;     // began as text rather than as a photo or background
  double skew = 0.0;        // radians
  int32_t orientation = 0;  // text orientation in degrees
  int32_t phaseWord4 = 0;
  int32_t phaseWord5 = 0;
  int32_t* scanLineRowEnds = nullptr;
  int32_t scanLineXCount = 0;
  int32_t* scanLineXValues = nullptr;
  int32_t hidden = 0;  // not presented
  int32_t isBackground = 0;
  int32_t isOutlining = 0;  // encloses other regions
  int32_t isEnclosed = 0;
  int32_t enclosingRegionIndex = 0;
  int32_t parentRegionIndex = 0;  // the region this one lies on
  int32_t composite = 0;
  int32_t phaseWord6 = 0;
  int32_t outerRegionIndex = 0;
  int32_t sourceIndex = -1;  // index in the list the region was built from
  int32_t phaseWord7 = 0;
  SCANBED_REGION_TYPE regionType = JUNK;
  double textPValue = 0.0;
  double junkPValue = 0.0;
  double photoPValue = 0.0;
  double drawingPValue = 0.0;
  int32_t blackAndWhite = 0;  // 0, 1 or 2
  double handwritingPValue = 0.0;
  double cartoonPValue = 0.0;
  double tablePValue = 0.0;
  double graphPValue = 0.0;
  double businessGraphicPValue = 0.0;
  double backgroundPValue = 0.0;
  double equationPValue = 0.0;
  double extraPValue = 0.0;  // takes part in the normalisation only
  int32_t phaseWord8 = 0;
  int32_t textLineCount = 0;
  int32_t phaseWord9 = 0;
  int32_t phaseWord10 = 0;
  int32_t color = 0;
  int32_t colorMeasure = 0;   // 0 undecided, 1 by colour detection, 2 by region input
  int32_t histogramBins = 0;  // 256 while the histograms exist
  int32_t* grayHistogram = nullptr;
  int32_t* redHistogram = nullptr;
  int32_t* greenHistogram = nullptr;
  int32_t* blueHistogram = nullptr;
  int32_t phaseWord11 = 0;
  int32_t fontSize = 0;
  int32_t backgroundLevel = 0;
  int32_t zOrder = 0;
  int32_t zoned = 0;
  int32_t ruledTable = 0;  // a table the table finder found framed by rules along its text
};

// One region of the result.
class ScanBedRegion : public ScanBedRegionFields, public ScanLineTrio {
 public:
  ScanBedRegion() = default;
  ~ScanBedRegion();
  ScanBedRegion(const ScanBedRegion&) = delete;

  // Takes every field of `other`, its eight arrays included; other's array
  // pointers become null. Arrays this region owned are freed first;
  // assigning a region to itself does nothing.
  ScanBedRegion& operator=(ScanBedRegion& other);
  ScanBedRegion& operator=(ScanBedRegion&& other) { return *this = other; }

  // Frees the eight arrays; every field fresh again. Returns 0.
  int ResetAllValues();
  // The box of the vertices; nothing when there are none. Returns 0.
  int CalculateBBoxFromVertices();
  // The extents of the vertices along u = x + t·y and v = y - t·x, the
  // axes of a block turned by the slope t; all 0 without vertices.
  void TurnedVertexExtents(double t, double& uMin, double& uMax, double& vMin, double& vMax) const;
  // Σ segment lengths over rows 0 ... rows - 1, ends clipped to 0 ... width.
  int CalculateSizeInPixels(int32_t* rowEnds, int width, int rows, int32_t* xValues, int& size);
  // As for FoxelRegion.
  int CalculatePctFilledness(int width, int rows);
  int TestIfRegionIsAgainstScanbedEdges(int width, int height);

  // The run fractions of the region's box in a width × rows pad: runs of
  // pixels other than `label`, along rows against the x limits (short
  // trunc(0.6 xScale + 0.5), long 2 xScale, at least short + 2) and along
  // columns against the y limits. An empty box is first taken from the
  // segments. Returns 0.
  int ClassifyRegionForConnectedness(unsigned char* scratchpad, unsigned char label, int32_t* rowEnds, int width,
                                     int rows, int32_t* xValues, int xScale, int yScale);

  // The twelve probabilities become 0.0. Returns 0.
  int ResetStatistics();
  // Scales the twelve probabilities to sum 1; values below 1e-6 count as 0,
  // and all twelve become 1/12 when nothing is left. Returns 0.
  int EnsureUnityPValueAssigned();

  // Gray (and for 24 bits red, green, blue) histograms of the region's
  // pixels in width × height planes; missing segments are first built from
  // the outline. Returns 0 with nothing built for unusable input or an
  // outline of 4 vertices or fewer, -1 when memory runs out or the outline
  // gives no segments.
  int GenerateHistograms(unsigned char* gray, unsigned char* red, unsigned char* green, unsigned char* blue, int width,
                         int height, int bitsPerPixel);

  // Makes this region the one the segmentation builds from `primitive`:
  // size, vertex count, box, skew, background and outlining flags, background
  // level, parent (as parentRegionIndex), font size and text-line count; a
  // copy of the outline and, when the primitive has both segment arrays (row
  // array of `rows` entries), of its segments; orientation 90 for a decided
  // landscape primitive. Arrays this region owned are freed first. Returns
  // -1 when memory runs out (the region keeps what was copied), else 0.
  int CopyFromPrimitive(const RegionPrimitive& primitive, int rows);

  // Removes list[index] and renumbers the links of the others (see the
  // records source); nothing for a null list or an index outside
  // 0 ... count - 1. Returns 0.
  static int Remove(ScanBedRegion** list, int index, int& count);

  // What classification keeps in some of the phase words.
  // 1 on a composite made from a cluster of regions.
  int32_t& isClusterComposite() { return phaseWord1; }
  int32_t isClusterComposite() const { return phaseWord1; }
  // 0 on a new composite.
  int32_t& compositeLinkState() { return phaseWord2; }
  int32_t compositeLinkState() const { return phaseWord2; }
  // 0 when `orientation` is a multiple of 180, else 1.
  int32_t& orientationIsVertical() { return phaseWord4; }
  int32_t orientationIsVertical() const { return phaseWord4; }
  // 0 on a new composite.
  int32_t& orientationState() { return phaseWord5; }
  int32_t orientationState() const { return phaseWord5; }
  // 1 when `outerRegionIndex` names the region that owns this one.
  int32_t& hasOwnerRegion() { return phaseWord6; }
  int32_t hasOwnerRegion() const { return phaseWord6; }
  // 1 on a piece split out of a rectangular text block: keeps a composite
  // made with it non-solid.
  int32_t& textBlockPart() { return phaseWord11; }
  int32_t textBlockPart() const { return phaseWord11; }

 private:
  void FreeArrays();
};

// The probability of region type `type` (0 ... 10), null for any other.
inline double* TypedProbability(ScanBedRegionFields& r, int type) {
  switch (type) {
    case JUNK: return &r.junkPValue;
    case TEXT: return &r.textPValue;
    case PHOTO: return &r.photoPValue;
    case DRAWING: return &r.drawingPValue;
    case HANDWRITING: return &r.handwritingPValue;
    case CARTOON: return &r.cartoonPValue;
    case TABLE: return &r.tablePValue;
    case GRAPH: return &r.graphPValue;
    case BUSINESSGRAPHIC: return &r.businessGraphicPValue;
    case BACKGROUND: return &r.backgroundPValue;
    case EQUATION: return &r.equationPValue;
    default: return nullptr;
  }
}
inline double TypedProbability(const ScanBedRegionFields& r, int type) {
  const double* p = TypedProbability(const_cast<ScanBedRegionFields&>(r), type);
  return p == nullptr ? 0.0 : *p;
}
