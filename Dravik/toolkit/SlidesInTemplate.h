// Mounted slides in the slide template: the positions come from the layout
// records (a grid and single positions for template type 1), empty positions
// are dropped, every slide is turned upright or on its side, its four edges
// are measured, and weak edges are repaired from what the strong edges of
// all slides say about the true size and shift of the slide windows.
#pragma once

#include <cstdint>
#include <vector>

#include "Dravik/config/AnalysisLog.h"
#include "Dravik/config/DataCollab.h"
#include "Dravik/toolkit/EdgeSnap.h"
#include "VarnixExpress/foundation/WinTypes.h"

class CFindSlidesInTemplate : public cDataCollab {
 public:
  static constexpr int kMaxSlides = 25;

  CFindSlidesInTemplate();

  // 0 when the configuration gives no slide position, else 1 with `count`
  // slides found and their rectangles (analysis pixels) in position order.
  int FindSlides(unsigned char* image, int width, int height, int& count, std::vector<tagRECT>& rects);

  // Sum of R + G + B over the rectangle clipped to the image; the average
  // divides by its pixels × 3 (0 for an empty rectangle).
  long long TotalEnergy(tagRECT r) const;
  int AvgEnergy(tagRECT r) const;

 private:
  friend class FindSlidesProbe;

  struct BestEdge {
    std::int32_t strength = 0;
    std::int32_t offset = 0;
  };

  int LayOutPositions();
  bool NoSlideTest(const CSlide& slide) const;
  void OrientationTest(CSlide& slide) const;
  void MeasureEdges();
  void SizeStatistics();
  void RepairEdges();
  void LogResults();
  BestEdge* Best(const CSlide& slide, int edge);
  // The horizontal (vertical) size correction of a slide.
  int CorrectionH(const CSlide& s) const { return s.m_orientation == 0 ? m_deltaMinor : m_deltaMajor; }
  int CorrectionV(const CSlide& s) const { return s.m_orientation == 0 ? m_deltaMajor : m_deltaMinor; }

  std::uint16_t m_width = 0;
  std::uint16_t m_height = 0;
  std::uint16_t m_stride = 0;
  unsigned char* m_image = nullptr;
  CSlide m_slides[kMaxSlides];
  int m_count = 0;
  // Best edge per orientation, grid row or column, and edge; sized from the
  // grid so that any grid the configuration gives fits.
  int m_tableSize = 0;
  std::vector<BestEdge> m_best;
  int m_deltaMajor = 0;
  int m_deltaMinor = 0;
  int m_nominalX = 0;
  int m_nominalY = 0;
  DebugLog m_resultsLog;
};
