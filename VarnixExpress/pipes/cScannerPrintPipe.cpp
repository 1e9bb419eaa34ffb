/*
 * Assembles the chains for reflective prints: linearisation, photo correction and a matrix fitted
 * between the stages the base supplies. The render, save, analysis and conversion builders run
 * from m_head, the capture builders from m_pSource, and a missing start gives null. Linking comes
 * first, then the task defaults, then settings of the chain's own, such as the scaler target or
 * the rotation angle. One set of stage objects serves all these builders, so a build takes over
 * stages from the chain built before. Analysis also consumes pending automatic exposure and colour
 * requests from the dictionary.
 */
#include "VarnixExpress/pipes/cScannerPrintPipe.h"

#include "VarnixExpress/colour/Tnegative.h"
#include "VarnixExpress/colour/TlinearizePrint.h"
#include "VarnixExpress/colour/TmatrMedia.h"
#include "VarnixExpress/correct/TselDarkProcessing.h"
#include "VarnixExpress/dust/Tdustnscratch.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/geometry/TconvFor2400.h"
#include "VarnixExpress/geometry/Tmirror.h"
#include "VarnixExpress/geometry/Trotate90.h"
#include "VarnixExpress/geometry/TsmallAngleRotate.h"
#include "VarnixExpress/imagetype/Timtyp.h"
#include "VarnixExpress/output/Tconv8.h"
#include "VarnixExpress/output/TpalDiffusion.h"
#include "VarnixExpress/output/Tthreshold.h"
#include "VarnixExpress/photo/Tphoto.h"
#include "VarnixExpress/pipes/MediaPipeSupport.h"
#include "VarnixExpress/retinex/Tretinex.h"
#include "VarnixExpress/sharpen/Tautosharp.h"
#include "VarnixExpress/sharpen/TbiselSmooth5.h"
#include "VarnixExpress/sharpen/Tdescreen.h"
#include "VarnixExpress/sharpen/TsharpMeasure.h"
#include "VarnixExpress/spatial/Tscale.h"
#include "VarnixExpress/spatial/TscaleBC.h"
#include "VarnixExpress/store/TImageRecDest.h"
#include "VarnixExpress/store/TimageSpool.h"
#include "VarnixExpress/tonestages/Tclip.h"
#include "VarnixExpress/tonestages/Tgamma.h"
#include "VarnixExpress/tonestages/ThistoTran.h"
#include "VarnixExpress/transform/TinpBuf.h"
#include "device/expand/TunCompress.h"

cScannerPrintPipe::cScannerPrintPipe(cCollaborationDictionary* dict, int id, unsigned char noTransforms)
    : cScannerPipe(dict, id, noTransforms) {
  createPrintTransforms();
  // m_mediaType is set in the base, and m_photo must already have been created. Types 19 and 20
  // pass 1; type 18, for instance, passes 0.
  if (m_photo) m_photo->blackAndWhite((m_mediaType == 19 || m_mediaType == 20) ? 1 : 0);
}

cScannerPrintPipe::~cScannerPrintPipe() { deletePrintTransforms(); }

void cScannerPrintPipe::createPrintTransforms() {
  m_lineariser = new TlinearizePrint(m_dict);
  m_photo = Tphoto::createTransform(PHOTO_PRINT, m_dict, m_id);
  m_matrix = new TmatrPrint(m_dict, m_id);
}

void cScannerPrintPipe::deletePrintTransforms() {
  // The casts give the braced list a single element type; with three different pointer types the
  // loop's list could not be deduced.
  for (Transform* t : {static_cast<Transform*>(m_lineariser), static_cast<Transform*>(m_photo),
                       static_cast<Transform*>(m_matrix)})
    if (t) {
      // Only the stage's own links are cleared: its neighbours may be gone
      // already (a sequencer's source), and the shared stages clear theirs
      // before they are deleted.
      t->m_input = nullptr;
      t->m_output = nullptr;
    }
  delete m_lineariser;
  delete m_photo;
  delete m_matrix;
  // Nulled because the base destructor still has to run after this one.
  m_lineariser = nullptr;
  m_photo = nullptr;
  m_matrix = nullptr;
}

// Right and bottom are taken as exclusive edges, so nothing is added to the differences: left 10,
// top 20, right 650, bottom 500 gives a target of 640 by 480. Call it after setTransformDefaults,
// as the builders do, so that this target is the last one set.
void cScannerPrintPipe::fitInto(Trect const& rect) {
  m_scaler->targetSize(rect.right - rect.left, rect.bottom - rect.top);
}

Transform* cScannerPrintPipe::buildThumbRenderPipe() {
  if (!m_head) return nullptr;
  Transform* tail = chain({m_head, m_lineariser, m_photo, m_matrix, m_retinex, m_darkProcessing, m_imageType,
                           m_gammaApplier, m_palDiffusion, m_threshold, m_inverter, m_outputConverter});
  setTransformDefaults(m_head, IM_TASK_RENDER);
  return tail;
}

// Photo correction, matrix and retinex run at the head's resolution, and smoothing and sharpening
// after the scalers at output size. The spool sits directly in front of the sharpening stage.
Transform* cScannerPrintPipe::buildRenderPipe(Trect const& rect) {
  if (!m_head) return nullptr;
  Transform* tail = chain({m_head, m_dustRemoval, m_lineariser, m_descreen, m_photo, m_matrix, m_retinex, m_scaler,
                           m_scaleY, m_scaleX, m_darkProcessing, m_imageType, m_gammaApplier, m_noiseSmoother,
                           m_spool, m_autoSharp, m_histogram, m_clip, m_palDiffusion, m_threshold, m_inverter,
                           m_outputConverter});
  setTransformDefaults(m_head, IM_TASK_RENDER);
  fitInto(rect);
  return tail;
}

// Leaves out dust removal, retinex and clipping compared with buildRenderPipe, and adds the
// sharpness measurement ahead of the spool.
Transform* cScannerPrintPipe::buildReferenceRenderPipe(Trect const& rect) {
  if (!m_head) return nullptr;
  Transform* tail = chain({m_head, m_lineariser, m_descreen, m_photo, m_matrix, m_scaler, m_scaleY, m_scaleX,
                           m_darkProcessing, m_imageType, m_gammaApplier, m_noiseSmoother, m_sharpMeasure, m_spool,
                           m_autoSharp, m_histogram, m_palDiffusion, m_threshold, m_inverter, m_outputConverter});
  setTransformDefaults(m_head, IM_TASK_RENDER);
  fitInto(rect);
  return tail;
}

// Photo stage and matrix are absent as well as the slower refinements, so exposure and colour
// corrections held by the photo stage do not show in this view.
Transform* cScannerPrintPipe::buildRapidRenderPipe(Trect const& rect) {
  if (!m_head) return nullptr;
  Transform* tail = chain({m_head, m_lineariser, m_scaler, m_scaleY, m_scaleX, m_imageType, m_gammaApplier,
                           m_palDiffusion, m_threshold, m_inverter, m_outputConverter});
  setTransformDefaults(m_head, IM_TASK_RENDER);
  fitInto(rect);
  return tail;
}

Transform* cScannerPrintPipe::buildSaveToFilePipe(Tpoint const& size, int resolution) {
  if (!m_head) return nullptr;
  Transform* tail = chain({m_head, m_dustRemoval, m_lineariser, m_descreen, m_photo, m_matrix, m_retinex, m_scaler,
                           m_scaleY, m_scaleX, m_darkProcessing, m_imageType, m_gammaApplier, m_noiseSmoother,
                           m_spool, m_autoSharp, m_palDiffusion, m_threshold, m_inverter, m_inputBuffer,
                           m_outputConverter});
  setTransformDefaults(m_head, IM_TASK_RENDER);
  // Set directly on the scaler after the defaults. Enlargement is allowed because the requested
  // size may exceed the picture at the head, for example 1200 pixels wide from 600.
  m_scaler->targetResolution(resolution);
  m_scaler->targetSize(size.h, size.v);
  m_scaler->allowEnlargement(true);
  return tail;
}

// Callers must have checked m_head. With no scalers in the chain, the sharpness measurement sees
// the picture at the resolution of the head.
Transform* cScannerPrintPipe::analysisChain() {
  return chain({m_head, m_lineariser, m_photo, m_matrix, m_retinex, m_darkProcessing, m_imageType, m_gammaApplier,
                m_noiseSmoother, m_sharpMeasure, m_palDiffusion, m_threshold, m_outputConverter});
}

Transform* cScannerPrintPipe::buildImageAnalysisPipe() {
  if (!m_head) return nullptr;
  Transform* tail = analysisChain();
  setTransformDefaults(m_head, headLevel() == HighRes ? IM_TASK_ANALYSIS_HIGHRES : IM_TASK_ANALYSIS);
  // A request is handed over once: a non-zero value sets the flag on the photo stage and is then
  // written back as 0 for this image, so the next analysis does not repeat it. Without a photo
  // stage the value is left as it is and the request stays pending. The colour request below works
  // the same way, independently of this one.
  if (m_photo && imageValue(CM_DO_AUTO_EXPOSE) != 0) {
    m_photo->m_autoExposure = 1;
    m_neuron->CoPutValue(CM_DO_AUTO_EXPOSE, 0, m_id);
  }
  if (m_photo && imageValue(CM_DO_AUTO_COLOR) != 0) {
    m_photo->m_autoColor = 1;
    m_neuron->CoPutValue(CM_DO_AUTO_COLOR, 0, m_id);
  }
  return tail;
}

Transform* cScannerPrintPipe::buildRetinexPipe() {
  if (!m_head) return nullptr;
  Transform* tail = analysisChain();
  // Same chain as the image analysis, but pending automatic requests are not consumed here. The
  // retinex task applies only when the head is not at HighRes level.
  setTransformDefaults(m_head, headLevel() == HighRes ? IM_TASK_ANALYSIS_HIGHRES : IM_TASK_RETINEX);
  return tail;
}

Transform* cScannerPrintPipe::buildFinalScanPipe() {
  if (!m_pSource) return nullptr;
  // The destination ends the chain, so it stores the picture after any tone map removal and
  // scaling.
  Transform* tail = chain({m_pSource, m_decompressor, m_staggerFilter,
                           needToRemoveDownloadedTonemap() ? m_gammaRemover : nullptr, m_scaler, m_scaleY, m_scaleX,
                           m_destination});
  setTransformDefaults(m_decompressor, IM_TASK_CAPTURE);
  mediapipe::squareFinalScan(*this);
  // Flags and geometry are written only when the destination is a TImageRecDest; with a null or
  // different destination the chain is still returned, without them.
  if (auto* d = dynamic_cast<TImageRecDest*>(m_destination)) {
    d->m_capturedS3L = imageValue(CM_SCAN_S3L) != 0 ? 1 : 0;
    recordGeometry(d, 0, false, 0.0);
  }
  return tail;
}

Transform* cScannerPrintPipe::buildProgressiveScanPipe() {
  if (!m_pSource) return nullptr;
  // The destination stores the picture before scaling and gamma, which here serve only the branch
  // that continues to the output converter.
  Transform* tail = chain({m_pSource, m_decompressor, m_staggerFilter, m_destination, m_scaler, m_scaleY, m_scaleX,
                           m_gammaApplier, m_outputConverter});
  setTransformDefaults(m_decompressor, IM_TASK_CAPTURE);
  if (auto* d = dynamic_cast<TImageRecDest*>(m_destination)) {
    d->m_capturedS3L = imageValue(CM_SCAN_S3L) != 0 ? 1 : 0;
    d->m_deepPixel = imageValue(CM_SCAN_DEEP_PIXEL) != 0 ? 1 : 0;
    recordGeometry(d, 0, false, 0.0);
  }
  mediapipe::progressivePresets(*this);
  return tail;
}

Transform* cScannerPrintPipe::buildConvertToStdFmtPipe() {
  if (!m_head) return nullptr;
  Transform* tail = chain({m_head, m_mirror, m_rotate90, m_smallAngle, m_destination});
  setTransformDefaults(m_head, IM_TASK_CONVERT);
  m_mirror->mirror(m_neuron->CoGetValue(CM_SOURCE_MIRROR) != 0);
  // The orientation counts quarter turns: 0, 1, 2 and 3 become 0, 90, 180 and 270 degrees. The
  // value is cut to a whole number before the multiplication, so the result is a multiple of 90.
  m_rotate90->rotate(static_cast<short>(90 * static_cast<int>(m_neuron->CoGetValue(CM_SOURCE_ORIENTATION))));
  // Read once and used twice, so that the angle applied by the stage and the angle recorded with
  // the destination agree.
  const double angle = m_neuron->CoGetDouble(CM_SMALL_ANGLE_ROTATION, m_id);
  m_smallAngle->setRotationAngle(angle);
  recordGeometry(m_destination, 0, false, angle);
  return tail;
}
