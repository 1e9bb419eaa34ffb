// The colour type of one found region: black-and-white (0), gray (2) or
// colour (3). Every pixel of the region is measured in lightness,
// saturation and hue and by the distance of R, G and B from their
// luminance; a fixed ladder of fractions decides.
#pragma once

#include <cstdint>

#include "Dravik/config/AnalysisLog.h"
#include "Dravik/config/DataCollab.h"
#include "VarnixExpress/foundation/WinTypes.h"

class CColorLevel : public cDataCollab {
 public:
  // The measurements of one region. The six decision counters are 32 bits
  // wide, so a region of any size is counted in full.
  struct Counters {
    std::uint32_t white, black, lightNeutral, darkNeutral, colour, tinted;
    std::int32_t lightWarm;
    std::int32_t saturation[10];
    std::int32_t lightness[10];
    std::int32_t hue[12];  // 30 degrees each; 300..329 and 330..359 in 10 and 11
    std::int32_t achromatic;
  };

  // `image` is 24-bit, `rowBytes` a row, not owned; clears the type log.
  CColorLevel(unsigned char* image, int width, int height, int rowBytes);
  CColorLevel(const CColorLevel&) = delete;
  CColorLevel& operator=(const CColorLevel&) = delete;

  // Zeroes all counters.
  void Init();
  // The colour type of the rectangle, clipped to the image first.
  int FindColorLevel(tagRECT r);
  // Both measurements of every pixel of the region, row by row.
  void TakeMeasurements();
  // One pixel (R, G, B) each.
  void HLSMeasurements(const unsigned char* pixel);
  void RGBMeasurements(const unsigned char* pixel);
  // The decision and its stages.
  int AnalyzeMeasurements();
  int findImageTypeColor();
  int isSpotColorOrText();
  int findImageTypeGray();
  // The gray decision with the colour and tinted counters zeroed.
  int isGrayOrBW();

  const Counters& Counts() const { return m_counts; }
  std::int32_t Area() const { return m_area; }
  std::int32_t Mode() const { return m_mode; }

 private:
  unsigned char* m_image;
  std::int32_t m_width;
  std::int32_t m_height;
  std::int32_t m_rowBytes;
  // The region being measured: a packed copy, or the image itself when no
  // copy could be had.
  const unsigned char* m_region = nullptr;
  std::int32_t m_regionWidth = 0;
  std::int32_t m_regionHeight = 0;
  std::int32_t m_regionRowBytes = 0;
  DebugLog m_log;
  std::int32_t m_mode = 2;
  Counters m_counts{};
  std::int32_t m_area = 0;
};
