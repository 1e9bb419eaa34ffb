// Clusters made single regions: the first member of each cluster takes an
// outline covering the whole cluster and the other members leave the list.
// The members are painted into a pad of their box and convex-smeared; a
// region outside the cluster that cuts that area apart is absorbed into the
// cluster. The outline is the cluster's deskewed box turned back into the
// image, or, when another region intrudes into that box, the traced outline
// of the largest area of the pad.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Dravik/layout/ClusterTable.h"
#include "Dravik/layout/TracedRegions.h"
#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// The pad of one cluster: a byte map of the box left ≤ x < right,
// top ≤ y < bottom.
struct ClusterPad {
  AnalysisBuffer<unsigned char> map;
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// Paints a region's segments into the pad with `label`.
void Paint(ZudevoduvAnalysis& a, ClusterPad& pad, const RegionPolygon& r, unsigned char label) {
  a.ZudevoduvWriteToScratchpadFromScanLineSegments(pad.map.get(), r.m_Pyrange, r.m_Xcoordinates, pad.Width(),
                                                   pad.Height(), pad.left, pad.top, label);
}

// A fresh pad of its box: white, the members of cluster c black, then
// convex-smeared black. -1 when memory runs out.
int BuildMemberPad(ZudevoduvAnalysis& a, ClusterPad& pad, int n, const int* clusterIndex, int c) {
  const int w = pad.Width(), h = pad.Height();
  const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  pad.map = MakeAnalysisBuffer<unsigned char>(size);
  if (!pad.map) return -1;
  std::memset(pad.map.get(), a.m_white_label, size);
  for (int i = 0; i < n; ++i)
    if (clusterIndex[i] == c) Paint(a, pad, *a.m_polygon_regions[i], a.m_black_label);
  a.ZudevoduvConvexSmearScratchpad(pad.map.get(), w, h, a.m_black_label, 0, w, 0, h);
  return 0;
}

// The number of black areas of the pad (0 when there is none). -1 when
// memory runs out or an outline is degenerate.
int CountAreas(ZudevoduvAnalysis& a, ClusterPad& pad, int& count) {
  count = 0;
  const int result = a.ZudevoduvCountMapRegions(pad.map.get(), pad.Width(), pad.Height(), count);
  if (result == -1) return -1;
  if (result != 0) count = 0;
  return 0;
}

// The outline of the pad's one black area in image coordinates, with its
// segments over the image rows, bounds and size.
struct ClusterOutline {
  AnalysisBuffer<int> xs, ys, rows, values;
  int nVertices = 0;
  int xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  int size = 0;
};

int TraceClusterOutline(ZudevoduvAnalysis& a, ClusterPad& pad, ClusterOutline& outline) {
  int start = 0;
  int nv = 0;
  a.ZudevoduvCountVerticesInMap(start, pad.map.get(), pad.Width(), pad.Height(), nv);
  if (nv < 5) return -1;
  outline.xs = MakeAnalysisBuffer<int>(static_cast<std::size_t>(nv));
  outline.ys = MakeAnalysisBuffer<int>(static_cast<std::size_t>(nv));
  if (!outline.xs || !outline.ys) return -1;
  if (a.ZudevoduvMakeVerticesFromMap(start, pad.map.get(), pad.Width(), pad.Height(), nv, outline.xs.get(),
                                     outline.ys.get()) != 0)
    return -1;
  for (int v = 0; v < nv; ++v) {
    outline.xs[v] += pad.left;
    outline.ys[v] += pad.top;
  }
  outline.nVertices = nv;
  a.ZudevoduvCalculateBBoxFromVertices(outline.xs.get(), outline.ys.get(), nv, outline.xmin, outline.xmax,
                                       outline.ymin, outline.ymax);
  int* rows = nullptr;
  int* values = nullptr;
  int nx = 0;
  if (mapkit::ScanConvertOutline(outline.xs.get(), outline.ys.get(), nv, a.m_height, rows, values, nx) != 0)
    return -1;
  outline.rows.reset(rows);
  outline.values.reset(values);
  a.ZudevoduvCalculateSizeInPixels(rows, a.m_width, a.m_height, values, outline.size);
  return 0;
}

}  // namespace

int ZudevoduvAnalysis::ZudevoduvFormSingleRegionsFromClusters(int n, int* clusterIndex, int k, int* left, int* right,
                                                              int* top, int* bottom) {
  n = std::min(n, m_number_of_polygon_regions);
  if (n < 1 || k < 1 || m_polygon_regions == nullptr || !clusterIndex || !left || !right || !top || !bottom)
    return 0;
  const double t = std::tan(m_Skew);
  const double d = t * t + 1.0;
  for (int c = 0; c < k; ++c) {
    int f = -1;
    ClusterPad pad;
    for (int i = 0; i < n; ++i) {
      if (clusterIndex[i] != c) continue;
      const RegionPolygon& r = *m_polygon_regions[i];
      if (f < 0) {
        f = i;
        pad.left = r.m_Xmin, pad.right = r.m_Xmax, pad.top = r.m_Ymin, pad.bottom = r.m_Ymax;
      } else {
        pad.left = std::min(pad.left, r.m_Xmin), pad.right = std::max(pad.right, r.m_Xmax);
        pad.top = std::min(pad.top, r.m_Ymin), pad.bottom = std::max(pad.bottom, r.m_Ymax);
      }
    }
    if (f < 0) continue;
    // A member outside the image ends the forming here: the clusters left
    // keep their members in the list.
    if (pad.left < 0 || pad.right > m_width || pad.top < 0 || pad.bottom > m_height) return 0;
    if (pad.Width() <= 0 || pad.Height() <= 0) continue;
    if (BuildMemberPad(*this, pad, n, clusterIndex, c) != 0) return m_status = -1;
    int components = 0;
    if (CountAreas(*this, pad, components) != 0) return m_status = -1;

    RegionPolygon& first = *m_polygon_regions[f];
    if (components == 1) {
      ClusterOutline outline;
      if (TraceClusterOutline(*this, pad, outline) != 0) return m_status = -1;
      for (int i = 0; i < n; ++i) {
        if (clusterIndex[i] == c) continue;
        RegionPolygon& r = *m_polygon_regions[i];
        bool overlap = false;
        int shared = 0;
        if (ZudevoduvCanRegionsOverlap(r.m_Xmin, r.m_Xmax, r.m_Ymin, r.m_Ymax, outline.xmin, outline.xmax,
                                       outline.ymin, outline.ymax) == 1) {
          m_status = ZudevoduvDoScanLineSegmentedRegionsOverlap(
              r.m_Pyrange, r.m_Xcoordinates, r.m_Xmin, r.m_Xmax, r.m_Ymin, r.m_Ymax, outline.rows.get(),
              outline.values.get(), outline.xmin, outline.xmax, outline.ymin, outline.ymax, overlap, shared);
          if (m_status == -1) return -1;
        }
        // A region covering the whole outline does not cut it.
        if (!overlap || shared == outline.size) continue;
        int count = 1;
        const bool inside = shared == r.m_Sizeinpixels &&
                            ZudevoduvPolygonIsInsidePolygon(r.m_Xvertices, r.m_Yvertices, r.m_Nvertices,
                                                            outline.xs.get(), outline.ys.get(),
                                                            outline.nVertices) == 1;
        if (!inside && shared > 0) {
          Paint(*this, pad, r, m_mark_label);
          if (CountAreas(*this, pad, count) != 0) return m_status = -1;
        }
        if (count == 0) {
          components = 0;
          continue;
        }
        if (count == 1) continue;
        // r cuts the cluster apart: it joins the cluster.
        if (r.m_Xmin < pad.left || r.m_Xmax > pad.right || r.m_Ymin < pad.top || r.m_Ymax > pad.bottom) {
          pad.left = std::max(std::min(pad.left, r.m_Xmin), 0);
          pad.right = std::min(std::max(pad.right, r.m_Xmax), m_width);
          pad.top = std::max(std::min(pad.top, r.m_Ymin), 0);
          pad.bottom = std::min(std::max(pad.bottom, r.m_Ymax), m_height);
          if (pad.Width() <= 0 || pad.Height() <= 0) break;
          if (BuildMemberPad(*this, pad, n, clusterIndex, c) != 0) return m_status = -1;
        }
        Paint(*this, pad, r, m_black_label);
        clusterIndex[i] = c;
        if (r.m_Solidflag) {
          first.m_Solidflag = true;
          first.m_Junkprobability = r.m_Junkprobability;
          first.m_Textprobability = r.m_Textprobability;
          first.m_Photoprobability = r.m_Photoprobability;
          first.m_Drawingprobability = r.m_Drawingprobability;
          first.m_Tableprobability = r.m_Tableprobability;
        }
      }
    }
    if (components <= 0 || pad.Width() <= 0 || pad.Height() <= 0) continue;

    layout::PolygonList areas;
    if (areas.TraceBlocks(*this, pad.map.get(), pad.Width(), pad.Height(), -1) != 0) return m_status = -1;
    int largest = -1;
    for (int q = 0; q < areas.count; ++q)
      if (largest < 0 || areas.items[q]->m_Sizeinpixels > areas.items[largest]->m_Sizeinpixels) largest = q;
    if (largest < 0 || areas.items[largest]->m_Sizeinpixels <= 0) continue;

    // The deskewed box of the members, and whether another region reaches
    // into it.
    int L = 0, R = 0, T = 0, B = 0;
    bool any = false;
    for (int i = 0; i < n; ++i) {
      if (clusterIndex[i] != c) continue;
      L = any ? std::min(L, left[i]) : left[i];
      R = any ? std::max(R, right[i]) : right[i];
      T = any ? std::min(T, top[i]) : top[i];
      B = any ? std::max(B, bottom[i]) : bottom[i];
      any = true;
    }
    bool intruder = false;
    for (int i = 0; i < n && !intruder; ++i)
      intruder = clusterIndex[i] != c && left[i] < R && right[i] > L && top[i] < B && bottom[i] > T;

    if (intruder) {
      RegionPolygon& area = *areas.items[largest];
      for (int v = 0; v < area.m_Nvertices; ++v) {
        area.m_Xvertices[v] += pad.left;
        area.m_Yvertices[v] += pad.top;
      }
      m_status = layout::ReplaceRegionOutline(*this, f, area.m_Xvertices, area.m_Yvertices, area.m_Nvertices);
    } else {
      const int us[5] = {L, R, R, L, L};
      const int vs[5] = {B, B, T, T, B};
      int xs[5], ys[5];
      for (int v = 0; v < 5; ++v) {
        xs[v] = std::clamp(ZudevoduvRoundedValue((us[v] - t * vs[v]) / d), 0, m_width);
        ys[v] = std::clamp(ZudevoduvRoundedValue((vs[v] + t * us[v]) / d), 0, m_height);
      }
      m_status = layout::ReplaceRegionOutline(*this, f, xs, ys, 5);
    }
    if (m_status == -1) return -1;
    clusterIndex[f] = -1;
  }

  for (int i = 0; i < m_number_of_polygon_regions && i < n;) {
    if (clusterIndex[i] >= 0) {
      RegionPolygon::Remove(m_polygon_regions, i, m_number_of_polygon_regions);
      layout::CloseGap(clusterIndex, i, n);
      --n;
    } else {
      ++i;
    }
  }
  return 0;
}
