// Points, sizes and rectangles of the user-interface kit (single-precision,
// as the window system keeps them), their text forms and the few rectangle
// operations the views use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct ZQPoint {
  float x = 0, y = 0;
  bool operator==(const ZQPoint&) const = default;
};

struct ZQSize {
  float width = 0, height = 0;
  bool operator==(const ZQSize&) const = default;
};

struct ZQRect {
  ZQPoint origin;
  ZQSize size;
  ZQRect() = default;
  ZQRect(float x, float y, float w, float h) : origin{x, y}, size{w, h} {}
  float x() const { return origin.x; }
  float y() const { return origin.y; }
  float width() const { return size.width; }
  float height() const { return size.height; }
  float maxX() const { return origin.x + size.width; }
  float maxY() const { return origin.y + size.height; }
  bool operator==(const ZQRect&) const = default;
};

// A width or height that is negative or not finite counts as 0; an origin
// that is not finite counts as 0 too.
float ZQSanitizedLength(float value);
ZQSize ZQSanitizedSize(ZQSize size);
ZQRect ZQSanitizedRect(const ZQRect& rect);

// The rectangle made smaller by dx on the left and right and dy at the top
// and bottom (negative values make it larger).
ZQRect NSInsetRect(const ZQRect& rect, float dx, float dy);
// Whether `point` lies in `rect`: the lower edge (the upper one in flipped
// coordinates) and the left edge belong to it, the others do not.
bool NSMouseInRect(ZQPoint point, const ZQRect& rect, bool flipped);

// The text forms "{{x, y}, {w, h}}" and "{w, h}". Parsing takes the numbers
// in order, between braces, commas and blanks; any other character, a
// number that is not finite, or the wrong count of numbers gives none.
std::optional<ZQRect> NSRectFromString(std::string_view text);
std::optional<ZQSize> NSSizeFromString(std::string_view text);
// "{{x, y}, {w, h}}", each number in its shortest form that reads back
// the same float ("{{0, 0}, {594.99, 841.98}}").
std::string NSStringFromRect(const ZQRect& rect);
