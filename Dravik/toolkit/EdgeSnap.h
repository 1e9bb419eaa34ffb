// Moving the sides of a rough rectangle onto the real edges of a scanned
// item, and measuring the edges of a slide position.
//
// The snapper works on one-dimensional profiles across a window around the
// rectangle: per row (or column) the mean gray of the image, the mean of a
// Laplace-filtered copy, and the number of strong Laplace pixels. From each
// side inward it looks for the first line where the image rises sharply,
// before too much content has been crossed. A side whose search finds
// nothing keeps the caller's value.
#pragma once

#include <cstdint>
#include <vector>

#include "Dravik/config/AnalysisLog.h"
#include "Dravik/config/DataCollab.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "VarnixExpress/foundation/WinTypes.h"

// One measured edge of a slide position. The offsets are in pixels from the
// nominal edge, positive toward larger coordinates.
struct SEdgeStatistics {
  std::int32_t strength = 0;  // the snapper's score
  std::int32_t measuredOffset = 0;
  std::int32_t chosenOffset = 0;
  // 0 no usable information; 1 strong measurement (measured offset);
  // 2 from the opposite edge and the slide size; 3 from the mean shift of all
  // slides; 4 from the strongest edge of the same grid row or column; 5 weak
  // measurement accepted (chosen offsets for 2 to 5).
  std::int32_t source = 0;
};

// One slide position of the slide template.
class CSlide : public cDataCollab {
 public:
  enum Edge { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };

  CSlide();

  // Centre (x, y), upright, edges not measured; the nominal rectangle is the
  // upright size centred there.
  void SetLoc(int x, int y);
  // 0 upright (0.96 × 1.36 inch), 1 on its side; the nominal rectangle
  // follows around the same centre.
  void SetOrientation(int orientation);
  // The nominal rectangle, or, once the edges were measured, each side moved
  // by its edge's offset (measured for source 1, chosen for 2 to 5).
  tagRECT EdgeRect() const;
  // `r` becomes the nominal rectangle; the edges count as not measured.
  void SetEdgeRect(tagRECT r);
  // The edge across the slide from `edge`.
  static int Opposite(int edge) { return edge + 2 <= 3 ? edge + 2 : edge - 2; }
  // To the results log: ">T l t r b" (nominal rectangle), ">I l t r b" (edge
  // rectangle), and ">M", one line per edge (source, strength, measured and
  // chosen offset), ">>".
  void LogTargetRect();
  void LogRect();
  void LogStatistics();

  std::int32_t m_empty = 0;
  std::int32_t m_row = -1;
  std::int32_t m_column = -1;
  std::int32_t m_x = 0;
  std::int32_t m_y = 0;
  tagRECT m_nominal{0, 0, 0, 0};
  std::int32_t m_orientation = 0;
  std::int32_t m_edgesMeasured = 0;
  std::vector<SEdgeStatistics> m_edges;  // left, top, right, bottom
  DebugLog m_log;

 private:
  void Nominal();
};

class CEdgeSnap : public cDataCollab {
 public:
  static constexpr int kVisualSize = 200;

  // `image` is 24-bit and not owned. Clears the snap log, builds the Laplace
  // image (all 0 when its buffer cannot be had) and writes it as the debug
  // image "_Laplace.bmp".
  CEdgeSnap(unsigned char *image, int width, int height, int stride, bool brightItems);
  CEdgeSnap(const CEdgeSnap &) = delete;
  CEdgeSnap &operator=(const CEdgeSnap &) = delete;

  // Snap the four sides of `rect` in place; `margin` in inches widens the
  // search window (not when 0 or less). Both return 1.
  int SnapRect(tagRECT *rect, float margin);
  int SnapRectFromProfile(tagRECT *rect, float margin);
  // SnapRect with the widened window also kept inside `bounds`: a search
  // that starts inside a neighbouring item finds that item's edge first, so
  // a caller that knows its neighbours keeps the window off them.
  int SnapRectWithin(tagRECT *rect, float margin, tagRECT bounds);
  // Measures the slide's four edges into its edge records.
  void EvaluateSlideEdges(CSlide *slide);

  // Per row (column) of `r`: mean gray (R + G + B) / 3 of `image`.
  void BuildProfileAlongRows(const unsigned char *image, int stride, int *profile, tagRECT r) const;
  void BuildProfileAlongColumns(const unsigned char *image, int stride, int *profile, tagRECT r) const;
  // Per row (column) of `r`: the pixels whose R + G + B exceeds 452.
  void BuildThresholdProfileAlongRows(const unsigned char *image, int stride, int *profile, tagRECT r) const;
  void BuildThresholdProfileAlongColumns(const unsigned char *image, int stride, int *profile, tagRECT r) const;
  static void ReverseProfile(int *profile, int n);
  // 255 − v, then lowered by the result's lower threshold.
  static void InvertProfile(int *profile, int n);
  // The smallest level g at which more than n / 20 values are at most g,
  // plus 1; 0 when there is none.
  static int FindLowerThreshold(const int *profile, int n);
  // d[i] = p[i + 1] − p[i]; the last value repeats the one before.
  static void BuildProfileDerivative(const int *profile, int *derivative, int n);
  // The profile edge search: 0 when no edge lies in the first quarter.
  static int FindEdge(const int *profile, const int *derivative, int n);
  // The Laplace edge search on strong-pixel, Laplace and brightness profiles.
  int FindLaplaceEdge(const int *strong, const int *laplace, const int *bright, int n);
  // The strongest edge within the first half, `margin` being the window's
  // widening (negative for a reversed search).
  static void FindLaplaceEdgeStatistics(const int *strong, const int *laplace, const int *bright, int n, int margin,
                                        SEdgeStatistics *out);
  // The brightness profile resampled to 200 values for inspection.
  void VisualizeProfile(const int *profile, int n);

  const unsigned char *Laplace() const { return m_laplace.get(); }
  const std::int32_t *Visual() const { return m_visual; }

 private:
  // The rectangle clipped to the image; false when nothing is left.
  bool Window(tagRECT *r, int m) const;
  int Snap(tagRECT *rect, float margin, const tagRECT *bounds);

  unsigned char *m_image;
  AnalysisBuffer<unsigned char> m_laplace;
  std::int32_t m_width;
  std::int32_t m_height;
  std::int32_t m_stride;
  std::int32_t m_brightItems;
  DebugLog m_log;
  std::int32_t m_visual[kVisualSize] = {};
};
