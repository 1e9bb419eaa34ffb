// Fuzzing the software dust stage with any image the chain might hand it:
// widths and heights from 0 up, one or three samples or another layout,
// every kernel, level and volume a coefficient table might give, prints
// and transparencies, inputs that end early, pulled in blocks of any size.
// Every read must stay inside the planes and the defect map (the sanitizers
// judge that), and every pass must end.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "VarnixExpress/dust/Tdustnscratch.h"
#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/transform/Tbuffer.h"
#include "VarnixExpress/transform/Transform.h"
#include "device/calibration/CalibrationRecords.h"

namespace {

// Head of the chain: declares a width and height, yet hands out m_deliver rows, which can be fewer
// or more than the declared height. It borrows the input bytes, so they must outlive it.
class BytesSource : public Tsource {
 public:
  BytesSource(cCollaborationDictionary* dict, int type, int width, int height, int deliver, const uint8_t* data,
              size_t size)
      : Tsource(dict), m_type(type), m_width(width), m_height(height), m_deliver(deliver), m_data(data), m_size(size) {
    WhoAmI("BytesSource");
  }
  int postInit() override {
    m_outMap.m_format = static_cast<IMAGE_FORMAT>(2);
    m_outMap.type(static_cast<IMAGE_TYPE>(m_type));
    m_outMap.width(m_width);
    m_outMap.height(m_height);
    m_outMap.m_xRes = m_outMap.m_yRes = 300;
    m_outMap.m_value1 = 100;
    // Restarting here lets another init serve from the first row again.
    m_next = 0;
    return 0;
  }
  int getImage(int* lines, Tbuffer* buffer) override {
    if (!lines || *lines < 0 || !buffer || !buffer->data()) return kTransformBadArgument;
    // With 10 rows to deliver, 8 already served and 5 asked for, this gives 2; the next call gives
    // 0 lines with a 0 return, which is how the end of input shows.
    const int n = std::max(0, std::min({*lines, m_deliver - m_next, buffer->lines()}));
    const std::size_t bpr = static_cast<std::size_t>(std::max(0, m_outMap.m_bytesPerRow));
    for (int i = 0; i < n; ++i) {
      unsigned char* row = buffer->data() + static_cast<std::size_t>(buffer->bytesPerRow()) * i;
      // Each row starts 131 bytes further into the input and wraps: with 100 bytes, row 2 starts
      // at 262 % 100 = 62. With no bytes left the rows are zeros, which also avoids a modulo by
      // zero.
      for (std::size_t k = 0; k < bpr; ++k) row[k] = m_size ? m_data[(k + 131 * (m_next + i)) % m_size] : 0;
    }
    m_next += n;
    *lines = n;
    return 0;
  }
  int preTerm() override {
    // The declared height gives way to the count of rows really served.
    m_outMap.height(m_next);
    return 0;
  }

 private:
  int m_type, m_width, m_height, m_deliver;
  const uint8_t* m_data;
  size_t m_size;
  int m_next = 0;
};

// Answers the stage's settings through the dictionary for as long as it lives. The coefficients
// are passed on as a bare address, so they must outlive this object.
class Settings : public cCollaborator {
 public:
  Settings(cCollaborationDictionary* dict, const _DUSTNSCRATCH_COEFFS* coeffs, int level, int xpa)
      : cCollaborator(dict), m_coeffs(coeffs), m_level(level), m_xpa(xpa) {
    for (COLLAB_MSG m : kMessages) CoPublish(m);
  }
  ~Settings() {
    for (COLLAB_MSG m : kMessages) CoUnPublish(m);
  }
  CoValue CoPublisherGetValue(COLLAB_MSG m) override { return answer(m); }
  CoValue CoPublisherGetValue(COLLAB_MSG m, int) override { return answer(m); }

 private:
  CoValue answer(COLLAB_MSG m) const {
    switch (m) {
      case CM_DUST_AND_SCRATCH_ENABLE: return 1;
      case CM_DUST_AND_SCRATCH: return m_level;
      case CM_DUST_AND_SCRATCH_COEFF_1: return 1;
      case CM_DUST_AND_SCRATCH_COEFF_2: return reinterpret_cast<CoValue>(m_coeffs);
      case CM_SCANNER_USE_XPA: return m_xpa;
      default: return 0;
    }
  }
  // Constructor and destructor both walk this list, so each message published is also withdrawn; a
  // new case in answer() needs its entry here too.
  static constexpr COLLAB_MSG kMessages[] = {CM_DUST_AND_SCRATCH_ENABLE, CM_DUST_AND_SCRATCH,
                                             CM_DUST_AND_SCRATCH_COEFF_1, CM_DUST_AND_SCRATCH_COEFF_2,
                                             CM_SCANNER_USE_XPA};
  const _DUSTNSCRATCH_COEFFS* m_coeffs;
  int m_level, m_xpa;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  static const int kTypes[] = {9, 18, 11, 12, 0, 22};
  const int type = kTypes[data[0] % 6];
  const int width = data[1] % 48;
  const int height = data[2] % 48;
  // The top bit asks for exactly the declared height; otherwise the count is independent of it:
  // 0x32 gives 50 % 48 = 2 rows.
  const int deliver = (data[3] & 0x80) ? height : data[3] % 48;
  const int block = 1 + data[4] % 17;
  const _DUSTNSCRATCH_COEFFS coeffs{0, static_cast<DWORD>(data[5] % 20), static_cast<DWORD>(data[6] % 8),
                                    static_cast<DWORD>(data[7])};
  // One byte feeds two settings: 0x83 gives level 3 from the low bits and 1 from the top bit.
  const int level = data[8] % 4;
  const int xpa = data[8] >> 7;
  data += 9;
  size -= 9;

  cCollaborationDictionary dict;
  {
    // Declaration order matters: the stage goes first, then its source, then the settings, all
    // before the tree is deleted below.
    Settings settings(&dict, &coeffs, level, xpa);
    BytesSource src(&dict, type, width, height, deliver, data, size);
    Tdustnscratch stage(&dict, 0);
    stage.connectInput(&src);
    stage.setDefaults(IM_TASK_RENDER);
    if (stage.init() == 0) {
      Tbuffer out(stage.getOutputMap());
      if (out.resize(block)) {
        // Neither height nor delivered rows exceed 47, so 200 pulls of at least one line leave
        // ample room, and the cap bounds the loop.
        for (int guard = 0; guard < 200; ++guard) {
          // Reset for each pull, because getImage overwrites it with the count delivered.
          int lines = block;
          if (stage.getImage(&lines, &out) != 0 || lines <= 0) break;
        }
      }
    }
    // Runs after a refused init as well.
    stage.term();
  }
  dict.deleteTree(dict.root());
  return 0;
}
