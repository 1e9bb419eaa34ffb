// Staggered-sensor correction: a one-line horizontal filter that evens out
// the column-to-column pattern a scanner with two or four staggered sensor
// rows leaves at its highest resolutions.
//
// The scanner's geometry stage publishes the filter mode per image on
// CM_HIRES_FILTER_MODE: 0 none, 1 two sensors (5 taps), 2 four sensors
// (9 taps). Each line is filtered on its own; lines above and below are
// never used. Only 16-bit working lines are filtered, 1-bit images and
// every other layout pass through.
#pragma once

#include <cstdint>

#include "VarnixExpress/transform/Transform.h"

class TconvFor2400 : public TransformSW {
 public:
  TconvFor2400(cCollaborationDictionary* dict, int imageIndex);
  ~TconvFor2400() override;

  int setDefaults(IM_PIPELINE_TASK task) override;
  int postInit() override;
  int postTerm() override;
  int getImage(int* lines, Tbuffer* buffer) override;

  // Writes one output line from one input line of the input map's layout.
  int processLine(unsigned short* out, unsigned short* in);

  // The filters, for `width` pixels of `samples` samples each. Lines too
  // narrow for the kernel's borders are copied.
  static void convGray2CCD(unsigned short* out, const unsigned short* in, int width, int samples);
  static void convColor2CCD(unsigned short* out, const unsigned short* in, int width, int samples);
  static void convGray4CCD(unsigned short* out, const unsigned short* in, int width, int samples);
  static void convColor4CCD(unsigned short* out, const unsigned short* in, int width, int samples);

  int mode() const { return m_mode; }
  void mode(int m) { m_mode = m; }
  int imageIndex() const { return m_imageIndex; }

  // Fields, in their fixed order.
  Tbuffer* m_lineBuffer;  // owned; one line on the input map
  std::int32_t m_imageIndex;
  std::int32_t m_mode;
};
