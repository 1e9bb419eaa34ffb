// Software dust and scratch removal over a whole image.
//
// The first line request reads the whole input, ends the input chain, and
// runs the two passes once: detection marks defect pixels in a byte map
// (a pixel clearly brighter than the exact median of its window on prints,
// darker on transparencies, whose neighbourhood the median has flattened),
// drops marks that crowd too densely, and for the larger kernels grows and
// re-classifies them; reconstruction replaces every marked pixel from its
// unmarked neighbours along the local edge direction. Later requests copy
// the repaired lines out.
//
// Lines are 16-bit samples, three (red, green, blue) or one per pixel; any
// other input, or a film handled by the infrared stage, passes through.
#pragma once

#include <cstdint>

#include "VarnixExpress/transform/Tbuffer.h"
#include "VarnixExpress/transform/Transform.h"
#include "VarnixExpress/transform/TransformMap.h"

struct _DUSTNSCRATCH_COEFFS;
class Ttonemap;

class Tdustnscratch : public TransformSW {
 public:
  // Defect map values.
  static constexpr unsigned char kClean = 0;
  static constexpr unsigned char kDefect = 17;
  static constexpr unsigned char kRepaired = 20;
  static constexpr unsigned char kExtension = 50;

  Tdustnscratch(cCollaborationDictionary* dict, int imageIndex);
  ~Tdustnscratch() override;

  int setDefaults(IM_PIPELINE_TASK task) override;
  int postInit() override;
  int getImage(int* lines, Tbuffer* out) override;
  int term() override;

  int firstGetImage(int* lines, Tbuffer* out);
  int dustnscratch(unsigned short* out, int* lines);

  // ---- detection ----
  // Working parameters from the coefficient table and the level; 2 for a
  // missing or empty table.
  int deriveParameters();
  int detect();
  int computeLuminance();
  int applyMedianFilter();
  int computeCandidatePixels(Tbuffer* luminance, Tbuffer* median);
  static double localStd(unsigned short* plane, int radius, int y, int x, int width);
  void cleanMapEdge(int height, int width, int margin);
  void removeDenseDetect(int height, int width, int radius);
  void extendDefMapClassify(Tbuffer* luminance, int height, int width, int radius, int extension);
  int markCandidatePixels();

  // ---- reconstruction ----
  int reconstruct();
  int directionalReconstruct(int height, int width, int radius, unsigned short* source, unsigned short* destination);
  // The repaired value of one pixel into result[0..2] (a grey image uses the
  // first).
  void directionalLocalRecons(unsigned short* image, int radius, int y, int x, int width, unsigned short* result);
  double diffWeight(double magnitude) const;

  // ---- debug output ----
  using Transform::DebugCheck;
  // Whether the named dump ("dns_src", "dns_dst", ...) is wanted.
  bool DebugCheck(char const* name);

  // The height of the image in work (the planned height, or the lines the
  // input delivered when it ended early) and its width.
  int imageHeight() const { return m_height; }
  int imageWidth() const { return m_inMap.m_width; }

  // Members, in their fixed order.
  Tbuffer* m_wholeImage;  // owned, on the input map
  Tbuffer* m_strip;       // owned, on the input map
  Tbuffer* m_medPlane;    // owned, on the gray map
  Tbuffer* m_debugImage;  // owned, on the debug map; only with the debug folder
  Tbuffer* m_lumPlane;    // owned, on the gray map
  TransformMap m_grayMap;
  TransformMap m_debugMap;
  std::int32_t m_kernelSize;
  bool m_transparency;
  std::int16_t m_earlyTermResult;
  std::int16_t m_readError;
  unsigned char* m_defectMap;  // owned, W x H
  double m_grayDiffThresh;
  double m_grayStep;
  double m_contrastFactor;
  double m_volumeThresh;
  std::int32_t m_level;
  bool m_wholeImageRead;
  bool m_enabled;
  std::int32_t m_coeffCount;
  const _DUSTNSCRATCH_COEFFS* m_coeffs;  // not owned
  Ttonemap* m_gammaMap;                  // owned
  std::int32_t m_imageIndex;

  // Beside the fixed members: the image height in work, whether the input
  // chain has been ended, the effective resolution and the entry's t1.
  std::int32_t m_height;
  bool m_inputEnded;
  std::int32_t m_effectiveResolution;
  std::uint32_t m_t1;

 private:
  void logPhase(const char* phase);
  // Writes a whole plane or image as a dump; 0 or 21.
  int dumpImage(const char* kind, Tbuffer* image, TransformMap* map, const char* logLine);
  void freeWhole();
  int deliverDst(int* lines, unsigned char* data);
  DebugDump m_dnsDst{nullptr, {}, 0, 0};
};
