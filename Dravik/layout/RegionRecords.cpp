/*
 * Keeps the region records of the layout analysis: the ownership of their arrays and the figures
 * derived from them. Fields travel between records by shallow copy, so each move is followed by a
 * step that leaves one owner per array, because the destructors free whatever a record still
 * points to. The outline and its scan-line segments are replaced together, after which size and
 * bounds have to be recomputed. Histograms and border shares read the segments, and the region
 * type follows from the five class probabilities.
 */
#include "Dravik/layout/RegionRecords.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/AnalysisObjects.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/mapkit/SegmentHistograms.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

// Each name ends in two spaces, which a comparison has to include. The strings are literals, so
// the caller must not free them.
const char* FullRegionTypeName(int type) {
  switch (type) {
    case FULL_JUNK:
      return "JUNK  ";
    case FULL_TEXT:
      return "TEXT  ";
    case FULL_PHOTO:
      return "PHOTO  ";
    case FULL_DRAWING:
      return "DRAWING  ";
    case FULL_TABLE:
      return "TABLE  ";
    default:
      return "UNKNOWN  ";
  }
}

// ---- RegionPolygon --------------------------------------------------------

RegionPolygon::RegionPolygon()
    : m_Xmin(0),
      m_Xmax(0),
      m_Ymin(0),
      m_Ymax(0),
      m_Xvertices(nullptr),
      m_Yvertices(nullptr),
      m_Nvertices(0),
      m_Pyrange(nullptr),
      m_Xcoordinates(nullptr),
      m_Nxcoordinates(0),
      m_Solidflag(false),
      m_Sizeinpixels(0),
      m_Regionmodality(0),
      m_Nportraitlines(0),
      m_Meanportraitline(0),
      m_Nlandscapelines(0),
      m_Meanlandscapeline(0),
      m_Junkprobability(0.0),
      m_Textprobability(0.0),
      m_Photoprobability(0.0),
      m_Drawingprobability(0.0),
      m_Tableprobability(0.0) {}

RegionPolygon::~RegionPolygon() { FreePolygonArrays(); }

void RegionPolygon::FreePolygonArrays() {
  ReleaseAnalysisArray(m_Xvertices);
  ReleaseAnalysisArray(m_Yvertices);
  ReleaseAnalysisArray(m_Pyrange);
  ReleaseAnalysisArray(m_Xcoordinates);
}

// memmove lets `from` overlap the region's own array. The length of `to` is not known here, so n
// must fit the array that is already there.
void RegionPolygon::CopyInto(int* to, const int* from, int n) {
  if (to == nullptr || from == nullptr || n < 1) return;
  std::memmove(to, from, static_cast<std::size_t>(n) * sizeof(int));
}

// Afterwards both records point to the same arrays. The caller must make one of them forget or
// overwrite its pointers before either is destroyed, or the arrays are freed twice. Arrays this
// record held before are not freed here, so they have to be released or saved first.
void RegionPolygon::TakePolygonFields(const RegionPolygon& from) {
  m_Xmin = from.m_Xmin;
  m_Xmax = from.m_Xmax;
  m_Ymin = from.m_Ymin;
  m_Ymax = from.m_Ymax;
  m_Xvertices = from.m_Xvertices;
  m_Yvertices = from.m_Yvertices;
  m_Nvertices = from.m_Nvertices;
  m_Pyrange = from.m_Pyrange;
  m_Xcoordinates = from.m_Xcoordinates;
  m_Nxcoordinates = from.m_Nxcoordinates;
  m_Solidflag = from.m_Solidflag;
  m_Sizeinpixels = from.m_Sizeinpixels;
  m_Regionmodality = from.m_Regionmodality;
  m_Nportraitlines = from.m_Nportraitlines;
  m_Meanportraitline = from.m_Meanportraitline;
  m_Nlandscapelines = from.m_Nlandscapelines;
  m_Meanlandscapeline = from.m_Meanlandscapeline;
  m_Junkprobability = from.m_Junkprobability;
  m_Textprobability = from.m_Textprobability;
  m_Photoprobability = from.m_Photoprobability;
  m_Drawingprobability = from.m_Drawingprobability;
  m_Tableprobability = from.m_Tableprobability;
}

int RegionPolygon::operator=(RegionPolygon&& source) {
  if (this == &source) return 0;
  // The old arrays go first because their pointers are overwritten by the next step. The
  // self-assignment test above matters for the same reason: without it the region would free the
  // arrays it is about to take.
  FreePolygonArrays();
  TakePolygonFields(source);
  source.ForgetPolygonArrays();
  return 0;
}

void RegionPolygon::ForgetPolygonArrays() {
  m_Xvertices = nullptr;
  m_Yvertices = nullptr;
  m_Pyrange = nullptr;
  m_Xcoordinates = nullptr;
}

namespace {

// A fresh copy of n ints; null when the memory is not there.
int* CopyOf(const int* values, int n) {
  if (values == nullptr || n < 1) return nullptr;
  int* copy = AnalysisNew<int>(static_cast<std::size_t>(n));
  if (copy != nullptr) std::memcpy(copy, values, static_cast<std::size_t>(n) * sizeof(int));
  return copy;
}

}  // namespace

// CopyOf gives null for a count below 1, so an empty array is refused with -1 just like a lack of
// memory. The inputs may be the region's own arrays, since they are copied before the old ones are
// freed. `nRows` is used for the copy but not stored, so the caller must keep the image height.
int RegionPolygon::ReplaceOutlineAndSegments(const int* rowRange, int nRows, const int* xValues, int nx, const int* xs,
                                             const int* ys, int nVertices) {
  AnalysisBuffer<int> newRows(CopyOf(rowRange, nRows));
  AnalysisBuffer<int> newValues(CopyOf(xValues, nx));
  AnalysisBuffer<int> newXs(CopyOf(xs, nVertices));
  AnalysisBuffer<int> newYs(CopyOf(ys, nVertices));
  if (newXs == nullptr || newYs == nullptr || newRows == nullptr || newValues == nullptr) return -1;
  // release() hands the four arrays to the region; until this point the buffers free them on a
  // failed return.
  AdoptOutlineAndSegments(newRows.release(), newValues.release(), nx, newXs.release(), newYs.release(), nVertices);
  return 0;
}

// The arguments must not be arrays the region already holds, as those are freed before the new
// pointers are stored.
void RegionPolygon::AdoptOutlineAndSegments(int* rowRange, int* xValues, int nx, int* xs, int* ys, int nVertices) {
  FreePolygonArrays();
  m_Pyrange = rowRange;
  m_Xcoordinates = xValues;
  m_Nxcoordinates = nx;
  m_Xvertices = xs;
  m_Yvertices = ys;
  m_Nvertices = nVertices;
}

// Needed after either of the two methods above, which leave the old size and bounds in place. The
// size comes from the segments and the bounds from the vertices, so the two agree only if both
// describe the same shape.
void RegionPolygon::RecomputeSizeAndBounds(int width, int height) {
  if (m_Pyrange != nullptr && m_Xcoordinates != nullptr)
    mapkit::CalculateSizeInPixels(m_Pyrange, width, height, m_Xcoordinates, m_Sizeinpixels);
  mapkit::CalculateBBoxFromVertices(m_Xvertices, m_Yvertices, m_Nvertices, m_Xmin, m_Xmax, m_Ymin, m_Ymax);
}

// Junk 0.6 and text 0.2 with the rest 0 sum to 0.8, so the scale is 1.25 and they become 0.75 and
// 0.25. Negative values also fall under the 1e-6 test and count as 0.
int RegionPolygon::EnsureUnityPValueAssigned() {
  double* p[5] = {&m_Junkprobability, &m_Textprobability, &m_Photoprobability, &m_Drawingprobability,
                  &m_Tableprobability};
  double sum = 0.0;
  for (double* v : p) {
    if (*v < 1e-6)
      *v = 0.0;
    else
      sum += *v;
  }
  if (sum >= 1e-6) {
    const double scale = 1.0 / sum;
    for (double* v : p) *v *= scale;
  } else {
    for (double* v : p) *v = 0.2;
  }
  return 0;
}

// With four entries and index 1, object 1 takes the fields of object 2 and object 2 those of
// object 3. Object 3 is then given the arrays that object 1 held, and destroying it frees them. A
// pointer to a list object therefore still works after a removal but may describe another region.
int RegionPolygon::Remove(RegionPolygon** list, int index, int& count) {
  if (list == nullptr || count <= 0 || index < 0 || index >= count) return 0;
  RegionPolygon* gone = list[index];
  int* xv = gone->m_Xvertices;
  int* yv = gone->m_Yvertices;
  int* py = gone->m_Pyrange;
  int* xc = gone->m_Xcoordinates;
  for (int i = index; i < count - 1; ++i) list[i]->TakePolygonFields(*list[i + 1]);
  RegionPolygon* last = list[count - 1];
  // After the shift the last object and the one before it share the same arrays. Giving the last
  // one the removed arrays ends the sharing, so its destructor does not free what the neighbour
  // now owns. When the last entry is the one removed, this puts back its own pointers.
  last->m_Xvertices = xv;
  last->m_Yvertices = yv;
  last->m_Pyrange = py;
  last->m_Xcoordinates = xc;
  AnalysisDestroy(last);
  list[count - 1] = nullptr;
  --count;
  return 0;
}

// ---- RegionFull -----------------------------------------------------------

RegionFull::RegionFull()
    : m_Hiddenflag(false),
      m_Colorflag(false),
      m_Regiontype(FULL_TEXT),
      m_Cost(0.0),
      m_Skew(0.0),
      m_Nbins(0),
      m_Histogram(nullptr),
      m_RedHistogram(nullptr),
      m_GreenHistogram(nullptr),
      m_BlueHistogram(nullptr),
      m_Bordered(false) {}

// Only the histograms are freed here; the polygon arrays follow in the base destructor. That
// destructor is not virtual, so a full region must be destroyed through a RegionFull pointer or
// its histograms are not released.
RegionFull::~RegionFull() { FreeHistograms(); }

void RegionFull::FreeHistograms() {
  ReleaseAnalysisArray(m_Histogram);
  ReleaseAnalysisArray(m_RedHistogram);
  ReleaseAnalysisArray(m_GreenHistogram);
  ReleaseAnalysisArray(m_BlueHistogram);
}

// The same sharing rule as for TakePolygonFields, extended to the four histograms. A field added
// to the class has to be added here too, or moves and removals will lose it.
void RegionFull::TakeFullFields(const RegionFull& from) {
  TakePolygonFields(from);
  m_Hiddenflag = from.m_Hiddenflag;
  m_Colorflag = from.m_Colorflag;
  m_Regiontype = from.m_Regiontype;
  m_Cost = from.m_Cost;
  m_Skew = from.m_Skew;
  m_Nbins = from.m_Nbins;
  m_Histogram = from.m_Histogram;
  m_RedHistogram = from.m_RedHistogram;
  m_GreenHistogram = from.m_GreenHistogram;
  m_BlueHistogram = from.m_BlueHistogram;
  m_Bordered = from.m_Bordered;
}

int RegionFull::operator=(RegionFull&& source) {
  if (this == &source) return 0;
  FreeHistograms();
  FreePolygonArrays();
  TakeFullFields(source);
  source.ForgetPolygonArrays();
  source.m_Histogram = nullptr;
  source.m_RedHistogram = nullptr;
  source.m_GreenHistogram = nullptr;
  source.m_BlueHistogram = nullptr;
  return 0;
}

// Outline, segments, size, histograms and the hidden, colour and bordered flags are left as they
// were.
void RegionFull::SetPhotoFields(double cost, double skew) {
  m_Solidflag = true;
  m_Nportraitlines = m_Meanportraitline = m_Nlandscapelines = m_Meanlandscapeline = 0;
  m_Regionmodality = 0;
  m_Junkprobability = 0.0;
  m_Textprobability = 0.0;
  m_Photoprobability = 1.0;
  m_Drawingprobability = 0.0;
  m_Tableprobability = 0.0;
  m_Regiontype = FULL_PHOTO;
  m_Cost = cost;
  m_Skew = skew;
}

// The strict comparison makes the order of the table decide ties. The even 0.2 that
// EnsureUnityPValueAssigned gives when nothing is left therefore yields FULL_JUNK, the first
// entry.
void RegionFull::setRegiontype() {
  double best = 0.0;
  const struct {
    double p;
    FULL_REGION_TYPE type;
  } classes[5] = {{m_Junkprobability, FULL_JUNK},
                  {m_Textprobability, FULL_TEXT},
                  {m_Photoprobability, FULL_PHOTO},
                  {m_Drawingprobability, FULL_DRAWING},
                  {m_Tableprobability, FULL_TABLE}};
  for (const auto& c : classes)
    if (c.p > best) {
      best = c.p;
      m_Regiontype = c.type;
    }
}

int RegionFull::GenerateHistograms(const unsigned char* gray, const unsigned char* red, const unsigned char* green,
                                   const unsigned char* blue, int width, int height, int bitsPerPixel) {
  // Reset before the input checks, so a region that is refused reports no bins. Input of 24 bits
  // is refused when any colour plane is missing, rather than being counted as gray.
  m_Nbins = 0;
  const bool colour = bitsPerPixel == 24 && red != nullptr && green != nullptr && blue != nullptr;
  if (width < 1 || height < 1 || gray == nullptr || !(bitsPerPixel == 8 || colour)) return 0;
  if (m_Xvertices == nullptr || m_Yvertices == nullptr || m_Nvertices < 5) return 0;
  if (m_Pyrange == nullptr || m_Xcoordinates == nullptr) return 0;
  FreeHistograms();
  m_Histogram = AnalysisNew<int>(256);
  if (m_Histogram == nullptr) return -1;
  if (colour) {
    m_RedHistogram = AnalysisNew<int>(256);
    m_GreenHistogram = AnalysisNew<int>(256);
    m_BlueHistogram = AnalysisNew<int>(256);
    if (m_RedHistogram == nullptr || m_GreenHistogram == nullptr || m_BlueHistogram == nullptr) return -1;
  }
  // Set only after every allocation has succeeded; after a -1 the count is still 0 even if some
  // arrays are there.
  m_Nbins = 256;
  for (int* h : {m_Histogram, m_RedHistogram, m_GreenHistogram, m_BlueHistogram})
    if (h != nullptr) std::fill(h, h + 256, 0);
  const unsigned char* const planes[] = {gray, red, green, blue};
  int* const histograms[] = {m_Histogram, m_RedHistogram, m_GreenHistogram, m_BlueHistogram};
  // For gray input just the first plane and histogram are passed on by the count of 1, so the null
  // entries behind them are not meant to be used.
  const std::int64_t total =
      mapkit::CountSegmentHistograms(m_Pyrange, m_Xcoordinates, width, height, planes, histograms, colour ? 4 : 1);
  if (total != m_Sizeinpixels) m_Sizeinpixels = static_cast<int>(total);
  return 0;
}

namespace {

// True when a pixel of `line` (stride `step`, n long) at positions
// at - 1 ... at + 1, clipped to 0 ... n - 1, equals `label`.
bool NearLabel(const unsigned char* line, std::size_t step, int n, int at, unsigned char label) {
  // With n = 10, position 0 tests pixels 0 and 1, and position 9 tests 8 and 9.
  for (int i = std::max(at - 1, 0); i <= std::min(at + 1, n - 1); ++i)
    if (line[static_cast<std::size_t>(i) * step] == label) return true;
  return false;
}

}  // namespace

// `percent` is a fraction: 30 hits in 40 checks give 0.75. It stays 0.0 on each early or failed
// return, so the return value has to tell a failure from a region with no matching ends.
int RegionFull::getPercentBorderEdges(double& percent, const unsigned char* map, unsigned char label, int width,
                                      int height, int mapWidth, int mapHeight) {
  percent = 0.0;
  if (width != mapWidth || height != mapHeight) return 0;
  if (map == nullptr || width < 1 || height < 1) return 0;
  std::int64_t checks = 0, hits = 0;
  const std::size_t w = static_cast<std::size_t>(width);

  // Ends of the row segments.
  if (m_Pyrange != nullptr && m_Xcoordinates != nullptr)
    for (int y = 0; y < height; ++y) {
      // m_Pyrange holds running end offsets into m_Xcoordinates. With offsets 2 and 6, row 0 owns
      // values 0 and 1 and row 1 owns values 2 to 5, which are two segments. In each pair the
      // first value is the first pixel and the second lies one past the last.
      const int begin = y == 0 ? 0 : m_Pyrange[y - 1];
      const int end = m_Pyrange[y];
      const unsigned char* row = map + static_cast<std::size_t>(y) * w;
      for (int k = begin; k + 1 < end; k += 2) {
        const int xstart = m_Xcoordinates[k];
        const int xlast = std::min(m_Xcoordinates[k + 1] - 1, width);
        // Ends on the image's own edge are not checked, so a region that touches the edge is
        // neither helped nor hurt by it.
        if (xstart > 0) {
          ++checks;
          hits += NearLabel(row, 1, width, xstart, label);
        }
        if (xlast < width - 1) {
          ++checks;
          hits += NearLabel(row, 1, width, xlast, label);
        }
      }
    }

  // Ends of the column segments: the outline scan-converted by columns.
  AnalysisBuffer<int> columns = MakeAnalysisBuffer<int>(w);
  if (columns == nullptr) return -1;
  std::fill(columns.get(), columns.get() + width, 0);
  // The x and y vertices swap roles here and below, so the row routines deliver segments by
  // column. Fewer than two values cannot form a segment.
  const int total = mapkit::NumberOfScanLineSegments(columns.get(), width, m_Xvertices, m_Nvertices);
  if (total < 2) return -1;
  // Turns the counts per column into running end offsets, the form in which the next calls and the
  // loop below read them.
  mapkit::MakeCumulative(columns.get(), width);
  AnalysisBuffer<int> yValues = MakeAnalysisBuffer<int>(static_cast<std::size_t>(total));
  if (yValues == nullptr) return -1;
  std::fill(yValues.get(), yValues.get() + total, -1);
  if (mapkit::XValuesOfScanLineSegments(columns.get(), width, m_Yvertices, m_Xvertices, m_Nvertices, yValues.get(),
                                        total) != total)
    return -1;
  // The loop below pairs neighbouring values as start and end, which holds only when each column's
  // values are in order.
  mapkit::SortXValuesOfScanLineSegments(columns.get(), width, yValues.get());
  for (int x = 0; x < width; ++x) {
    const int begin = x == 0 ? 0 : columns[x - 1];
    const int end = columns[x];
    // Stepping by the row width from this pointer walks down column x.
    const unsigned char* column = map + x;
    for (int k = begin; k + 1 < end; k += 2) {
      const int ystart = yValues[k];
      const int ylast = std::min(yValues[k + 1] - 1, height);
      if (ystart > 0) {
        ++checks;
        hits += NearLabel(column, w, height, ystart, label);
      }
      if (ylast < height - 1) {
        ++checks;
        hits += NearLabel(column, w, height, ylast, label);
      }
    }
  }
  percent = checks > 0 ? static_cast<double>(hits) / static_cast<double>(checks) : 0.0;
  return 0;
}

// This and the next two methods use their arguments alone, not the region's own outline.
// getPercentBorderEdges shows the order: count, make the counts cumulative, fill the values, then
// sort them.
int RegionFull::NumberOfScanLineSegments(int* rowCounts, int height, int* ys, int nVertices) {
  return mapkit::NumberOfScanLineSegments(rowCounts, height, ys, nVertices);
}

int RegionFull::XValuesOfScanLineSegments(int* rowRange, int height, int* xs, int* ys, int nVertices, int* xValues,
                                          int total) {
  return mapkit::XValuesOfScanLineSegments(rowRange, height, xs, ys, nVertices, xValues, total);
}

int RegionFull::SortXValuesOfScanLineSegments(int* rowRange, int height, int* xValues) {
  return mapkit::SortXValuesOfScanLineSegments(rowRange, height, xValues);
}

// Shifts contents as the polygon version does, but moves the histograms and the other full-region
// fields as well.
int RegionFull::Remove(RegionFull** list, int index, int& count) {
  if (list == nullptr || count <= 0 || index < 0 || index >= count) return 0;
  RegionFull aside;  // holds the removed entry's arrays until the end
  aside.TakeFullFields(*list[index]);
  for (int i = index; i < count - 1; ++i) list[i]->TakeFullFields(*list[i + 1]);
  RegionFull* last = list[count - 1];
  last->m_Xvertices = aside.m_Xvertices;
  last->m_Yvertices = aside.m_Yvertices;
  last->m_Pyrange = aside.m_Pyrange;
  last->m_Xcoordinates = aside.m_Xcoordinates;
  last->m_Histogram = aside.m_Histogram;
  last->m_RedHistogram = aside.m_RedHistogram;
  last->m_GreenHistogram = aside.m_GreenHistogram;
  last->m_BlueHistogram = aside.m_BlueHistogram;
  // `aside` is destroyed on return, so it must give up the arrays that `last` now owns and frees.
  aside.m_Xvertices = aside.m_Yvertices = aside.m_Pyrange = aside.m_Xcoordinates = nullptr;
  aside.m_Histogram = aside.m_RedHistogram = aside.m_GreenHistogram = aside.m_BlueHistogram = nullptr;
  AnalysisDestroy(last);
  list[count - 1] = nullptr;
  --count;
  return 0;
}

// ---- RegionSignature ------------------------------------------------------

RegionSignature::RegionSignature()
    : m_Nelements(0), m_Measure0(0.0), m_Measure1(0.0), m_Measure2(0.0), m_Measure3(0.0), m_Measure4(0.0), m_Arrays{} {}

RegionSignature::~RegionSignature() {
  // The reference lets the release act on the slot itself. The constructor's `m_Arrays{}` makes
  // every slot null, so slots that were never filled hold no stray pointer.
  for (double*& a : m_Arrays) ReleaseAnalysisArray(a);
}
