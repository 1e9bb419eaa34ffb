/*
 * Moves, combines, compares and resizes integer rectangles through their four edges. Sizes are
 * differences of opposite edges, so a rectangle of size 0 still holds the point it lies on.
 * IntersectRect() can leave edges inverted, and PointInRect() then finds no point inside.
 */
#include "VarnixExpress/transform/TrectBase.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// |a - b| / max(a, b) within the tolerance; two zero coordinates always agree.
bool edgeClose(std::int32_t a, std::int32_t b, double tolerance) {
  if (a == 0 && b == 0) return true;
  const double diff = std::abs(static_cast<double>(a) - static_cast<double>(b));
  // A positive edge against 0 gives a ratio of 1, so 0 and 5 agree only at a tolerance of 1 or
  // more.
  const double larger = static_cast<double>(std::max(a, b));
  if (larger == 0.0) return false;  // one edge at 0, the other below: infinite ratio
  return !(diff / larger > tolerance);
}

std::int32_t scaled(std::int32_t v, double s) { return static_cast<std::int32_t>(v * s + 0.5); }

}  // namespace

void TrectBase::OffsetRect(int dh, int dv) {
  left += dh;
  right += dh;
  top += dv;
  bottom += dv;
}

// With top 10, bottom 14 and dv 3 the edges become 13 and 11, and bottom then stops at 13.
void TrectBase::InsetRect(int dh, int dv) {
  top += dv;
  bottom -= dv;
  if (bottom < top) bottom = top;
  left += dh;
  right -= dh;
  if (right < left) right = left;
}

bool TrectBase::PointInRect(TpointBase const& p) const {
  return left <= p.h && p.h <= right && top <= p.v && p.v <= bottom;
}

bool TrectBase::EqualRect(TrectBase const& r) const {
  return top == r.top && left == r.left && bottom == r.bottom && right == r.right;
}

void TrectBase::IntersectRect(TrectBase const& r) {
  top = std::max(top, r.top);
  left = std::max(left, r.left);
  bottom = std::min(bottom, r.bottom);
  right = std::min(right, r.right);
}

void TrectBase::UnionRect(TrectBase const& r) {
  top = std::min(top, r.top);
  left = std::min(left, r.left);
  bottom = std::max(bottom, r.bottom);
  right = std::max(right, r.right);
}

double TrectBase::AspectRatio() const {
  const std::int32_t w = right - left;
  if (w <= 0) return 1e9;
  return static_cast<double>(bottom - top) / static_cast<double>(w);
}

// Differences are relative to the coordinate, not the size: at tolerance 0.05, edges 1000 and 1004
// agree while 20 and 24 do not.
bool TrectBase::ApproxEqualRect(TrectBase const& r, double hTolerance, double vTolerance) const {
  if (!edgeClose(top, r.top, vTolerance)) return false;
  if (!edgeClose(bottom, r.bottom, vTolerance)) return false;
  if (!edgeClose(left, r.left, hTolerance)) return false;
  if (!edgeClose(right, r.right, hTolerance)) return false;
  return true;
}

void TrectBase::FitRect(TrectBase const& r) {
  const std::int32_t w0 = right - left;
  const std::int32_t h0 = bottom - top;
  const std::int32_t rw = r.right - r.left;
  const std::int32_t rh = r.bottom - r.top;
  top = r.top;
  left = r.left;
  if (w0 == 0 || h0 == 0 || rw == 0 || rh == 0) {
    bottom = r.top;
    right = r.left;
    return;
  }
  // Tries r's full width first: 200 wide by 100 high in a 100 square gets height 50, while 100 by
  // 200 would need height 200 and so takes the full height and width 50.
  const std::int32_t h = static_cast<std::int32_t>(static_cast<double>(h0) * rw / w0 + 0.5);
  if (h > rh) {
    bottom = r.bottom;
    right = r.left + static_cast<std::int32_t>(static_cast<double>(w0) * rh / h0 + 0.5);
  } else {
    right = r.right;
    bottom = r.top + h;
  }
}

TrectBase& TrectBase::ScaleRect(double s) {
  // The size is taken before the edges move and scaled on its own, so equal sizes stay equal
  // anywhere: at 1.5, edges 1 and 2 give 2 and 4, edges 2 and 3 give 3 and 5.
  const std::int32_t h = bottom - top;
  const std::int32_t w = right - left;
  top = scaled(top, s);
  left = scaled(left, s);
  bottom = top + scaled(h, s);
  right = left + scaled(w, s);
  return *this;
}

void TrectBase::CenterRect(TrectBase& r) {
  // Edge sums are twice the centres, hence the halving: 0 to 10 centred on 20 to 40 moves by (60 -
  // 10) / 2 = 25.
  const std::int32_t dh = ((r.left + r.right) - (left + right)) / 2;
  const std::int32_t dv = ((r.top + r.bottom) - (top + bottom)) / 2;
  OffsetRect(dh, dv);
}
