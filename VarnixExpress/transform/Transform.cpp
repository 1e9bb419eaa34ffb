/*
 * Provides the default behaviour of a stage in a linked processing chain, plus a walker over such
 * chains. init(), getImage() and term() each call a pre hook, then the same method of the input,
 * then a post hook, so a call on the tail reaches the head before the post hooks run on the way
 * back. Geometry follows the same path: a stage copies its input's output map and may then alter
 * its own. Disk reservations are the one piece of state shared by all stages; each gives back its
 * part in term().
 */
#include "VarnixExpress/transform/Transform.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "VarnixExpress/foundation/EngineLog.h"
#include "platform/TempRoot.h"

namespace {

// Source module name under which the base reports its errors.
constexpr char kModule[] = "Tform";
constexpr char kModuleSW[] = "TformSW";

// Shared by all stages of the process, hence atomic; m_reservedBytes holds the part that belongs
// to one stage.
std::atomic<std::uint64_t> g_reservedTotal{0};

// Copies at most room - 1 characters and always terminates, so room must be at least 1. A null
// source gives an empty string.
void copyName(char* dst, std::size_t room, const char* src) {
  std::size_t n = 0;
  if (src) {
    while (n + 1 < room && src[n]) {
      dst[n] = src[n];
      ++n;
    }
  }
  dst[n] = '\0';
}

}  // namespace

// ---------------------------------------------------------------------------
// Transform

Transform::Transform(cCollaborationDictionary* dict)
    : cCollaborator(dict),
      m_bypass(0),
      m_useCount(0),
      m_reservedBytes(0),
      m_input(nullptr),
      m_output(nullptr),
      m_active(0),
      m_hardware(0),
      m_textDumpPath{},
      m_textDumpOn(0),
      m_debugResult(0),
      m_name{},
      m_debugFolder{},
      m_profileCookie(-1),
      m_textDumpFile(nullptr),
      m_activity(0),
      m_srcDump{nullptr, {}, 0, 1},
      m_dstDump{nullptr, {}, 0, 1} {
  m_inMap.type(static_cast<IMAGE_TYPE>(0));
  m_outMap = m_inMap;
  // Placeholder until the constructor of a derived stage sets its own name.
  WhoAmI("??");
  // The stage debug folder, made private under the temporary root; the
  // folder actually used may carry the user id when the plain name is taken.
  std::string folder = vxplat::MakePrivateDir(vxplat::TempRoot() + "ImageDebug");
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // A path that does not fit is left out rather than cut, since a cut path would name another
  // folder. The empty m_debugFolder then keeps DebugCreateFile() from opening a dump.
  if (folder.size() < sizeof m_debugFolder) copyName(m_debugFolder, sizeof m_debugFolder, folder.c_str());
}

// Closes dump files that are still open. Overrides in derived classes are out of reach here,
// because their part of the object is already destroyed.
Transform::~Transform() { Transform::DebugTerm(); }

void Transform::WhoAmI(char const* name) { copyName(m_name, sizeof m_name, name); }

CString Transform::formatMDYString() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The asctime form takes 26 bytes with its newline and terminator; the returned string keeps
  // that newline.
  char text[32] = {};
  asctime_r(&local, text);
  return CString(text);
}

// Sets both directions of the link, so a chain can be assembled with this call alone;
// connectOutput() sets one side only. A null input just clears m_input.
int Transform::connectInput(Transform* in) {
  m_input = in;
  if (in) in->m_output = this;
  return 0;
}

int Transform::connectOutput(Transform* out) {
  m_output = out;
  return 0;
}

int Transform::setDefaults(IM_PIPELINE_TASK) { return 0; }

// For a chain source, A, B with base behaviour, init() on B runs preInit of B, A and source, then
// postInit of source, A and B. The first failure skips the remaining steps, and each stage it
// passes through logs it under its own name.
int Transform::init() {
  StartProfileSegment(m_profileCookie);
  m_useCount = 0;
  int r = preInit();
  if (m_input && r == 0) {
    r = m_input->init();
    if (r == 0) {
      // Must come before postInit(): that hook sees the input's final geometry and may change
      // m_outMap from this starting point.
      m_inMap = *m_input->getOutputMap();
      m_outMap = m_inMap;
    }
  }
  if (r == 0) r = postInit();
  if (r != 0) {
    char text[128];
    std::snprintf(text, sizeof text, "InitError  %-25s %d", m_name, r);
    LogErrorLoc(r, text, kModule, 164);
  }
  EndProfileSegment(m_profileCookie);
  // The asterisk marks a stage that is not bypassed.
  WriteLogFmt("Pipelines", 3, "Init %c%-25s w %d   h %d   rx %d   ry %d", m_bypass ? ' ' : '*', m_name,
              m_outMap.m_width, m_outMap.m_height, m_outMap.m_xRes, m_outMap.m_yRes);
  return r;
}

// The input writes straight into the caller's buffer, and postGetImage() then finds the lines
// there to work on in place. *lines is the request on the way in and the delivered count on the
// way back. Without an input only the hooks run, so a head stage has to supply the lines itself.
int Transform::getImage(int* lines, Tbuffer* buffer) {
  if (!lines || *lines < 0) return LogErrorLoc(kTransformBadArgument, "", kModule, 191);
  if (CoGetValue(CM_CANCEL_STATE) != 0) return kTransformCancelled;
  StartProfileSegment(m_profileCookie);
  int r = preGetImage(lines, buffer);
  if (r == 0 && m_input) r = m_input->getImage(lines, buffer);
  if (r == 0) r = postGetImage(lines, buffer);
  EndProfileSegment(m_profileCookie);
  if (r != 0) {
    char text[128];
    std::snprintf(text, sizeof text, "GetImageError  %-25s %d", m_name, r);
    return LogErrorLoc(r, text, kModule, 217);
  }
  return 0;
}

// Unlike init(), this goes on after a failure, so that the input and postTerm() still get to clean
// up.
int Transform::term() {
  StartProfileSegment(m_profileCookie);
  const int r1 = preTerm();
  int r2 = 0;
  if (m_input) {
    r2 = m_input->term();
    if (r2 == 0) {
      // The input may have delivered fewer or more lines than planned: the
      // chain ends with the true height.
      m_inMap = *m_input->getOutputMap();
      // Only the height is taken over; other changes this stage made to its output map stay.
      if (m_inMap.m_height != m_outMap.m_height) m_outMap.height(m_inMap.m_height);
    }
  }
  const int r3 = postTerm();
  // The earliest failing step decides: results 0, 22 and 2 give 22.
  const int result = r1 != 0 ? r1 : (r2 != 0 ? r2 : r3);
  if (result != 0) {
    char text[160];
    std::snprintf(text, sizeof text, "TermError  %-25s preterm %d term %d postterm %d", m_name, r1, r2, r3);
    LogErrorLoc(result, text, kModule, 262);
  }
  // Give back this stage's reservation (never below zero).
  std::uint64_t total = g_reservedTotal.load();
  // A failed exchange reloads total, so the subtraction is redone with the current value. The
  // clamp matters after resetReservedDiskSpace(): with a total of 0 and 300 bytes held here, a
  // plain subtraction would wrap around.
  while (!g_reservedTotal.compare_exchange_weak(total, total >= m_reservedBytes ? total - m_reservedBytes : 0)) {
  }
  m_reservedBytes = 0;
  EndProfileSegment(m_profileCookie);
  if (m_useCount > 0) m_profileCookie = -1;
  return result;
}

TransformMap* Transform::getOutputMap() { return &m_outMap; }

int Transform::delegateToHW(TscanControl*) { return 2; }

int Transform::compressionSpecs(TcompressionControl*) { return 2; }

// Runs from this stage towards the tail, the opposite way to init(). The output map is overwritten
// with the input's, so a stage whose output geometry differs needs its own version.
int Transform::calcMap() {
  if (m_input) {
    m_inMap = *m_input->getOutputMap();
    m_outMap = m_inMap;
  }
  return m_output ? m_output->calcMap() : 0;
}

// The base adds nothing of its own and passes the question towards the head, where it ends with 0.
int Transform::memoryUsePerLine() { return m_input ? m_input->memoryUsePerLine() : 0; }

int Transform::memoryUseFixed() { return m_input ? m_input->memoryUseFixed() : 0; }

int Transform::getPixel(Tpixel& pixel) { return m_input ? m_input->getPixel(pixel) : 0; }

// Palette calls travel towards the tail, whereas getPixel() travels towards the head.
int Transform::getAnimTable(Tpalette** table) { return m_output ? m_output->getAnimTable(table) : 0; }

int Transform::putAnimTable(Tpalette* table) { return m_output ? m_output->putAnimTable(table) : 0; }

void Transform::PublishAndOrSubscribe() {}

void Transform::UnPublishAndUnSubscribe() {}

std::uint64_t Transform::reservedDiskSpace() { return g_reservedTotal.load(); }

void Transform::resetReservedDiskSpace() { g_reservedTotal = 0; }

std::uint64_t Transform::reservedTotal() { return g_reservedTotal.load(); }

// The caller must add the same amount to its m_reservedBytes, because term() gives back just that
// much.
void Transform::addReservedTotal(std::uint64_t bytes) { g_reservedTotal += bytes; }

int Transform::ProfileCookie() { return m_profileCookie; }

void Transform::ProfileCookie(int cookie) { m_profileCookie = cookie; }

int Transform::preInit() { return 0; }
int Transform::postInit() { return 0; }
int Transform::preGetImage(int*, Tbuffer*) { return 0; }
int Transform::postGetImage(int*, Tbuffer*) { return 0; }
int Transform::preTerm() { return 0; }
int Transform::postTerm() { return 0; }

// The base accepts any size; DebugCreateFile() asks here before opening a dump, so an override can
// refuse one.
bool Transform::IsDiskSpace(char const*, TransformMap const&, int) { return true; }

bool Transform::needsWholeImage() const { return m_bypass == 0; }

// ---------------------------------------------------------------------------
// TransformHW

TransformHW::TransformHW(cCollaborationDictionary* dict) : Transform(dict) {
  WhoAmI("TransformHW");
  // TransformIterator compares this flag to tell where one kind of stage ends and the other
  // begins.
  m_hardware = 1;
  m_input = nullptr;
}

TransformHW::~TransformHW() = default;

TscanControl* TransformHW::getControl() { return nullptr; }

// ---------------------------------------------------------------------------
// TransformSW

TransformSW::TransformSW(cCollaborationDictionary* dict) : Transform(dict), m_lineCount(0) {
  WhoAmI("TransformSW");
  m_bypass = 0;
  m_active = 0;
  m_hardware = 0;
}

TransformSW::~TransformSW() = default;

int TransformSW::postGetImage(int* lines, Tbuffer* buffer) {
  if (!lines || *lines < 0) return LogErrorLoc(kTransformBadArgument, "", kModuleSW, 55);
  if (!buffer) return LogErrorLoc(kTransformBadArgument, "", kModuleSW, 57);
  return 0;
}

int TransformSW::postTerm() { return 0; }

// ---------------------------------------------------------------------------
// Tsource

Tsource::Tsource(cCollaborationDictionary* dict) : TransformHW(dict), m_imageType(static_cast<IMAGE_TYPE>(0)) {}

Tsource::~Tsource() = default;

int Tsource::idle() { return 0; }

int Tsource::putType(IMAGE_TYPE type) {
  m_imageType = type;
  return 0;
}

int Tsource::lockToolkit() { return 1; }

int Tsource::unlockToolkit() { return 1; }

// ---------------------------------------------------------------------------
// TransformIterator

TransformIterator::TransformIterator(Transform* start) : m_start(start), m_current(start) {}

TransformIterator::~TransformIterator() = default;

// In a chain H1, H2, S1, S2 of two hardware and two software stages, starting at S2 gives S1, as
// H2 is of the other kind. The walk begins at the start stage, not at the current one.
Transform* TransformIterator::head() {
  Transform* t = m_start;
  if (!t) return m_current = nullptr;
  while (t->input() && t->input()->isHardware() == m_start->isHardware()) t = t->input();
  return m_current = t;
}

Transform* TransformIterator::tail() {
  Transform* t = m_start;
  if (!t) return m_current = nullptr;
  while (t->output() && t->output()->isHardware() == m_start->isHardware()) t = t->output();
  return m_current = t;
}

Transform* TransformIterator::prev() {
  if (!m_current || !m_start) return nullptr;
  Transform* in = m_current->input();
  // Stepping over the border clears the current stage; prev() and next() then keep answering null
  // until head() or another search sets it again.
  m_current = (in && in->isHardware() == m_start->isHardware()) ? in : nullptr;
  return m_current;
}

Transform* TransformIterator::next() {
  if (!m_current || !m_start) return nullptr;
  Transform* out = m_current->output();
  m_current = (out && out->isHardware() == m_start->isHardware()) ? out : nullptr;
  return m_current;
}

Transform* TransformIterator::current() { return m_current; }

Transform* TransformIterator::hardwareHead() {
  Transform* t = m_start;
  if (!t) return m_current = nullptr;
  while (t->input()) t = t->input();
  m_current = t;
  return t->isHardware() ? t : nullptr;
}

// Moves the start as well, so later head(), tail() and next() calls stay among the software
// stages. For H1, H2, S1, S2 it returns S1, and next() then gives S2.
Transform* TransformIterator::softwareHead() {
  Transform* t = m_start;
  if (!t) return nullptr;
  while (t->input()) t = t->input();
  m_current = t;
  // A chain that starts with a software stage has that stage as its software
  // head; otherwise walk past the hardware stages.
  while (t && t->isHardware()) t = t->output();
  // With hardware stages only, the start is unchanged and current remains at the first stage of
  // the chain.
  if (!t) return nullptr;
  m_start = t;
  m_current = t;
  return t;
}
