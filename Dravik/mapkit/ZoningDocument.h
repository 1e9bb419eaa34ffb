// The "ZoningAnalysis" XML document in which an analysis hands its finished
// zoning to other tools. Both region-finding analyses fill a neutral list of
// region views and get the document's bytes back; saving them is the
// caller's business, so this file touches no file.
#pragma once

#include <string>
#include <vector>

namespace mapkit {

// The eleven region types of the format, in the order of its flags and
// statistics.
inline constexpr int kZoningTypeCount = 11;

// The type line of format type `index` (0 "JUNK" ... 10 "EQUATION"), or
// null for an index outside 0 ... 10.
const char* ZoningTypeName(int index);

// One region as the document shows it. The vertex arrays are read, never
// kept; a null array or a negative count is written as 0 vertices.
struct ZoningRegionView {
  const char* typeName = nullptr;  // null: an empty type element
  int xMin = 0;
  int xMax = 0;
  int yMin = 0;
  int yMax = 0;
  int vertexCount = 0;
  const int* xVertices = nullptr;
  const int* yVertices = nullptr;
  int sizeInPixels = 0;
  double statistics[kZoningTypeCount] = {};  // in the format's type order
};

// The document's head: the writer's name, the image and which types the
// writer can assign.
struct ZoningDocumentHead {
  std::string name;
  int width = 0;
  int height = 0;
  int xResolution = 0;
  int yResolution = 0;
  bool flags[kZoningTypeCount] = {};
};

// The whole document: LF line ends, "nregions" = regions.size(), one
// "zoning_region" per view in order. The name is escaped as XML text.
std::string BuildZoningDocument(const ZoningDocumentHead& head, const std::vector<ZoningRegionView>& regions);

// A probability as the C locale's "%6.4f" writes it, whatever the process
// locale: four decimals, right-aligned in at least six characters.
std::string FormatZoningProbability(double value);

}  // namespace mapkit
