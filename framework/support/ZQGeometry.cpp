/*
 * Cleans, insets and hit-tests rectangles, and converts rectangles and sizes to and from text.
 * Both parsers share one number scanner and differ only in how many numbers they demand. The
 * writer separates its numbers with characters that the scanner skips. Nothing here keeps state
 * between calls.
 */
#include "framework/support/ZQGeometry.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

// Infinity passes the test against 0, so the finiteness test is what turns it into 0.
float ZQSanitizedLength(float value) { return std::isfinite(value) && value > 0 ? value : 0.0f; }

ZQSize ZQSanitizedSize(ZQSize size) { return {ZQSanitizedLength(size.width), ZQSanitizedLength(size.height)}; }

ZQRect ZQSanitizedRect(const ZQRect& rect) {
  ZQRect out = rect;
  if (!std::isfinite(out.origin.x)) out.origin.x = 0;
  if (!std::isfinite(out.origin.y)) out.origin.y = 0;
  out.size = ZQSanitizedSize(rect.size);
  return out;
}

// The result is not clamped: a width of 10 inset by a dx of 6 becomes -2, which ZQSanitizedRect
// would turn into 0.
ZQRect NSInsetRect(const ZQRect& rect, float dx, float dy) {
  return ZQRect(rect.x() + dx, rect.y() + dy, rect.width() - 2 * dx, rect.height() - 2 * dy);
}

bool NSMouseInRect(ZQPoint p, const ZQRect& r, bool flipped) {
  if (!(p.x >= r.x() && p.x < r.maxX())) return false;
  // With y 0 and height 10, a point at y 0 is inside only when flipped and one at y 10 only when
  // not, so stacked rectangles never both claim their shared edge.
  if (flipped) return p.y >= r.y() && p.y < r.maxY();
  return p.y > r.y() && p.y <= r.maxY();
}

namespace {

// The numbers of a text form, or none when it holds anything else.
std::optional<std::vector<float>> numbersOf(std::string_view text) {
  std::vector<float> out;
  // strtod needs a terminated string, which a view does not promise.
  std::string s(text);
  const char* p = s.c_str();
  while (*p) {
    const char c = *p;
    if (c == '{' || c == '}' || c == ',' || c == ' ' || c == '\t' || c == '\n') {
      ++p;
      continue;
    }
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    // An unmoved end means no number was read. 1e39 is finite as a double but not as a float,
    // hence the second test after narrowing.
    if (end == p || !std::isfinite(v) || !std::isfinite(static_cast<float>(v))) return std::nullopt;
    out.push_back(static_cast<float>(v));
    p = end;
  }
  return out;
}

}  // namespace

std::optional<ZQRect> NSRectFromString(std::string_view text) {
  auto n = numbersOf(text);
  if (!n || n->size() != 4) return std::nullopt;
  return ZQRect((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
}

std::string NSStringFromRect(const ZQRect& rect) {
  auto number = [](float v) {
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, v);
    return std::string(text, result.ptr);
  };
  return "{{" + number(rect.x()) + ", " + number(rect.y()) + "}, {" + number(rect.width()) + ", " +
         number(rect.height()) + "}}";
}

std::optional<ZQSize> NSSizeFromString(std::string_view text) {
  auto n = numbersOf(text);
  if (!n || n->size() != 2) return std::nullopt;
  return ZQSize{(*n)[0], (*n)[1]};
}
