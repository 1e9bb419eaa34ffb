/*
 * Computes every pixel from geometry in inches, so no image is stored. The FilmCard constructor
 * lays out the boxes once. After that row() turns pixel centres into inches, at() finds what lies
 * at that point, and Picture() colours the inside of a frame. Nothing changes after construction,
 * so rows can be read in any order and repeated.
 */
#include "bundles/simscanner/FilmCards.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vxbundle {
namespace {

struct Colour {
  double r, g, b;
};

// A rectangle in inches.
struct Box {
  double x, y, w, h;
  // The right and bottom edges are excluded, so boxes that touch never share a point.
  bool holds(double px, double py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// The two colours each picture blends between.
const Colour kBlends[][2] = {
    {{90, 60, 140}, {80, 190, 180}},  {{170, 80, 60}, {200, 190, 90}}, {{60, 120, 70}, {150, 170, 210}},
    {{150, 140, 60}, {70, 80, 160}}, {{120, 70, 110}, {210, 150, 100}},
};

// The picture at (u, v), each from 0 to 1 across and down its frame.
Colour Picture(int which, double u, double v) {
  const Colour* c = kBlends[which % 5];
  // The radii are fractions of the frame, so the disc is an ellipse: about 0.22 by 0.12 inch in a
  // 1.38 × 0.92 window.
  const double du = (u - 0.35) / 0.16, dv = (v - 0.32) / 0.13;
  if (du * du + dv * dv <= 1.0) return {235, 215, 70};
  if (u >= 0.6 && u < 0.85 && v >= 0.6 && v < 0.9) return {35, 65, 150};
  const double shade = 1.0 - 0.3 * v;
  return {(c[0].r + (c[1].r - c[0].r) * u) * shade, (c[0].g + (c[1].g - c[0].g) * u) * shade,
          (c[0].b + (c[1].b - c[0].b) * u) * shade};
}

// Clamping comes before the half is added, so the largest value, 255.5, still truncates to 255.
uint8_t Byte(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0) + 0.5); }

class FilmCard : public PixelSource {
 public:
  // A dpi of 0 becomes 300, since row() divides by it.
  FilmCard(uint32_t dpi, bool negatives) : dpi_(dpi ? dpi : 300), negatives_(negatives) {
    if (negatives_) {
      // The last frame ends at 6.5 + 1.42 = 7.92 inches, just inside kStrip, which ends at 7.95.
      for (int i = 0; i < 5; ++i) frames_.push_back({1.60, 0.5 + 1.5 * i, 0.94, 1.42});
    } else {
      const double mounts[4][2] = {{0.15, 0.5}, {2.35, 0.5}, {0.15, 3.0}, {2.35, 3.0}};
      for (int i = 0; i < 4; ++i) {
        mounts_.push_back({mounts[i][0], mounts[i][1], 2.0, 2.0});
        const bool upright = i == 1 || i == 2;
        const double w = upright ? 0.92 : 1.38, h = upright ? 1.38 : 0.92;
        frames_.push_back({mounts[i][0] + (2.0 - w) / 2, mounts[i][1] + (2.0 - h) / 2, w, h});
      }
    }
  }
  uint32_t width() const override { return static_cast<uint32_t>(kFilmCardWidth * dpi_); }
  uint32_t height() const override { return static_cast<uint32_t>(kFilmCardHeight * dpi_); }
  uint32_t dpi() const override { return dpi_; }
  bool row(uint32_t y, uint8_t* rgb) override {
    if (y >= height()) return false;
    const double py = (y + 0.5) / dpi_;
    for (uint32_t x = 0, w = width(); x < w; ++x) {
      const Colour c = at((x + 0.5) / dpi_, py);
      rgb[3 * x] = Byte(c.r);
      rgb[3 * x + 1] = Byte(c.g);
      rgb[3 * x + 2] = Byte(c.b);
    }
    return true;
  }

 private:
  Colour at(double px, double py) const {
    // Frames are tested first because they lie inside the strip or mounts, which would otherwise
    // cover them.
    for (size_t i = 0; i < frames_.size(); ++i) {
      const Box& f = frames_[i];
      if (!f.holds(px, py)) continue;
      const Colour p = Picture(static_cast<int>(i), (px - f.x) / f.w, (py - f.y) / f.h);
      // On a negative, a red of 0 gives 10 + 220 * 0.9 = 208, still below the bare base's 220.
      if (!negatives_) return p;
      // The picture inverted and seen through the orange mask.
      return {10 + (255 - p.r) * kBase.r / 255 * 0.9, 5 + (255 - p.g) * kBase.g / 255 * 0.9,
              3 + (255 - p.b) * kBase.b / 255 * 0.9};
    }
    if (negatives_ && kStrip.holds(px, py)) return kBase;
    for (const Box& m : mounts_)
      if (m.holds(px, py)) return {10, 10, 10};
    return {3, 3, 3};
  }

  static constexpr Colour kBase = {220, 135, 75};  // the orange film base
  static constexpr Box kStrip = {1.38, 0.35, 1.38, 7.6};
  uint32_t dpi_;
  bool negatives_;
  // A frame's index selects its blend; mounts_ stays empty for negatives.
  std::vector<Box> frames_, mounts_;
};

}  // namespace

std::unique_ptr<PixelSource> MakeSlideCard(uint32_t dpi) { return std::make_unique<FilmCard>(dpi, false); }
std::unique_ptr<PixelSource> MakeNegativeCard(uint32_t dpi) { return std::make_unique<FilmCard>(dpi, true); }

}  // namespace vxbundle
