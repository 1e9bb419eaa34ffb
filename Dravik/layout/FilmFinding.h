// The set-up the slide, negative and positive-strip finders share: the
// 35 mm frame constants, the dark peak of the gray histogram, the dark and
// working maps, the holes the dark regions enclose, the candidate boxes and
// their merging, the border/size score with the overlap resolution built on
// it, and the near-white test.
#pragma once

#include "Dravik/toolkit/AnalysisAlloc.h"

class ZudevoduvAnalysis;

namespace layout {

// Frame sizes in pixels of the internalised image.
struct FilmConstants {
  int L = 0;                // long side of a frame (35 mm)
  int S = 0;                // short side (23.333333 mm)
  int M = 0;                // length from which a window counts as long
  double A = 0.0;           // nominal frame area L × S
  int minimumArea = 0;      // one sixth of A, rounded
};
FilmConstants FilmConstantsFor(ZudevoduvAnalysis& a);

// Sets m_resolution from the two resolutions; false (nothing to do) when it
// is below 1, the image is empty or the depth is neither 8 nor 24.
bool PrepareFilmInput(ZudevoduvAnalysis& a);

// The smoothed gray histogram (256 bins) and the end bin of its largest
// peak in 0 ... 64. 0, -1 on memory, or the peak search's negative result.
int DarkPeak(ZudevoduvAnalysis& a, int* smoothed, int& hi);

// The slide finder's dark threshold from the peak end and the smoothed
// histogram, and the negative finder's (which never goes past the middle).
int SlideDarkThreshold(const int* smoothed, int hi);
int NegativeDarkThreshold(const int* smoothed, int hi);

// The bright threshold of negatives and positive strips from the smoothed
// histogram, the dark threshold T and the frame area A.
int BrightThreshold(ZudevoduvAnalysis& a, const int* smoothed, int T, double A);

// The dark map (black below `threshold`) and its working copy; on scans of
// 40 square inches and more the copy loses its narrow border regions and
// its thin structures (two thinnings, two fattenings). 0, or -1 on memory.
struct FilmMaps {
  AnalysisBuffer<unsigned char> dark;
  AnalysisBuffer<unsigned char> work;
  int Make(ZudevoduvAnalysis& a, int threshold);
};
// The clean-up alone, on any map of the image's size. 0, or -1 on memory
// (the map is then left uncleaned: the finder must give up).
int CleanUpThinStructures(ZudevoduvAnalysis& a, unsigned char* map);

// The black regions of `work` traced, convex-smeared and redrawn; every
// pixel black in both the redrawn map and `dark` becomes white, leaving the
// bright pixels the dark regions enclose. m_polygon_regions ends empty.
int DarkRegionsToHoles(ZudevoduvAnalysis& a, unsigned char* dark, unsigned char* work);

// The black regions of `map` traced into m_polygon_regions (replacing any
// held), each made its skew-aligned enclosing rectangle, and overlapping
// boxes merged into their union box.
int TraceCandidateBoxes(ZudevoduvAnalysis& a, unsigned char* map);
// The merging alone.
int MergeOverlappingBoxes(ZudevoduvAnalysis& a);
// Removes the polygon regions smaller than `minimum` pixels.
void RemoveSmallCandidates(ZudevoduvAnalysis& a, int minimum);

// 0 less one per image border the box touches less the rounded relative
// deviation of its size from A in steps of 0.1.
int BorderSizeScore(ZudevoduvAnalysis& a, int index, double A);
// Of every two candidates that share pixels the lower score goes (the
// earlier one survives ties). 0 or -1.
int ResolveOverlaps(ZudevoduvAnalysis& a, double A);
// Removes the candidates scoring below -5 alone.
void RemoveLowScores(ZudevoduvAnalysis& a, double A);
// Removes the candidates whose near-white share exceeds 0.975.
int RemoveEmptyHoles(ZudevoduvAnalysis& a);

// The common first-frame start of a regular negative column: the median
// (the smallest value reached by half of them) of the implied starts that
// are not negative; `fallback` when there is none.
int CommonFirstFrameStart(const int* implied, int n, int fallback);

// The row and column margins of a negative candidate box bw × bh: the
// lines at the box's edges left out of the medium-pixel counts.
void NegativeBoxMargins(const FilmConstants& c, int bw, int bh, int& rowMargin, int& columnMargin);

// The frames of the strips whose sprocket holes show, as the full regions
// (each turned with its strip): 1 when such strips gave frames, 0 when none
// show (nothing is changed), -1 on memory or a failed step.
int FindRebateStripFrames(ZudevoduvAnalysis& a);

// Releases the polygon regions.
void ReleasePolygons(ZudevoduvAnalysis& a);

}  // namespace layout
