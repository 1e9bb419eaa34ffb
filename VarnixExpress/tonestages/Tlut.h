// The lookup-table stage: pushes 16-bit samples through tone maps.
//
// Tlut is the base of every tone stage. Subclasses create its maps (in their
// constructors or preInit) and choose how they are applied:
//   mode 1  the composite map on every sample;
//   mode 3  the red, green and blue maps on the first three samples of each
//           pixel (single-sample images take the composite map);
//   mode 4  the channel maps and then the composite map.
// Before a scan the stage can fold its maps into the scanner's tone tables;
// the scanner then does the work and the stage passes its lines through for
// that run. Single pixels and palette animation tables go through the same
// curves. A missing map makes the loops do nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "VarnixExpress/tone/Ttonemap.h"
#include "VarnixExpress/transform/PixelRecords.h"
#include "device/control/ScanControl.h"
#include "VarnixExpress/transform/Transform.h"

// Engine error codes answered by the tone stages.
enum : int {
  kToneOk = 0,
  kToneNoMemory = 2,
  kToneBadArgument = 22,
};

class Tlut : public TransformSW {
 public:
  explicit Tlut(cCollaborationDictionary* dict);
  ~Tlut() override;

  // Folding answers: 1 = this block cannot take the stage (offer the next
  // block), 2 = done with this stage for this block, 3 = the stage stays in
  // software (stop folding).
  int delegateToHW(TscanControl* control) override;
  // 3 when the block carries no tone map; mode 1 composes the composite map
  // onto it; 2 otherwise. The active flag is left alone.
  int compressionSpecs(TcompressionControl* control) override;
  int getPixel(Tpixel& pixel) override;
  int getAnimTable(Tpalette** table) override;
  int putAnimTable(Tpalette* table) override;
  int preInit() override;
  int postInit() override;
  // Converts the lines just pulled; 22 for a mode other than 1, 3 and 4.
  int postGetImage(int* lines, Tbuffer* buffer) override;
  int postTerm() override;

  // The conversion loops over the first `lines` lines of the buffer.
  void doLut1(Tbuffer* buffer, int lines);
  void doLut3(Tbuffer* buffer, int lines);
  void doLut4(Tbuffer* buffer, int lines);

  // Range conversions: the integer form rounds trunc(y + 0.499) whatever the
  // sign; the double form is unrounded.
  static int convRange(int x, int lo, int hi, int outLo, int outHi);
  static double fConvRange(double x, double lo, double hi, double outLo, double outHi);

  // Members, in their fixed order; subclasses create and replace the maps.
  Ttonemap* m_redMap;        // owned
  Ttonemap* m_greenMap;      // owned
  Ttonemap* m_blueMap;       // owned
  Ttonemap* m_compositeMap;  // owned
  std::int16_t m_mode;

 protected:
  // Maps the pixel's three result samples as getPixel does, without its
  // bypass test.
  void mapPixel(Tpixel& pixel);
  // The number of whole 16-bit samples in the first `lines` lines, limited
  // to what the buffer holds; 0 without data.
  std::size_t sampleCount(const Tbuffer* buffer, int lines) const;
  // A map the loops may index with any 16-bit value.
  static bool fullMap(const Ttonemap* map) { return map && map->map() && map->size() >= 65536; }
  // A new 65536-entry identity map (formula 1), or null without memory.
  static Ttonemap* newFullMap();
  // Deletes a map made by newFullMap (null is fine).
  static void deleteMap(Ttonemap* map);
};
