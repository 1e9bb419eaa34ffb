/*
 * Builds the whole document as one string in memory, from top to bottom. BuildZoningDocument
 * writes the prologue, the head and the flags, then calls Region once per view; both use Leaf to
 * wrap a value in its tag lines. Numbers are formatted with std::to_chars, so the process locale
 * cannot change a digit or the decimal point. The two type tables share one index with the flags
 * and statistics arrays, so their order is part of the format. Nothing is kept between calls.
 */
#include "Dravik/mapkit/ZoningDocument.h"

#include <charconv>
#include <cmath>

namespace mapkit {

namespace {

constexpr const char* kTypeNames[kZoningTypeCount] = {
    "JUNK",  "TEXT",  "PHOTO",           "DRAWING",    "HANDWRITING", "CARTOON",
    "TABLE", "GRAPH", "BUSINESSGRAPHIC", "BACKGROUND", "EQUATION"};

// The element stems of the flags ("<stem>flag") and statistics ("<stem>stat").
constexpr const char* kTypeStems[kZoningTypeCount] = {
    "junk",  "text",  "photo",           "drawing",    "handwriting", "cartoon",
    "table", "graph", "businessgraphic", "background", "equation"};

void Line(std::string& out, const char* text) {
  out += text;
  out += '\n';
}

void Line(std::string& out, const std::string& text) {
  out += text;
  out += '\n';
}

std::string Integer(int value) {
  // A 32-bit int needs at most 11 characters (-2147483648), so the conversion cannot run out of
  // room and its error code is not read. to_chars writes no terminator; r.ptr marks the end.
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// A leaf element: start tag, one content line, end tag.
void Leaf(std::string& out, const std::string& tag, const std::string& content) {
  Line(out, "<" + tag + ">");
  Line(out, content);
  Line(out, "</" + tag + ">");
}

std::string EscapeText(const std::string& text) {
  std::string out;
  // One pass over the input, so an ampersand written by an escape is never escaped again: "a&b"
  // becomes "a&amp;b". Quotes pass through, which is enough for element content but not for
  // attribute values.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// The n values of one vertex array, each followed by one blank.
std::string VertexLine(const int* values, int n) {
  // The values 3 and 14 give "3 14 ", trailing blank included. With n = 0 the pointer is never
  // read, which is why Region may pass null arrays here.
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += Integer(values[i]);
    out += ' ';
  }
  return out;
}

void Region(std::string& out, const ZoningRegionView& r) {
  Line(out, "<zoning_region>");
  Line(out, "<zoning_region_type>");
  // A null name leaves no content line at all, whereas Leaf would write an empty one.
  if (r.typeName) Line(out, r.typeName);
  Line(out, "</zoning_region_type>");
  Line(out, "<bbox>");
  Leaf(out, "zoning_region_bounding_rectangle_xmin", Integer(r.xMin));
  Leaf(out, "zoning_region_bounding_rectangle_xmax", Integer(r.xMax));
  Leaf(out, "zoning_region_bounding_rectangle_ymin", Integer(r.yMin));
  Leaf(out, "zoning_region_bounding_rectangle_ymax", Integer(r.yMax));
  Line(out, "</bbox>");
  // Without both arrays there is nothing to read: the outline is empty.
  const int n = (r.xVertices && r.yVertices && r.vertexCount > 0) ? r.vertexCount : 0;
  Leaf(out, "n_vertices", Integer(n));
  Leaf(out, "xvertices", VertexLine(r.xVertices, n));
  Leaf(out, "yvertices", VertexLine(r.yVertices, n));
  Leaf(out, "zoning_region_size_in_pixels", Integer(r.sizeInPixels));
  Line(out, "<zoning_region_type_statistics>");
  for (int t = 0; t < kZoningTypeCount; ++t)
    Leaf(out, std::string(kTypeStems[t]) + "stat", FormatZoningProbability(r.statistics[t]));
  Line(out, "</zoning_region_type_statistics>");
  Line(out, "</zoning_region>");
}

}  // namespace

const char* ZoningTypeName(int index) { return index >= 0 && index < kZoningTypeCount ? kTypeNames[index] : nullptr; }

std::string FormatZoningProbability(double value) {
  std::string text;
  if (std::isnan(value)) {
    // The sign of a NaN has to come from signbit, since a comparison such as value < 0 is false
    // for it.
    text = std::signbit(value) ? "-nan" : "nan";
  } else if (std::isinf(value)) {
    text = value < 0 ? "-inf" : "inf";
  } else {
    // Enough for the widest double in fixed notation with four decimals.
    char buf[400];
    // The largest double has 309 digits before the point; sign, point and four decimals bring it
    // to 315 characters.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
    text.assign(buf, r.ptr);
  }
  // A finite value already has at least six characters ("0.0000"), so only the special words are
  // padded: "inf" gets three blanks, "-nan" two.
  if (text.size() < 6) text.insert(0, 6 - text.size(), ' ');
  return text;
}

std::string BuildZoningDocument(const ZoningDocumentHead& head, const std::vector<ZoningRegionView>& regions) {
  std::string out;
  Line(out, "<?xml version=\"1.0\"?>");
  Line(out, "<?xml-stylesheet type=\"text/xsl\" href=\"zoninganalysis.xsl\"?>");
  Line(out, "<!DOCTYPE ZoningAnalysis SYSTEM \"zoninganalysis.dtd\">");
  Line(out, "<ZoningAnalysis>");
  Leaf(out, "name", EscapeText(head.name));
  Leaf(out, "version", "1.0");
  Leaf(out, "width_in_pixels", Integer(head.width));
  Leaf(out, "height_in_pixels", Integer(head.height));
  Leaf(out, "xresolution", Integer(head.xResolution));
  Leaf(out, "yresolution", Integer(head.yResolution));
  Leaf(out, "nregions", Integer(static_cast<int>(regions.size())));
  Line(out, "<flagset>");
  for (int t = 0; t < kZoningTypeCount; ++t)
    Leaf(out, std::string(kTypeStems[t]) + "flag", head.flags[t] ? "1" : "0");
  Line(out, "</flagset>");
  for (const ZoningRegionView& r : regions) Region(out, r);
  Line(out, "</ZoningAnalysis>");
  return out;
}

}  // namespace mapkit
