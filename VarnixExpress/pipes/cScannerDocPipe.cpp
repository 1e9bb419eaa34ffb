/*
 * Strings processing stages into chains for rendering, saving, analysing, capturing and converting
 * a document picture. The object owns a smoother, a print lineariser, an automatic levels stage
 * and a matrix, and sets them among stages inherited from the base. Render, save, analysis and
 * conversion chains start at m_head, the two capture chains at m_pSource, and a builder returns
 * null when its start is missing. Task defaults are applied once the chain is linked, and gamma,
 * scaling or geometry settings follow them. The builders share the same stage objects, so a later
 * build reuses stages that an earlier chain held.
 */
#include "VarnixExpress/pipes/cScannerDocPipe.h"

#include "VarnixExpress/colour/TlinearizePrint.h"
#include "VarnixExpress/colour/TmatrMedia.h"
#include "VarnixExpress/colour/Tnegative.h"
#include "VarnixExpress/correct/TselDarkProcessing.h"
#include "VarnixExpress/dust/Tdustnscratch.h"
#include "VarnixExpress/foundation/CString.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/geometry/TconvFor2400.h"
#include "VarnixExpress/geometry/Tmirror.h"
#include "VarnixExpress/geometry/Trotate90.h"
#include "VarnixExpress/geometry/TsmallAngleRotate.h"
#include "VarnixExpress/imagetype/Timtyp.h"
#include "VarnixExpress/irdust/ThwDustnScratchnSmooth.h"
#include "VarnixExpress/output/Tconv8.h"
#include "VarnixExpress/output/TpalDiffusion.h"
#include "VarnixExpress/output/Tthreshold.h"
#include "VarnixExpress/photo/TautoDocPrint.h"
#include "VarnixExpress/pipes/MediaPipeSupport.h"
#include "VarnixExpress/retinex/Tretinex.h"
#include "VarnixExpress/sharpen/Tautosharp.h"
#include "VarnixExpress/sharpen/TbiselSmooth5.h"
#include "VarnixExpress/sharpen/Tdescreen.h"
#include "VarnixExpress/sharpen/TsharpMap.h"
#include "VarnixExpress/sharpen/TsharpMeasure.h"
#include "VarnixExpress/sharpen/Tsmooth5.h"
#include "VarnixExpress/spatial/Tcrop.h"
#include "VarnixExpress/spatial/Tscale.h"
#include "VarnixExpress/spatial/TscaleBC.h"
#include "VarnixExpress/store/TImageRecDest.h"
#include "VarnixExpress/store/TimageSpool.h"
#include "VarnixExpress/tonestages/Tclip.h"
#include "VarnixExpress/tonestages/Tgamma.h"
#include "VarnixExpress/tonestages/ThistoTran.h"
#include "VarnixExpress/transform/TinpBuf.h"
#include "device/expand/TunCompress.h"

cScannerDocPipe::cScannerDocPipe(cCollaborationDictionary* dict, int id, unsigned char noTransforms)
    : cScannerPipe(dict, id, noTransforms) {
  // m_dict and m_id come from the base, whose constructor has already run. The stages are only
  // created here; a build method gives them their neighbours.
  m_smoother = new Tsmooth5(m_dict, m_id);
  m_lineariser = new TlinearizePrint(m_dict);
  m_levels = new TautoDocPrint(m_dict, m_id);
  m_matrix = new TmatrPrint(m_dict, m_id);
}

cScannerDocPipe::~cScannerDocPipe() { deleteDocTransforms(); }

void cScannerDocPipe::deleteDocTransforms() {
  // Links are undone while all four objects still exist. The pointers are nulled after the deletes
  // so that nothing dangling is left for the base destructor, which runs next.
  mediapipe::unlink({m_smoother, m_lineariser, m_levels, m_matrix});
  delete m_smoother;
  delete m_lineariser;
  delete m_levels;
  delete m_matrix;
  m_smoother = nullptr;
  m_lineariser = nullptr;
  m_levels = nullptr;
  m_matrix = nullptr;
}

// Call this after setTransformDefaults: when neither branch below applies, the gamma already in
// the stage is meant to stand.
void cScannerDocPipe::documentGamma(double other) {
  if (!m_gammaApplier) return;
  const auto type = imageValue(CM_IMAGE_TYPE);
  // Types 0 and 1 take 2.2 whatever the caller passes. With other = 1.8, type 1 ends at 2.2 and
  // type 2 at 1.8; with other = 0.0, type 2 is left untouched.
  if (type == 0 || type == 1)
    m_gammaApplier->putGamma(2.2);
  else if (other > 0.0)
    m_gammaApplier->putGamma(other);
}

Transform* cScannerDocPipe::buildThumbRenderPipe() {
  if (!m_head) return nullptr;
  Transform* tail = chain({m_head, m_lineariser, m_levels, m_matrix, m_imageType, m_gammaApplier, m_sharpMap,
                           m_threshold, m_inverter, m_outputConverter});
  setTransformDefaults(m_head, IM_TASK_RENDER);
  documentGamma(0.0);
  return tail;
}

// Leaves the m_head check and the choice of gamma to its callers. Descreening, levels and matrix
// come before the scalers, so they work at the head's resolution, while the sharpening map,
// histogram and threshold see the picture at its output size.
Transform* cScannerDocPipe::renderChain(Trect const& rect) {
  Transform* tail = chain({m_head, m_lineariser, m_descreen, m_levels, m_matrix, m_scaler, m_scaleY, m_scaleX,
                           m_imageType, m_gammaApplier, m_sharpMap, m_histogram, m_threshold, m_inverter,
                           m_outputConverter});
  setTransformDefaults(m_head, IM_TASK_RENDER);
  mediapipe::fitInto(*this, rect);
  return tail;
}

Transform* cScannerDocPipe::buildDocRenderPipe(Trect const& rect) {
  if (!m_head) return nullptr;
  Transform* tail = renderChain(rect);
  // This argument is the one difference from buildRenderPipe, and it matters only for image types
  // other than 0 and 1.
  documentGamma(1.8);
  return tail;
}

Transform* cScannerDocPipe::buildRenderPipe(Trect const& rect) {
  if (!m_head) return nullptr;
  Transform* tail = renderChain(rect);
  documentGamma(0.0);
  return tail;
}

Transform* cScannerDocPipe::buildReferenceRenderPipe(Trect const& rect) {
  if (!m_head) return nullptr;
  Transform* tail = renderChain(rect);
  documentGamma(0.0);
  return tail;
}

// Scales straight after linearisation and does without descreening, levels, matrix, sharpening map
// and histogram, so the remaining stages handle pixels already at output size.
Transform* cScannerDocPipe::buildRapidRenderPipe(Trect const& rect) {
  if (!m_head) return nullptr;
  Transform* tail = chain({m_head, m_lineariser, m_scaler, m_scaleY, m_scaleX, m_imageType, m_gammaApplier,
                           m_threshold, m_inverter, m_outputConverter});
  setTransformDefaults(m_head, IM_TASK_RENDER);
  mediapipe::fitInto(*this, rect);
  return tail;
}

// Unlike renderChain, this has no histogram and puts the input buffer just before the output
// converter. The scaling comes from the requested size and resolution instead of a rectangle.
Transform* cScannerDocPipe::buildSaveToFilePipe(Tpoint const& size, int resolution) {
  if (!m_head) return nullptr;
  Transform* tail = chain({m_head, m_lineariser, m_descreen, m_levels, m_matrix, m_scaler, m_scaleY, m_scaleX,
                           m_imageType, m_gammaApplier, m_sharpMap, m_threshold, m_inverter, m_inputBuffer,
                           m_outputConverter});
  setTransformDefaults(m_head, IM_TASK_RENDER);
  mediapipe::saveScaling(*this, size, resolution);
  return tail;
}

Transform* cScannerDocPipe::buildImageAnalysisPipe() {
  if (!m_head) return nullptr;
  Transform* tail = chain({m_head, m_lineariser, m_levels, m_matrix, m_imageType, m_gammaApplier, m_sharpMap,
                           m_threshold, m_outputConverter});
  // A head at HighRes level gets its own analysis task; any other level takes the ordinary one.
  setTransformDefaults(m_head, headLevel() == HighRes ? IM_TASK_ANALYSIS_HIGHRES : IM_TASK_ANALYSIS);
  mediapipe::raiseAutoRequests(*this, m_levels);
  return tail;
}

// The scalers stand before the destination, so the stored picture is already smoothed and scaled.
Transform* cScannerDocPipe::buildFinalScanPipe() {
  if (!m_pSource) return nullptr;
  Transform* tail = chain({m_pSource, m_decompressor, m_smoother, m_scaler, m_scaleY, m_scaleX, m_destination});
  setTransformDefaults(m_decompressor, IM_TASK_CAPTURE);
  mediapipe::squareFinalScan(*this);
  recordGeometry(m_destination, 0, false, 0.0);
  return tail;
}

// Here the destination stands before the scalers: it takes the smoothed picture unscaled, and
// scaling and gamma affect only what flows on to the output converter.
Transform* cScannerDocPipe::buildProgressiveScanPipe() {
  if (!m_pSource) return nullptr;
  Transform* tail = chain({m_pSource, m_decompressor, m_smoother, m_destination, m_scaler, m_scaleY, m_scaleX,
                           m_gammaApplier, m_outputConverter});
  setTransformDefaults(m_decompressor, IM_TASK_CAPTURE);
  recordGeometry(m_destination, 0, false, 0.0);
  mediapipe::progressivePresets(*this);
  return tail;
}

Transform* cScannerDocPipe::buildConvertToStdFmtPipe() {
  if (!m_head) return nullptr;
  Transform* tail = chain({m_head, m_mirror, m_rotate90, m_smallAngle, m_destination});
  setTransformDefaults(m_head, IM_TASK_CONVERT);
  // convertParameters is evaluated first, and the value it returns goes into the geometry record
  // of the destination.
  recordGeometry(m_destination, 0, false, mediapipe::convertParameters(*this));
  return tail;
}
