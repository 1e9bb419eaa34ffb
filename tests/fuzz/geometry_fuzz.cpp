// Fuzzing the geometry stages with the layouts and sizes a chain might hand
// them: any image type and format, widths and heights from 0 up, inputs
// that end early or give their lines a few at a time, quarter turns held in
// memory or spooled with small tiles and blocks, small-angle turns at any
// angle, staggered-sensor modes and mirroring, pulled in blocks of any size
// and asked for pixels anywhere. Every read must stay inside the lines the
// stages hold and every write inside the lines they are given (the
// sanitizers judge that); a refused size must come back as an error.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/geometry/TconvFor2400.h"
#include "VarnixExpress/geometry/Tmirror.h"
#include "VarnixExpress/geometry/Trotate90.h"
#include "VarnixExpress/geometry/TsmallAngleRotate.h"
#include "VarnixExpress/transform/PixelRecords.h"
#include "VarnixExpress/transform/Tbuffer.h"
#include "VarnixExpress/transform/Transform.h"

namespace {

// A head serving rows cut from the fuzz bytes.
class BytesSource : public Tsource {
 public:
  BytesSource(cCollaborationDictionary* dict, IMAGE_TYPE type, IMAGE_FORMAT format, int width, int height, int deliver,
              int maxBlock, const uint8_t* data, size_t size)
      : Tsource(dict),
        m_type(type),
        m_format(format),
        m_width(width),
        m_height(height),
        m_deliver(deliver),
        m_maxBlock(maxBlock),
        m_data(data),
        m_size(size) {
    WhoAmI("BytesSource");
  }
  int postInit() override {
    m_outMap.m_format = m_format;
    m_outMap.type(m_type);
    m_outMap.width(m_width);
    m_outMap.height(m_height);
    m_next = 0;
    return 0;
  }
  int getImage(int* lines, Tbuffer* buffer) override {
    if (!lines || *lines < 0 || !buffer || !buffer->data()) return kTransformBadArgument;
    int n = std::min(*lines, m_deliver - m_next);
    if (m_maxBlock > 0) n = std::min(n, m_maxBlock);
    n = std::max(0, std::min(n, buffer->lines()));
    const std::size_t bpr = static_cast<std::size_t>(std::max(0, m_outMap.m_bytesPerRow));
    const std::size_t stride = buffer->bytesPerRow() > 0 ? static_cast<std::size_t>(buffer->bytesPerRow()) : bpr;
    for (int i = 0; i < n; ++i) {
      unsigned char* row = buffer->data() + stride * static_cast<std::size_t>(i);
      for (std::size_t k = 0; k < bpr; ++k) row[k] = m_size ? m_data[(k + 31 * (m_next + i)) % m_size] : 0;
    }
    m_next += n;
    *lines = n;
    return 0;
  }
  int getPixel(Tpixel& pixel) override {
    return pixel.x >= 0 && pixel.y >= 0 && pixel.x < m_width && pixel.y < m_height ? 1 : 0;
  }

 private:
  IMAGE_TYPE m_type;
  IMAGE_FORMAT m_format;
  int m_width, m_height, m_deliver, m_maxBlock;
  const uint8_t* m_data;
  size_t m_size;
  int m_next = 0;
};

const int kTypes[] = {9, 18, 11, 16, 22, 24, 20, 12, 14, 3, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  const int stageKind = data[0] % 4;
  const auto type = static_cast<IMAGE_TYPE>(kTypes[data[1] % (sizeof kTypes / sizeof kTypes[0])]);
  const auto format = static_cast<IMAGE_FORMAT>(data[2] % 4 == 0 ? 1 : 2);
  const int width = data[3] % 70;
  const int height = data[4] % 70;
  const int deliver = data[5] & 0x80 ? height : data[5] % 80;
  const int maxBlock = data[6] % 5;
  const int pull = 1 + data[7] % 9;
  const int setting = static_cast<int8_t>(data[8]);
  const bool spool = data[9] & 1;
  const std::size_t tile = 1 + data[10] % 200;
  const std::size_t block = 1 + data[11] % 200;
  data += 12;
  size -= 12;

  cCollaborationDictionary dict;
  BytesSource src(&dict, type, format, width, height, deliver, maxBlock, data, size);
  TconvFor2400 conv(&dict, 0);
  Tmirror mirror(&dict, 0);
  Trotate90 rotate(&dict, 0);
  TsmallAngleRotate small(&dict, 0);
  Transform* stage = nullptr;
  switch (stageKind) {
    case 0:
      conv.mode(setting & 3);
      stage = &conv;
      break;
    case 1:
      mirror.mirror(setting & 1);
      stage = &mirror;
      break;
    case 2:
      rotate.rotate(static_cast<short>(setting * 45));
      if (spool) rotate.memoryLimit(1);
      rotate.spoolSizes(tile, tile * 3, block);
      stage = &rotate;
      break;
    default:
      small.setRotationAngle(setting / 4.0);
      stage = &small;
      break;
  }
  stage->connectInput(&src);
  if (stage->init() == 0) {
    const TransformMap* map = stage->getOutputMap();
    Tbuffer out(stage->getOutputMap());
    if (out.resize(pull)) {
      int total = 0;
      for (int calls = 0; calls < 200 && total < map->m_height; ++calls) {
        int lines = pull;
        if (stage->getImage(&lines, &out) != 0 || lines <= 0) break;
        total += lines;
      }
    }
    for (int i = 0; i < 4; ++i) {
      Tpixel p{};
      p.x = static_cast<int>(i * 17 % 80) - 5;
      p.y = static_cast<int>(i * 29 % 80) - 5;
      stage->getPixel(p);
    }
  }
  stage->term();
  return 0;
}
