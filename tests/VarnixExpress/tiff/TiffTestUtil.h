// Helpers of the TIFF tests: writing images with our library, and reading
// pixels back through outside tools (ImageMagick, libtiff-tools).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "VarnixExpress/tiff/TIFFFile.h"
#include "VarnixExpress/tiff/TiffLibrary.h"
#include "tests/support/TestEnv.h"

namespace tifftest {

struct Spec {
  int width = 37;
  int height = 23;
  int bits = 8;        // 1, 8 or 16
  int samples = 1;     // 1 or 3
  int photometric = 1;  // 0 white is zero, 1 black is zero, 2 RGB
  int compression = 1;
  int rowsPerStrip = -1;
  unsigned short order = kTiffBigEndian;
};

inline int BytesPerLine(const Spec& s) { return (s.width * s.bits * s.samples + 7) / 8; }

// Pixels with runs and noise, so every codec meets both kinds of data.
inline std::vector<unsigned char> MakePixels(const Spec& s, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> px(static_cast<std::size_t>(BytesPerLine(s)) * s.height);
  for (std::size_t i = 0; i < px.size(); ++i) {
    std::size_t row = i / BytesPerLine(s);
    if (row % 3 == 0) px[i] = static_cast<unsigned char>(rng());
    else if (row % 3 == 1) px[i] = static_cast<unsigned char>((i / 7) * 13);
    else px[i] = static_cast<unsigned char>(i % 5 == 0 ? 0xF0 : 0x0F);
  }
  return px;
}

// Writes an image with our library, `block` lines per call.
inline SHORT WriteImage(const std::string& path, const Spec& s, const std::vector<unsigned char>& px, int block = 5) {
  cTiffLibrary t(path.c_str(), s.order);
  SHORT r = t.CreateTiff();
  if (r) return r;
  t.CreateSubfile();
  t.ImageWidth = static_cast<DWORD>(s.width);
  t.ImageLength = static_cast<DWORD>(s.height);
  t.SamplesPerPixel = static_cast<SHORT>(s.samples);
  for (int i = 0; i < s.samples; ++i) t.BitsPerSample[i] = static_cast<SHORT>(s.bits);
  t.PhotometricInterpretation = static_cast<SHORT>(s.photometric);
  t.Compression = static_cast<WORD>(s.compression);
  t.RowsPerStrip = s.rowsPerStrip;
  if ((r = t.PutSubfile())) return r;
  int bpl = BytesPerLine(s);
  for (int y = 0; y < s.height; y += block) {
    int n = std::min(block, s.height - y);
    r = t.PutImage(0, y, n, const_cast<unsigned char*>(px.data()) + static_cast<std::size_t>(y) * bpl, bpl);
    if (r) return r;
  }
  return t.CloseTiff();
}

// Reads a whole image with our library (first subfile), `block` lines a call.
inline SHORT ReadImage(const std::string& path, std::vector<unsigned char>* px, cTiffLibrary** keep = nullptr,
                       int block = 4) {
  auto* t = new cTiffLibrary(path.c_str(), kTiffBigEndian);
  SHORT r = t->OpenTiff();
  if (r == 0) r = t->GetSubfile(0);
  if (r == 0) {
    int bpl = t->bytesPerLine();
    px->assign(static_cast<std::size_t>(bpl) * t->ImageLength, 0);
    for (DWORD y = 0; y < t->ImageLength && r == 0; y += block) {
      int n = static_cast<int>(std::min<DWORD>(block, t->ImageLength - y));
      r = t->GetImage(0, static_cast<int>(y), n, px->data() + static_cast<std::size_t>(y) * bpl, bpl);
    }
  }
  if (keep) *keep = t;
  else delete t;
  return r;
}

inline std::string Q(const std::string& s) { return "'" + s + "'"; }

// Raw pixels as ImageMagick decodes them: 8-bit samples, or 16-bit samples
// little-endian (host order here). 1-bit images come out as 0/255 gray.
inline std::string MagickRaw(const std::string& path, int samples, int depth) {
  std::string out;
  std::string map = samples == 3 ? "rgb:" : "gray:";
  int rc = vxtest::runCommand("convert " + Q(path) + " -endian LSB -depth " + std::to_string(depth) + " " + map + "- 2>/dev/null", &out);
  if (rc != 0) return "<convert failed>";
  return out;
}

// Our rows turned into what MagickRaw gives for the same image.
inline std::string ExpectedRaw(const Spec& s, const std::vector<unsigned char>& px) {
  std::string out;
  int bpl = BytesPerLine(s);
  for (int y = 0; y < s.height; ++y) {
    const unsigned char* row = px.data() + static_cast<std::size_t>(y) * bpl;
    if (s.bits == 1) {
      for (int x = 0; x < s.width; ++x) {
        int bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
        bool white = s.photometric == 0 ? bit == 0 : bit == 1;
        out.push_back(static_cast<char>(white ? 0xFF : 0x00));
      }
    } else if (s.photometric == 0) {
      // White is zero: ImageMagick gives the inverted levels.
      for (int i = 0; i < bpl; ++i) out.push_back(static_cast<char>(255 - row[i]));
    } else {
      out.append(reinterpret_cast<const char*>(row), static_cast<std::size_t>(bpl));
    }
  }
  return out;
}

// tiffinfo and tiffdump accept the file: both succeed, and tiffinfo -D reads
// every strip without a complaint.
inline std::string ToolComplaints(const std::string& path) {
  std::string out;
  std::string all;
  if (vxtest::runCommand("tiffinfo -D " + Q(path) + " 2>&1 >/dev/null", &out) != 0) all += "tiffinfo failed: ";
  all += out;
  out.clear();
  if (vxtest::runCommand("tiffdump " + Q(path) + " >/dev/null 2>&1", &out) != 0) all += "tiffdump failed";
  return all;
}

inline std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Builds a minimal big-endian file by hand: entries (tag, type, count, value).
struct RawEntry {
  int tag, type;
  DWORD count, value;
};
inline std::string HandFile(const std::vector<RawEntry>& entries, const std::string& data, DWORD next = 0) {
  std::string f = "MM";
  auto u16 = [&](int v) { f.push_back(char(v >> 8)); f.push_back(char(v)); };
  auto u32 = [&](DWORD v) { u16(int(v >> 16)); u16(int(v & 0xFFFF)); };
  u16(42);
  u32(8);
  u16(int(entries.size()));
  for (auto& e : entries) {
    u16(e.tag);
    u16(e.type);
    u32(e.count);
    if (e.type == kTiffSHORT && e.count <= 2) {
      u16(int(e.value));
      u16(0);
    } else {
      u32(e.value);
    }
  }
  u32(next);
  return f + data;
}

}  // namespace tifftest
