#include "VarnixExpress/foundation/TimRect.h"

#include <gtest/gtest.h>

namespace {

void ExpectPixels(const TimRect& r, int left, int top, int right, int bottom) {
  EXPECT_EQ(left, r.left);
  EXPECT_EQ(top, r.top);
  EXPECT_EQ(right, r.right);
  EXPECT_EQ(bottom, r.bottom);
  EXPECT_EQ(right - left, r.width);
  EXPECT_EQ(bottom - top, r.height);
}

void ExpectSame(const TimRect& a, const TimRect& b) {
  EXPECT_EQ(a.cx, b.cx);
  EXPECT_EQ(a.cy, b.cy);
  EXPECT_EQ(a.w, b.w);
  EXPECT_EQ(a.h, b.h);
  ExpectPixels(a, b.left, b.top, b.right, b.bottom);
}

TEST(TimRect, PhysicalMeasureAndResolution) {
  TimRect r(0, 0, 300, 600, 300.0);
  EXPECT_DOUBLE_EQ(100.0, r.w);
  EXPECT_DOUBLE_EQ(200.0, r.h);
  EXPECT_DOUBLE_EQ(50.0, r.cx);
  EXPECT_DOUBLE_EQ(100.0, r.cy);
  r.Resolution(150);
  ExpectPixels(r, 0, 0, 150, 300);
  EXPECT_DOUBLE_EQ(100.0, r.w);

  TimRect fromTrect(Trect(10, 20, 110, 220), 100.0);  // top, left, bottom, right
  ExpectPixels(fromTrect, 20, 10, 220, 110);
  sRect s = fromTrect.SRECT();
  EXPECT_DOUBLE_EQ(120.0, s.cx);
  EXPECT_DOUBLE_EQ(60.0, s.cy);
  EXPECT_DOUBLE_EQ(200.0, s.width);
  EXPECT_DOUBLE_EQ(100.0, s.height);
  s.resolution = 200.0;  // the same pixels read at 200 dpi are half the size
  TimRect fromS(s);
  EXPECT_DOUBLE_EQ(100.0, fromS.w);
  ExpectPixels(fromS, 20, 10, 220, 110);

  TimRect d;  // the empty rectangle at 300 dpi
  EXPECT_EQ(300.0, d.resolution);
  ExpectPixels(d, 0, 0, 0, 0);
  d.CreateRect(3, 0, 6, 3, 300.0);
  ExpectPixels(d, 3, 0, 6, 3);
}

TEST(TimRect, ScaleSizeAndExpand) {
  TimRect r(0, 0, 300, 600, 300.0);
  r.Expand(0.5, 0);
  EXPECT_DOUBLE_EQ(200.0, r.w);
  EXPECT_DOUBLE_EQ(200.0, r.h);
  ExpectPixels(r, -149, 0, 450, 600);  // -149.5 truncates toward zero
  r.Scale(0.5);
  EXPECT_DOUBLE_EQ(25.0, r.cx);
  EXPECT_DOUBLE_EQ(100.0, r.w);
  r.dWidth(150);  // pixels at 300 dpi
  EXPECT_DOUBLE_EQ(50.0, r.w);
  r.dHeight(30);
  EXPECT_DOUBLE_EQ(10.0, r.h);
  EXPECT_DOUBLE_EQ(25.0, r.cx);

  TimRect mirrored(30, 60, 90, 120, 300.0);
  mirrored.MirrorRect(1, TimRect(0, 0, 300, 600, 300.0));
  EXPECT_DOUBLE_EQ(80.0, mirrored.cx);
  ExpectPixels(mirrored, 210, 60, 270, 120);
}

TEST(TimRect, BoundingBox) {
  TimRect r(0, 0, 300, 600, 300.0);
  TimRect same = r;
  same.BoundingBox(90);
  ExpectSame(r, same);
  same.BoundingBox(0);
  ExpectSame(r, same);
  same.BoundingBox(180);
  ExpectSame(r, same);

  r.BoundingBox(30);  // 100 x 200 turned by 30 degrees
  EXPECT_NEAR(100 * 0.8660254037844386 + 200 * 0.5, r.w, 1e-9);
  EXPECT_NEAR(100 * 0.5 + 200 * 0.8660254037844386, r.h, 1e-9);
  EXPECT_DOUBLE_EQ(50.0, r.cx);
  TimRect folded(0, 0, 300, 600, 300.0);
  folded.BoundingBox(-60);  // -60 folds to 30
  EXPECT_NEAR(r.w, folded.w, 1e-9);
}

TEST(TimRect, InclusionRect) {
  TimRect r(0, 0, 300, 600, 300.0);
  TimRect same = r;
  same.InclusionRect(0);
  ExpectSame(r, same);
  // At +-45 degrees (and what folds onto them) the divisor is zero: the
  // rectangle stays as it is rather than becoming infinite.
  for (double a : {45.0, -45.0, 135.0, -135.0, 225.0}) {
    TimRect t = r;
    t.InclusionRect(a);
    SCOPED_TRACE(a);
    ExpectSame(r, t);
  }
  // The upright rectangle inside: turned back by the angle, its bounding box
  // is the original rectangle.
  for (double a : {10.0, -10.0, 100.0, 20.0}) {
    SCOPED_TRACE(a);
    TimRect in = r;
    in.InclusionRect(a);
    EXPECT_LT(in.w, r.w);
    in.BoundingBox(a);
    EXPECT_NEAR(r.w, in.w, 1e-9);
    EXPECT_NEAR(r.h, in.h, 1e-9);
    EXPECT_DOUBLE_EQ(r.cx, in.cx);
  }
}

TEST(TimRect, OrientInsideFrame) {
  TimRect frame(0, 0, 300, 600, 300.0);  // 100 x 200 hundredths
  struct Case {
    int turns;
    double cx, cy, w, h;
  } cases[] = {{1, 170, 20, 40, 20},  {-3, 170, 20, 40, 20}, {-1, 30, 80, 40, 20}, {3, 30, 80, 40, 20},
               {2, 80, 170, 20, 40},  {-2, 80, 170, 20, 40}, {0, 20, 30, 20, 40},  {5, 20, 30, 20, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turns);
    TimRect r(30, 30, 90, 150, 300.0);  // cx 20, cy 30, w 20, h 40
    r.Orient(c.turns, frame);
    EXPECT_DOUBLE_EQ(c.cx, r.cx);
    EXPECT_DOUBLE_EQ(c.cy, r.cy);
    EXPECT_DOUBLE_EQ(c.w, r.w);
    EXPECT_DOUBLE_EQ(c.h, r.h);
  }
  // A rectangle that does not lie inside the frame is left alone, whatever
  // resolution the frame was made at.
  TimRect outside(200, 0, 400, 100, 300.0);
  outside.Orient(1, frame);
  EXPECT_DOUBLE_EQ(100.0, outside.cx);
  TimRect lowRes(0, 0, 50, 100, 50.0);  // the same 100 x 200 frame
  TimRect inside(30, 30, 90, 150, 300.0);
  inside.Orient(2, lowRes);
  EXPECT_DOUBLE_EQ(80.0, inside.cx);
}

TEST(TimRect, Clip) {
  TimRect bounds(0, 0, 300, 300, 300.0);  // 0..100 hundredths
  {
    TimRect r(-30, 0, 60, 60, 300.0);  // -10..20
    EXPECT_TRUE(r.Clip(&bounds, false));
    EXPECT_DOUBLE_EQ(20.0, r.w);
    ExpectPixels(r, 0, 0, 60, 60);
  }
  {
    TimRect r(-30, 0, 60, 60, 300.0);
    EXPECT_TRUE(r.Clip(&bounds, true));  // the size is kept, moved inside
    EXPECT_DOUBLE_EQ(30.0, r.w);
    ExpectPixels(r, 0, 0, 90, 60);
  }
  {
    TimRect r(270, 0, 330, 30, 300.0);  // 90..110, kept size
    EXPECT_TRUE(r.Clip(&bounds, true));
    ExpectPixels(r, 240, 0, 300, 30);
  }
  {
    TimRect r(30, 30, 60, 60, 300.0);
    EXPECT_FALSE(r.Clip(&bounds, false));
    ExpectPixels(r, 30, 30, 60, 60);
  }
  {
    // Wholly outside: a quarter-size rectangle in the middle of the bounds.
    TimRect r(400, 0, 460, 60, 300.0);
    EXPECT_TRUE(r.Clip(&bounds, false));
    EXPECT_DOUBLE_EQ(50.0, r.cx);
    EXPECT_DOUBLE_EQ(50.0, r.cy);
    EXPECT_DOUBLE_EQ(25.0, r.w);
    EXPECT_DOUBLE_EQ(25.0, r.h);
    ExpectPixels(r, 113, 113, 188, 188);
  }
  {
    // Bounds of no whole number of hundredths (160 / 3): an image that
    // fills them keeps every pixel, at any resolution.
    TimRect bed(0, 0, 200, 160, 300.0);
    TimRect image(0, 0, 200, 160, 300.0);
    image.Resolution(75.0);
    image.Clip(&bed, false);
    ExpectPixels(image, 0, 0, 50, 40);
    image.Resolution(300.0);
    ExpectPixels(image, 0, 0, 200, 160);
    TimRect larger(-3, -3, 203, 163, 300.0);
    EXPECT_TRUE(larger.Clip(&bed, false));
    ExpectPixels(larger, 0, 0, 200, 160);
  }
  TimRect r(0, 0, 30, 30, 300.0);
  EXPECT_FALSE(r.Clip(nullptr, false));
}

TEST(TimRect, ZeroResolutionDoesNotBlowUp) {
  TimRect r(0, 0, 300, 600, 0.0);
  ExpectPixels(r, 0, 0, 0, 0);
  r.Resolution(300);
  ExpectPixels(r, 0, 0, 0, 0);
  TimRect huge(0, 0, 300, 600, 300.0);
  huge.Scale(1e300);
  EXPECT_EQ(INT32_MAX, huge.right);
}

}  // namespace
