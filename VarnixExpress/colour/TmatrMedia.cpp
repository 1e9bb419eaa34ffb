/*
 * Builds the working colour matrix of the slide and print stages from matrices published by the
 * device. A matrix message stores its payload and then calls buildMatrixTables, which picks by
 * channel mode between the media matrix with saturation, a grey mix and the fixed picks of the
 * base class. The slide stage holds a second pair of matrices for Kodachrome and chooses between
 * the pairs by a flag read in setDefaults. Both stages pass the dark-values switch to
 * TakeDarkValuesFix.
 */
#include "VarnixExpress/colour/TmatrMedia.h"

namespace {

std::int32_t low32(CoValue v) { return static_cast<std::int32_t>(v); }

const double* doubles(CoValue v) { return reinterpret_cast<const double*>(v); }

// Loads six off-diagonal coefficients; the diagonal is left alone.
void loadOffDiagonals(Tmatrix& t, const double* six) {
  // The two tables are read side by side: coefficient 3 goes to row 1, column 2.
  static const short kRow[6] = {0, 0, 1, 1, 2, 2};
  static const short kCol[6] = {1, 2, 0, 2, 0, 1};
  for (int k = 0; k < 6; ++k) t.mat(kRow[k], kCol[k], six[k]);
}

}  // namespace

void TakeDarkValuesFix(TmatrixMult& stage, std::uint8_t& stored, bool on) {
  const std::uint8_t v = on ? 1 : 0;
  if (v == stored) return;
  stored = v;
  if (stored) {
    // Centre and width of 0 put the top of the knee at 0, which processPixels takes as no knee.
    stage.m_kneeCentre = 0;
    stage.m_kneeWidth = 0;
  } else {
    stage.m_kneeCentre = low32(stage.CoGetValue(CM_DARK_TUNING_COEFF_3));
    stage.m_kneeWidth = low32(stage.CoGetValue(CM_DARK_TUNING_COEFF_4));
  }
  stage.m_darkFix = stored;
  stage.m_pastelPending = 1;
}

// ---------------------------------------------------------------------------
// TmatrSlide

TmatrSlide::TmatrSlide(cCollaborationDictionary* dict, int imageId)
    : TmatrixSW(dict, imageId), m_darkValuesFix(0), m_kodachrome(0) {
  WhoAmI("TmatrSlide");
  // Six off-diagonals of 0 mean no log correction; preInit then switches the log step off.
  m_slideLog.zero();
  m_kodachromeLog.zero();
  m_saturationMatrix.identity();
  buildMatrixTables();
  // Immediate updates: the stage starts with the device's current values.
  CoSubscribeAndUpdate(CM_SLIDE_MATRIX_1);
  CoSubscribeAndUpdate(CM_SLIDE_MATRIX_3);
  CoSubscribeAndUpdate(CM_SLIDE_MATRIX_2);
  CoSubscribeAndUpdate(CM_SLIDE_MATRIX_4);
  CoSubscribeAndUpdate(CM_SLIDE_MATRIX_5);
  CoSubscribeAndUpdate(CM_SLIDE_MATRIX_6);
  CoSubscribeAndUpdate(CM_DARK_VALUES_FIX_ENABLE);
}

TmatrSlide::~TmatrSlide() {
  static const COLLAB_MSG kAll[] = {CM_SLIDE_MATRIX_1, CM_SLIDE_MATRIX_3, CM_SLIDE_MATRIX_2,        CM_SLIDE_MATRIX_4,
                                    CM_SLIDE_MATRIX_5, CM_SLIDE_MATRIX_6, CM_DARK_VALUES_FIX_ENABLE};
  for (COLLAB_MSG m : kAll) CoCancelSubscription(m);
}

void TmatrSlide::CoReceiveMessage(COLLAB_MSG m) {
  switch (m) {
    case CM_SLIDE_MATRIX_1:
    case CM_SLIDE_MATRIX_3: {
      const double* p = doubles(CoGetValue(m));
      // Leaves the matrix received earlier in force and skips the rebuild.
      if (!p) return;
      Tmatrix t(p);
      // The normalising happens as the payload arrives, so the stored matrix reflects the negative
      // setting at that moment and not at the time of a later rebuild.
      if (CoGetValue(CM_NEGATIVE_RENDER) != 0) t.normalizeGains();
      (m == CM_SLIDE_MATRIX_1 ? m_slideMatrix : m_kodachromeMatrix) = t;
      break;
    }
    case CM_SLIDE_MATRIX_2:
    case CM_SLIDE_MATRIX_4: {
      const double* p = doubles(CoGetValue(m));
      if (!p) return;
      loadOffDiagonals(m == CM_SLIDE_MATRIX_2 ? m_slideLog : m_kodachromeLog, p);
      break;
    }
    case CM_SLIDE_MATRIX_5: m_kneeCentre = low32(CoGetValue(m)); break;
    case CM_SLIDE_MATRIX_6: m_kneeWidth = low32(CoGetValue(m)); break;
    // Returns without a rebuild, because the matrices do not depend on the fix; the knee and the
    // pastel flag are read directly when pixels are processed.
    case CM_DARK_VALUES_FIX_ENABLE: TakeDarkValuesFix(*this, m_darkValuesFix, CoGetValue(m) != 0); return;
    default: return;
  }
  buildMatrixTables();
}

void TmatrSlide::CoReceiveMessage(COLLAB_MSG m, int index) {
  switch (m) {
    case CM_SLIDE_MATRIX_1:
    case CM_SLIDE_MATRIX_2:
    case CM_SLIDE_MATRIX_3:
    case CM_SLIDE_MATRIX_4:
    case CM_SLIDE_MATRIX_5:
    case CM_SLIDE_MATRIX_6:
    case CM_DARK_VALUES_FIX_ENABLE:
      // Device values are global; a plain subscription also hears indexed posts.
      CoReceiveMessage(m);
      return;
    default: TmatrixSW::CoReceiveMessage(m, index); return;
  }
}

int TmatrSlide::setDefaults(IM_PIPELINE_TASK task) {
  const int r = TmatrixSW::setDefaults(task);
  if (r != 0) return r;
  m_kodachrome = CoGetValue(CM_KODACHROME_ENABLE, m_imageId) != 0 ? 1 : 0;
  // The base's setDefaults has already called this method, but with the previous Kodachrome
  // choice, so the tables have to be built a second time.
  buildMatrixTables();
  return 0;
}

void TmatrSlide::buildMatrixTables() {
  switch (m_channelMode) {
    case 0: {
      Tmatrix working = m_kodachrome ? m_kodachromeMatrix : m_slideMatrix;
      // The log matrix is chosen in this mode alone; the other modes keep the one last set.
      m_logMatrix = m_kodachrome ? m_kodachromeLog : m_slideLog;
      // Saturation goes into the local matrix. Multiplying it into the stored media matrix would
      // apply it once more at each rebuild.
      working *= m_saturationMatrix;  // saturation . media matrix
      m_matrix = working;
      break;
    }
    // The weights add up to 1, so a neutral pixel keeps its level.
    case 1: m_matrix = rows(0.3, 0.59, 0.11); break;
    // For a mode outside 2 to 5 channelPick writes nothing and the matrix stays as it was.
    default: channelPick(m_channelMode, m_matrix); break;
  }
  // The new matrix has not been handed to the scanner, so until the next delegation the software
  // has to apply it.
  m_delegated = 0;
}

// ---------------------------------------------------------------------------
// TmatrPrint

TmatrPrint::TmatrPrint(cCollaborationDictionary* dict, int imageId)
    : TmatrixSW(dict, imageId), m_grayMatrix(rows(0.3, 0.59, 0.11)), m_darkValuesFix(0) {
  WhoAmI("TmatrPrint");
  // No log correction until the device publishes some.
  m_logMatrix.zero();
  CoSubscribeAndUpdate(CM_PRINT_MATRIX_1);
  CoSubscribeAndUpdate(CM_PRINT_MATRIX_2);
  CoSubscribeAndUpdate(CM_DARK_TUNING_COEFF_3);
  CoSubscribeAndUpdate(CM_DARK_TUNING_COEFF_4);
  CoSubscribeAndUpdate(CM_PRINT_MATRIX_3);
  CoSubscribeAndUpdate(CM_DARK_VALUES_FIX_ENABLE);
  // Comes after the dark-values message, so that mode 1 can clear the m_darkFix which that message
  // may just have set.
  CoSubscribeAndUpdate(CM_PIPELINE_MODE);
}

TmatrPrint::~TmatrPrint() {
  static const COLLAB_MSG kAll[] = {CM_PRINT_MATRIX_1, CM_PRINT_MATRIX_2,         CM_DARK_TUNING_COEFF_3,
                                    CM_DARK_TUNING_COEFF_4, CM_PRINT_MATRIX_3, CM_DARK_VALUES_FIX_ENABLE,
                                    CM_PIPELINE_MODE};
  for (COLLAB_MSG m : kAll) CoCancelSubscription(m);
}

void TmatrPrint::CoReceiveMessage(COLLAB_MSG m) {
  switch (m) {
    case CM_PRINT_MATRIX_1: {
      const double* p = doubles(CoGetValue(m));
      if (!p) return;
      m_printMatrix.mat(p);
      break;
    }
    case CM_PRINT_MATRIX_2: {
      const double* p = doubles(CoGetValue(m));
      if (!p) return;
      loadOffDiagonals(m_logMatrix, p);
      break;
    }
    case CM_PRINT_MATRIX_3: {
      const double* p = doubles(CoGetValue(m));
      if (!p) return;
      // One set of three weights fills all three rows, which makes the three output channels
      // equal.
      m_grayMatrix = rows(p[0], p[1], p[2]);
      break;
    }
    // No rebuild is needed: processPixels works out the knee from these fields for each strip.
    case CM_DARK_TUNING_COEFF_3: m_kneeCentre = low32(CoGetValue(m)); return;
    case CM_DARK_TUNING_COEFF_4: m_kneeWidth = low32(CoGetValue(m)); return;
    case CM_DARK_VALUES_FIX_ENABLE: TakeDarkValuesFix(*this, m_darkValuesFix, CoGetValue(m) != 0); return;
    case CM_PIPELINE_MODE:
      // Documents take no pastel map; the knee stays as it is.
      if (low32(CoGetValue(m)) == 1) m_darkFix = 0;
      return;
    default: return;
  }
  buildMatrixTables();
}

void TmatrPrint::CoReceiveMessage(COLLAB_MSG m, int index) {
  // The index is dropped for device-wide values. Other messages, such as the saturation reset of
  // one image, need theirs and go to the base with it.
  switch (m) {
    case CM_PRINT_MATRIX_1:
    case CM_PRINT_MATRIX_2:
    case CM_PRINT_MATRIX_3:
    case CM_DARK_TUNING_COEFF_3:
    case CM_DARK_TUNING_COEFF_4:
    case CM_DARK_VALUES_FIX_ENABLE:
    case CM_PIPELINE_MODE: CoReceiveMessage(m); return;
    default: TmatrixSW::CoReceiveMessage(m, index); return;
  }
}

void TmatrPrint::buildMatrixTables() {
  switch (m_channelMode) {
    case 0: {
      Tmatrix working = m_printMatrix;
      working *= m_saturationMatrix;
      m_matrix = working;
      break;
    }
    // Uses the device's grey weights once they have arrived, and until then the mix set in the
    // constructor.
    case 1: m_matrix = m_grayMatrix; break;
    default: channelPick(m_channelMode, m_matrix); break;
  }
  m_delegated = 0;
}
