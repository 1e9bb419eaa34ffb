// Small fixtures for the geometry stage tests: a head serving an image held
// in memory, and a runner that pulls a stage into a collecting tail.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "VarnixExpress/transform/PixelRecords.h"
#include "VarnixExpress/transform/Transform.h"
#include "tests/support/SyntheticStages.h"

namespace geomtest {

// A 16-bit image: width x height pixels of `samples` samples, row by row.
struct Image {
  int width = 0;
  int height = 0;
  int samples = 1;
  std::vector<std::uint16_t> data;

  Image() = default;
  Image(int w, int h, int s) : width(w), height(h), samples(s), data(static_cast<std::size_t>(w) * h * s, 0) {}
  std::uint16_t& at(int x, int y, int c = 0) { return data[(static_cast<std::size_t>(y) * width + x) * samples + c]; }
  std::uint16_t at(int x, int y, int c = 0) const {
    return data[(static_cast<std::size_t>(y) * width + x) * samples + c];
  }
  bool operator==(const Image& o) const {
    return width == o.width && height == o.height && samples == o.samples && data == o.data;
  }
};

// A pseudo-random image whose samples differ from pixel to pixel.
inline Image noiseImage(int w, int h, int samples, std::uint32_t seed = 7) {
  Image img(w, h, samples);
  vxtest::Pattern p;
  p.kind = vxtest::Pattern::Noise;
  p.value = seed;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < samples; ++c) img.at(x, y, c) = static_cast<std::uint16_t>(p.sample(x, y, c));
  return img;
}

inline IMAGE_TYPE typeFor(int samples) { return static_cast<IMAGE_TYPE>(samples == 1 ? 18 : (samples == 3 ? 9 : 11)); }

// A head that serves a 16-bit image (format 2), or raw rows of any type,
// at most `maxBlock` lines per call (0: as many as asked).
class ImageSource : public Tsource {
 public:
  ImageSource(cCollaborationDictionary* dict, const Image& img, int deliver = -1)
      : Tsource(dict), m_img(img), m_deliver(deliver < 0 ? img.height : deliver) {
    WhoAmI("ImageSource");
    m_type = typeFor(img.samples);
  }
  // Raw rows of `type` (each exactly the type's bytes per row).
  ImageSource(cCollaborationDictionary* dict, IMAGE_TYPE type, int width, std::vector<std::vector<unsigned char>> rows)
      : Tsource(dict), m_rows(std::move(rows)), m_deliver(static_cast<int>(m_rows.size())) {
    WhoAmI("ImageSource");
    m_type = type;
    m_img.width = width;
    m_img.height = static_cast<int>(m_rows.size());
  }
  int maxBlock = 0;
  int failAtCall = -1;
  int failCode = 21;
  int format = 2;
  int xRes = 300, yRes = 300;

  int postInit() override {
    m_outMap.m_format = static_cast<IMAGE_FORMAT>(format);
    m_outMap.type(m_type);
    m_outMap.width(m_img.width);
    m_outMap.height(m_img.height);
    m_outMap.m_xRes = xRes;
    m_outMap.m_yRes = yRes;
    m_next = 0;
    m_calls = 0;
    return 0;
  }
  int getImage(int* lines, Tbuffer* buffer) override {
    if (!lines || *lines < 0 || !buffer) return kTransformBadArgument;
    if (m_calls++ == failAtCall) return failCode;
    int n = std::min(*lines, m_deliver - m_next);
    if (maxBlock > 0) n = std::min(n, maxBlock);
    n = std::min(n, buffer->lines());
    if (n < 0) n = 0;
    const std::size_t bpr = static_cast<std::size_t>(m_outMap.m_bytesPerRow);
    for (int i = 0; i < n; ++i) {
      const std::size_t stride = buffer->bytesPerRow() > 0 ? static_cast<std::size_t>(buffer->bytesPerRow()) : bpr;
      unsigned char* dst = buffer->data() + stride * static_cast<std::size_t>(i);
      if (!m_rows.empty())
        std::memcpy(dst, m_rows[static_cast<std::size_t>(m_next + i)].data(), bpr);
      else
        std::memcpy(dst, &m_img.data[static_cast<std::size_t>(m_next + i) * m_img.width * m_img.samples], bpr);
    }
    m_next += n;
    *lines = n;
    return 0;
  }
  // Answers a pixel query with the pixel's samples (grey repeated three
  // times) and records where it was asked; 0 outside the image.
  int getPixel(Tpixel& pixel) override {
    askedX = pixel.x;
    askedY = pixel.y;
    if (pixel.x < 0 || pixel.y < 0 || pixel.x >= m_img.width || pixel.y >= m_img.height || m_img.data.empty()) return 0;
    for (int c = 0; c < 3; ++c) {
      const int s = m_img.samples == 1 ? 0 : c;
      pixel.source[c] = pixel.result[c] = m_img.at(pixel.x, pixel.y, s);
    }
    return 1;
  }
  int askedX = -1, askedY = -1;
  int calls() const { return m_calls; }

 private:
  Image m_img;
  std::vector<std::vector<unsigned char>> m_rows;
  IMAGE_TYPE m_type{};
  int m_deliver;
  int m_next = 0;
  int m_calls = 0;
};

// What a pull of src -> stage -> sink gave.
struct Run {
  vxtest::PullResult pull;
  int width = 0;  // the stage's output map after init
  int height = 0;
  int heightAfterTerm = 0;
  std::vector<std::vector<unsigned char>> rows;
  Image image(int samples) const {
    Image img(width, static_cast<int>(rows.size()), samples);
    for (std::size_t y = 0; y < rows.size(); ++y)
      std::memcpy(&img.data[y * static_cast<std::size_t>(width) * samples], rows[y].data(),
                  static_cast<std::size_t>(width) * samples * 2);
    return img;
  }
};

// Connects src -> stage -> sink, pulls in blocks of `block` lines.
inline Run runStage(Transform& src, Transform& stage, int block = 16) {
  vxtest::CollectingSink sink(stage.CoMyDictionary());
  stage.connectInput(&src);
  sink.connectInput(&stage);
  Run run;
  // The planned height is known only after init; pullChain reads it there.
  run.pull = vxtest::pullChain(&sink, block);
  run.width = stage.getOutputMap()->m_width;
  run.heightAfterTerm = stage.getOutputMap()->m_height;
  run.height = static_cast<int>(sink.rows.size());
  run.rows = sink.rows;
  return run;
}

// Pulls `stage` itself (no tail) into a buffer lying over the caller's
// memory, which carries no row length of its own, and returns the rows.
inline std::vector<std::vector<unsigned char>> pullIntoOutsideMemory(Transform& src, Transform& stage, int block,
                                                                     int* code) {
  stage.connectInput(&src);
  std::vector<std::vector<unsigned char>> rows;
  *code = stage.init();
  if (*code == 0) {
    const TransformMap* map = stage.getOutputMap();
    const std::size_t bpr = static_cast<std::size_t>(map->m_bytesPerRow);
    std::vector<unsigned char> memory(bpr * static_cast<std::size_t>(block));
    Tbuffer outside(stage.getOutputMap(), block, memory.data());
    while (static_cast<int>(rows.size()) < map->m_height) {
      int lines = block;
      *code = stage.getImage(&lines, &outside);
      if (*code != 0 || lines <= 0) break;
      for (int i = 0; i < lines; ++i)
        rows.emplace_back(memory.begin() + static_cast<std::ptrdiff_t>(bpr * i),
                          memory.begin() + static_cast<std::ptrdiff_t>(bpr * (i + 1)));
    }
  }
  stage.term();
  return rows;
}

}  // namespace geomtest
