// The ground-truth reader: a hand-made "GroundTruthing" document of the
// visible area and the true regions of a scan becomes the region list, in the
// form the analysis itself produces. Region 0 is the visible area, typed
// background; every other region gets probability 1 for its given type.
//
// The document must fit the scan the object holds: its width and height are
// the held scan's, the visible area lies in the image and holds every
// region's box and every vertex, and outlines end on their first vertex.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/mapkit/ScanLines.h"
#include "Dravik/scanbed/RegionInput.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/TagStackParser.h"
#include "platform/FileRead.h"

namespace {

// Result codes of this reader beyond 0 and -1.
constexpr int kUnreadable = -2;
constexpr int kBrokenStructure = -4;
constexpr int kUnusable = -5;

// "n_regions" values that make a list (of one more region).
constexpr int kMaxRegions = 4999;

enum Key {
  kNone,
  kXResolution,
  kYResolution,
  kWidth,
  kHeight,
  kRegionCount,
  kRegion,
  kLeft,
  kRight,
  kBottom,
  kTop,
  kRegionType,
  kModality,
  kXMin,
  kXMax,
  kYMin,
  kYMax,
  kVertexCount,
  kXCoordinate,
  kYCoordinate,
};

constexpr scanbed::TagWord kWords[] = {
    {"GroundTruthing", 1, false, kNone},
    {"name", 2, false, kNone},
    {"version", 2, false, kNone},
    {"xres", 2, true, kXResolution},
    {"yres", 2, true, kYResolution},
    {"width", 2, true, kWidth},
    {"height", 2, true, kHeight},
    {"n_regions", 2, true, kRegionCount},
    {"VisibleArea", 2, false, kNone},
    {"GroundTruthingRegion", 2, false, kRegion},
    {"left", 3, true, kLeft},
    {"right", 3, true, kRight},
    {"bottom", 3, true, kBottom},
    {"top", 3, true, kTop},
    {"bbox", 3, false, kNone},
    {"polygon", 3, false, kNone},
    {"region_type", 3, true, kRegionType},
    {"region_modality", 3, true, kModality},
    {"xmin", 4, true, kXMin},
    {"xmax", 4, true, kXMax},
    {"ymin", 4, true, kYMin},
    {"ymax", 4, true, kYMax},
    {"n_vertices", 4, true, kVertexCount},
    {"vertex", 4, false, kNone},
    {"xcoord", 5, true, kXCoordinate},
    {"ycoord", 5, true, kYCoordinate},
};
constexpr int kWordCount = static_cast<int>(sizeof kWords / sizeof kWords[0]);

constexpr scanbed::TagStackRules kRules = {kWords, kWordCount, 6, kBrokenStructure, kBrokenStructure, kUnusable};

bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Whether the content, without white space at either end, is `word`.
bool TrimmedIs(const char* data, int length, const char* word) {
  int from = 0, to = length;
  while (from < to && Space(data[from])) ++from;
  while (to > from && Space(data[to - 1])) --to;
  return static_cast<std::size_t>(to - from) == std::strlen(word) &&
         std::memcmp(data + from, word, static_cast<std::size_t>(to - from)) == 0;
}

// The region's segments and size from its outline over `rows` rows.
int ScanConvert(ScanBedAnalysis& a, ScanBedRegion& r) {
  ReleaseAnalysisArray(r.scanLineRowEnds);
  ReleaseAnalysisArray(r.scanLineXValues);
  r.scanLineXCount = 0;
  int count = 0;
  a.status = mapkit::ScanConvertOutline(r.xVertices, r.yVertices, r.vertexCount, a.rows, r.scanLineRowEnds,
                                        r.scanLineXValues, count);
  if (a.status == -1) return -1;
  r.scanLineXCount = count;
  int size = 0;
  a.status = r.CalculateSizeInPixels(r.scanLineRowEnds, a.columns, a.rows, r.scanLineXValues, size);
  if (a.status == -1) return -1;
  r.sizeInPixels = size;
  return 0;
}

// A closed outline with every vertex inside the visible area.
bool OutlineInsideVisibleArea(const ScanBedAnalysis& a, const ScanBedRegion& r) {
  if (!scanbed::OutlineClosed(r)) return false;
  for (int k = 0; k < r.vertexCount; ++k) {
    const int x = r.xVertices[k], y = r.yVertices[k];
    if (x < a.contentXMin || x > a.contentXMax || y < a.contentYMin || y > a.contentYMax) return false;
  }
  return true;
}

}  // namespace

int ScanBedAnalysis::RegionsFromXMLInputParseNextXmlStatement(char* buffer, int length, int from, int& start, int& end,
                                                              bool& found) {
  return scanbed::FindNextStatement(buffer, length, from, start, end, found);
}

int ScanBedAnalysis::RegionsFromXMLInputValidateStackBuffer(char* name, int length, int depth, bool& valid) {
  valid = scanbed::FindTagWord(kWords, kWordCount, name, length, depth) != nullptr;
  return 0;
}

int ScanBedAnalysis::RegionsFromXMLInputDetermineIfDataBufferRequired(char* name, int length, int depth,
                                                                      bool& required) {
  const scanbed::TagWord* word = scanbed::FindTagWord(kWords, kWordCount, name, length, depth);
  required = word != nullptr && word->data;
  return 0;
}

int ScanBedAnalysis::RegionsFromXMLInputHandleCurrentXMLTag(char* name, int length, int depth, char* data,
                                                            int dataLength, int& regionIndex, int& vertexIndex) {
  const scanbed::TagWord* word = scanbed::FindTagWord(kWords, kWordCount, name, length, depth);
  if (word == nullptr) return kUnusable;
  int value = 0;
  switch (word->key) {
    case kXResolution:
    case kYResolution:
    case kLeft:
    case kRight:
    case kBottom:
    case kTop: {
      if (!scanbed::ReadContentMagnitude(data, value)) return kUnusable;
      // The visible area's bottom is its smaller y, its top the larger.
      int& to = word->key == kXResolution   ? xResolution
                : word->key == kYResolution ? yResolution
                : word->key == kLeft        ? contentXMin
                : word->key == kRight       ? contentXMax
                : word->key == kBottom      ? contentYMin
                                            : contentYMax;
      to = value;
      return 0;
    }
    case kWidth:
    case kHeight:
      // Every region gets a row array of the held scan's height.
      if (!scanbed::ReadContentMagnitude(data, value) || value != (word->key == kWidth ? columns : rows))
        return kUnusable;
      return 0;
    case kRegionCount: {
      if (!scanbed::ReadContentInteger(data, value)) return kUnusable;
      regionIndex = 1;
      // A list already there is dropped, as is the list of an earlier count.
      const bool make = regions == nullptr && value >= 1 && value <= kMaxRegions;
      return scanbed::ReplaceRegionList(regions, regionCount, make ? value + 1 : 0);
    }
    case kRegion:
      ++regionIndex;
      return 0;
    default:
      break;
  }
  ScanBedRegion* region =
      regions != nullptr && regionIndex >= 1 && regionIndex < regionCount ? regions[regionIndex] : nullptr;
  // The vertex index moves on after every y value, stored or not, and starts
  // again at every vertex count.
  if (word->key == kVertexCount) vertexIndex = 0;
  const int vertex = word->key == kYCoordinate ? vertexIndex++ : vertexIndex;
  if (region == nullptr) return 0;  // outside the list: read and ignored

  switch (word->key) {
    case kRegionType: {
      static constexpr struct {
        const char* word;
        SCANBED_REGION_TYPE type;
      } kTypes[] = {{"TEXT", TEXT}, {"PHOTO", PHOTO}, {"DRAWING", DRAWING}, {"TABLE", TABLE}, {"EQUATION", EQUATION}};
      for (const auto& t : kTypes)
        if (TrimmedIs(data, dataLength, t.word)) {
          region->regionType = t.type;
          return 0;
        }
      return kUnusable;
    }
    case kModality: {
      static constexpr struct {
        const char* word;
        int blackAndWhite, color;
      } kModalities[] = {{"BW", 1, 0}, {"GRAY", 0, 0}, {"COLOR", 0, 1}};
      for (const auto& m : kModalities)
        if (TrimmedIs(data, dataLength, m.word)) {
          region->blackAndWhite = m.blackAndWhite;
          region->color = m.color;
          return 0;
        }
      return kUnusable;
    }
    case kXMin:
    case kXMax:
    case kYMin:
    case kYMax: {
      if (!scanbed::ReadContentMagnitude(data, value)) return kUnusable;
      int32_t* const bounds[] = {&region->xMin, &region->xMax, &region->yMin, &region->yMax};
      *bounds[word->key - kXMin] = value;
      return 0;
    }
    case kVertexCount: {
      // An honest count never exceeds the document's bytes; it sizes two arrays.
      if (!scanbed::ReadContentMagnitude(data, value) || value > inputDocumentLength) return kUnusable;
      return scanbed::ReplaceOutline(*region, value);
    }
    case kXCoordinate:
    case kYCoordinate: {
      if (vertex < 0 || vertex >= region->vertexCount) return 0;
      if (!scanbed::ReadContentInteger(data, value)) return kUnusable;
      int32_t* to = word->key == kXCoordinate ? region->xVertices : region->yVertices;
      if (to != nullptr) to[vertex] = value;
      return 0;
    }
    default:
      return 0;
  }
}

int ScanBedAnalysis::RegionsFromXMLInputCleanUpScanBedRegions() {
  if (regions == nullptr || regionCount <= 1) return 0;
  for (int i = 0; i < regionCount; ++i)
    if (regions[i] == nullptr) return -1;

  // The visible area must lie in the image and hold every region.
  int xMin = regions[1]->xMin, xMax = regions[1]->xMax, yMin = regions[1]->yMin, yMax = regions[1]->yMax;
  for (int i = 2; i < regionCount; ++i) {
    const ScanBedRegion& r = *regions[i];
    if (r.xMin < xMin) xMin = r.xMin;
    if (r.xMax > xMax) xMax = r.xMax;
    if (r.yMin < yMin) yMin = r.yMin;
    if (r.yMax > yMax) yMax = r.yMax;
  }
  if (contentXMin > xMin || contentXMax < xMax || contentYMin > yMin || contentYMax < yMax) return kUnusable;
  if (contentXMin < 0 || contentXMax > columns || contentYMin < 0 || contentYMax > rows) return kUnusable;
  for (int i = 1; i < regionCount; ++i)
    if (!OutlineInsideVisibleArea(*this, *regions[i])) return kUnusable;

  ScanBedRegion& area = *regions[0];
  if (scanbed::ReplaceOutline(area, 5) == -1) return -1;
  const int32_t xs[5] = {contentXMin, contentXMax, contentXMax, contentXMin, contentXMin};
  const int32_t ys[5] = {contentYMin, contentYMin, contentYMax, contentYMax, contentYMin};
  for (int k = 0; k < 5; ++k) area.xVertices[k] = xs[k], area.yVertices[k] = ys[k];
  area.xMin = contentXMin;
  area.xMax = contentXMax;
  area.yMin = contentYMin;
  area.yMax = contentYMax;
  area.regionType = BACKGROUND;
  area.blackAndWhite = 1;
  if (ScanConvert(*this, area) == -1) return -1;
  area.nonsolid = 0;
  area.isBackground = 1;
  area.ResetStatistics();
  area.backgroundPValue = 1.0;
  area.colorMeasure = 2;  // given, so colour detection leaves it alone
  area.fontSize = -1;
  area.zOrder = 0;
  area.zoned = 1;
  for (int i = 1; i < regionCount; ++i)
    if (regions[i]->color == 1) area.color = 1;

  for (int i = 1; i < regionCount; ++i) {
    ScanBedRegion& r = *regions[i];
    if (ScanConvert(*this, r) == -1) return -1;
    double* given = nullptr;
    switch (r.regionType) {
      case TEXT:
        r.nonsolid = 1, given = &r.textPValue;
        break;
      case DRAWING:
        r.nonsolid = r.blackAndWhite != 0 ? 1 : 0, given = &r.drawingPValue;
        break;
      case PHOTO:
        r.nonsolid = 0, given = &r.photoPValue;
        break;
      case TABLE:
        r.nonsolid = 1, given = &r.tablePValue;
        break;
      case EQUATION:
        r.nonsolid = 1, given = &r.equationPValue;
        break;
      default:
        break;
    }
    if (given != nullptr) {
      r.textPValue = r.photoPValue = r.drawingPValue = r.tablePValue = r.equationPValue = 0.0;
      *given = 1.0;
    }
    r.junkPValue = r.handwritingPValue = r.cartoonPValue = r.graphPValue = r.businessGraphicPValue =
        r.backgroundPValue = 0.0;
    r.isBackground = 0;
    r.colorMeasure = 2;
    r.fontSize = -1;
    r.zOrder = 1;
    r.zoned = 1;
  }
  return 0;
}

int ScanBedAnalysis::AnalysisGenerateRegionsFromXMLBuffer(char* buffer, int length) {
  if (buffer == nullptr || length <= 0) return kUnreadable;
  if (scanbed::HoldsByte255(buffer, length)) return -1;
  // Without a scan there is nothing to fit the regions to.
  if (grayPlane == nullptr || rows < 1 || columns < 1) return kUnusable;
  inputDocumentLength = length;
  int regionIndex = 0, vertexIndex = 0;
  const int parsed = scanbed::ParseTagStack(
      buffer, length, kRules, [&](const scanbed::TagWord& word, int depth, char* data, int dataLength) {
        return RegionsFromXMLInputHandleCurrentXMLTag(const_cast<char*>(word.name),
                                                      static_cast<int>(std::strlen(word.name)), depth, data, dataLength,
                                                      regionIndex, vertexIndex);
      });
  inputDocumentLength = 0;
  if (parsed < 0) return parsed;
  const int cleaned = RegionsFromXMLInputCleanUpScanBedRegions();
  return cleaned < 0 ? cleaned : 0;
}

int ScanBedAnalysis::AnalysisGenerateRegionsFromXMLInput(char* path) {
  // The caller names the file; it is read as given, and a FIFO or device in
  // its place is refused without waiting on it.
  if (path == nullptr) return kUnreadable;
  std::string error;
  const int fd = vxplat::OpenRegularFile(path, &error);
  if (fd < 0) return kUnreadable;
  const int result = scanbed::ParseDocumentFile(
      fd, [this](char* buffer, int length) { return AnalysisGenerateRegionsFromXMLBuffer(buffer, length); });
  return result;
}
