// Shared helpers of the framework tests: a recorder of every notification
// on the default centre, a scan-control stand-in that records what the
// sink and the model ask of it, and packed bitmap information blocks.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "VarnixExpress/dib/CDib.h"
#include "framework/ImageObjectModel.h"
#include "framework/ScanCGImage.h"
#include "framework/ScanControlLink.h"
#include "platform/NotificationCenter.h"
#include "tests/Dravik/fixtures/BedPainter.h"

namespace fwtest {

struct Posted {
  std::string name;
  bool hasNumber = false;
  std::int64_t number = 0;        // the object, when a number
  ScanCGImage* image = nullptr;   // the object, when an image
  bool hasImageObject = false;
  bool hasUserInfo = false;
  std::int64_t userInfo = 0;
};

class Recorder {
 public:
  Recorder() {
    vxplat::NotificationCenter::defaultCenter().AddObserver(this, "", [this](const vxplat::Notification& n) {
      Posted p;
      p.name = n.name;
      if (auto v = n.objectNumber()) {
        p.hasNumber = true;
        p.number = *v;
      }
      if (auto* img = std::any_cast<ScanCGImage*>(&n.object)) {
        p.hasImageObject = true;
        p.image = *img;
      }
      if (auto v = n.userInfoNumber()) {
        p.hasUserInfo = true;
        p.userInfo = *v;
      }
      posted.push_back(p);
    });
  }
  ~Recorder() { vxplat::NotificationCenter::defaultCenter().RemoveObserver(this); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Posted& p : posted) out.push_back(p.name);
    return out;
  }
  int count(const std::string& name) const {
    int n = 0;
    for (const Posted& p : posted) n += p.name == name;
    return n;
  }
  std::vector<Posted> posted;
};

class FakeScanControl : public ScanControlLink {
 public:
  void setScanning(bool on) override { m_scanning = on; }
  bool scanning() override { return m_scanning; }
  bool isScanCancelled() override { return cancelled; }
  void setScanComplete(bool on) override {
    complete = on;
    if (on) m_scanning = false;
  }
  void deleteImage(LONG id) override { deleted.push_back(id); }
  LONG currentImageID() override { return current; }
  void setCurrentImageID(LONG id) override {
    current = id;
    currentSet.push_back(id);
  }
  bool documentModeEnabled() override { return documentMode; }

  bool m_scanning = false;
  bool cancelled = false;
  bool complete = false;
  bool documentMode = false;
  LONG current = 0;
  std::vector<LONG> deleted;
  std::vector<LONG> currentSet;
};

// A packed information block: the 40-byte header in host order and, for 1
// to 8 bits, a gray colour table.
inline std::vector<unsigned char> infoBlock(LONG width, LONG height, WORD bits, DWORD size = 0xFFFFFFFF) {
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bits;
  const std::int64_t row = (static_cast<std::int64_t>(bits) * width + 31) / 32 * 4;
  h.biSizeImage = size != 0xFFFFFFFF ? size : static_cast<DWORD>(row * (height < 0 ? -height : height));
  const int colours = bits <= 8 ? 1 << bits : 0;
  h.biClrUsed = static_cast<DWORD>(colours);
  std::vector<unsigned char> block(40 + 4 * static_cast<std::size_t>(colours));
  std::memcpy(block.data(), &h, 40);
  for (int i = 0; i < colours; ++i) {
    const unsigned char v = static_cast<unsigned char>(i * 255 / (colours - 1));
    block[40 + 4 * i] = block[41 + 4 * i] = block[42 + 4 * i] = v;
  }
  return block;
}

// Lines of `bytesPerLine` bytes; line i is filled with pixel (i, i+1, i+2)
// as blue, green, red triples (for 24 bits) or with i (otherwise).
inline std::vector<unsigned char> lines(int count, int bytesPerLine, bool rgb, int first = 0) {
  std::vector<unsigned char> out(static_cast<std::size_t>(count) * bytesPerLine, 0);
  for (int i = 0; i < count; ++i) {
    unsigned char* l = out.data() + static_cast<std::size_t>(i) * bytesPerLine;
    const int v = first + i;
    if (rgb) {
      for (int x = 0; x + 3 <= bytesPerLine; x += 3) {
        l[x] = static_cast<unsigned char>(v);
        l[x + 1] = static_cast<unsigned char>(v + 1);
        l[x + 2] = static_cast<unsigned char>(v + 2);
      }
    } else {
      std::memset(l, v & 0xFF, bytesPerLine);
    }
  }
  return out;
}

// A 24-bit bitmap of the painted bed (rows bottom up, B G R, padded).
inline void WriteBedBmp(const std::string& path, dravik_test::BedPainter& bed, int dpi) {
  const int w = bed.Width(), h = bed.Height(), stride = (3 * w + 3) & ~3;
  const std::uint32_t size = 54 + static_cast<std::uint32_t>(stride) * h;
  const auto ppm = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
  unsigned char header[54] = {'B', 'M'};
  auto put32 = [&](int at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) header[at + k] = static_cast<unsigned char>(v >> (8 * k));
  };
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(w));
  put32(22, static_cast<std::uint32_t>(h));
  header[26] = 1;
  header[28] = 24;
  put32(34, static_cast<std::uint32_t>(stride) * h);
  put32(38, ppm);
  put32(42, ppm);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  std::string row(static_cast<std::size_t>(stride), '\0');
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = bed.At(x, y);
      row[3 * x] = static_cast<char>(p[2]);
      row[3 * x + 1] = static_cast<char>(p[1]);
      row[3 * x + 2] = static_cast<char>(p[0]);
    }
    out.write(row.data(), stride);
  }
}

// Every test starts with a fresh model and no observers left behind.
struct FrameworkTest : ::testing::Test {
  FrameworkTest() { ImageObjectModel::resetInstanceForTests(); }
  ~FrameworkTest() override { ImageObjectModel::resetInstanceForTests(); }
};

}  // namespace fwtest
