// The two records in which regions and their outlines leave the analysis.
#pragma once

#include <cstdint>

// Region types: the layout analysis' classes, the document box of the
// scan-bed analysis, and 0 for the whole scan bed and template rectangles.
inline constexpr std::int32_t kRegionJunk = 0;
inline constexpr std::int32_t kRegionText = 1;
inline constexpr std::int32_t kRegionPhoto = 2;
inline constexpr std::int32_t kRegionDrawing = 3;
inline constexpr std::int32_t kRegionTable = 4;
inline constexpr std::int32_t kRegionDocumentBox = 6;
inline constexpr std::int32_t kRegionWholeBed = 0;
// A whole slide mount that lets light through, whose window was not found.
inline constexpr std::int32_t kRegionMountWithoutWindow = 7;

// Colour types of a region.
inline constexpr std::int32_t kColourBlackWhite = 0;
inline constexpr std::int32_t kColourGray = 2;
inline constexpr std::int32_t kColourColour = 3;

// One found region: inclusive bounds in pixels of the scan, the skew in
// degrees, the region type and the colour type.
struct RegionTypedef {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
  double skew;
  std::int32_t regionType;
  std::int32_t colorType;
};

// One region outline; the coordinate arrays belong to the image finder. The
// empty polygon is all zero.
struct PolygonTypedef {
  std::int32_t vertexCount;
  std::int32_t* x;
  std::int32_t* y;
  std::int32_t regionType;
  std::int32_t indexTimesFour;  // the region's index multiplied by four
};

inline constexpr PolygonTypedef kEmptyPolygon = {0, nullptr, nullptr, 0, 0};
