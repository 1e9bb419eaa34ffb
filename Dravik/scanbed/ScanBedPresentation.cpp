// How the regions are presented once the analysis is over: frames folded
// into their contents or typed as text boxes and tables, the page made
// region 0, figures shown as their rectangles, backgrounds of another gray
// band than the one they lie on shown as photos, touching and overlapping
// regions merged, and TABLE and DRAWING regions mapped onto the types the
// caller enabled.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Dravik/mapkit/SkewFrame.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedShapedOutlines.h"

namespace {

using scanbed_detail::ShapedOutline;

constexpr double kFrameSkewLimit = 0.021816615649930555;  // 1.25 degrees

bool Visible(const ScanBedRegion* r) { return r != nullptr && r->hidden != 1; }
bool HasSegments(const ScanBedRegion* r) { return r->scanLineRowEnds != nullptr && r->scanLineXValues != nullptr; }

// Makes `type` the region's most probable type and gives it that type.
int Retype(ScanBedAnalysis& a, int index, SCANBED_REGION_TYPE type) {
  if ((a.status = a.FormCompositeRegionFromASingleRegion(index, 0.05, type)) == -1) return -1;
  a.regions[index]->regionType = type;
  return 0;
}

// The region's segments, size and box rebuilt from its outline, and its
// histograms. -1 when the outline gives fewer than two crossings or memory
// runs out (the region keeps its old segments then).
int RebuildFromOutline(ScanBedAnalysis& a, ScanBedRegion& r) {
  ShapedOutline outline;
  if (r.xVertices == nullptr || r.yVertices == nullptr || !outline.Allocate(r.vertexCount)) return a.status = -1;
  std::copy(r.xVertices, r.xVertices + r.vertexCount, outline.xs.get());
  std::copy(r.yVertices, r.yVertices + r.vertexCount, outline.ys.get());
  if (outline.Complete(a) != 0) return a.status = -1;
  outline.MoveInto(r);
  return a.status = scanbed_detail::RegenerateHistograms(a, r);
}

// The closed rectangle x0 ... x1, y0 ... y1.
bool Rectangle(ShapedOutline& outline, int x0, int x1, int y0, int y1) {
  if (!outline.Allocate(5)) return false;
  const int xs[5] = {x0, x1, x1, x0, x0}, ys[5] = {y0, y0, y1, y1, y0};
  std::copy(xs, xs + 5, outline.xs.get());
  std::copy(ys, ys + 5, outline.ys.get());
  return true;
}

// The region's outline traced again from its segments in a pad over its box
// (held to the bed), then segments, size, box and histograms from it; an
// outline of four vertices or fewer gives the rectangle of the box.
int RetraceFromSegments(ScanBedAnalysis& a, ScanBedRegion& r) {
  const int x0 = std::max(r.xMin, 0), x1 = std::min(r.xMax, a.columns);
  const int y0 = std::max(r.yMin, 0), y1 = std::min(r.yMax, a.rows);
  const int w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0) return a.status = -1;
  AnalysisBuffer<unsigned char> pad =
      MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  if (pad == nullptr) return a.status = -1;
  a.ClearScratchpad(pad.get(), w, h);
  a.CreateOffsetScratchpadFromScanLineSegments(pad.get(), r.scanLineRowEnds, r.scanLineXValues, w, h, x0, y0,
                                               a.dataLabel);
  ShapedOutline outline;
  const int traced = scanbed_detail::TraceWindowOutline(a, pad.get(), w, h, x0, y0, outline);
  if (traced == -1) return a.status = -1;
  if (traced == 1 && !Rectangle(outline, x0, x1, y0, y1)) return a.status = -1;
  if (outline.Complete(a) != 0) return a.status = -1;
  outline.MoveInto(r);
  return a.status = scanbed_detail::RegenerateHistograms(a, r);
}

// Whether two regions share pixels, and how many. -1 when memory runs out.
int SharedPixels(ScanBedAnalysis& a, const ScanBedRegion& r, const ScanBedRegion& s, bool& overlap, int& shared) {
  overlap = false;
  shared = 0;
  if (a.CanRegionsOverlap(r.xMin, r.xMax, r.yMin, r.yMax, s.xMin, s.xMax, s.yMin, s.yMax) != 1) return 0;
  return a.status = a.DoScanLineSegmentedRegionsOverlap(r, s, overlap, shared);
}

// Whether two regions touch (distance 0). -1 when memory runs out.
int Touch(ScanBedAnalysis& a, const ScanBedRegion& r, const ScanBedRegion& s, bool& touch) {
  touch = false;
  return a.status = a.DoRegionsAppose(r.scanLineRowEnds, r.scanLineXValues, r.xMin, r.xMax, r.yMin, r.yMax,
                                      s.scanLineRowEnds, s.scanLineXValues, s.xMin, s.xMax, s.yMin, s.yMax, touch, 0);
}

// Region s merged into r: its segments joined to r's, r's box widened and
// r's outline traced again.
int Absorb(ScanBedAnalysis& a, ScanBedRegion& r, ScanBedRegion& s) {
  if (a.CombineScanLineSegmentsOfTwoOverlappingRegionsIntoFirst(&r, r.xMin, r.xMax, r.yMin, r.yMax, &s, s.xMin,
                                                                s.xMax, s.yMin, s.yMax, a.columns, a.rows) == -1)
    return a.status = -1;
  r.xMin = std::min(r.xMin, s.xMin), r.xMax = std::max(r.xMax, s.xMax);
  r.yMin = std::min(r.yMin, s.yMin), r.yMax = std::max(r.yMax, s.yMax);
  return RetraceFromSegments(a, r);
}

// The class of a type in the merge order TEXT, TABLE, DRAWING, PHOTO, other.
int MergeClass(SCANBED_REGION_TYPE type) {
  switch (type) {
    case TEXT: return 0;
    case TABLE: return 1;
    case DRAWING: return 2;
    case PHOTO: return 3;
    default: return 4;
  }
}

bool IsBlackAndWhiteDrawing(const ScanBedRegion& r) { return r.regionType == DRAWING && r.blackAndWhite == 1; }

// Whether region `index` shows what makes a table: TABLE already its most
// probable type, or two rules or more across it each way. A box-and-arrow
// diagram encloses its labels and has an outline as rectangular as a
// table's, but its boxes' sides cross only the boxes. -1 when memory runs
// out.
int TableEvidence(ScanBedAnalysis& a, int index, bool& evidence) {
  const ScanBedRegion& r = *a.regions[index];
  evidence = true;
  for (int t = 0; t < kRegionTypeCount && evidence; ++t)
    evidence = t == TABLE || TypedProbability(r, t) < r.tablePValue;
  if (evidence) return 0;
  TableRuleStatistics rows, columns;
  if (a.MeasureTableRulesOfRegion(index, rows, columns) == -1) return a.status = -1;
  evidence = rows.ruleCount >= 2 && columns.ruleCount >= 2;
  return 0;
}

// The frames of the list: folded into their contents, or kept as a text box
// or a table.
class FrameJudge {
 public:
  explicit FrameJudge(ScanBedAnalysis& a) : m_a(a) {}

  int Run() {
    for (int f = 0; f < m_a.regionCount; ++f) {
      ScanBedRegion* frame = m_a.regions[f];
      if (!Visible(frame) || frame->regionType == JUNK || frame->regionType == BACKGROUND || frame->isOutlining != 1)
        continue;
      Verdict verdict = frame->regionType == DRAWING && frame->nonsolid == 1 ? Judge(f) : kDissolve;
      bool evidence = true;
      if (verdict == kTable && TableEvidence(m_a, f, evidence) == -1) return -1;
      if (!evidence) verdict = kDissolve;
      if (verdict == kDissolve && Dissolve(f) == -1) return -1;
      if ((verdict == kText || verdict == kTable) && KeepAsComposite(f, verdict == kText ? TEXT : TABLE) == -1)
        return -1;
    }
    return 0;
  }

 private:
  enum Verdict { kDissolve, kText, kTable };

  bool LiesOn(const ScanBedRegion& r, int f) const { return r.parentRegionIndex == f; }
  // Lies on the frame, is enclosed by it or belongs to it.
  bool Contained(const ScanBedRegion& r, int f) const {
    // A link of 0 is also the value of a region no frame encloses: region 0
    // counts as the enclosing frame only for regions marked enclosed.
    const bool linked = f != 0 || r.isEnclosed == 1;
    return r.parentRegionIndex == f || (linked && (r.enclosingRegionIndex == f || r.outerRegionIndex == f));
  }

  Verdict Judge(int f) {
    ScanBedRegion& frame = *m_a.regions[f];
    const double boxArea = static_cast<double>(frame.xMax - frame.xMin) * static_cast<double>(frame.yMax - frame.yMin);
    const bool frameBW = frame.blackAndWhite == 1;
    double bw = frameBW ? frame.sizeInPixels : 0.0, text = 0.0, other = frameBW ? 0.0 : frame.sizeInPixels;
    for (int i = 0; i < m_a.regionCount; ++i) {
      const ScanBedRegion* r = m_a.regions[i];
      if (i == f || !Visible(r) || !LiesOn(*r, f)) continue;
      if (IsBlackAndWhiteDrawing(*r) || r->regionType == TEXT) {
        bw += r->sizeInPixels;
        if (r->regionType == TEXT) text += r->sizeInPixels;
      } else if (r->nonsolid != 1) {
        other += r->sizeInPixels;
      }
    }
    if (!(other == 0 && (bw >= ScanBedAnalysis::RoundedValue(0.75 * boxArea) ||
                         text >= ScanBedAnalysis::RoundedValue(0.25 * bw)))) {
      if (frameBW || other != frame.sizeInPixels || text != bw ||
          text < ScanBedAnalysis::RoundedValue(0.75 * (other + text)))
        return kDissolve;
      frame.blackAndWhite = 1;
    }

    // The box test: mostly ink, and what overlaps it from outside.
    if (bw < 0.25 * boxArea) return kDissolve;
    if (frame.vertexCount <= 5 || std::fabs(frame.skew) > kFrameSkewLimit) return kTable;
    double outsideText = 0.0, outsideOther = 0.0;
    for (int i = 0; i < m_a.regionCount; ++i) {
      const ScanBedRegion* r = m_a.regions[i];
      if (i == f || !Visible(r) || r->regionType == BACKGROUND || LiesOn(*r, f)) continue;
      if (m_a.CanRegionsOverlap(r->xMin, r->xMax, r->yMin, r->yMax, frame.xMin, frame.xMax, frame.yMin,
                                frame.yMax) != 1)
        continue;
      (r->regionType == TEXT ? outsideText : outsideOther) += r->sizeInPixels;
    }
    if (outsideOther > 0) return kDissolve;
    return outsideText > 0 ? kText : kTable;
  }

  int KeepAsComposite(int f, SCANBED_REGION_TYPE type) {
    if (Retype(m_a, f, type) == -1) return -1;
    for (int i = 0; i < m_a.regionCount; ++i)
      if (i != f && m_a.regions[i] != nullptr && LiesOn(*m_a.regions[i], f)) m_a.regions[i]->hidden = 1;
    return 0;
  }

  int Dissolve(int f) {
    ScanBedRegion& frame = *m_a.regions[f];
    bool anyInked = false;  // a member that is neither black-and-white nor monochrome text
    for (int i = 0; i < m_a.regionCount; ++i) {
      ScanBedRegion* r = m_a.regions[i];
      if (i == f || !Visible(r) || !Contained(*r, f)) continue;
      r->hidden = 1;
      if (r->nonsolid != 1) frame.nonsolid = 0;
      if (r->color == 1) frame.color = 1;
      if (r->regionType == PHOTO && frame.regionType != PHOTO && Retype(m_a, f, PHOTO) == -1) return -1;
      if (r->regionType == DRAWING && frame.regionType != PHOTO && frame.regionType != DRAWING &&
          r->sizeInPixels >= ScanBedAnalysis::RoundedValue(0.01 * frame.sizeInPixels) &&
          Retype(m_a, f, DRAWING) == -1)
        return -1;
      if (r->blackAndWhite != 1 && !(r->regionType == TEXT && r->color == 0)) anyInked = true;
    }
    if (RebuildFromOutline(m_a, frame) == -1) return -1;
    frame.isBackground = frame.isOutlining = frame.isEnclosed = frame.composite = 0;
    if (IsBlackAndWhiteDrawing(frame) && anyInked) frame.blackAndWhite = 0;
    return 0;
  }

  ScanBedAnalysis& m_a;
};

// Region r tested against the background b it lies on: hidden when all of
// its pixels lie in b, else shown as a photo.
int HideOrShowAsPhoto(ScanBedAnalysis& a, int r, int b) {
  bool overlap = false;
  int shared = 0;
  if (SharedPixels(a, *a.regions[r], *a.regions[b], overlap, shared) == -1) return -1;
  if (overlap && shared >= a.regions[r]->sizeInPixels) {
    a.regions[r]->hidden = 1;
    return 0;
  }
  return Retype(a, r, PHOTO);
}

int SeparateBackgrounds(ScanBedAnalysis& a, bool makePage) {
  const int n = a.regionCount;
  ScanBedRegion** list = a.regions;
  auto isBackground = [](const ScanBedRegion* r) { return Visible(r) && r->regionType == BACKGROUND; };

  // Backgrounds nothing but junk or backgrounds lies on are not shown; the
  // backgrounds on them become roots.
  for (int g = 0; g < n; ++g) {
    if (!isBackground(list[g]) || (makePage && g == 0)) continue;
    bool carries = false;
    for (int i = 0; i < n && !carries; ++i)
      carries = i != g && Visible(list[i]) && list[i]->parentRegionIndex == g && list[i]->regionType != JUNK &&
                list[i]->regionType != BACKGROUND;
    if (carries) continue;
    list[g]->hidden = 1;
    for (int i = 0; i < n; ++i)
      if (i != g && list[i] != nullptr && list[i]->regionType == BACKGROUND && list[i]->parentRegionIndex == g)
        list[i]->parentRegionIndex = i;
  }

  if (makePage) {
    if (list[0] == nullptr) return 0;
    const int level = list[0]->backgroundLevel;
    for (int g = 1; g < n; ++g)
      if (isBackground(list[g]) && list[g]->parentRegionIndex == 0 && list[g]->backgroundLevel != level &&
          Retype(a, g, PHOTO) == -1)
        return -1;
    for (int i = 1; i < n; ++i) {
      if (!Visible(list[i])) continue;
      const int b = list[i]->parentRegionIndex;
      if (b < 1 || b >= n || b == i || list[b] == nullptr || list[b]->backgroundLevel == level) continue;
      if (HideOrShowAsPhoto(a, i, b) == -1) return -1;
    }
    return 0;
  }
  for (int g = 0; g < n; ++g) {
    if (!isBackground(list[g])) continue;
    const int b = list[g]->parentRegionIndex;
    if (b < 0 || b >= n || b == g || list[b] == nullptr || list[b]->backgroundLevel == list[g]->backgroundLevel)
      continue;
    if (Retype(a, g, PHOTO) == -1) return -1;
    for (int i = 0; i < n; ++i)
      if (i != g && Visible(list[i]) && list[i]->parentRegionIndex == g && HideOrShowAsPhoto(a, i, g) == -1)
        return -1;
  }
  return 0;
}

// Whether the drawing's box holds a piece of ink (pixels darker than
// `threshold`, joined side to side) that reaches `longSide` one way and
// `shortSide` the other, measured along and across the page's lines at
// their skew (t its tangent): the frame of a chart, a diagram's boxes and
// arrows, a figure's strokes. No piece of type reaches that far across its
// line, nor does a rule, so text or a rule taken for a drawing holds none.
// -1 when memory runs out.
int HoldsLargeInk(const ScanBedAnalysis& a, const ScanBedRegion& r, double t, unsigned char threshold, int longSide,
                  int shortSide, bool& holds) {
  holds = false;
  const int x0 = std::max(r.xMin, 0), x1 = std::min(r.xMax, a.columns);
  const int y0 = std::max(r.yMin, 0), y1 = std::min(r.yMax, a.rows);
  const int w = x1 - x0, h = y1 - y0;
  if (w < shortSide || h < shortSide || std::max(w, h) < longSide) return 0;
  const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  AnalysisBuffer<unsigned char> seen = MakeAnalysisBuffer<unsigned char>(cells);
  AnalysisBuffer<int> stack = MakeAnalysisBuffer<int>(cells);
  if (seen == nullptr || stack == nullptr) return -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      seen[static_cast<std::size_t>(y) * w + x] =
          a.grayPlane[static_cast<std::size_t>(y + y0) * a.columns + (x + x0)] < threshold ? 0 : 1;
  for (std::size_t start = 0; start < cells && !holds; ++start) {
    if (seen[start] != 0) continue;
    seen[start] = 1;
    std::size_t top = 0;
    stack[top++] = static_cast<int>(start);
    SkewFrame piece(t);
    while (top > 0) {
      const int p = stack[--top], x = p % w, y = p / w;
      piece.Add(x, y);
      const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& q : next) {
        if (q[0] < 0 || q[0] >= w || q[1] < 0 || q[1] >= h) continue;
        const std::size_t k = static_cast<std::size_t>(q[1]) * w + q[0];
        if (seen[k] != 0) continue;
        seen[k] = 1;
        stack[top++] = static_cast<int>(k);
      }
    }
    const double along = piece.umax - piece.umin + 1.0, across = piece.vmax - piece.vmin + 1.0;
    holds = std::min(along, across) >= shortSide && std::max(along, across) >= longSide;
  }
  return 0;
}

// Drawings shown as the rectangles of their outlines at the page's skew:
// the strokes of line art leave most of its box white and its labels lie
// apart from them, yet what it shows is all that box. Only a drawing that
// holds a piece of ink half an inch long and a quarter inch wide, as a
// figure does, is squared. The regions lying wholly inside the rectangle
// (labels, ticks, pieces of the drawing) go into it; a drawing stays as it
// is when a table, multi-line text or a region that reaches over the
// rectangle's edge would be cut by it.
int SquareDrawings(ScanBedAnalysis& a) {
  const int n = a.regionCount;
  if (a.grayPlane == nullptr || n <= 0) return a.status = 0;
  unsigned char threshold = 0;
  if (a.PerformFullScanBedThresholding(threshold) == -1) return a.status = -1;
  const int halfInch = std::max(ScanBedAnalysis::RoundedValue(0.25 * (a.xResolution + a.yResolution)), 1);
  const int quarterInch = std::max(ScanBedAnalysis::RoundedValue(0.125 * (a.xResolution + a.yResolution)), 1);
  const double t = std::tan(a.documentSkew);
  std::vector<int> inside;
  for (int d = 0; d < n; ++d) {
    ScanBedRegion* drawing = a.regions[d];
    if (!Visible(drawing) || drawing->regionType != DRAWING || drawing->blackAndWhite == 2 ||
        drawing->vertexCount == 5 || !scanbed_detail::HasShapeGeometry(drawing))
      continue;
    bool large = false;
    if (HoldsLargeInk(a, *drawing, t, threshold, halfInch, quarterInch, large) == -1) return a.status = -1;
    if (!large) continue;
    ShapedOutline rectangle;
    if (!rectangle.Allocate(5)) return a.status = -1;
    const double skew = drawing->skew;
    drawing->skew = a.documentSkew;
    int count = 5;
    a.AllocateBBoxVertices(d, count, rectangle.xs.get(), rectangle.ys.get());
    drawing->skew = skew;
    if (count != 5 || rectangle.Complete(a) != 0 || rectangle.size <= 0) continue;
    inside.clear();
    bool cut = false;
    for (int i = 0; i < n && !cut; ++i) {
      const ScanBedRegion* r = a.regions[i];
      if (i == d || !Visible(r) || r->regionType == BACKGROUND || r->regionType == JUNK || !HasSegments(r)) continue;
      if (a.CanRegionsOverlap(r->xMin, r->xMax, r->yMin, r->yMax, rectangle.xMin, rectangle.xMax, rectangle.yMin,
                              rectangle.yMax) != 1)
        continue;
      bool overlap = false;
      int shared = 0;
      if ((a.status = a.DoScanLineSegmentedRegionsOverlap(r->scanLineRowEnds, r->scanLineXValues, r->xMin, r->xMax,
                                                          r->yMin, r->yMax, rectangle.rowEnds, rectangle.xValues,
                                                          rectangle.xMin, rectangle.xMax, rectangle.yMin,
                                                          rectangle.yMax, overlap, shared)) == -1)
        return -1;
      if (!overlap) continue;
      if (shared >= r->sizeInPixels && r->regionType != TABLE && !(r->regionType == TEXT && r->textLineCount > 2))
        inside.push_back(i);
      else
        cut = true;
    }
    if (cut) continue;
    rectangle.MoveInto(*drawing);
    drawing->skew = a.documentSkew;
    if ((a.status = scanbed_detail::RegenerateHistograms(a, *drawing)) == -1) return -1;
    for (int i : inside) a.regions[i]->hidden = 1;
  }
  return a.status = 0;
}

}  // namespace

int ScanBedAnalysis::AnalysisAlterRegionPresentationAfterZoning(unsigned int mask, bool& done, bool& altered,
                                                                bool makePage, bool dissolveFrames,
                                                                bool separateBackgrounds) {
  regionTypeMask = mask;
  done = altered = false;
  if (analysisLevel <= 3 || (mask & RegionTypeMaskBit(PHOTO)) == 0) {
    done = true;
    return status = 0;
  }
  altered = true;
  if (regions == nullptr) regionCount = 0;

  if (dissolveFrames && FrameJudge(*this).Run() == -1) return -1;
  if (makePage && (status = CreateEPAGERepresentation()) == -1) return -1;
  if (SquareDrawings(*this) == -1) return -1;
  if (separateBackgrounds && regionCount >= 2) {
    if (SeparateBackgrounds(*this, makePage) == -1) return -1;
    if ((status = MergeApposingAndOverlappingRegions()) == -1) return -1;
  }

  // The types the caller has no use for.
  const bool tables = (mask & RegionTypeMaskBit(TABLE)) != 0, drawings = (mask & RegionTypeMaskBit(DRAWING)) != 0;
  for (int i = 0; i < regionCount; ++i)
    if (!tables && regions[i] != nullptr && regions[i]->regionType == TABLE &&
        Retype(*this, i, drawings ? DRAWING : PHOTO) == -1)
      return -1;
  for (int i = 0; i < regionCount; ++i)
    if (!drawings && regions[i] != nullptr && regions[i]->regionType == DRAWING && Retype(*this, i, PHOTO) == -1)
      return -1;
  done = true;
  return status = 0;
}

int ScanBedAnalysis::MergeApposingAndOverlappingRegions() {
  if (columns <= 0 || rows <= 0 || regions == nullptr || regionCount <= 0) return status = 0;
  const int n = regionCount;
  const int squareInch = std::max(RoundedValue(static_cast<double>(xResolution) * yResolution), 1);
  const int halfInch = std::max(RoundedValue(0.25 * (xResolution + yResolution)), 1);
  auto smallText = [&](const ScanBedRegion& r) {
    return r.regionType == TEXT && (r.xMax - r.xMin < halfInch || r.yMax - r.yMin < halfInch) &&
           r.sizeInPixels < squareInch;
  };

  // Small text touching a photo loses the few pixels it shares with it.
  AnalysisBuffer<unsigned char> bed;
  for (int p = 0; p < n; ++p) {
    const ScanBedRegion* photo = regions[p];
    if (!Visible(photo) || photo->regionType != PHOTO || photo->sizeInPixels < squareInch ||
        photo->vertexCount != 5)
      continue;
    for (int i = 0; i < n; ++i) {
      ScanBedRegion* r = regions[i];
      if (i == p || !Visible(r) || !smallText(*r)) continue;
      bool touch = false, overlap = false;
      int shared = 0;
      if (Touch(*this, *photo, *r, touch) == -1) return -1;
      if (!touch) continue;
      if (SharedPixels(*this, *r, *photo, overlap, shared) == -1) return -1;
      if (!overlap || shared > RoundedValue(0.1 * r->sizeInPixels)) continue;
      if (bed == nullptr) {
        bed = MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
        if (bed == nullptr) return status = -1;
      }
      ClearScratchpad(bed.get(), columns, rows);
      CreateScratchpadFromScanLineSegments(bed.get(), r->scanLineRowEnds, r->scanLineXValues, columns, rows);
      ScrubOverlappingPixelsFromScanBedSizedScratchpad(bed.get(), r->scanLineRowEnds, r->scanLineXValues, r->xMin,
                                                       r->xMax, r->yMin, r->yMax, photo->scanLineRowEnds,
                                                       photo->scanLineXValues, photo->xMin, photo->xMax, photo->yMin,
                                                       photo->yMax);
      int pieces = 0;
      const int found = FindIfMultiplicityOfScratchpadRegions(bed.get(), columns, rows, std::max(r->xMin, 0),
                                                              std::min(r->xMax, columns), std::max(r->yMin, 0),
                                                              std::min(r->yMax, rows), pieces);
      if (found == -1) return status = -1;
      if (found != 0 || pieces != 1) continue;
      ShapedOutline outline;
      const int traced = scanbed_detail::TraceWindowOutline(*this, bed.get(), columns, rows, 0, 0, outline);
      if (traced == -1) return status = -1;
      if (traced == 1 && !Rectangle(outline, r->xMin, r->xMax, r->yMin, r->yMax)) return status = -1;
      if (outline.Complete(*this) != 0) return status = -1;
      outline.MoveInto(*r);
      r->nonsolid = 1;
      r->isBackground = 0;
      if ((status = scanbed_detail::RegenerateHistograms(*this, *r)) == -1) return -1;
    }
  }

  // Drawings take in the marks touching them (a table touching one is no
  // mark of it); one made of text and ink over much of its box is a table.
  for (int d = 0; d < n; ++d) {
    ScanBedRegion* drawing = regions[d];
    if (!Visible(drawing) || drawing->regionType != DRAWING || drawing->sizeInPixels < squareInch ||
        drawing->blackAndWhite == 2)
      continue;
    const bool inked = drawing->nonsolid == 1 && drawing->blackAndWhite == 1;
    double bw = inked ? drawing->sizeInPixels : 0.0, other = inked ? 0.0 : drawing->sizeInPixels, text = 0.0;
    int absorbed = 0;
    for (int i = 0; i < n; ++i) {
      ScanBedRegion* r = regions[i];
      if (i == d || !Visible(r) || r->regionType == BACKGROUND || r->regionType == PHOTO || r->regionType == TABLE ||
          (r->regionType == TEXT && !smallText(*r)))
        continue;
      bool touch = false;
      if (Touch(*this, *drawing, *r, touch) == -1) return -1;
      if (!touch) continue;
      r->hidden = 1;
      const bool bilevelDrawing = r->regionType == DRAWING && r->nonsolid == 1;
      if (bilevelDrawing || r->regionType == TEXT) {
        bw += r->sizeInPixels;
        if (r->regionType == TEXT) text += r->sizeInPixels;
        if (bilevelDrawing && r->blackAndWhite != 1) bw -= r->sizeInPixels, other += r->sizeInPixels;
      } else {
        other += r->sizeInPixels;
      }
      if (Absorb(*this, *drawing, *r) == -1) return -1;
      ++absorbed;
      i = -1;  // from the first region again: the drawing has grown
    }
    if (absorbed == 0 || other != 0) continue;
    const double area =
        static_cast<double>(drawing->xMax - drawing->xMin) * static_cast<double>(drawing->yMax - drawing->yMin);
    bool evidence = false;
    if ((bw >= RoundedValue(0.75 * area) || text >= 0.25 * bw) && text >= 0.25 * area &&
        TableEvidence(*this, d, evidence) == -1)
      return -1;
    if (evidence) {
      if (Retype(*this, d, TABLE) == -1) return -1;
      for (int i = 0; i < n; ++i)
        if (i != d && regions[i] != nullptr && regions[i]->parentRegionIndex == d) regions[i]->hidden = 1;
    }
  }

  // Overlapping regions become one, the larger taking in the smaller; the
  // type goes with the larger area by class.
  for (int k = 0; k < n; ++k) {
    ScanBedRegion* keep = regions[k];
    if (!Visible(keep) || keep->regionType == BACKGROUND) continue;
    for (int i = 0; i < n; ++i) {
      ScanBedRegion* r = regions[i];
      if (i == k || !Visible(r) || r->regionType == BACKGROUND || r->sizeInPixels > keep->sizeInPixels) continue;
      bool overlap = false;
      int shared = 0;
      if (SharedPixels(*this, *keep, *r, overlap, shared) == -1) return -1;
      if (!overlap) continue;
      r->hidden = 1;
      if (Absorb(*this, *keep, *r) == -1) return -1;
      if (r->regionType != keep->regionType) {
        const int kc = MergeClass(keep->regionType), rc = MergeClass(r->regionType);
        SCANBED_REGION_TYPE type = keep->regionType;
        if (kc == 4 && rc == 4) {
          type = r->sizeInPixels > keep->sizeInPixels ? r->regionType : keep->regionType;
        } else if (r->sizeInPixels > keep->sizeInPixels || (r->sizeInPixels == keep->sizeInPixels && rc < kc)) {
          type = r->regionType;
        }
        if (Retype(*this, k, type) == -1) return -1;
      }
      i = -1;  // from the first region again: the region has grown
    }
  }
  return status = 0;
}
