// The meta-zoning reader: a zoning document of an outside tool (the writer's
// vocabulary, extended by scan-line elements) becomes the region list, which
// is then refreshed through the closing steps of the later phases.
//
// A document must fit the scan the object holds: its size and resolutions
// equal the held scan's, every box and vertex lies in 0 ... columns ×
// 0 ... rows, boxes are not inverted and outlines end on their first vertex.
// Values are checked as their elements close, before they are stored, so a
// list left by a failed read holds only values in range.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>
#include <utility>

#include "Dravik/mapkit/AnalysisLists.h"
#include "Dravik/scanbed/RegionInput.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/scanbed/ScanBedRefreshSeam.h"
#include "Dravik/scanbed/TagStackParser.h"
#include "Dravik/toolkit/ReplacementHook.h"
#include "platform/FileRead.h"
#include "platform/TempRoot.h"

namespace {

// Result codes of this reader beyond 0 and -1.
constexpr int kEmptyFile = -5;
constexpr int kBrokenStructure = -7;
constexpr int kMissingContent = -8;
constexpr int kDoesNotFit = -9;

// "nregions" values that make a list.
constexpr int kMaxRegions = 499;

enum Key {
  kNone,
  kWidth,
  kHeight,
  kXResolution,
  kYResolution,
  kRegionCount,
  kRegion,
  kVertexCount,
  kXVertices,
  kYVertices,
  kSize,
  kXMin,
  kXMax,
  kYMin,
  kYMax,
  kStatistic0,  // then one per type, in the format's type order
};

constexpr scanbed::TagWord kWords[] = {
    {"ZoningAnalysis", 1, false, kNone},
    {"name", 2, false, kNone},
    {"version", 2, false, kNone},
    {"flagset", 2, false, kNone},
    {"width_in_pixels", 2, true, kWidth},
    {"height_in_pixels", 2, true, kHeight},
    {"xresolution", 2, true, kXResolution},
    {"yresolution", 2, true, kYResolution},
    {"nregions", 2, true, kRegionCount},
    {"zoning_region", 2, false, kRegion},
    {"junkflag", 3, false, kNone},
    {"textflag", 3, false, kNone},
    {"photoflag", 3, false, kNone},
    {"drawingflag", 3, false, kNone},
    {"handwritingflag", 3, false, kNone},
    {"cartoonflag", 3, false, kNone},
    {"tableflag", 3, false, kNone},
    {"graphflag", 3, false, kNone},
    {"businessgraphicflag", 3, false, kNone},
    {"backgroundflag", 3, false, kNone},
    {"equationflag", 3, false, kNone},
    {"bbox", 3, false, kNone},
    {"zoning_region_type", 3, false, kNone},
    {"zoning_region_type_statistics", 3, false, kNone},
    {"xlinesegment", 3, false, kNone},
    {"n_vertices", 3, true, kVertexCount},
    {"xvertices", 3, true, kXVertices},
    {"yvertices", 3, true, kYVertices},
    {"zoning_region_size_in_pixels", 3, true, kSize},
    {"zoning_region_bounding_rectangle_xmin", 4, true, kXMin},
    {"zoning_region_bounding_rectangle_xmax", 4, true, kXMax},
    {"zoning_region_bounding_rectangle_ymin", 4, true, kYMin},
    {"zoning_region_bounding_rectangle_ymax", 4, true, kYMax},
    {"junkstat", 4, true, kStatistic0 + 0},
    {"textstat", 4, true, kStatistic0 + 1},
    {"photostat", 4, true, kStatistic0 + 2},
    {"drawingstat", 4, true, kStatistic0 + 3},
    {"handwritingstat", 4, true, kStatistic0 + 4},
    {"cartoonstat", 4, true, kStatistic0 + 5},
    {"tablestat", 4, true, kStatistic0 + 6},
    {"graphstat", 4, true, kStatistic0 + 7},
    {"businessgraphicstat", 4, true, kStatistic0 + 8},
    {"backgroundstat", 4, true, kStatistic0 + 9},
    {"equationstat", 4, true, kStatistic0 + 10},
    {"nyvalues", 4, false, kNone},
    {"xdelimiters", 4, false, kNone},
    {"yndelimiters", 4, false, kNone},
    {"nxcoordinates", 4, false, kNone},
};
constexpr int kWordCount = static_cast<int>(sizeof kWords / sizeof kWords[0]);

constexpr scanbed::TagStackRules kRules = {kWords, kWordCount, 5, kBrokenStructure, kBrokenStructure, kMissingContent};

// ---- The seam for the refresh's closing steps ----

ReplacementHook<ScanBedRefreshStepReplacements> g_steps;

using Step = std::function<int(ScanBedAnalysis&)> ScanBedRefreshStepReplacements::*;

int RunStep(ScanBedAnalysis& a, Step which, int (ScanBedAnalysis::*step)()) {
  const ScanBedRefreshStepReplacements* r = g_steps.get();
  if (r != nullptr && r->*which) return a.status = (r->*which)(a);
  return a.status = (a.*step)();
}

bool HistogramsMissing(const ScanBedRegion& r) { return r.histogramBins == 0 || r.grayHistogram == nullptr; }

// A box that is not inverted and an outline that ends where it starts.
bool RegionShapeUsable(const ScanBedRegion& r) {
  return r.xMin <= r.xMax && r.yMin <= r.yMax && scanbed::OutlineClosed(r);
}

}  // namespace

void SetScanBedRefreshStepReplacementsForTests(ScanBedRefreshStepReplacements replacements) {
  g_steps.set(std::move(replacements));
}

void ResetScanBedRefreshStepReplacementsForTests() { g_steps.reset(); }

int ScanBedAnalysis::ParseNextXmlStatement(char* buffer, int length, int from, int& start, int& end, bool& found) {
  return scanbed::FindNextStatement(buffer, length, from, start, end, found);
}

int ScanBedAnalysis::ValidateStackBuffer(char* name, int length, int depth, bool& valid) {
  valid = scanbed::FindTagWord(kWords, kWordCount, name, length, depth) != nullptr;
  return 0;
}

int ScanBedAnalysis::DetermineIfDataBufferRequired(char* name, int length, int depth, bool& required) {
  const scanbed::TagWord* word = scanbed::FindTagWord(kWords, kWordCount, name, length, depth);
  required = word != nullptr && word->data;
  return 0;
}

int ScanBedAnalysis::FindNextIntegerInDataBuffer(char* data, int length, int& position, int& start, int& end) {
  int i = position < 0 ? 0 : position;
  while (i < length && (data[i] < '0' || data[i] > '9')) ++i;
  if (i >= length) {
    start = end = position = length;
    return 0;
  }
  start = i;
  while (i < length && data[i] >= '0' && data[i] <= '9') ++i;
  end = position = i;
  return 0;
}

int ScanBedAnalysis::HandleCurrentXMLTag(char* name, int length, int depth, char* data, int dataLength,
                                         int& regionIndex) {
  const scanbed::TagWord* word = scanbed::FindTagWord(kWords, kWordCount, name, length, depth);
  if (word == nullptr) return kMissingContent;
  ScanBedRegion* region =
      regions != nullptr && regionIndex >= 0 && regionIndex < regionCount ? regions[regionIndex] : nullptr;
  int value = 0;
  switch (word->key) {
    case kWidth:
    case kHeight:
    case kXResolution:
    case kYResolution: {
      // The maps are rebuilt from the held scan: the document must describe it.
      const int held[] = {columns, rows, xResolution, yResolution};
      if (!scanbed::ReadContentMagnitude(data, value) || value != held[word->key - kWidth]) return kDoesNotFit;
      return 0;
    }
    case kRegionCount: {
      if (!scanbed::ReadContentInteger(data, value)) return kDoesNotFit;
      return scanbed::ReplaceRegionList(regions, regionCount, value >= 1 && value <= kMaxRegions ? value : 0);
    }
    case kRegion:
      ++regionIndex;
      return 0;
    default:
      break;
  }
  if (region == nullptr) return 0;  // outside the list: read and ignored

  switch (word->key) {
    case kVertexCount: {
      if (!scanbed::ReadContentMagnitude(data, value) || value > inputDocumentLength) return kDoesNotFit;
      return scanbed::ReplaceOutline(*region, value);
    }
    case kXVertices:
    case kYVertices: {
      int32_t* to = word->key == kXVertices ? region->xVertices : region->yVertices;
      const int limit = word->key == kXVertices ? columns : rows;
      if (to == nullptr) return 0;
      // Runs of digits; every other byte, a minus sign included, separates them.
      int position = 0;
      for (int k = 0; k < region->vertexCount; ++k) {
        int start = 0, end = 0;
        FindNextIntegerInDataBuffer(data, dataLength, position, start, end);
        if (start >= end) return kMissingContent;
        std::int64_t v = 0;
        for (int i = start; i < end; ++i) {
          v = v * 10 + (data[i] - '0');
          if (v > limit) return kDoesNotFit;
        }
        to[k] = static_cast<int32_t>(v);
      }
      return 0;
    }
    case kSize:
      if (!scanbed::ReadContentMagnitude(data, value)) return kDoesNotFit;
      region->sizeInPixels = value;
      return 0;
    case kXMin:
    case kXMax:
    case kYMin:
    case kYMax: {
      const bool x = word->key == kXMin || word->key == kXMax;
      if (!scanbed::ReadContentMagnitude(data, value) || value > (x ? columns : rows)) return kDoesNotFit;
      int32_t* const bounds[] = {&region->xMin, &region->xMax, &region->yMin, &region->yMax};
      *bounds[word->key - kXMin] = value;
      return 0;
    }
    default:
      break;
  }
  if (word->key >= kStatistic0 && word->key < kStatistic0 + 11) {
    double p = 0.0;
    if (!scanbed::ReadContentReal(data, p)) return kDoesNotFit;
    *TypedProbability(*region, word->key - kStatistic0) = p;
  }
  return 0;
}

int ScanBedAnalysis::GenerateRegionsFromMetaZoningXMLBuffer(char* buffer, int length) {
  if (buffer == nullptr || length <= 0) return status = kEmptyFile;
  if (scanbed::HoldsByte255(buffer, length)) return status = -1;
  if (grayPlane == nullptr || rows < 1 || columns < 1) return status = kDoesNotFit;
  inputDocumentLength = length;
  int regionIndex = 0;
  status = scanbed::ParseTagStack(
      buffer, length, kRules, [&](const scanbed::TagWord& word, int depth, char* data, int dataLength) {
        return HandleCurrentXMLTag(const_cast<char*>(word.name),
                                   static_cast<int>(std::char_traits<char>::length(word.name)), depth, data, dataLength,
                                   regionIndex);
      });
  inputDocumentLength = 0;
  if (status < 0) return status;
  // Every region is checked before the refresh builds anything from one.
  for (int i = 0; regions != nullptr && i < regionCount; ++i)
    if (regions[i] != nullptr && !RegionShapeUsable(*regions[i])) return status = kDoesNotFit;
  status = RefreshMetaZoningScanBedRegions();
  return status < 0 ? status : 0;
}

int ScanBedAnalysis::GenerateRegionsFromMetaZoningXMLFile() {
  // The file lies in a folder others may write to: only a regular file this
  // user made and alone can change is read, never through a link.
  std::string error;
  const int fd =
      vxplat::OpenRegularFile(vxplat::TempRoot() + "MetaZoningOutput.xml", &error, vxplat::FinalLink::Refuse);
  if (fd < 0) return status = -1;
  if (!vxplat::SafeOwnerAndMode(fd)) {
    ::close(fd);
    return status = -1;
  }
  const int result = scanbed::ParseDocumentFile(
      fd, [this](char* buffer, int length) { return GenerateRegionsFromMetaZoningXMLBuffer(buffer, length); });
  // A file that cannot be read counts as one that cannot be opened.
  return result == -2 ? status = -1 : result;
}

int ScanBedAnalysis::RefreshMetaZoningScanBedRegions() {
  regionTypeMask = kAllRegionTypesMask;
  status = Generate_Analysis_Mappings();
  if (status == -1) return -1;

  auto each = [this](auto&& f) {
    for (int i = 0; regions != nullptr && i < regionCount; ++i)
      if (regions[i] != nullptr) f(i, *regions[i]);
  };
  // The type of the largest probability; ties go to the earlier type.
  constexpr SCANBED_REGION_TYPE kEveryType[kRegionTypeCount] = {
      JUNK, TEXT, PHOTO, DRAWING, HANDWRITING, CARTOON, TABLE, GRAPH, BUSINESSGRAPHIC, BACKGROUND, EQUATION};
  each([&](int, ScanBedRegion& r) { r.regionType = MostProbableRegionType(r, kEveryType, kRegionTypeCount); });
  each([this](int, ScanBedRegion& r) { status = r.EnsureUnityPValueAssigned(); });

  auto buildMissingHistograms = [&] {
    int failed = 0;
    each([&](int, ScanBedRegion& r) {
      if (failed == 0 && HistogramsMissing(r)) {
        status = r.GenerateHistograms(grayPlane, redPlane, greenPlane, bluePlane, columns, rows, bitsPerPixel);
        if (status == -1) failed = -1;
      }
    });
    return failed;
  };
  if (buildMissingHistograms() == -1) return -1;

  using R = ScanBedRefreshStepReplacements;
  if (RunStep(*this, &R::mergeAssociatedTableHeadersWithTables,
              &ScanBedAnalysis::MergeAssociatedTableHeadersWithTables) == -1)
    return -1;
  if (RunStep(*this, &R::assignDrawingRegionModalities, &ScanBedAnalysis::AssignDrawingRegionModalities) == -1)
    return -1;
  if (RunStep(*this, &R::determineJunkRegionsViaAssociationWithLargerRegions,
              &ScanBedAnalysis::DetermineJunkRegionsViaAssociationWithLargerRegions) == -1)
    return -1;
  if (RunStep(*this, &R::handleJunkRegions, &ScanBedAnalysis::HandleJunkRegions) == -1) return -1;
  if (regionCount > 1 && RunStep(*this, &R::rectangularizeAppropriateTextRegions,
                                 &ScanBedAnalysis::RectangularizeAppropriateTextRegions) == -1)
    return -1;
  each([](int i, ScanBedRegion& r) { r.sourceIndex = i; });
  if (RunStep(*this, &R::colorDetectionAndAssignment, &ScanBedAnalysis::ColorDetectionAndAssignment) == -1) return -1;
  if (buildMissingHistograms() == -1) return -1;
  if (RunStep(*this, &R::recreateHistogramsForPhotos, &ScanBedAnalysis::RecreateHistogramsForPhotos) == -1) return -1;
  return 0;
}
