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

 private:
  void ReleasePlanes();
};
