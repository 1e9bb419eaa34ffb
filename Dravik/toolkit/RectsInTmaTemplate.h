// Frames in the large-format template: the bed is cut into horizontal bands
// (from a row profile of the brightness map, or from the layout hints), each
// band into frames from its column profile; frames big enough and holding
// enough detail are snapped to their edges.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Dravik/config/DataCollab.h"
#include "Dravik/toolkit/AnalysisAlloc.h"
#include "VarnixExpress/foundation/WinTypes.h"

class cFindRectsInTmaTemplate : public cDataCollab {
 public:
  cFindRectsInTmaTemplate();
  ~cFindRectsInTmaTemplate();
  cFindRectsInTmaTemplate(const cFindRectsInTmaTemplate&) = delete;
  cFindRectsInTmaTemplate& operator=(const cFindRectsInTmaTemplate&) = delete;

  // Appends the frames found to `rects` and sets `count` to their number;
  // returns 0 always (the caller judges by the count).
  int FindRects(unsigned char* image, int width, int height, int& count, std::vector<tagRECT>& rects);

 private:
  friend class TmaTemplateProbe;
  enum profileAxis { kColumns = 0, kRows = 1 };

  bool gray2rgb();
  void threshold_data(int threshold);
  void generate_entropy_map();
  void do_projection_profile(tagRECT r, profileAxis axis);
  static void smooth_array(unsigned int* values, int n, int window);
  void create_superRegions();
  void create_superRegionsFromHints();
  void create_final_regions(tagRECT band);
  void create_final_regions_from_hints(tagRECT hint);
  void create_final_negatives_regions(tagRECT band);
  void create_final_negatives_regions_from_hints(tagRECT hint);
  int get_median_for_vert_line(int top, int bottom, int x) const;
  // Size and content tests of a candidate frame.
  void AcceptFrame(tagRECT frame, bool sizeTest);
  bool HasContent(tagRECT frame) const;
  void LoadHints();

  std::uint16_t m_depth;
  std::uint16_t m_resolution;
  std::uint16_t m_width = 0;
  std::uint16_t m_height = 0;
  unsigned char* m_image = nullptr;
  AnalysisBuffer<unsigned char> m_brightness;
  AnalysisBuffer<unsigned char> m_content;
  std::int32_t m_pixelCount = 0;
  std::int32_t m_ownsImage = 0;
  AnalysisBuffer<unsigned char> m_ownedImage;
  std::vector<unsigned int> m_rowProfile;
  std::vector<unsigned int> m_columnProfile;
  std::vector<tagRECT> m_superRegions;
  std::vector<tagRECT> m_finalRegions;
  std::vector<std::pair<int, tagRECT>> m_hints;
  std::int32_t m_negatives = 0;
};
