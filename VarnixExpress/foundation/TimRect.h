// Image rectangles: `Trect` is a pixel rectangle; `TimRect` adds the same
// rectangle in physical measure (centre and size in hundredths of an inch)
// at a current resolution. Every change works on the physical measure and
// then recomputes the pixels, so a selection keeps its place on the glass
// whatever resolution it is shown or scanned at.
#pragma once

#include <cstdint>

// A pixel rectangle: top, left, bottom, right, and the width and height
// that follow from them.
struct Trect {
  std::int32_t top = 0;
  std::int32_t left = 0;
  std::int32_t bottom = 0;
  std::int32_t right = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  Trect() = default;
  Trect(std::int32_t t, std::int32_t l, std::int32_t b, std::int32_t r)
      : top(t), left(l), bottom(b), right(r), width(r - l), height(b - t) {}
};

// Centre x, centre y, width and height in pixels at `resolution`.
struct sRect {
  double cx;
  double cy;
  double width;
  double height;
  double resolution;
};
static_assert(sizeof(sRect) == 5 * sizeof(double));

class TimRect : public Trect {
 public:
  // The empty rectangle at 300 dpi.
  TimRect();
  TimRect(int left, int top, int right, int bottom, double resolution);
  TimRect(Trect const& pixels, double resolution);
  explicit TimRect(sRect const& r);

  void CreateRect(int left, int top, int right, int bottom, double resolution);
  sRect SRECT() const;
  void ValidateBounds(Trect) {}

  // Re-expresses the rectangle at another resolution (the physical values stay).
  void Resolution(double r);
  // Multiplies centre and size by s.
  void Scale(double s);
  // Sets the physical width (height) to `pixels` at the current resolution,
  // around the same centre.
  void dWidth(double pixels);
  void dHeight(double pixels);
  // Widens by dx and heightens by dy of the size on each side.
  void Expand(double dx, double dy);
  // Mirrors left-right inside `frame` (whose left edge is 0).
  void MirrorRect(unsigned char flag, TimRect const& frame);
  // Grows to the upright box around the rectangle turned by `degrees`.
  void BoundingBox(double degrees);
  // Shrinks to the upright rectangle inside the turned one. At ±45° the
  // rectangle is left unchanged (no unique answer there).
  void InclusionRect(double degrees);
  // Turns by quarter turns inside `frame`.
  void Orient(int turns, TimRect& frame);
  // Clips to `bounds`; with `keepSize` an edge that was pushed in drags the
  // other edge along (as far as the bounds allow). True when anything changed.
  bool Clip(TimRect* bounds, bool keepSize);

  // Recomputes the pixel rectangle from the physical measure.
  void RemapFromBase();

  // Physical measure (pixels per inch; pixels per hundredth of an inch;
  // centre and size in hundredths of an inch).
  double resolution = 300.0;
  double scale = 3.0;
  double cx = 0.0;
  double cy = 0.0;
  double w = 0.0;
  double h = 0.0;
};
