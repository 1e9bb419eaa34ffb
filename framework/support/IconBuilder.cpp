/*
 * Paints icons into transparent square canvases and gives none when a required picture or canvas
 * is missing. Both cell variants run through cellIcon() and differ only in the plate laid down
 * first; the shortcut icon layers two pictures and an arrow, then is written out as an icon
 * family. Positions count from the lower left and are flipped just before Qt draws, so the drawing
 * helpers need the canvas height. Later drawing covers earlier drawing, so the order of the calls
 * matters.
 */
#include "framework/support/IconBuilder.h"

#include <QPainter>

#include <cmath>

#include "framework/support/IconImageSet.h"
#include "framework/support/ZQBezierPath.h"
#include "framework/support/ZQImageLookup.h"

namespace {

constexpr int kCell = 94;
constexpr int kShortcut = 128;
// 80 % of the cell, centred, as single-precision values.
constexpr double kPictureOrigin = 9.400001525878906;
// 0.8 × 94 = 75.2, which leaves (94 - 75.2) / 2 = 9.4 on each side.
constexpr double kPictureSide = 75.19999694824219;

QImage clearCanvas(int n) {
  QImage canvas(n, n, QImage::Format_RGBA8888_Premultiplied);
  // A new QImage holds uninitialised pixels, so it must be cleared before painting. It is null
  // when its memory can't be had, which callers check.
  if (!canvas.isNull()) canvas.fill(Qt::transparent);
  return canvas;
}

void prepare(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setOpacity(1.0);
}

// Draws the image's first representation, scaled from its whole size, into
// `rect` (lower-left origin). An image without one draws nothing.
void drawInto(QPainter& painter, const IconImage& image, double x, double y, double w, double h, int canvas) {
  // isNull() only tells that the list is empty; the first picture in it can itself be null.
  if (image.isNull() || image.representations.front().isNull()) return;
  painter.drawImage(IconCanvasRect(x, y, w, h, canvas), image.representations.front());
}

// Composites `picture` at its own size with its lower-left corner at (x, y).
void compositeAt(QPainter& painter, const QImage& picture, double x, double y, int canvas) {
  painter.drawImage(IconCanvasRect(x, y, picture.width(), picture.height(), canvas), picture);
}

std::optional<QImage> cellIcon(const IconImage& image, bool showLocked, bool selected,
                               const vxplat::Bundle& resources) {
  if (image.isNull()) return std::nullopt;
  const IconImage best = IconBuilder::_bestImageForImage(image);
  QImage canvas = clearCanvas(kCell);
  if (canvas.isNull()) return std::nullopt;
  QPainter painter(&canvas);
  prepare(painter);
  // The plate goes down before the picture, or it would hide it. It leaves a margin of 4 on every
  // side: 4 + 86 + 4 = 94.
  if (selected) {
    // The light grey plate: two thirds white.
    painter.fillPath(IconBuilder::bezierPathWithRoundedRect(ZQRect(4, 4, 86, 86), 8, kCell),
                     QColor::fromRgbF(2.0f / 3, 2.0f / 3, 2.0f / 3));
  }
  drawInto(painter, best, kPictureOrigin, kPictureOrigin, kPictureSide, kPictureSide, kCell);
  if (showLocked)
    if (auto badge = IconBuilder::_imageForName("Locked", resources)) compositeAt(painter, *badge, 65, 5, kCell);
  // The returned value is built before local objects are destroyed, so painting has to be finished
  // explicitly first.
  painter.end();
  return canvas;
}

}  // namespace

IconImage IconBuilder::_bestImageForImage(const IconImage& image) {
  const QImage* best = nullptr;
  int bestWidth = 0;
  // The strict comparison keeps the earlier of equal widths: 32, 128, 128 picks the second
  // picture. Null pictures have width 0 and are never picked.
  for (const auto& rep : image.representations)
    if (rep.width() > bestWidth) {
      bestWidth = rep.width();
      best = &rep;
    }
  if (!best) return image;
  return IconImage(*best);
}

std::optional<QImage> IconBuilder::_imageForName(const std::string& name, const vxplat::Bundle& resources) {
  const auto loaded = ZQImageForName(resources.resourcePath(), name);
  if (!loaded) return std::nullopt;
  const IconImage best = _bestImageForImage(IconImage(loaded->representations));
  if (best.isNull()) return std::nullopt;
  return best.representations.front();
}

QPainterPath IconBuilder::bezierPathWithRoundedRect(const ZQRect& rect, float cornerRadius, double canvasHeight) {
  QPainterPath out;
  // Mirrors y within the canvas: at height 94, y = 4 becomes 90.
  auto flip = [&](ZQPoint p) { return QPointF(p.x, canvasHeight - p.y); };
  // The leading "::" selects the free function; without it the name would find this member
  // instead.
  for (const auto& e : ::bezierPathWithRoundedRect(rect, cornerRadius).elements) {
    switch (e.kind) {
      case ZQPathElement::Kind::Move: out.moveTo(flip(e.point)); break;
      case ZQPathElement::Kind::Line: out.lineTo(flip(e.point)); break;
      case ZQPathElement::Kind::Close: out.closeSubpath(); break;
      case ZQPathElement::Kind::Arc: {
        // Qt measures angles as seen on the screen, so an angle keeps its
        // meaning across the flip; a clockwise arc sweeps negatively.
        double sweep = e.clockwise ? -std::fmod(e.startAngle - e.endAngle + 360.0, 360.0)
                                   : std::fmod(e.endAngle - e.startAngle + 360.0, 360.0);
        const QPointF c = flip(e.point);
        // arcTo() takes the square around the full circle, not the centre: radius 8 gives a 16 ×
        // 16 square.
        out.arcTo(QRectF(c.x() - e.radius, c.y() - e.radius, 2.0 * e.radius, 2.0 * e.radius), e.startAngle, sweep);
        break;
      }
    }
  }
  return out;
}

std::optional<QImage> IconBuilder::iconWithImage(const IconImage& image, bool showLocked,
                                                 const vxplat::Bundle& resources) {
  return cellIcon(image, showLocked, false, resources);
}

std::optional<QImage> IconBuilder::selectedIconWithImage(const IconImage& image, bool showLocked,
                                                         const vxplat::Bundle& resources) {
  return cellIcon(image, showLocked, true, resources);
}

std::optional<std::string> IconBuilder::composeShortcutIconsWithProfileImage(const IconImage& profileImage,
                                                                             const IconImage& destinationImage,
                                                                             const std::string& path,
                                                                             const vxplat::Bundle& resources) {
  if (profileImage.isNull() || destinationImage.isNull() || path.empty()) return std::nullopt;
  const auto arrow = _imageForName("ShortcutArrow128", resources);
  if (!arrow) return std::nullopt;
  QImage canvas = clearCanvas(kShortcut);
  if (canvas.isNull()) return std::nullopt;
  {
    // The inner block destroys the painter, and so ends painting, before the canvas is read for
    // the icon family.
    QPainter painter(&canvas);
    prepare(painter);
    drawInto(painter, profileImage, 0, 48, 80, 80, kShortcut);
    // The profile fills the upper left and the destination the lower right. They overlap in a 32 ×
    // 32 square (48 to 80 both ways), where the destination, drawn later, shows.
    drawInto(painter, _bestImageForImage(destinationImage), 48, 0, 80, 80, kShortcut);
    // Sits 10 from the right edge and 15 from the top: a 32 × 32 arrow would land at (86, 81).
    compositeAt(painter, *arrow, kShortcut - arrow->width() - 10, kShortcut - arrow->height() - 15, kShortcut);
  }
  // The extension of the last component is replaced (or added).
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  // A dot counts only after the last slash: "/a/icon.png" becomes "/a/icon.icns", but "/a.b/icon"
  // keeps its folder name and becomes "/a.b/icon.icns".
  std::string target = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? path.substr(0, dot)
                                                                                                  : path;
  target += ".icns";
  const auto family = IconImageSet::icnsWithImage(canvas);
  if (!family || !family->writeToFile(target)) return std::nullopt;
  return target;
}
