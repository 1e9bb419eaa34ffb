#include "VarnixExpress/tiff/StageDumps.h"

#include <algorithm>

#include "VarnixExpress/tiff/TIFFFile.h"
#include "VarnixExpress/transform/Transform.h"

namespace vxtiff {
namespace {

class TiffDumpWriter final : public TransformDumpWriter {
 public:
  TIFFFile* create(char const* file, TransformMap const& map, int samples) override {
    if (samples < 1 || samples > cTiffLibrary::kMaxSamples || map.m_bitsPerSample < 1 || map.m_bitsPerSample > 16)
      return nullptr;
    // The name was chosen free; an existing file is never opened as a dump.
    if (TIFFFile::fileExists(file)) return nullptr;
    auto* tiff = new TIFFFile(file, kTiffBigEndian);
    cTiffLibrary* t = tiff->library();
    if (!t || !t->isOpen()) {
      delete tiff;
      return nullptr;
    }
    t->ImageWidth = static_cast<DWORD>(map.m_width);
    t->ImageLength = static_cast<DWORD>(map.m_height);
    t->SamplesPerPixel = static_cast<SHORT>(samples);
    // 10- and 12-bit samples are held in 16 bits: the file says what the
    // bytes hold, not how many of the bits are significant.
    const int bits = map.m_bitsPerSample > 8 ? 16 : map.m_bitsPerSample;
    for (int i = 0; i < samples; ++i) t->BitsPerSample[i] = static_cast<SHORT>(bits);
    t->RowsPerStrip = map.m_height;
    t->PlanarConfiguration = 1;
    t->Compression = 1;
    t->XResolution[0] = static_cast<DWORD>(map.m_xRes > 0 ? map.m_xRes : 300);
    t->XResolution[1] = 1;
    t->YResolution[0] = static_cast<DWORD>(map.m_yRes > 0 ? map.m_yRes : 300);
    t->YResolution[1] = 1;
    t->PhotometricInterpretation = samples == 3 ? 2 : 1;
    return tiff;
  }

  bool putHeader(TIFFFile* tiff) override {
    return tiff->library() && tiff->library()->PutSubfile() == kTiffOK;
  }

  bool writeLines(TIFFFile* tiff, unsigned char* data, int first, int count, int stride) override {
    cTiffLibrary* t = tiff->library();
    if (!t) return false;
    // Rows of padded layouts are further apart than the file's rows.
    if (stride <= 0 || stride == t->bytesPerLine()) return tiff->writeLines(data, first, count);
    if (stride < t->bytesPerLine()) return false;
    for (int k = 0; k < count; ++k)
      if (!tiff->writeLines(data + static_cast<std::ptrdiff_t>(k) * stride, first + k, 1)) return false;
    return true;
  }

  int height(TIFFFile* tiff) override {
    return tiff->library() ? static_cast<int>(std::min<DWORD>(tiff->library()->ImageLength, 0x7FFFFFFF)) : 0;
  }

  bool setHeight(TIFFFile* tiff, int lines) override {
    cTiffLibrary* t = tiff->library();
    if (!t || lines < 1) return false;
    t->ImageLength = static_cast<DWORD>(lines);
    t->RowsPerStrip = lines;
    return tiff->updateHeight();
  }

  int close(TIFFFile* tiff, bool keep) override {
    // A dropped dump is discarded: a new file only takes its name on close.
    int r = keep ? tiff->closeFile() : 0;
    delete tiff;
    return r;
  }
};

}  // namespace

void InstallStageDumps() {
  static TiffDumpWriter writer;
  SetTransformDumpWriter(&writer);
}

}  // namespace vxtiff
