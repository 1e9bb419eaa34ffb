// Film strips in the strip template: the slots of the holder come from the
// layout records of the template type; each slot's top and bottom are
// snapped to the film lying in it, and frames without detail are dropped.
#pragma once

#include <vector>

#include "Dravik/config/DataCollab.h"
#include "Dravik/toolkit/BitmapIterator.h"
#include "Dravik/toolkit/Statistics.h"
#include "VarnixExpress/foundation/WinTypes.h"

class CFindRectsInStripTemplate : public cDataCollab {
 public:
  CFindRectsInStripTemplate() = default;

  // Count := 0; the regions of every slot in order appended to `rects`;
  // count := their number; true when above 0.
  bool FindStrips(unsigned char* image, int width, int height, int& count, std::vector<tagRECT>& rects);
  // The regions of slot `index` (analysis pixels): the snapped slot itself
  // for the large-format template, else the frames the layout analysis
  // finds in the brightened cut-out that hold data.
  void FindRegionsInStrip(int index, std::vector<tagRECT>& regions);
  // The slot's pixels (rows top..bottom − 1, columns left..right − 1) in a
  // packed buffer the caller frees with delete[]; null when it cannot be had.
  void ExtractStripData(tagRECT& slot, unsigned char*& data);

  // The slots of the template type in slot 64, padded by 0.09 inch and
  // clipped to the image. Film lying on a lid (5) has the lid's own slots,
  // never the holder's.
  void GetStripLocations();
  // True when the inner part of `r` (an eighth of its size in from each
  // side) of a 24-bit image `width` pixels wide is not uniform; a uniform
  // region is logged as discarded.
  bool CheckRegionForData(const unsigned char* data, int width, tagRECT r);

  void SetImage(unsigned char* image, int width, int height) {
    m_image = image;
    m_width = width;
    m_height = height;
  }
  const std::vector<tagRECT>& Strips() const { return m_strips; }
  // The skew (degrees, as the image finder's regions give it) of each
  // rectangle FindStrips gave, in its order: the turn of a strip lying
  // askew in its slot.
  const std::vector<double>& Skews() const { return m_skews; }

 private:
  unsigned char* m_image = nullptr;
  int m_width = 0;
  int m_height = 0;
  std::vector<tagRECT> m_strips;
  std::vector<double> m_skews;
};

// Moves the slot's top and bottom onto the film in it.
void SnapToStrip(tagRECT& slot, unsigned char* image, int width, int height);
// The transition the inner walks meet along the outer walk (0: none).
int FindEdge(BitmapIterator& outer, BitmapIterator& inner, int step);
// Adds a position to the first cluster whose mean lies within 4, else to a
// new one.
void AddEdge(std::vector<CStats>& clusters, int position);
bool lessthan_EdgePredicate(const CStats& a, const CStats& b);
bool greaterthan_EdgePredicate(const CStats& a, const CStats& b);
// The white point a strip is levelled to after brightening: 240 without a
// peak; else, for the brightest peak, its level when it holds under 5 % of
// the strip, or halfway from its end to 255.
int StripWhitePoint(const std::vector<PeakRecord>& peaks);
// 256 entries: 255 above t, 0 at or below.
void Tonemap(int t, unsigned char* table);
// a when rising and a > b, or falling and a < b; else 0.
int ThresholdDifferential(int a, int b, bool rising);
