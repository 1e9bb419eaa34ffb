/*
 * Checks the icon builder by drawing flat-coloured pictures and reading single pixels back. Test
 * resources come from throwaway bundles made by `bundleWith`, where an empty bundle stands for a
 * missing badge or arrow. Each drawing test hands pictures and a bundle to the builder, then
 * probes points chosen to lie just inside or just outside a drawn part. The shortcut test also
 * goes through a file on disk and reads it back with Qt.
 */
#include "framework/support/IconBuilder.h"

#include <gtest/gtest.h>

#include <QImageReader>
#include <string>

#include "framework/support/IconImageSet.h"
#include "tests/support/TestEnv.h"

namespace {

using namespace vxtest;

QImage filled(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
  image.fill(colour);
  return image;
}

// A bundle folder with the given PNG resources.
vxplat::Bundle bundleWith(const std::vector<std::pair<std::string, QImage>>& images) {
  // With an empty list the Resources folder is still created, so a lookup in such a bundle fails
  // for want of the image and not of the folder.
  const std::string dir = makeTempDir("iconres") + "/Res.framework";
  runCommand("mkdir -p '" + dir + "/Contents/Resources'");
  for (const auto& [name, image] : images)
    EXPECT_TRUE(image.save(QString::fromStdString(dir + "/Contents/Resources/" + name + ".png")));
  return vxplat::Bundle(dir);
}

TEST(IconBuilding, CellIconDrawsTheWidestRepresentation) {
  const vxplat::Bundle none = bundleWith({});
  struct Case {
    const char* name;
    std::vector<QImage> reps;
    QColor centre;
  };
  // Only widths are compared: 64 by 20 ties with 64 by 64, and the tie goes to the earlier one.
  const Case cases[] = {
      {"wider second", {filled(32, 32, Qt::red), filled(128, 128, Qt::blue)}, Qt::blue},
      {"equal widths, first wins", {filled(64, 64, Qt::red), filled(64, 20, Qt::blue)}, Qt::red},
  };
  for (const auto& c : cases) {
    const auto best = IconBuilder::_bestImageForImage(IconImage(c.reps));
    ASSERT_EQ(best.representations.size(), 1u) << c.name;
    const auto icon = IconBuilder::iconWithImage(IconImage(c.reps), false, none);
    ASSERT_TRUE(icon) << c.name;
    EXPECT_EQ(icon->size(), QSize(94, 94));
    EXPECT_EQ(icon->pixelColor(47, 47), c.centre) << c.name;
    // 80 % of 94 is 75.2, which leaves a clear margin of 9.4 on each side, so (5, 5) must stay
    // transparent.
    EXPECT_EQ(icon->pixelColor(5, 5).alpha(), 0) << c.name;  // outside the 80 %
  }
  EXPECT_FALSE(IconBuilder::iconWithImage(IconImage(), true, none));
  // No representation wider than 0: the image itself.
  EXPECT_EQ(IconBuilder::_bestImageForImage(IconImage()).representations.size(), 0u);
}

TEST(IconBuilding, LockBadgeOnlyWhenAskedAndTheResourceLoads) {
  const vxplat::Bundle none = bundleWith({});
  const vxplat::Bundle locked = bundleWith({{"Locked", filled(25, 25, Qt::green)}});
  const IconImage picture(filled(10, 10, Qt::red));
  // The badge's lower-left corner at (65, 5): Qt's rows 64 to 88.
  struct Case {
    const vxplat::Bundle* resources;
    bool flag;
    bool badge;
  };
  // The last row asks for a badge the bundle cannot supply: the icon is still made, just without
  // it.
  const Case cases[] = {{&locked, true, true}, {&locked, false, false}, {&none, true, false}};
  for (const auto& c : cases) {
    const auto icon = IconBuilder::iconWithImage(picture, c.flag, *c.resources);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixelColor(87, 86) == QColor(Qt::green), c.badge) << c.flag;
    // One row above the badge, and right of the picture, whose 80 % area ends at column 84.6.
    EXPECT_EQ(icon->pixelColor(87, 63).alpha(), 0);
  }
  const auto selected = IconBuilder::selectedIconWithImage(picture, false, none);
  ASSERT_TRUE(selected);
  // Column 6 lies between the plate's edge and the picture's at 9.4, so the plate shows alone; 255
  // * 2 / 3 = 170.
  EXPECT_EQ(selected->pixelColor(6, 47), QColor(170, 170, 170));  // the plate, two thirds white
  EXPECT_EQ(selected->pixelColor(1, 47).alpha(), 0);
  EXPECT_EQ(selected->pixelColor(47, 47), QColor(Qt::red));
}

TEST(IconBuilding, RoundedRectangleIsTheKitsFigureInQtCoordinates) {
  const QPainterPath path = IconBuilder::bezierPathWithRoundedRect(ZQRect(10, 4, 30, 16), 20, 100);
  // The rectangle is given from the bottom of a 100 high area, so its top in Qt is 100 - 4 - 16 =
  // 80. The radius of 20 asked for is cut to 8, half the shorter side.
  EXPECT_EQ(path.boundingRect(), QRectF(10, 80, 30, 16));
  // Radius 8: a point 2 in from a corner lies outside, one 3 in along an
  // edge's middle inside.
  EXPECT_FALSE(path.contains(QPointF(12, 82)));
  // The nearest arc centre is (32, 88), and the point is 6 away on both axes: about 8.5, more than
  // the radius of 8.
  EXPECT_FALSE(path.contains(QPointF(38, 94)));
  EXPECT_TRUE(path.contains(QPointF(25, 81)));
  EXPECT_TRUE(path.contains(QPointF(10.5, 88)));
}

TEST(IconBuilding, ShortcutIconIsWrittenAsAnIconFamilyNextToThePath) {
  const vxplat::Bundle arrow = bundleWith({{"ShortcutArrow128", filled(30, 30, Qt::green)}});
  const vxplat::Bundle none = bundleWith({});
  const std::string dir = makeTempDir("shortcut");
  const IconImage profile(filled(40, 40, Qt::red));
  // The small yellow picture comes first, so blue in the result proves that the wider one was
  // drawn.
  const IconImage destination(std::vector<QImage>{filled(16, 16, Qt::yellow), filled(64, 64, Qt::blue)});

  // Each refusal lacks one thing: the destination picture, the profile picture, then the arrow
  // resource. None of them may leave an icon file behind.
  EXPECT_FALSE(IconBuilder::composeShortcutIconsWithProfileImage(profile, IconImage(), dir + "/Task.tiff", arrow));
  EXPECT_FALSE(IconBuilder::composeShortcutIconsWithProfileImage(IconImage(), destination, dir + "/Task.tiff", arrow));
  EXPECT_FALSE(IconBuilder::composeShortcutIconsWithProfileImage(profile, destination, dir + "/Task.tiff", none));
  EXPECT_NE(runCommand("test -e '" + dir + "/Task.icns'"), 0);
  // All the pictures are present here, but the target folder does not exist, so it is the write
  // that fails.
  EXPECT_FALSE(IconBuilder::composeShortcutIconsWithProfileImage(profile, destination, dir + "/no/Task.tiff", arrow));

  const auto written = IconBuilder::composeShortcutIconsWithProfileImage(profile, destination, dir + "/Task.tiff", arrow);
  ASSERT_TRUE(written);
  // The extension of the path passed in is replaced, and the path really written is the answer.
  EXPECT_EQ(*written, dir + "/Task.icns");
  QImageReader reader(QString::fromStdString(*written), "icns");
  const QImage icon = reader.read();
  ASSERT_EQ(icon.size(), QSize(128, 128)) << reader.errorString().toStdString();
  struct Case {
    int x, y;
    QColor colour;
  };
  // Profile at the upper left, destination at the lower right and reaching past the centre to (60,
  // 60), arrow at the upper right, and nothing at the lower left.
  const Case cases[] = {{10, 10, Qt::red}, {120, 120, Qt::blue}, {100, 30, Qt::green}, {60, 60, Qt::blue},
                        {10, 120, Qt::transparent}};
  for (const auto& c : cases)
    EXPECT_EQ(icon.pixelColor(c.x, c.y).rgba(), c.colour.rgba()) << c.x << "," << c.y;
}

}  // namespace
