/*
 * Builds the chains that turn scans of negatives into previews, saved pictures, analysis data and
 * stored captures. The film lineariser, photo stage, paper correction and matrix follow one
 * another in that order in the render, save and analysis chains, with the optional negative render
 * stage directly behind the matrix. Whether that stage exists is settled at construction, and
 * whether it takes part is asked again at each build that could use it. Chains for rendering,
 * analysis and conversion start at m_head and captures at m_pSource; without that start the
 * builder returns null. Task defaults go in after linking and before the settings particular to
 * the chain.
 */
#include "VarnixExpress/pipes/cScannerNegativePipe.h"

#include "VarnixExpress/colour/TmatrixMult.h"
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
#include "VarnixExpress/photo/TnegScanLinearize.h"
#include "VarnixExpress/photo/Tphoto.h"
#include "VarnixExpress/pipes/MediaPipeSupport.h"
#include "VarnixExpress/render/TnegRender.h"
#include "VarnixExpress/retinex/Tretinex.h"
#include "VarnixExpress/sharpen/Tautosharp.h"
#include "VarnixExpress/sharpen/TbiselSmooth5.h"
#include "VarnixExpress/sharpen/Tdescreen.h"
#include "VarnixExpress/sharpen/TsharpMap.h"
#include "VarnixExpress/sharpen/TsharpMeasure.h"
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

cScannerNegativePipe::cScannerNegativePipe(cCollaborationDictionary* dict, int id, unsigned char noTransforms)
    : cScannerPipe(dict, id, noTransforms) {
  // Read once for the life of the object, because it picks both the kind of photo stage and
  // whether m_render is created. Turning the value on later adds no render stage; turning it off
  // later drops that stage from new chains but keeps the PHOTO_NEGATIVE_2 photo stage.
  const bool negativeRender = m_neuron->CoGetValue(CM_NEGATIVE_RENDER) != 0;
  m_lineariser = new TnegScanLinearize(m_dict, m_id);
  m_paper = new TpaperInterImage(m_dict);
  m_photo = Tphoto::createTransform(negativeRender ? PHOTO_NEGATIVE_2 : PHOTO_NEGATIVE, m_dict, m_id);
  if (negativeRender) m_render = new TnegRender(m_dict, m_id);
  m_matrix = new TmatrixSW(m_dict, m_id);
  // A second pointer to the lineariser, held in an inherited field. Ownership stays with
  // m_lineariser, so it must not be deleted through this one.
  m_mediaLinearizer = m_lineariser;
  // Must follow the creation of m_photo. Media types 3, 9 and 16 pass 1, and any other, such as 4,
  // passes 0.
  if (m_photo) m_photo->blackAndWhite((m_mediaType == 3 || m_mediaType == 9 || m_mediaType == 16) ? 1 : 0);
}

cScannerNegativePipe::~cScannerNegativePipe() { deleteNegativeTransforms(); }

void cScannerNegativePipe::deleteNegativeTransforms() {
  // m_render is null when negative rendering was off at construction; deleting a null pointer does
  // nothing, so it needs no test below.
  mediapipe::unlink({m_lineariser, m_paper, m_photo, m_render, m_matrix});
  delete m_lineariser;
  delete m_paper;
  delete m_photo;
  delete m_render;
  delete m_matrix;
  m_lineariser = nullptr;
  m_paper = nullptr;
  m_photo = nullptr;
  m_render = nullptr;
  m_matrix = nullptr;
  // The inherited alias points at the lineariser deleted above, so it has to be cleared too before
  // the base destructor runs.
  m_mediaLinearizer = nullptr;
}

Transform* cScannerNegativePipe::renderIfOn() {
  // Both tests are needed: the stage may never have been created, and the setting may have changed
  // since. A null result simply leaves a gap that the chain closes.
  return (m_render && m_neuron->CoGetValue(CM_NEGATIVE_RENDER) != 0) ? m_render : nullptr;
}

Transform* cScannerNegativePipe::buildThumbRenderPipe() {
  if (!m_head) return nullptr;
  Transform* tail = chain({m_head, m_lineariser, m_photo, m_paper, m_matrix, renderIfOn(), m_retinex,
                           m_darkProcessing, m_imageType, m_gammaApplier, m_palDiffusion, m_threshold, m_inverter,
                           m_outputConverter});
  setTransformDefaults(m_head, IM_TASK_RENDER);
  return tail;
}

// Dust removal comes before linearisation and so works on the scan values as the head delivers
// them. Noise smoothing, sharpness measurement and sharpening come after the scalers and therefore
// act on pixels at the output size.
Transform* cScannerNegativePipe::buildRenderPipe(Trect const& rect) {
  if (!m_head) return nullptr;
  Transform* tail = chain({m_head, m_dustRemoval, m_lineariser, m_descreen, m_photo, m_paper, m_matrix,
                           renderIfOn(), m_retinex, m_scaler, m_scaleY, m_scaleX, m_darkProcessing, m_imageType,
                           m_gammaApplier, m_noiseSmoother, m_sharpMeasure, m_spool, m_autoSharp, m_histogram, m_clip,
                           m_palDiffusion, m_threshold, m_inverter, m_outputConverter});
  setTransformDefaults(m_head, IM_TASK_RENDER);
  mediapipe::fitInto(*this, rect);
  return tail;
}

// The same order as buildRenderPipe, but without dust removal, descreening and clipping.
Transform* cScannerNegativePipe::buildReferenceRenderPipe(Trect const& rect) {
  if (!m_head) return nullptr;
  Transform* tail = chain({m_head, m_lineariser, m_photo, m_paper, m_matrix, renderIfOn(), m_retinex, m_scaler,
                           m_scaleY, m_scaleX, m_darkProcessing, m_imageType, m_gammaApplier, m_noiseSmoother,
                           m_sharpMeasure, m_spool, m_autoSharp, m_histogram, m_palDiffusion, m_threshold, m_inverter,
                           m_outputConverter});
  setTransformDefaults(m_head, IM_TASK_RENDER);
  mediapipe::fitInto(*this, rect);
  return tail;
}

// The scalers move up to just behind the lineariser, so photo, paper and matrix work on pixels at
// output size. For a reduced view that means far fewer of them: halving both sides leaves a
// quarter. Retinex, dark processing, smoothing and sharpening are left out.
Transform* cScannerNegativePipe::buildRapidRenderPipe(Trect const& rect) {
  if (!m_head) return nullptr;
  Transform* tail = chain({m_head, m_lineariser, m_scaler, m_scaleY, m_scaleX, m_photo, m_paper, m_matrix,
                           renderIfOn(), m_imageType, m_gammaApplier, m_palDiffusion, m_threshold, m_inverter,
                           m_outputConverter});
  setTransformDefaults(m_head, IM_TASK_RENDER);
  mediapipe::fitInto(*this, rect);
  return tail;
}

// Compared with buildRenderPipe, this adds the infrared dust stage and the input buffer, and
// leaves out sharpness measurement, histogram and clipping.
Transform* cScannerNegativePipe::buildSaveToFilePipe(Tpoint const& size, int resolution) {
  if (!m_head) return nullptr;
  Transform* tail = chain({m_head, m_dustRemoval, m_irDustRemoval, m_lineariser, m_descreen, m_photo, m_paper,
                           m_matrix, renderIfOn(), m_retinex, m_scaler, m_scaleY, m_scaleX, m_darkProcessing,
                           m_imageType, m_gammaApplier, m_noiseSmoother, m_spool, m_autoSharp, m_palDiffusion,
                           m_threshold, m_inverter, m_inputBuffer, m_outputConverter});
  setTransformDefaults(m_head, IM_TASK_RENDER);
  mediapipe::saveScaling(*this, size, resolution);
  return tail;
}

// Shared by the analysis and retinex builders, which check m_head first. It has no scalers, so
// measurements are taken at the resolution of the head, and no inverter.
Transform* cScannerNegativePipe::analysisChain() {
  return chain({m_head, m_lineariser, m_photo, m_paper, m_matrix, renderIfOn(), m_retinex, m_darkProcessing,
                m_imageType, m_gammaApplier, m_noiseSmoother, m_sharpMeasure, m_palDiffusion, m_threshold,
                m_outputConverter});
}

Transform* cScannerNegativePipe::buildImageAnalysisPipe() {
  if (!m_head) return nullptr;
  Transform* tail = analysisChain();
  setTransformDefaults(m_head, headLevel() == HighRes ? IM_TASK_ANALYSIS_HIGHRES : IM_TASK_ANALYSIS);
  // The photo stage is passed along because the automatic requests are meant for it;
  // buildRetinexPipe, with the same chain, leaves them alone.
  mediapipe::raiseAutoRequests(*this, m_photo);
  return tail;
}

Transform* cScannerNegativePipe::buildRetinexPipe() {
  if (!m_head) return nullptr;
  Transform* tail = analysisChain();
  // For a HighRes head this is the same task as in buildImageAnalysisPipe; only at other levels do
  // the two builders use different tasks.
  setTransformDefaults(m_head, headLevel() == HighRes ? IM_TASK_ANALYSIS_HIGHRES : IM_TASK_RETINEX);
  return tail;
}

Transform* cScannerNegativePipe::buildFinalScanPipe() {
  if (!m_pSource) return nullptr;
  // The gamma remover joins only when a downloaded tone map has to be undone, and it does so ahead
  // of the scalers and the destination. Otherwise the null entry is skipped.
  Transform* tail = chain({m_pSource, m_decompressor, m_staggerFilter,
                           needToRemoveDownloadedTonemap() ? m_gammaRemover : nullptr, m_scaler, m_scaleY, m_scaleX,
                           m_destination});
  setTransformDefaults(m_decompressor, IM_TASK_CAPTURE);
  mediapipe::squareFinalScan(*this);
  // The cast yields null when there is no destination or it is of another type, and the flags are
  // then not recorded. Non-zero settings are reduced to 1.
  if (auto* d = dynamic_cast<TImageRecDest*>(m_destination)) {
    d->m_capturedS3L = imageValue(CM_SCAN_S3L) != 0 ? 1 : 0;
    d->m_capturedHwDust = imageValue(CM_SCAN_HW_DUST_AND_SCRATCH) != 0 ? 1 : 0;
  }
  return tail;
}

Transform* cScannerNegativePipe::buildProgressiveScanPipe() {
  if (!m_pSource) return nullptr;
  // The destination precedes the mirror and the scalers, so the stored picture stays unmirrored
  // and unscaled while the display branch gets both.
  Transform* tail = chain({m_pSource, m_decompressor, m_staggerFilter, m_destination, m_mirror, m_scaler, m_scaleY,
                           m_scaleX, m_gammaApplier, m_outputConverter});
  setTransformDefaults(m_decompressor, IM_TASK_CAPTURE);
  if (auto* d = dynamic_cast<TImageRecDest*>(m_destination)) {
    d->m_capturedS3L = imageValue(CM_SCAN_S3L) != 0 ? 1 : 0;
    d->m_capturedHwDust = imageValue(CM_SCAN_HW_DUST_AND_SCRATCH) != 0 ? 1 : 0;
    d->m_deepPixel = imageValue(CM_SCAN_DEEP_PIXEL) != 0 ? 1 : 0;
  }
  if (m_mirror) m_mirror->mirror(m_neuron->CoGetValue(CM_SOURCE_MIRROR) != 0);
  mediapipe::progressivePresets(*this);
  return tail;
}

Transform* cScannerNegativePipe::buildConvertToStdFmtPipe() {
  if (!m_head) return nullptr;
  // Mirroring comes before the quarter turn, and the order matters: the two operations do not
  // commute, so swapping them would turn a mirrored picture the other way.
  Transform* tail = chain({m_head, m_mirror, m_rotate90, m_smallAngle, m_destination});
  setTransformDefaults(m_head, IM_TASK_CONVERT);
  recordGeometry(m_destination, 0, false, mediapipe::convertParameters(*this));
  return tail;
}
