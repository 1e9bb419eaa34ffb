/*
 * Turns the user's image-type setting into an output type and, where 16-bit colour arrives but
 * grey is wanted, converts the lines on their way through. setDefaults reads the options and
 * preInit derives the type again for the pass; postInit then fits the output map, on which
 * getImage bases its choice between passing lines on and reducing them. The setting itself changes
 * through CM_IMAGE_TYPE or when the scanner reports that it has no colour.
 */
#include "VarnixExpress/imagetype/Timtyp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "VarnixExpress/foundation/CollabMessages.h"
#include "VarnixExpress/foundation/EngineLog.h"
#include "device/control/ScanControl.h"

namespace {
constexpr char kModule[] = "Timtyp";

bool isBilevel(int type) { return type == 22 || type == 24; }
bool isGrey(int type) { return type == 12 || type == 16 || type == 17 || type == 18; }
}  // namespace

Timtyp::Timtyp(cCollaborationDictionary* dict, int imageId)
    : TransformSW(dict),
      m_outputType(static_cast<IMAGE_TYPE>(0)),
      m_setting(0),
      m_deepPixel(0),
      m_folded(0),
      m_typeChangePending(0),
      m_imageId(imageId),
      m_greyMode(1),
      m_channelIndex(0),
      m_buffer(new Tbuffer(&m_inMap)),
      m_rect{0, 0, 0, 0},
      m_lineCount(0) {
  WhoAmI("Timtyp");
  CoPublish(CM_IMAGE_TYPE, m_imageId);
  CoPublish(CM_IMAGE_TYPE_BITS, m_imageId);
  CoSubscribe(CM_SCANNER_HAS_COLOR);
}

Timtyp::~Timtyp() {
  CoUnPublish(CM_IMAGE_TYPE, m_imageId);
  CoUnPublish(CM_IMAGE_TYPE_BITS, m_imageId);
  delete m_buffer;
}

int Timtyp::setDefaults(IM_PIPELINE_TASK /*task*/) {
  m_deepPixel = CoGetValue(CM_DEEP_PIXEL_ENABLE, m_imageId) != 0 ? 1 : 0;
  if (m_setting < 2) {
    // Only settings 0 and 1 honour the chosen scan channel. Values 2 to 4 select sample 0 to 2, so
    // 3 gives m_channelIndex 1; any other value falls back to 1, the weighted sum.
    m_greyMode = static_cast<int>(CoGetValue(CM_BLACK_WHITE_SCAN_CHANNEL, m_imageId));
    if (m_greyMode >= 2 && m_greyMode <= 4)
      m_channelIndex = m_greyMode - 2;
    else
      m_greyMode = 1;
  } else {
    m_greyMode = 1;
  }
  setupType();
  return 0;
}

// Once the type is 22 or 24 it stays for the life of the object: a different type is refused and
// logged, the same one is ignored quietly. setupType goes through here too, so it cannot undo such
// a type.
void Timtyp::putType(IMAGE_TYPE type) {
  if (isBilevel(m_outputType)) {
    if (type != m_outputType) LogErrorLoc(kTypeLocked, "", kModule, 232);
    return;
  }
  m_outputType = type;
}

void Timtyp::setupType() {
  const int depth = static_cast<int>(CoGetValue(CM_MAX_PIXEL_DEPTH));
  int type = 0;
  switch (m_setting) {
    case 0:
    case 1:
      type = 12;
      break;
    case 2:
      if (!m_deepPixel)
        type = 12;
      else
        type = depth < 12 ? 16 : depth < 16 ? 17 : 18;
      break;
    default:
      if (!m_deepPixel)
        type = 0;
      else
        type = depth < 12 ? 5 : depth < 16 ? 8 : 9;
      break;
  }
  putType(static_cast<IMAGE_TYPE>(type));
}

int Timtyp::preInit() {
  m_lineCount = 0;
  m_folded = 0;
  setupType();
  return 0;
}

bool Timtyp::reducesToGrey() const {
  return m_inMap.m_bitsPerSample == 16 && m_inMap.m_samplesPerPixel == 3 && m_outMap.m_samplesPerPixel == 1;
}

int Timtyp::postInit() {
  // reduce() writes 16-bit samples, so every grey output type is replaced by 18 in the output map.
  // This must happen before the first getImage, because reducesToGrey looks at that map's sample
  // count.
  if (m_inMap.m_bitsPerSample == 16 && m_inMap.m_samplesPerPixel == 3 && isGrey(m_outputType))
    m_outMap.type(static_cast<IMAGE_TYPE>(18));
  m_rect = tagRECT{0, 0, m_inMap.m_width, m_inMap.m_height};
  return 0;
}

void Timtyp::reduce(int lines, Tbuffer* out) {
  const int w = std::max(0, m_inMap.m_width);
  for (int y = 0; y < lines; ++y) {
    const std::uint16_t* in = m_buffer->buf16(0, y);
    std::uint16_t* o = out->buf16(0, y);
    if (!in || !o) return;
    for (int x = 0; x < w; ++x) {
      const std::uint16_t* px = in + 3 * x;
      // The weights add up to 1, so a full-scale pixel stays within 65535, and the 0.5 rounds to
      // nearest. Samples 1000, 2000 and 3000 give 300 + 1180 + 330 + 0.5, stored as 1810.
      if (m_greyMode == 1)
        o[x] = static_cast<std::uint16_t>(0.3 * px[0] + 0.59 * px[1] + 0.11 * px[2] + 0.5);
      else
        o[x] = px[m_channelIndex];
    }
  }
}

int Timtyp::getImage(int* lines, Tbuffer* buffer) {
  if (!lines || *lines < 0 || !buffer) return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);
  if (!reducesToGrey()) {
    const int r = Transform::getImage(lines, buffer);
    if (r != 0) LogErrorLoc(r, "", kModule, __LINE__);
    return r;
  }
  if (!m_buffer->resize(*lines)) return LogErrorLoc(kTransformNoMemory, "", kModule, __LINE__);
  // Colour lines go into the stage's own buffer, since three samples per pixel would not fit the
  // caller's grey rows. The call updates the line count to what was delivered.
  const int r = Transform::getImage(lines, m_buffer);
  if (r != 0) return LogErrorLoc(r, "", kModule, __LINE__);
  // Never write more rows than either buffer holds.
  const int n = std::clamp(*lines, 0, std::min(m_buffer->lines(), buffer->lines()));
  *lines = n;
  reduce(n, buffer);
  m_lineCount += n;
  return 0;
}

int Timtyp::postTerm() {
  // Sends the notice that CoReceiveMessage held back. In any state other than 5 the flag stays set
  // for a later postTerm.
  if (m_typeChangePending && CoGetValue(CM_ACTIVITY_STATE) == 5) {
    m_typeChangePending = 0;
    CoPostMessage(CM_IMAGE_TYPE, m_imageId);
  }
  // The line buffer is given back between passes.
  delete m_buffer;
  m_buffer = new Tbuffer(&m_inMap);
  return TransformSW::postTerm();
}

int Timtyp::delegateToHW(TscanControl* control) {
  if (m_setting == 0 && (CoGetValue(CM_ORIENTATION, m_imageId) != 0 ||
                         CoGetValue(CM_SMALL_ANGLE_ROTATION, m_imageId) != 0 ||
                         CoGetValue(CM_FINAL_RESOLUTION, m_imageId) > 1200))
    return 1;
  // Only a TimtypControl block can take the type; other blocks are left alone. The folded flag
  // lasts until preInit, so later calls in the same pass can also return 2.
  if (auto* block = dynamic_cast<TimtypControl*>(control)) {
    block->m_imageType = m_outputType;
    m_folded = 1;
  }
  return m_folded ? 2 : 1;
}

int Timtyp::compressionSpecs(TcompressionControl* control) {
  if (control && (control->m_imageType == 6 || control->m_imageType == 7) &&
      (m_outputType == 12 || m_outputType == 16 || m_outputType == 17))
    control->m_imageType = 19;
  return 2;
}

CoValue Timtyp::CoPublisherGetValue(COLLAB_MSG m) { return CoPublisherGetValue(m, m_imageId); }

CoValue Timtyp::CoPublisherGetValue(COLLAB_MSG m, int /*index*/) {
  if (m == CM_IMAGE_TYPE) return m_setting;
  // Gives 1 for settings 0 and 1, 8 for settings 2 and 4, and 24 for setting 3.
  if (m == CM_IMAGE_TYPE_BITS) return m_setting == 2 || m_setting == 4 ? 8 : m_setting <= 1 ? 1 : 24;
  return 0;
}

void Timtyp::CoPublisherPutValue(COLLAB_MSG m, CoValue value) { CoPublisherPutValue(m, value, m_imageId); }

void Timtyp::CoPublisherPutValue(COLLAB_MSG m, CoValue value, int /*index*/) {
  if (m != CM_IMAGE_TYPE) return;
  // Out-of-range values are pulled in, so 9 becomes 4, and without scanner colour 3 and 4 then
  // drop to 2. The output type follows only when setupType next runs.
  int v = static_cast<int>(std::clamp<CoValue>(value, 0, 4));
  if ((v == 3 || v == 4) && CoGetValue(CM_SCANNER_HAS_COLOR) == 0) v = 2;
  m_setting = v;
}

void Timtyp::CoReceiveMessage(COLLAB_MSG m) {
  if (m != CM_SCANNER_HAS_COLOR || CoGetValue(CM_SCANNER_HAS_COLOR) != 0) return;
  if (m_setting != 3 && m_setting != 4) return;
  m_setting = 2;
  // In activity state 2 the change is announced later, by postTerm; otherwise it is posted at
  // once.
  if (CoGetValue(CM_ACTIVITY_STATE) == 2)
    m_typeChangePending = 1;
  else
    CoPostMessage(CM_IMAGE_TYPE, m_imageId);
}
