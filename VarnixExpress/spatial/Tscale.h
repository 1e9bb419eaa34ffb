// The combined scaling stage: works out the target rectangle from the scale
// settings (crop rectangle, target size or target resolution), reduces the
// image by power-of-two factors with box averaging, and hands its bicubic
// partners (placed after it in the chain) the target width and height for
// the rest of the way.
#pragma once

#include <cstdint>

#include "VarnixExpress/spatial/TscaleBC.h"
#include "VarnixExpress/transform/TrectBase.h"
#include "VarnixExpress/transform/Transform.h"

class Tscale : public TransformSW {
 public:
  Tscale(cCollaborationDictionary* dict, TscaleBCX* horizontal, TscaleBCY* vertical);
  ~Tscale() override;

  // Settings, given by the chain's owner before init.
  void cropRect(TrectBase const& r) {
    m_crop = r;
    m_cropOn = 1;
  }
  void targetSize(int width, int height) {
    m_targetWidth = width;
    m_targetHeight = height;
    m_sizeOn = 1;
  }
  void targetResolution(int dpi) {
    m_targetRes = static_cast<std::int16_t>(dpi < -32768 ? -32768 : (dpi > 32767 ? 32767 : dpi));
    m_resOn = 1;
  }
  // Rows and columns of unequal resolutions both scaled to `dpi` (at most
  // the finer of the two); square pixels pass unchanged. Replaces the
  // other targets.
  void squarePixels(int dpi) { m_squareRes = dpi > 0 ? dpi : 0; }
  void allowEnlargement(bool on) { m_allowEnlarge = on ? 1 : 0; }
  void allowBoxReduction(bool on) { m_allowBox = on ? 1 : 0; }
  void fourthFlag(bool on) { m_fourthFlag = on ? 1 : 0; }
  // 4 takes the input's level.
  void resolutionLevel(IM_RESLEVEL level) { m_resLevel = level; }

  // Clears the crop, size, resolution, squaring and fourth flags, keeps the
  // task and resets both partners.
  int setDefaults(IM_PIPELINE_TASK task) override;
  int init() override;
  int getImage(int* lines, Tbuffer* out) override;
  int preTerm() override;
  int postTerm() override;

  int boxFactorX() const { return m_fx; }
  int boxFactorY() const { return m_fy; }
  const TrectBase& targetRect() const { return m_target; }

  TscaleBCX* m_horizontal;  // not owned
  TscaleBCY* m_vertical;    // not owned
  IM_PIPELINE_TASK m_task;
  TrectBase m_crop;
  std::uint8_t m_cropOn;
  std::int32_t m_targetWidth;
  std::int32_t m_targetHeight;
  std::uint8_t m_sizeOn;
  std::int16_t m_targetRes;
  std::uint8_t m_resOn;
  std::uint8_t m_allowEnlarge;
  std::uint8_t m_allowBox;
  std::uint8_t m_fourthFlag;
  std::int16_t m_fx;
  std::int16_t m_fy;
  std::int16_t m_shiftX;
  std::int16_t m_shiftY;
  Tbuffer* m_lineBuffer;     // owned, on the input map
  std::uint32_t* m_columns;  // owned: width x channels sums
  std::int32_t m_delivered;
  std::int32_t m_consumed;
  IM_RESLEVEL m_resLevel;
  std::uint8_t m_drained;
  int m_squareRes = 0;

 private:
  int initBody();
  void freeWork();
  TrectBase m_target;
};
