// The sequencer that finds the images (regions) on a scan-bed capture: the
// whole capture is pulled in one strip through the pipe's page-analysis
// chain into a page-analysis stage, which then runs the analysis and is
// asked for the regions. Each region's rectangle is turned to 300 dpi. The
// result goes to CM_FOUND_IMAGES (owned by the scanner model from then on)
// and CM_IMAGES_FOUND is posted.
#pragma once

#include <cstdint>
#include <vector>

#include "Dravik/finder/PageAnalysis.h"
#include "VarnixExpress/sequencer/TpipeSequencer.h"
#include "VarnixExpress/transform/Transform.h"

// One region found on the page, expressed at 300 dpi.
struct CImageFindInfo {
  std::int32_t rect[4] = {0, 0, 0, 0};  // top, left, bottom, right
  double skewAngle = 0.0;
  std::int32_t imageType = 0;
  std::int32_t orientation = 0;
  std::int32_t blankPageStatus = 0;
  std::int32_t zoneType = -1;  // the analysis' kind of zone; -1 unknown
  std::int32_t pageOrientation = -1;  // degrees the analysis decided for the page (0 or 90); -1 none
  std::int32_t filmBase = 0;  // the film base measured beside the region (CM_FILM_BASE); 0 none
};

struct CImageFindInfoArray {
  std::vector<CImageFindInfo> records;
  int count() const { return static_cast<int>(records.size()); }
};

class TDravikSequencer : public TpipeSequencer {
 public:
  TDravikSequencer(cCollaborationDictionary* dict, int imageId, Tpipe* pipe, IM_RESLEVEL level);
  ~TDravikSequencer() override;
  int buildPipe() override;
  int preInit() override;
  int postTerm(short reason) override;

  cCollaborationDictionary* m_dict;
  TpageAnalysis* m_analysis = nullptr;  // owned
  Transform* m_source = nullptr;        // owned
};
