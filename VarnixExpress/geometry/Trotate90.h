// Turns the image by 0, 90, 180 or 270 degrees (clockwise).
//
// A quarter turn needs every input line before the first output line, so
// the first pull takes in the whole image: into one buffer when memory for
// it can be had, otherwise into a spool file under the temporary root,
// which is then read back in tiles. Output lines are served from the held
// image on every later pull. For output line y and pixel x of an input of
// width W and height H:
//    90: input column y,         row H - 1 - x
//   180: input column W - 1 - x, row H - 1 - y
//   270: input column W - 1 - y, row x
//
// Lines of format 2 are turned by their samples: grey, colour and
// four-sample pixels of 8 or 16 bits a sample, every sample of a pixel
// travelling with it. Format-2 lines of 1- or 4-bit pixels are refused with
// error 22; other formats pass unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VarnixExpress/geometry/TrotateSpool.h"
#include "VarnixExpress/transform/Transform.h"

class Trotate90 : public TransformSW {
 public:
  Trotate90(cCollaborationDictionary* dict, int imageIndex);
  ~Trotate90() override;

  // Angle = 90 * (degrees / 90 truncated toward zero), folded into 0..270:
  // -90 gives 270, 360 gives 0, 45 gives 0.
  void rotate(short degrees);
  int angle() const { return m_angle; }

  // The turn the transparency adapter asks for (CM_XPA_ROTATION while
  // CM_SCANNER_USE_XPA is set), else 0.
  int GetXPARotation();
  // The turn of the document feeder (CM_ADF_ROTATION while CM_ADF_SCANNER
  // and CM_APPLY_ADF_ROTATION are both set), else 0.
  int GetADFRotation();

  int preInit() override;
  int postInit() override;
  int getImage(int* lines, Tbuffer* buffer) override;
  int postTerm() override;
  // A pixel query at output (x, y) is asked of the input at the pixel the
  // turn takes it from; the query's coordinates are restored afterwards.
  int getPixel(Tpixel& pixel) override;

  // Names a new private spool file and hands it to the spool; 0, or 1 when
  // no file could be made.
  int createSrcFile();
  void deleteSrcFile();

  // Output lines first .. first + count - 1 into `out` (rows `stride`
  // bytes apart) from the whole image in memory.
  int mem_rotate_90_Gray(unsigned char* out, std::size_t stride, int first, int count);
  int mem_rotate_90_Color(unsigned char* out, std::size_t stride, int first, int count);
  // The same lines of a 90 or 270 degree turn gathered from one pass over
  // the spool, read in tiles.
  int tiled_rotate_90_Gray(unsigned char* out, std::size_t stride, int first, int count);
  int tiled_rotate_90_Color(unsigned char* out, std::size_t stride, int first, int count);
  // The next `count` output lines of a 90 or 270 degree turn, served from
  // the output block, which is refilled when used up: by one pass over the
  // spool (blocks of up to 200 MiB), or from the image in memory (4 MiB).
  int rotate_90_Color(Tbuffer* out, int count);
  int rotate_90_Gray(Tbuffer* out, int count);

  // Limits of the stage's blocks in bytes: the staging blocks in which the
  // image is taken in (10 MiB), the tiles in which the spool is read back
  // (40 MiB) and the output block of the spooled turns (200 MiB). Tests and
  // benchmarks lower them to reach the tiled paths with small images.
  void spoolSizes(std::size_t stagingBytes, std::size_t tileBytes, std::size_t blockBytes);
  // The largest whole-image buffer the stage tries (0: no limit of its
  // own); larger images are spooled.
  void memoryLimit(std::size_t bytes) { m_memoryLimit = bytes; }

  bool spooled() const { return m_sourceLoaded && !m_image; }
  const TrotateSpool& spool() const { return m_spool; }
  int imageIndex() const { return m_imageIndex; }

  // Fields, in their fixed order.
  std::int32_t m_imageIndex;
  std::int32_t m_angle;
  std::int32_t m_outHeight;
  std::int32_t m_outWidth;
  std::uint8_t m_sourceLoaded;
  std::int32_t m_produced;
  std::uint8_t m_srcFile;
  Tbuffer* m_image;     // owned; the whole input, or null when spooled
  Tbuffer* m_staging;   // owned; on the input map
  Tbuffer* m_outBlock;  // owned; on the output map: the quarter turns' output block
  TrotateSpool m_spool;
  std::int32_t m_blockFirst;
  std::int32_t m_blockDelivered;
  std::int32_t m_blockSize;
  std::int32_t m_rotatedLines;

 private:
  int loadSource();
  int tiledGather(unsigned char* out, std::size_t stride, int first, int count);
  int serveFromBlock(Tbuffer* out, int count);
  // Writes the pixel of output line first + j at column x for j < count, for
  // every input row r in [r0, r1); `rows` points at row r0.
  void gatherRows(const unsigned char* rows, int r0, int r1, unsigned char* out, std::size_t stride, int first,
                  int count) const;

  std::size_t m_stagingBytes;
  std::size_t m_tileBytes;
  std::size_t m_blockBytes;
  std::size_t m_memoryLimit;
};
