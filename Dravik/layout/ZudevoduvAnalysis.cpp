/*
 * Sets up and tears down the analysis object and copies the caller's image into planes it owns.
 * The constructor puts every field into an empty state, ZudevoduvInternalizeScannerData fills the
 * size fields and planes, and the destructor releases planes, histograms, maps and region lists.
 * ReleasePlanes serves both the destructor and the loading of a further image.
 */
#include "Dravik/layout/ZudevoduvAnalysis.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

// The labels must stay distinct, because the map steps tell pixels apart by them alone. The null
// pointers and zero counts let the destructor run on an object that never received an image.
ZudevoduvAnalysis::ZudevoduvAnalysis()
    : m_white_label(0),
      m_black_label(1),
      m_mark_label(2),
      m_spare_label(3),
      m_signature(nullptr),
      m_status(0),
      m_height(0),
      m_width(0),
      m_bytes_per_row(0),
      m_bits_per_pixel(0),
      m_number_of_channels(0),
      m_x_resolution(0),
      m_y_resolution(0),
      m_resolution(0),
      m_scanner_data(nullptr),
      m_number_of_pixels(0),
      m_gray(nullptr),
      m_color_input(0),
      m_red(nullptr),
      m_green(nullptr),
      m_blue(nullptr),
      m_gray_histogram(nullptr),
      m_edge_histogram(nullptr),
      m_gray_threshold(0),
      m_red_threshold(0),
      m_green_threshold(0),
      m_blue_threshold(0),
      m_threshold_map(nullptr),
      m_region_map(nullptr),
      m_polygon_regions(nullptr),
      m_number_of_polygon_regions(0),
      m_full_regions(nullptr),
      m_number_of_full_regions(0),
      m_full_region_capacity(0),
      m_horizontal_smear(0),
      m_vertical_smear(0),
      m_Skew(0.0),
      m_orientation(0),
      m_number_of_skews_used(1),
      m_background_map(nullptr),
      m_background_map_copy(nullptr),
      m_preset_background_low(0),
      m_preset_background_high(0),
      m_solids_mode(0) {}

ZudevoduvAnalysis::~ZudevoduvAnalysis() {
  ReleasePlanes();
  ReleaseAnalysisArray(m_gray_histogram);
  ReleaseAnalysisArray(m_edge_histogram);
  ReleaseAnalysisArray(m_threshold_map);
  ReleaseAnalysisArray(m_region_map);
  // The count goes with the list because each region is an object of its own, so it must match the
  // entries held.
  ReleaseAnalysisList(m_polygon_regions, m_number_of_polygon_regions);
  ReleaseAnalysisList(m_full_regions, m_number_of_full_regions);
  AnalysisDestroy(m_signature);
  m_signature = nullptr;
  ReleaseAnalysisArray(m_background_map);
}

void ZudevoduvAnalysis::ReleasePlanes() {
  ReleaseAnalysisArray(m_gray);
  ReleaseAnalysisArray(m_red);
  ReleaseAnalysisArray(m_green);
  ReleaseAnalysisArray(m_blue);
}

int ZudevoduvAnalysis::ZudevoduvInternalizeScannerData(int bitsPerPixel, int width, int height, int xResolution,
                                                       int yResolution, const unsigned char* pixels) {
  if (pixels == nullptr) return -1;
  if (bitsPerPixel != 8 && bitsPerPixel != 24) return 0;
  // Sizes that do not fit an int would make every later offset wrong.
  const int channels = bitsPerPixel / 8;
  if (width < 1 || height < 1) return 0;
  // Widening the first factor forms the product in 64 bits. A 24-bit image of 30000 by 30000 needs
  // 2.7 billion bytes and is turned away, while the same size in 8 bits passes.
  if (static_cast<std::int64_t>(width) * height * channels > std::numeric_limits<int>::max()) return 0;

  // All argument checks come before this point, so a rejected image leaves the earlier planes and
  // sizes untouched. After it, a failed allocation returns -1 with the new sizes already stored
  // and the planes incomplete.
  ReleasePlanes();
  m_scanner_data = pixels;
  m_height = height;
  m_width = width;
  m_bytes_per_row = channels * width;
  m_bits_per_pixel = bitsPerPixel;
  m_number_of_channels = channels;
  m_x_resolution = xResolution;
  m_y_resolution = yResolution;
  m_number_of_pixels = width * height;
  const std::size_t n = static_cast<std::size_t>(m_number_of_pixels);

  int result = 0;
  // Gray input fills only m_gray; the three colour planes stay released.
  if (bitsPerPixel == 8) {
    m_gray = AnalysisNew<unsigned char>(n);
    if (m_gray == nullptr) {
      result = -1;
    } else {
      std::memcpy(m_gray, pixels, n);
      m_color_input = 0;
    }
  } else {
    m_gray = AnalysisNew<unsigned char>(n);
    // Each plane is tried only when the one before it exists, so the test of m_blue covers all
    // four. This relies on ReleasePlanes having left the pointers null. Planes obtained before a
    // failure stay in their members for a later release.
    if (m_gray != nullptr) m_red = AnalysisNew<unsigned char>(n);
    if (m_red != nullptr) m_green = AnalysisNew<unsigned char>(n);
    if (m_green != nullptr) m_blue = AnalysisNew<unsigned char>(n);
    if (m_blue == nullptr) {
      result = -1;
    } else {
      const unsigned char* p = pixels;
      for (std::size_t i = 0; i < n; ++i, p += 3) {
        // Adding 1 before the division by 3 rounds to the nearest value: a sum of 5 gives 2 and a
        // sum of 4 gives 1. The largest sum, 765, still gives 255.
        m_gray[i] = static_cast<unsigned char>((p[0] + p[1] + p[2] + 1) / 3);
        m_red[i] = p[0];
        m_green[i] = p[1];
        m_blue[i] = p[2];
      }
      m_color_input = 1;
    }
  }
  // The caller's pointer is held only during the call; the planes are copies, so the caller may
  // release its pixels afterwards.
  m_scanner_data = nullptr;
  return result;
}
