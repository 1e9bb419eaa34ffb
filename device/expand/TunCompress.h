// Expansion of tonally compressed device data: the first software stage
// behind the scanner. The scanner can deliver 8-bit samples compressed by
// its own tone table (image types 6, 7 and 19: RGB, BGR and gray, gamma-
// coded). During the scanner source's delegation of control blocks this
// stage negotiates, with the stages downstream of it, the curve the scanner
// applies (TcompressionControl), hands that curve to the scanner's LUT block,
// and then expands the delivered samples to 16 bits through its inverse.
#pragma once

#include <cstdint>

#include "VarnixExpress/conv16/Tconv16.h"
#include "VarnixExpress/tone/Ttonemap.h"
#include "device/control/ScanControl.h"

// The control block of the negotiation is TcompressionControl (with the other
// scan control blocks in device/control/ScanControl.h): every software stage
// downstream of the expansion is asked Transform::compressionSpecs with it.
// A stage that applies a curve composes it into the block's tone map, a stage
// that produces gray turns the colour types 6 and 7 into 19, and a stage that
// needs the device data without tonal compression sets the uncompressed
// request.
class TunCompress : public Tconv16 {
 public:
  TunCompress(cCollaborationDictionary* dict, int imageId);
  ~TunCompress() override;

  int getImage(int* lines, Tbuffer* out) override;
  int delegateToHW(TscanControl* control) override;
  int preInit() override;
  int postInit() override;
  int postTerm() override;

  TcompressionControl* compressionControl() const { return m_compression; }
  // The expansion map (the inverse of the negotiated curve).
  const Ttonemap* expansionMap() const { return m_inverseGamma; }

  // Gives a map a straight start: from the end of its run of 0 (rising map)
  // or 65535 (falling or flat map) entries to the first entry whose slope
  // from there is at most 4.0, the entries lie on a straight line. The limit
  // is that of the default curve gamma(2.2, 4.0).
  static void straightenStart(Ttonemap& map);

 protected:
  // Four 8-bit samples are delivered as three 16-bit samples.
  TransformMap outputLayout(const TransformMap& in) override;

 private:
  TcompressionControl* m_compression;  // owned; null when memory ran out
};
