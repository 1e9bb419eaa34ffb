// The scan-bed analysis of a typeset page as the image finder runs it, with
// the orientation test between the analysis and the presentation, and how
// well its regions match the page's zones: per zone, the union of the
// regions that lie mostly on it and have its type, against its drawn box;
// per class of zones, all region pixels of the class's types against all
// its zones' pixels.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/TypesetPages.h"

namespace dravik_test {

// The classes zones are judged in: text (body text, captions, running
// headers and footers), photo and drawing, table; titles apart.
enum ZoneClass { kTextClass, kPictureClass, kTableClass, kTitleClass, kZoneClasses };

inline ZoneClass ClassOf(ZoneKind k) {
  switch (k) {
    case ZoneKind::Text:
    case ZoneKind::Caption:
    case ZoneKind::Header:
    case ZoneKind::Footer: return kTextClass;
    case ZoneKind::Photo:
    case ZoneKind::Drawing: return kPictureClass;
    case ZoneKind::Table: return kTableClass;
    case ZoneKind::Title: return kTitleClass;
  }
  return kZoneClasses;
}

inline int ClassOfType(int type) {
  switch (type) {
    case TEXT: return kTextClass;
    case PHOTO:
    case DRAWING: return kPictureClass;
    case TABLE: return kTableClass;
    default: return -1;
  }
}

inline const char* ClassName(int c) {
  static const char* names[] = {"text", "photo+drawing", "table", "title"};
  return c >= 0 && c < kZoneClasses ? names[c] : "?";
}

// Per pixel of a w x h page, the index of the visible region (not
// background nor junk) that covers it, or -1.
inline std::vector<int> RegionOwners(ScanBedAnalysis& a, int w, int h) {
  std::vector<int> owner(static_cast<std::size_t>(w) * h, -1);
  std::vector<unsigned char> mask(static_cast<std::size_t>(w) * h);
  for (int i = 0; i < a.regionCount; ++i) {
    const ScanBedRegion& r = *a.regions[i];
    if (r.hidden != 0 || r.regionType == BACKGROUND || r.regionType == JUNK) continue;
    if (r.scanLineRowEnds == nullptr || r.scanLineXValues == nullptr) continue;
    std::fill(mask.begin(), mask.end(), a.clearLabel);
    a.CreateScratchpadFromScanLineSegments(mask.data(), r.scanLineRowEnds, r.scanLineXValues, w, h);
    for (std::size_t p = 0; p < mask.size(); ++p)
      if (mask[p] == a.dataLabel) owner[p] = i;
  }
  return owner;
}

// A page with every pixel of a visible region tinted by its type (typeAt
// gives the type at a pixel, or -1) and every zone outlined, for looking at.
template <class Page, class TypeOf>
void SaveZonedPicture(const Page& page, TypeOf typeAt, const std::string& path) {
  QImage img(page.width, page.height, QImage::Format_RGB32);
  static const QColor tints[] = {Qt::gray, Qt::blue, Qt::red, Qt::darkGreen, Qt::magenta, Qt::magenta,
                                 QColor(255, 140, 0), Qt::magenta, Qt::magenta, Qt::gray, Qt::magenta};
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      const std::size_t p = static_cast<std::size_t>(y) * page.width + x;
      int r = page.rgb[3 * p], g = page.rgb[3 * p + 1], b = page.rgb[3 * p + 2];
      const int t = typeAt(p);
      if (t >= 0 && t < kRegionTypeCount) {
        const QColor c = tints[t];
        r = (r * 2 + c.red()) / 3, g = (g * 2 + c.green()) / 3, b = (b * 2 + c.blue()) / 3;
      }
      img.setPixel(x, y, qRgb(r, g, b));
    }
  QPainter painter(&img);
  painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
  for (const auto& z : page.zones) painter.drawPolygon(z.onBed);
  painter.end();
  img.save(QString::fromStdString(path));
}

struct ZonedPage {
  TypesetPage page;
  ScanBedAnalysis a;
  int result = 0;
  bool done = false;
  std::vector<int> owner;  // per bed pixel: the index of the last visible region on it, or -1

  explicit ZonedPage(const PageSpec& spec) : page(spec) {
    const int w = page.width, h = page.height;
    if ((result = a.InternalizeScannerData(spec.dpi, w, h, page.rgb.data())) != 0) return;
    if ((result = a.AnalysisNew(2047, done)) != 0) return;
    if ((result = a.DetermineIfUpsideDownAndFindLargeText()) != 0) return;
    bool presented = false, altered = false;
    if ((result = a.AnalysisAlterRegionPresentationAfterZoning(2047, presented, altered, true, true, true)) != 0)
      return;
    done = done && presented;
    owner = RegionOwners(a, w, h);
  }

  int TypeAt(std::size_t p) const { return owner[p] < 0 ? -1 : a.regions[owner[p]]->regionType; }

  // Intersection over union of zone z and the regions of its type that lie
  // mostly (more than half their pixels) inside its box.
  double ZoneIoU(std::size_t z) const {
    const PageZone& zone = page.zones[z];
    const std::vector<unsigned char> truth = page.Mask(z);
    const int type = ZoneType(zone.kind);
    std::vector<long> inside(static_cast<std::size_t>(a.regionCount), 0), total(inside.size(), 0);
    for (std::size_t p = 0; p < owner.size(); ++p) {
      if (owner[p] < 0) continue;
      ++total[static_cast<std::size_t>(owner[p])];
      if (truth[p]) ++inside[static_cast<std::size_t>(owner[p])];
    }
    long both = 0, either = 0;
    for (std::size_t p = 0; p < owner.size(); ++p) {
      const int i = owner[p];
      const bool mine = i >= 0 && a.regions[i]->regionType == type &&
                        2 * inside[static_cast<std::size_t>(i)] > total[static_cast<std::size_t>(i)];
      both += mine && truth[p];
      either += mine || truth[p];
    }
    return either > 0 ? static_cast<double>(both) / static_cast<double>(either) : 0.0;
  }

  // The type most of zone z's pixels were given (-1: none, mostly).
  int DominantType(std::size_t z) const {
    const std::vector<unsigned char> truth = page.Mask(z);
    std::array<long, kRegionTypeCount + 1> votes{};
    for (std::size_t p = 0; p < owner.size(); ++p)
      if (truth[p]) ++votes[static_cast<std::size_t>(TypeAt(p) + 1)];
    return static_cast<int>(std::max_element(votes.begin(), votes.end()) - votes.begin()) - 1;
  }

  // Per class: pixels of the class in both, in either (title zones left out).
  struct ClassCounts {
    std::array<long, kZoneClasses> both{}, either{};
  };
  ClassCounts Classes() const {
    ClassCounts out;
    const std::size_t n = owner.size();
    std::vector<signed char> truth(n, -1);
    for (std::size_t z = 0; z < page.zones.size(); ++z) {
      const std::vector<unsigned char> m = page.Mask(z);
      const int c = ClassOf(page.zones[z].kind);
      for (std::size_t p = 0; p < n; ++p)
        if (m[p]) truth[p] = static_cast<signed char>(c);
    }
    for (std::size_t p = 0; p < n; ++p) {
      if (truth[p] == kTitleClass) continue;
      const int predicted = ClassOfType(TypeAt(p));
      for (int c = 0; c < kTitleClass; ++c) {
        const bool t = truth[p] == c, q = predicted == c;
        out.both[static_cast<std::size_t>(c)] += t && q;
        out.either[static_cast<std::size_t>(c)] += t || q;
      }
    }
    return out;
  }

  std::string Describe() const {
    std::ostringstream out;
    out << "seed " << page.spec.seed << " at " << page.spec.dpi << " dpi, turned " << page.spec.turn << " + "
        << page.spec.skewDegrees << " degrees, face " << page.face << " at " << page.bodySize << " pt, " << page.columns
        << " column(s); result "
        << result << ", orientation " << a.pageOrientation << " (expected " << page.ExpectedOrientation() << ")\n";
    for (int i = 0; i < a.regionCount; ++i) {
      const ScanBedRegion& r = *a.regions[i];
      if (r.hidden != 0) continue;
      out << "  region " << i << ": type " << r.regionType << " box " << r.xMin << "," << r.yMin << " - " << r.xMax
          << "," << r.yMax << " size " << r.sizeInPixels << "\n";
    }
    for (std::size_t z = 0; z < page.zones.size(); ++z) {
      const QRect& b = page.zones[z].bedBox;
      out << "  zone " << z << ": " << ZoneName(page.zones[z].kind) << " box " << b.left() << "," << b.top() << " - "
          << b.right() + 1 << "," << b.bottom() + 1 << " IoU " << ZoneIoU(z) << "\n";
    }
    return out.str();
  }

  // The bed with every visible region tinted by its type and every zone
  // outlined, for looking at.
  void SavePicture(const std::string& path) const {
    SaveZonedPicture(page, [this](std::size_t p) { return TypeAt(p); }, path);
  }
};

// A configuration of the corpus: the layout, the resolution, the turn and
// the skew, fixed or drawn per seed ("up to").
struct CorpusConfiguration {
  PageLayout layout;
  int dpi, turn;
  double skew;      // degrees
  bool seededSkew;  // the skew is drawn per seed, up to `skew` either way

  PageSpec Spec(std::uint32_t seed) const {
    PageSpec spec;
    spec.seed = seed;
    spec.layout = layout;
    spec.dpi = dpi;
    spec.turn = turn;
    spec.skewDegrees = seededSkew ? SeededSkew(seed, skew) : skew;
    return spec;
  }
  std::string Name() const {
    char out[96];
    std::snprintf(out, sizeof out, "%s %d dpi turn %d skew %s%.1f",
                  layout == PageLayout::Varied ? "varied" : layout == PageLayout::Sketches ? "sketches" : "classic", dpi, turn,
                  seededSkew ? "up to " : "", skew);
    return out;
  }
};

// Class scores and orientation over a set of pages.
struct CorpusScore {
  ZonedPage::ClassCounts counts;
  int pages = 0, right = 0;

  void Add(const ZonedPage& p) {
    const ZonedPage::ClassCounts c = p.Classes();
    for (int k = 0; k < kTitleClass; ++k) {
      counts.both[static_cast<std::size_t>(k)] += c.both[static_cast<std::size_t>(k)];
      counts.either[static_cast<std::size_t>(k)] += c.either[static_cast<std::size_t>(k)];
    }
    ++pages;
    right += p.a.pageOrientation == p.page.ExpectedOrientation();
  }
  void Add(const CorpusScore& s) {
    for (int k = 0; k < kTitleClass; ++k) {
      counts.both[static_cast<std::size_t>(k)] += s.counts.both[static_cast<std::size_t>(k)];
      counts.either[static_cast<std::size_t>(k)] += s.counts.either[static_cast<std::size_t>(k)];
    }
    pages += s.pages;
    right += s.right;
  }
  // 1 for a class no page holds and no region claims.
  double IoU(int c) const {
    const long either = counts.either[static_cast<std::size_t>(c)];
    return either > 0 ? static_cast<double>(counts.both[static_cast<std::size_t>(c)]) / static_cast<double>(either) : 1.0;
  }
  std::string Line() const {
    char out[160];
    std::snprintf(out, sizeof out, "text %.3f picture %.3f table %.3f orientation %d/%d", IoU(kTextClass),
                  IoU(kPictureClass), IoU(kTableClass), right, pages);
    return out;
  }
};

}  // namespace dravik_test
