// Retinex shadow lightening in two pipe runs.
//
// In the retinex pipe (tasks 4 and 5) every line becomes a logarithmic
// lightness line of the whole-image plane R; when the pipe ends, a
// multi-scale ratio-product-reset iteration gives a lightness estimate P,
// and the mask max(0, P - R) goes to the image record's file-backed retinex
// buffer. Later render, analysis and scan pipes (tasks 0 to 2) read the mask
// line by line and add it, scaled by the user's strength, to every channel
// in the logarithmic domain. Format and geometry conversions (task 3) leave
// the lines alone.
#pragma once

#include <cstdint>

#include "VarnixExpress/transform/Tbuffer.h"
#include "VarnixExpress/transform/Transform.h"
#include "VarnixExpress/transform/TransformMap.h"

class TbufferBacked;
class TImageRecDest;

class Tretinex : public TransformSW {
 public:
  Tretinex(cCollaborationDictionary* dict, int imageIndex);
  ~Tretinex() override;

  int setDefaults(IM_PIPELINE_TASK task) override;
  int postInit() override;
  int postGetImage(int* lines, Tbuffer* buffer) override;
  int postTerm() override;

  // Clears the line count, flushes the mask store and frees the planes.
  void flush();

  // ---- internal steps, open for tests ----
  // Row (lines processed + i) of R from each delivered line.
  void formInputImage(int lines, Tbuffer* buffer);
  // Fills a plane with the white start value of the estimate.
  static void formWhiteImage(Tbuffer* plane, int height);
  void calculateRetinexPass(int width, int height, int dx, int dy);
  void copyRetinexImage(int height);
  void iterateRetinex(int width, int height);
  void calculateRetinexMask(int width, int height);

  // k ln x and exp(y / k), k = 65535 / ln 65535 (both map 65535 to 65535).
  static const std::uint16_t* loga16();
  static const std::uint16_t* antiloga16();

  // The estimate's start value.
  static constexpr std::uint16_t kWhiteStart = 63695;

  // Members, in their fixed order.
  std::int32_t m_linesProcessed;
  std::uint8_t m_on;
  IM_PIPELINE_TASK m_task;
  double m_strength;
  TbufferBacked* m_maskStore;  // not owned: the image record's cache
  Tbuffer* m_R;                // lightness image
  Tbuffer* m_N;                // new estimate
  Tbuffer* m_P;                // current estimate
  Tbuffer* m_M;                // mask
  TransformMap m_retinexMap;
  std::int32_t m_imageIndex;

 private:
  bool building() const { return m_task == IM_TASK_ANALYSIS_HIGHRES || m_task == IM_TASK_RETINEX; }
  TImageRecDest* destination();
  int applyMask(int lines, Tbuffer* buffer);
  void freePlanes();
};
