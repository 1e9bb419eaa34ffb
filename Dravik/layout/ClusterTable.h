// What the clustering phase and the chaining of single text lines share:
// the region boxes they group by, the mean-line match, and the merge of one
// cluster (or chain) into another in per-cluster arrays that close up.
#pragma once

#include "Dravik/toolkit/AnalysisAlloc.h"

class ZudevoduvAnalysis;

namespace layout {

// Four owned int arrays of boxes (exclusive right and bottom).
struct BoxArrays {
  AnalysisBuffer<int> left, right, top, bottom;
  // n boxes (n ≥ 1), uninitialised. -1 when memory runs out.
  int Allocate(int n);
};

// The boxes of the analysis' first n polygon regions: the plain bounds when
// |skew| < 0.000001, else the rounded least and greatest x + t·y (left,
// right) and y − t·x (top, bottom) over the outline, t = tan(skew).
// Returns 0, or -1 when memory runs out.
int BuildRegionBoxes(ZudevoduvAnalysis& a, int n, int* left, int* right, int* top, int* bottom);

// Two mean line widths belong to one kind of text: the larger is at most 0
// or the smaller is at least 60 % of it.
bool MeanLinesMatch(int a, int b);

// The per-cluster arrays of `count` clusters. The line arrays may be null.
struct ClusterArrays {
  int* left;
  int* right;
  int* top;
  int* bottom;
  int* portrait;
  int* landscape;
};

// Merges cluster j into cluster c (c ≠ j): with lines, both mean lines of
// c become the box-area weighted mean of the two (when the areas add up to
// more than 0); c's box becomes the union; the regions of j (n entries of
// `clusterIndex`) move to c and every index above j drops by one; the
// arrays close the gap at j and `count` drops by one. Returns c's new index.
int MergeClusters(ClusterArrays& clusters, int& count, int c, int j, int* clusterIndex, int n);

// Removes entry `index` of an array of `count` entries: the later ones move
// down one.
template <typename T>
void CloseGap(T* values, int index, int count) {
  for (int i = index; i + 1 < count; ++i) values[i] = values[i + 1];
}

}  // namespace layout
