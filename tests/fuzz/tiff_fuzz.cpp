// Fuzzing the TIFF reader and the strip codecs: arbitrary bytes read as a
// TIFF file (every subfile, every row) or served by the TIFF file source of a
// chain (inputs of odd length), and arbitrary rows (inputs starting with 'R')
// written with each codec and read back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "VarnixExpress/tiff/TTIFFileSource.h"
#include "VarnixExpress/tiff/TiffLibrary.h"
#include "VarnixExpress/transform/Tbuffer.h"
#include "platform/TempRoot.h"

namespace {

// The scratch file lives in a private folder under the temporary root.
const std::string& Scratch() {
  // The path is made once per process: the initialiser of a function-local static runs on the
  // first call only. The process number in the name keeps parallel fuzzing jobs off each other's
  // file.
  static const std::string path = [] {
    std::string dir = vxplat::MakePrivateDir(vxplat::TempRoot() + "tiff_fuzz");
    if (dir.empty()) std::abort();
    return dir + "scratch." + std::to_string(getpid()) + ".tif";
  }();
  return path;
}

// Opening with "wb" cuts off whatever the last input left, so an empty input gives an empty file.
void WriteScratch(const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(Scratch().c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void ReadAll(const uint8_t* data, size_t size) {
  WriteScratch(data, size);
  cTiffLibrary t(Scratch().c_str(), kTiffBigEndian);
  if (t.OpenTiff() != 0) return;
  // At most four subfiles are visited, which also ends the loop on a file whose subfiles never run
  // out.
  for (short index = 0; index < 4; ++index) {
    if (t.GetSubfile(index) != 0) break;
    int bpl = t.bytesPerLine();
    // A row length of zero, less, or over 1 MiB skips just this subfile; it would otherwise size
    // the buffer below.
    if (bpl <= 0 || bpl > (1 << 20)) continue;
    std::vector<unsigned char> row(static_cast<size_t>(bpl) * 3);
    int planes = t.PlanarConfiguration == 2 ? t.SamplesPerPixel : 1;
    for (short plane = 0; plane < planes; ++plane) {
      t.GetSubfile(index);
      int planeBpl = t.bytesPerLine();
      (void)planeBpl;
      for (DWORD y = 0; y < t.ImageLength && y < 4096; y += 3) {
        // The last block may be short: 7 rows are read as 3, 3 and 1.
        int n = static_cast<int>(t.ImageLength - y < 3 ? t.ImageLength - y : 3);
        if (t.GetImage(plane, static_cast<int>(y), n, row.data(), bpl) != 0) break;
      }
    }
  }
}

// The first three bytes are settings (flags, width, rows per strip) and the rest are pixels, so
// fewer than four bytes hold no row.
void RoundTrip(const uint8_t* data, size_t size) {
  if (size < 4) return;
  static const WORD codecs[] = {1, 2, 5, 32773};
  WORD compression = codecs[data[0] & 3];
  // Compression 2 gets one-bit, one-sample rows whatever the flags say. Otherwise flags 0x0C, for
  // example, mean compression 1 with three 16-bit samples.
  int bits = compression == 2 ? 1 : (data[0] & 4) ? 16 : 8;
  int samples = compression == 2 ? 1 : (data[0] & 8) ? 3 : 1;
  int width = 1 + data[1] % 97;
  int rps = 1 + data[2] % 9;
  const bool cut = (data[0] & 0x10) != 0;  // written short, the height corrected
  data += 3;
  size -= 3;
  // Rows are padded to whole bytes: 10 one-bit pixels take (10 + 7) / 8 = 2 bytes. Input bytes
  // after the last whole row are dropped.
  int bpl = (width * bits * samples + 7) / 8;
  int height = static_cast<int>(size / static_cast<size_t>(bpl));
  if (height < 1) return;
  if (height > 300) height = 300;
  std::vector<unsigned char> px(data, data + static_cast<size_t>(bpl) * height);
  // Padding bits carry no pixels, so a codec need not keep them and they are cleared before the
  // comparison. At width 10 the last byte is masked with 0xC0.
  if (bits == 1 && width % 8)
    for (int y = 0; y < height; ++y) px[static_cast<size_t>(y) * bpl + bpl - 1] &= static_cast<unsigned char>(0xFF << (8 - width % 8));
  std::remove(Scratch().c_str());
  {
    cTiffLibrary t(Scratch().c_str(), (size & 1) ? kTiffLittleEndian : kTiffBigEndian);
    if (t.CreateTiff() != 0) std::abort();
    t.CreateSubfile();
    t.ImageWidth = static_cast<DWORD>(width);
    t.ImageLength = static_cast<DWORD>(height);
    t.SamplesPerPixel = static_cast<SHORT>(samples);
    for (int i = 0; i < samples; ++i) t.BitsPerSample[i] = static_cast<SHORT>(bits);
    t.Compression = compression;
    t.RowsPerStrip = rps;
    if (t.PutSubfile() != 0) std::abort();
    // A cut image of 7 rows gets 4 written; ImageLength is then lowered to match, and px shrinks
    // so that only written rows are compared.
    const int written = cut ? (height + 1) / 2 : height;
    for (int y = 0; y < written; y += 2) {
      int n = written - y < 2 ? written - y : 2;
      if (t.PutImage(0, y, n, px.data() + static_cast<size_t>(y) * bpl, bpl) != 0) std::abort();
    }
    if (cut) {
      t.ImageLength = static_cast<DWORD>(written);
      if (t.UpdateSubfile(0) != 0) std::abort();
      height = written;
      px.resize(static_cast<size_t>(bpl) * height);
    }
    if (t.CloseTiff() != 0) std::abort();
  }
  // The reader is given big-endian even when the file was written little-endian, so it must take
  // the order from the file.
  cTiffLibrary r(Scratch().c_str(), kTiffBigEndian);
  if (r.OpenTiff() != 0 || r.GetSubfile(0) != 0) std::abort();
  std::vector<unsigned char> back(px.size());
  if (r.GetImage(0, 0, height, back.data(), bpl) != 0) std::abort();
  if (back != px) std::abort();
}

// The bytes as the file a chain's file source serves, line block by block.
void Serve(const uint8_t* data, size_t size) {
  WriteScratch(data, size);
  cCollaborationDictionary bus;
  TTIFFileSource src(&bus, Scratch().c_str(), 0);
  TransformMap* map = src.getOutputMap();
  if (!src.loaded() || map->m_bytesPerRow <= 0 || map->m_bytesPerRow > (1 << 20)) return;
  Tbuffer buf(map);
  if (!buf.resize(5) || src.init() != 0) return;
  for (int served = 0; served < map->m_height && served < 4096;) {
    int lines = 5;
    // getImage takes the wanted line count and returns the served one; zero must end the loop or
    // it would never advance.
    if (src.getImage(&lines, &buf) != 0 || lines <= 0) break;
    served += lines;
  }
}

}  // namespace

// TIFF files begin with 'I' or 'M', both below 0x80, so for them the parity of the size picks the
// reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == 'R') RoundTrip(data + 1, size - 1);
  else if (size > 0 && (data[0] & 0x80) == 0 && (size & 1)) Serve(data, size);
  else ReadAll(data, size);
  return 0;
}
