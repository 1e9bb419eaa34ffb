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

#include <cstdint>

#include "Dravik/scanbed/ScanBedRecords.h"

// Reports progress in percent; the callee may set the flag to 1 to stop the
// analysis.
using ScanBedProgressCallback = void (*)(float percent, int32_t* cancel);

class ScanBedAnalysis {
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
  static int RoundedValue(double v);   // halves away from zero
  static int AbsoluteValue(double v);  // the rounded magnitude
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

 private:
  void ReleasePlanes();
};
