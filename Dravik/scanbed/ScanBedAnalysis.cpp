/*
 * Sets up and tears down the analysis object and holds its small progress step. The constructor
 * allocates nothing: pointers start null and counts at zero, so the destructor can run on an
 * object that never received an image. Later phases fill these members, and the destructor gives
 * back the owned arrays and the record lists. FindGraph only reports success.
 */
#include "Dravik/scanbed/ScanBedAnalysis.h"

#include "Dravik/mapkit/AnalysisLists.h"

// In a connectivity byte the high four bits mean solid and the low four mean touched: down is 128
// and 8, right 64 and 4, up 32 and 2, left 16 and 1. An arm mask joins both bits (downArm 136 =
// 128 + 8), a clear mask is 255 less one solid bit (127 = 255 - 128), and an all-but mask is 240
// less one (224 = 240 - 16). The masks are const members, so they can only be set here, and a
// change to one bit must be carried into the masks built from it.
ScanBedAnalysis::ScanBedAnalysis()
    : setDownTouch(8),
      setRightTouch(4),
      setUpTouch(2),
      setLeftTouch(1),
      clearDownSolid(127),
      clearRightSolid(191),
      clearUpSolid(223),
      clearLeftSolid(239),
      downSolid(128),
      rightSolid(64),
      upSolid(32),
      leftSolid(16),
      downTouch(8),
      rightTouch(4),
      upTouch(2),
      leftTouch(1),
      downArm(136),
      rightArm(68),
      upArm(34),
      leftArm(17),
      verticalCrossingLowerExclude(50),
      verticalCrossingUpperExclude(200),
      horizontalCrossingLowerExclude(49),
      horizontalCrossingUpperExclude(196),
      allArmsSolid(240),
      noArms(0),
      allArmsSolidAndTouching(255),
      allButLeftSolid(224),
      allButUpSolid(208),
      allButRightSolid(176),
      allButDownSolid(112),
      clearLabel(0),
      dataLabel(1),
      secondLabel(2),
      thirdLabel(3),
      progressCallback(nullptr),
      progressPercent(0.0f),
      cancelRequested(0),
      status(0),
      rows(0),
      columns(0),
      inputRowBytes(0),
      bitsPerPixel(0),
      xResolution(0),
      yResolution(0),
      inputPixels(nullptr),
      pixelCount(0),
      grayPlane(nullptr),
      hasColorPlanes(0),
      redPlane(nullptr),
      greenPlane(nullptr),
      bluePlane(nullptr),
      thresholdCount(0),
      grayHistogram(nullptr),
      redHistogram(nullptr),
      greenHistogram(nullptr),
      blueHistogram(nullptr),
      smoothedGrayHistogram(nullptr),
      smoothedRedHistogram(nullptr),
      smoothedGreenHistogram(nullptr),
      smoothedBlueHistogram(nullptr),
      grayThresholds(nullptr),
      redThresholds(nullptr),
      greenThresholds(nullptr),
      blueThresholds(nullptr),
      buildColorMaps(1),
      grayThresholdMap(nullptr),
      redThresholdMap(nullptr),
      greenThresholdMap(nullptr),
      blueThresholdMap(nullptr),
      connectivityMapsValid(1),
      foxelWidth(1),
      foxelHeight(1),
      foxelColumns(0),
      foxelRows(0),
      lastFoxelColumnExtent(0),
      lastFoxelRowExtent(0),
      foxelCount(0),
      connectivityLevelCount(0),
      grayConnectivityMaps(nullptr),
      redConnectivityMaps(nullptr),
      greenConnectivityMaps(nullptr),
      blueConnectivityMaps(nullptr),
      foxelRegions(nullptr),
      foxelRegionCount(0),
      cutParameterA(0),
      cutParameterB(0),
      textNeighborhoodValue(0),
      regionPrimitives(nullptr),
      regionPrimitiveCount(0),
      regionPrimitiveCapacity(0),
      backgroundScratchpad(nullptr),
      backgroundPrimitiveIndex(0),
      regions(nullptr),
      regionCount(0),
      minimumXSpacing(0),
      minimumYSpacing(0),
      spacingMargin(0),
      documentSkew(0.0),
      pageOrientation(0),
      regionTypeMask(0),
      analysisLevel(0),
      clusteredRegionCount(0),
      regionClusterIds(nullptr),
      clusterCount(0),
      clustersAssigned(0),
      retuningRegionClustering(0),
      foregroundTextRegions(nullptr),
      foregroundTextRegionCount(0),
      contentXMin(0),
      contentXMax(0),
      contentYMin(0),
      contentYMax(0) {}

ScanBedAnalysis::~ScanBedAnalysis() {
  ReleasePlanes();
  // The loops walk the addresses of the pointer members, so the release call receives the member
  // itself and not a copy. A newly added owned array needs its place in one of these lists or it
  // leaks. inputPixels is absent because that buffer belongs to the caller.
  for (int32_t** h : {&grayHistogram, &redHistogram, &greenHistogram, &blueHistogram, &smoothedGrayHistogram,
                      &smoothedRedHistogram, &smoothedGreenHistogram, &smoothedBlueHistogram})
    ReleaseAnalysisArray(*h);
  for (unsigned char** a : {&grayThresholds, &redThresholds, &greenThresholds, &blueThresholds, &grayThresholdMap,
                            &redThresholdMap, &greenThresholdMap, &blueThresholdMap, &grayConnectivityMaps,
                            &redConnectivityMaps, &greenConnectivityMaps, &blueConnectivityMaps, &backgroundScratchpad})
    ReleaseAnalysisArray(*a);
  ReleaseAnalysisArray(regionClusterIds);
  // The lists own their records as well as the pointer array, so each goes together with its
  // count.
  ReleaseAnalysisList(foxelRegions, foxelRegionCount);
  ReleaseAnalysisList(regionPrimitives, regionPrimitiveCount);
  ReleaseAnalysisList(regions, regionCount);
  ReleaseAnalysisList(foregroundTextRegions, foregroundTextRegionCount);
}

void ScanBedAnalysis::ReleasePlanes() {
  ReleaseAnalysisArray(grayPlane);
  ReleaseAnalysisArray(redPlane);
  ReleaseAnalysisArray(greenPlane);
  ReleaseAnalysisArray(bluePlane);
  // Cleared with the planes, so that the flag does not announce colour planes that are gone. The
  // image size fields keep their old values here.
  hasColorPlanes = 0;
}

void ScanBedAnalysis::SetupProgressCallback(ScanBedProgressCallback callback) {
  progressCallback = callback;
  // A cancel request left from an earlier run would otherwise still be set when the next one
  // starts, so install the callback before running the analysis, not during it.
  cancelRequested = 0;
  progressPercent = 0.0f;
}

int ScanBedAnalysis::FindGraph() { return 0; }
