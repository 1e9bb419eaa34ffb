// Fuzzing the 16-bit conversion with layouts a device might claim: any
// input type, format, width, row length and line count, converted into an
// output of any layout and row length. Every read must stay inside the
// input lines and every write inside the output lines (the sanitizers and
// the guard bytes behind the output judge that).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "VarnixExpress/conv16/Tconv16.h"
#include "VarnixExpress/foundation/Collaboration.h"
#include "VarnixExpress/transform/Tbuffer.h"
#include "VarnixExpress/transform/TransformMap.h"

namespace {

class FuzzConv : public Tconv16 {
 public:
  using Tconv16::Tconv16;
  void bigEndianHost(bool on) { m_hostBigEndian = on ? 1 : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const int inType = data[0] % 28;
  const int inFormat = data[1] % 12;
  const int width = 1 + data[2] % 40;
  const int lines = data[3] % 6;
  const int outType = data[4] % 28;
  const int rowSlack = static_cast<int>(data[5] % 16) - 8;  // rows shorter or longer than the layout
  const bool bigEndian = data[6] & 1;
  const bool ownOutput = data[6] & 2;  // the output layout the stage chooses itself
  data += 8;
  size -= 8;

  cCollaborationDictionary dict;
  FuzzConv conv(&dict, 0);
  conv.bigEndianHost(bigEndian);
  TransformMap& in = *conv.getInputMap();
  in.m_format = static_cast<IMAGE_FORMAT>(inFormat);
  in.type(static_cast<IMAGE_TYPE>(inType));
  in.width(width);
  in.height(lines);
  if (in.m_bytesPerRow + rowSlack > 0) in.m_bytesPerRow += rowSlack;
  if (conv.postInit() != 0) return 0;

  TransformMap out;
  if (ownOutput) {
    out = *conv.getOutputMap();
  } else {
    out.m_format = static_cast<IMAGE_FORMAT>(2);
    out.type(static_cast<IMAGE_TYPE>(outType));
    out.width(width);
  }
  const std::size_t inBytes = static_cast<std::size_t>(in.m_bytesPerRow > 0 ? in.m_bytesPerRow : 0) * lines;
  const std::size_t outBytes = static_cast<std::size_t>(out.m_bytesPerRow > 0 ? out.m_bytesPerRow : 0) * lines;
  std::vector<unsigned char> src(inBytes ? inBytes : 1);
  for (std::size_t i = 0; i < inBytes; ++i) src[i] = size ? data[i % size] : 0;
  constexpr std::size_t kGuard = 64;
  std::vector<unsigned char> dst(outBytes + kGuard, 0xA5);
  Tbuffer srcBuf(&in, lines, src.data());
  Tbuffer dstBuf(&out, lines, dst.data());
  conv.doConv16(&srcBuf, &dstBuf, lines);
  for (std::size_t i = outBytes; i < dst.size(); ++i)
    if (dst[i] != 0xA5) std::abort();  // written past the output lines
  return 0;
}
