#include "bundles/common/PixelSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/FileRead.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vxbundle {
namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Blue, green, red pixels as red, green, blue: green stays, red and blue
// trade places. Five pixels at a time in a 16-byte register where there is
// one, else two in a 64-bit word; the bytes past the whole pixels a step
// writes are the next step's, written again by it.
void turn(const uint8_t* __restrict bgr, uint8_t* __restrict rgb, uint32_t width) {
  uint32_t x = 0;
#if defined(__SSE2__)
  const __m128i green = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0);
  const __m128i first = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0);
  const __m128i last = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0);
  for (; x + 6 <= width; x += 5) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 3 * x));
    const __m128i red = _mm_and_si128(_mm_srli_si128(v, 2), first);
    const __m128i blue = _mm_and_si128(_mm_slli_si128(v, 2), last);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rgb + 3 * x),
                     _mm_or_si128(_mm_and_si128(v, green), _mm_or_si128(red, blue)));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    for (; x + 3 <= width; x += 2) {
      uint64_t w;
      std::memcpy(&w, bgr + 3 * x, 8);
      w = (w & 0x0000FF0000FF00ull) | ((w >> 16) & 0x000000FF0000FFull) | ((w << 16) & 0x0000FF0000FF0000ull);
      std::memcpy(rgb + 3 * x, &w, 8);
    }
  }
  for (; x < width; ++x) {
    rgb[3 * x] = bgr[3 * x + 2];
    rgb[3 * x + 1] = bgr[3 * x + 1];
    rgb[3 * x + 2] = bgr[3 * x];
  }
}

constexpr std::array<uint8_t, 256> kIdentity = [] {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) t[static_cast<size_t>(v)] = static_cast<uint8_t>(v);
  return t;
}();

const uint8_t* orIdentity(const uint8_t* table) { return table ? table : kIdentity.data(); }
bool noTables(const uint8_t* const table[3]) { return !table[0] && !table[1] && !table[2]; }

// Pixels whose red, green and blue samples are bytes R, 1 and B of each
// three (R 0 and B 2 for red, green, blue pixels; R 2 and B 0 for a bitmap's
// blue, green, red) as red, green, blue through the channels' tables.
template <int R, int B>
void lookUp(const uint8_t* __restrict in, uint8_t* __restrict rgb, uint32_t count, const uint8_t* const table[3]) {
  const uint8_t* red = orIdentity(table[0]);
  const uint8_t* green = orIdentity(table[1]);
  const uint8_t* blue = orIdentity(table[2]);
  uint32_t x = 0;
  for (; x + 4 <= count; x += 4, in += 12, rgb += 12) {
    for (int k = 0; k < 12; k += 3) {
      rgb[k] = red[in[k + R]];
      rgb[k + 1] = green[in[k + 1]];
      rgb[k + 2] = blue[in[k + B]];
    }
  }
  for (; x < count; ++x, in += 3, rgb += 3) {
    rgb[0] = red[in[R]];
    rgb[1] = green[in[1]];
    rgb[2] = blue[in[B]];
  }
}

class BmpSource : public PixelSource {
 public:
  ~BmpSource() override {
    if (fd_ >= 0) ::close(fd_);
  }
  uint32_t width() const override { return width_; }
  uint32_t height() const override { return height_; }
  uint32_t dpi() const override { return dpi_; }

  bool row(uint32_t y, uint8_t* rgb) override {
    static const uint8_t* const none[3] = {nullptr, nullptr, nullptr};
    return span(y, 0, width_, none, rgb);
  }

  bool span(uint32_t y, uint32_t first, uint32_t count, const uint8_t* const table[3], uint8_t* rgb) override {
    if (y >= height_ || first > width_ || count > width_ - first) return false;
    uint32_t fileRow = bottomUp_ ? height_ - 1 - y : y;
    if (!cached(fileRow) && !fill(fileRow)) return false;
    lastFileRow_ = fileRow;
    haveLast_ = true;
    const uint8_t* raw = raw_.data() + static_cast<size_t>(fileRow - cacheFirst_) * stride_;
    if (bits_ == 24) {
      if (noTables(table))
        turn(raw + 3 * static_cast<size_t>(first), rgb, count);
      else
        lookUp<2, 0>(raw + 3 * static_cast<size_t>(first), rgb, count, table);
      return true;
    }
    // The palette's colours through the tables once, then each pixel its
    // colour; an index past the palette's colours is black.
    uint8_t colours[256][3] = {}, looked[256][3];
    const uint32_t known = paletteCount_;
    for (uint32_t i = 0; i < known; ++i) {
      colours[i][0] = palette_[4 * i + 2];
      colours[i][1] = palette_[4 * i + 1];
      colours[i][2] = palette_[4 * i];
    }
    const uint8_t(*colour)[3] = colours;
    if (!noTables(table)) {
      lookUp<0, 2>(&colours[0][0], &looked[0][0], 256, table);
      colour = looked;
    }
    // Four bytes a pixel, stored in one move: the fourth is the next
    // pixel's first, written again by it; the last pixel takes three.
    uint8_t wide[256][4] = {};
    for (int i = 0; i < 256; ++i) std::memcpy(wide[i], colour[i], 3);
    raw += first;
    uint32_t x = 0;
    for (; x + 1 < count; ++x) std::memcpy(rgb + 3 * static_cast<size_t>(x), wide[raw[x]], 4);
    if (x < count) std::memcpy(rgb + 3 * static_cast<size_t>(x), wide[raw[x]], 3);
    return true;
  }

  bool open(const std::string& path, std::string* error) {
    // Opened without blocking and held to a regular file, so a FIFO or a
    // device named as the image fails here instead of stalling the open.
    fd_ = vxplat::OpenRegularFile(path, error);
    if (fd_ < 0) return false;
    path_ = path;
    struct stat st {};
    if (fstat(fd_, &st) != 0) return fail(error, path + ": " + std::strerror(errno));
    uint8_t head[54];
    if (::pread(fd_, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return fail(error, path + ": short header");
    if (head[0] != 'B' || head[1] != 'M') return fail(error, path + ": not a BMP file");
    dataOffset_ = le32(head + 10);
    uint32_t infoSize = le32(head + 14);
    if (infoSize < 40) return fail(error, path + ": unsupported bitmap header");
    int32_t w = static_cast<int32_t>(le32(head + 18));
    int32_t h = static_cast<int32_t>(le32(head + 22));
    uint16_t planes = le16(head + 26);
    bits_ = le16(head + 28);
    uint32_t compression = le32(head + 30);
    int32_t xppm = static_cast<int32_t>(le32(head + 38));
    int32_t yppm = static_cast<int32_t>(le32(head + 42));
    uint32_t used = le32(head + 46);
    if (planes != 1 || (bits_ != 24 && bits_ != 8)) return fail(error, path + ": only 24-bit and 8-bit bitmaps are served");
    if (compression != 0) return fail(error, path + ": compressed bitmaps are not served");
    if (w <= 0 || h == 0 || h == INT32_MIN || w > 1000000 || h > 1000000 || h < -1000000)
      return fail(error, path + ": bad bitmap size");
    width_ = static_cast<uint32_t>(w);
    bottomUp_ = h > 0;
    height_ = static_cast<uint32_t>(h > 0 ? h : -h);
    stride_ = ((static_cast<uint64_t>(width_) * bits_ + 31) / 32) * 4;
    uint64_t need = static_cast<uint64_t>(dataOffset_) + stride_ * height_;
    if (need > static_cast<uint64_t>(st.st_size)) return fail(error, path + ": file shorter than its pixel data");
    if (bits_ == 8) {
      paletteCount_ = used == 0 || used > 256 ? 256 : used;
      uint64_t palAt = 14 + static_cast<uint64_t>(infoSize);
      if (palAt + 4ull * paletteCount_ > dataOffset_) return fail(error, path + ": palette overlaps pixel data");
      palette_.resize(4 * paletteCount_);
      if (::pread(fd_, palette_.data(), palette_.size(), static_cast<off_t>(palAt)) !=
          static_cast<ssize_t>(palette_.size()))
        return fail(error, path + ": short palette");
    }
    std::string why;
    if (!BitmapResolution(xppm, yppm, &dpi_, &why)) return fail(error, path + ": " + why);
    raw_.resize(stride_);
    return true;
  }

 private:
  static bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
  }
  // A scan that walks the rows one after another gets them from the file a
  // block at a time, the block reaching ahead in the direction of the walk,
  // so it makes one read per block rather than one per row. Rows asked for
  // with gaps between them (a low-resolution pass) are read one by one.
  static constexpr size_t kBlockBytes = 1 << 20;
  bool cached(uint32_t fileRow) const { return fileRow >= cacheFirst_ && fileRow - cacheFirst_ < cacheCount_; }
  bool fill(uint32_t fileRow) {
    const bool walking = haveLast_ && (bottomUp_ ? fileRow + 1 == lastFileRow_ : fileRow == lastFileRow_ + 1);
    const uint32_t rows = walking ? static_cast<uint32_t>(std::clamp<size_t>(kBlockBytes / stride_, 1, height_)) : 1;
    const uint32_t first = bottomUp_ ? (fileRow + 1 >= rows ? fileRow + 1 - rows : 0) : fileRow;
    const uint32_t count = std::min(rows, height_ - first);
    const size_t bytes = static_cast<size_t>(count) * stride_;
    if (raw_.size() < bytes) raw_.resize(bytes);
    cacheCount_ = 0;
    const off_t at = static_cast<off_t>(dataOffset_) + static_cast<off_t>(first) * static_cast<off_t>(stride_);
    size_t done = 0;
    while (done < bytes) {
      ssize_t n = ::pread(fd_, raw_.data() + done, bytes - done, at + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failure_ = path_ + ": " + std::strerror(errno);
        return false;
      }
      if (n == 0) {
        // The rows were there when the file was opened.
        const uint32_t gone = first + static_cast<uint32_t>(done / stride_);  // in file order
        failure_ = path_ + ": cut short while it was served (it no longer holds row " +
                   std::to_string(bottomUp_ ? height_ - 1 - gone : gone) + " of " + std::to_string(height_) + ")";
        return false;
      }
      done += static_cast<size_t>(n);
    }
    cacheFirst_ = first;
    cacheCount_ = count;
    return true;
  }
  int fd_ = -1;
  std::string path_;
  uint32_t cacheFirst_ = 0, cacheCount_ = 0;
  uint32_t lastFileRow_ = 0;
  bool haveLast_ = false;
  uint32_t width_ = 0, height_ = 0, dpi_ = 300, dataOffset_ = 0;
  uint16_t bits_ = 0;
  bool bottomUp_ = true;
  size_t stride_ = 0;
  uint32_t paletteCount_ = 0;
  std::vector<uint8_t> palette_, raw_;
};

class TestCard : public PixelSource {
 public:
  explicit TestCard(uint32_t dpi) : dpi_(dpi ? dpi : 300) {}
  uint32_t width() const override { return dpi_ * 17 / 2; }
  uint32_t height() const override { return dpi_ * 11; }
  uint32_t dpi() const override { return dpi_; }
  bool row(uint32_t y, uint8_t* rgb) override {
    uint32_t w = width(), h = height();
    if (y >= h) return false;
    for (uint32_t x = 0; x < w; ++x) {
      rgb[3 * x] = static_cast<uint8_t>(static_cast<uint64_t>(x) * 255 / (w - 1));
      rgb[3 * x + 1] = static_cast<uint8_t>(static_cast<uint64_t>(y) * 255 / (h - 1));
      rgb[3 * x + 2] = (((x * 4 / dpi_) + (y * 4 / dpi_)) & 1) ? 224 : 32;
    }
    return true;
  }

 private:
  uint32_t dpi_;
};

}  // namespace

bool ChangesNothing(const uint8_t* table) { return std::memcmp(table, kIdentity.data(), kIdentity.size()) == 0; }

bool PixelSource::span(uint32_t y, uint32_t first, uint32_t count, const uint8_t* const table[3], uint8_t* rgb) {
  const uint32_t w = width();
  if (first > w || count > w - first) return false;
  whole_.resize(static_cast<size_t>(w) * 3);
  if (!row(y, whole_.data())) return false;
  const uint8_t* from = whole_.data() + 3 * static_cast<size_t>(first);
  if (noTables(table))
    std::memcpy(rgb, from, 3 * static_cast<size_t>(count));
  else
    lookUp<0, 2>(from, rgb, count, table);
  return true;
}

bool BitmapResolution(int32_t xppm, int32_t yppm, uint32_t* dpi, std::string* why) {
  auto fail = [why](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  // Pixels per metre to dots per inch, halves up; 0 means "not said".
  auto dpiOf = [](int32_t ppm) { return ppm > 0 ? static_cast<uint64_t>(ppm * 0.0254 + 0.5) : uint64_t{0}; };
  for (const auto& [ppm, way] : {std::pair<int32_t, const char*>{xppm, "across"}, {yppm, "down"}}) {
    if (ppm < 0)
      return fail("its resolution " + std::string(way) + " is negative (" + std::to_string(ppm) +
                  " pixels per metre); save it with its resolution");
    const uint64_t d = dpiOf(ppm);
    if (ppm > 0 && (d < kLeastBitmapDpi || d > kMostBitmapDpi))
      return fail("its resolution " + std::string(way) + " of " + std::to_string(d) + " dpi (" + std::to_string(ppm) +
                  " pixels per metre) lies outside the " + std::to_string(kLeastBitmapDpi) + " to " +
                  std::to_string(kMostBitmapDpi) + " dpi the pseudo device serves");
  }
  const uint64_t across = dpiOf(xppm), down = dpiOf(yppm);
  if (across && down && across != down)
    return fail("its resolutions differ (" + std::to_string(across) + " dpi across, " + std::to_string(down) +
                " dpi down) and the pseudo device serves square pixels only; save it at one resolution");
  *dpi = static_cast<uint32_t>(across ? across : down ? down : 300);
  return true;
}

std::unique_ptr<PixelSource> OpenBmp(const std::string& path, std::string* error) {
  auto source = std::make_unique<BmpSource>();
  if (!source->open(path, error)) return nullptr;
  return source;
}

std::unique_ptr<PixelSource> MakeTestCard(uint32_t dpi) { return std::make_unique<TestCard>(dpi); }

}  // namespace vxbundle
