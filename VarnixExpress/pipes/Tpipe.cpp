/*
 * Creates and destroys the stages of an image's pipe and wires them into the chains that don't
 * depend on the media. The builders start from m_head and end in m_destination, so both are set
 * beforehand; the raw-file builder makes its own source instead. Linking comes first, because
 * setTransformDefaults() walks the links, and a chain's own parameters come after it, so that the
 * defaults can't overwrite them. Settings arrive through the neuron, which also keeps the media
 * type current. The scanner source is static and therefore one for all pipes, whichever pipe
 * creates or deletes it.
 */
#include "VarnixExpress/pipes/Tpipe.h"

#include <cmath>
#include <new>
#include <string>

#include "VarnixExpress/colour/Tnegative.h"
#include "VarnixExpress/correct/TselDarkProcessing.h"
#include "VarnixExpress/dust/Tdustnscratch.h"
#include "VarnixExpress/engine/VNXError.h"
#include "VarnixExpress/foundation/CString.h"
#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/ErrorTriplet.h"
#include "VarnixExpress/geometry/TconvFor2400.h"
#include "VarnixExpress/geometry/Tmirror.h"
#include "VarnixExpress/geometry/Trotate90.h"
#include "VarnixExpress/geometry/TsmallAngleRotate.h"
#include "VarnixExpress/imagetype/Timtyp.h"
#include "VarnixExpress/irdust/ThwDustnScratchnSmooth.h"
#include "VarnixExpress/output/Tconv8.h"
#include "VarnixExpress/output/TpalDiffusion.h"
#include "VarnixExpress/output/Tthreshold.h"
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
#include "VarnixExpress/store/TfileName.h"
#include "VarnixExpress/store/TimageSpool.h"
#include "VarnixExpress/tiff/TTIFFileSource.h"
#include "VarnixExpress/tone/Ttonemap.h"
#include "VarnixExpress/tonestages/Tclip.h"
#include "VarnixExpress/tonestages/Tgamma.h"
#include "VarnixExpress/tonestages/ThistoTran.h"
#include "VarnixExpress/transform/TinpBuf.h"
#include "device/expand/TunCompress.h"
#include "device/source/ScannerSource.h"

Tsource* cScannerPipe::m_pSource = nullptr;

Tpipe::Tpipe(cCollaborationDictionary* dict, int id) : cCollaborator(dict), m_id(id), m_dict(dict) {}

Tpipe::~Tpipe() = default;

cScannerPipe::cScannerPipe(cCollaborationDictionary* dict, int id, unsigned char noTransforms)
    : Tpipe(dict, id),
      m_head(nullptr),
      m_destination(nullptr),
      m_noTransforms(noTransforms),
      m_rawFileSource(nullptr),
      m_neuron(nullptr),
      m_mediaType(0) {
  // The stages are made before the neuron exists, so createTransforms() may use the dictionary and
  // the id but not m_neuron. Without stages the members keep the null values given in the class.
  if (!m_noTransforms) createTransforms();
  m_neuron = new Neuron2<cScannerPipe>(dict, this, &cScannerPipe::scanReceiveMessage);
  // Subscribed with an immediate update, so the media pipe's constructor
  // already knows the media type.
  m_neuron->CoSubscribeAndUpdate(CM_MEDIA_TYPE);
  // scanReceiveMessage() ignores messages while m_neuron is still null, so the type is also read
  // directly once the pointer is set.
  m_mediaType = static_cast<std::int32_t>(m_neuron->CoGetValue(CM_MEDIA_TYPE));
}

cScannerPipe::~cScannerPipe() {
  // The neuron goes first and its pointer is cleared, so the message handler has nothing to read
  // from while the stages are being taken down.
  delete m_neuron;
  m_neuron = nullptr;
  if (!m_noTransforms) deleteTransforms();
  delete m_rawFileSource;
}

void cScannerPipe::scanReceiveMessage(COLLAB_MSG m) {
  if (m == CM_MEDIA_TYPE && m_neuron) m_mediaType = static_cast<std::int32_t>(m_neuron->CoGetValue(CM_MEDIA_TYPE));
}

void cScannerPipe::createTransforms() {
  cCollaborationDictionary* dict = m_dict;
  const int id = m_id;
  // Not created here: a media pipe points it at one of its own stages. While it is null, chain()
  // leaves it out.
  m_mediaLinearizer = nullptr;
  m_gammaRemover = new TremoveStandardGamma(dict);
  m_scaleX = new TscaleBCX(dict);
  m_scaleY = new TscaleBCY(dict);
  // The scaler is handed both directional scalers, so they have to be created before it.
  m_scaler = new Tscale(dict, m_scaleX, m_scaleY);
  m_darkProcessing = new TselDarkProcessing(dict);
  m_noiseSmoother = new TbiselSmooth5(dict, 1);
  m_cropper = new Tcrop(dict);
  m_inputBuffer = new TinpBuf(dict);
  m_outputConverter = new Tconv8(dict);
  m_decompressor = new TunCompress(dict, id);
  m_autoSharp = new Tautosharp(dict, id);
  m_clip = new Tclip(dict, id);
  // The two dust-removal stages are optional: without memory for them the
  // chains simply go without.
  m_dustRemoval = new (std::nothrow) Tdustnscratch(dict, id);
  m_descreen = new Tdescreen(dict, id);
  m_gammaApplier = new TapplyStandardGamma(dict, id);
  m_histogram = new ThistoTran(dict, id);
  m_irDustRemoval = new (std::nothrow) ThwDustnScratchnSmooth(dict, id);
  m_spool = new TimageSpool(dict, id);
  m_mirror = new Tmirror(dict, id);
  m_retinex = new Tretinex(dict, id);
  m_rotate90 = new Trotate90(dict, id);
  m_smallAngle = new TsmallAngleRotate(dict, id);
  m_sharpMeasure = new TsharpMeasure(dict, id);
  m_sharpMap = new TsharpMap(dict, id);
  m_staggerFilter = new TconvFor2400(dict, id);
  m_imageType = new Timtyp(dict, id);
  m_palDiffusion = new TpalDiffusion(dict, id);
  m_threshold = new Tthreshold(dict, id);
  m_inverter = new Tnegative(dict, id);
  for (Ttonemap*& map : m_toneMaps) map = new Ttonemap(65536, static_cast<GAMMA_FORMULA>(1));
}

// A stage added to createTransforms() needs an entry in three places here: the list that clears
// the links, the deletes and the resets to null. m_mediaLinearizer is left out because the pipe
// doesn't own it.
void cScannerPipe::deleteTransforms() {
  if (m_gammaRemover) m_gammaRemover->connectInput(nullptr);
  // Unlink every stage first, so that no destructor reaches a neighbour
  // that is already gone.
  Transform* all[] = {m_gammaRemover, m_scaleX,       m_scaleY,       m_scaler,      m_darkProcessing, m_noiseSmoother,
                      m_cropper,      m_inputBuffer,  m_outputConverter, m_decompressor, m_autoSharp,   m_clip,
                      m_dustRemoval,  m_descreen,     m_gammaApplier, m_histogram,   m_irDustRemoval,  m_spool,
                      m_mirror,       m_retinex,      m_rotate90,     m_smallAngle,  m_sharpMeasure,   m_sharpMap,
                      m_staggerFilter, m_imageType,   m_palDiffusion, m_threshold,   m_inverter};
  for (Transform* t : all)
    if (t) {
      t->m_input = nullptr;
      t->m_output = nullptr;
    }
  delete m_gammaRemover;
  // Deleted ahead of the two directional scalers it was constructed with.
  delete m_scaler;
  delete m_scaleX;
  delete m_scaleY;
  delete m_darkProcessing;
  delete m_noiseSmoother;
  delete m_cropper;
  delete m_inputBuffer;
  delete m_outputConverter;
  delete m_decompressor;
  delete m_autoSharp;
  delete m_clip;
  delete m_dustRemoval;
  delete m_descreen;
  delete m_gammaApplier;
  delete m_histogram;
  delete m_irDustRemoval;
  delete m_spool;
  delete m_mirror;
  delete m_retinex;
  delete m_rotate90;
  delete m_smallAngle;
  delete m_sharpMeasure;
  delete m_sharpMap;
  delete m_staggerFilter;
  delete m_imageType;
  delete m_palDiffusion;
  delete m_threshold;
  delete m_inverter;
  for (Ttonemap*& map : m_toneMaps) {
    delete map;
    map = nullptr;
  }
  // With the members back at null a second call deletes nothing, and chain() would skip these
  // stages instead of linking freed ones.
  m_gammaRemover = nullptr;
  m_scaler = nullptr;
  m_scaleX = nullptr;
  m_scaleY = nullptr;
  m_darkProcessing = nullptr;
  m_noiseSmoother = nullptr;
  m_cropper = nullptr;
  m_inputBuffer = nullptr;
  m_outputConverter = nullptr;
  m_decompressor = nullptr;
  m_autoSharp = nullptr;
  m_clip = nullptr;
  m_dustRemoval = nullptr;
  m_descreen = nullptr;
  m_gammaApplier = nullptr;
  m_histogram = nullptr;
  m_irDustRemoval = nullptr;
  m_spool = nullptr;
  m_mirror = nullptr;
  m_retinex = nullptr;
  m_rotate90 = nullptr;
  m_smallAngle = nullptr;
  m_sharpMeasure = nullptr;
  m_sharpMap = nullptr;
  m_staggerFilter = nullptr;
  m_imageType = nullptr;
  m_palDiffusion = nullptr;
  m_threshold = nullptr;
  m_inverter = nullptr;
}

// Gives each stage its predecessor as input and returns the last one linked. A list of nothing but
// null entries links nothing and returns null.
Transform* cScannerPipe::chain(std::initializer_list<Transform*> stages) {
  Transform* prev = nullptr;
  bool first = true;
  for (Transform* t : stages) {
    // prev stays at the last real stage, so {A, null, C} links C straight to A. This is how
    // optional stages drop out of a chain.
    if (!t) continue;
    if (first) {
      t->connectInput(nullptr);
      first = false;
    } else {
      t->connectInput(prev);
    }
    prev = t;
  }
  // Stages are reused from one chain to the next, so the tail may still point at a follower from
  // earlier work; closing it ends the chain here.
  if (prev) prev->connectOutput(nullptr);
  return prev;
}

void cScannerPipe::setTransformDefaults(Transform* head, IM_PIPELINE_TASK task) {
  if (!head) return;
  auto* it = new TransformIterator(head);
  for (Transform* t = it->current() ? it->current() : head; t; t = it->next()) {
    t->ProfileCookie(CreateProfileCookie(t->name()));
    const int rc = t->setDefaults(task);
    // The stages after a failing one keep whatever settings they had. The builder isn't told: it
    // goes on and returns its tail, and the failure shows only in CM_ERROR_CODE.
    if (rc != 0) {
      m_neuron->CoPutValue(CM_ERROR_CODE, rc);
      break;
    }
  }
  delete it;
}

bool cScannerPipe::needToRemoveDownloadedTonemap() const {
  return m_mediaType == 0 || m_mediaType == 26 || m_mediaType == 27 || m_mediaType == 28;
}

// A saturation of 0.05 or less gives grey for every media type. Above that, only the listed types
// can be grey, and only when all three hue pairs lie within 0.001 of zero: type 3 at saturation
// 1.0 with one pair at (0.002, 0) gives 0.
int cScannerPipe::outputType() {
  const int kHues[3] = {CM_HUE_XY_X, CM_HUE_XY_Y, CM_NEGATIVE_HUE_XY};
  bool allNeutral = true;
  for (int m : kHues) {
    const auto* pair = reinterpret_cast<const double*>(imageValue(static_cast<COLLAB_MSG>(m)));
    // An image that carries no pair counts as neutral.
    const double a = pair ? pair[0] : 0.0;
    const double b = pair ? pair[1] : 0.0;
    // Written as a negated range test so that a NaN, which fails every comparison, counts as not
    // neutral.
    if (!(a > -0.001 && a < 0.001 && b > -0.001 && b < 0.001)) allNeutral = false;
  }
  const double saturation = m_neuron->CoGetDouble(CM_SATURATION, m_id);
  if (saturation <= 0.05) return 1;
  switch (m_mediaType) {
    case 3: case 6: case 9: case 10: case 14: case 16: case 19: case 20:
      return allNeutral ? 1 : 0;
    default: return 0;
  }
}

IM_RESLEVEL cScannerPipe::headLevel() const {
  // The cast also gives null for a null head, so None covers both no head and a head of another
  // kind.
  if (auto* src = dynamic_cast<TfullImageSource*>(m_head)) return src->ResLevel();
  return None;
}

void cScannerPipe::recordGeometry(Transform* dest, int orientation, bool mirrored, double rotation) {
  // A null destination or one of another type is passed over, so the builders call this without
  // checking.
  if (auto* d = dynamic_cast<TImageRecDest*>(dest)) {
    d->orientation(orientation);
    d->mirrored(mirrored ? 1 : 0);
    d->rotation(rotation);
  }
}

namespace {

// The rectangle a rect message points to (top, left, bottom, right); an
// empty one when the message carries none.
TrectBase busRect(CoValue v) {
  const auto* r = reinterpret_cast<const std::int32_t*>(v);
  // The values are taken out at once; the message's pointer isn't kept.
  if (!r) return TrectBase();
  return TrectBase(r[0], r[1], r[2], r[3]);
}

}  // namespace

Transform* cScannerPipe::buildConvertToStdFmtPipe() {
  if (!m_head) return nullptr;
  // Without a destination the decompressor becomes the tail.
  Transform* tail = chain({m_head, m_decompressor, m_destination});
  setTransformDefaults(m_head, IM_TASK_CONVERT);
  return tail;
}

Transform* cScannerPipe::buildSourceScalePipe(IM_RESLEVEL level) {
  if (!m_head) return nullptr;
  Transform* tail = chain({m_head, m_scaler, m_scaleY, m_scaleX, m_destination});
  setTransformDefaults(m_head, IM_TASK_CONVERT);
  // Thumbnail and screen levels aim at a box, the full level at a resolution. Other levels leave
  // the target as the defaults set it.
  switch (level) {
    case ThmbRes: {
      const TrectBase r = busRect(m_neuron->CoGetValue(CM_THUMBNAIL_RECT));
      m_scaler->targetSize(r.Width(), r.Height());
      break;
    }
    case ScrnRes: {
      const TrectBase r = busRect(m_neuron->CoGetValue(CM_RENDER_RECT));
      m_scaler->targetSize(r.Width(), r.Height());
      break;
    }
    case FullRes:
      m_scaler->targetResolution(static_cast<int>(m_neuron->CoGetValue(CM_FULL_RES_RESOLUTION)));
      break;
    default: break;
  }
  m_scaler->resolutionLevel(level);
  m_scaler->allowEnlargement(false);
  // This chain neither turns nor mirrors, so the copy inherits the geometry of its source
  // unchanged.
  if (auto* src = dynamic_cast<TfullImageSource*>(m_head))
    recordGeometry(m_destination, src->Orientation(), src->Mirrored() != 0, src->Rotation());
  return tail;
}

Transform* cScannerPipe::buildGeometryPipe(TimRect rect, IM_RESLEVEL level) {
  if (!m_head) return nullptr;
  // Cropping comes first, so the scaler's target applies to the cropped part and the later stages
  // handle only that part.
  Transform* tail = chain(
      {m_head, m_cropper, m_scaler, m_scaleY, m_scaleX, m_smallAngle, m_rotate90, m_mirror, m_destination});
  setTransformDefaults(m_head, IM_TASK_CONVERT);
  const int orientation = static_cast<int>(imageValue(CM_ORIENTATION));
  const double angle = m_neuron->CoGetDouble(CM_SMALL_ANGLE_ROTATION, m_id);
  const bool mirrored = imageValue(CM_MIRROR) != 0;
  // Orientation counts quarter turns: 3 becomes 270 degrees.
  m_rotate90->rotate(static_cast<short>(90 * orientation));
  m_smallAngle->setRotationAngle(angle);
  m_mirror->mirror(mirrored);
  recordGeometry(m_destination, orientation, mirrored, angle);
  m_cropper->crop(rect);
  m_cropper->cropOn(true);
  switch (level) {
    case FullRes:
      m_scaler->targetResolution(static_cast<int>(m_neuron->CoGetValue(CM_FULL_RES_RESOLUTION)));
      break;
    case ScrnRes:
    case Temp: {
      const TrectBase r = busRect(m_neuron->CoGetValue(CM_RENDER_RECT));
      m_scaler->targetSize(r.Width(), r.Height());
      break;
    }
    default: break;
  }
  // A crop may be smaller than its target, such as 200 pixels across for an 800 pixel render rect,
  // so enlarging has to be allowed.
  m_scaler->allowEnlargement(true);
  return tail;
}

// The head may already be turned and mirrored, so the chain applies only the difference between
// its recorded geometry and the one now asked for.
Transform* cScannerPipe::buildConvertInPlacePipe() {
  if (!m_head) return nullptr;
  Transform* tail = chain({m_head, m_smallAngle, m_rotate90, m_mirror, m_destination});
  setTransformDefaults(m_head, IM_TASK_CONVERT);
  // A head that isn't a stored image counts as upright and unmirrored, which makes the difference
  // equal to the full request.
  int r0 = 0;
  bool m0 = false;
  double a0 = 0.0;
  if (auto* src = dynamic_cast<TfullImageSource*>(m_head)) {
    r0 = src->Orientation();
    m0 = src->Mirrored() != 0;
    a0 = src->Rotation();
  }
  const int r1 = static_cast<int>(imageValue(CM_ORIENTATION));
  const bool m1 = imageValue(CM_MIRROR) != 0;
  const double a1 = m_neuron->CoGetDouble(CM_SMALL_ANGLE_ROTATION, m_id);
  // Mirroring twice cancels out, so the stage is on only when the two states differ.
  const bool mirror = m0 != m1;
  // The mirror stage follows the quarter turn, so an image that is already mirrored has to be
  // turned the other way. Going from orientation 1 to 0 gives 0 - 1 = -1, folded to 3 (270
  // degrees), when unmirrored, but 1 - 0 = 1 (90 degrees) when mirrored.
  int delta = m0 ? r0 - r1 : r1 - r0;
  // Two orientations within 0..3 differ by -3..3, so a single step brings the result back into
  // 0..3.
  if (delta < 0) delta += 4;
  if (delta >= 4) delta -= 4;
  m_mirror->mirror(mirror);
  m_rotate90->rotate(static_cast<short>(90 * delta));
  m_smallAngle->setRotationAngle(a1 - a0);
  WriteLogFmt("Flip", 0, " R %d   M %d    -  Src(%d) R %d  M %d   -   Delta  R %d   M %d", r1, m1 ? 1 : 0, m_id, r0,
              m0 ? 1 : 0, delta, mirror ? 1 : 0);
  // The destination gets the absolute state, not the difference, so that a later conversion can
  // work out its own difference from it.
  recordGeometry(m_destination, r1, m1, a1);
  return tail;
}

Transform* cScannerPipe::buildDravikPipe() {
  if (!m_head) return nullptr;
  const TransformMap* map = m_head->getOutputMap();
  // Only a head finer than 400 is scaled: 600 is brought down to 400, while exactly 400, or a head
  // without a map, is passed on as it is.
  if (map && map->m_xRes > 400) {
    // Horizontal before vertical here, unlike the other scaling chains.
    Transform* tail = chain({m_head, m_scaler, m_scaleX, m_scaleY});
    setTransformDefaults(m_head, IM_TASK_ANALYSIS);
    m_scaler->targetResolution(400);
    m_scaler->allowEnlargement(false);
    return tail;
  }
  // The head is its own tail here. Its output is closed because it may still be linked to a stage
  // from an earlier chain, and no defaults are given on this path.
  m_head->connectOutput(nullptr);
  return m_head;
}

Transform* cScannerPipe::buildRawFileOpenPipe(TfileName const& name, Transform* thumb) {
  delete m_rawFileSource;
  // Cleared before the new source is made: if that construction throws, the destructor must not
  // delete the old one again.
  m_rawFileSource = nullptr;
  const std::string file = name.narrow();
  m_rawFileSource = new TTIFFileSource(m_dict, file.c_str(), m_id);
  Transform* tail = nullptr;
  // The destination sits in the middle of this chain, so the smoother and the media linearizer
  // work on what comes out of it, and one of them is the tail.
  if (m_destination)
    tail = chain({m_rawFileSource, m_decompressor, m_destination, m_noiseSmoother, m_mediaLinearizer});
  else
    m_rawFileSource->connectInput(nullptr);
  setTransformDefaults(m_rawFileSource, IM_TASK_CAPTURE);
  if (thumb) {
    const TrectBase r = busRect(m_neuron->CoGetValue(CM_RENDER_RECT));
    // The box is a square on the longer side of the render rect, at least 256: 320 by 200 gives
    // 320, and 180 by 120 gives 256. A missing rect also ends at 256.
    int size = r.Width() > r.Height() ? r.Width() : r.Height();
    if (size < 256) size = 256;
    m_scaler->targetSize(size, size);
    m_scaler->allowEnlargement(false);
    Transform* from = tail ? tail : m_rawFileSource;
    m_scaler->connectInput(from);
    m_scaleY->connectInput(m_scaler);
    m_scaleX->connectInput(m_scaleY);
    thumb->connectInput(m_scaleX);
    tail = thumb;
  }
  // With neither a destination nor a thumb there is nothing to pull from, and the caller gets
  // null; the new source stays with the pipe.
  if (!tail) return nullptr;
  tail->connectOutput(nullptr);
  return tail;
}

// Replaces the process-wide source. The old one is deleted before the search, so after a failure
// there is none, and pointers to it taken earlier are no longer valid.
void cScannerPipe::createSource() {
  delete m_pSource;
  m_pSource = nullptr;
  std::wstring name;
  // The engine hands out the address of its device name string.
  if (const auto* device = reinterpret_cast<const CStringW*>(m_neuron->CoGetValue(CM_ENGINE_DEVICE_NAME)))
    name = device->GetString();
  // findScanner() takes the address of a non-const pointer, so it is given a writable, terminated
  // copy. The buffer has to live until that call returns.
  std::vector<wchar_t> buffer(name.begin(), name.end());
  buffer.push_back(L'\0');
  wchar_t* deviceName = buffer.data();
  auto* finder = new (std::nothrow) TscanSrc(m_dict);
  short error = 0;
  CErrorTriplet triplet;
  if (finder) m_pSource = finder->findScanner(error, triplet, &deviceName);
  if (error != 0) m_neuron->CoPutValue(CM_ERROR_TRIPLET, reinterpret_cast<CoValue>(&triplet));
  delete finder;
  if (!m_pSource) {
    // A failed search without a code of its own, or no memory for the finder, is reported as 3.
    // The exception carries 3 in every case, so the particular code is found only in the message.
    m_neuron->CoPutValue(CM_ERROR_CODE, error != 0 ? error : 3);
    throw CVNEException(3);
  }
  // Reached only with a source in place, since the failure path above throws.
  m_neuron->CoPostMessage(CM_SOURCE_CREATED);
}

// Passing 1 to the base makes a pipe without stages. A source left from before is dropped here,
// and none exists until startUp() is called.
cScannerPipeSource::cScannerPipeSource(cCollaborationDictionary* dict, int id) : cScannerPipe(dict, id, 1) {
  delete m_pSource;
  m_pSource = nullptr;
}

// Leaves the shared source in place; shutDown() is the call that frees it.
cScannerPipeSource::~cScannerPipeSource() = default;

void cScannerPipeSource::startUp() { createSource(); }

// Can be repeated, as the pointer is cleared, and startUp() can create a source again afterwards.
void cScannerPipeSource::shutDown() {
  delete m_pSource;
  m_pSource = nullptr;
}

void cScannerPipeSource::idle() {
  // Does nothing before startUp() and after shutDown().
  if (m_pSource) m_pSource->idle();
}

// Follows the input links backwards and inserts each name at the front, which turns the walk into
// data order. A null tail gives an empty list.
std::vector<std::string> ChainNames(Transform* tail) {
  std::vector<std::string> names;
  for (Transform* t = tail; t; t = t->input()) {
    names.insert(names.begin(), t->name());
    if (names.size() > 256) break;  // a looped chain
  }
  return names;
}
