// The sharpness measuring stage of the photo pipe. In the image-analysis pipe
// of an image with automatic sharpening on, it hands every line on unchanged
// and feeds it to two measures (samples 1 and 8 pixels apart); after the last
// line it publishes one sharpness value per resolution level through
// CM_SHARPNESS_MEASUREMENT, from which the automatic sharpening takes its
// strength.
//
// The message carries the address of the stage's four-entry array. The
// image record, which publishes the message, copies the four values when they
// are put, and readers copy them when they read; nobody keeps the address,
// so the array need not outlive the stage.
#pragma once

#include <cstdint>

#include "VarnixExpress/sharpen/SharpMeasure.h"
#include "VarnixExpress/transform/Transform.h"

class TsharpMeasure : public TransformSW {
 public:
  static constexpr int kLevels = 4;  // thumbnail, screen, full, high

  TsharpMeasure(cCollaborationDictionary* dict, int imageIndex);
  ~TsharpMeasure() override;

  // Measures in the image-analysis task only, when the image asks for
  // automatic sharpening.
  int setDefaults(IM_PIPELINE_TASK task) override;
  int postInit() override;
  int getImage(int* lines, Tbuffer* out) override;
  // Ends the measures, stores and publishes the value of the level.
  int term() override;

  // The rule that turns the two measures into one value.
  static float combine(const sharpMeasure& a, const sharpMeasure& b);

  float m_sharpness[kLevels];
  float m_measured;
  std::int32_t m_imageIndex;
  std::int16_t m_error;
  std::uint8_t m_measuringOn;
  float m_fudgeFactor;
  sharpMeasure m_measureA;
  sharpMeasure m_measureB;
};
