// The scan-bed analysis: one object analyses one preview of the scan bed.
// It holds the image as a gray plane and three colour planes, the threshold
// sets and maps, the connectivity maps on the foxel grid, the region stores
// of the phases and the final list of regions the caller reads back. The
// caller constructs it, internalises the pixels, installs a progress
// callback, runs the analysis, reads `regions` and destroys it.
//
// Operations return 0 on success and -1 on failure (a few also -2, where
// they say so) and store the results of the steps they call in `status`.
// Every owned array comes from the analysis allocator; the records in the
// pointer lists come from AnalysisCreate.
#pragma once

#include <vector>

#include <cmath>
#include <cstdint>

#include "Dravik/mapkit/PolygonGeometry.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/DirectionalStatus.h"
#include "Dravik/scanbed/ScanBedRecords.h"
#include "Dravik/scanbed/ScanBedTableRecords.h"
#include "Dravik/scanbed/ScanBedTextLineGroups.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

// Reports progress in percent; the callee may set the flag to 1 to stop the
// analysis.
using ScanBedProgressCallback = void (*)(float percent, int32_t* cancel);

// One line of a projection profile: the pixels counted on it, how many of
// them carry the mark being profiled, and that share (0 when none counted).
struct PROJECTION_LINE {
  int npixels;
  int nblackpixels;
  double pctblackpixels;
};

// Where a box lies with respect to a region.
enum DIRECTION { DIRECTION_LEFT = 0, DIRECTION_BELOW = 1, DIRECTION_RIGHT = 2, DIRECTION_ABOVE = 3 };

class ScanBedAnalysis : public ScanLineTrio {
 public:
  ScanBedAnalysis();
  ~ScanBedAnalysis();
  ScanBedAnalysis(const ScanBedAnalysis&) = delete;
  ScanBedAnalysis& operator=(const ScanBedAnalysis&) = delete;

  // ---- Input (ScanBedInput.cpp) ----

  // Takes `height` rows of 3 × `width` interleaved bytes into the gray and
  // colour planes; gray = (b0 + b1 + b2 + 1) / 3. Returns -1 for null
  // pixels, a size below 1 or one whose bytes do not fit an int (nothing
  // stored), or when memory runs out (what was allocated stays owned). A
  // second image replaces the planes of the first.
  int InternalizeScannerData(int resolution, int width, int height, unsigned char* rgb);

  // Makes this a nested analysis of the window of `parent` that the
  // region's box covers: its gray plane and, for a 24-bit parent, its three
  // colour planes. Returns 0 with nothing internalised for a null region or
  // parent, a parent of another depth or without planes, or a box that is
  // empty, inverted or leaves the parent image; -1 when memory runs out;
  // else 0.
  int InternalizeScannerData(ScanBedRegion* region, ScanBedAnalysis* parent);

  // ---- Progress and small steps (ScanBedAnalysis.cpp) ----

  // Installs the callback, clears the cancel request and the percent.
  void SetupProgressCallback(ScanBedProgressCallback callback);
  // The classification's step for graph regions: nothing to do. Returns 0.
  int FindGraph();

  // ---- Zoning XML output (ScanBedZoningXML.cpp) ----

  // Writes the regions whose `hidden` is not 1 as the zoning XML document
  // "TesmiraZoningAnalysisXMLOutput.xml" in the temporary root. The file is
  // replaced only once the whole document is written; a link at that name
  // is replaced, never followed. Returns 0, or -1 when the document cannot
  // be written (an existing file stays as it was). Changes nothing here.
  int CreateScanBedAnalysisXMLZoningInterchangeStandards();

  // ---- Region input from outside documents (ScanBedMetaZoning.cpp,
  // ScanBedGroundTruth.cpp, parsed by TagStackParser). Both need the scan
  // held already: a document must fit it, sizes, boxes and outlines
  // included, or it is refused. ----

  // Meta-zoning: replaces the region list from "MetaZoningOutput.xml" in the
  // temporary root (a regular file of this user that neither group nor
  // others can write; anything else is not read) and refreshes it. Returns
  // 0; -1 (no usable file, memory, a byte 255, a failing refresh step), -5
  // (empty file), -7 (broken structure), -8 (missing content, too few
  // vertex numbers) or -9 (the document does not fit the held scan).
  int GenerateRegionsFromMetaZoningXMLFile();
  // The same over a document already in memory.
  int GenerateRegionsFromMetaZoningXMLBuffer(char* buffer, int length);
  static int ParseNextXmlStatement(char* buffer, int length, int from, int& start, int& end, bool& found);
  static int ValidateStackBuffer(char* name, int length, int depth, bool& valid);
  static int DetermineIfDataBufferRequired(char* name, int length, int depth, bool& required);
  // The effect of one closing element on the current region (`regionIndex`).
  int HandleCurrentXMLTag(char* name, int length, int depth, char* data, int dataLength, int& regionIndex);
  static int FindNextIntegerInDataBuffer(char* data, int length, int& position, int& start, int& end);
  // Types from the largest probabilities, normalisation, histograms and the
  // closing steps of classification and regionalization. Returns 0 or -1.
  int RefreshMetaZoningScanBedRegions();

  // Ground truth: fills an empty region list from the "GroundTruthing"
  // document at `path`, region 0 being the visible area. Returns 0; -1
  // (memory, a byte 255, an outline that scan-converts to nothing), -2
  // (the path cannot be read or the file is empty), -4 (broken structure)
  // or -5 (missing content, an unknown word, a document or region that does
  // not fit the scan or the visible area).
  int AnalysisGenerateRegionsFromXMLInput(char* path);
  // The same over a document already in memory.
  int AnalysisGenerateRegionsFromXMLBuffer(char* buffer, int length);
  static int RegionsFromXMLInputParseNextXmlStatement(char* buffer, int length, int from, int& start, int& end,
                                                      bool& found);
  static int RegionsFromXMLInputValidateStackBuffer(char* name, int length, int depth, bool& valid);
  static int RegionsFromXMLInputDetermineIfDataBufferRequired(char* name, int length, int depth, bool& required);
  int RegionsFromXMLInputHandleCurrentXMLTag(char* name, int length, int depth, char* data, int dataLength,
                                             int& regionIndex, int& vertexIndex);
  int RegionsFromXMLInputCleanUpScanBedRegions();

  // Closing steps of classification and regionalization the refresh runs,
  // each in a source file of its own.
  int MergeAssociatedTableHeadersWithTables();
  int AssignDrawingRegionModalities();
  int DetermineJunkRegionsViaAssociationWithLargerRegions();
  int HandleJunkRegions();
  int RectangularizeAppropriateTextRegions();
  int FitTextRegionsToTheirInk();
  int ColorDetectionAndAssignment();
  int RecreateHistogramsForPhotos();

  // Bytes of the document being read: no honest vertex count exceeds it.
  int inputDocumentLength = 0;

  // ---- Connectivity-map bits: a byte describes one node of the foxel grid
  // and its four arms (down: the node's foxel's left edge; right: its top
  // edge; up: the left edge of the foxel above; left: the top edge of the
  // foxel to the left). ----
  const unsigned char setDownTouch;
  const unsigned char setRightTouch;
  const unsigned char setUpTouch;
  const unsigned char setLeftTouch;
  const unsigned char clearDownSolid;
  const unsigned char clearRightSolid;
  const unsigned char clearUpSolid;
  const unsigned char clearLeftSolid;
  const unsigned char downSolid;
  const unsigned char rightSolid;
  const unsigned char upSolid;
  const unsigned char leftSolid;
  const unsigned char downTouch;
  const unsigned char rightTouch;
  const unsigned char upTouch;
  const unsigned char leftTouch;
  const unsigned char downArm;
  const unsigned char rightArm;
  const unsigned char upArm;
  const unsigned char leftArm;
  const unsigned char verticalCrossingLowerExclude;
  const unsigned char verticalCrossingUpperExclude;
  const unsigned char horizontalCrossingLowerExclude;
  const unsigned char horizontalCrossingUpperExclude;
  const unsigned char allArmsSolid;
  const unsigned char noArms;
  const unsigned char allArmsSolidAndTouching;
  const unsigned char allButLeftSolid;
  const unsigned char allButUpSolid;
  const unsigned char allButRightSolid;
  const unsigned char allButDownSolid;

  // ---- Scratchpad labels ----
  const unsigned char clearLabel;
  const unsigned char dataLabel;
  const unsigned char secondLabel;
  const unsigned char thirdLabel;

  // ---- Progress and status ----
  ScanBedProgressCallback progressCallback;
  float progressPercent;
  int32_t cancelRequested;
  int status;

  // ---- Image ----
  int rows;
  int columns;
  int inputRowBytes;
  int bitsPerPixel;  // 24, or 8 for a nested analysis of an 8-bit parent
  int xResolution;
  int yResolution;
  unsigned char* inputPixels;  // the caller's buffer, during internalisation only
  int pixelCount;
  unsigned char* grayPlane;
  int32_t hasColorPlanes;
  unsigned char* redPlane;
  unsigned char* greenPlane;
  unsigned char* bluePlane;

  // ---- Threshold sets and maps ----
  int thresholdCount;
  int32_t* grayHistogram;
  int32_t* redHistogram;
  int32_t* greenHistogram;
  int32_t* blueHistogram;
  int32_t* smoothedGrayHistogram;
  int32_t* smoothedRedHistogram;
  int32_t* smoothedGreenHistogram;
  int32_t* smoothedBlueHistogram;
  unsigned char* grayThresholds;
  unsigned char* redThresholds;
  unsigned char* greenThresholds;
  unsigned char* blueThresholds;
  int32_t buildColorMaps;
  unsigned char* grayThresholdMap;
  unsigned char* redThresholdMap;
  unsigned char* greenThresholdMap;
  unsigned char* blueThresholdMap;

  // ---- Connectivity maps ----
  int32_t connectivityMapsValid;
  int foxelWidth;
  int foxelHeight;
  int foxelColumns;
  int foxelRows;
  int lastFoxelColumnExtent;
  int lastFoxelRowExtent;
  int foxelCount;
  int connectivityLevelCount;
  unsigned char* grayConnectivityMaps;
  unsigned char* redConnectivityMaps;
  unsigned char* greenConnectivityMaps;
  unsigned char* blueConnectivityMaps;

  // ---- Region stores and phase state ----
  FoxelRegion** foxelRegions;
  int foxelRegionCount;
  int cutParameterA;
  int cutParameterB;
  int textNeighborhoodValue;
  RegionPrimitive** regionPrimitives;
  int regionPrimitiveCount;
  int regionPrimitiveCapacity;
  unsigned char* backgroundScratchpad;
  int backgroundPrimitiveIndex;
  ScanBedRegion** regions;
  int regionCount;
  int minimumXSpacing;
  int minimumYSpacing;
  int spacingMargin;
  double documentSkew;
  int pageOrientation;
  unsigned int regionTypeMask;
  int analysisLevel;
  int clusteredRegionCount;
  int32_t* regionClusterIds;
  int clusterCount;
  int32_t clustersAssigned;
  int32_t retuningRegionClustering;
  ForegroundTextRegion** foregroundTextRegions;
  int foregroundTextRegionCount;
  int contentXMin;
  int contentXMax;
  int contentYMin;
  int contentYMax;


  // ==== Maps phase, driver and numeric helpers ====
  // (ScanBedHistograms.cpp, ScanBedThresholds.cpp, ScanBedConnectivity.cpp,
  // ScanBedDriver.cpp; the three later phases each in a file of their own.)

  // Numeric helpers.
  static int RoundedValue(double v) { return mapkit::RoundedValue(v); }               // halves away from zero
  static int AbsoluteValue(double v) { return mapkit::RoundedValue(std::fabs(v)); }  // the rounded magnitude
  static int GenerateHistogram(int* histogram, int bins, unsigned char* values, int count);
  static int GenerateSmoothedHistogram(int* in, int* out, int bins, int halfWidth);
  static int GenerateSmoothedHistogram(double* in, double* out, int bins, int halfWidth);
  static int CalculateHistogramStatistics(int* histogram, int& mean, int& spread, int& median, int& mode, int bins,
                                          int total);
  static int DetermineHistogramStatistics(int* histogram, int bins, int& mean, int& median, int& mode,
                                          int& firstValley);
  static int DetermineHistogramMean(int* histogram, int bins, int& mean);
  static int FindCentroidOfRegion(int* rowEnds, int rows, int* xValues, int y0, int y1, double& cx, double& cy);
  // The region's pixels less those lying in the gray band of an overlapping
  // background; -1 when memory runs out.
  int CalculateNumberOfForegroundPixels(int regionIndex, int& foreground, int& backgrounds);
  int DetermineValidSmearEnhancementMap(unsigned char* pad, int width, int height, bool columns, bool& valid);
  int DeterminePredominantXYSpacingsInSparseScratchpad(unsigned char* pad, int width, int height, int& xSpacing,
                                                       bool& xFound, int& ySpacing, bool& yFound);

  // Threshold sets and maps: eight levels per plane at the valleys of its
  // smoothed histogram; a map byte is the thermometer code of the
  // thresholds its pixel lies below (255 darkest ... 1, 0 above all).
  int DetermineNumberAndLevelsOfThresholds();
  int CreateThresholdMaps();
  static int CreateSingleThresholdMap(unsigned char* plane, unsigned char* map, int pixelCount,
                                      unsigned char* thresholds, int count);
  int FindThresholdSet(int* smoothedHistogram, int bins, unsigned char* thresholds, int count);
  int AdjustThresholdSetBasedOnHistogramAndDarkContent(int* histogram, int bins, unsigned char* thresholds, int count,
                                                        int minimumGap);
  static int AdjustUppermostThresholdBasedOnHistogram(int low, int high, int bins, int* histogram, int level,
                                                      unsigned char& threshold);
  // -2 for arguments outside its limits, -1 when memory runs out.
  static int FindRegionThresholdSet(int* histogram, int bins, unsigned char* thresholds, int count, int splitIndex,
                                    int darkEnd, int brightStart);

  // Connectivity maps: per level of the gray threshold map, one byte per
  // node of the foxel grid of (dpi + 7) / 15 pixels, telling whether each of
  // its four arms is touched by data of that level and whether it is solid.
  int GenerateConnectivityMaps();
  int GenerateIndividualConnectivityMapSet(unsigned char* maps, int levels, unsigned char* thresholdMap,
                                           int foxelColumns, int foxelRows, int lastColumnExtent, int lastRowExtent,
                                           int foxelWidth, int foxelHeight, int width, int height);
  int GenerateLevelOfIndividualConnectivityMapSet(unsigned char* map, unsigned char* thresholdMap,
                                                  unsigned char levelMask, int foxelColumns, int foxelRows,
                                                  int lastColumnExtent, int lastRowExtent, int foxelWidth,
                                                  int foxelHeight, int width, int height);
  static int TestForTopToBottomSolidConnection(unsigned char* thresholdMap, unsigned char levelMask, int width,
                                               int height, int x0, int x1, int y0, int y1, bool& connected);
  static int TestForLeftToRightSolidConnection(unsigned char* thresholdMap, unsigned char levelMask, int width,
                                               int height, int x0, int x1, int y0, int y1, bool& connected);

  // The driver: maps, segmentation, classification and regionalization,
  // with progress reports of 20, 30, 65, 90 and 95 % between them and a
  // cancel test after each. -1 when a phase failed, else 0. The global
  // allocator `AnalysisNew<T>` is reached as `::AnalysisNew` inside members.
  int AnalysisNew(unsigned int mask, bool& done);
  int AnalysisNew(unsigned int mask, bool& done, int stopLevel);  // stops after phase 1, 2 or 3
  int Perform_ScanBedAnalysis(bool& cancelled);
  int Generate_Analysis_Mappings();
  // The three later phases, each in its own source file.
  int PerformSegmentation();
  int PerformClassification();
  int Regionalization();

  // ==== Scratchpad toolkit (ScanBedScratchpads.cpp) ====
  // A scratchpad is width × height bytes, row-major. Windows (x0, x1, y0,
  // y1) cover columns x0 ... x1 - 1 and rows y0 ... y1 - 1 and are clamped to
  // the pad. Segments are running row sums (`rowEnds`) and sorted x pairs
  // (`xValues`) as in the region records; a null array is an empty region.
  // Offset pads are the window (xOffset, yOffset, padWidth, padHeight) of
  // the scan bed (`columns` × `rows`).

  // Segment pixels of rows 0 ... rows - 1 (clipped to the width) get
  // `dataLabel` / `label`.
  int CreateScratchpadFromScanLineSegments(unsigned char* pad, int* rowEnds, int* xValues, int width, int rows);
  int ConvertScratchpadScanLineSegments(unsigned char* pad, int width, int rows, unsigned char label, int* rowEnds,
                                        int* xValues);
  // Rows max(y0, 0) ... min(y1, height) - 1 get `dataLabel`.
  int WriteRegionToScratchpad(int* rowEnds, int* xValues, unsigned char* pad, int width, int height, int y0, int y1);
  // The region's outline scan-converted over `height` rows; -1 when it
  // gives at most one crossing or memory runs out.
  int WriteRegionToScratchpad(ScanBedRegion* region, unsigned char* pad, int width, int height);
  // Bed rows yOffset ... into pad rows 0 ..., x - xOffset clipped to the
  // pad; nothing when the window leaves the bed.
  int CreateOffsetScratchpadFromScanLineSegments(unsigned char* pad, int* rowEnds, int* xValues, int padWidth,
                                                 int padHeight, int xOffset, int yOffset, unsigned char label);
  // The same, leaving the inset margins of the pad untouched.
  int CreateInsetOffsetScratchpadFromScanLineSegments(unsigned char* pad, int* rowEnds, int* xValues, int padWidth,
                                                      int padHeight, int xOffset, int yOffset, unsigned char label,
                                                      int insetLeft, int insetRight, int insetTop, int insetBottom);
  // Covered pad pixels holding `dataLabel` get labelData, the others
  // labelOther.
  int WriteAffectingRegionToOffsetScratchpadFromScanLineSegments(unsigned char* pad, int* rowEnds, int* xValues,
                                                                 int padWidth, int padHeight, int xOffset,
                                                                 int yOffset, unsigned char labelOther,
                                                                 unsigned char labelData);

  // Up-samples a coarse pad whose cells are centred on the large pad's grid
  // points; the solid form fills each data cell's block.
  int CopySmallerScratchpadToLargerScratchpad(unsigned char* large, int largeWidth, int largeHeight,
                                              unsigned char* small, int smallWidth, int smallHeight, int cellWidth,
                                              int cellHeight);
  int CopySolidSmallerScratchpadToLargerScratchpad(unsigned char* large, int largeWidth, int largeHeight,
                                                   unsigned char* small, int smallWidth, int smallHeight,
                                                   int cellWidth, int cellHeight);
  // The box of the large pad (clipped) into the small pad, x1 - x0 wide.
  int WriteBBoxInLargerScratchpadToSmallerScratchpad(unsigned char* large, int largeWidth, int largeHeight,
                                                     unsigned char* small, int x0, int x1, int y0, int y1);
  // The large pad's pixels under the segments, clipped to the box, into the
  // small pad (x1 - x0 wide) at (x - x0, y - y0).
  int WriteRegionInLargerScratchpadToSmallerScratchpad(unsigned char* large, int largeWidth, int largeHeight,
                                                       int* rowEnds, int* xValues, unsigned char* small, int x0, int x1,
                                                       int y0, int y1);
  // Every small pixel equal to `label` clears large pixel (x0 + c, y0 + r);
  // nothing when the box leaves the large pad.
  int ScrubRegionInSmallerScratchpadFromLargerScratchpad(unsigned char* large, int largeWidth, int largeHeight,
                                                         unsigned char* small, int x0, int x1, int y0, int y1,
                                                         unsigned char label);

  // Data pixels of the pad, of a window, and the segment pixels of rows
  // max(y0, 0) ... min(y1, height) - 1 whatever the pad holds.
  int CountPixelsInScratchpad(unsigned char* pad, int width, int height, int& count);
  int CountPixelsInScratchpad(unsigned char* pad, int width, int height, int x0, int x1, int y0, int y1, int& count);
  int CountPixelsInScratchpad(unsigned char* pad, int width, int height, int* rowEnds, int* xValues, int y0, int y1,
                              int& count);
  int CalculateSizeInPixels(int* rowEnds, int width, int rows, int* xValues, int& size);
  // Data (non-data) pixels under the segments of rows y0 ... y1 - 1.
  int CountEnclosedDataPixelsInScratchpad(unsigned char* pad, int width, int height, int* rowEnds, int* xValues,
                                          int y0, int y1, int& count);
  int CountEnclosedNondataPixelsInScratchpad(unsigned char* pad, int width, int height, int* rowEnds, int* xValues,
                                             int y0, int y1, int& count);
  int CountEnclosedDataPixelsInScratchpad(unsigned char* pad, int width, int height, int& count);
  // Adds the window pixels that are `dataLabel` in both images to `sum`.
  int ComputeSumOfDataPixelsInScratchpadUsingThresholdMap(unsigned char* pad, unsigned char* other, int width,
                                                          int height, int x0, int x1, int y0, int y1, int& sum);

  int ClearScratchpad(unsigned char* pad, int width, int height);
  int ClearScratchpad(unsigned char* pad, int width, int height, int x0, int x1, int y0, int y1);
  // Where `first` holds `dataLabel`, both pads are cleared.
  int ClearTwoScratchpadsFromFirst(unsigned char* first, unsigned char* second, int width, int height, int x0, int x1,
                                   int y0, int y1);
  int ConvertScratchpad(unsigned char from, unsigned char to, unsigned char* pad, int width, int height);
  int ConvertScratchpad(unsigned char from, unsigned char to, unsigned char* pad, int width, int height, int x0,
                        int x1, int y0, int y1);
  // Non-data pixels under the segments of rows y0 ... y1 - 1 get `label`.
  int FillInEnclosedNondataPixelsInScratchpad(unsigned char* pad, int width, int height, int* rowEnds, int* xValues,
                                              int y0, int y1, unsigned char label);
  int ScrubRegionFromScratchpad(unsigned char* pad, int width, int height, int* rowEnds, int* xValues);
  // Window data pixels whose threshold-map byte lacks `levelMask` are cleared.
  int CleanUpScratchpadUsingThresholdedMap(unsigned char* pad, int width, int height, unsigned char levelMask,
                                           unsigned char* thresholdMap, int x0, int x1, int y0, int y1);
  // Pad pixels that are not clear and whose bed byte of `map` differs from
  // `value` get `label`; nothing when the window leaves the bed.
  int WriteBlackPixelsToOffsetScratchpad(unsigned char* pad, int padWidth, int padHeight, int xOffset, int yOffset,
                                         unsigned char label, unsigned char value, unsigned char* map);

  // The outline tracer with `dataLabel` as the black label.
  int CountVerticesInScratchpad(int& startRow, unsigned char* pad, int width, int height, int& count);
  int MakeVerticesFromScratchpad(int startRow, unsigned char* pad, int width, int height, int count, int* xs, int* ys);
  // The box of the segments; yMin -2 when no row has any.
  int FindBBoxOfScratchpadUsingScanLineSegmentInformation(unsigned char* pad, int* rowEnds, int* xValues, int width,
                                                          int rows, int& xMin, int& xMax, int& yMin, int& yMax);
  // Separate data regions of the window: -2 for an empty window or none
  // found, -1 when memory runs out. The multiplicity form stops at 2.
  int CountNumberOfScratchpadRegions(unsigned char* pad, int width, int height, int x0, int x1, int y0, int y1,
                                     int& count);
  int FindIfMultiplicityOfScratchpadRegions(unsigned char* pad, int width, int height, int x0, int x1, int y0, int y1,
                                            int& count);

  // One pixel of growth per call along rows (columns); the spread is not read.
  int FattenScratchpadXDirection(unsigned char* pad, int width, int height, int spread);
  int FattenScratchpadYDirection(unsigned char* pad, int width, int height, int spread);
  // Gaps of at most maxGap between the first and last data pixel of a row
  // (column) are filled; the label forms smear non-clear pixels with
  // `label`, the window forms work inside the clamped window.
  int SmearScratchpadXDirection(unsigned char* pad, int width, int height, int maxGap);
  int SmearScratchpadXDirection(unsigned char* pad, int width, int height, int maxGap, unsigned char label);
  int SmearScratchpadXDirection(unsigned char* pad, int width, int height, int x0, int x1, int y0, int y1, int maxGap);
  int SmearScratchpadYDirection(unsigned char* pad, int width, int height, int maxGap);
  int SmearScratchpadYDirection(unsigned char* pad, int width, int height, int maxGap, unsigned char label);
  int SmearScratchpadYDirection(unsigned char* pad, int width, int height, int x0, int x1, int y0, int y1, int maxGap);
  int ConvexSmearScratchpad(unsigned char label, unsigned char* pad, int width, int height, int x0, int x1, int y0,
                            int y1);
  // Bridges gaps inside a `label` region shorter than a resolution-based
  // length, along rows and then columns of the window.
  int CleanUpSolidRegionInScratchpad(unsigned char* pad, unsigned char label, int width, int height, int x0, int x1,
                                     int y0, int y1);
  // Data runs shorter than minimumRun get `label`.
  int RemoveSmallRunsXDirectionScratchpad(unsigned char* pad, int width, int height, unsigned char label,
                                          int minimumRun);
  int RemoveSmallRunsYDirectionScratchpad(unsigned char* pad, int width, int height, unsigned char label,
                                          int minimumRun);
  // Clears short data runs of the window (clamped, written back).
  int MakeHorizontalAndVerticalCutsInScratchpad(unsigned char* pad, int width, int height, int minimumRunX,
                                                int minimumRunY, int& x0, int& x1, int& y0, int& y1);
  // The end pixels of every `label` run get newLabel, rows then columns.
  int ThinBlackPixelsInScratchpadByOnePixel(unsigned char* pad, int width, int height, unsigned char label,
                                            unsigned char newLabel);
  // Marks the run ends of `label` pixels of `source` in `target`.
  int FindEdgesWithinScratchpad(unsigned char* source, unsigned char* target, int width, int height,
                                unsigned char label, unsigned char edgeLabel);
  // Narrow data strips along the pad's border go; the background form
  // works on the borders flagged only; the point form clears runs touching
  // the border and keeps the one region that belongs to (px, py).
  int RemoveNarrowRegionsAlongEdgeOfScratchpad(unsigned char* pad, int width, int height);
  int RemoveNarrowRegionsAlongEdgeOfBackground(unsigned char* pad, int width, int height, bool left, bool right,
                                               bool top, bool bottom);
  int RemoveNarrowRegionsAlongEdgeOfScratchpad(unsigned char* pad, int width, int height, int px, int py,
                                               bool& removed);

  // ==== Region geometry toolkit (ScanBedGeometry.cpp) ====
  // Boxes are xMin, xMax, yMin, yMax with exclusive maxima; polygons are
  // closed vertex lists. A winding number of 32000 means "on the outline".

  int CanRegionsOverlap(int xMin1, int xMax1, int yMin1, int yMax1, int xMin2, int xMax2, int yMin2, int yMax2);
  int BBoxMayAbutBBox(int xMin1, int xMax1, int yMin1, int yMax1, int xMin2, int xMax2, int yMin2, int yMax2);
  int BBoxIsInsideBBox(int xMin1, int xMax1, int yMin1, int yMax1, int xMin2, int xMax2, int yMin2, int yMax2);
  int PointMayBeInsideBBox(int x, int y, int xMin, int xMax, int yMin, int yMax);
  int DistanceFromPointToBBox(int x, int y, int xMin, int xMax, int yMin, int yMax);
  int CrossProduct(int ax, int ay, int bx, int by);

  int WindingNumber(int x, int y, int* xs, int* ys, int n);
  int PointIsInsidePolygon(int x, int y, int* xs, int* ys, int n);
  int PolygonMayFullyOverlapPolygon(int* xs1, int* ys1, int count1, int* xs2, int* ys2, int count2);
  int PolygonIsInsidePolygon(int* xs1, int* ys1, int count1, int* xs2, int* ys2, int count2);
  int BBoxOverlapsPolygon(int xMin, int xMax, int yMin, int yMax, int* xs, int* ys, int n);
  int BBoxIsInsidePolygon(int xMin, int xMax, int yMin, int yMax, int* xs, int* ys, int n, bool& inside);
  // Share of the segment pixels of rows y0 ... y1 - 1 that lie in the box.
  int CalculatePercentBBoxOverlap(int xMin, int xMax, int yMin, int yMax, int* rowEnds, int* xValues, int y0, int y1,
                                  double& fraction);

  int DoScanLineSegmentedRegionsOverlap(int* rowEnds1, int* xValues1, int xMin1, int xMax1, int yMin1, int yMax1,
                                        int* rowEnds2, int* xValues2, int xMin2, int xMax2, int yMin2, int yMax2,
                                        bool& overlap, int& shared);
  // The same for two records (regions or primitives) with their own
  // segments and boxes.
  template <typename A, typename B>
  int DoScanLineSegmentedRegionsOverlap(const A& a, const B& b, bool& overlap, int& shared) {
    return DoScanLineSegmentedRegionsOverlap(a.scanLineRowEnds, a.scanLineXValues, a.xMin, a.xMax, a.yMin, a.yMax,
                                             b.scanLineRowEnds, b.scanLineXValues, b.xMin, b.xMax, b.yMin, b.yMax,
                                             overlap, shared);
  }
  // Also counts the shared pixels whose bed-sized pad byte differs from
  // `label`; `firstLabel` is not read.
  int CountBlackPixelsInScanLineSegmentedRegionsOverlap(int* rowEnds1, int* xValues1, int xMin1, int xMax1,
                                                        int yMin1, int yMax1, int* rowEnds2, int* xValues2, int xMin2,
                                                        int xMax2, int yMin2, int yMax2, bool& overlap, int& shared,
                                                        int& sharedOther, unsigned char firstLabel,
                                                        unsigned char label, unsigned char* pad);
  // Every shared pixel of the bed-sized pad is cleared.
  int ScrubOverlappingPixelsFromScanBedSizedScratchpad(unsigned char* pad, int* rowEnds1, int* xValues1, int xMin1,
                                                       int xMax1, int yMin1, int yMax1, int* rowEnds2,
                                                       int* xValues2, int xMin2, int xMax2, int yMin2, int yMax2);
  int CountBlackPixelsInScanLineSegmentedRegionScratchpad(int* rowEnds, int* xValues, int xMin, int xMax, int yMin,
                                                          int yMax, int& count, unsigned char label,
                                                          unsigned char* pad, int width, int height);
  int DoesScanLineSegmentedRegionOverlapScratchpad(int* rowEnds, int* xValues, int y0, int y1, bool& overlap,
                                                   int& count, unsigned char* pad, int width, int height);
  int DoesRegionOverlapOffsetScratchpad(int* rowEnds, int* xValues, int xMin, int xMax, int yMin, int yMax,
                                        unsigned char* pad, int xOffset, int yOffset, int padWidth, int padHeight,
                                        int width, int height, bool& overlap);
  int DetermineConvexOverlapPercentage(unsigned char* pad, int width, int height, int* rowEnds, int* xValues, int y0,
                                       int y1, double& fraction);
  int DetermineOverlappingPixels(int width, int rows, int& count, int* xs1, int* ys1, int count1, int* xs2, int* ys2,
                                 int count2);

  // Touching within `distance` pixels (0: the layout analysis's test).
  int DoRegionsAppose(int* rowEnds1, int* xValues1, int xMin1, int xMax1, int yMin1, int yMax1, int* rowEnds2,
                      int* xValues2, int xMin2, int xMax2, int yMin2, int yMax2, bool& appose, int distance);
  int CalculatePercentApposition(int* rowEnds1, int* xValues1, int xMin1, int xMax1, int yMin1, int yMax1,
                                 int* rowEnds2, int* xValues2, int xMin2, int xMax2, int yMin2, int yMax2,
                                 double& fraction);
  int DoRegionsAbut(int* rowEnds1, int* xValues1, int xMin1, int xMax1, int yMin1, int yMax1, int* rowEnds2,
                    int* xValues2, int xMin2, int xMax2, int yMin2, int yMax2, bool& abut);
  int CountVerticesInRow(int row, int* rowEnds1, int* xValues1, int* rowEnds2, int* xValues2, int& count, int width);
  int WriteVerticesInRowToXCoordinateArray(int row, int* rowEnds1, int* xValues1, int* rowEnds2, int* xValues2,
                                           int* output, int start, int capacity, int& count, int width);
  int CombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(ScanBedRegion* first, int xMin1, int xMax1, int yMin1,
                                                              int yMax1, ScanBedRegion* second, int xMin2, int xMax2,
                                                              int yMin2, int yMax2, int width, int height);
  int CombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(RegionPrimitive* first, int xMin1, int xMax1,
                                                              int yMin1, int yMax1, RegionPrimitive* second,
                                                              int xMin2, int xMax2, int yMin2, int yMax2, int width,
                                                              int height);
  int CountNumberOfCombinedScanLineSegmentsInTwoRegions(int* rowEnds1, int* xValues1, int xMin1, int xMax1, int yMin1,
                                                        int yMax1, int* rowEnds2, int* xValues2, int xMin2,
                                                        int xMax2, int yMin2, int yMax2, int width, int height,
                                                        int& count);
  // The union into rowEndsOut (height rows) and xValuesOut; -1 for an
  // empty union, -2 when it needs more than `capacity` x values.
  int CombineTwoScanLineSegmentsIntoThird(int* rowEnds1, int* xValues1, int xCount1, int xMin1, int xMax1, int yMin1,
                                          int yMax1,
                                          int* rowEnds2, int* xValues2, int xMin2, int xMax2, int yMin2, int yMax2,
                                          int width, int height, int* rowEndsOut, int* xValuesOut, int capacity);

  // The skew-rotated bounding rectangle of regions[regionIndex]; `count`
  // must be 5 (it becomes 0 when the rectangle cannot be made).
  int AllocateBBoxVertices(int regionIndex, int& count, int* xs, int* ys);
  // The vertices a convex outline needs; the second form writes them.
  int CountMinNumberVerticesConvexedPolygon(int* xs, int* ys, int n, int& count);
  int AllocateMinNumberVerticesConvexedPolygon(int* xs, int* ys, int n, int& count, int* outXs, int* outYs);

  int CalculateComparedRegionStatistics(ScanBedRegion* a, ScanBedRegion* b, double& sizeRatio, double& runSimilarity);
  // Per row of rows yMin ... yMax - 1 its leftmost and rightmost pixel
  // (left/right indexed y - yMin, -1 for a row without segments); per
  // column xMin ... xMax - 1 its topmost and bottommost pixel, from the
  // column segments (colEnds, yValues over `columns`).
  int CalculateBoundingArrays(int* rowEnds, int* xValues, int* colEnds, int* yValues, int xMin, int xMax, int yMin,
                              int yMax, int* left, int* right, int* top, int* bottom);
  int FindAndFillLinesOfSite(unsigned char* pad, unsigned char label, int width, int height, int* left, int* right,
                             int* top, int* bottom, int xMin, int xMax, int yMin, int yMax, int reach, int& lines);
  int SmearRegionIntoScratchpad(ScanBedRegion* region, unsigned char* pad, unsigned char label, int width,
                                int height);
  int CalculateSmearedScratchpadStatistics(unsigned char* pad, ScanBedRegion* region, unsigned char countLabel,
                                           unsigned char targetLabel, int width, int height, double& labelFraction,
                                           int& labelCount, int& otherCount, int& nearestDistance);
  int FindMinimumDistanceFromRegionToBBox(ScanBedRegion* region, int xMin, int xMax, int yMin, int yMax,
                                          DIRECTION side, int& distance);

  // ==== Projection-array peaks (ScanBedPeaks.cpp) ====
  int DetermineOptimalSmoothingFactor(double* values, int n, int& factor);
  // The first longest run of long-enough lines, widened to all of them when
  // the profile's black share is moderate.
  int FindMaxLegitRangeOfProjections(PROJECTION_LINE* lines, int n, int& first, int& end);
  int CountPeaksInProjectionArray(PROJECTION_LINE* lines, int n, int& count, bool textMode);
  int DefinePeaksInProjectionArray(PROJECTION_LINE* lines, int n, int capacity, int* starts, int* ends,
                                   bool textMode);

  // ==== Histogram peaks, the photo and drawing finders, drawing modalities ====
  // (ScanBedHistogramPeaks.cpp, ScanBedPhotoFinder.cpp,
  // ScanBedDrawingFinder.cpp, ScanBedDrawingModalities.cpp.) A histogram is
  // condensed into pruned peaks and seven measures: m1 the share of the
  // population in the significant peaks' cores, m2 the bins those cores
  // cover over nbins, m3 the share between the cores, m4 the larger and m5
  // the sum of the two tails beyond the core span, m6 the share of bins at
  // the populated level, m7 the share of the two leading peaks. Intensity
  // histograms have 256 bins, channel-difference ones 511 (bin = difference
  // + 255). `total` is the population (a region's pixels), not the sum of
  // the histogram. A total of 99 or less, or fewer than 5 bins, leaves every
  // output as the caller set it. Probabilities are added to the regions in
  // type order through the eleven-value normalisation.

  // m1 ... m7 and the number of significant peaks. Returns 0, or -1 when
  // memory runs out.
  int PerformHistogramAnalysis(int* histogram, int nbins, int total, double& m1, double& m2, double& m3, double& m4,
                               double& m5, double& m6, double& m7, int& count);
  // The channel-difference twin: wider peaks and tails, lower levels; the
  // count is that of the runs found before narrowing and pruning.
  int PerformSubtractionHistogramAnalysis(int* histogram, int nbins, int total, double& m1, double& m2, double& m3,
                                          double& m4, double& m5, double& m6, int& count);
  // Prunes peaks that crowd each other: of touching significant peaks
  // spanning more than the wide span only the strongest stays, within the
  // narrow span only those of at least 0.05 stay, between them the
  // strongest and the steep ones; of overlapping ones only the strongest.
  // Clears `significant` flags only. Returns 0.
  int CheckApposedAndOverlappedPeaks(PEAK* peaks, int npeaks, int nbins);
  // One analysis for the callers that read the peak records: the seven
  // measures (m[6] unset for the twin), the significant peaks, the runs
  // found before narrowing, and the records in bin order.
  struct HistogramPeakAnalysis {
    double m[7] = {};
    int significant = 0;
    int runs = 0;
    AnalysisBuffer<PEAK> peaks;
    int npeaks = 0;
    bool analysed = false;  // false: too small a histogram, nothing written
  };
  int AnalyseHistogramPeaks(bool subtraction, int* histogram, int nbins, int total, HistogramPeakAnalysis& result);

  // Photo evidence for every region that is neither bilevel nor a
  // background, from its gray peaks, on colour input its channel
  // differences, two intensity populations, size and concentration, and the
  // share off its background band; also decides `color` (with
  // `colorMeasure` 1) and marks `blackAndWhite` 1 for at most two peaks.
  // Nothing for a depth other than 8 or 24. Returns 0 or -1.
  int FindPhoto();
  // rg[R - G + 255], gb[G - B + 255], br[B - R + 255] counted over the
  // region's segments (arrays not cleared). Nothing unless the bed is
  // non-empty, 24 bits deep, the region has segments and all three arrays
  // are given. Returns 0.
  int GenerateSubtractionHistograms(unsigned char* red, unsigned char* green, unsigned char* blue, int* rg, int* gb,
                                    int* br, int regionIndex);
  // 0 ... 5 votes that the region's neighbouring-pixel gray differences
  // fall into two populations (line art on a ground) at steps 1, 2 and 3;
  // votes untouched for a depth other than 8 or 24 or an empty box.
  // Returns 0, or -1 when memory runs out.
  int CalculateBiomodalityOfIntensityDifferences(int regionIndex, int& votes);

  // Drawing evidence: tall bilevel regions of at most two text lines by
  // five votes (junk, drawing, handwriting, cartoon, table), then solid
  // regions whose other gray bands form compact marks. Nothing unless the
  // depth is 8 or 24 and there are at least two threshold levels. Returns 0
  // or -1 (also when a traced mark gives fewer than two crossings).
  int FindDrawing();
  // Over the segments (window coordinates, `rows` rows of stride `width`):
  // inCount the pixels in [bandLow, bandHigh), outCount among the others
  // those outside [ownLow, ownHigh). An upper end of 256 takes in 255.
  // Returns 0.
  int CalculateRangeSums(int* rowEnds, int* xValues, int& inCount, int bandLow, int bandHigh, unsigned char* image,
                         int width, int rows, int& outCount, int ownLow, int ownHigh);
  // Runs of the region's dark pixels (off its own threshold band) along
  // rows and columns: the longest, the mean and the count. Nothing for an
  // empty box, no outline or a background outside the list. Returns 0, or
  // -1 when memory runs out.
  int CalculateRunLengthInformation(int& maxRun, double& meanRun, int& runCount, int regionIndex);

  // The colour decision from the largest deviation of the three
  // channel-difference histograms, the largest gap between two channel
  // means and between two difference means; and a colour region's drawing
  // and photo votes from the mean peak fraction S1 and tail sum S5 of its
  // difference histograms (drawing 1 when one has more than 8 peaks).
  static bool IsColourFromChannelDifferences(int sigma, int channelMeanGap, int differenceMeanGap);
  static void ColourRegionVotes(double S1, double S5, bool manyPeaks, int& drawing, int& photo);
  // Steps of the two finders, region by region: the photo weights, the
  // five votes of a tall bilevel region, the band marks of a solid region.
  int ScorePhotoRegion(int regionIndex, int* differences);
  int JudgeTallBilevelRegion(int regionIndex);
  int JudgeSolidRegion(int regionIndex);
  // The region's histograms, built when missing. Returns 0 or -1.
  int EnsureRegionHistograms(ScanBedRegion& region);
  // Normalises eleven probabilities (type order) and adds them to the
  // region. Returns 0 or -1.
  int AddScoreSet(ScanBedRegion& region, double* typeOrder);
  // The gray levels in use (at most the eight of `grayThresholds`), and the
  // band [lo, hi) of background level `level`: level k of 1 ... n is
  // [t[k-2], t[k-1]) ([0, t[0]) for 1), any other level the top band
  // [t[n-1], 256); [0, 256) without levels.
  int GrayLevelCount() const;
  void OwnGrayBand(int level, int& lo, int& hi) const;

  // AssignDrawingRegionModalities (declared with the closing steps): short
  // rules at the edge of the content, or free on a clean background, become
  // JUNK; every region but a rule (`blackAndWhite` 2) gets `blackAndWhite`
  // 0 or 1 from the peak votes of its gray (and colour) histograms.
  // How cleanly a region's edge follows its background's: over sampled
  // pixels of the region, the share that reach the opposite kind (reached),
  // their mean and largest distance, and the share within `band`.
  // Returns 0, or -1 when memory runs out.
  int ComputeEdgeParametersForRegionWithRespectToItsBackground(int regionIndex, int backgroundIndex,
                                                               double& meanDistance, int& maxDistance, int band,
                                                               double& withinBand, double& reached);
  // PerformHistogramAnalysis plus 0 ... 4 votes for one or two narrow peaks
  // holding most of the population. Returns 0 or -1.
  int DeterminePeakLocationDependentModalityVotes(int* histogram, int nbins, int total, double& m1, double& m2,
                                                  double& m3, double& m4, double& m5, double& m6, double& m7,
                                                  int& count, int& votes);
  // The cartoon finder: nothing to find. Returns 0.
  int FindCartoon();
  // ==== end of histogram peaks, finders and drawing modalities ====

  // ==== Text rows, strips and text kernels (ScanBedDirectionalStatus.cpp,
  // ScanBedRowProjections.cpp, ScanBedTextKernel.cpp) ====
  // Strips are DIRECTIONAL_STATUS records (DirectionalStatus.h); `slope` and
  // `t` are the tangent of the skew. Strip steps never read or write outside
  // the pad or past a record's own arrays, and accept null arrays.

  // Mean thickness of the starting row and the rows beside it and, with
  // mode (the row count) 2 or more, their mean gap; mode 1: thickness only,
  // below 1: both 0.0. A side takes part when its count is above 0.
  int DetermineMeanThicknessAndMeanGap(DIRECTIONAL_STATUS* start, DIRECTIONAL_STATUS* above,
                                       DIRECTIONAL_STATUS* below, int nAbove, int nBelow, int mode,
                                       double& meanThickness, double& meanGap);
  // The box of the pad's pixels that are not `clearLabel`: xmin = width,
  // xmax = 0, ymin = height, ymax = 0 when there is none. Returns 0.
  int DetermineScratchpadFrame(unsigned char* pad, int width, int height, int& xmin, int& xmax, int& ymin,
                               int& ymax);
  // The lines perpendicular to rows of `angle` across the frame, on a
  // width × height pad. Returns 0, or -1 when the offset table cannot be
  // had (count 0).
  int DeterminePerpendicularLines(int angle, double slope, int xmin, int xmax, int ymin, int ymax, int width,
                                  int height, PerpendicularLines& lines);

  // The strip's profile: per position along it, the `dataLabel` pixels over
  // its thickness, following the skew. Returns 0.
  int AssignStatusArrayValues(DIRECTIONAL_STATUS* strip, unsigned char* scratchpad, int width, int height, double t);
  // `segment` becomes the column segment crossing `row` at positions a ...
  // b along it, over the whole bed, with a fresh profile. -1 when the
  // profile cannot be allocated.
  int AssignPerpendicularValuesFromParallelStatusRow(DIRECTIONAL_STATUS* row, DIRECTIONAL_STATUS* segment, int a,
                                                     int b, int width, int height, double t);
  // keep takes in the across range of its neighbour `absorbed`, which is
  // emptied; the whitespace segment is extended to meet the dense one.
  // Records of different orientation are left alone. Return 0.
  int CombineNeighboringStatusColumns(DIRECTIONAL_STATUS* keep, DIRECTIONAL_STATUS* absorbed);
  int ExpandNeighboringStatusColumn(DIRECTIONAL_STATUS* dense, DIRECTIONAL_STATUS* whitespace);
  // The clear stretch of the segment around the row centre line, per
  // position across it, into column_start and column_end: a lone ink pixel
  // is passed over, two closer than (thickness + 1) / 2 (held to 3 ... 5)
  // end it. (xc, yc) is the row centre, (xc2, yc2) its rotated coordinates.
  // -1 when an allocation fails.
  int AssignPerpendicularStatusArrayValues(DIRECTIONAL_STATUS* segment, unsigned char* scratchpad, int width,
                                           int height, double t, double xc, double yc, double xc2, double yc2);
  // The window of n positions across the segment with the longest common
  // clear stretch (the segment is narrowed to it); o2 ... o3 that stretch
  // along the column, o4 the window's centre line, o1 where the row centre
  // line crosses it. Nothing when thickness or n is below 1 or the limits
  // are missing. Returns 0.
  int FindMaximumColumnLength(DIRECTIONAL_STATUS* segment, double t, double xc, double yc, double xc2, double yc2,
                              double& o1, double& o2, double& o3, int n, double& o4);

  // Text lines that fit beyond each long edge of the row at a pitch of 1.5
  // times its thickness; (xc, yc) is its centre. Returns 0.
  int CountPossibleTextLinesAboveAndBelowStartingRow(DIRECTIONAL_STATUS* row, int width, int height, double xc,
                                                     double yc, int& above, int& below);
  // Projection lines each side gets (pixel distances to the bed's edge).
  // Returns 0.
  int CountProjectionArrayElementsAboveAndBelowTextRow(DIRECTIONAL_STATUS* row, int& above, int& below, int width,
                                                       int height, double t);
  // Adds to n zeroed lines the samples beyond the row's far (above) or near
  // (below) edge, one line per pixel of distance, over the middle half of
  // the row; line 0 is the nearest. Samples off the bed are not counted.
  // -1 when the work array cannot be had.
  int GenerateProjectionArrayAbove(DIRECTIONAL_STATUS* row, int n, PROJECTION_LINE* lines, unsigned char* scratchpad,
                                   int width, int height, double t);
  int GenerateProjectionArrayBelow(DIRECTIONAL_STATUS* row, int n, PROJECTION_LINE* lines, unsigned char* scratchpad,
                                   int width, int height, double t);

  // Text kernels: W × H pads of `dataLabel` on `clearLabel`. A null pad or
  // a size below 1 is an empty kernel: ratios 0.0, no peaks, orientation by
  // shape. All return 0, or -1 when memory cannot be had.

  // Smallest fraction of the middle third of each profile over its largest
  // fraction (0.0 when the middle third is empty or nothing is dark).
  int MinRatioOfPctBlackPixelsMiddleThirdScratchpad(PROJECTION_LINE* columnProfile, PROJECTION_LINE* rowProfile,
                                                    int width, int height, double& rowRatio, double& columnRatio);
  // Whether the kernel's text runs along x (0) or y (90), whether that was
  // decided, whether it may hold several lines and its extent across them.
  int DetermineOrientationOfPutativeTextKernelScratchpad(unsigned char* scratchpad, int width, int height,
                                                         int& orientation, bool& decided, bool& multiLine,
                                                         int& extent);
  // Peaks of the smoothed profile at least minimum-extent wide and the
  // largest extent among them.
  int CountPeakRegionsInProjectionArray(PROJECTION_LINE* profile, int n, int& peakCount, int& largestExtent);
  // From the peaks of the row and column profiles; multiLine is left as it
  // was when either profile has no peak.
  int DetermineIfPossiblyMultipleLinedText(unsigned char* scratchpad, int width, int height, int& orientation,
                                           bool& multiLine, int& extent);
  // The same over profiles along the region's skew, for its orientation.
  int DetermineIfPossiblyMultipleLinedText(unsigned char* scratchpad, int width, int height,
                                           NEIGHBORHOODREGION* region);
  // Lines first ... last of the heaviest peak (or run of a peak that dips
  // below 35 % of its top); 0, 0 when there is none.
  int DelimitMainPeakRegionInProjectionArray(PROJECTION_LINE* profile, int n, int& first, int& last);
  // The main text row of the box [x0, x1) × [y0, y1) along the skew; the
  // landscape form the main column. `unused` is not read. A box that is
  // empty or leaves the pad has no peak.
  int DelimitRangeOfStartingRowPortrait(double& yLow, double& yHigh, double& xLow, double& xHigh,
                                        unsigned char* scratchpad, unsigned char* unused, int width, int height,
                                        int x0, int x1, int y0, int y1, double skew);
  int DelimitRangeOfStartingRowLandscape(double& yLow, double& yHigh, double& xLow, double& xHigh,
                                         unsigned char* scratchpad, unsigned char* unused, int width, int height,
                                         int x0, int x1, int y0, int y1, double skew);
  // A fresh row or segment record of the given orientation (its arrays
  // freed). Returns 0.
  int InitializeDirectionalStatusVariable(DIRECTIONAL_STATUS* record, int orientation);
  // ==== end of text rows, strips and text kernels ====

  // ==== Text region of a starting row and its legitimate rows
  // (ScanBedTextRegionWriting.cpp, ScanBedTextRegionGrowth.cpp,
  // ScanBedColumnDelimiters.cpp, ScanBedNonspanningColumns.cpp) ====
  // The region is built in an output pad of the source's size: `dataLabel`
  // on ink of the source, `secondLabel` on fill (band, smear or growth
  // pixels that are not ink), `thirdLabel` for a while on the hull and on
  // what a non-spanning cut removes. The source is only read. Rows above a
  // starting row lie at larger coordinates across it, nearest first; rows
  // below at smaller ones. Band, frame and perpendicular lines are those of
  // DirectionalStatus.h. Every step stores its callees' results in `status`
  // and returns 0, or -1 when memory cannot be had.

  // Writes the rows' bands, smears consecutive rows together (dropping the
  // rows of a side from its first pair that does not join, the counts
  // following), grows ascenders and descenders, clears beyond column
  // delimiters (more than one row kept), expands into whitespace and turns
  // fill into `dataLabel`. A total count of 0 returns at once, the output
  // untouched; on return nRows = nAbove + nBelow + 1.
  int WriteTextRegionToScratchpadFromLegitimateRows(DIRECTIONAL_STATUS* start, DIRECTIONAL_STATUS* above,
                                                    DIRECTIONAL_STATUS* below, int& nAbove, int& nBelow, int& nRows,
                                                    unsigned char* source, unsigned char* output, int width,
                                                    int height, double slope);
  // The row's band: `dataLabel` where the source has it, `secondLabel`
  // elsewhere; the scrub clears it.
  int WriteTextRowToScratchpad(DIRECTIONAL_STATUS* row, unsigned char* source, unsigned char* output, int width,
                               int height, double slope);
  int ScrubTextRowFromScratchpad(DIRECTIONAL_STATUS* row, unsigned char* pad, int width, int height, double slope);
  // Fills every shared column (row for vertical rows) from the first to the
  // last region pixel on its path across both rows when that spans at least
  // the gap plus half the two thicknesses (3 at least); joined tells
  // whether any was filled.
  int SmearTogetherConsecutiveRows(DIRECTIONAL_STATUS* lower, DIRECTIONAL_STATUS* upper, unsigned char* source,
                                   unsigned char* output, int width, int height, double slope, bool& joined);

  // The growth distance from the emptiest lines just beyond the outermost
  // rows of both sides (counts read only); left unset on -1.
  int DetermineOptimumExpansionThickness(int& expansion, DIRECTIONAL_STATUS* start, DIRECTIONAL_STATUS* above,
                                         DIRECTIONAL_STATUS* below, int& nAbove, int& nBelow, int& nRows,
                                         unsigned char* source, int width, int height, double slope);
  // [lo, hi): the plateau of the smallest black share among `span` lines
  // beyond the row (above its far edge when `aboveSide`); 0, 1 for a span
  // below 1.
  int FindMinimumProjectionProfileInSearchSpaceApposingATextRow(bool aboveSide, int span, int& lo, int& hi,
                                                                DIRECTIONAL_STATUS* row, unsigned char* source,
                                                                int width, int height, double slope);
  // Every run of the region, along rows and then columns, grows by up to
  // `expansion` pixels of the source without cutting into an ink run.
  int GrowAscendersAndDescendersOfTextRegion(int& expansion, unsigned char* source, unsigned char* output, int width,
                                             int height);
  // Every run, along rows and then columns, takes in up to R(0.03 × mean
  // resolution) (at least 1) clear source pixels on each side.
  int ExpandTextRegionIntoWhitespace(unsigned char* source, unsigned char* output, int width, int height);

  // Clears the region beyond the nearest low-ink gutter that spans it on
  // each side of the reference point (cutParameterA, cutParameterB), then
  // hands over to the cuts that do not span it.
  int CheckScratchpadForColumnDelimiters(DIRECTIONAL_STATUS* start, unsigned char* output, unsigned char* source,
                                         int width, int height, double slope, double meanThickness, double meanGap,
                                         int nRows);
  // Clears the frame's perpendicular lines from delimiterStart up (upper)
  // or up to delimiterEnd (lower); angle 90 selects the lines of vertical
  // rows, any other value those of horizontal rows.
  int ScrubScratchpadAboveOrBelowPerpendicularSpanningColumn(bool upper, int delimiterStart, int delimiterEnd,
                                                             int angle, unsigned char* pad, int width, int height,
                                                             double slope);
  // Gutters that end inside the region: each valid one has the part of the
  // region on the side away from the reference point cleared.
  int LocateAndHandleNonSpanningPerpendicularCuts(DIRECTIONAL_STATUS* start, unsigned char* output,
                                                  unsigned char* source, int width, int height, double slope,
                                                  double meanThickness, double meanGap, int nRows);
  // Narrows the column [first, last) of perpendicular lines to its core or
  // the smallest window whose white stretches overlap widely enough.
  int OptimizeCurrentNonspanningColumn(int& first, int& last, int* runStarts, int* runEnds, bool* reachesEnd,
                                       bool* startsAtStart, int lineCount, double meanThickness, double meanGap,
                                       bool& opensAtEnd, bool& opensAtStart, bool& valid);
  // Marks with `label` the region's part beside a non-spanning column: the
  // lines from `splitLine` up (upper) or below it, across the rows bounded
  // by the box or, at a closed end of the column, by the emptiest row line
  // near that end; closed at both ends only when a wide text block is
  // there.
  int ScrubToSideOfNonspanningColumn(int angle, unsigned char* output, unsigned char* source, int width, int height,
                                     double slope, unsigned char label, double meanThickness, double meanGap,
                                     bool opensAtEnd, bool opensAtStart, int splitLine, double endX, double endY,
                                     double startX, double startY, bool upper);
  // ==== end of text region of a starting row ====

  // ==== Extended text neighbourhood of a starting row
  // (ScanBedParallelLines.cpp, ScanBedParallelLineValidity.cpp,
  // ScanBedTextRowBackprojection.cpp, ScanBedTextRowCleanUp.cpp,
  // ScanBedLegitimateRows.cpp, ScanBedTextNeighbourhood.cpp) ====
  // Rows and parallel lines are DIRECTIONAL_STATUS records; `t` and `s` are
  // the skew slope. Peak lists are offsets outward from the row's edge on
  // their side, nearest first. lower[] and upper[] hold, per coordinate
  // across the lines, the lowest and highest coordinate along them the text
  // may take (width entries for a vertical row, height for a horizontal
  // one). A profile value is empty at or below emptyMax and dense at or
  // above denseValue. A line's profile covers the whole bed along it.

  // How many peaks on each side, outward from the row, are neighbouring
  // text lines, how many lines they stand for (one predicted line beyond
  // included) and how many of them stand for two. Returns 0.
  int DetermineLegitimatePeaksAboveAndBelow(DIRECTIONAL_STATUS* row, int nA, int* startA, int* endA, int nB,
                                            int* startB, int* endB, int& legitA, int& legitB, int& linesA,
                                            int& linesB, int& doublesA, int& doublesB);
  // What the driver settles between the two peak steps: sides with no
  // legitimate peak or too many doubles are dropped, the double flags are
  // given to the peaks of largest pitch (null when there are none), u is the
  // number of peaks to unwrap and rec the records each side gets (at most
  // poss). Returns 0, or -1 when the flags cannot be had.
  int SettleParallelLineCounts(int nA, int* endA, int nB, int* endB, int possA, int possB, int& legitA,
                               int& legitB, int& linesA, int& linesB, int& doublesA, int& doublesB,
                               AnalysisBuffer<bool>& flagsA, AnalysisBuffer<bool>& flagsB, int& uA, int& uB,
                               int& recA, int& recB);
  // Writes the across extents of recA above and recB below records from
  // the peaks, a predicted line inside each double peak and one beyond the
  // last. The peak arrays hold at least max(u, rec - 1) entries. Returns 0.
  int UnwrapPeakArraysIntoParallelLineArrays(DIRECTIONAL_STATUS* row, DIRECTIONAL_STATUS* above,
                                             DIRECTIONAL_STATUS* below, int recA, int recB, bool* doublesA,
                                             bool* doublesB, int uA, int uB, int linesA, int linesB, int* startA,
                                             int* endA, int* startB, int* endB);
  // The text extent of a parallel line inside the delimiting arrays, the
  // segment nearest the point opposite the row's middle; a line whose
  // profile does not look like text gets length 0. -1 when memory fails.
  int DetermineDelimitingValuesOfParallelArray(DIRECTIONAL_STATUS* line, DIRECTIONAL_STATUS* row, int* lower,
                                               int* upper, int width, int height, double s, int gapMin,
                                               int denseMin, int emptyMax, int denseValue);
  // The outermost line of a side checked against the image: a single peak
  // must fill the middle of the 2T lines across it. -1 when memory fails.
  int DetermineValidityOfLastParallelLine(DIRECTIONAL_STATUS* line, DIRECTIONAL_STATUS* row, unsigned char* image,
                                          int width, int height, double s);
  // Skew-free start (lo) and end (hi) along the rows of the nTotal = nA + nB
  // + 1 rows, in increasing order across them. Returns 0.
  int DetermineBackprojectedValuesAllTextRows(DIRECTIONAL_STATUS* row, DIRECTIONAL_STATUS* above,
                                              DIRECTIONAL_STATUS* below, double* lo, double* hi, int nTotal, int nA,
                                              int nB, double s);
  // The block's margins d1 and d2 from the backprojections (or kept), and
  // both delimiting arrays redrawn as straight lines from them. Returns 0.
  int ResetDelimitingArraysUsingBackprojections(DIRECTIONAL_STATUS* row, DIRECTIONAL_STATUS* above,
                                                DIRECTIONAL_STATUS* below, double* lo, double* hi, int nTotal,
                                                int nA, int nB, double s, int* lower, int* upper, int width,
                                                int height, int legitA, int legitB, double& d1, double& d2);
  // The row cut back to the delimiting arrays and grown toward them over
  // stretches that test as text. -1 when memory fails.
  int CleanUpTextRow(DIRECTIONAL_STATUS* row, int* lower, int* upper, int width, int height, double s, int gapMin,
                     int denseMin, int emptyMax, int denseValue, unsigned char* image);
  // Whether the stretch [a, b) of the row looks like text across it (the
  // window may be re-centred from minLen positions on), and whether it is a
  // solid stroke crossing the row with about `expected` pixels a line.
  // Return 0, or -1 when memory fails.
  int DetermineTextValidityOfRowSegment(DIRECTIONAL_STATUS* row, int a, int b, unsigned char* image, int width,
                                        int height, double s, bool& valid, int minLen);
  int DetermineLineValidityOfRowSegment(DIRECTIONAL_STATUS* row, int a, int b, int expected, unsigned char* image,
                                        int width, int height, double s, bool& valid);
  // Whether the row and its first nA above and nB below lines form a block
  // of like rows at a regular pitch, or the lone row looks like text.
  // nTotal is not read. Returns 0, or -1 when memory fails.
  int DetermineLegitimateRowStatisticsAndDecision(DIRECTIONAL_STATUS* row, DIRECTIONAL_STATUS* above,
                                                  DIRECTIONAL_STATUS* below, int& nA, int& nB, int& nTotal,
                                                  bool& decision, int width, int height);
  // The shortest whitespace or dense run that cuts a row `thickness` thick
  // whose widest inner gap is `widestGap`: 1.96 gaps held to 0.7 ... 2
  // thicknesses, and to 0.1 ... 0.5 inch at the mean resolution (15 dpi at
  // least).
  static int TextNeighborhoodRunMinimum(int thickness, int widestGap, int meanResolution);
  // From the row in the box [x0, x1] × [y0, y1] of `skew` radians and
  // orientation `angle`: the limiting columns, the parallel lines, their
  // margins and clean-up, the decision, and the text region written to
  // `output`; region 0 becomes TEXT or DRAWING. -1 for bad arguments (no
  // pads, a size below 1 or too large, a box that is not finite, ordered
  // and inside the pads, a skew that is not finite or reaches 45 degrees,
  // an angle other than 0, 90, 180 or 270, no region 0) with nothing
  // written, or when memory or a step fails.
  int WriteExtendedTextNeighborhoodToScratchpad(double y0, double y1, double x0, double x1, unsigned char* source,
                                                unsigned char* output, int width, int height, double skew,
                                                int angle);
  // ==== end of extended text neighbourhood ====

  // ==== Skew estimation, imposing primitives and rectangularisation ====
  // (ScanBedSkewEstimation.cpp, ScanBedImposingPrimitives.cpp,
  // ScanBedRectangularisation.cpp.) Angles are radians in image
  // coordinates, y down: positive means turned clockwise on the scan; a
  // horizontal edge y = s·x + c has the angle atan(s), a vertical edge
  // x = s·y + c the angle -atan(s). An edge profile holds one coordinate per
  // row or column, -1 for no sample; the check and the fits set the samples
  // they reject to -1. Edge masks: 8 bottom, 4 top, 2 left, 1 right.

  // Removes jumps, steps and all but the longest clean run; count = the
  // samples left (0: the profile is unusable; below 10 samples it is left
  // as it was).
  int CheckForDiscontinuities(int* profile, int n, int& count);
  // Least-squares line through the samples (x = index), rejecting outliers
  // beyond 1.96 standard deviations until none is left or k <= 2.
  int LinearRegress_StdOutliers_Iteratively(int* profile, int n, double& slope, int& count, double& variance);
  int LinearRegress_StdOutliers_Iteratively(int* profile, int n, double& slope, double& intercept, int& count,
                                            double& variance);
  // Skew from the four outer edge profiles of the `dataLabel` pixels.
  int DetermineSkewAngleOfScratchpad(unsigned char* pad, int width, int height, double& skew, bool& reliable);
  // The same with weights; edges named in edgeMask lie on the bed border and
  // lose their border samples; on return edgeMask names the edges used.
  int DeterminePrioritizedSkewAngleOfScratchpad(unsigned char* pad, int width, int height, double& skew, int& weight,
                                                int& edgeMask, int& bottomWeight, int& topWeight, int& leftWeight,
                                                int& rightWeight, bool usedEdgesOnly);
  // Skew from the angles between the centroids of at least 20 blobs.
  int FindSkewForAmorphousNonsolidRegion(unsigned char* pad, int width, int height, double& skew, bool& found);
  int FindPrioritizedSkewForAmorphousNonsolidRegion(unsigned char* pad, int width, int height, double& skew,
                                                    int& weight, int& horizontalWeight, int& verticalWeight);
  // Five measures of the projection along lines of the given skew.
  int DetermineTextProjectionCharacteristicsForAGivenSkew(double skew, int& extent, int& peakWidth,
                                                          double& peakSpread, double& topTwoFraction, int& peakCount,
                                                          unsigned char* pad, int width, int height, int orientation);
  // Dense ranks of n candidates summed over the four measures, lower best.
  int RankAllSkewEvaluationCandidatesBasedOnTextProjectionCharacteristics(int* rankSum, int* extent, int* peakWidth,
                                                                          double* peakSpread,
                                                                          double* topTwoFraction, int n);
  // Checks the skew of regions[0] as a text kernel against quarter-degree
  // candidates; may rewrite its skew. Nothing without a region.
  int VerifyAccurateSkewEstimateForTextKernel(unsigned char* sourcePad, unsigned char* regionMask, int width,
                                              int height, bool& verified);

  // An imposing non-solid primitive that gets a reliable skew is cut along
  // slanted empty lines; the first piece takes its slot, the others are
  // appended. The exhaustion map is not read.
  int AnalyzeAndOptimizeImposingRegionPrimitive(int index, unsigned char* exhaustionMap, unsigned char* unsmearedMap,
                                                int fattenLength, int smearLength);
  // Clears the cut lines in the pad; the two ints are not read.
  int BreakUpNonsolidExhaustionMapWithCuts(unsigned char* pad, int width, int height, double skew, int fattenLength,
                                           int smearLength);
  int DetermineCountMeanAndCoherencyofPeaksInProjectionArray(PROJECTION_LINE* lines, int n, int& count, int& mean,
                                                             bool strict, bool& coherent, int firstExtent,
                                                             int secondExtent);
  // The most peaks whose widths lie within 27 % of one width.
  int DetermineMaxNumberOfSimilarPeaks(int* histogram, int n, int& count);
  // 500 more slots in regionPrimitives; the primitives move as they are,
  // new slots are null. -1 keeps the old array.
  int ReallocateLargerArrayOfRegionPrimitives();

  // Whether a region is a skewed rectangle; sets its skew (0 when not) and,
  // when it is, its segments. The fill and the rectangle use that skew.
  int ClickedRegionRectangularizable(ScanBedRegion* region, bool& rectangularizable);
  int FindPercentRectangleFilled(ScanBedRegion* region, double& fill);
  // The outline becomes the skewed bounding rectangle, clamped to the bed;
  // the segments are left for the caller to rebuild.
  int RectangularizeClickedRegion(ScanBedRegion* region);

  // ==== Text-row clusters of non-solid primitives (ScanBedRowClusters.cpp,
  // ScanBedNonsolidAssignment.cpp) ====
  // Positions run along the row axis (y - x·tan skew) and the column axis
  // (x + y·tan skew). Per-primitive arrays have `regionPrimitiveCount`
  // entries; a primitive's span on an axis is [origin, origin + extent].
  // Portrait rows stack along the row axis; the landscape forms exchange
  // the axes, their callers passing the column measures for the row ones.

  // Whether the region's span [b1, b2] across the rows lines up with the
  // cluster's [a1, a2]: with several rows (nA, nB) one may stick out of the
  // other by at most a quarter of the other's length. Returns 0.
  int VerifyAppropriatePortraitParallelCompatibility(double a1, double a2, double b1, double b2, bool& compatible,
                                                     int nA, int nB);
  int VerifyAppropriateLandscapeParallelCompatibility(double a1, double a2, double b1, double b2, bool& compatible,
                                                      int nA, int nB);
  // The mean row height (weighted by width × rows), row count, row start and
  // pitch of cluster `cluster` from its members; nothing for a cluster
  // without members. The landscape form weighs by `rowExtents` and stacks
  // along `columnExtents`. -1 when memory runs out.
  int UpdatePortraitClusterVariables(int cluster, int* clusterOf, double* meanSize, int** starts, int** ends,
                                     int* counts, double* origins, int* columnExtents, int* rowExtents, double& mean,
                                     double& pitch, int& count, double& start);
  int UpdateLandscapeClusterVariables(int cluster, int* clusterOf, double* meanSize, int** starts, int** ends,
                                      int* counts, double* origins, int* columnExtents, int* rowExtents, double& mean,
                                      double& pitch, int& count, double& start);
  // Adds to cluster `cluster` the eligible regions lined up beside it on its
  // band of rows, up to a gap or an obstacle, and undoes that when the
  // result is two blocks on either side of a thin separator. `added` counts
  // the regions that stay; the spans widen to cover them. -1 when memory
  // runs out.
  int FormPortraitRowCluster(int seed, int cluster, int* clusterOf, bool* eligible, double* meanSize, int* counts,
                             int* maxSize, int* minSize, double* rowAxisOrigin, double* columnAxisOrigin,
                             int* columnAxisExtent, int* rowAxisExtent, int memberCount, int& added,
                             double& clusterColumnStart, double& clusterColumnEnd, double& clusterRowStart,
                             double& clusterRowEnd);
  int FormLandscapeRowCluster(int seed, int cluster, int* clusterOf, bool* eligible, double* meanSize, int* counts,
                              int* maxSize, int* minSize, double* rowAxisOrigin, double* columnAxisOrigin,
                              int* columnAxisExtent, int* rowAxisExtent, int memberCount, int& added,
                              double& clusterColumnStart, double& clusterColumnEnd, double& clusterRowStart,
                              double& clusterRowEnd);
  // For a seed of one row with mean height `meanRowHeight`: the nearest rows
  // of the candidates (clusterMarks 2) after and before it decide whether it
  // stands in a regular stack; on acceptance `pitch` is the stack's pitch.
  // The landscape form takes the column measures. Returns 0.
  int VerifyPortraitNeighborRowsOfSingleRowSeed(int seed, int* clusterMarks, double* rowAxisOrigin,
                                                int* rowAxisExtent, int** rowStarts, int** rowEnds, int* rowCount,
                                                int* maxRowHeight, int* minRowHeight, double meanRowHeight,
                                                bool& accepted, double& pitch);
  int VerifyLandscapeNeighborColumnsOfSingleColumnSeed(int seed, int* clusterMarks, double* columnAxisOrigin,
                                                       int* columnAxisExtent, int** columnStarts, int** columnEnds,
                                                       int* columnCount, int* maxColumnWidth, int* minColumnWidth,
                                                       double meanColumnWidth, bool& accepted, double& pitch);
  // Holds back (ineligible for this seed) what lies beyond a rule or a solid
  // block of the seed's group across the cluster's span. -1 when memory
  // runs out; 0 and nothing done for a seed outside 0 ... n - 1 or a
  // missing array.
  int ExcludeIneligibleRegionsFromClusterConsideration(int seed, int n, double* rowAxisOrigin, int* rowAxisExtent,
                                                       double* columnAxisOrigin, int* columnAxisExtent,
                                                       double clusterColumnStart, double clusterColumnEnd,
                                                       double clusterRowStart, double clusterRowEnd, int group,
                                                       bool* eligible, bool* heldBack, int* clusterMarks,
                                                       bool portrait, double* meanRowHeight, int* rowCount,
                                                       double* meanColumnWidth, int* columnCount);
  // Groups the eligible non-solid primitives into text clusters, seed by
  // seed, numbering them 0 ... clusterCount - 1 in `clusterOf`; the first
  // primitive of each cluster gets its text size, line count and
  // orientation. -1 when memory runs out, an array or a primitive is
  // missing, or a sub-step fails.
  int AssignEligibleRegionsToNonsolidClusters(bool* eligible, int& clusterCount, int** rowStarts, int** rowEnds,
                                              int** columnStarts, int** columnEnds, int* maxRowHeight,
                                              int* minRowHeight, int* maxRowPitch, int* minRowPitch,
                                              double* meanRowHeight, double* meanRowPitch, int* rowCount,
                                              double* rowAxisOrigin, int* maxColumnWidth, int* minColumnWidth,
                                              int* maxColumnPitch, int* minColumnPitch, double* meanColumnWidth,
                                              double* meanColumnPitch, int* columnCount, double* columnAxisOrigin,
                                              double* centroidX, double* centroidY, int* clusterOf,
                                              int* columnAxisExtent, int* rowAxisExtent);
  // ==== Background primitives at native resolution ====
  // (ScanBedNativeBoundaries.cpp, ScanBedBackgroundLegitimacy.cpp,
  // ScanBedBackgroundCleanUp.cpp.) The native scratchpad and the exhaustion
  // map (`backgroundScratchpad`: `dataLabel` unclaimed, `clearLabel`
  // claimed) are `columns` × `rows`; the foxel pads and maps gridColumns ×
  // gridRows. Boxes given as xMin, xEnd, yMin, yEnd are pixels with
  // exclusive ends. The band test of a pixel p with a label and a flag:
  // ((map[p] & label) != 0) == flag.

  // Paints the foxel region: its own foxel segments with 1 × 1 cells, else
  // every data foxel of `foxelPad` as its cell; the box is the region's
  // scaled by the cell. -1 for a cell dimension below 1.
  int WriteFoxelRegionToNativeResolutionScratchpad(unsigned char* pad, FoxelRegion* region, int gridColumns,
                                                   int gridRows, int& xMin, int& xEnd, int& yMin, int& yEnd,
                                                   int unused, int* foxelRowEnds, int* foxelXValues,
                                                   unsigned char* foxelPad);
  // Trims at most one cell of off-band pixels from the right end of every
  // row and the bottom of every column, then grows every run through band
  // pixels along rows and then columns, widening the box.
  int AdjustBoundariesOfNativeResolutionScratchpad(unsigned char* pad, int width, int height, int& xMin, int& xEnd,
                                                   int& yMin, int& yEnd, unsigned char label, unsigned char* map,
                                                   bool flag);
  // Data pixels of the box that pass the band test are claimed.
  int ScrubBackgroundIntensityPixelsFromExhaustionMap(unsigned char* pad, unsigned char* exhaustion, int width,
                                                      int height, int& xMin, int& xEnd, int& yMin, int& yEnd,
                                                      unsigned char label, unsigned char* map, bool flag);
  // Trims claimed pixels, grows into the unclaimed ones and, for a fully
  // solid region that over-grew, cuts it and keeps the piece on the old
  // region. -1 on memory, a failing outline conversion or a cut piece of 4
  // or fewer vertices.
  int AdjustSolidBoundariesOfNativeResolutionScratchpad(unsigned char* pad, int width, int height, int& xMin,
                                                        int& xEnd, int& yMin, int& yEnd, unsigned char* exhaustion,
                                                        bool fullySolid);
  // Foxels of the segments with any solid bit are retired.
  int ScrubSolidlyConnectedFoxelsFromScratchpad(unsigned char* connectivity, unsigned char* exhaustion,
                                                int gridColumns, int gridRows, int* rowEnds, int* xValues);
  // True at the first foxel of the segments whose byte is `allArmsSolid`.
  int TestRegionForFullySolidConnections(int* rowEnds, int gridRows, int gridColumns, int* xValues,
                                         unsigned char* connectivity, bool& result);
  int FillInSolidFoxelScratchpad(unsigned char* foxelPad, int gridColumns, int gridRows, int* rowEnds, int* xValues);
  // Foxels whose top-left pixel lies in the primitive's pixel segments are
  // retired.
  int ScrubEnclosedFoxelsFromExhaustionMap(int width, int height, int* rowEnds, int* xValues,
                                           unsigned char* exhaustion, int gridColumns, int gridRows, int cellWidth,
                                           int cellHeight);
  // Both box sides at least a fifth of an inch plus twice the margin.
  int IsRegionPrimitiveImposing(bool& result, int index, int margin);

  // Legitimacy of the background primitives; one flag per primitive.
  int DetermineLegitimacyOfBackgrounds(RegionPrimitive** primitives, unsigned char* map, int width, int height,
                                       bool* legitimate, int count);
  // Own-range shares of the inner and outer bands and the mean number of
  // segments per row and column; the row segments of `p` are rebuilt.
  int CalculateThresholdRangePctsAndMeanRuns(RegionPrimitive* p, unsigned char* map, int width, int height,
                                             double& withinPct, double& surroundingPct, double& meanRuns);
  // Threshold-range histograms (bin 0: value 0, bin k: 256 >> k) of the
  // `depth` pixels just inside / just outside both ends of every row and
  // column; nothing unless binCount is 9.
  int CalculateWithinArray(int* rowEnds, int height, int* rowXValues, int* columnEnds, int width, int* columnYValues,
                           RegionPrimitive* p, unsigned char* map, int* histogram, int binCount, int depth);
  int CalculateSurroundingArray(int* rowEnds, int height, int* rowXValues, int* columnEnds, int width,
                                int* columnYValues, RegionPrimitive* p, unsigned char* map, int* histogram,
                                int binCount, int depth);
  // Share of the primitive's own range over its row spans; the second form
  // the share of targetLevel with excludedLevel left out of the total.
  int CalculateOverallPctWithin(RegionPrimitive* p, unsigned char* map, int width, int height, double& pct);
  int CalculateOverallPctWithin(RegionPrimitive* p, unsigned char* map, int width, int height, double& pct,
                                int excludedLevel, int targetLevel);

  int ShaveNarrowRegionsFromBackgroundRegions(unsigned char* exhaustion);
  int AdjustBackgroundsByColorAndBorderingPixels();
  // The candidate among primitives 0 ... candidateCount - 1 that primitive
  // `primitiveIndex` lies on (-1 when there is none to choose).
  int DeterminePredominantBackgroundForTheRegion(int candidateCount, int primitiveIndex, int& background);
  int DetermineIfRegionIsAnOutliningRegion(unsigned char* exhaustion, int width, int height, int* rowEnds,
                                           int* rowXValues, int yMin, int yMax, bool& outlining, unsigned char* map,
                                           unsigned char label);
  int ComputePctBackgroundInRegion(int width, int height, int* rowEnds, int* rowXValues, int yMin, int yMax,
                                   unsigned char* map, unsigned char label, double& pct);
  int CleanUpMessyBackgrounds(int backgroundCount);
  int FindAndMergeBackgroundBorderingRegions(int backgroundCount);
  // The dominant peak: bins low ... high - 1 and its share of the smoothed
  // total; all 0 unless bins ≥ thresholdCount > 0. -1 when memory runs out.
  int FindSingleLargestPeakInHistogram(int* histogram, int bins, int& low, int& high, double& strength);

  // ==== Region-primitive generation (ScanBedRegionPrimitives.cpp) ====
  // The bed cut into backgrounds (one intensity band each, found on the
  // foxel grid band by band and traced at pixel resolution), then solid and
  // then non-solid primitives in what is left, in that order in
  // `regionPrimitives`; `backgroundPrimitiveIndex` = the number of leading
  // backgrounds. The smear and fatten lengths go to minimumXSpacing,
  // minimumYSpacing and spacingMargin. `grayThresholdMap` is unchanged on
  // return, `backgroundScratchpad` (the exhaustion map) freed and null.
  // Returns 0 with no primitive for an empty bed, no foxel grid or no
  // resolution; -1 when a map is missing, memory runs out or a step fails.
  int GenerateRegionPrimitives();
  // Grows the region of cell (x, y) through the arm bits of map + offset
  // (the bits of the cell being expanded only; marked cells are never
  // entered) into the pad as `dataLabel`; the box has exclusive ends.
  int ExtendFoxelBasedRegionFromFirstNonZeroFoxel(unsigned char* pad, int width, int height, unsigned char* map,
                                                  int offset, int x, int y, int& xMin, int& xEnd, int& yMin,
                                                  int& yEnd);
  int ExtendFoxelBasedRegionFromFirstNonZeroFoxel(unsigned char* pad, int width, int height, unsigned char* map,
                                                  int offset, int x, int y);
  // foxelRegions[index] from the data region of the pad (valid 0 for an
  // outline of 4 vertices or fewer).
  int FormFoxelRegionFromScratchpad(unsigned char* pad, int width, int height, int index);
  // The non-empty map cell nearest (x, y): the first ring 0 ... maxRing with
  // one on its border, there the first of smallest |c - x| + |r - y|; the
  // pad cell found gets `dataLabel`. -1, -1, 0 when there is none.
  int FindFirstNonZeroFoxel(int x, int y, unsigned char* pad, int width, int height, unsigned char* map, int offset,
                            int& foundX, int& foundY, int& distance, int maxRing);
  // Grows the region of the nearest non-empty cell within distance 4.
  int FindScratchpadRegionAroundFoxel(int x, int y, unsigned char* pad, int width, int height, unsigned char* map,
                                      int offset, bool& found);
  // Between the two classes: outline, box and size, the type from the
  // flags (BACKGROUND, PHOTO, TEXT) and back; segments are not copied back.
  int CopyRegionPrimitiveToScanBedRegion(ScanBedRegion* region, RegionPrimitive* primitive);
  int CopyScanBedRegionToRegionPrimitive(ScanBedRegion* region, RegionPrimitive* primitive);
  // Whether the row extents (first to last x value) meet on a common row of
  // positive-area overlapping boxes; missing segments are built.
  int DoesRegionPrimitiveOverlapScanBedRegion(ScanBedRegion* region, RegionPrimitive* primitive, bool& overlap);
  // fontSize -1 and textLineCount 0 in every primitive.
  int DeleteAllFontSizeAndLineInfoRegionPrimitives();
  // Steps of generation: a new primitive traced from a pad into slot
  // regionPrimitiveCount (not counted; gone again when not traced), and the
  // hole test of a non-solid primitive on the smeared exhaustion map.
  int TraceNewRegionPrimitive(unsigned char* pad, int startRow, bool scrub, RegionPrimitive*& primitive,
                              bool& traced);
  int ClassifyNonsolidPrimitiveHoles(RegionPrimitive* primitive, unsigned char* exhaustion);
  // Overlapping backgrounds of one band merge into the first (traced in the
  // bed-sized `pad`, left clear); primitives from backgroundCount on nest
  // in the outlining ones, and those wholly on another one go.
  int MergeOverlappingBackgroundsOfOneBand(unsigned char* pad);
  int NestRegionPrimitives(int backgroundCount);
  // What a rectangularised solid primitive u may wholly cover goes; u, the
  // background count and the solid-stage end fall with removals below them.
  // The backgrounds among the first backgroundCount whose flag is false
  // give their pixels back to the exhaustion map and go.
  int ReturnIllegitimateBackgrounds(bool* legitimate, int& backgroundCount);
  int RemovePrimitivesUnderRectangle(ScanBedRegion* rectangle, int& u, int& backgroundCount, int& solidEnd);

  // ==== Fundamental regions and regionalization (ScanBedFundamentalRegions.cpp,
  // ScanBedSegmentation.cpp, ScanBedRegionalization.cpp) ====
  // The end of segmentation: the primitives are clustered, each gets the
  // background it lies on (`parentIndex`), a skew and an orientation, and
  // one region per primitive is made into `regions` (BACKGROUND, PHOTO or
  // TEXT, with its links, background level and orientation), together with
  // `pageOrientation`. Only the first `backgroundPrimitiveIndex` primitives
  // (the traced backgrounds) can be backgrounds of others. Returns 0, or -1
  // when memory runs out or a step fails; after a failure `regionCount`
  // counts exactly the regions made. Nothing is made without primitives.
  // The segmentation phase (PerformSegmentation) gives the analysis a store
  // of 500 primitives, generates them and the regions, and then frees the
  // store (its count stays); after a failure the store is left to the
  // destructor.
  int GenerateFundamentalRegions();
  // Sets the `parentIndex` of primitive `primitiveIndex`: the innermost
  // background among primitives 0 ... candidateCount - 1 that encloses it
  // (the level rule, then the fill ratio, between disjoint ones), itself
  // for a background nothing encloses, else the one it overlaps; -1 when
  // candidateCount ≤ 0, 0 when no candidate is found. -1 when memory runs
  // out or a pixel-overlap count fails.
  int DeterminePredominantBackgroundForTheRegion(int candidateCount, int primitiveIndex);
  // Primitives behind the first `tracedCount` that an outlining primitive
  // encloses lie on it, and what those in turn enclose lies on them; what
  // could only settle on itself or on a ring of others keeps its
  // background. -1 when memory runs out.
  int DetermineEnclosedRegionsOfOutliningPrimitives(int tracedCount);
  // Skew 0 for every primitive without one. Returns 0.
  int AssignSkewToAllUnassignedRegionPrimitives();
  // When the decided primitives are all of one orientation, every primitive
  // takes it; when one orientation outweighs the other tenfold, the
  // undecided ones take it. Returns 0.
  int ReassessRegionPrimitiveOrientations();
  // `pageOrientation` from the text (or else the photo) area of each
  // orientation, then an orientation for the undecided primitives from
  // their group along the background hierarchy. -1 when memory runs out.
  int AssignOrientationToAllRegions();

  // Regionalization (phase 4): each region's type becomes the most probable
  // of the types bits 0 ... 10 of `regionTypeMask` enable (the lower on a
  // tie, BACKGROUND when none is enabled), hidden regions included; then
  // the shaping sequence below (skipped while `retuningRegionClustering` is
  // set), the region-specific variables and the content box: the box of the
  // visible regions that are neither JUNK nor BACKGROUND (all 0 when there
  // is none). The first step to fail ends the phase with -1.
  int RegionalizationShapingSequence();
  int AssignRegionSpecificVariables();
  // Finders with nothing to find. Each returns 0 and changes nothing.
  int FindHandwriting();
  int FindEquation();
  int RationalizeUnsmoothPhotoBorders();
  // ==== end of fundamental regions and regionalization ====



  // ==== Projection profiles (ScanBedProjectionProfiles.cpp) ====
  // A region's pixels off its background's band (`parentRegionIndex`) read
  // along lines that follow its skew and orientation. All results 0 for an
  // empty box, no outline or segments, or a background outside the list.
  // The last two switches serve the junk finder: other regions left in the
  // pad, and the low peak floor.
  int CalculateProjectionProfileInformation(int& maxPeakExtent, int& minPeakExtent, double& meanPeakExtent,
                                            int& peakCount, double& dataFraction, int& longestRun,
                                            double& meanRunLength, int& transitionCount, int regionIndex,
                                            bool clearOtherRegions = true, bool highFloor = true);
  // The threshold-map value of the pixels of background band `level` (1 ...
  // 8, within `thresholdCount`); 0 for any other level.
  unsigned char BandValueOfBackgroundLevel(int level) const;
  int CalculateRegionPrimitiveProjectionProfileInformation(int& maxPeakExtent, int& minPeakExtent,
                                                           double& meanPeakExtent, int& peakCount,
                                                           double& dataFraction, int primitiveIndex, int orientation);
  // Text-line peaks of a profile; all four results 0 when one masquerades.
  // `skew` is the skew (radians) the profile's lines were read at.
  int CountPeaksAndFindOptimaInProjectionArray(PROJECTION_LINE* lines, int n, int& peakCount, int& maxPeakExtent,
                                               int& minPeakExtent, double& meanPeakExtent, bool highFloor,
                                               unsigned char* pad, int width, int height, bool linesAreRows,
                                               double skew = 0.0);
  // The floor, in steps of 0.01 below `ceiling`, giving the most regular
  // peaks; never the first or last step.
  int FindOptimalMinPctBlackForPossibleTextSmoothedArray(double* smoothed, int n, int minimumExtent, double ceiling,
                                                         double& optimum, bool& found);
  // Whether peak start ... end - 1 is regular solid bars or a few blobs.
  // The blobs' density and expected count are read over the rectangle, at
  // `skew` (radians), of the region's cells in the scratchpad: at a skew
  // the upright box holds the white the tilted lines leave in its corners.
  int DetermineIfMasqueradingAsText(int start, int end, double* raw, int n, bool& masquerading, int regionPixels,
                                    unsigned char* pad, int width, int height, int peaksSoFar, bool linesAreRows,
                                    bool extentsDisparate, double skew = 0.0);
  int AnalyzeProjectionArrayForTextApposedToRules(PROJECTION_LINE* lines, int n, bool& apposed, int& textLinePeaks,
                                                  int& rulePeaks, bool highFloor, int expectedLines);
  struct ProjectionRuns {
    int longest = 0;
    double meanLength = 0.0;
    int transitions = 0;
  };
  // The skewed projection of a W x H pad at (xMin, yMin); runs when asked.
  int ProjectScratchpad(const int* xs, const int* ys, int vertexCount, int xMin, int yMin, unsigned char* pad,
                        int width, int height, double skew, bool linesAreRows, std::vector<PROJECTION_LINE>& lines,
                        ProjectionRuns* runs);


  // ==== Junk and text finders (ScanBedJunkFinder.cpp, ScanBedTextFinder.cpp) ====
  // The first two finders of classification. Each adds to a region's
  // eleven probabilities a score set normalised by the eleven-value
  // EnsureUnityPValueAssigned (type order, junk first), except where a set
  // is said to be fixed increments. Both return 0, or -1 at once when
  // memory runs out or a step they call fails, the probabilities then
  // being as far as they had got. Lengths scale with the mean resolution
  // res = (xResolution + yResolution + 1) / 2, taken as 1 below 1.

  // Junk: first the bed-edge flags of every region; then per region the
  // first of the tests for specks, sparse strokes, isolated ink and marks
  // near background edges that scores, the page-border stroke test and the
  // test for small exposed regions; then rows of similar small blobs
  // (punched holes, or text) scored as a whole. A region whose
  // `parentRegionIndex` is borrowed for a test gets it back before the
  // next region. Nothing for an empty list or bed.
  int FindJunk();
  // The projection profile as CalculateProjectionProfileInformation gives
  // it, with the other regions left in the pad and the low peak floor.
  int CalculateJUNKProjectionProfileInformation(int& maxPeakExtent, int& minPeakExtent, double& meanPeakExtent,
                                                int& peakCount, double& dataFraction, int& longestRun,
                                                double& meanRunLength, int& transitionCount, int regionIndex);
  // Mean distance of the region's pixels to the nearest side of the box of
  // `enclosingRegionIndex`, and the share within `near` pixels; both 0 for
  // an index outside the list or a region enclosing itself.
  int ComputeMeanEdgeDistanceEnclosingRectangle(int regionIndex, int enclosingRegionIndex, double& meanDistance,
                                                int near, double& nearFraction);
  // The same against the `edgeLabel` cells of `edgePad` (the window at
  // (xOffset, yOffset), width × height, of the bed) along rows and columns,
  // over every xStep-th pixel of every yStep-th row of the region lying
  // in the window; both 0 for a window off the bed or an unknown region.
  int ComputeMeanEdgeDistanceScratchpads(unsigned char* regionPad, unsigned char* edgePad, int width, int height,
                                         double& meanDistance, int regionIndex, int xOffset, int yOffset,
                                         unsigned char edgeLabel, int near, double& nearFraction, int xStep,
                                         int yStep);
  // The region's pixels whose gray lies outside the bands of all the
  // backgrounds it shares pixels with, their share of its size, and the
  // largest share it has with one such background.
  int ComputePercentNonBackgroundMultipleBackgrounds(int regionIndex, int& nonBackgroundPixels,
                                                     double& nonBackgroundFraction, double& largestOverlapFraction);

  // Text: every region that is not a background, measured by its
  // projection profile (with a trial of the other orientation for a
  // region without known lines), rated by CalculateTextFindPValues or, for
  // text between rule lines, by fixed increments. Edge slivers and solid
  // regions more than about an inch across their lines are not rated.
  // Writes only the probabilities, `textLineCount`, `fontSize` and
  // `orientation`; on a failure the regions not yet visited are untouched.
  int FindText();
  // The eleven text-finder weights of region `regionIndex` from its
  // profile figures, added to its probabilities; `textLineCount` becomes
  // the line count found when text comes out on top. Nothing for an index
  // outside the list.
  int CalculateTextFindPValues(int maxPeakExtent, int minPeakExtent, double meanPeakExtent, int peakCount,
                               double dataFraction, int longestRun, double meanRunLength, int transitionCount,
                               int regionIndex);
  // Whether the region's profile is text lines set between rules, and how
  // many of each; the results are left as they are when the region gives
  // no profile.
  int DetermineIfTextApposedToRulesFromProjectionProfileInformation(bool& apposed, int& textLinePeaks,
                                                                    int& rulePeaks, int regionIndex,
                                                                    int expectedLines);

  // The gray band [low, high) of background level `level` as OwnGrayBand
  // gives it, but [0, 256) for a level above `thresholdCount` or more than
  // eight thresholds.
  void GrayBandOfBackgroundLevel(int level, int& low, int& high) const;
  // The pixels of the region's gray histogram outside band [low, high) and
  // the sum of their distances to it; the histograms are built first when
  // missing. Both 0 without a histogram.
  int GraySpreadOutsideBand(int regionIndex, int low, int high, std::int64_t& outside, std::int64_t& spread);
  // The region's scratchpad (W × H of its box, `secondLabel` on its pixels,
  // `dataLabel` on those off its background's band, other regions cleared
  // when asked) and its skewed projection; `projected` false, and nothing
  // made, for an empty box, no outline or segments, or a background outside
  // the list.
  int ProjectRegionProfile(int regionIndex, bool clearOtherRegions, AnalysisBuffer<unsigned char>& pad,
                           std::vector<PROJECTION_LINE>& lines, ProjectionRuns* runs, bool& projected);
  // ==== end of the junk and text finders ====

  // ==== Table finder (ScanBedTableRules.cpp, ScanBedTableRefinement.cpp,
  // ScanBedTableDecision.cpp, ScanBedTableFinder.cpp; records in
  // ScanBedTableRecords.h) ====
  // A table candidate's ink is laid on a deskewed grid of rows and columns,
  // one line per pixel step; every line gets a TABLE_DATA_ARRAY record and a
  // label (kTablePlainLine, kTableRuleLine, kTableDenseLine,
  // kTableModerateLine). Lengths follow the mean resolution.

  // The widest rule the extent steps treat as thin (about a millimetre) and
  // an inch, in lines; both at least 1.
  int TableThinExtent() const;
  int TableInch() const;
  // The longest run a thin rule keeps along one grid line of a candidate
  // deskewed by `tableTanSkew`: half its staircase step, 1 / |tan skew|,
  // which does not grow with the resolution; unbounded (a large value)
  // when the candidate is not skewed.
  int TableStaircaseRun() const;
  // The tangent of the skew of the candidate being assessed (0 between
  // assessments).
  double tableTanSkew = 0.0;

  // Both label arrays from the records: thresholds, first labelling, rules
  // from long (also slanted) runs, from extents and from broken runs, rows
  // before columns. Nothing for an empty grid. Returns 0 or -1 (memory).
  int IterativelyCharacterizeTableProjections(TABLE_DATA_ARRAY* rows, int rowCount, TABLE_DATA_ARRAY* columns,
                                              int columnCount, int orientation, int* rowLabels, int* columnLabels);
  // The data fraction from which a line is a rule. Returns 0 or -1.
  int AdjustTableRuleThresholdIfNecessary(TABLE_DATA_ARRAY* lines, int count, double& threshold);
  int GenerateTableRulesBasedOnLongestRunElement(TABLE_DATA_ARRAY* rows, int rowCount, TABLE_DATA_ARRAY* columns,
                                                 int columnCount, int* rowLabels, int* columnLabels);
  // Whether lines first ... last - 1 carry a rule, possibly slanted across
  // several of them, within the window low ... high - 1; its lines start ...
  // end - 1. Returns 0 or -1.
  int FindAndValidatePeakProgressionRange(TABLE_DATA_ARRAY* lines, int first, int last, int low, int high, int count,
                                          bool& valid, int& start, int& end, int lineLength);
  int GenerateTableRulesBasedOnExtents(TABLE_DATA_ARRAY* rows, int rowFirst, int rowEnd, TABLE_DATA_ARRAY* columns,
                                       int columnFirst, int columnEnd, int* rowLabels, int* columnLabels);
  int GenerateBrokenTableRules(TABLE_DATA_ARRAY* rows, int rowFirst, int rowEnd, TABLE_DATA_ARRAY* columns,
                               int columnFirst, int columnEnd, int* rowLabels, int* columnLabels, int rowCount,
                               int columnCount);
  // The emptier stretches on both sides of a putative rule, from the labels.
  int DetermineValleysAroundPutativeBrokenRule(int& valleyStart, int& valleyStartEnd, int& valleyEndStart,
                                               int& valleyEnd, int ruleStart, int ruleEnd, int low, int high,
                                               TABLE_DATA_ARRAY* lines, int* labels, int count);
  // Scores the block against its valleys; viable above 5 points.
  int DetermineViabilityOfPutativeBrokenRule(int valleyStart, int valleyStartEnd, int valleyEndStart, int valleyEnd,
                                             int ruleStart, int ruleEnd, int low, int high, TABLE_DATA_ARRAY* lines,
                                             int count, bool& viable);

  // Refinement of the labels. The thin rule size starts at twice the thin
  // extent and may fall to the commonest rule width. Return 0, or -1 where
  // memory is needed and missing.
  int CalculateThinRuleSize(int* rowLabels, int rowCount, int* columnLabels, int columnCount, int resolution,
                            int& thin, int ruleLabel);
  int ConvertDenseTextRulesToText(TABLE_DATA_ARRAY* lines, int* labels, int count, int thin, int ruleLabel,
                                  int denseLabel, int moderateLabel);
  int MergeAndFattenApplicableConsecutiveRules(TABLE_DATA_ARRAY* rows, int* rowLabels, int rowCount,
                                               TABLE_DATA_ARRAY* columns, int* columnLabels, int columnCount,
                                               int thin, int ruleLabel);
  int ConvertFalseRulesToText(TABLE_DATA_ARRAY* rows, int* rowLabels, int rowCount, TABLE_DATA_ARRAY* columns,
                              int* columnLabels, int columnCount, int minimumSpan, int ruleLabel, int denseLabel,
                              int moderateLabel);
  int GenerateRuleStatistics(int* labels, int count, int& ruleCount, int& thickestRule, int& ruleLines,
                             int& thinRuleLines, int ruleLabel, int thin, int& thinRuleCount, int& thinRulePixels,
                             TABLE_DATA_ARRAY* lines);
  // The same into a record.
  int GenerateRuleStatistics(int* labels, int count, int thin, TABLE_DATA_ARRAY* lines, TableRuleStatistics& stats);

  // Whether the candidate is a table and the weight its TABLE probability
  // is made dominant with (0.05 per point above the bar). Nothing decided
  // for an empty grid or a region index outside the list. Returns 0.
  int DecideIfRegionIsATable(const TableRuleStatistics& rowRules, const TableRuleStatistics& columnRules,
                             const TablePeakStatistics& rowPeaks, const TablePeakStatistics& columnPeaks,
                             int rowCount, int columnCount, int candidateData, int projectedData, int orientation,
                             int regionIndex, bool isCluster, bool& isTable, double& weight);

  // The finder. Single regions and clusters that fill their box densely
  // with little of their background's gray are assessed; a table becomes a
  // TABLE-dominant region, or a composite that replaces its cluster (the
  // members removed, `regionClusterIds` kept in step). Returns 0 or -1
  // (memory, an outline that scan-converts to at most one crossing).
  int FindTable();
  // Assesses region `regionIndex`, with its cluster when it has one;
  // `regionCount` is passed on to the cluster composite. Returns 0 or -1.
  int AssessTableCandidate(int regionCount, int regionIndex, bool& isTable);
  // The same over a band framed by rules (`band` not null): the band's
  // rectangle is the candidate, blank wherever the members leave it, its
  // rules run along the text, and a table's composite is that rectangle.
  int AssessTableCandidate(int regionCount, int regionIndex, bool& isTable, const TableBand* band);
  // The rules the table finder's labelling finds on one region's pixels,
  // each way; nothing is changed. Returns 0 or -1 (memory).
  int MeasureTableRulesOfRegion(int regionIndex, TableRuleStatistics& rowRules, TableRuleStatistics& columnRules);
  // The assessment itself; with both `measured` records given it stops
  // once the rules are summed up, writes them there and changes nothing.
  int AssessTableCandidate(int regionCount, int regionIndex, bool& isTable, const TableBand* band,
                           TableRuleStatistics* measuredRows, TableRuleStatistics* measuredColumns);
  // Bands of the bed framed by rules along their text lines
  // (ScanBedTableBands.cpp): rules at least an inch long and no thicker
  // than the thin extent, found on one grid line or across two neighbouring
  // ones; two or more of one span, stacked over rows whose ink leaves a
  // white gutter. At most `capacity` of them. Returns 0 or -1 (memory).
  int FindRuledTableBands(TableBand* bands, int capacity, int& bandCount);
  // Assesses a band as a cluster of the pieces lying mostly inside it, when
  // they are on one background and hold nearly all its ink; a table leaves
  // its members in cluster `clusterCount` - 1 for the caller to remove, no
  // table leaves the clusters as they were. Returns 0 or -1.
  int AssessRuledTableBand(const TableBand& band, bool& isTable);
  // The background a table candidate lies on: the first background up its
  // links, else the last region reached, else the candidate itself.
  int TableBackgroundOf(int regionIndex) const;
  // Whether a region can be part of a ruled band: visible, outlined, with
  // segments, and no background or photo.
  bool TableBandPiece(int regionIndex) const;
  // The share of the region's pixels off its background's gray band (0.0
  // for an index or a background outside the list). Returns 0.
  int ComputePercentNonBackground(int regionIndex, double& share);
  // A higher fill for a cluster whose members, written and convex-smeared
  // on a pad of their union box, cover it more fully. Returns 0 or -1.
  int ReassessPctFillednessForPossibleTableClusters(int cluster, int* clusterOfRegion, int regionCount, double& fill);
  // Segment pixels of bed rows y0 ... y0 + height - 1 into pad rows 0 ...:
  // matchLabel where the bed byte of `map` equals mapValue, else
  // otherLabel; nothing when the window leaves the bed. Returns 0.
  int CreateAndWriteBlackPixelsToOffsetScratchpadFromScanLineSegments(unsigned char* pad, int* rowEnds,
                                                                      int* xValues, int width, int height, int x0,
                                                                      int y0, unsigned char matchLabel,
                                                                      unsigned char otherLabel,
                                                                      unsigned char mapValue, unsigned char* map);
  // The deskewed grid lines over a pad whose origin is (padX, padY) on the
  // bed: rows y = top + k + t·x, columns x = left + k - t·y. Positions off
  // the pad are skipped. Return 0 or -1.
  int GenerateTableDataArrayInformation(bool columns, unsigned char* pad, double padX, int width, double padY,
                                        int height, double left, int columnCount, double top, int rowCount,
                                        TABLE_DATA_ARRAY* lines, double tanSkew);
  // Ink on the lines labelled `ruleLabel` becomes `secondLabel`.
  int ScrubProjectionRulesFromScratchpad(bool columns, unsigned char* pad, double padX, int width, double padY,
                                         int height, double left, int columnCount, double top, int rowCount,
                                         int* labels, double tanSkew, int ruleLabel);
  // The projection of the lines not labelled `ruleLabel` (those stay 0).
  int GenerateTableProjectionArrayInformation(bool columns, unsigned char* pad, double padX, int width, double padY,
                                              int height, double left, int columnCount, double top, int rowCount,
                                              PROJECTION_LINE* lines, double tanSkew, int* labels, int ruleLabel);
  // Text peaks of a table projection, rule lines held at 0; the second
  // form records the first maxPeaks of them. Return 0 or -1.
  int CountPeaksInProjectionArrayTable(PROJECTION_LINE* lines, int count, int& peakCount, bool highFloor,
                                       int* labels, int ruleLabel);
  int DefinePeaksInProjectionArrayTable(PROJECTION_LINE* lines, int count, int maxPeaks, int* starts, int* ends,
                                        bool highFloor, int* labels, int ruleLabel);
  // Widths, gaps and the most peaks of agreeing width. Returns 0.
  int DeterminePertinentTablePeakStatistics(int* starts, int* ends, int peakCount, PROJECTION_LINE* lines, int count,
                                            int& peakData, int& widest, int& narrowest, int& meanWidth,
                                            int& widthDeviation, int& similarCount, int& narrowestGap, int& meanGap,
                                            int& widthSum);
  // The text orientation the peak widths and their regularity vote for;
  // when it differs, it is written to the candidate (or its cluster) and
  // `switched` is set. Returns 0.
  int ReconsiderOrientationOfTableCandidateInLightOfItsStatistics(const TablePeakStatistics& rows,
                                                                  const TablePeakStatistics& columns,
                                                                  int& tableOrientation, int regionIndex,
                                                                  bool isCluster, bool& switched);
  // Turns the region's (or its cluster's) orientation by 90 degrees.
  // Returns 0.
  int SwitchOrientationOfARegionOrCluster(int regionIndex, bool isCluster);
  // ==== end of table finder ====

  // ==== Skew and orientation of related primitives (ScanBedPrimitiveSkew.cpp) ====
  int CountNumberOfPixelsInRegionPrimitiveAgainstTheEdgeOfTheScanBed(int index, int& count);
  // Primitives of the same solidity, among the eligible ones, whose boxes
  // meet a band along the text direction of primitive `index`.
  int DetermineNearbyLikeRegionPrimitives(int index, int n, RegionPrimitive** primitives, bool* nearby,
                                          int& nearbyCount, bool* eligible);
  int DetermineIfRegionSkewIsOverwhelmedByNearbyLikeRegionPrimitives(int index, int n, RegionPrimitive** primitives,
                                                                     bool* nearby, int nearbyCount, double factor,
                                                                     bool& skewStands);
  // Rewrites `outliers` (the cluster's weighted members off the window) and
  // withdraws those outweighed by in-window neighbours: within 2.5 degrees
  // of the window by factor 5, within 5 degrees by factor 10.
  // A skew weight, a skew and where possible an orientation for every
  // primitive, then the cluster skews below.
  int AssignSkewsAndOrientationsToRelatedScanBedRegionPrimitives();
  // The band level of the first background met following the primitive's
  // predominant backgrounds, at most 11 links; 0 when none is met.
  int BackgroundLevelUnderPrimitive(int index) const;
  // The orientation of a primitive from its text lines counted across and
  // down (regular peaks only); left open unless one count leads and
  // exceeds 4.
  int OrientationFromProjectionProfiles(int index);
  // Clusters along the background hierarchy, each given the weighted skew
  // of its dominant 2.5-degree window; writes every clustered primitive's
  // skew and `documentSkew`.
  int AssignSkewUsingBackgroundsAndPrioritizedClusters(int* weights);
  int FullyEvaluateSkewOutliersBasedOnTypingAndGrouping(int n, bool* inWindow, bool* outliers, int cluster,
                                                        int* clusterOf, int* weights, double windowLow,
                                                        double windowHigh, int weightedMembers, int& outliersLeft);

  // ==== Region types, probabilities, clusters and composites ====
  // (ScanBedRegionTypes.cpp, ScanBedRegionClusters.cpp,
  // ScanBedCompositeRegions.cpp.) Eleven probabilities always go in type
  // order, junk first. A rotated box is five vertices: bottom-left,
  // bottom-right, top-right, top-left and the first again, turned by a skew
  // s through u = x + t·y, v = y - t·x (t = tan s), axis-parallel below half
  // a degree, clamped to the bed.

  // Normalises the eleven probabilities to sum 1 (1/11 each when nothing is
  // left); the region's own twelve-value form leaves them summing to 11/12.
  // Returns 0.
  int EnsureUnityPValueAssigned(double& junk, double& text, double& photo, double& drawing, double& handwriting,
                                double& cartoon, double& table, double& graph, double& businessGraphic,
                                double& background, double& equation);
  // Every region's provisional type: the most probable of junk, text,
  // photo, drawing, handwriting and background that `regionTypeMask`
  // enables (the earlier on a tie), BACKGROUND when it enables none of
  // them. Returns 0.
  int PresetRegionTypesPriorToCompositeRegionConsideration();
  // The most probable of `count` candidate types, the earlier on a tie.
  static SCANBED_REGION_TYPE MostProbableRegionType(const ScanBedRegion& region,
                                                    const SCANBED_REGION_TYPE* candidates, int count);

  // Groups the eligible regions lying on the same background whose
  // rotated boxes meet their segments into clusters 0 ... clusterCount - 1
  // (`regionClusterIds`, -1 for none; `clusteredRegionCount` entries).
  // Backgrounds, hidden regions, outlines of 3 vertices or fewer and junk
  // on a non-outlining background stay out. Returns 0 with nothing changed
  // for an empty list or bed; -1 when memory runs out or an outline gives
  // fewer than two crossings, the clusters then being as they were.
  int AssignScanBedRegionsToClusters();
  // Widens the rotated box (vertexCount, x, y) at `skew` to enclose region
  // `regionIndex`; vertexCount becomes 0 when it is not 5 or the region is
  // missing or has 3 vertices or fewer. Returns 0.
  int AdjustBBoxVertices(int regionIndex, double& skew, int& vertexCount, int* x, int* y);

  // Makes `type` just the most probable of the region's eleven
  // probabilities and normalises them (a type outside 0 ... 10 only
  // normalises). Returns 0, or -1 with nothing changed for an index outside
  // the list.
  int FormCompositeRegionFromASingleRegion(int regionIndex, double weight, SCANBED_REGION_TYPE type);
  // Appends a composite for the cluster of `seedRegion` among the first
  // `consideredCount` regions: the rectangle left ... right, top ... bottom
  // of the frame turned by `skew`, the members' probabilities weighed by
  // their pixels (outlining members by their box) with `type` made just the
  // most probable, lying on `backgroundRegion`. The members become hidden
  // and name the composite as their owner, enclosing region and
  // background. Returns 0 with nothing changed for a seed outside the
  // cluster arrays or in no cluster, or a resolution of 0; -1 with the list
  // as it was when memory runs out or the rectangle scan-converts to fewer
  // than two crossings.
  int FormCompositeRegionFromAClusterOfRegions(int lineInfo, int textHeightPixels, int consideredCount,
                                               int seedRegion, double weight, SCANBED_REGION_TYPE type, double skew,
                                               int orientation, int backgroundRegion, double left, double right,
                                               double top, double bottom);
  // Clamps the five vertices of a box to 0 ... columns, 0 ... rows.
  void ClampBoxToBed(int* x, int* y) const;
  // ==== end of region types, probabilities, clusters and composites ====

  // ==== Classification phase and background finder (ScanBedClassification.cpp,
  // ScanBedBackgroundFinder.cpp, ScanBedComposites.cpp) ====
  // PerformClassification (declared with the driver) forms the composites,
  // clears every region's twelve probabilities, runs the finders in their
  // fixed order (the composite and cluster steps skipped while
  // `retuningRegionClustering` is set) and ends by normalising each
  // region's twelve values; the first step to fail ends it with -1, the
  // probabilities left as that step found them.

  // Composite regions formed before the finders run. Returns 0 or -1.
  int Composites();
  // The last finder: every background region scored as a plain, photo-like
  // or drawing-like background; a background filling its rotated box and
  // holding other regions made one PHOTO or DRAWING region; a background
  // and the regions growing out from it absorbed as one PHOTO, DRAWING or
  // BACKGROUND region; a lone region whose strongest type is junk made a
  // background. The absorbed regions leave the list. Only the scoring runs
  // for an empty bed, no resolution or a depth other than 8 or 24. Returns
  // 0, or -1 when memory runs out or a step fails.
  int FindBackground();
  // Finders with nothing to find or choose. Each returns 0.
  int FindBusinessGraphic();
  int SelectAnalysisMode();
  // ==== end of the classification phase and background finder ====
  // ==== Solid and non-solid clustered primitives (ScanBedSolidClusters.cpp,
  // ScanBedNonsolidClusters.cpp) ====
  // Both steps work on `regionPrimitives` as generation left it
  // (`backgroundPrimitiveIndex` leading backgrounds), merge the primitives
  // that belong to one object and remove the merged ones; the count of
  // leading backgrounds never exceeds `regionPrimitiveCount` afterwards.
  // Both return 0, or -1 when memory runs out or a step they call fails.

  // Traced backgrounds absorb the solid pieces overlapping them on their
  // own background and become solid outlining primitives; then every solid
  // primitive with a detailed outline gathers what touches it and is judged
  // part of it. Nothing for fewer than two primitives.
  int GenerateSolidClusteredRegions();
  // Text-like primitives grouped into text rows and built into one block
  // primitive per cluster (specks taken in, affecting objects cut out,
  // slight overlaps settled, squared off where nothing is in the way).
  int GenerateNonsolidClusteredRegions();
  // Whether the ink (`dataLabel`) of a width x height pad over primitive
  // `index`'s box is too sparse for text. -1 when memory runs out or a blob
  // cannot be traced.
  int DetermineIfNonsolidIsMasqueradingAsText(unsigned char* pad, int width, int height, int index,
                                              int meanResolution, bool& masquerading);
  // The primitive's outline, box, segments and size from the `dataLabel`
  // region of the bed-sized pad found from row `startRow` on; an outline of
  // 4 or fewer vertices keeps no vertex arrays and covers nothing (size 0).
  int RebuildRegionPrimitiveFromScratchpad(RegionPrimitive* primitive, unsigned char* pad, int startRow);
  // The primitive's segments and size from its outline; an outline of 4 or
  // fewer vertices, or one crossing no row, covers nothing.
  int StoreRegionPrimitiveOutlineSegments(RegionPrimitive* primitive);
  // ==== end of the clustered primitives ====

  // ==== Table headers, junk, text rectangles and text titles ====
  // (ScanBedTableHeaders.cpp, ScanBedJunkByAssociation.cpp,
  // ScanBedJunkRegions.cpp, ScanBedTextRectangles.cpp,
  // ScanBedTextTitles.cpp; the first four are declared with the closing
  // steps above.) Shaping steps of the regionalization; every one passes
  // over a region with an empty box, four vertices or fewer, no segments or
  // a background outside the list, and returns 0, or -1 when memory runs
  // out or a step it calls fails (what it changed before stays).
  //
  // MergeAssociatedTableHeadersWithTables: a table takes in the one text
  // line or thin drawn line that touches it on its background and in its
  // orientation, and then its skew-aligned rectangle unless that covers
  // another visible region; the header is removed.
  // DetermineJunkRegionsViaAssociationWithLargerRegions: specks touching a
  // table's frame, and small regions lying mostly on a larger region (on a
  // table also half on it, or a sliver along it), become JUNK.
  // HandleJunkRegions: junk is hidden, and removed unless it lies on a root
  // background (what lay on it then lies on the junk's own background).
  // RectangularizeAppropriateTextRegions: a text region takes its rotated
  // bounding rectangle when that takes in only text it nearly covers with a
  // line measure fitting the fill; those are removed.
  // FitTextRegionsToTheirInk: a text region is the rectangle, at its skew,
  // of its ink (its pixels darker than the bed's threshold); an outline
  // that is no rectangle is clipped to that rectangle.

  // Single-line regions of one title line become one TEXT region of one
  // line at the first member's index; the other members are removed.
  // Nothing for an empty bed or list.
  int ClusterProbableTextTitles();
  // Forms the title blocks from the line structure of every region (peak
  // counts, widths, the start of its range and its line count along rows
  // (v) and columns (u)); members of a block get its number in `blockId`
  // and the first takes the block's outline. Nothing for one region.
  int AssignScanBedRegionsToValidTitleBlocks(bool* eligible, int* blockId, int* maxRowWidth, int* minRowWidth,
                                             double* meanRowWidth, int* nRowPeaks, double* vMin, int* maxColumnWidth,
                                             int* minColumnWidth, double* meanColumnWidth, int* nColumnPeaks,
                                             double* uMin, int** rowStarts, int** rowEnds, int** columnStarts,
                                             int** columnEnds, int* nColumns, int* nRows);
  // 0 for eligible regions sharing pixels, else the sum of the box gaps
  // along x and y, each at least 1; other entries are left.
  int DetermineDistancesBetweenBelongingScanBedRegions(int** distance, bool* eligible);
  // Entries flagged 2 wholly outside the range of those flagged 1 become 0.
  int CleanUpInViewNonlegitRegionsBeyondLegitRange(int* flags, double* position, int* length, int n);
  // The gap below which flagged regions of a line (`regionCount` entries)
  // belong together: from the histogram of their nearest gaps, else 1.23
  // times the height.
  int DetermineOptimalGapForPutativeTitles(int* flags, double* position, int* length, double height, int& gap);
  // Whether the members' pieces along the line score as a real title.
  int DetermineIfLegitimateTextTitle(bool* members, int* nCrossPeaks, int* height, double* position, int** starts,
                                     int** ends, int* nPieces, bool& legitimate, int gap, int length);
  // ==== end of table headers, junk, text rectangles and text titles ====
  // ==== Region solidity (ScanBedRegionSolidity.cpp) ====
  // Whether regions[region] is solid, from the gray plane under its outline
  // (the box of its vertices, not the stored box): pixels above a bright
  // threshold (the foot of the clear bright peak of its histogram, at least
  // 216) are paper, the rest dark. Solid is a dark majority; or, over a
  // quarter dark, long dark runs; or, for a box of half an inch each way,
  // enough dark area left once thin runs go, or dark pixels spread evenly
  // over rows and columns; a region narrower than half an inch must be two
  // thirds dark. Returns 0 with `solid` false for a depth other than 8 or
  // 24, an index outside the list, fewer than 4 vertices or an empty box;
  // outline pixels off the bed count as outside the region, a resolution
  // of 0 skips the rules that scale by it. -1 when memory runs out or the
  // outline gives fewer than 2 crossings (`solid` false).
  int AnalysisDetermineIfRegionIsSolid(int region, bool& solid);
  // ==== end of region solidity ====

  // ==== Text over images (ScanBedTextOverImages.cpp) ====
  // Text printed over PHOTO regions and colour DRAWING regions
  // (`blackAndWhite` 0): each image's clipped box is cut into the gray bands
  // of its own thresholds, a band's pixels are smeared into blobs, and a
  // blob whose strokes, gaps and interior, projection profile and figure of
  // merit look like text lines becomes a `foregroundTextRegions` entry lying
  // on the image (`parentIndex`, an index in `regions`). Overlapping entries
  // merge (pixel union, wider gray range); TEXT regions lying on an image or
  // background clear of the bed's edges are added. At most 500 entries;
  // slots beyond the count are null. `attempted` is false and nothing is
  // made for a depth other than 8 or 24, fewer than 2 thresholds or no
  // regions; `done` is true once the list is complete. -1 when memory runs
  // out or a blob or merged outline cannot be traced (the list keeps the
  // entries made so far).
  int AnalysisDefineTextRegionsOverImages(bool& done, bool& attempted);
  // Over the blob's segments on the W x H maps of one image: stroke pixels
  // (smeared and band), gap pixels (smeared only) and interior pixels (see
  // CreateNeighborMap), the gray deviations of each from the gray copy and
  // the stroke and interior counts. All 0 for an empty map or a depth other
  // than 8 or 24. -1 when memory runs out.
  int DetermineForegroundAndBackgroundStatisticsOfForegroundTextRegion(
      ForegroundTextRegion* blob, int bandLow, int bandHigh, unsigned char* smearedBandMap, unsigned char* bandMap,
      unsigned char* grayCopy, int W, int H, double& strokeDeviation, double& interiorDeviation,
      double& gapDeviation, int& strokeCount, int& interiorCount);
  // Marks in `map` the blob's stroke pixels away from their segment's ends
  // and the map's first and last rows whose left and right neighbours are
  // in the band and whose upper and lower ones are strokes. Returns 0.
  int CreateNeighborMap(ForegroundTextRegion* blob, unsigned char* map, int W, int H, unsigned char* smearedBandMap,
                        unsigned char* bandMap, unsigned char* grayCopy, int bandLow, int bandHigh);
  // The profile of the box x0 ... x1 - 1, y0 ... y1 - 1 of the maps along
  // lines of the image's skew (taken as the slope) and orientation: the
  // region map's pixels per line and the band's among them. When its peaks
  // are coherent: the line count and the pitch (mean peak width) in
  // hundredths of an inch, else all three 0. Untouched for an empty map,
  // an image index outside the list or no lines. -1 when memory runs out.
  int DetermineProjectionProfileStatisticsForTextOverImage(int regionIndex, unsigned char* regionMap,
                                                           unsigned char* bandMap, int W, int H, int x0, int x1,
                                                           int y0, int y1, bool& coherent, int& lineCount,
                                                           int& pitch);
  // How much a candidate looks like text: the adjusted interior share
  // weighed by the interior share of the blob, the interior-to-stroke gray
  // deviation, pitch and line count, the band's share of the histogram, the
  // blob's shape across its lines and its share of the image. Returns 0.
  int GenerateForegroundTextRegionFigureOfMerit(double adjustedInteriorShare, int pitch, int lineCount,
                                                double interiorDeviation, double strokeDeviation, int interiorCount,
                                                int bandLow, int bandHigh, int* histogram, int bins,
                                                bool linesAreRows, int W, int H, int blobPixels, double& merit,
                                                int regionIndex);
  // ==== end of text over images ====
  // ==== Full-bed threshold and text-document skew ====
  // (ScanBedFullBedThreshold.cpp, ScanBedDocumentSkew.cpp.) Operations over
  // the whole bed, outside the zoning; nothing in the analysis calls the
  // skew. Blob sets hold 250 blobs.

  // One gray threshold for the bed (208 when none is found, and at once for
  // a depth other than 8 or 24); builds `grayHistogram` when it is missing.
  // 0, or -1 when memory runs out.
  int PerformFullScanBedThresholding(unsigned char& threshold);
  // The minimum-error threshold of `grayHistogram` moved down the rising
  // flank of the largest light peak.
  int FullScanBedThresholding(unsigned char& threshold);
  // Centred moving mean over 2·window + 1 entries (narrower at the ends);
  // the int form rounds half up. Returns 0.
  int FullScanBedThresholdingHistogramSmoothing(double* out, double* in, int n, int window);
  int FullScanBedThresholdingHistogramSmoothing(int* out, int* in, int n, int window);
  // The largest peak [low, high) in the densest window of 3/16 of the bins
  // starting at or after firstBin, and its share of the histogram.
  int FullScanBedThresholdingSingleLargestPeakInHistogram(double* h, int n, int firstBin, int& low, int& high,
                                                          double& share);
  // The starting threshold from the largest peak at or after bin 64.
  int FullScanBedThresholdingInitialThresholdValue(double* h, int n, int& threshold);
  // Keeps only the pixels under a smeared blob (characters smeared into
  // words) of more than one pixel each way and at most one square inch.
  int ClearScratchpadOfNonLegitimateRegions(unsigned char* pad, int width, int height);
  // Keeps only the small blobs when their sizes form a bump well apart from
  // the rest (characters beside larger marks).
  int ClearScratchpadOfSmallRegionsIfAppropriate(unsigned char* pad, int width, int height);
  // Skew from the centroid pairs of blobs 0 ... 249 (fewer when the pad has
  // fewer; nothing below 20 blobs); blobCount is every blob of the pad.
  int FindSkewEstimateForFirstMIN_NREGSBlobs(unsigned char* pad, int width, int height, double& skew, bool& found,
                                             int& blobCount);
  // The same from blobs 250 ... 499; -1 for a pad of fewer than 500 blobs.
  int FindSkewEstimateForSecondMIN_NREGSBlobs(unsigned char* pad, int width, int height, double& skew, bool& found);
  // The skew of a page of text on the bed, limited by what its blob count
  // supports; completed is false when the gray plane is missing or does not
  // match the bed.
  int AnalysisDetermineScanbedSkewTextDocument(bool& completed, bool& grayPlaneAvailable, double& skew);
  // ==== end of full-bed threshold and text-document skew ====

  // ==== Upside-down pages and large text (ScanBedUpsideDown.cpp) ====
  // Run after the regions are typed; nothing in the analysis calls it. The
  // TEXT regions are profiled line by line along `documentSkew`; a region
  // whose text lines are all tall becomes DRAWING, and a vote over all text
  // lines may turn `pageOrientation` 0 to 180 or 90 to 270: more ink below
  // the lines' cores (their lower rows, or for lines down the page their
  // right columns) than above them means the type stands on its head. 0;
  // -16 when the mean resolution is below 15; -14 when a TEXT box yields no
  // projection line; -1 when memory runs out. Nothing changes unless it
  // returns 0.
  int DetermineIfUpsideDownAndFindLargeText();
  // The smallest black share over the middle third of lines first ... last
  // (both included) against the largest over them all; 0 without a middle
  // third or ink. The two names give the same value.
  static float ProgenyMinRatioOfPctBlackPixelsMiddleThird(SBPROJECTION_LINE_PROGENY* lines, int first, int last);
  static float MinRatioOfPctBlackPixelsMiddleThirdTitle(SBPROJECTION_LINE_PROGENY* lines, int first, int last);
  // ==== end of upside-down pages and large text ====
  // ==== Forced presentations, bed checks and clicked-region merging ====
  // (ScanBedForcedModes.cpp, ScanBedBedChecks.cpp, ScanBedClickedRegion.cpp.)
  // Entries a host calls on an analysed bed; nothing in the analysis calls
  // them. Each returns 0 with nothing changed (outputs at their defaults)
  // for no regions, an empty bed, no gray plane or a depth other than 8 or
  // 24; else 0, or -1 when memory runs out or a step fails.

  // Overlapping visible regions merge into axis-aligned rectangles (a merged
  // one becomes a composite of its leading kind: photo, drawing, table,
  // text, else junk); then every outline becomes its box. The absorbed
  // regions are removed.
  int AnalysisForceZudevoduvRegions();
  // The list becomes two regions: the page (BACKGROUND) and one content
  // rectangle (DRAWING) grown from the content's box over what regions
  // cover. With one region the content copies it.
  int AnalysisForceRectangularPageRegion();
  // The rectangles above, every region but text, photo and background (and
  // bilevel black-and-white ones) made a photo composite.
  int AnalysisForceZudevoduvTextAndGrayRegions();
  // The page above with a PHOTO content region.
  int AnalysisForceGrayRectangularPageRegion();
  // Every region black-and-white; photos and graphics become drawings.
  int AnalysisForceBlackAndWhiteRegions();

  // Whether the gray image crowds into a narrow band of values. The bed's
  // `grayHistogram` and `smoothedGrayHistogram` are freed, built afresh for
  // the test and freed again: both are absent afterwards. 0, or -1 when
  // they cannot be had.
  int AnalysisTestForUnderexposedScanbed(bool& underexposed);
  // The decision from a 256-bin smoothed histogram.
  static bool SmoothedHistogramIsUnderexposed(const int* smoothed);
  // The four square patches of an MTF test pattern (two columns of two in a
  // strip about four inches wide): when found, four PHOTO regions are
  // appended (found, 4, the index of the first, the new count). -1 also when
  // a traced patch has fewer than 5 vertices (the list then as it was).
  int AnalysisDetermineMTFRegionsForTestPatternScanbed(bool& found, int& added, int& firstAdded, int& count);
  // The patch class of a box of the given inches: 1 square patch, 2 tall
  // patch, 3 pattern strip, 0 none.
  static int MTFTestPatternPatchClass(double widthInches, double heightInches);
  // Grows the selection from `seed` by the regions above, below and beside
  // it until it is a strip of the given bounds (inches, square inches).
  int ClusterPossibleMTFTestPatternRegions(int seed, bool* selected, double minHeight, double minWidth,
                                           double maxWidth, double minArea, double maxArea, bool& ok);
  // Selects the regions lying on the rectangle around the selection.
  int AddOtherPossibleMTFTestPatternRegions(bool* selected);

  // The clicked-region mode of AnalysisTuneRegionClustering is
  // MergeClickedRegionWithNeighbours (declared with the tuning): region
  // `index` is merged with its similar neighbours into a new region appended
  // last, classified and regionalized on its own; what it took in is
  // hidden. `retuningRegionClustering` holds its entry value on every exit,
  // a failure or a cancel leaves every region in the list, and `done` is set
  // unless -1.
  // ==== end of forced presentations, bed checks and clicked-region merging ====
  // ==== Whitespace borders (ScanBedWhitespaceBorders.cpp) ====
  // The last shaping step: every TABLE, TEXT of at most one line and
  // black-and-white DRAWING is widened by about 0.03 inch (at least one
  // pixel) as far as no visible region other than a background, junk or a
  // region lying on it is in the way, and gets new histograms. An upright
  // rectangle takes the widened box; a skewed one is rebuilt from its own
  // extents without a margin; any other outline, or a rectangle meeting a
  // neighbour, is smeared and fattened by one pixel in a scratchpad with
  // the neighbours cut out, and keeps its shape when that splits. 0, or -1
  // when memory runs out or an outline comes out degenerate (earlier
  // regions keep their new shapes).
  int ExpandAppropriateRegionsToCreateWhitespaceBorders();
  // ==== end of whitespace borders ====

  // ==== Rationalizable text composites and text blocks split at their gaps ====
  // (ScanBedRationalizableText.cpp, ScanBedTextBlocks.cpp.) Shaping steps of
  // the regionalization; each returns 0, or -1 when memory runs out, a step
  // it calls fails or a rebuilt outline is degenerate (what it changed
  // before stays).

  // Every visible TEXT seed gathers the regions meeting its convexed
  // outline; when their line measures agree and they are not separate
  // columns, the seed becomes one region over them all with the type and
  // attributes of the largest, and the others are removed. Nothing for an
  // empty list.
  int FindAndCreateRationalizableTextComposites();
  // The set grown around `seed` among list[0 ... n - 1]: member[k] becomes 1
  // for each region taken in (the caller clears the flags) and `count` the
  // set's size, 0 for an unusable seed. -1 when memory runs out or the
  // seed's convexed outline gives at most one crossing.
  int DetermineSetOfNonBackgroundNonJunkRegionsInCurrentComposite(int32_t* member, int seed, ScanBedRegion** list,
                                                                  int n, int& count);

  // Visible TEXT and TABLE blocks of at most five vertices are profiled
  // along their lines; a block whose line peaks show breaks (wide gaps,
  // pitch jumps, rules) is split at them into TEXT pieces and DRAWING rule
  // pieces appended to the list, and a TABLE block without breaks gets TEXT
  // as its most probable type. A block with an empty clipped box or no
  // profile lines is passed over.
  int ReconsiderRectangularTextBlocksBasedOnTheirGaps();
  // Cleans the peaks of a profile in place: faint peaks go, overlapping and
  // contentful gaps merge, ends are trimmed to the strong lines. `first` and
  // `last` are the lines' first and last ink positions.
  int RedefinePeaksInProjectionArray(PROJECTION_LINE* lines, int nlines, int& npeaks, int* starts, int* ends,
                                     int* first, int* last);
  // Types each peak TEXT or DRAWING (a rule, breaking both its sides) and
  // sets the break flags of the gaps (npeaks - 1 of them) from jumps in gap
  // and pitch. Returns 0.
  int AssignRegionTypesAndBreaksToProjectionPeaks(PROJECTION_LINE* lines, int nlines, int npeaks, int* starts,
                                                  int* ends, SCANBED_REGION_TYPE* types, int* widths, int* gaps,
                                                  int* pitches, bool* breaks);
  // Replaces region `index` by one rectangle per group of peaks between
  // breaks, cut in the emptiest middle of each gap, appended after the
  // remaining regions. Nothing for a region without rotated extent.
  int FormMultipleRegionsFromSingleTextRectangularRegion(int index, PROJECTION_LINE* lines, int nlines, int npeaks,
                                                         int* starts, int* ends, bool* breaks, int orientation,
                                                         SCANBED_REGION_TYPE* types);
  // The dominance step of FormCompositeRegionFromASingleRegion on a record:
  // `type` just the most probable, the eleven normalised (a type outside
  // 0 ... 10 only normalises). Returns 0, or -1 for a null region.
  int EnsureRegionTyping(ScanBedRegion* region, double margin, SCANBED_REGION_TYPE type);
  // ==== end of rationalizable text composites and text blocks ====
  // ==== Composite text regions (ScanBedTextComposites.cpp,
  // ScanBedTextOutlines.cpp) ====
  // The first shaping step of the regionalization. Every visible TEXT region
  // of the list as it stands at the start is a seed: the smaller regions
  // over its convexed outline, else over its rotated bounding rectangle
  // (all of them TEXT, at a like line height and direction), else the text
  // lines directly above and below it on its background at a fitting gap,
  // are gathered with it into one composite: their pixels convex-smeared,
  // other regions in the way cut out, the outline traced. The composite is
  // appended visible as TEXT and the gathered regions are hidden, owned by
  // it. A region that would split the composite abandons it, the list left
  // as it was. Then outlining text frames swallow the little they frame,
  // text regions covered by another text region are folded into it, and
  // visible text regions take a rectangular outline where that covers
  // nothing that matters. Composites made during the step are no seeds but
  // can be gathered. Returns 0, or -1 when memory runs out, a called
  // operation fails, a union box is empty, an outline traces to 4 vertices
  // or fewer or gives at most one crossing; a failure while a composite is
  // formed leaves the list as it was before that seed.
  int CreateAppropriateCompositeTextRegions();
  // Forms the composite of seed `seed` from the regions marked in `chosen`
  // (one entry per region, the seed marked); background indices count as
  // valid below `consideredCount`. `formed` tells whether it was appended.
  // Returns 0 (formed or abandoned, the list then unchanged) or -1 (the list
  // unchanged).
  int FormCompositeTextRegion(int seed, int* chosen, int consideredCount, bool& formed);
  // Every outlining TEXT region framing, directly or through up to ten
  // links of backgrounds, only regions that are mostly small text (no large
  // non-text region, less than half its own size) becomes a filled text
  // region and the framed regions are removed. Returns 0 or -1.
  int HandleOutliningTextRegions();
  // Every visible TEXT region whose pixels another visible TEXT region
  // covers wholly is removed; a non-outlining cover is traced again over
  // both. Returns 0 or -1.
  int RemoveCoveredTextRegions();
  // Every visible TEXT region whose outline is not five vertices takes its
  // skew-aligned bounding rectangle (clamped into the bed) unless that
  // meets a visible region other than junk, a background or a region lying
  // on it. Returns 0 or -1.
  int ApplyRectangularTextOutlines();
  // ==== end of composite text regions ====
  // ==== Region-specific variables, page background and presentation
  // (ScanBedRegionVariables.cpp, ScanBedPhotoHistograms.cpp,
  // ScanBedPageBackground.cpp, ScanBedPresentation.cpp) ====
  // A background region is a visible BACKGROUND region; a surface region is
  // one whose `isBackground` or `isOutlining` is 1. Links outside the list
  // name no region. Each returns 0, or -1 when memory or a step it calls
  // fails (what it changed before stays, except where it says otherwise).
  //
  // AssignRegionSpecificVariables (declared with the regionalization): the
  // indices (`sourceIndex`), the background tree, the Z-orders, the page
  // mark, colour, missing histograms, the black-and-white reassessment and
  // the clean photo histograms, in that order.
  // RecreateHistogramsForPhotos (declared with the closing steps): every
  // PHOTO region and colour DRAWING that is not a rule gets histograms of
  // the middle nine tenths of its rows and of each segment on them.

  // The one self-rooted background (else the full-page background, the
  // largest and last of several; else the largest and first background)
  // becomes the background of every background without a valid one of its
  // own. Nothing without a background.
  int AssignBackgroundRegionsToBackgrounds();
  // `zOrder`: 0 for a self-rooted surface (every surface when none is, every
  // region when there is no surface), one more than the region it lies on
  // for the others, content before surfaces; 0 where no chain reaches a root.
  int AssignZOrdersToRegions();
  // Clears `blackAndWhite` on every BACKGROUND region and sets it to 1 on the
  // first BACKGROUND of Z-order 0 that every other non-junk region lies on
  // (through the tree) or overlaps.
  int AssignEPAGE();
  // Bilevel regions become black-and-white when two histogram peaks hold
  // them; the others when little of them is foreground and two peaks (or
  // thin strokes over a sparse box) hold them, a PHOTO then becoming a
  // DRAWING. BACKGROUND regions and rules keep their marks. Nothing for a
  // resolution of 0.
  int ReassessDrawingRegionModalities();
  // Makes region 0 the page: a BACKGROUND marked 1 that covers all visible
  // content, built as the page rectangle when there is no visible
  // background, else the largest background, grown over the content (or
  // made the page rectangle when the smeared content falls apart) unless it
  // encloses everything already. The links follow the regions, and the
  // backgrounds lying on anything but a background or frame are re-rooted on
  // the page. Nothing for fewer than two regions. On -1 the list, the
  // regions and their links are as they were.
  int CreateEPAGERepresentation();
  // What the image finder reads after the analysis: with `dissolveFrames`
  // frames are folded into their contents or typed TEXT or TABLE, with
  // `makePage` region 0 becomes the page, with `separateBackgrounds` empty
  // backgrounds are hidden and backgrounds of another gray band than the
  // one they lie on become photos, and touching and overlapping regions
  // merge; TABLE and DRAWING regions are then mapped onto the types `mask`
  // enables. `done` is set at once, `altered` false, when the analysis did
  // not reach regionalization or the mask lacks PHOTO; `done` stays false
  // on -1.
  int AnalysisAlterRegionPresentationAfterZoning(unsigned int mask, bool& done, bool& altered, bool makePage,
                                                 bool dissolveFrames, bool separateBackgrounds);
  // Text trimmed off the photos it touches, drawings grown over the marks
  // touching them, and overlapping regions merged into the larger. Nothing
  // for an empty bed.
  int MergeApposingAndOverlappingRegions();
  // ==== end of region-specific variables, page background and presentation ====
  // ==== Photo rectangles and rules (ScanBedPhotoShaping.cpp, ScanBedRules.cpp) ====
  // Shaping steps of the regionalization. Regions with an empty box, fewer
  // than five vertices or no segments are passed over; a background index
  // outside the list is never followed.

  // Drawings that fill at least 60 % of their rotated box, and photos that
  // with the regions inside it cover it well (or whose uncovered part
  // differs in colour from their background), take that box when it touches
  // no other region; the regions inside an accepted photo are removed, a
  // text region of three lines or more stays hidden as part of it. Then
  // clusters that are essentially photo become one PHOTO composite each.
  // A drawing or photo that is not a skewed rectangle ends with skew 0.
  // Returns 0, or -1 when memory runs out or a called step fails (what was
  // changed before stays).
  int RectangularizeAppropriatePhotoRegions();
  // Whether the part of the rectangle (segments rectRowEnds, rectXValues;
  // box xMin ... yMax, the union of the region's box and the rectangle's)
  // that no region covers differs in gray (and colour) from the visible
  // part of the region's background. yes is false for missing segments, a
  // depth other than 8 or 24, a box that is empty or leaves the bed, or a
  // background outside the list. The polygon is not read. Returns 0, or -1
  // when memory runs out.
  int DeterminePhotoRectangularizabilityBasedOnColor(int region, int xMin, int xMax, int yMin, int yMax, int* rectXs,
                                                     int* rectYs, int rectCount, int* rectRowEnds, int* rectXValues,
                                                     bool& yes);
  // Adds the gray (and for 24 bits red, green and blue) values of the bed
  // pixels under the window pad's `dataLabel` pixels to the histograms;
  // total = the sum of the first nbins gray entries. Nothing, not even the
  // total, for a depth other than 8 or 24 or a window that is empty or
  // leaves the bed. Returns 0.
  int ComputeHistogramsForOffsetScratchpadPixels(unsigned char* scratchpad, int xOffset, int yOffset, int width,
                                                 int height, int nbins, int* gray, int* red, int* green, int* blue,
                                                 int& total);
  // The colour test's verdict from the summed grades (0 ... 3 per channel)
  // of the mean, median and mode differences.
  static bool PhotoColourGradesDiffer(int meanGrades, int medianGrades, int modeGrades);

  // Thin uniform line regions (bilevel, at most one text line) become
  // rules: each is stretched along its skew across the bed between the
  // nearest obstacles and merged with the thin pieces lying on that band
  // (they are hidden), made DRAWING where drawing is enabled and it is not
  // small junk, and marked `blackAndWhite` 2, `hidden` 0. Returns 0, or -1
  // when memory runs out, a called step fails or a band gives fewer than
  // two crossings.
  int HandleHorizontalAndVerticalRules();
  // The mean of |nblackpixels[j] - nblackpixels[j - 1]| over j = 1 ... n - 1;
  // 0.0 when n < 2. Returns 0.
  int CalculateMeanBlackPixelDifferenceInProjectionArray(PROJECTION_LINE* lines, int n, double& mean);
  // The box [xlo, xhi) x [ylo, yhi) of the pixels both regions cover and
  // their count; no overlap for no shared rows or a right bound below 1.
  // Returns 0, or -1 when the counters cannot be had.
  int FindLimitsOfScanLineSegmentedRegionsOverlap(int* rowEndsA, int* xValuesA, int xMinA, int xMaxA, int yMinA,
                                                  int yMaxA, int* rowEndsB, int* xValuesB, int xMinB, int xMaxB,
                                                  int yMinB, int yMaxB, bool& overlap, int& count, int& xlo, int& xhi,
                                                  int& ylo, int& yhi);
  // ==== end of photo rectangles and rules ====

  // ==== Colour detection (ScanBedColorDetection.cpp, ScanBedColorSubregions.cpp,
  // ScanBedColorPixelTests.cpp; the driver, ColorDetectionAndAssignment, is
  // declared with the closing steps above) ====
  // Only 24-bit beds with their colour planes are examined. The driver
  // gives every region with `colorMeasure` below 1 the whole-region
  // statistics and `colorMeasure` 1; regions at 1 not yet coloured get the
  // tests below in turn; then an outlier pass (mean differences more than
  // 20 from the average of the other gray regions) and a containment pass
  // colour more. A region without segments is empty; with a resolution
  // below 1 every size test counts a region as too small. Each test returns
  // 0 (also when its preconditions fail, leaving the region as it was) or
  // -1 when memory runs out or a step it calls fails.

  // The region's box cut into a grid of cells of about equal pixel count;
  // a strong cell, two colour cells or cells far apart colour it. Nothing
  // under half a square inch or for fewer than 2 cells.
  int DetermineColorFromSubregions(int region);
  // `count` column breaks relative to xMin, each where the running pixel
  // count reaches another 1 / (count + 1) of the region, never decreasing.
  // Nothing unless 1 ≤ count < box width and the quota is at least 1.
  int FindXBreaksFromScanLineSegments(int region, int count, int* breaks);
  // The same for the rows (relative to yMin) of each of the xCount + 1
  // column strips the breaks bound; breaks[strip] gets `count` breaks.
  int FindYBreaksFromScanLineSegments(int region, int count, int** breaks, int xCount, int* xBreaks);
  // Whether the region's pixels outside the gray band (difference bins
  // lo ... hi - 1) form blobs large or far enough for colour; `outsideShare`
  // sets the bar for the share they cover. Nothing under a quarter square
  // inch or for a box that leaves the bed.
  int DetermineHighlyColoredRegionStatistics(int region, bool& colored, double outsideShare, int lo, int hi, int size);
  // The three-way colour test over the region's pixels that lie off its
  // background's threshold band (at least 50 of them), with the channel
  // means of the whole region. Needs a background in the list.
  int DetermineBackgroundLessColor(int region, bool& colored);
  // Whether blobs of pixels far from the region's modal channel differences
  // are large enough for colour.
  int DetermineColorBasedOnSubtractiveScratchpadDifferentials(int region, bool& colored);
  // ==== end of colour detection ====
  // ==== Composites, their representatives and the nested re-analysis ====
  // (ScanBedComposites.cpp, ScanBedCompositeRepresentatives.cpp,
  // ScanBedTuning.cpp.) Composites (declared with the classification
  // phase) settles every outlining and background region with the regions
  // lying on it: dissolved into it, kept as a composite whose own segments
  // become a representative (after a re-analysis of its box, when its
  // members are few and small), or, for a background dominated by one
  // member, converted into a composite that absorbs them.

  // Members of region `composite`: every other region lying on it, and
  // every region lying on a background (index 1 or more) that lies on it or
  // inside it. marks[j] becomes 1 for each (the composite itself is left);
  // `directPixels` sums the sizes of those lying on it directly. Returns 0.
  int MarkMembersOfComposite(int composite, int32_t* marks, int& memberCount, double& directPixels);
  // The composite's segments become its pixels less its members' (text
  // form), or less its members' and the pixels of the members' gray range
  // (the band bandLow ... bandHigh - 1 and the peak peakLow ... peakHigh -
  // 1 together) that touch them along a row or column, with the first and
  // last pixel of every row and column run kept (general form). A
  // composite left without pixels keeps its segments. 0, or -1 when memory
  // runs out (the segments stay as they were); nothing for an index outside
  // the list, fewer than two regions or an empty box.
  int FormTextScanLineSegmentRepresentativeOfComposite(int composite);
  int FormScanLineSegmentRepresentativeOfComposite(int composite, int bandLow, int bandHigh, int peakLow, int peakHigh);
  // Runs of `growing` in the width × height pad over bed window (xOffset,
  // yOffset) grow along rows and then columns into `into` pixels whose gray
  // lies in grayLow ... grayHigh. Nothing for a window leaving the bed, an
  // empty pad, a null pointer or grayLow ≥ grayHigh. Returns 0.
  int ExpandOverlappingRegionsWithinTheComposite(unsigned char* pad, int width, int height, unsigned char into,
                                                 unsigned char growing, unsigned char grayLow, unsigned char grayHigh,
                                                 int xOffset, int yOffset, unsigned char* gray);
  // The first and last pixel of every row run and then every column run of
  // non-clear pixels get `label`. Returns 0.
  int EnsureCompositeOutlinesAreCohesive(unsigned char* pad, int width, int height, unsigned char label);
  // The runs of `label` along the rows of the pad. Returns 0.
  int CountScanLineSegmentsScratchpad(unsigned char* pad, int width, int height, unsigned char label, int& count);
  // The first `limit` runs of `label`, row by row, as (start, end) pairs in
  // xValues, with running x-value counts per row in rowCounts (height
  // entries) and their pixels in `size`. Returns 0.
  int CreateScanLineSegmentsScratchpad(unsigned char* pad, int width, int height, unsigned char label, int limit,
                                       int* xValues, int* rowCounts, int& size);
  // Re-examines region `index` after the phase the mode needs (`mask` goes
  // to regionTypeMask; `proceed` false does nothing and is set false before
  // that phase): re-analysis (`clickedRegion` false) cuts the region's box
  // out and analyses it again in a nested analysis whose regions come back
  // as the region's children, the region hidden; the clicked-region mode
  // merges the region with its neighbours. `done` is true whenever the call
  // ran to an end; it stays false for a missing gray plane or an empty box.
  // The last argument has no effect. 0, or -1 when memory runs out or a
  // step fails.
  int AnalysisTuneRegionClustering(unsigned int mask, bool& done, bool& proceed, int index, bool clickedRegion,
                                   bool unused);
  // The two modes, entered with a region of the list with a box. On
  // failure of the re-analysis the region list is as it was.
  int ReanalyseRegionInNestedAnalysis(int index, bool& done);
  int MergeClickedRegionWithNeighbours(int index, bool& done);
  // ==== end of composites and the nested re-analysis ====

 private:
  void ReleasePlanes();
  // Steps 1 to 5 of the peak count; onPeak(start, end) for each counted peak.
  template <typename OnPeak>
  int WalkProjectionPeaks(PROJECTION_LINE* lines, int n, bool textMode, OnPeak&& onPeak);
  template <typename Record, typename IsOther>
  int BuildProjectionScratchpad(Record* r, int index, Record** list, int count, bool clearOthers, IsOther&& isOther,
                                unsigned char* pad);
  // 0.5 of the smoothed maximum, or the optimal floor below it.
  int ProfileCeiling(const double* smoothed, int n, int minimumExtent, bool highFloor, double& ceiling);
  // A temporary 5-vertex region around the outline, aligned to its skew.
  int SkewAlignedBox(RegionPrimitive* primitive, ScanBedRegion*& box);
  void ReconcileClusterSkews(const std::vector<int>& clusterOf, const std::vector<int>& depth,
                             std::vector<double>& skew, std::vector<int>& weight);
  // Pass 3 of the primitive skews: edges, then blob pairs, on `pad`.
  int SkewOfNonsolidPrimitive(int index, std::vector<unsigned char>& pad, int minWeight, int& weight);
  // The shared counters of the overlap walks, kept across calls.
  mapkit::CounterRow overlapCounters;
};
