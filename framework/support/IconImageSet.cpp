/*
 * Turns one picture into a set of fixed-size icon elements and packs them into an icns byte
 * stream. The picture is drawn onto a 128-pixel premultiplied canvas, the smaller sizes are drawn
 * from that canvas, and each canvas goes through the converter that the element table assigns to
 * its type. The resulting bytes collect in elements_ in the order the types were first set, which
 * is also their order in the output. Stored colour is alpha, red, green, blue per pixel;
 * run-length packing waits until the container is built.
 */
#include "framework/support/IconImageSet.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

#include <array>
#include <cmath>
#include <cstdio>

#include "platform/AtomicWrite.h"

namespace {

// Chooses the converter in setIconFamilyElement. For side n, Color32 stores 4·n·n bytes, Color8
// and Mask8 n·n, and Mask1 n·n/4 because its bitmap is stored twice: 4096, 1024 and 256 bytes for
// n = 32.
enum class Kind { Color32, Color8, Mask8, Mask1 };

struct ElementSpec {
  IconElementType type;
  int size;
  Kind kind;
};

// Row order matters: maskFor takes the first Mask8 row after a Color32 row as its mask, so the
// rows of one size stay together with the colour ahead of the mask. Sizes with a Mask1 row must be
// divisible by 8.
constexpr ElementSpec kElements[] = {
    {IconElementCode("it32"), 128, Kind::Color32}, {IconElementCode("t8mk"), 128, Kind::Mask8},
    {IconElementCode("ih32"), 48, Kind::Color32},  {IconElementCode("ich8"), 48, Kind::Color8},
    {IconElementCode("h8mk"), 48, Kind::Mask8},    {IconElementCode("ich#"), 48, Kind::Mask1},
    {IconElementCode("il32"), 32, Kind::Color32},  {IconElementCode("icl8"), 32, Kind::Color8},
    {IconElementCode("l8mk"), 32, Kind::Mask8},    {IconElementCode("ICN#"), 32, Kind::Mask1},
    {IconElementCode("is32"), 16, Kind::Color32},  {IconElementCode("ics8"), 16, Kind::Color8},
    {IconElementCode("s8mk"), 16, Kind::Mask8},    {IconElementCode("ics#"), 16, Kind::Mask1},
};

const ElementSpec* specFor(IconElementType type) {
  for (const auto& s : kElements)
    if (s.type == type) return &s;
  return nullptr;
}

// Pairs colour and mask by position in the table: il32 scans past icl8 and stops at l8mk. Types
// that are not 32-bit colour give 0, a code no row uses.
IconElementType maskFor(IconElementType colour) {
  for (std::size_t i = 0; i + 1 < std::size(kElements); ++i)
    if (kElements[i].type == colour && kElements[i].kind == Kind::Color32) {
      for (std::size_t j = i + 1; j < std::size(kElements); ++j)
        if (kElements[j].kind == Kind::Mask8) return kElements[j].type;
    }
  return 0;
}

// Bytes per pixel, and also the test for accepted formats. The match is exact, so RGBA8888 with
// straight alpha gives 0; Mono does too, and the 1-bit converter checks for it separately.
int samplesOf(const QImage& bitmap) {
  switch (bitmap.format()) {
    case QImage::Format_RGB888: return 3;
    case QImage::Format_RGBA8888_Premultiplied: return 4;
    case QImage::Format_Grayscale8: return 1;
    default: return 0;
  }
}

bool isSquare(const QImage& bitmap, int n) {
  return n > 0 && bitmap.width() == n && bitmap.height() == n;
}

// Writes the high byte first whatever the machine's byte order: 264 becomes 00 00 01 08.
void appendBigEndian(std::string& out, std::uint32_t v) {
  out.push_back(char(v >> 24));
  out.push_back(char(v >> 16));
  out.push_back(char(v >> 8));
  out.push_back(char(v));
}

// The format's run-length packing of one channel: a control byte below 0x80
// copies that many plus one literal bytes, from 0x80 on repeats the next
// byte (control − 125) times.
void packChannel(std::string& out, const std::string& raw, int channel, int pixels) {
  // Unpacked colour has four bytes per pixel, so this stride picks one channel out of the
  // interleaved data.
  auto at = [&](int i) { return raw[std::size_t(i) * 4 + std::size_t(channel)]; };
  int i = 0;
  while (i < pixels) {
    int run = 1;
    while (i + run < pixels && run < 130 && at(i + run) == at(i)) ++run;
    // Run lengths 3 to 130 map to control bytes 128 to 255, hence the cap of 130 in the scan
    // above.
    if (run >= 3) {
      out.push_back(char(run + 125));
      out.push_back(at(i));
      i += run;
      continue;
    }
    int start = i, count = 0;
    // Gathers literals until three equal bytes begin or 128 are held, the most a control byte
    // below 0x80 can express. The run test has just failed at i, so the first pass takes a byte
    // and count is at least 1. A A A A B C packs to 0x81 A, then 0x01 B C.
    while (i < pixels && count < 128) {
      if (i + 2 < pixels && at(i) == at(i + 1) && at(i) == at(i + 2)) break;
      ++i;
      ++count;
    }
    out.push_back(char(count - 1));
    for (int k = start; k < start + count; ++k) out.push_back(at(k));
  }
}

// The classic 256-colour system palette: the 6×6×6 cube from white down
// (without black), ramps of red, green, blue and grey, then black.
const std::array<std::array<std::uint8_t, 3>, 256>& palette() {
  // Built once, on the first call; later calls share the same table.
  static const auto table = [] {
    std::array<std::array<std::uint8_t, 3>, 256> t{};
    // The cube without black fills 0 to 214 and the four ramps of ten fill 215 to 254, which
    // leaves 255 for black.
    int i = 0;
    for (int r = 5; r >= 0; --r)
      for (int g = 5; g >= 0; --g)
        for (int b = 5; b >= 0; --b)
          if (r || g || b) t[std::size_t(i++)] = {std::uint8_t(r * 51), std::uint8_t(g * 51), std::uint8_t(b * 51)};
    // The multiples of 0x33 are left out because the cube already has them, so no colour occurs
    // twice.
    const std::uint8_t ramp[] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
    for (int c = 0; c < 4; ++c)
      for (std::uint8_t v : ramp) {
        auto& e = t[std::size_t(i++)];
        e = {std::uint8_t(c == 0 || c == 3 ? v : 0), std::uint8_t(c == 1 || c == 3 ? v : 0),
             std::uint8_t(c == 2 || c == 3 ? v : 0)};
      }
    t[255] = {0, 0, 0};
    return t;
  }();
  return table;
}

}  // namespace

// The result's y is the top edge: on a canvas 128 high, y = 10 and h = 20 give 98.
QRectF IconCanvasRect(double x, double y, double w, double h, double canvasHeight) {
  return QRectF(x, canvasHeight - y - h, w, h);
}

// Compares squared RGB distances over the whole table. On a tie the lowest index wins, since a
// later entry must be strictly nearer. Grey 0xEE is matched exactly at 245, the first entry of the
// grey ramp.
std::uint8_t IconImageSet::paletteIndexForColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const auto& p = palette();
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 256; ++i) {
    long dr = long(p[std::size_t(i)][0]) - r, dg = long(p[std::size_t(i)][1]) - g,
         db = long(p[std::size_t(i)][2]) - b;
    long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return std::uint8_t(best);
}

std::unique_ptr<IconImageSet> IconImageSet::iconImageSet() { return std::make_unique<IconImageSet>(); }

std::unique_ptr<IconImageSet> IconImageSet::icnsWithImage(const QImage& image, int interpolation) {
  auto set = iconImageSet();
  if (!set->initWithImage(image, interpolation)) return nullptr;
  return set;
}

// The old elements go before the picture is checked, so a refused picture leaves the family empty.
bool IconImageSet::initWithImage(const QImage& image, int interpolation) {
  elements_.clear();
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return false;
  const QImage big = resampleImage(image, 128, interpolation);
  if (big.isNull()) return false;
  setIconFamilyElement(IconElementCode("it32"), big);
  setIconFamilyElement(IconElementCode("t8mk"), big);
  // The smaller sizes come from the 128-pixel rendering, so a large picture
  // is scaled once.
  for (const auto& s : kElements) {
    // The 128-pixel pair is already stored.
    if (s.size == 128) continue;
    const QImage small = resampleImage(big, s.size, interpolation);
    if (!small.isNull()) setIconFamilyElement(s.type, small);
  }
  return true;
}

QImage IconImageSet::resampleImage(const QImage& image, int n, int interpolation) {
  if (n <= 0 || image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
  const double sw = image.width(), sh = image.height();
  int w = n, h = n;
  // The longer side fills n and the other is rounded to the nearest pixel: 200 × 100 at n = 128
  // becomes 128 × 64, with 32 clear rows above and below.
  if (sw >= sh)
    h = int(std::floor(sh * n / sw + 0.5));
  else
    w = int(std::floor(sw * n / sh + 0.5));
  QImage canvas(n, n, QImage::Format_RGBA8888_Premultiplied);
  // A new QImage has uninitialised pixels, and the drawing does not cover the bands beside the
  // picture.
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, interpolation != 1);
  painter.drawImage(IconCanvasRect((n - w) * 0.5, (n - h) * 0.5, w, h, n), image);
  // Painting has to end before the canvas it draws on is handed out.
  painter.end();
  return canvas;
}

std::optional<std::string> IconImageSet::make32BitDataFromBitmapImageRep(const QImage& bitmap, int n) {
  const int samples = samplesOf(bitmap);
  if (!isSquare(bitmap, n) || (samples != 3 && samples != 4)) return std::nullopt;
  std::string out;
  out.reserve(std::size_t(n) * std::size_t(n) * 4);
  for (int y = 0; y < n; ++y) {
    // Rows are fetched one by one because QImage may pad each to a 4-byte boundary.
    const uchar* row = bitmap.constScanLine(y);
    for (int x = 0; x < n; ++x) {
      const uchar* px = row + x * samples;
      if (samples == 3) {
        // Keeps the pixel at four bytes. The readers of this data start at byte 1, so the value
        // does not make the pixel clear.
        out.push_back(0);
        out.append(reinterpret_cast<const char*>(px), 3);
        continue;
      }
      const uchar a = px[3];
      // Also keeps the division below from meeting a zero alpha.
      if (a == 0) {
        out.append(4, '\0');
        continue;
      }
      out.push_back(char(a));
      // Undoes the premultiplication: colour 64 at alpha 128 gives 127.5, stored as 127 because
      // the fraction is dropped.
      const float scale = 255.0f / float(a);
      for (int c = 0; c < 3; ++c) {
        // A colour above its alpha is not premultiplied data; it is capped
        // rather than left to wrap.
        const float v = float(px[c]) * scale;
        out.push_back(char(v >= 255.0f ? 255 : int(v)));
      }
    }
  }
  return out;
}

// Four-sample colours are matched in their premultiplied form, so a clear pixel, stored as 0, 0,
// 0, gets the black index 255.
std::optional<std::string> IconImageSet::make8BitDataFromBitmapImageRep(const QImage& bitmap, int n) {
  const int samples = samplesOf(bitmap);
  if (!isSquare(bitmap, n) || (samples != 3 && samples != 4)) return std::nullopt;
  std::string out;
  out.reserve(std::size_t(n) * std::size_t(n));
  for (int y = 0; y < n; ++y) {
    const uchar* row = bitmap.constScanLine(y);
    for (int x = 0; x < n; ++x) {
      const uchar* px = row + x * samples;
      out.push_back(char(paletteIndexForColor(px[0], px[1], px[2])));
    }
  }
  return out;
}

// Alpha is copied from four-sample bitmaps, RGB counts as fully opaque, and a greyscale value is
// itself the mask value.
std::optional<std::string> IconImageSet::make8BitMaskFromBitmapImageRep(const QImage& bitmap, int n) {
  const int samples = samplesOf(bitmap);
  if (!isSquare(bitmap, n) || samples == 0) return std::nullopt;
  std::string out;
  out.reserve(std::size_t(n) * std::size_t(n));
  for (int y = 0; y < n; ++y) {
    const uchar* row = bitmap.constScanLine(y);
    for (int x = 0; x < n; ++x) {
      if (samples == 3)
        out.push_back(char(255));
      else if (samples == 4)
        out.push_back(char(row[x * 4 + 3]));
      else
        out.push_back(char(row[x]));
    }
  }
  return out;
}

std::optional<std::string> IconImageSet::make1BitMaskFromBitmapImageRep(const QImage& bitmap, int n) {
  const bool mono = bitmap.format() == QImage::Format_Mono;
  const int samples = samplesOf(bitmap);
  if (!isSquare(bitmap, n) || n % 8 != 0 || (!mono && samples == 0)) return std::nullopt;
  const int rowBytes = n / 8;
  std::string bits;
  bits.reserve(std::size_t(rowBytes) * std::size_t(n));
  for (int y = 0; y < n; ++y) {
    const uchar* row = bitmap.constScanLine(y);
    if (mono) {
      // Mono rows already hold eight pixels per byte with the leftmost in the top bit, the order
      // built below. Copying rowBytes leaves out row padding, and the colour table is not
      // consulted.
      bits.append(reinterpret_cast<const char*>(row), std::size_t(rowBytes));
      continue;
    }
    for (int group = 0; group < rowBytes; ++group) {
      uchar byte = 0;
      for (int k = 0; k < 8; ++k) {
        const int x = group * 8 + k;
        // There is no threshold: an alpha or grey value of 1 already sets the bit.
        bool set = samples == 3 || (samples == 4 ? row[x * 4 + 3] != 0 : row[x] != 0);
        if (set) byte |= uchar(0x80 >> k);
      }
      bits.push_back(char(byte));
    }
  }
  // A 1-bit element holds the icon's bitmap followed by its mask, and the same bits serve as both.
  return bits + bits;
}

// Conversion comes before the store is touched, so a refused bitmap leaves an earlier element of
// the type intact. A replaced element keeps its place in the output order.
bool IconImageSet::setIconFamilyElement(IconElementType type, const QImage& bitmap) {
  const ElementSpec* spec = specFor(type);
  if (!spec) return false;
  std::optional<std::string> data;
  switch (spec->kind) {
    case Kind::Color32: data = make32BitDataFromBitmapImageRep(bitmap, spec->size); break;
    case Kind::Color8: data = make8BitDataFromBitmapImageRep(bitmap, spec->size); break;
    case Kind::Mask8: data = make8BitMaskFromBitmapImageRep(bitmap, spec->size); break;
    case Kind::Mask1: data = make1BitMaskFromBitmapImageRep(bitmap, spec->size); break;
  }
  if (!data) return false;
  for (auto& [t, bytes] : elements_)
    if (t == type) {
      bytes = std::move(*data);
      return true;
    }
  elements_.emplace_back(type, std::move(*data));
  return true;
}

std::optional<std::string> IconImageSet::elementData(IconElementType type) const {
  for (const auto& [t, bytes] : elements_)
    if (t == type) return bytes;
  return std::nullopt;
}

std::optional<QImage> IconImageSet::bitmapImageRepWithAlphaForIconFamilyElement(IconElementType type) const {
  const ElementSpec* spec = specFor(type);
  if (!spec || spec->kind != Kind::Color32) return std::nullopt;
  const auto colour = elementData(type);
  const int n = spec->size;
  if (!colour || colour->size() != std::size_t(n) * std::size_t(n) * 4) return std::nullopt;
  auto mask = elementData(maskFor(type));
  // A mask of the wrong size counts as absent, which makes the picture opaque.
  if (mask && mask->size() != std::size_t(n) * std::size_t(n)) mask.reset();
  // Straight alpha, not premultiplied, because the stored colours had their premultiplication
  // undone.
  QImage out(n, n, QImage::Format_RGBA8888);
  for (int y = 0; y < n; ++y) {
    uchar* row = out.scanLine(y);
    for (int x = 0; x < n; ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(n) + std::size_t(x);
      row[x * 4 + 0] = uchar((*colour)[i * 4 + 1]);
      row[x * 4 + 1] = uchar((*colour)[i * 4 + 2]);
      row[x * 4 + 2] = uchar((*colour)[i * 4 + 3]);
      row[x * 4 + 3] = mask ? uchar((*mask)[i]) : 255;
    }
  }
  return out;
}

std::string IconImageSet::familyBytes() const {
  std::string body;
  for (const auto& [type, raw] : elements_) {
    std::string data;
    const ElementSpec* spec = specFor(type);
    if (spec && spec->kind == Kind::Color32) {
      // In the icns format, it32 data starts with four zero bytes ahead of the packed channels.
      if (type == IconElementCode("it32")) data.append(4, '\0');
      const int pixels = spec->size * spec->size;
      // Channels are packed one after another, all red, then green, then blue. Byte 0, alpha, is
      // skipped; it travels in the mask elements.
      for (int c = 1; c <= 3; ++c) packChannel(data, raw, c, pixels);
    } else {
      data = raw;
    }
    appendBigEndian(body, type);
    // The length counts the 8 bytes of type and length as well as the data.
    appendBigEndian(body, std::uint32_t(data.size() + 8));
    body += data;
  }
  std::string out = "icns";
  appendBigEndian(out, std::uint32_t(body.size() + 8));
  return out + body;
}

QImage IconImageSet::imageWithAllReps() const {
  if (elements_.empty()) return {};
  const std::string bytes = familyBytes();
  QByteArray array(bytes.data(), qsizetype(bytes.size()));
  // The buffer reads from array without owning it, so array must outlive the reader.
  QBuffer buffer(&array);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "icns");
  return reader.read();
}

// An empty family is not refused here: it gives the bare 8-byte header.
bool IconImageSet::writeToFile(const std::string& path) const {
  std::string error;
  if (vxplat::WriteFileAtomically(path, familyBytes(), &error)) return true;
  std::fprintf(stderr, "IconImageSet: %s\n", error.c_str());
  return false;
}

bool IconImageSet::addResourceType(IconElementType type, int resID) const {
  char code[5] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
  std::fprintf(stderr, "IconImageSet: no resource file to add '%s' %d to\n", code, resID);
  return false;
}
