// Painting out the parts of the scan bed that must not look like scanned
// items: the device's exclusion bands and areas (CExclusionAreas) and the
// fill areas of the analysis configuration (CFillArea). Both paint a
// neutral gray, the same in R, G and B.
#pragma once

#include <cstdint>

#include "Dravik/config/AnalysisLog.h"
#include "Dravik/config/DataCollab.h"
#include "VarnixExpress/foundation/WinTypes.h"

// One exclusion area of the device, in 1/300 inch (slot 74 points to an
// array of them, slot 73 holds their number). The layout is the engine's
// exclusion-area record.
struct SExclusionArea {
  std::uint32_t usage;  // bit 0 edge band, bit 3 colour-keyed area, bit 4 solid area
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};
static_assert(sizeof(SExclusionArea) == 20);

class CExclusionAreas : public cDataCollab {
 public:
  static constexpr int kMaxSpecialAreas = 8;
  static constexpr std::uint32_t kEdgeBand = 1u << 0;
  static constexpr std::uint32_t kColourKeyed = 1u << 3;
  static constexpr std::uint32_t kSolid = 1u << 4;

  CExclusionAreas() = default;

  // Reads the parameters, derives the four edge bands and the special areas
  // and resets the row counter; once per analysis, before painting.
  void Init();
  // Paints `lineCount` consecutive rows of the analysis image (three bytes a
  // pixel, the analysis width a row) in place; the rows follow those of the
  // previous call. Returns 1.
  int ApplyExclusionAreas(unsigned char *lines, int lineCount);

  // The gray the areas are painted with, from the lid's gray.
  static unsigned char FillGray(int lidGray);

  std::int32_t TopBandEnd() const { return m_topEnd; }
  std::int32_t LeftBand() const { return m_leftWidth; }
  std::int32_t RightBand() const { return m_rightWidth; }
  std::int32_t BottomBandStart() const { return m_bottomStart; }

 private:
  struct Special {
    tagRECT r;  // inclusive bounds in analysis pixels
    bool keyed;
    int window[2][2];  // two luma windows, inclusive
  };
  void Paint(unsigned char *p) const { p[0] = p[1] = p[2] = m_gray; }
  bool SpecialPaints(const Special &s, const unsigned char *p) const;

  std::int32_t m_count = 0;
  const SExclusionArea *m_records = nullptr;
  std::int32_t m_lineBytes = 0;
  std::int32_t m_topEnd = 0;
  std::int32_t m_leftWidth = 0;
  std::int32_t m_rightWidth = 0;
  std::int32_t m_bottomStart = 0;
  std::int32_t m_row = 0;
  char m_model[128] = {};
  std::int32_t m_resolutionX = 0;
  std::int32_t m_resolutionY = 0;
  unsigned char m_gray = 0;
  int m_specialCount = 0;
  bool m_honourSpecial = false;
  Special m_special[kMaxSpecialAreas] = {};
};

class CFillArea : public cDataCollab {
 public:
  // `image` is 24-bit, `stride` bytes a row; clears the fill log.
  CFillArea(unsigned char *image, int width, int height, int stride);

  // Paints every configured fill area (slot 40) that applies to this scan.
  void FromConfig();
  // Rows top to bottom − 1 and columns left to right − 1, inside the image,
  // set to `gray`.
  void DoFill(tagRECT r, unsigned char gray);

 private:
  unsigned char *m_image;
  std::int32_t m_width;
  std::int32_t m_height;
  std::int32_t m_stride;
  DebugLog m_log;
};
