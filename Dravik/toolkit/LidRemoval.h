// Removing the scanner lid's pattern from the analysis image of a flatbed
// scan, so that the finders see the items and not the lid's texture. The
// lid's picture, as the device's support folder holds it for the model,
// is compared with the image (legacy removal: a pixel that matches the lid
// nearby takes the lid gray) or subtracted from it (subtractive removal).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Dravik/config/DataCollab.h"
#include "VarnixExpress/dib/CDib.h"

class CLidRemoval : public cDataCollab {
 public:
  static constexpr int kNameSize = 260;
  // Reference files larger than this are not read.
  static constexpr std::int64_t kMaxReferenceBytes = 256ll << 20;

  CLidRemoval();
  ~CLidRemoval();
  CLidRemoval(const CLidRemoval&) = delete;
  CLidRemoval& operator=(const CLidRemoval&) = delete;

  // 1 when lid removal is to run for this scan, else 0.
  int CheckForRemoval();
  // Runs the chosen removal on the whole analysis image (`lines` rows of the
  // analysis width) and closes the reference. A missing or unusable
  // reference leaves the image unchanged.
  void doLidRemoval(unsigned char* image, int lines);

  // Reads the parameters and opens the reference; 0 on failure.
  int init();
  // Releases the reference; returns 1.
  int term();
  // Subtractive removal: difference from the lid, inverted, then levels.
  void RemoveLid(unsigned char* image, int lines);
  void DifferenceFromLid(unsigned char* image, int lines);
  void InvertImage(unsigned char* image, int lines);
  // Legacy removal of the lines from the running row on; returns 1.
  int doLegacyLidRemoval(unsigned char* image, int lines);

  const char* FileName() const { return m_fileName; }
  std::int32_t Width() const { return m_width; }
  std::int32_t Height() const { return m_height; }
  std::int32_t WidthExcess() const { return m_widthExcess; }

 private:
  // The reference's name for this scan, or false when there is none.
  bool ReferenceName();
  int Selector() const;
  // The reference pixel (B, G, R) at column x of reference row y.
  const unsigned char* Reference(int x, int y) const;
  // Whether a pixel matches the reference pixel at (x, y) within t.
  bool Matches(const unsigned char* pixel, int x, int y, int t) const;
  int BytesPerPixel() const { return m_depth == 8 ? 1 : 3; }

  BITMAPFILEHEADER m_fileHeader{};
  BITMAPINFOHEADER m_infoHeader{};
  int m_file = -1;
  std::size_t m_mapSize = 0;
  std::int32_t m_row = 0;
  std::int32_t m_width = 0;
  std::int32_t m_height = 0;
  std::int32_t m_depth = 24;
  std::int32_t m_lidGray = 0;
  std::int64_t m_differenceSum = 0;
  char* m_fileName = nullptr;
  void* m_view = nullptr;
  const unsigned char* m_pixels = nullptr;
  const unsigned char* m_refRow = nullptr;
  std::int32_t m_feederScan = 0;
  std::int32_t m_feederType0 = 0;
  std::int32_t m_resolution = 0;
  std::int32_t m_widthExcess = 0;
  char m_model[128] = {};
  char m_model2[128] = {};
  std::int64_t m_refStride = 0;
};

// 0..255 samples to hue (0 to 1), saturation and brightness (0 to 1).
void rgbtohsb(float r, float g, float b, float& hue, float& saturation, float& brightness);
