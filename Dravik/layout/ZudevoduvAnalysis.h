// The layout analysis: one object analyses one scanned image. The caller
// constructs it, hands it the pixels, runs one entry point, reads the
// results out of the public members and destroys it. Every operation returns
// 0 for success and -1 when memory runs out; other negative values are
// named where they occur.
#pragma once

#include <cstdint>

#include "Dravik/layout/PairBinTable.h"
#include "Dravik/layout/RegionRecords.h"
#include "Dravik/mapkit/MapLabels.h"
#include "Dravik/mapkit/ScanLines.h"

// One projection line of a region: the region pixels it crosses, how many of
// them are black, and that share (0 while it crosses none).
struct ZUDEVODUV_PROJ {
  int npixels;
  int nblackpixels;
  double pctblackpixels;
};

class ZudevoduvAnalysis {
 public:
  ZudevoduvAnalysis();
  ~ZudevoduvAnalysis();
  ZudevoduvAnalysis(const ZudevoduvAnalysis&) = delete;
  ZudevoduvAnalysis& operator=(const ZudevoduvAnalysis&) = delete;

  // ---- Input (ZudevoduvAnalysis.cpp) ----

  // Takes the caller's 8-bit gray or 24-bit pixels (rows bitsPerPixel / 8 ×
  // width bytes apart) into owned planes. Null pixels: -1. Another depth, a
  // width or height below 1, or a size that does not fit an int: 0 with
  // nothing stored. A second image replaces the planes of the first.
  int ZudevoduvInternalizeScannerData(int bitsPerPixel, int width, int height, int xResolution, int yResolution,
                                      const unsigned char* pixels);

  // ---- Map and polygon toolkit (ZudevoduvMapToolkit.cpp) ----

  int ZudevoduvCountVerticesInMap(int& startRow, unsigned char* map, int width, int height, int& nVertices);
  int ZudevoduvMakeVerticesFromMap(int startRow, unsigned char* map, int width, int height, int nVertices, int* xs,
                                   int* ys);
  int ZudevoduvCountMapRegions(unsigned char* map, int width, int height, int& count);

  int ZudevoduvNumberOfScanLineSegments(int* rowCounts, int height, int* ys, int nVertices);
  int ZudevoduvXValuesOfScanLineSegments(int* rowRange, int height, int* xs, int* ys, int nVertices, int* xValues,
                                         int total);
  int ZudevoduvSortXValuesOfScanLineSegments(int* rowRange, int height, int* xValues);

  int ZudevoduvCalculateSizeInPixels(int* rowRange, int width, int height, int* xValues, int& size);
  int ZudevoduvScrubRegionFromMap(unsigned char* map, int width, int height, int* rowRange, int* xValues);
  int ZudevoduvCalculateNBlackPixelsWithinScanLineSegments(unsigned char* map, int width, int height, int* rowRange,
                                                           int* xValues, int& count);
  int ZudevoduvFindCentroidOfRegion(int* rowRange, int height, int* xValues, int yFrom, int yTo, double& cx,
                                    double& cy);
  int ZudevoduvWriteToScratchpadFromScanLineSegments(unsigned char* pad, int* rowRange, int* xValues, int padWidth,
                                                     int padHeight, int xOffset, int yOffset, unsigned char label);
  int ZudevoduvWriteBlackPixelsToOffsetScratchpad(unsigned char* pad, int padWidth, int padHeight, int xOffset,
                                                  int yOffset, unsigned char fromLabel, unsigned char toLabel,
                                                  unsigned char* map);
  int ZudevoduvDoScanLineSegmentedRegionsOverlap(int* rowRange1, int* xValues1, int xmin1, int xmax1, int ymin1,
                                                 int ymax1, int* rowRange2, int* xValues2, int xmin2, int xmax2,
                                                 int ymin2, int ymax2, bool& overlap, int& sharedPixels);
  int ZudevoduvCopyVerticesAndScanLinesToPolygonRegion(int* rowRange, int nRows, int* xValues, int nx, int* xs, int* ys,
                                                       int nVertices, int index);
  int ZudevoduvCalculateBBoxFromVertices(int* xs, int* ys, int nVertices, int& xmin, int& xmax, int& ymin, int& ymax);

  int ZudevoduvCanRegionsOverlap(int xmin1, int xmax1, int ymin1, int ymax1, int xmin2, int xmax2, int ymin2,
                                 int ymax2);
  int ZudevoduvWindingNumber(int x, int y, int* xs, int* ys, int nVertices, bool& notOnBoundary);
  int ZudevoduvPointIsInsidePolygon(int x, int y, int* xs, int* ys, int nVertices, bool& inside);
  int ZudevoduvPolygonIsInsidePolygon(int* xs1, int* ys1, int count1, int* xs2, int* ys2, int count2);
  int ZudevoduvOffsetPolygonIsInsidePolygon(int* xs1, int* ys1, int count1, int* xs2, int* ys2, int count2, int dx,
                                            int dy);
  int ZudevoduvCrossProduct(int ax, int ay, int bx, int by);
  int ZudevoduvRoundedValue(double value);

  // ---- Entropy map (ZudevoduvEntropyMap.cpp) ----

  // Activity of every pixel against its diagonal neighbours, 0 ... 178.
  int ZudevoduvFillEntropyMap(unsigned char* map);
  // Chooses a threshold from the activity histogram and turns the map into
  // black (busy) and white (flat) labels.
  int ZudevoduvThresholdEntropyMap(unsigned char* map, unsigned char& threshold);
  int ZudevoduvFind256EntropyMapThreshold(int* histogram, int bins, int& threshold);
  int ZudevoduvGenerateSmoothedHistogram(int* histogram, int* smoothed, int bins, int halfWidth);
  int ZudevoduvFindIndexLastPeakPctDiffInRange(int* histogram, int bins, int from, int to, int& index);
  int ZudevoduvCountPeaksInRange(int* histogram, int bins, int from, int to, int& count);
  int ZudevoduvFindIndexPeakPctDiffInRange(int* histogram, int bins, int from, int to, int& index);

  // ---- Crop preparation (ZudevoduvCropPreparation.cpp) ----

  int ZudevoduvTweakThresholdIfNecessary(int* histogram, int bins, unsigned char& threshold);
  int ZudevoduvDetermineCropToRectangleSmearValuesBasedOnGapsAndRuns(unsigned char* map, int width, int height,
                                                                     int& horizontalSmear, int& verticalSmear);
  // The smear length from the black-run and white-gap statistics of a map;
  // `fragmentationDivisor` times the black pixel count divides the squared
  // run count in the fragmentation measure (the crop uses 4, the scan-bed
  // crop 16). 0, or -1 with the outputs untouched when memory runs out.
  int SmearLengthFromGapsAndRuns(unsigned char* map, int width, int height, int fragmentationDivisor,
                                 int& horizontalSmear, int& verticalSmear);
  int ZudevoduvHollowOutScratchpad(unsigned char* pad, int width, int height, int xmin, int xmax, int ymin, int ymax);
  int ZudevoduvBackfillEdgeMapWithLowThreshold(unsigned char* activity, unsigned char& entropyThreshold);
  int ZudevoduvFindLowThresholdAndExtentOfRawProjProfile(int* profile, int length, int otherSize, int& start, int& end,
                                                         int& lowThreshold);

  // ---- Crop skew estimates (ZudevoduvCropSkew.cpp) ----

  // Angles are in radians; the skew histogram has 361 quarter-degree
  // counters, counter 180 standing for 0 degrees.
  int ZudevoduvTagRegionsForNonSolidSkewDetection(RegionPolygon** regions, int count);
  int ZudevoduvTagRegionsForNonSolidSkewDetection(RegionPolygon* regions, int count);
  int ZudevoduvNonsolidSkewEstimate(RegionPolygon** regions, int count, double& skew, double& pValue);
  int ZudevoduvNonsolidSkewEstimate(RegionPolygon* regions, int count, double& skew, double& pValue);
  int ZudevoduvFindSolidSkewEstimate(double& skew, unsigned char* map, int width, int height, double& pValue);
  int ZudevoduvDetermineSolidSkewCandidatesAndWeighting(unsigned char* solidMap, unsigned char* edgeMap, int width,
                                                        int height, double* skews, double* weights, int count,
                                                        double& pValue);
  int ZudevoduvFindSkewCandidatesFromSkewMap(double* skews, double* weights, int count, unsigned char* map, int width,
                                             int height, double& pValue);
  int ZudevoduvFindNSkewsUsed(double* skews, double* weights, int& count);
  int ZudevoduvCheckForAliasSkewAngles(int* histogram, int bins, int binsPerDegree);
  int ZudevoduvComputePValueOfSkew(int* histogram, int bins, int peak, double& pValue);

  // ---- Projection profiles and strong edges (ZudevoduvProjectionProfiles.cpp) ----

  // Strong-edge flags are one int32_t per line, 1 on a strong edge.
  int ZudevoduvObtainPortraitProjArraySizes(int width, int height, unsigned char* map, double t, int& maxBlack,
                                            double& deviation, int& strongEdges, double& contrast, int& lines,
                                            int candidate);
  int ZudevoduvObtainLandscapeProjArraySizes(int width, int height, unsigned char* map, double t, int& maxBlack,
                                             double& deviation, int& strongEdges, double& contrast, int& lines,
                                             int candidate);
  int ZudevoduvObtainPortraitProjectionProfileStatistics(int width, int height, unsigned char* map, double t,
                                                         int& maxBlack, double& deviation, int strongEdges,
                                                         double& contrast, double* constants, int* positions,
                                                         ZUDEVODUV_PROJ* profile, int lines, int candidate);
  int ZudevoduvObtainLandscapeProjectionProfileStatistics(int width, int height, unsigned char* map, double t,
                                                          int& maxBlack, double& deviation, int strongEdges,
                                                          double& contrast, double* constants, int* positions,
                                                          ZUDEVODUV_PROJ* profile, int lines, int candidate);
  int ZudevoduvComputeProjectionProfileStatistics(ZUDEVODUV_PROJ* profile, int lines, int& maxBlack,
                                                  double& deviation, int& strongEdges, double& contrast,
                                                  int candidate);
  int ZudevoduvLearnStrongEdgeParameters(ZUDEVODUV_PROJ* profile, int lines, int minPixels, double mean,
                                         double deviation, double& contrast, int& window, double& thresholdZ,
                                         int& strongEdges, int candidate);
  int ZudevoduvWriteProjectionProfileStrongEdgeStatistics(ZUDEVODUV_PROJ* profile, int lines, int strongEdges,
                                                          double* constants, int* positions, int candidate);
  int ZudevoduvAssignStrongEdges(ZUDEVODUV_PROJ* profile, int lines, int minPixels, double mean, double deviation,
                                 int strongEdges, double* constants, int* positions, int candidate);
  int ZudevoduvFindHistogramStrongEdgeThreshold(int* histogram, int bins, int start, int& threshold);
  double ZudevoduvComputeNeighborhoodCost(std::int32_t* flags, ZUDEVODUV_PROJ* profile, int lines, int window,
                                          double& meanRatio);
  int ZudevoduvPareDownNumberOfStrongEdges(std::int32_t* flags, ZUDEVODUV_PROJ* profile, int lines, int maxStrong,
                                           int window);
  int ZudevoduvPerformIterativeProjectionProfiles(double* skews, double* weights, int count, unsigned char* map,
                                                  int width, int height);
  int ZudevoduvAssignIndicesToRectangularCandidates(int portraitEdges, int landscapeEdges, int count,
                                                    int* landscapeFirst, int* landscapeSecond, int* portraitFirst,
                                                    int* portraitSecond);

  // ---- Rectangle candidates and costs (ZudevoduvRectangleCandidates.cpp) ----

  int ZudevoduvAddRectangularFullRegionToList(int nVertices, int* xs, int* ys, double cost, double skew);
  int ZudevoduvFillRectangularFullRegionFields(RegionFull* region, int index, int nVertices, int* xs, int* ys,
                                               double cost, double skew);
  int ZudevoduvAddNonskewedRectangularFullRegionToList(int x0, int x1, int y0, int y1, double cost);
  int ZudevoduvFillNonskewedRectangularFullRegionFields(RegionFull* region, int index, int x0, int x1, int y0, int y1,
                                                        double cost);
  int ZudevoduvDetermineMaxEdgePixelsForARectangle(int portraitEdges, int landscapeEdges, int* portraitPositions,
                                                   int* landscapePositions, ZUDEVODUV_PROJ* portraitProfile,
                                                   int portraitLines, ZUDEVODUV_PROJ* landscapeProfile,
                                                   int landscapeLines, int& maxEdge);
  int ZudevoduvVerifyValidRectangleCandidate(int lk, int ll, int pi, int pj, int width, int height, double skew,
                                             double portraitConstant, double landscapeConstant);
  int ZudevoduvCreateVerticesForValidRectangleCandidate(int lk, int ll, int pi, int pj, int width, int height,
                                                        double skew, double portraitConstant,
                                                        double landscapeConstant, int nVertices, int* xs, int* ys);
  int ZudevoduvComputeCostForCroppedRectangularCandidate(double widthInches, double heightInches, double edgeShare,
                                                         double perPixel, int support, double& cost, bool& standard);
  int ZudevoduvIsHighQuality(int lk, int ll, int pi, int pj);
  int ZudevoduvDetermineMinimumRequiredCostForRectangularCandidates(
      int portraitEdges, int landscapeEdges, int* portraitPositions, int* landscapePositions,
      ZUDEVODUV_PROJ* portraitProfile, int portraitLines, ZUDEVODUV_PROJ* landscapeProfile, int landscapeLines,
      double& minCost, bool& standardSeen, bool extra);
  int ZudevoduvGenerateStatisticsForRectangularCandidates(
      int portraitEdges, int landscapeEdges, int count, int* landscapeFirst, int* landscapeSecond, int* portraitFirst,
      int* portraitSecond, int* portraitPositions, int* landscapePositions, ZUDEVODUV_PROJ* portraitProfile,
      int portraitLines, ZUDEVODUV_PROJ* landscapeProfile, int landscapeLines, double* widths, double* heights,
      double* areas, double* shares, double skew, double* portraitConstants, double* landscapeConstants,
      double minCost);
  int ZudevoduvGenerateStatisticsForExtraRectangularCandidates(
      int portraitEdges, int landscapeEdges, int* portraitPositions, int* landscapePositions,
      ZUDEVODUV_PROJ* portraitProfile, int portraitLines, ZUDEVODUV_PROJ* landscapeProfile, int landscapeLines,
      int& added, int& first, int& end, double minCost);

  // ---- Zoning XML output (ZudevoduvZoningXML.cpp) ----

  // Writes every full region, hidden ones too, as the zoning XML document
  // "ZudevoduvZoningAnalysisXMLOutput.xml" in the temporary root. The file
  // is replaced only once the whole document is written; a link at that
  // name is replaced, never followed. Returns 0, or -1 when the document
  // cannot be written (an existing file stays as it was). Changes nothing
  // here.
  int CreateZudevoduvAnalysisXMLZoningInterchangeStandards();

  // ---- Photo discrimination (ZudevoduvPhotoDiscrimination.cpp) ----

  // Phase 7: every solid region's photo and drawing probabilities from how
  // tightly its pixels gather around a few colour clusters.
  int ZudevoduvFindPhoto();
  // Intensity and two chroma values of the box xmin ... xmax - 1, ymin ...
  // ymax - 1, (xmax - xmin) bytes a row. -4 for a missing map or plane, a
  // box below 1 pixel across or reaching outside the image.
  int Zudevoduv_SH_GenerateCrigSpaceMaps(int xmin, int xmax, int ymin, int ymax, unsigned char* intensity,
                                         unsigned char* chroma1, unsigned char* chroma2);
  // The photo likelihood 0 ... 1 of the scratchpad's black pixels. 0, -1
  // (memory), -4 (too many provisional peaks).
  int Zudevoduv_SH_Discriminate(unsigned char* scratchpad, unsigned char* intensity, unsigned char* chroma1,
                                unsigned char* chroma2, int width, int height, double& photoLikelihood);
  // The likelihood of a score s (mean squared pixel distance plus twice the
  // chroma spread, less 748.45): 0 below -200, 1 above 200, linear between.
  static double ZudevoduvPhotoLikelihoodOfScore(double score);

  // ---- Histogram clustering (ZudevoduvHistogramClustering.cpp) ----

  // Chroma stage: 256 × 256 arrays indexed [c1][c2]; labels 0 free, -16 a
  // discarded peak, 1 ... 13 clusters. Centres hold 100 entries.
  int Zudevoduv_SH_FindHmax(int** labels, int** histogram, int** smoothed);
  int Zudevoduv_SH_FindPeaks(int firstLabel, double height, int** histogram, int** smoothed, int** labels,
                             double* rowCentres, double* columnCentres, double lowerLimit);
  void Zudevoduv_SH_CombineLabels(int keep, int drop, int** labels, double* rowSums, double* columnSums, int* counts);
  int Zudevoduv_SH_CheckNeighbour(int row, int column, int neighbourRow, int neighbourColumn, int** labels,
                                  int firstLabel, double* rowSums, double* columnSums, int* counts);
  void Zudevoduv_SH_AddPoints(double threshold, int** values, int** labels, double* rowCentres,
                              double* columnCentres);
  void Zudevoduv_SH_AddRemaining(int** values, int** labels, double* rowCentres, double* columnCentres,
                                 double threshold);
  // Intensity stage: 256 bins; labels 0 free, 1 ... clusters; centres,
  // widths and heights hold 100 entries.
  int Zudevoduv_SH_IFindHmax(int* labels, int* histogram, int* smoothed, double* centres, int* widths);
  int Zudevoduv_SH_CheckLeftDip(int bin, int* dip, int* smoothed, int* labels, double* centres, int* widths);
  int Zudevoduv_SH_CheckRightDip(int bin, int* dip, int* smoothed, int* labels, double* centres, int* widths);
  int Zudevoduv_SH_IFindPeaks(int firstLabel, double height, int* histogram, int* smoothed, int* labels,
                              double* centres, int* widths, int* heights);
  void Zudevoduv_SH_IAddPoints(double threshold, int* values, int* labels, double* centres, int* widths,
                               int* heights);
  void Zudevoduv_SH_IAddRemaining(double threshold, int* values, int* labels, double* centres, int* widths,
                                  int* heights);

  // ---- Junk and drawings (ZudevoduvJunkAndDrawings.cpp) ----

  // Phase 8: the drawing verdict of the non-solid regions of modality 1 ... 3.
  int ZudevoduvFindDrawing();
  // Phase 9: specks, faint small regions, border strips and shadows, bars at
  // the outside of the page become junk.
  int ZudevoduvFindJunk();
  int ZudevoduvDeterminePowerWithinScanLineSegments(unsigned char* gray, int width, int height, int* pyrange,
                                                    int* xcoordinates, double& power);
  int ZudevoduvComputeScanLineSegmentsDistanceFromEdgeStatistics(int* pyrange, int* xcoordinates,
                                                                 double& meanDistance, int& edgeCount);
  // Count 0 and fraction 0.0: no measure of non-black pixels is taken.
  int ZudevoduvDetermineNonblackNonpeakFromScanLineSegments(int* pyrange, int* xcoordinates, unsigned char* gray,
                                                            int& count, double& fraction);

  // ---- Tables, the document zoning driver and the non-crop map analysis
  // (ZudevoduvTableFinding.cpp, ZudevoduvDocumentZoning.cpp, ZudevoduvNonCropMap.cpp) ----

  // Phase 10: every large, compact, non-solid region whose skew-aligned row
  // and column profiles show thin ruling lines with text lines between them
  // gets table probabilities; other regions keep theirs.
  int ZudevoduvFindTable();
  // Table-mode peak search: `peaks` (n flags) marks the lines of every
  // counted peak.
  int ZudevoduvGenerateTablePeaksAndPeakStatisticsForProjectionArray(ZUDEVODUV_PROJ* profile, bool* peaks, int n,
                                                                      int& count, int& widest, int& narrowest,
                                                                      double& meanWidth, double& endWidth,
                                                                      bool textMode);
  // Runs of peak lines longer than 0.05 inch become text lines (label 1);
  // every peak flag is cleared.
  int ZudevoduvLabelTextInProjectionArray(ZUDEVODUV_PROJ* profile, bool* peaks, int* labels, int n);
  // Runs of label 1: their number, shortest and longest length and the share
  // of the profile's black pixels on them.
  int ZudevoduvGenerateTextStatisticsForTable(ZUDEVODUV_PROJ* profile, int* labels, int n, int& textLines,
                                              int& shortest, int& longest, double& textShare);
  int ZudevoduvDecideIfLegitPerpendicularTableProjection(bool& isTable, ZUDEVODUV_PROJ* profile, int* labels, int n);
  // Smoothness of the black shares, 0 ... 1, for a profile of any length.
  int ZudevoduvDetermineProjectionArrayCorrelation(ZUDEVODUV_PROJ* profile, int n, double& correlation);

  // The document zoning: the eleven phases in order, each result kept in
  // `m_status`. 0, -1 (memory, at once) or -3 (no image or resolution, with
  // nothing touched).
  int ZudevoduvPerformAnalysis();

  // Whether the page outside the photos a crop found holds text or other
  // content: a short zoning over `m_background_map` (made from the region map
  // when missing) replaces the polygon regions when it finds any; the flags
  // are only ever set, and `p` (the threshold on entry) becomes the combined
  // value. 0, -3 (no resolution or image), -1 (memory or an untraceable
  // outline; flags and p untouched) or the histogram peak search's negative
  // result. The full regions are never changed.
  int ZudevoduvAnalyzeNonCropMap(bool& textFound, bool& nonTextFound, double& p);
  // Text p-value of the regions: 1 - the product of 2^-lines over the text
  // regions of 3 lines and more (border regions only when elongated along
  // their lines). Always 0.
  int ZudevoduvFindPValueTextRegions(RegionPolygon** regions, int n, double& p);
  // Non-text p-value: interior photo and drawing regions push it toward 1,
  // junk and border regions toward 0, by 2^(square inches). Always 0.
  int ZudevoduvFindPValueNonTextRegions(RegionPolygon** regions, int n, double& p);

  // ---- Histograms and thresholding (ZudevoduvThresholding.cpp) ----

  int ZudevoduvThreshold();
  int ZudevoduvGenerateHistograms();
  int ZudevoduvPerformKittlerThreshold(unsigned char& threshold);
  int ZudevoduvDetermineInitialThresholdValue(double* histogram, int n, int& threshold);
  int ZudevoduvPerformHistogramSmoothing(double* out, double* in, int n, int k);
  int ZudevoduvPerformHistogramSmoothing(int* out, int* in, int n, int k);
  int ZudevoduvFindSingleLargestPeakInHistogram(double* histogram, int n, int start, int& lo, int& hi, double& mass);
  int ZudevoduvFindLargestPeakInHistogram(int* histogram, int n, int& lo, int& hi, double& mass);
  int ZudevoduvGenerateThresholdAndRegionMap();

  // ---- Map smearing, tiling and edge clean-up (ZudevoduvSmearing.cpp) ----

  int ZudevoduvDetermineSmearingFactors();
  int ZudevoduvSmearMap(unsigned char* map, int width, int height, int horizontalSmear, int verticalSmear,
                        unsigned char fillLabel);
  int ZudevoduvSmearWithinMap(unsigned char* map, int width, int height, int horizontalSmear, int verticalSmear,
                              unsigned char fillLabel);
  int ZudevoduvConvexSmearScratchpad(unsigned char* pad, int padWidth, int padHeight, unsigned char label, int xFrom,
                                     int xTo, int yFrom, int yTo);
  int ZudevoduvComputeTileValues(int& nTilesX, int& nTilesY, int& tileWidth, int& tileHeight, int& remainderX,
                                 int& remainderY);
  int ZudevoduvComputeTileBBoxValues(int nTilesX, int nTilesY, int tileWidth, int tileHeight, int remainderX,
                                     int remainderY, int** left, int** right, int** top, int** bottom);
  int ZudevoduvComputeTilePctBlack(int nTilesX, int nTilesY, int** left, int** right, int** top, int** bottom,
                                   double** fraction);
  int ZudevoduvRemoveNarrowRegionsAlongEdgeOfScratchpad(unsigned char* pad, int width, int height);

  // ---- Solids and whitespace regions (ZudevoduvSolids.cpp) ----

  // Phase 2: the page's first polygon regions, solids marked, the content
  // of white fields inside solids made regions of their own.
  int ZudevoduvFindSolids();
  // The white areas above 1 square inch inside region n that hold content
  // of their own: counted, or their content appended as new regions (region
  // n then gets modality 3). Unusable input: 0 with `count` 0.
  int ZudevoduvFindWhitespaceRegionsWithinRegion(int n, int& count);
  int ZudevoduvCreateWhitespaceRegionsWithinRegion(int n);
  int ZudevoduvScrubSolidsFromRegionMap();
  // Each solid region becomes its skew-aligned rectangle unless that would
  // cover a pixel of another region.
  int ZudevoduvRectangularizeSolidRegions();

  // ---- Document skew detection (ZudevoduvSkew.cpp) ----

  // Phase 3: `m_Skew` from the non-solid blocks, then the solids squared.
  int ZudevoduvSkewDetect();
  int ZudevoduvFindSkewUsingNonsolidsOnly();

  // ---- Non-solids and rule candidates (ZudevoduvNonsolids.cpp) ----

  // Phase 4: thin pieces on one line rebuilt as their rules, the text
  // statistics of the non-solids, large mixed regions split.
  int ZudevoduvFindNonsolids();
  int ZudevoduvComputeBackProjectionsPolygonRegions(double* uMin, double* uMax, double* vMin, double* vMax);
  int ZudevoduvComputeBackProjectionStatistics(double uMin, double uMax, double vMin, double vMax, double& width,
                                               double& height, double& aspect);
  int ZudevoduvDetermineHVRuleCandidateStatus(double width, double height, bool& horizontal, bool& vertical);
  int ZudevoduvHandleSetOfRuleCandidates(bool horizontal, bool* horizontalCandidate, bool* verticalCandidate,
                                         double* uMin, double* uMax, double* vMin, double* vMax, bool* inSet,
                                         bool* overlapping, int n, int setSize);
  int ZudevoduvFillInStatusArrayForRuleCandidate(bool horizontal, unsigned char* pad, int* bandRowRange,
                                                 int* bandXValues, int padWidth, int padHeight, int xOffset,
                                                 int yOffset, unsigned char* status);
  int ZudevoduvCleanUpStatusArrayForRuleCandidate(bool horizontal, int padWidth, int padHeight,
                                                  unsigned char* status);
  int ZudevoduvCountRulesInStatusArrayForRuleCandidate(bool horizontal, int padWidth, int padHeight,
                                                       unsigned char* status, int& count);
  int ZudevoduvOverwriteFirstNRulesPClusterRegions(bool horizontal, double lo, double hi, int padWidth, int padHeight,
                                                   unsigned char* status, int nRules, bool* inSet, int n);

  // ---- Text finding and projection-profile statistics (ZudevoduvTextFinding.cpp) ----

  int ZudevoduvFindText();
  int ZudevoduvDetermineTextStatistics(int region);
  int ZudevoduvGeneratePeaksAndPeakStatisticsForProjectionArray(ZUDEVODUV_PROJ* lines, int n, int& numberOfPeaks,
                                                                 int& widestPeak, int& narrowestPeak,
                                                                 double& meanPeakWidth, double& endMeanPeakWidth,
                                                                 bool textMode);
  int ZudevoduvDetermineOptimalSmoothingFactor(double* values, int n, int& factor);
  int ZudevoduvFindMaxLegitRangeOfProjections(ZUDEVODUV_PROJ* lines, int n, int& first, int& end);
  int ZudevoduvFindOptimalMinPctBlackForPossibleTextSmoothedArray(double* smoothed, int n, int minimumWidth,
                                                                  double highestLevel, double& level, bool& found);

  // ---- Clustering (ZudevoduvClustering.cpp) ----

  // Phase 5: the text-like regions grouped into text blocks that grow along
  // the reading direction of their neighbourhood, each block made one
  // region, the text lines measured again, the page orientation decided and
  // single text lines chained along their line. Region boxes (`left` ...
  // `bottom`, exclusive right and bottom) are deskewed when the page is.
  int ZudevoduvPerformClustering();
  // Box gaps of every pair of the n boxes into the n × n matrix (−1 on the
  // diagonal), and −1 for the rows and columns of non-clusterable regions.
  // The phase itself decides from the boxes alone and builds no matrix.
  int ZudevoduvDetermineProximities(int n, int* left, int* right, int* top, int* bottom, int** proximity);
  int ZudevoduvOverwriteNonclusterableProximities(int n, bool* clusterable, int** proximity);
  // `clusters` gets the number of clusters; `proximity` is not read and may
  // be null.
  int ZudevoduvAssignRegionsToClusters(int n, int* left, int* right, int* top, int* bottom, int** proximity,
                                       bool* clusterable, int* clusterIndex, int& clusters);
  int ZudevoduvDetermineMeanClusterSizeInPixels(int k, int* left, int* right, int* top, int* bottom, int& mean);
  int ZudevoduvDetermineNeighborhoodPctPortraitArray(int radius, int k, double* share, int n, int* left, int* right,
                                                     int* top, int* bottom, int* clusterIndex);
  int ZudevoduvFindOptimumMeanPortraitLine(int from, int to, bool* selected, int& line, double& fraction);
  int ZudevoduvFindOptimumMeanLandscapeLine(int from, int to, bool* selected, int& line, double& fraction);
  int ZudevoduvComputeMeanClusterPortraitAndLandscapeLines(int k, int n, int* clusterIndex, int* portrait,
                                                            int* landscape);
  int ZudevoduvPrioritizeClusters(int k, double* share, int* order);
  int ZudevoduvDetermineOptimalSearchSpaceOnClusters(int radius, bool portrait, int k, int* left, int* right, int* top,
                                                     int* bottom, int& space);
  int ZudevoduvIterativelyClusterAtGivenPriority(int& k, double* share, int* order, bool* removed, int* left,
                                                 int* right, int* top, int* bottom, int* clusterIndex, int n,
                                                 int position, int portraitSpace, int landscapeSpace,
                                                 int* portraitLine, int* landscapeLine);

  // ---- Single regions from clusters (ZudevoduvSingleRegions.cpp) ----

  // Each of the k clusters becomes one region (its first member, reshaped);
  // regions that cut a cluster apart are absorbed; the other members leave
  // the list with their entries of `clusterIndex`. A cluster whose members
  // reach outside the image ends the forming with 0 before anything leaves
  // the list.
  int ZudevoduvFormSingleRegionsFromClusters(int n, int* clusterIndex, int k, int* left, int* right, int* top,
                                             int* bottom);

  // ---- Text lines and orientation (ZudevoduvTextLines.cpp) ----

  // The line counts and mean widths of the directions asked for (all four
  // cleared first), without joining peaks or touching the modality.
  int ZudevoduvRedetermineTextStatistics(int region, bool portrait, bool landscape);
  // `m_orientation`: 0 portrait, 90 landscape.
  int ZudevoduvDetermineOverallOrientation();
  // Regions of exactly one line in the reading direction chained with their
  // neighbours along it; each chain becomes one region.
  int ZudevoduvAssignSingleLineTextToClusters();

  // ---- Upside-down pages and large text (ZudevoduvUpsideDown.cpp) ----

  // On the result regions of a finished zoning, run by a caller only: the
  // text rows of every text region compared on both sides of their bodies;
  // `m_orientation` turns to 180 (or 270 from landscape) when more ink lies
  // after the rows' bodies (below them, or right of them for landscape
  // rows) than before them, where upright Latin type carries more; and a
  // text region whose rows are all 20 points or more becomes a drawing of
  // modality 2. 0 (also for input other than 24 bits, nothing changed), -16
  // (resolution below 15), -14 (a region crosses no line), -13 (rows counted
  // and filled disagree), -1.
  int ZudevoduvDetermineIfUpsideDownAndFindLargeText();
  // The same value as ProgenyMinRatioOfPctBlackPixelsMiddleThird.
  float MinRatioOfPctBlackPixelsMiddleThirdTitle(struct PROJECTION_LINE_PROGENY* lines, int from, int to);
  // ---- Regionalization and colour content (ZudevoduvRegionalization.cpp) ----

  // The last zoning phase: every polygon region copied into a new full-region
  // list, typed by its most probable class and given the document skew,
  // junk hidden, histograms built, colour decided in index order, suitable
  // regions squared along the skew. A full-region list already held is
  // released first. With no polygon regions nothing changes. 0 or -1.
  int ZudevoduvPerformRegionalization();
  // Sets full region n's colour flag from its channel means, its difference
  // histograms and their tails, or when it contains a colour region; may
  // leave it as it was. An invalid index, 8-bit input or a region without
  // histograms: 0 with nothing changed.
  int ZudevoduvDetermineColorContentOfFullRegion(int n);
  // Each full region other than junk and tables that is not yet a rectangle
  // becomes its skew-aligned rectangle when it fills at least 0.9 of it (text
  // always qualifies) and the rectangle would not cut into a visible region;
  // the small regions it swallows wholly (at most 0.05 of it, none for text)
  // are hidden.
  int ZudevoduvRectangularizeAppropriateRegions();
  // Copies of the given arrays become full region n's outline and segments;
  // bounds, size and histograms are the caller's. An invalid index or a
  // count below 1: 0 with nothing changed.
  int ZudevoduvReplacePolygonRegionVerticesAndScanLines(int* pyrange, int npyrange, int* xcoordinates,
                                                        int nxcoordinates, int* xvertices, int* yvertices,
                                                        int nvertices, int n);
  // Mean, spread (sample deviation), median and mode of a histogram holding
  // `total` samples, each rounded half up. Always 0.
  int ZudevoduvCalculateHistogramStatistics(int* histogram, int& mean, int& spread, int& median, int& mode, int bins,
                                            int total);
  // Adds region n's pixels to the three 511-bin difference histograms
  // (red - green, green - blue, blue - red, bin 255 for equal values). Does
  // nothing for unusable input. Always 0.
  int ZudevoduvGenerateSubtractionHistograms(unsigned char* red, unsigned char* green, unsigned char* blue,
                                             int* redMinusGreen, int* greenMinusBlue, int* blueMinusRed, int n);

  // ---- Region shaping for slides, negatives and strips (ZudevoduvRegionShaping.cpp) ----

  // The first and last pixel of every run of `label` become white, first
  // along the rows, then along the columns. Always 0.
  int ZudevoduvThinEdgeMap(unsigned char* map, int width, int height, unsigned char label);
  // Every run of `label` grows by one pixel at each end, first along the
  // columns, then along the rows; nothing is written outside the map.
  // Always 0.
  int ZudevoduvFattenEdgeMap(unsigned char* map, int width, int height, unsigned char label);
  // The outline and segments of the upright box become the region's; its
  // bounds are left to the caller. The full-region form serves the image
  // finder's merged region.
  int ZudevoduvRectangularizePolygonRegionFromBBox(RegionPolygon** regions, int index, int xmin, int xmax, int ymin,
                                                   int ymax);
  int ZudevoduvRectangularizePolygonRegionFromBBox(RegionFull** regions, int index, int xmin, int xmax, int ymin,
                                                   int ymax);
  // The region becomes the smallest rectangle aligned with `m_Skew` that
  // holds its outline; kept as it is when that rectangle leaves the image or
  // the region already has 5 vertices.
  int ZudevoduvRectangularizeRegion(RegionPolygon** regions, int index);
  int ZudevoduvRectangularizeRegion(RegionPolygon* regions, int index);
  // The region becomes its row-then-column convex fill.
  int ZudevoduvConvexSmearPolygonRegion(RegionPolygon** regions, int index);
  int ZudevoduvConvexSmearPolygonRegion(RegionPolygon* regions, int index);
  // The result list of the slide, negative and strip finders, built as by
  // ZudevoduvPerformRegionalization.
  int ZudevoduvSlidesNegativesPerformRegionalization();

  // ---- Film in the transparency adapter (ZudevoduvSlides.cpp, ZudevoduvNegatives.cpp,
  // ZudevoduvNegativeLattice.cpp, ZudevoduvPositiveStrips.cpp; shared set-up in FilmFinding.h) ----

  // Mounted slides: the bright holes of the dark holder, each fitted with a
  // 35 mm window, as photos in reading order. 0 (also when nothing is
  // found), -1 on memory or an untraceable outline.
  int ZudevoduvFindSlides();
  int ZudevoduvOrganizeSlides();
  int ZudevoduvFindMaxRunInArray(int* values, int n, int length, int& start, int& end);
  int ZudevoduvTweakMaxRunArray(int* values, int n, int length, int& start, int& end);
  int ZudevoduvComputeSlidePValue(int* values, int n, int start, int end, int innerStart, int innerEnd,
                                  double& pValue);
  int ZudevoduvDetermineXSpacingOptimum(int& left, int& right, int innerLeft, int innerRight, int top, int bottom,
                                        int notUsed, int shortLength, int longLength, bool longOnly, double& pShort,
                                        double& pLong, int& altLeft, int& altRight);
  int ZudevoduvDetermineYSpacingOptimum(int& top, int& bottom, int left, int right, int innerTop, int innerBottom,
                                        int notUsed, int shortLength, int longLength, bool longOnly, double& pShort,
                                        double& pLong, int& altTop, int& altBottom);
  int ZudevoduvComputePolygonRegionPctWhite(int index, double& fraction);
  // Column order: column by column from the left, top to bottom in each.
  int ZudevoduvOrganizeNegatives();

  // Positive strip slots: frame-shaped medium-gray candidates grouped into
  // strips and snapped to one pitch. Flag arrays hold one int32_t an entry.
  int ZudevoduvAnalyzePositiveStrips();
  int ZudevoduvAssignToSets(int* lower, int* upper, int* setOf);
  int ZudevoduvCountCentroidsInSet(int* lower, int* upper, std::int32_t* fits, int* setOf, int set, int extent);
  int ZudevoduvWriteCentroidsInSet(int* lower, int* upper, std::int32_t* fits, int* setOf, int set, int extent,
                                   int count, int* centroids);
  int ZudevoduvAssignRegionsToTheirCentroids(int* lower, int* upper, int* setOf, int set, int count, int* centroids,
                                             int* centroidOf);
  int ZudevoduvAssignRegionStatus(std::int32_t* fits, int* setOf, int set, int count, std::int32_t* status,
                                  int* centroidOf);
  int ZudevoduvRationalizeRegionsToCentroids(int* xLower, int* xUpper, int* yLower, int* yUpper, int* setOf, int set,
                                             int* centroids, int* centroidOf, std::int32_t* status, bool vertical,
                                             int pitch);
  int ZudevoduvMedianLength(int* values, int n);
  int ZudevoduvMinDifference(int value, int* values, int n);
  int ZudevoduvIndexMinDifference(int value, int* values, int n);
  int ZudevoduvRationalizeGaps(int* lower, int* upper, int* setOf, int set, bool vertical, int notUsed);

  // The negative frame lattice: frames grouped into row and column bands,
  // and each column made equally long and equally spaced frames. Bands are
  // parallel lower/upper arrays (upper exclusive).
  int ZudevoduvRationalizeNegativeRegions(int shortLength, int longLength);
  int ZudevoduvComputeNumberOfNonoverlappingSegments(int* lower, int* upper, int n);
  int ZudevoduvAssignRegionsToConsecutiveNonoverlappingSegments(int* lower, int* upper, int* bandOf, int* bandLower,
                                                                int* bandUpper, int n, int nBands);
  int ZudevoduvDetermineMedianSpan(int* lower, int* upper, int* bandOf, int n);
  int ZudevoduvDetermineMedianSpacing(int* lower, int* upper, int* bandOf, int n);
  int ZudevoduvDetermineLatticeStructure(int* xLower, int* xUpper, int* yLower, int* yUpper, int n, int shortLength,
                                         int longLength, int nRows, int nColumns, int* rowLower, int* rowUpper,
                                         int* rowOf, int* columnLower, int* columnUpper, int* columnOf);
  int ZudevoduvFormLatticeElements(int* xLower, int* xUpper, int* yLower, int* yUpper, int n, int longLength,
                                   bool portrait, int nRows, int nColumns, int* rowLower, int* rowUpper, int* rowOf,
                                   int* columnLower, int* columnUpper, int* columnOf);
  int ZudevoduvForm1DLatticeElements(int* lower, int* upper, int* bandOf, int n, int* bandLower, int* bandUpper,
                                     int nBands);
  int ZudevoduvRationalizeSpacing(int* lower, int* upper, int* bandOf, int n, int* bandLower, int* bandUpper,
                                  int nBands, int length);
  int ZudevoduvRationalizeNegativeColumns(int* columnOf, int* rowOf, double* cellShare, int* columnLower,
                                          int* columnUpper, int nColumns, int* rowLower, int* rowUpper, int nRows,
                                          int shortLength, int longLength);
  int ZudevoduvAlterPolygonRegionBounds(int index, int ymin, int ymax);
  int ZudevoduvDistanceToNearestMarker(int position, int* markers, int n, int marker);

  // Negative film strips: dark holder, bright light and the medium gray of
  // the frames; frame rows and columns decided inside each candidate box,
  // the frames regularised on the lattice and returned in column order.
  // Status arrays hold one int32_t an entry (1 set).
  int ZudevoduvFindNegatives();
  int ZudevoduvCleanUpBlackScratchpadForNegatives(unsigned char* map, int darkThreshold, int width, int height,
                                                  unsigned char* gray, int frameLength);
  int ZudevoduvSubstituteMapValuesIntoOffsetScratchpad(unsigned char* gray, int grayWidth, int grayHeight,
                                                       unsigned char* pad, int xOffset, int yOffset, int padWidth,
                                                       int padHeight);
  int ZudevoduvAssignStatusToScratchpadForNegatives(unsigned char* pad, int padWidth, int padHeight,
                                                    std::int32_t* rowStatus, std::int32_t* columnStatus,
                                                    int darkThreshold, int brightThreshold);
  int ZudevoduvCheckHorizontalRowRankings(unsigned char* pad, int padWidth, int padHeight, int margin,
                                          int darkThreshold, int brightThreshold, int* rowCounts);
  int ZudevoduvCheckVerticalRowRankings(unsigned char* pad, int padWidth, int padHeight, int margin,
                                        int darkThreshold, int brightThreshold, int* columnCounts);
  int ZudevoduvAssignProjectionStatus(int* counts, std::int32_t* status, int n, bool& a, bool& b, bool& c, bool& d,
                                      int longLength, int shortLength);
  int ZudevoduvWriteStatusToResidualScratchpad(unsigned char* residual, int width, int height, int xOffset,
                                               int yOffset, int boxWidth, int boxHeight, std::int32_t* rowStatus,
                                               std::int32_t* columnStatus);
  int ZudevoduvComputePolygonRegionPctStd(int index, double& spread);
  int ZudevoduvComputeNonblackPolygonRegionPctStd(int index, int darkThreshold, double& spread,
                                                  double& nonDarkShare);
  int ZudevoduvAlignNegativesRegions();

  // ---- Region shaping and combination for cropping (ZudevoduvCropShaping.cpp) ----

  // regions[index] (a record of an array of records) becomes the rectangle
  // inscribed in the box and tilted by `m_Skew` (upright below 0.6 degree;
  // the `skew` argument is not read). Arrays the record held are released.
  int ZudevoduvCreateSingleSkewedPolygonRegion(RegionPolygon* regions, int index, int x0, int x1, int y0, int y1,
                                               double skew);
  // regions[index] becomes the one full region, a photo: a full-region list
  // already held is released first, and the count is 1 only once the list
  // and the region exist.
  int ZudevoduvFormCroppedRegionFromBackgroundRegion(RegionPolygon* regions, int index);
  // Boxes that overlap or touch (exclusive bounds meeting count). Always 0.
  int ZudevoduvCanRegionsAppose(int xmin1, int xmax1, int ymin1, int ymax1, int xmin2, int xmax2, int ymin2, int ymax2,
                                bool& appose);
  // Regions whose pixels overlap or touch, diagonally too. Always 0.
  int ZudevoduvDoRegionsAppose(int* rowRange1, int* xValues1, int xmin1, int xmax1, int ymin1, int ymax1,
                               int* rowRange2, int* xValues2, int xmin2, int xmax2, int ymin2, int ymax2,
                               bool& appose);
  // The region's segments as `label` in a pad that is the window
  // (xOffset, yOffset, padWidth, padHeight) of the image; nothing when the
  // window leaves the image. Always 0.
  int ZudevoduvCreateOffsetScratchpadFromScanLineSegments(unsigned char* pad, int* rowRange, int* xValues,
                                                          int padWidth, int padHeight, int xOffset, int yOffset,
                                                          unsigned char label);
  // 2 × the runs of the union of both regions' segments in `row`.
  int ZudevoduvCountVerticesInRow(int row, int* rowRange1, int* xValues1, int* rowRange2, int* xValues2, int& count,
                                  int width);
  // Those runs as pairs in output[start ...], as far as `capacity` allows.
  int ZudevoduvWriteVerticesInRowToXCoordinateArray(int row, int* rowRange1, int* xValues1, int* rowRange2,
                                                    int* xValues2, int* output, int start, int capacity, int& count,
                                                    int width);
  // `first` gets the union of both regions' segments (its bounds, outline
  // and size are the caller's); -1 also for an empty union.
  int ZudevoduvCombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(RegionPolygon* first, int xmin1, int xmax1,
                                                                       int ymin1, int ymax1, RegionPolygon* second,
                                                                       int xmin2, int xmax2, int ymin2, int ymax2,
                                                                       int width, int height);

  // ---- Scan-bed crop (ZudevoduvScanbedCrop.cpp) ----

  // The one page or photo on a flatbed scan as the single full region and
  // its box. `nonCropP` is the threshold of the check for content outside
  // the crop on entry, its p-value (or 0.0) on return.
  int ZudevoduvCropScanbed(int& left, int& right, int& top, int& bottom, double& skewConfidence, double& nonCropP,
                           bool& photoCluster);
  int ZudevoduvFormSingleFullScanbedRegion();
  // Drops the full regions and makes a list of one new, empty region, the
  // list and the region in place before the count claims them; nullptr
  // when memory runs out.
  RegionFull* ZudevoduvStartSingleFullRegion();
  int ZudevoduvDetermineBestCandidateBackground(int* overlapSums, int* outsideSums, int n, int& best);
  int ZudevoduvIsBackgroundAPageIsForegroundAPhoto(RegionPolygon* backgrounds, int backgroundIndex,
                                                   RegionPolygon* foregrounds, int foregroundIndex, bool& isPage,
                                                   bool& isPhoto);
  int ZudevoduvTestForPhotoRegionCluster(bool* small, RegionPolygon* regions, int n, bool& found);
  int ZudevoduvIsRegionRectangularizable(RegionPolygon* regions, int index, bool& result);
  // The crop's steps after the entry checks; `p` is the non-crop p out.
  int CropScanbedSteps(double threshold, double& p, double& skewConfidence, bool& photoCluster, int& left, int& right,
                       int& top, int& bottom);
  // The fused bed skew from the non-solid (sN, cN) and solid (sS, cS)
  // estimates: sets `m_Skew`, gives its confidence.
  void FuseScanbedSkew(double sN, double cN, double sS, double cS, double& confidence);
  // The overlap sums (foreground sticking out of or leaning on a candidate)
  // and outside sums (foreground not overlapping it) of the candidate
  // backgrounds over the foreground regions that are not small. Of more
  // than 100 candidates only the about 100 largest are measured; the
  // smaller ones get sums above every measured one. 0 or -1.
  int ScanbedCandidateSums(RegionPolygon* candidates, int nc, RegionPolygon* foregrounds, const bool* small, int nf,
                           int* overlapSums, int* outsideSums);
  int ZudevoduvToggleNarrowRegionsAlongEdgeOfScratchpad(unsigned char* map, int width, int height);
  int ZudevoduvDetermineSmearValuesBasedOnGapsAndRuns(unsigned char* map, int width, int height, int& horizontalSmear,
                                                      int& verticalSmear);
  int ZudevoduvPaintBackgroundMap(unsigned char* entropy, unsigned char* background);
  int ZudevoduvDetermineMeanIntensityValueInPolygonRegion(RegionPolygon* regions, int index, unsigned char* plane,
                                                          int width, int height, int& mean);
  int ZudevoduvFindMainBackground8Bit(RegionPolygon* regions, int n, int* means, int* edgeCounts, int& main);
  int ZudevoduvFindMainBackground24Bit(RegionPolygon* regions, int n, int* redMeans, int* greenMeans, int* blueMeans,
                                       int* edgeCounts, int& main);
  int ZudevoduvFindBackgroundsToAdd8Bit(RegionPolygon* regions, int n, int* means, bool* add, int main);
  int ZudevoduvFindBackgroundsToAdd24Bit(RegionPolygon* regions, int n, int* redMeans, int* greenMeans,
                                         int* blueMeans, bool* add, int main);

  // ---- Organising the crop candidates (ZudevoduvCropOrganization.cpp) ----

  // The rectangle candidates of the range (the driver passes the whole list)
  // made the final photos: a list that is too long pruned by cost, the
  // candidates labelled by skew group, near-duplicates and contained
  // candidates removed, staggered and nested candidates combined, clusters
  // of overlapping and then of touching candidates merged into one
  // rectangle when it has a standard photo size, the survivors ordered by
  // cost with their histograms and colour. An empty list or an empty or
  // invalid range: 0 with nothing changed.
  int ZudevoduvOrganizeCropToRectangleRegions(int from, int to);
  // Used instead when the background map is trusted: every region with more
  // than one square inch of its pixels on background (`objectMask` equal to
  // `m_white_label`) goes, then the smaller of every two regions that share
  // a pixel (the later one on equal size).
  int ZudevoduvDeleteRegionsThatSignificantlyOverlapBackground(unsigned char* objectMask);
  // `match`: width × height inches is a standard photo size. Always 0.
  int ZudevoduvDetermineIfMatchesStandard(bool& match, double width, double height);
  // The pixels two regions share, counted over the rows where both have
  // exactly one segment (other rows are passed over); the x bounds are not
  // read. Always 0.
  int ZudevoduvCalculateOverlappingPixelsOfTwoRectangularRegions(int* rowRange1, int* xValues1, int xmin1, int xmax1,
                                                                 int ymin1, int ymax1, int* rowRange2, int* xValues2,
                                                                 int xmin2, int xmax2, int ymin2, int ymax2,
                                                                 bool& overlap, int& count);
  // The skew label that leads the range: the largest summed cost, taken
  // over by a candidate that beats the leader's best cost by 5 percent per
  // quarter degree of skew between them. 0 for an invalid range.
  int ZudevoduvComputeDominantSkewIndex(int from, int to, int* labels);
  // The rectangle aligned with the skew of the cluster's first member that
  // holds all its members (clusterIds[k] is the cluster of candidate
  // from + k), its 5 corners in x, y and its size in inches; width and
  // height 0 (x, y untouched) when it leaves the image. Always 0.
  int ZudevoduvDetermineVerticesAndDimensionsOfRectangularCluster(int nVertices, int* x, int* y, int cluster,
                                                                  int* clusterIds, int count, int from,
                                                                  double& width, double& height);
  // Full region `index` becomes a photo of outline x, y with `cost`, its
  // segments, size and bounds anew; its skew stays. -1 (region unchanged)
  // when memory runs out or the outline crosses fewer than 2 rows' worth.
  int ZudevoduvRenewRegionBoundaries(int index, int nVertices, int* x, int* y, double cost);
  // The full regions by descending cost, equal costs in their order.
  int ZudevoduvOrderRegionsByCost();
  // Skew groups of every full region into `labels` (one int each): region 0
  // opens label 0 with the regions within 0.125 degree of it; each region
  // left over opens the next label with every later region within 0.125
  // degree of it. Nothing without regions. Always 0.
  int LabelCandidateSkewGroups(int* labels);
  // The pixels full regions i and j share, as every step of the
  // organisation counts them: 0 when their boxes do not overlap, the
  // one-segment row count when both outlines have 5 vertices, the segment
  // overlap otherwise; regions without segments share none. 0, or -1 when
  // the counter row cannot grow.
  int CountSharedCandidatePixels(int i, int j, int& count);

  // ---- Staggered clusters and associated candidates (ZudevoduvStaggeredClusters.cpp) ----

  // Grows, from every seed of the range, the cluster of candidates stacked
  // inside one another at one common width (or height); a convincing
  // enclosing rectangle goes to the cluster's largest member with a cost
  // just above its best member's. The range is not changed.
  int ZudevoduvCombineStaggeredClusters(int& from, int& to);
  // A candidate that holds smaller candidates almost wholly rises to just
  // above their best cost, unless its own is well below it, or it has only
  // one such part, covering most but not all of it, and reaches more image
  // borders than that part (the part may be the photo, the rest bed).
  // Earlier changes count for later candidates. `labels` is not read.
  int ZudevoduvAdjustCostsOfAssociatedRegions(int from, int to, int* labels);
  // The largest |dx| and |dy| between consecutive outline vertices (0 for
  // fewer than 2 or an invalid index). Always 0.
  int ZudevoduvFindSpansForFullRegion(int index, int& spanX, int& spanY);
  // |a - b| / max(a, b); 1.0 when either is below 1. Always 0.
  int ZudevoduvFindSpanPctDifference(int a, int b, double& difference);
  // How many of the region's bounds lie on the image border. Always 0.
  int ZudevoduvDetermineNSidesAgainstFullRegion(int index, int& sides);
  // The rectangle aligned with the skew of the largest member that holds
  // every member (members: one flag per full region), its width and height
  // in pixels; the members' upright union box when that rectangle leaves
  // the image. Nothing without members. Always 0.
  int ZudevoduvFindRectangleVerticesEnclosingAssociatedFullRegions(bool* members, int* x, int* y, int& width,
                                                                    int& height);
  // 1 when the box is a standard photo size within 2.5 percent a side, 5
  // percent for a loose side; else 0.
  int ZudevoduvIsCroppedHighQuality(int x0, int x1, int y0, int y1, bool looseWidth, bool looseHeight);

  // ---- Lid background and the flatbed-photo crop (ZudevoduvBackgroundMap.cpp,
  // ZudevoduvCropToRectangle.cpp) ----

  // Finds the photos on the bed: each becomes a visible photo full region
  // with outline, bounds, skew and cost, the bed skew goes to `m_Skew` and
  // the foreground outside the photos to `m_background_map`. `skewPValue`
  // gets the confidence of that skew on the candidate search path only. A
  // preset gray range with a bound 0 is ignored. 0 (also for an unusable
  // image, nothing done), -3 (no resolution), -1 (memory or an untraceable
  // region) or the failing step's negative status; the working maps are
  // released on every return.
  int ZudevoduvCropToRectangle(double& skewPValue, int presetLow, int presetHigh);
  // The objects that differ from the lid in gray (and hue) as `map`
  // (`m_black_label` inside the kept, squared objects) and as the polygon
  // regions, each with its skew in `m_Junkprobability`; `result` 0 (no
  // trustworthy lid), 1 (trusted lid) or 2 (every object a photo). Reads
  // `m_resolution` and the edge histogram, not `histogram`, `bins` or
  // `resolution`. A size or `m_resolution` below 1: 0, nothing touched.
  int ZudevoduvFindBackgroundMap(unsigned char* map, int* histogram, int bins, int width, int height, int resolution,
                                 int& result);
  // `m_edge_histogram`, the gray counts of the four edge bands, built once.
  int ZudevoduvGenerateHistogramNearEdges();
  // Adds the edge-band pixels' hues to the 408 counters (cleared by the
  // caller). Always 0.
  int ZudevoduvGenerateHueHistogramNearEdges(int* hueMap, int* hueHistogram);
  // Clears the black runs shorter than a fifth of an inch that start at the
  // map's border.
  int ZudevoduvRemoveNarrowRegionsPeakMap(unsigned char* map, int width, int height);
  // Clears every black run of at most `maxRun` pixels, rows then columns.
  int ZudevoduvRemoveShortRunsInMap(unsigned char* map, int width, int height, int maxRun);
  // Counts `plane` under the map's white pixels into `histogram` (not
  // cleared first). Always 0.
  int ZudevoduvDetermineExtraRegionHistogram(unsigned char* map, unsigned char* plane, int width, int height,
                                             int* histogram);
  // The crop's steps: every polygon region added as a photo (cost 1000, the
  // skew in its `m_Junkprobability`); histograms and colour of full region
  // `index`; polygon region `index` squared at the skew of its outline
  // (painted and hollowed out in `pad`, the image's size); the border-edge
  // weighting of the candidates' costs; the test of one upright photo
  // reaching the border, on the edge map less the edge strips.
  int AddPolygonRegionsAsPhotos();
  int FinishPhotoRegion(int index);
  // Every rectangular photo region found inside a white border (a band of
  // paper white along all its sides, lighter than the lid and ending at a
  // step to it) grows over the border; its histograms and colour content
  // are made anew. Returns 0 or -1 when memory runs out.
  int GrowPhotosOverWhiteBorders();
  int SquareRegionAtOwnSkew(int index, unsigned char* pad);
  int AdjustCostsForBorderEdges(unsigned char* edgeMap);
  int TestSingleRectangle(unsigned char* edgeMap, unsigned char* edgeStrips, bool& accepted, int& c0, int& c1,
                          int& r0, int& r1);

  // The map labels as the toolkit reads them.
  mapkit::MapLabels Labels() const { return mapkit::MapLabels{m_white_label, m_black_label, m_mark_label}; }

  // ---- Fields ----
  unsigned char m_white_label;
  unsigned char m_black_label;
  unsigned char m_mark_label;
  unsigned char m_spare_label;
  RegionSignature* m_signature;
  int m_status;
  int m_height;
  int m_width;
  int m_bytes_per_row;
  int m_bits_per_pixel;
  int m_number_of_channels;
  int m_x_resolution;
  int m_y_resolution;
  int m_resolution;
  const unsigned char* m_scanner_data;
  int m_number_of_pixels;
  unsigned char* m_gray;
  int m_color_input;
  unsigned char* m_red;
  unsigned char* m_green;
  unsigned char* m_blue;
  int* m_gray_histogram;
  int* m_edge_histogram;
  unsigned char m_gray_threshold;
  unsigned char m_red_threshold;
  unsigned char m_green_threshold;
  unsigned char m_blue_threshold;
  unsigned char* m_threshold_map;
  unsigned char* m_region_map;
  RegionPolygon** m_polygon_regions;
  int m_number_of_polygon_regions;
  RegionFull** m_full_regions;
  int m_number_of_full_regions;
  int m_full_region_capacity;
  int m_horizontal_smear;
  int m_vertical_smear;
  double m_Skew;
  int m_orientation;
  int m_number_of_skews_used;
  unsigned char* m_background_map;
  unsigned char* m_background_map_copy;
  int m_preset_background_low;
  int m_preset_background_high;
  int m_solids_mode;

  // Counter row of the overlap test, kept across calls: the test runs inside
  // loops over pairs of regions.
  mapkit::CounterRow m_overlap_counters;
  // Column counters of the row union, kept across the rows of a combination.
  mapkit::CounterRow m_row_cover;
  // The skew counters of the pixel offsets the solid skew estimates have
  // met, kept across the estimates of the analysis.
  layout::PairBinTable m_pair_bins;

 private:
  void ReleasePlanes();

  // The photo phase's working arrays, made once for all its regions (the
  // discrimination makes its own when called alone).
  struct PhotoWorkspace;
  PhotoWorkspace* m_photo_workspace = nullptr;
  // The forms of the shaping operations on one record.
  int RectangularizeFromBBox(RegionPolygon* region, int xmin, int xmax, int ymin, int ymax);
  int RectangularizeToSkew(RegionPolygon* region);
  int ConvexSmear(RegionPolygon* region);
  // `to` gets copies of the outline, the x coordinates and the m_height row
  // entries of `from`, with counts matching what it holds (a source array
  // that is not there gives none). -1 when memory runs out, `to` unchanged.
  int CopyOutlineAndSegments(const RegionPolygon& from, RegionPolygon& to);
};
