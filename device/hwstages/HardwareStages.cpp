/*
 * Four hardware stages for the head of a scanning chain: geometry, colour matrix, tone tables and
 * image type. Each holds a counted reference to the device and works in two phases: getControl
 * prepares a control block, which software stages may then change, and postInit turns the final
 * block into device settings, an output layout or published tables. getControl has to run first,
 * since postInit relies on what it stored, such as the geometry request or the halftone decision.
 * Settings come in, and results such as the tone tables go out, through collaboration messages.
 */
#include "device/hwstages/HardwareStages.h"

#include <algorithm>
#include <cstring>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/TimRect.h"

namespace {
// The channel a bilevel scan is made from: 1 (luminance) is the device's
// grey channel 5; 2, 3, 4 name one colour channel.
int bilevelChannel(CoValue setting) {
  const int c = static_cast<int>(setting);
  return c == 1 ? 5 : c;
}
}  // namespace

// ---- Geometry ------------------------------------------------------------------

TgeomControl::TgeomControl() : m_geom{} {
  // At a resolution of 72, an output of 612 by 792 is 8.5 by 11 inches.
  m_geom.resX = m_geom.resY = 72;
  m_geom.extentX = m_geom.width = 612;
  m_geom.extentY = m_geom.height = 792;
}

TgeomControl::~TgeomControl() = default;

TgeomKestaHW::TgeomKestaHW(cCollaborationDictionary* dict, IKesta* device) : TransformHW(dict), m_device(device) {
  WhoAmI("TgeomKestaHW");
  // This reference, released in the destructor, keeps the device alive as long as the stage; the
  // other stages here do the same.
  if (m_device) m_device->AddRef();
  CoPublish(CM_GEOMETRY_CHANGED);
}

TgeomKestaHW::~TgeomKestaHW() {
  CoUnPublish(CM_GEOMETRY_CHANGED);
  if (m_device) m_device->Release();
}

// The device may rewrite the geometry it is passed, so callers hand in a local copy and store it
// only on success. The filter flag is likewise updated only when the call succeeds.
bool TgeomKestaHW::askDevice(_GEOM_CONTROL* geom) {
  if (!m_device) return false;
  const auto quality = static_cast<BYTE>(CoGetValue(CM_QUALITY_SCALE) & 0xFF);
  BYTE scaled = 0;
  HIGH_RES_FILTER filter = HIGH_RES_FILTER_NONE;
  if (FAILED(m_device->initGeom2(geom, quality, &scaled, &filter))) return false;
  m_hiresFilter = static_cast<std::uint8_t>(filter != HIGH_RES_FILTER_NONE);
  return true;
}

// The resolution the engine's running work needs of the scan: the capture
// resolution for a preview, the image's required resolution for a final
// scan; 0 for anything else (a host that sets the geometry itself).
int TgeomKestaHW::wantedResolution(int image) {
  switch (static_cast<int>(CoGetValue(CM_ACTIVITY_STATE))) {
    case kActivityPreview: return static_cast<int>(CoGetValue(CM_CAPTURE_RESOLUTION));
    case kActivityFinalScan: return static_cast<int>(CoGetValue(CM_REQUIRED_SCAN_RESOLUTION, image));
    default: return 0;
  }
}

// Works out the geometry to ask for and keeps both sides of the exchange: m_request as it was
// asked, m_answer as the device returned it. setupGeom needs the two to tell whether a stage has
// changed the control since.
bool TgeomKestaHW::initGeom() {
  _GEOM_CONTROL geom = m_control;
  const int image = static_cast<int>(CoGetValue(CM_CURRENT_IMAGE_ID));
  // Without a bounding box the origin and extent already in the control stay as they are.
  if (auto* box = reinterpret_cast<const TimRect*>(CoGetValue(CM_SOURCE_RECT_BOUNDING_BOX, image))) {
    TimRect r = *box;
    r.Resolution(300.0);
    geom.originX = std::max(0, r.left);
    geom.originY = std::max(0, r.top);
    geom.extentX = r.width;
    geom.extentY = r.height;
  }
  // The resolution the work needs and the output size it gives: devices
  // match the first against their resolution lists, or derive it from the
  // second by their own rules, and snap it to what they have. Left alone,
  // the values of an earlier scan would decide.
  const int wanted = wantedResolution(image);
  if (wanted > 0 && geom.extentX > 0 && geom.extentY > 0) {
    geom.resX = geom.resY = wanted;
    // Extents count in 300ths of an inch, and adding 299 rounds the size up: 2551 at a resolution
    // of 200 gives 1701, not 1700. The product is formed in 64 bits so that a large extent can't
    // overflow.
    geom.width = static_cast<LONG>((static_cast<std::int64_t>(geom.extentX) * wanted + 299) / 300);
    geom.height = static_cast<LONG>((static_cast<std::int64_t>(geom.extentY) * wanted + 299) / 300);
  }
  m_request = geom;
  if (!askDevice(&geom)) return false;
  m_control = geom;
  m_answer = geom;
  m_asked = true;
  return true;
}

namespace {
// Whether two controls ask the same scan.
bool sameScan(const _GEOM_CONTROL& a, const _GEOM_CONTROL& b) {
  // A field left out here could be changed by a stage without effect, because setupGeom would take
  // the control for untouched and send the earlier request.
  return a.originX == b.originX && a.originY == b.originY && a.extentX == b.extentX && a.extentY == b.extentY &&
         a.width == b.width && a.height == b.height && a.resX == b.resX && a.resY == b.resY &&
         a.mirrorX == b.mirrorX;
}
}  // namespace

TscanControl* TgeomKestaHW::getControl() {
  // The device's current geometry is the starting point, and initGeom lays the wanted area and
  // resolution over it. If either step fails, no block is offered.
  if (!m_device || FAILED(m_device->getGeomControl(&m_control.m_geom))) return nullptr;
  return initGeom() ? &m_control : nullptr;
}

bool TgeomKestaHW::setupGeom() {
  // An untouched control holds values the device has already adjusted, so the original request is
  // sent again instead of having the answer adjusted a second time. Once a stage has changed one
  // of the compared fields, the control itself becomes the request.
  _GEOM_CONTROL geom = m_asked && sameScan(m_control.m_geom, m_answer) ? m_request : m_control.m_geom;
  if (!askDevice(&geom)) return false;
  m_control = geom;
  // The layout takes what the device granted, which may differ from what was asked.
  m_outMap.m_xRes = geom.resX;
  m_outMap.m_yRes = geom.resY;
  m_outMap.m_value1 = 100;
  m_outMap.m_value2 = 100;
  m_outMap.width(geom.width);
  m_outMap.height(geom.height);
  WriteLog("Pipelines", 3, "Warning: TgeomKestaHW trying to get kIMsrcResLevel which has never been Put");
  CoPutValue(CM_HIRES_FILTER_MODE, m_hiresFilter);
  m_left = geom.originX;
  m_top = geom.originY;
  m_right = geom.originX + geom.extentX;
  m_bottom = geom.originY + geom.extentY;
  // Posted last, so that the output layout, filter mode and rectangle are already up to date when
  // the change is announced.
  CoPostMessage(CM_GEOMETRY_CHANGED);
  return true;
}

int TgeomKestaHW::postInit() {
  setupGeom();
  return 0;
}

// ---- Colour matrix ------------------------------------------------------------

TmatrKestaHW::TmatrKestaHW(cCollaborationDictionary* dict, IKesta* device) : TransformHW(dict), m_device(device) {
  WhoAmI("TmatrKestaHW");
  if (m_device) m_device->AddRef();
  initMatrix();
}

TmatrKestaHW::~TmatrKestaHW() {
  if (m_device) m_device->Release();
}

void TmatrKestaHW::initMatrix() {
  m_control.m_matrix.identity();
  // The identity stays in place when the scanner has no matrix, when CM_SCANNER_USE_XPA is set, or
  // when no nine values are published.
  if (CoGetValue(CM_SCANNER_HAS_RGB_MATRIX) != 0 && CoGetValue(CM_SCANNER_USE_XPA) == 0) {
    if (auto* nine = reinterpret_cast<const double*>(CoGetValue(CM_SCANNER_RGB_MATRIX)))
      m_control.m_matrix.mat(nine);
  }
}

TscanControl* TmatrKestaHW::getControl() {
  // Starting afresh keeps a matrix folded in during an earlier delegation from being folded into
  // again.
  initMatrix();
  return CoGetValue(CM_SCANNER_HAS_RGB_MATRIX) != 0 ? &m_control : nullptr;
}

int TmatrKestaHW::postInit() {
  if (m_device && CoGetValue(CM_SCANNER_HAS_RGB_MATRIX) != 0) {
    double nine[9];
    // The device gets a copy, so the block's matrix stays as the stages left it.
    std::memcpy(nine, m_control.m_matrix.mat(), sizeof nine);
    m_device->initHWMatrix(nine);
  }
  return 0;
}

// ---- Tone tables -----------------------------------------------------------------

TlutKestaHW::TlutKestaHW(cCollaborationDictionary* dict, IKesta* device) : TransformHW(dict), m_device(device) {
  WhoAmI("TlutKestaHW");
  if (m_device) m_device->AddRef();
  CoPublish(CM_LUT_TONEMAP_1);
  CoPublish(CM_LUT_TONEMAP_2);
  CoPublish(CM_LUT_TONEMAP_3);
  CoPublish(CM_SCANNER_TONEMAP);
}

TlutKestaHW::~TlutKestaHW() {
  CoUnPublish(CM_LUT_TONEMAP_1);
  CoUnPublish(CM_LUT_TONEMAP_2);
  CoUnPublish(CM_LUT_TONEMAP_3);
  CoUnPublish(CM_SCANNER_TONEMAP);
  if (m_device) m_device->Release();
}

// Only exact powers of two from 1 to 65536 have an exponent: 256 gives 8, while 0 and 257 give -1.
int TlutKestaHW::getExponent(int n) {
  for (int k = 0; k <= 16; ++k)
    if ((1 << k) == n) return k;
  return -1;
}

// Offers one of two blocks or none. For types 22 and 24 the device is first asked to make bilevel
// data itself, and if it agrees the halftone block is offered. Otherwise the tone maps are set,
// and their block is offered only when they hold the gamma curve.
TscanControl* TlutKestaHW::getControl() {
  m_half.clear();
  m_deviceHalftones = 0;
  if (m_type == 22 || m_type == 24) {
    const int channel = bilevelChannel(CoGetValue(CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL));
    // The setting is scaled down by 256, so 32768 becomes 128. Values below 256 would give 0,
    // which is what type 22 asks with, so type 24 asks for at least 1.
    const int threshold =
        m_type == 24 ? std::max<int>(1, static_cast<int>(CoGetValue(CM_BLACK_WHITE_THRESHOLD) / 256)) : 0;
    _IMAGE_TYPE asked{channel, 1, threshold};
    // The device may succeed and still answer with another depth or channel, so the reply has to
    // match the request before halftoning is left to it.
    if (m_device && SUCCEEDED(m_device->initImtyp(&asked)) && asked.bitsPerChannel == 1 &&
        asked.colorChannel == channel) {
      m_deviceHalftones = 1;
      m_threshold = threshold;
      return &m_half;
    }
  }
  Ttonemap* maps[3] = {m_lut.m_red, m_lut.m_green, m_lut.m_blue};
  // Deep pixels and CM_SCANNER_USE_XPA get identity maps and no block, so stages can't fold curves
  // into them, yet createScannerTonemap can still build tables from them.
  const bool curve = !m_deepPixel && CoGetValue(CM_SCANNER_USE_XPA) == 0;
  for (Ttonemap* map : maps) {
    if (!map) continue;
    if (curve)
      map->gamma(2.2, 4.0);
    else
      map->identity();
  }
  return curve ? &m_lut : nullptr;
}

// Resamples the three 65536-entry maps to the table size and entry width the scanner reports, and
// fills the record published as CM_SCANNER_TONEMAP. With no entries the record holds null
// pointers.
void TlutKestaHW::createScannerTonemap() {
  const int entries = static_cast<int>(std::clamp<CoValue>(CoGetValue(CM_GAMMA_ENTRIES_PER_CHANNEL), 0, 65536));
  const int bytes = CoGetValue(CM_GAMMA_BYTES_PER_ENTRY) == 2 ? 2 : 1;
  const std::size_t size = static_cast<std::size_t>(entries) * bytes;
  // Tables whose size hasn't changed are kept, since the loop below rewrites each entry.
  for (auto& t : m_tables)
    if (t.size() != size) t.assign(size, 0);
  m_bytesPerEntry = bytes;
  m_scannerTonemap.entries = entries;
  m_scannerTonemap.red = entries ? m_tables[0].data() : nullptr;
  m_scannerTonemap.green = entries ? m_tables[1].data() : nullptr;
  m_scannerTonemap.blue = entries ? m_tables[2].data() : nullptr;
  if (entries == 0) return;
  const int top = bytes == 2 ? 65535 : 255;
  const Ttonemap* maps[3] = {m_lut.m_red, m_lut.m_green, m_lut.m_blue};
  for (int c = 0; c < 3; ++c) {
    unsigned char* out = m_tables[c].data();
    for (int i = 0; i < entries; ++i) {
      int v;
      if (m_deviceHalftones && m_type == 22) {
        // The device thresholds through its tables: a step at the threshold.
        v = static_cast<long long>(i) <= static_cast<long long>(m_threshold) * entries / 256 ? 0 : top;
      } else {
        const Ttonemap* map = maps[c];
        // Spreads the table over the full map: with 256 entries, entry 255 reads index 65280,
        // which an identity map turns into 255 in a one-byte table. The product needs 64 bits
        // because it passes the 32-bit range from i = 32768.
        const int index = static_cast<int>(static_cast<long long>(i) * 65536 / entries);
        // A channel whose map could not be allocated behaves as an identity.
        const int value = map && map->map() && index < map->size() ? (*map)[index] : index;
        v = bytes == 2 ? value : value >> 8;
      }
      // Two-byte entries travel big-endian, as every device record does.
      if (bytes == 2) {
        out[2 * i] = static_cast<unsigned char>(v >> 8);
        out[2 * i + 1] = static_cast<unsigned char>(v & 0xFF);
      } else {
        out[i] = static_cast<unsigned char>(v);
      }
    }
  }
}

int TlutKestaHW::postInit() {
  // The tables are built here and not in getControl so that they include what the stages folded
  // into the maps in between.
  createScannerTonemap();
  return 0;
}

int TlutKestaHW::preTerm() {
  // The maps stay published until the stage is destroyed, so they go back to the identity here and
  // a later reader doesn't get the finished scan's curves.
  for (Ttonemap* map : {m_lut.m_red, m_lut.m_green, m_lut.m_blue})
    if (map) map->identity();
  return TransformHW::preTerm();
}

CoValue TlutKestaHW::CoPublisherGetValue(COLLAB_MSG m) { return CoPublisherGetValue(m, 0); }

// Hands out addresses of the stage's own objects, not copies. The table pointers in the scanner
// tone map record may change when createScannerTonemap next runs with another size, so a reader
// should fetch them anew after each postInit.
CoValue TlutKestaHW::CoPublisherGetValue(COLLAB_MSG m, int /*index*/) {
  switch (m) {
    case CM_LUT_TONEMAP_1:
      return reinterpret_cast<CoValue>(m_lut.m_red);
    case CM_LUT_TONEMAP_2:
      return reinterpret_cast<CoValue>(m_lut.m_green);
    case CM_LUT_TONEMAP_3:
      return reinterpret_cast<CoValue>(m_lut.m_blue);
    case CM_SCANNER_TONEMAP:
      return reinterpret_cast<CoValue>(&m_scannerTonemap);
    default:
      return 0;
  }
}

// ---- Image type --------------------------------------------------------------------

TimtypKestaHW::TimtypKestaHW(cCollaborationDictionary* dict, IKesta* device) : TransformHW(dict), m_device(device) {
  WhoAmI("TimtypKestaHW");
  if (m_device) m_device->AddRef();
}

TimtypKestaHW::~TimtypKestaHW() {
  if (m_device) m_device->Release();
}

TscanControl* TimtypKestaHW::getControl() {
  const CoValue defaultType = CoGetValue(CM_DEFAULT_IMAGE_TYPE);
  // A document scan proposes single-channel types (16 to 19) in place of the colour types 5, 8, 9
  // and 6.
  const bool document = CoGetValue(CM_USER_INTERFACE_ENABLE) == 0 && CoGetValue(CM_PIPELINE_MODE) == 1 &&
                        (defaultType == 0 || defaultType == 2);
  if (m_deepPixel) {
    switch (CoGetValue(CM_MAX_PIXEL_DEPTH)) {
      case 12:
        m_control.m_imageType = document ? 17 : 8;
        break;
      case 16:
        m_control.m_imageType = document ? 18 : 9;
        break;
      case 10:
        m_control.m_imageType = document ? 16 : 5;
        break;
      default:
        break;
    }
  } else {
    // Types 6 and 19 are the compressed 8-bit types, which leaves the expansion stage free to
    // negotiate a curve or to turn them into the plain types 0 and 12.
    m_control.m_imageType = document ? 19 : 6;
  }
  return &m_control;
}

// Splits an engine type into the device's bit depth, channel and threshold, and fails for a type
// without an equivalent. Tonal compression is lost on the way: types 0 and 6 both become 8 bits on
// channel 0.
bool TimtypKestaHW::getKestaImageType(IMAGE_TYPE type, _IMAGE_TYPE& out) {
  int bits;
  switch (static_cast<int>(type)) {
    case 0: case 3: case 6: case 12: case 19: bits = 8; break;
    case 5: case 16: bits = 10; break;
    case 8: case 17: bits = 12; break;
    case 9: case 11: case 18: bits = 16; break;
    case 14: bits = 4; break;
    case 22: case 24: bits = 1; break;
    default: return false;
  }
  int channel = 0;
  switch (static_cast<int>(type)) {
    case 0: case 3: case 5: case 6: case 8: case 9: case 11:
      break;
    default: {
      const CoValue setting = CoGetValue(CM_DEFAULT_BLACK_WHITE_SCAN_CHANNEL);
      if (setting < 1 || setting > 4) return false;  // no device channel for it
      channel = bilevelChannel(setting);
    }
  }
  out.bitsPerChannel = bits;
  out.colorChannel = channel;
  out.ditherThreshold = type == 24 ? static_cast<int>(CoGetValue(CM_BLACK_WHITE_THRESHOLD) / 256) : 0;
  return true;
}

// The reverse of getKestaImageType, though not an exact one: a request made from type 19 comes
// back as 12, because nothing in the device's record marks compressed data. Channel 6 selects
// types 3 and 11, and a depth outside the cases is refused.
bool TimtypKestaHW::getVarnixImageType(const _IMAGE_TYPE& in, IMAGE_TYPE& out) {
  const int ch = in.colorChannel;
  int type;
  switch (in.bitsPerChannel) {
    case 1: type = in.ditherThreshold ? 24 : 22; break;
    case 8: type = ch == 0 ? 0 : ch == 6 ? 3 : 12; break;
    case 10: type = ch == 0 ? 5 : 16; break;
    case 12: type = ch == 0 ? 8 : 17; break;
    case 16: type = ch == 0 ? 9 : ch == 6 ? 11 : 18; break;
    default: return false;
  }
  out = static_cast<IMAGE_TYPE>(type);
  return true;
}

// Asks the device for the type left in the block after delegation and passes its answer on as the
// output type. If there is no device, or the type can't be translated or is refused, the output
// type stays as it was.
int TimtypKestaHW::postInit() {
  const int proposed = m_control.m_imageType;
  _IMAGE_TYPE asked{};
  if (!m_device || !getKestaImageType(static_cast<IMAGE_TYPE>(proposed), asked)) return 0;
  if (FAILED(m_device->initImtyp(&asked))) return 0;
  IMAGE_TYPE answer;
  if (!getVarnixImageType(asked, answer)) return 0;
  // Puts back the compression mark that the device's answer can't carry, so that the expansion
  // stage knows to undo the curve. Any answer other than 0 or 12 is taken as it is.
  if (proposed == 6 || proposed == 19) {
    if (answer == 0) answer = static_cast<IMAGE_TYPE>(6);
    else if (answer == 12) answer = static_cast<IMAGE_TYPE>(19);
  }
  m_outMap.type(answer);
  return 0;
}
