// Which holder lies in the transparency adapter: the slide template, the
// strip template, the large-format template, or slides or strips on lid
// media. CTMAFormat measures the analysis image at the places the model's
// identification records name (slot 37) and gives the template type:
//   0 none recognised, 1 slide template, 2 strip template, 3 large-format
//   template, 4 lid media with mounted slides, 5 lid media with film strips.
// All work is done in the constructor; the caller then reads templateType().
#pragma once

#include <cstdint>
#include <vector>

#include "Dravik/config/AnalysisLog.h"
#include "Dravik/config/ConfigFile.h"
#include "Dravik/config/DataCollab.h"
#include "VarnixExpress/foundation/WinTypes.h"

// The hole part of an 'H' record: class, count, x, y, width, height (inches),
// and the seventh field, not read.
struct SIDHole {
  std::int32_t holeClass;
  std::int32_t count;
  float x;
  float y;
  float width;
  float height;
  std::int32_t unused;
};

// One measured hole area, in analysis pixels.
struct AreaStruct {
  std::int32_t x;
  std::int32_t y;
  std::int32_t width;
  std::int32_t height;
  std::int32_t holeClass;
  std::int32_t strength;
  std::int32_t peakX;
  std::int32_t peakY;
};

class CTMAFormat : public cDataCollab {
 public:
  static constexpr int kMaxAreas = 10;

  CTMAFormat(unsigned char* image, int width, int height, int stride);
  ~CTMAFormat();
  CTMAFormat(const CTMAFormat&) = delete;
  CTMAFormat& operator=(const CTMAFormat&) = delete;

  std::int32_t templateType() const { return m_templateType; }

  // The origin pair published in slot 43 for the slide finder.
  struct Origin {
    std::int32_t x;
    std::int32_t y;
  };

 private:
  friend class TMAFormatProbe;

  void IdentifyTemplateFromHoles();
  void IdentifyTemplateFromFeatures();
  void IdentifyTemplateFromCodeBox();
  void IdentifyLidMedia();

  // Adds the areas of one hole strip (at most kMaxAreas in all); areas that
  // lie wholly outside the image are skipped with a log line.
  void LoadArea(AreaStruct* areas, int* count, SIDHole hole);
  void EvaluateArea(AreaStruct& area);
  // A bright peak in a gray profile, with a hysteresis of 10 gray levels.
  static void FindPeak(const int* profile, int n, int* centre, int* strength, int* falls);

  // The record rectangle in pixels, clipped to the image; false (with a log
  // line) when nothing of it is left.
  bool PixelRect(float x, float y, float w, float h, const char* what, tagRECT* out) const;
  int Gray(int x, int y) const;

  unsigned char* m_image;
  std::int32_t m_width;
  std::int32_t m_height;
  std::int32_t m_stride;
  std::int32_t m_templateType;
  Origin m_origin;
  DebugLog m_templateLog;
  int m_resolution;
  const std::vector<STMAIDDescr>* m_records;
};
