// The layout analysis: one object analyses one scanned image. The caller
// constructs it, hands it the pixels, runs one entry point, reads the
// results out of the public members and destroys it. Every operation returns
// 0 for success and -1 when memory runs out; other negative values are
// named where they occur.
#pragma once

#include "Dravik/layout/RegionRecords.h"
#include "Dravik/mapkit/MapLabels.h"
#include "Dravik/mapkit/ScanLines.h"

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

  // ---- Zoning XML output (ZudevoduvZoningXML.cpp) ----

  // Writes every full region, hidden ones too, as the zoning XML document
  // "ZudevoduvZoningAnalysisXMLOutput.xml" in the temporary root. The file
  // is replaced only once the whole document is written; a link at that
  // name is replaced, never followed. Returns 0, or -1 when the document
  // cannot be written (an existing file stays as it was). Changes nothing
  // here.
  int CreateZudevoduvAnalysisXMLZoningInterchangeStandards();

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

 private:
  void ReleasePlanes();
};
