// The colour-matrix stages of the slide and print paths (the document path
// uses the print one too). Both keep the colour matrices the device layer
// publishes from the scanner's calibration data and turn them, with the
// saturation matrix and the channel-mixing mode, into the matrix and log
// matrix the software matrix stage applies or hands to the scanner. They
// also choose the treatment of dark colours: the knee from the dark-tuning
// coefficients, or the pastel map when the dark-values fix is on.
//
// Matrix payloads on the bus are addresses of doubles: nine row-major for a
// matrix, six off-diagonals (0,1), (0,2), (1,0), (1,2), (2,0), (2,1) for log
// coefficients, three for the grey row. A null address is ignored.
#pragma once

#include <cstdint>

#include "VarnixExpress/colour/TmatrixMult.h"

class TmatrSlide : public TmatrixSW {
 public:
  TmatrSlide(cCollaborationDictionary* dict, int imageId);
  ~TmatrSlide() override;

  void CoReceiveMessage(COLLAB_MSG m) override;
  void CoReceiveMessage(COLLAB_MSG m, int index) override;
  // The base's defaults, then the image's Kodachrome setting.
  int setDefaults(IM_PIPELINE_TASK task) override;
  void buildMatrixTables() override;

  // Members, in their fixed order.
  Tmatrix m_slideMatrix;
  Tmatrix m_slideLog;
  Tmatrix m_kodachromeMatrix;
  Tmatrix m_kodachromeLog;
  std::uint8_t m_darkValuesFix;
  std::uint8_t m_kodachrome;
};

class TmatrPrint : public TmatrixSW {
 public:
  TmatrPrint(cCollaborationDictionary* dict, int imageId);
  ~TmatrPrint() override;

  void CoReceiveMessage(COLLAB_MSG m) override;
  void CoReceiveMessage(COLLAB_MSG m, int index) override;
  void buildMatrixTables() override;

  // Members, in their fixed order.
  Tmatrix m_printMatrix;
  Tmatrix m_grayMatrix;
  std::uint8_t m_darkValuesFix;
};

// The dark-values fix message as both stages take it: a change of the value
// flips the stored flag; on, the knee is switched off (the pastel map takes
// over); off, the knee is read again from the dark-tuning coefficients 3 and
// 4. The software stage's dark-fix flag follows, and the pastel map is
// rebuilt at the next run. A repeated value changes nothing.
void TakeDarkValuesFix(TmatrixMult& stage, std::uint8_t& stored, bool on);
