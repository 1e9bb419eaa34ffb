// Bitmap files as the head of a chain: a source stage that streams the rows
// of an uncompressed BMP (stored bottom-up unless the height is negative,
// blue-green-red, each row padded to four bytes; the engine's 48-bit rows of
// 16-bit samples unpadded when its image size says so) as top-down RGB or
// grey lines, and the conversion of such a file into a TIFF through
// TiffFileSink.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VarnixExpress/dib/CDib.h"
#include "VarnixExpress/transform/Transform.h"

namespace vxscan {

// What the headers of a bitmap file say.
struct BmpLayout {
  int width = 0;
  int height = 0;       // rows, always positive
  int bitCount = 0;     // 48, 24, 8 or 1
  bool topDown = false; // rows stored top row first (negative header height)
  int xDpi = 0;         // 0 when the header gives none
  int yDpi = 0;
  long long dataOffset = 0;
  long long stride = 0;          // bytes per stored row
  std::vector<RGBQUAD> palette;  // 8- and 1-bit files
  bool grey = false;             // 8- or 1-bit with a palette of greys: one sample per pixel

  int samples() const { return (bitCount == 8 || bitCount == 1) && grey ? 1 : 3; }
};

// Reads and checks the headers of the bitmap at `path`: uncompressed 48-, 24-,
// 8- or 1-bit, a sane size, and the whole pixel block present. False with
// `error`.
bool ReadBmpLayout(const std::string& path, BmpLayout* layout, std::string* error);

// The head stage serving the rows of a bitmap file.
class BmpFileSource : public Tsource {
 public:
  BmpFileSource(cCollaborationDictionary* dict, std::string path);
  ~BmpFileSource() override;

  // Opens the file and reads its layout; false with `error`.
  bool open(std::string* error);
  const BmpLayout& layout() const { return m_layout; }

  int postInit() override;
  int getImage(int* lines, Tbuffer* buffer) override;

 private:
  std::string m_path;
  int m_fd = -1;
  BmpLayout m_layout;
  std::vector<unsigned char> m_stored;
  int m_next = 0;
};

// Writes the bitmap at `bmp` as a TIFF at `tiff` (uncompressed or LZW, 8 or
// 16 bits per sample); the TIFF appears only when complete. `layout` (may be
// null) receives the bitmap's layout. False with `error`.
bool ConvertBmpToTiff(const std::string& bmp, const std::string& tiff, bool lzw, int depth, BmpLayout* layout,
                      std::string* error);

}  // namespace vxscan
