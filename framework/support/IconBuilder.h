// The pictures shown for profiles, destinations and shortcut tasks: the
// 94 × 94 list-cell icon (with an optional lock badge), its variant for the
// selected cell on a light grey rounded plate, and the shortcut-task icon
// composed of a profile picture, a destination picture and an arrow,
// written as an icon family file.
//
// Rectangles here have their origin at the lower left (y upward), as the
// rest of the kit's geometry; IconCanvasRect converts them for Qt.
#pragma once

#include <QImage>
#include <QPainterPath>

#include <optional>
#include <string>
#include <vector>

#include "framework/support/ZQGeometry.h"
#include "platform/Bundle.h"

// A picture with one or more representations (the same picture at several
// pixel sizes); its size is that of its first representation.
struct IconImage {
  std::vector<QImage> representations;

  IconImage() = default;
  IconImage(QImage single) { if (!single.isNull()) representations.push_back(std::move(single)); }
  explicit IconImage(std::vector<QImage> reps) : representations(std::move(reps)) {}
  bool isNull() const { return representations.empty(); }
};

class IconBuilder {
 public:
  IconBuilder() = delete;

  // The 94 × 94 cell icon: the widest representation of `image` drawn
  // into 80 % of the cell, centred, and the "Locked" badge at (65, 5) when
  // `showLocked` and the resource loads. None for a null image.
  static std::optional<QImage> iconWithImage(const IconImage& image, bool showLocked,
                                             const vxplat::Bundle& resources = vxplat::FrameworkBundle());
  // The cell icon drawn over the light grey rounded plate (4, 4, 86, 86).
  static std::optional<QImage> selectedIconWithImage(const IconImage& image, bool showLocked,
                                                     const vxplat::Bundle& resources = vxplat::FrameworkBundle());
  // The 128-pixel shortcut icon written as an icon family to `path` with
  // its extension replaced by "icns"; the path written, or none when a
  // picture or the "ShortcutArrow128" resource is missing or the write
  // fails.
  static std::optional<std::string> composeShortcutIconsWithProfileImage(
      const IconImage& profileImage, const IconImage& destinationImage, const std::string& path,
      const vxplat::Bundle& resources = vxplat::FrameworkBundle());
  // The rounded rectangle of the kit, in the canvas of height
  // `canvasHeight` (Qt's coordinates).
  static QPainterPath bezierPathWithRoundedRect(const ZQRect& rect, float cornerRadius, double canvasHeight);
  // An image holding only the widest representation (the first of equal
  // widths); the image itself when none is wider than 0.
  static IconImage _bestImageForImage(const IconImage& image);
  // The widest picture of the resource image "<name>" (looked up as
  // ZQImageForName does); none when none loads.
  static std::optional<QImage> _imageForName(const std::string& name,
                                             const vxplat::Bundle& resources = vxplat::FrameworkBundle());
};
