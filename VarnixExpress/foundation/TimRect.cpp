#include "VarnixExpress/foundation/TimRect.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Truncation toward zero that stays defined for values a 32-bit edge
// cannot hold (a rectangle at resolution 0, say).
std::int32_t Truncate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

double Over(double v, double k) { return k != 0.0 ? v / k : 0.0; }

// Brings an angle into -45..45 degrees by steps of 90.
double Fold(double degrees) {
  if (!std::isfinite(degrees)) return 0.0;
  degrees = std::fmod(degrees, 360.0);
  while (degrees > 45.0) degrees -= 90.0;
  while (degrees < -45.0) degrees += 90.0;
  return degrees;
}

}  // namespace

TimRect::TimRect() : TimRect(0, 0, 0, 0, 300.0) {}

TimRect::TimRect(int left, int top, int right, int bottom, double res) { CreateRect(left, top, right, bottom, res); }

TimRect::TimRect(Trect const& p, double res) { CreateRect(p.left, p.top, p.right, p.bottom, res); }

TimRect::TimRect(sRect const& r) {
  resolution = r.resolution;
  scale = resolution / 100.0;
  cx = Over(r.cx, scale);
  cy = Over(r.cy, scale);
  w = Over(r.width, scale);
  h = Over(r.height, scale);
  RemapFromBase();
}

void TimRect::CreateRect(int l, int t, int r, int b, double res) {
  resolution = res;
  scale = res / 100.0;
  cx = Over((static_cast<double>(l) + r) / 2.0, scale);
  cy = Over((static_cast<double>(t) + b) / 2.0, scale);
  w = Over(static_cast<double>(r) - l, scale);
  h = Over(static_cast<double>(b) - t, scale);
  RemapFromBase();
}

sRect TimRect::SRECT() const { return sRect{cx * scale, cy * scale, w * scale, h * scale, resolution}; }

void TimRect::RemapFromBase() {
  const double k = scale;
  left = Truncate((cx - w / 2) * k + 0.5);
  right = Truncate((cx + w / 2) * k + 0.5);
  top = Truncate((cy - h / 2) * k + 0.5);
  bottom = Truncate((cy + h / 2) * k + 0.5);
  width = static_cast<std::int32_t>(static_cast<std::int64_t>(right) - left);
  height = static_cast<std::int32_t>(static_cast<std::int64_t>(bottom) - top);
}

void TimRect::Resolution(double r) {
  resolution = r;
  scale = r / 100.0;
  RemapFromBase();
}

void TimRect::Scale(double s) {
  cx *= s;
  cy *= s;
  w *= s;
  h *= s;
  RemapFromBase();
}

void TimRect::dWidth(double pixels) {
  w = Over(pixels, scale);
  RemapFromBase();
}

void TimRect::dHeight(double pixels) {
  h = Over(pixels, scale);
  RemapFromBase();
}

void TimRect::Expand(double dx, double dy) {
  w = w * (2 * dx + 1);
  h = h * (2 * dy + 1);
  RemapFromBase();
}

void TimRect::MirrorRect(unsigned char, TimRect const& frame) {
  cx = frame.w - cx;
  RemapFromBase();
}

void TimRect::BoundingBox(double degrees) {
  if (degrees == 0.0) return;
  double rad = Fold(degrees) * kPi / 180.0;
  double c = std::cos(rad), s = std::sin(rad);
  double a = w / 2, b = h / 2;
  w = 2 * std::max(std::fabs(a * c - b * s), std::fabs(a * c + b * s));
  h = 2 * std::max(std::fabs(b * c - a * s), std::fabs(b * c + a * s));
  RemapFromBase();
}

void TimRect::InclusionRect(double degrees) {
  if (degrees == 0.0) return;
  double rad = Fold(degrees) * kPi / 180.0;
  double c = std::fabs(std::cos(rad)), s = std::fabs(std::sin(rad)), t = std::fabs(std::tan(rad));
  double d = s * t - c;
  // At ±45° the divisor vanishes (up to rounding): there is no single
  // upright rectangle to give, so the rectangle stays as it is.
  if (std::fabs(d) < 1e-9) return;
  double nw = (t * h - w) / d;
  double nh = (h - s * nw) / c;
  w = nw;
  h = nh;
  RemapFromBase();
}

void TimRect::Orient(int turns, TimRect& frame) {
  if (turns == 0) return;
  TimRect f = frame;
  f.Resolution(resolution);
  if (left < f.left || top < f.top || right > f.right || bottom > f.bottom) return;
  const double fw = frame.w, fh = frame.h;
  const double ox = cx, oy = cy;
  switch (turns) {
    case 1:
    case -3:
      cx = fh - oy;
      cy = ox;
      std::swap(w, h);
      break;
    case -1:
    case 3:
      cx = oy;
      cy = fw - ox;
      std::swap(w, h);
      break;
    case 2:
    case -2:
      cx = fw - ox;
      cy = fh - oy;
      break;
    default:
      return;
  }
  RemapFromBase();
}

bool TimRect::Clip(TimRect* bounds, bool keepSize) {
  if (!bounds) return false;
  TimRect b = *bounds;
  b.Resolution(100.0);
  bool changed = false;

  // One axis: edges lo/hi of size `size` against the bounds' lo/hi.
  auto clipAxis = [&](double& centre, double& size, double lo, double hi) {
    double l = centre - size / 2, r = centre + size / 2;
    bool axisChanged = false;
    if (l < lo) {
      l = lo;
      if (keepSize) r = std::min(lo + size, hi);
      axisChanged = true;
    }
    if (r > hi) {
      r = hi;
      if (keepSize) l = std::max(hi - size, lo);
      axisChanged = true;
    }
    if (axisChanged) {
      size = r - l;
      centre = (l + r) / 2;
      changed = true;
    }
  };
  // The bounds' own edges in hundredths of an inch, not their pixel edges at
  // 100 dpi: those are rounded to whole hundredths, and a bed whose size is
  // no whole number of hundredths would clip a row or a column off an image
  // that fills it.
  clipAxis(cx, w, b.cx - b.w / 2, b.cx + b.w / 2);
  clipAxis(cy, h, b.cy - b.h / 2, b.cy + b.h / 2);

  if (w < 0 || h < 0) {
    // Wholly outside: a small rectangle in the middle of the bounds.
    cx = b.cx * b.scale;
    cy = b.cy * b.scale;
    w = b.w / 4 * b.scale;
    h = b.h / 4 * b.scale;
  }
  RemapFromBase();
  return changed;
}
