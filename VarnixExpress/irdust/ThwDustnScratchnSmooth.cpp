// The infrared dust stage: settings, buffers, line flow and debug output.
// The whole-image steps and the line passes are in
// ThwDustnScratchnSmoothPasses.cpp.
#include "VarnixExpress/irdust/ThwDustnScratchnSmooth.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/Portability.h"
#include "VarnixExpress/store/TImageRecDest.h"
#include "device/calibration/CalibrationRecords.h"
#include "platform/TempRoot.h"

namespace {

constexpr char kModule[] = "ThwDustnScratchnSmooth";
constexpr char kStageName[] = "ThwDustnScratchnSmooth";

// Keeps the low half of a bus value and reads it as signed, so 0xFFFFFFFF becomes -1 whatever the
// upper bits hold.
std::int32_t low32(CoValue v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v & 0xFFFFFFFF)); }

// Cuts the text to room - 1 characters and always terminates it. The room must be at least 1, or
// the subtraction wraps around.
void copyText(char* dst, std::size_t room, const std::string& src) {
  const std::size_t n = std::min(room - 1, src.size());
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

template <typename T>
void freeArray(T*& p) {
  delete[] p;
  p = nullptr;
}

}  // namespace

ThwDustnScratchnSmooth::ThwDustnScratchnSmooth(cCollaborationDictionary* dict, int imageIndex)
    : TransformSW(dict),
      m_irDump{nullptr, {}, 0, 0},
      m_sigmaDump{nullptr, {}, 0, 0},
      m_medDump{nullptr, {}, 0, 0},
      m_irConfDump{nullptr, {}, 0, 0},
      m_irOff(false),
      m_pending(0),
      m_irBackground(0.0),
      m_irNoise(0.0),
      m_irT1(0.0),
      m_irT2(0.0),
      m_wsize(5),
      m_sigma(0.0),
      m_kernel(nullptr),
      m_y_threshConst(2.0),
      m_cc_threshConst(5.0),
      m_activityRamp(nullptr),
      m_confRingSize(0),
      m_nextConfSlot(0),
      m_nextOutSlot(0),
      m_smoothLag(4),
      m_erosionLead(8),
      m_wholeImage(nullptr),
      m_outRing(nullptr),
      m_strip(nullptr),
      m_irPlane(nullptr),
      m_task(IM_TASK_RENDER),
      m_confRing(nullptr),
      m_markMap(nullptr),
      m_top(0),
      m_bottom(0),
      m_left(0),
      m_right(0),
      m_outSlots(nullptr),
      m_confSlots(nullptr),
      m_irWanted(false),
      m_imageIndex(imageIndex),
      m_level(2),
      m_coeffCount(0),
      m_coeffs(nullptr),
      m_wholeMemory(nullptr),
      m_wholeInUse(nullptr),
      m_processing(false),
      m_debugNoise(nullptr),
      m_debugActivity(nullptr),
      m_debugPos(0),
      m_debugConf(nullptr),
      m_debugText(false),
      m_worked(false),
      m_height(0),
      m_effectiveResolution(0) {
  WhoAmI(kStageName);
  NoiseEst::SqrtTableInitialize();
  // The stage passes lines through until postInit has decided that there is work to do.
  m_bypass = 1;
  m_outRing = new Tbuffer(&m_outMap);
  m_strip = new Tbuffer(&m_inMap);

  // With "DNSDebug" set the dust stages share a debug folder of their own
  // (private, under the temporary root); otherwise the framework's stays.
  const DWORD dns = GetRegistryDWord("DNSDebug");
  if (dns != 0) {
    std::string folder = vxplat::MakePrivateDir(vxplat::TempRoot() + "DNSDebug");
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // A folder name that does not fit, with its terminator, is ignored rather than cut, so the
    // framework's folder stays in force.
    if (!folder.empty() && folder.size() < sizeof m_debugFolder) copyText(m_debugFolder, sizeof m_debugFolder, folder);
  }
  const std::string log = std::string(m_debugFolder) + "/" + kStageName + ".txt";
  if (m_debugFolder[0] != '\0' && log.size() < sizeof m_textDumpPath) {
    copyText(m_textDumpPath, sizeof m_textDumpPath, log);
    // Removes a log left under the same name, so the text starts afresh with this object.
    _unlink(m_textDumpPath);
  }
  bool anyDump = false;
  for (const char* kind : {"txt", "Src", "Dst", "Med", "Sigma", "IR", "IRConf"})
    anyDump = anyDump || DebugCheck(m_name, kind, true);
  m_debugText = dns != 0 || anyDump;
  m_textDumpOn = m_debugText ? 1 : 0;
  DebugInit();
  // The files are closed again right away; postInit opens them anew for each pass through
  // DebugInit.
  DebugTerm();
}

ThwDustnScratchnSmooth::~ThwDustnScratchnSmooth() {
  // This has to come before the two deletes below, because freePass still resizes both buffers.
  freePass();
  ThwDustnScratchnSmooth::DebugTerm();
  delete m_outRing;
  delete m_strip;
  m_outRing = nullptr;
  m_strip = nullptr;
}

// Releases everything a pass allocated. It runs at the start of postInit, in postTerm and in the
// destructor, and also after a pass that failed halfway, so each pointer is set to null and a
// second call does nothing. The output ring and the strip survive as empty objects, since only the
// constructor creates them.
void ThwDustnScratchnSmooth::freePass() {
  freeArray(m_kernel);
  freeArray(m_outSlots);
  freeArray(m_confSlots);
  freeArray(m_confRing);
  freeArray(m_markMap);
  if (m_activityRamp) {
    delete[] m_activityRamp->table;
    delete m_activityRamp;
    m_activityRamp = nullptr;
  }
  m_noiseEst.term();
  // The buffer object was built over m_wholeMemory, so it goes before that memory does.
  // m_wholeInUse is a second pointer to the same block and is only reset.
  delete m_wholeImage;
  m_wholeImage = nullptr;
  if (m_outRing) m_outRing->resize(0);
  if (m_strip) m_strip->resize(0);
  freeArray(m_wholeMemory);
  m_wholeInUse = nullptr;
  delete m_irPlane;
  m_irPlane = nullptr;
  freeArray(m_debugNoise);
  freeArray(m_debugActivity);
  freeArray(m_debugConf);
  m_processing = false;
}

void ThwDustnScratchnSmooth::logTime(const char* label) {
  DebugPrint("ThwDustnScratchnSmooth: %35s:\t%s", label, static_cast<const char*>(formatMDYString()));
}

int ThwDustnScratchnSmooth::setDefaults(IM_PIPELINE_TASK task) {
  m_task = task;
  const std::int32_t enable = low32(CoGetValue(CM_HW_DUST_AND_SCRATCH_ENABLE, m_imageIndex));
  const std::int32_t kodachrome = low32(CoGetValue(CM_KODACHROME_ENABLE, m_imageIndex));
  m_level = low32(CoGetValue(CM_DUST_AND_SCRATCH, m_imageIndex));
  m_coeffCount = low32(CoGetValue(CM_HW_DUST_AND_SCRATCH_COEFF_1));
  // Only the pointer is kept, so the coefficient table must stay in place until deriveParameters
  // has read it in postInit.
  m_coeffs = reinterpret_cast<const _HW_DUSTNSCRATCH_COEFFS*>(CoGetValue(CM_HW_DUST_AND_SCRATCH_COEFF_2));
  m_irOff = enable == 0;
  // The Kodachrome setting switches the repair off even when the dust option is enabled.
  m_irWanted = enable != 0 && kodachrome == 0;
  return 0;
}

int ThwDustnScratchnSmooth::deriveParameters() {
  m_wsize = 5;
  m_irT1 = -3.0;
  m_irT2 = -1.0;
  m_sigma = 1.0;
  if (!m_coeffs || m_coeffCount <= 0) return LogErrorLoc(2, "no infrared dust coefficients", kModule, __LINE__);
  // Scales the resolution by m_value1 in percent and rounds: 600 with a value of 50 gives 300. The
  // result is limited before the conversion, because a double outside the range of unsigned has no
  // defined conversion.
  const double res = static_cast<double>(m_inMap.m_xRes) * m_inMap.m_value1 / 100.0 + 0.5;
  const unsigned eff = res <= 0.0 ? 0u : (res >= 4294967295.0 ? 4294967295u : static_cast<unsigned>(res));
  m_effectiveResolution = static_cast<std::int32_t>(std::min<unsigned>(eff, 0x7FFFFFFF));
  // Picks the last row whose minimum does not exceed the resolution, which requires rows in
  // ascending order. With minimums 0, 300 and 1200, a resolution of 600 selects the second row;
  // the first row also serves anything below its own minimum.
  int e = 0;
  while (e + 1 < m_coeffCount && m_coeffs[e + 1].minResolution <= eff) ++e;
  m_wsize = static_cast<std::int32_t>(m_coeffs[e].kernelSize);
  m_irT1 = m_coeffs[e].IRdevThreshT1;
  m_irT2 = m_coeffs[e].IRdevThreshT2;
  // Level 3 moves both thresholds up by 2 and widens the window, by 2 from 201 to 600 and by 4 at
  // other resolutions. A window of 5 at 300 becomes 7.
  if (m_level == 3) {
    m_irT1 += 2.0;
    m_irT2 += 2.0;
    m_wsize += (eff >= 201 && eff <= 600) ? 2 : 4;
  }
  // The window must be odd so that it has a centre line; even or too small sizes become 3, and 17
  // becomes 15.
  if (m_wsize < 3 || m_wsize % 2 == 0) m_wsize = 3;
  else if (m_wsize > 15) m_wsize = 15;
  auto clampT = [](double t) {
    if (t > -0.5) t = -0.5;
    if (t < -5.0) t = -5.0;
    return t;
  };
  // Limiting comes after the level's shift, which can carry a threshold past the range: -1 + 2 = 1
  // ends as -0.5. The swap then guarantees that T1 is not above T2.
  m_irT1 = clampT(m_irT1);
  m_irT2 = clampT(m_irT2);
  if (m_irT2 < m_irT1) std::swap(m_irT1, m_irT2);
  if (m_wsize > 5) m_sigma = 1.2;
  return 0;
}

// Takes the infrared plane of the image from the image record; a record
// whose infrared buffer is not complete (missing, or still short of lines)
// is error 22.
int ThwDustnScratchnSmooth::fetchInfrared() {
  // The plane is taken at the resolution level of the incoming colour image, since another level
  // would have another size.
  const IM_RESLEVEL level = m_inMap.m_resLevel;
  if (CoGetBufferValue(CM_BUFFER_COMPLETE, IM_BUFFER_IR, level, m_imageIndex) == 0) {
    char text[96];
    std::snprintf(text, sizeof text, "infrared buffer not complete for id=%d res=%d pipe=%d", m_imageIndex,
                  static_cast<int>(level), static_cast<int>(m_task));
    return LogErrorLoc(22, text, kModule, __LINE__);
  }
  TImageRecDest* dest = TImageRecDest::fromBus(CoGetBufferValue(CM_IMAGE_BUFFER, IM_BUFFER_IR, level, m_imageIndex));
  if (!dest) return LogErrorLoc(2, "no infrared buffer", kModule, __LINE__);
  TbufferBacked* cache = dest->Cache();
  if (!cache || !cache->isComplete()) return LogErrorLoc(2, "infrared cache not complete", kModule, __LINE__);
  m_irMap = cache->map();
  // The plane is read pixel for pixel with the colour image: another size
  // or layout would be read out of step (or past its end).
  if (m_irMap.m_width != m_inMap.m_width || m_irMap.m_height != m_inMap.m_height ||
      m_irMap.m_samplesPerPixel != 1 || m_irMap.m_bytesPerSample != 2) {
    char text[160];
    std::snprintf(text, sizeof text, "infrared plane %dx%d (%d samples) does not match the image %dx%d",
                  m_irMap.m_width, m_irMap.m_height, m_irMap.m_samplesPerPixel, m_inMap.m_width, m_inMap.m_height);
    return LogErrorLoc(22, text, kModule, __LINE__);
  }
  delete m_irPlane;
  m_irPlane = new (std::nothrow) Tbuffer(&m_irMap);
  // The whole plane is held in memory, one row per image line. On failure here or in the read
  // below, the pointer goes back to null, which getImage reports as a missing plane.
  if (!m_irPlane || !m_irPlane->resize(m_irMap.m_height)) {
    delete m_irPlane;
    m_irPlane = nullptr;
    return LogErrorLoc(2, "infrared plane", kModule, __LINE__);
  }
  const int r = cache->ReadLines(reinterpret_cast<unsigned short*>(m_irPlane->data()),
                                 static_cast<unsigned long>(m_irMap.m_height));
  if (r != 0) {
    delete m_irPlane;
    m_irPlane = nullptr;
    return LogErrorLoc(r, "infrared plane read", kModule, __LINE__);
  }
  return 0;
}

int ThwDustnScratchnSmooth::postInit() {
  // Clears whatever an earlier pass left behind, including one that ended without postTerm.
  freePass();
  m_worked = false;
  m_lineCount = 0;
  m_pending = 0;
  m_height = m_inMap.m_height;
  // Only format 2 with type 9 is repaired. Any other image, or a stage that is not wanted, goes
  // through unchanged and needs none of the memory below.
  const bool colour16 = static_cast<int>(m_inMap.m_format) == 2 && static_cast<int>(m_inMap.m_type) == 9;
  if (!m_irWanted || m_irOff || !colour16) {
    m_bypass = 1;
    return 0;
  }
  // The plane is fetched for the capture task and for the render task,
  // with which the save-to-file chains that hold the stage are set up; in
  // any other task there is no plane and the first line request fails.
  // A working stage without its plane never hands the image on unrepaired.
  int r = 0;
  if (m_task == IM_TASK_CAPTURE || m_task == IM_TASK_RENDER) {
    r = fetchInfrared();
    if (r != 0) {
      freePass();
      return r;
    }
  }
  m_bypass = 0;
  m_worked = true;
  m_processing = false;
  // From here on an error return leaves the earlier allocations in place; the next freePass
  // releases them.
  r = deriveParameters();
  if (r != 0) return r;
  const int w = m_wsize;
  // The line passes run staggered. With w = 5, while line y is delivered, erosion has reached y +
  // 8 and smoothing y + 4. The confidence ring therefore needs 9 rows, for y to y + 8, and the
  // output ring 5, for y to y + 4. Changing one of these distances means changing the ring sizes
  // and the schedules in startProcessing and deliverLine with it.
  m_erosionLead = 2 * (w - 1);
  m_smoothLag = w - 1;
  m_nextConfSlot = 0;
  m_nextOutSlot = 0;
  m_confRingSize = 2 * w - 1;
  m_y_threshConst = 1.0;
  m_cc_threshConst = 1.0;

  DebugPrint("ThwDustnScratchnSmooth: m_y_threshConst = %5.4lf, m_cc_threshConst = %5.4lf\n", m_y_threshConst,
             m_cc_threshConst);
  DebugPrint("                        m_irT1          = %5.4lf, m_irT2           = %5.4lf\n", m_irT1, m_irT2);
  DebugPrint("                        m_wsize         = %6d, m_sigma          = %5.4lf\n\n", m_wsize, m_sigma);

  const int W = m_inMap.m_width;
  const int H = m_height;
  const std::size_t width = W > 0 ? static_cast<std::size_t>(W) : 0;
  m_kernel = new (std::nothrow) double[static_cast<std::size_t>(w) * w];
  if (!m_kernel) return LogErrorLoc(2, "kernel", kModule, __LINE__);
  vxirdust::Make2DGaussian(m_kernel, w, m_sigma);
  m_activityRamp = new (std::nothrow) vxirdust::CLUT;
  // The table needs one entry for each value from 2550 to 12750, both included, which makes 10201.
  double* rampTable = new (std::nothrow) double[12750 - 2550 + 1];
  if (!m_activityRamp || !rampTable) {
    // Either allocation may have failed. The table is not attached to the ramp yet, so freePass
    // would not find it and it is released here.
    delete[] rampTable;
    return LogErrorLoc(2, "activity ramp", kModule, __LINE__);
  }
  m_activityRamp->init(2550, 12750, rampTable);
  const std::size_t lines = H > 0 ? static_cast<std::size_t>(H) : 0;
  // Both arrays map an image line to its row in a ring: m_confSlots for the confidences,
  // m_outSlots for the smoothed lines.
  m_confSlots = new (std::nothrow) std::int32_t[lines + 1];
  m_outSlots = new (std::nothrow) std::int32_t[lines + 1];
  if (!m_confSlots || !m_outSlots) return LogErrorLoc(2, "slot arrays", kModule, __LINE__);
  std::fill(m_confSlots, m_confSlots + lines + 1, 0);
  std::fill(m_outSlots, m_outSlots + lines + 1, 0);
  // Computed in 64 bits, since a large scan exceeds the 32-bit range: 40000 lines of 120000 bytes
  // are 4.8 billion bytes.
  const long long bytes = static_cast<long long>(H) * m_inMap.m_bytesPerRow;
  if (bytes < 0 || W < 1 || H < 1) return LogErrorLoc(2, "whole image size", kModule, __LINE__);
  m_wholeMemory = new (std::nothrow) unsigned char[static_cast<std::size_t>(bytes)];
  if (!m_wholeMemory) return LogErrorLoc(2, "whole image", kModule, __LINE__);
  m_wholeInUse = m_wholeMemory;
  m_wholeImage = new (std::nothrow) Tbuffer(&m_inMap, H, m_wholeMemory);
  if (!m_wholeImage) return LogErrorLoc(2, "whole image buffer", kModule, __LINE__);
  if (!m_outRing->resize(w)) return LogErrorLoc(2, "output ring", kModule, __LINE__);
  m_confRing = new (std::nothrow) double[width * m_confRingSize];
  m_markMap = new (std::nothrow) unsigned char[width * w];
  if (!m_confRing || !m_markMap) return LogErrorLoc(2, "confidence ring", kModule, __LINE__);
  std::fill(m_confRing, m_confRing + width * m_confRingSize, 0.0);
  std::fill(m_markMap, m_markMap + width * w, vxirdust::kMarkDone);
  r = m_noiseEst.init(W, H, m_inMap.m_samplesPerPixel, w, w, w / 2, 1);
  if (r != 0) return r;
  return DebugInit();
}

// Collects the complete image before any processing, since the whole-image steps need all of its
// lines. During this phase m_lineCount counts lines read; startProcessing sets it back to 0 and
// from then on it counts lines delivered.
int ThwDustnScratchnSmooth::readWholeImage(int request) {
  const int H = m_height;
  int want = request;
  while (!m_processing && m_lineCount < H) {
    if (m_lineCount == 0) {
      if (!m_strip->resize(want)) return LogErrorLoc(2, "strip", kModule, __LINE__);
      logTime("Initiate scan start time");
    }
    // The strip was sized by the first request, so a later, larger request is cut to what it
    // holds.
    int got = std::min(want, m_strip->lines());
    int r = Transform::getImage(&got, m_strip);
    if (r != 0) return r;
    got = std::max(0, std::min(got, H - m_lineCount));
    if (got == 0) {
      // The input ended before the planned height: the image is what it
      // delivered (the output map follows, as the chain's term would).
      WriteLogFmt("Pipelines", 1, "ThwDustnScratchnSmooth: input ended after %d of %d lines", m_lineCount, H);
      // Lowering the height to the lines present lets getImage go on to processing. If 2950 of
      // 3000 lines came, the passes and the output both end at 2950.
      m_height = m_lineCount;
      m_outMap.height(m_height);
      break;
    }
    const std::size_t bpr = static_cast<std::size_t>(m_inMap.m_bytesPerRow);
    // Copied row by row because the strip's row length may differ from the one used in the
    // whole-image memory.
    for (int i = 0; i < got; ++i)
      std::memcpy(m_wholeInUse + static_cast<std::size_t>(m_lineCount + i) * bpr,
                  m_strip->data() + static_cast<std::size_t>(i) * m_strip->bytesPerRow(), bpr);
    r = DebugGetImageSrc(&got, m_strip);
    if (r != 0) return r;
    m_lineCount += got;
    // The last request shrinks to what is left: with 1000 lines in steps of 64, 960 are read after
    // fifteen steps and the next asks for 40.
    want = std::max(1, std::min(request, H - m_lineCount));
  }
  return 0;
}

// Computes the confidences of one line into the next ring row. Lines must come in ascending order
// and once each, because the slot counter moves on with every accepted call and the noise
// estimator is fed here too. Lines outside the image are skipped, which lets the start-up loop run
// on images shorter than its lead.
int ThwDustnScratchnSmooth::advanceErosion(int line) {
  if (line < 0 || line >= m_height) return 0;
  m_noiseEst.PutImageLine(reinterpret_cast<unsigned short*>(m_wholeInUse + static_cast<std::size_t>(line) *
                                                                               m_inMap.m_bytesPerRow));
  const int r = dnsErodeSmDiamond(line, m_wholeImage, m_nextConfSlot, m_confRing);
  m_confSlots[line] = m_nextConfSlot;
  m_nextConfSlot = (m_nextConfSlot + 1) % m_confRingSize;
  return r;
}

// Smooths one line into the next row of the output ring. The callers keep erosion w - 1 lines
// ahead, or at the image's last line, so the confidences below this line are already in the ring.
// The slot is recorded only on success.
int ThwDustnScratchnSmooth::advanceSmoothing(int line) {
  if (line < 0 || line >= m_height) return 0;
  const int r = dnsConfSmooth(line, m_wholeImage, m_confSlots, m_confRing, m_nextOutSlot, m_outRing, m_markMap);
  if (r != 0) return r;
  m_outSlots[line] = m_nextOutSlot;
  m_nextOutSlot = (m_nextOutSlot + 1) % m_wsize;
  return 0;
}

int ThwDustnScratchnSmooth::startProcessing() {
  const int H = m_height;
  DebugPrint("ThwDustnScratchnSmooth: level = %d\nThwDustnScratchnSmooth: %35s:\t%s", m_level,
             "end scan time/start processing time", static_cast<const char*>(formatMDYString()));
  // These steps work on the complete image and run once, before the line passes, which read the
  // image they leave in m_wholeImage.
  int r = dnsDecorrelateImage(H, m_wholeImage);
  if (r != 0) return r;
  r = dnsComputeIRConfidence(H);
  if (r != 0) return r;
  r = findImageEdge(H, m_wholeImage);
  if (r != 0) return r;
  if (m_debugText) {
    DebugPrint("\nImage edge found: top=%d, bottom=%d, left=%d, right=%d\n\n", m_top, m_bottom, m_left, m_right);
    DebugPrint("\nm_currentLine=%d, lines=%d, m_srcMap.height() = %d\n\n", m_lineCount, H, m_inMap.m_height);
  }
  m_lineCount = 0;
  m_processing = true;
  const int w = m_wsize;
  for (int k = 0; k < 2 * (w - 1); ++k) {
    r = advanceErosion(k);
    if (r != 0) return r;
    const int j = k - (w - 1);
    if (j >= 0 && j <= w - 2) {
      r = advanceSmoothing(j);
      if (r != 0) return r;
    }
  }
  return 0;
}

int ThwDustnScratchnSmooth::deliverLine(Tbuffer* out) {
  const int H = m_height;
  const int w = m_wsize;
  const int y = m_lineCount;
  m_pending = 1;
  int r = 0;
  if (y + 2 * (w - 1) < H) r = advanceErosion(y + 2 * (w - 1));
  if (r == 0 && y + (w - 1) < H) r = advanceSmoothing(y + (w - 1));
  if (r == 0 && y + (w - 1) / 2 < H)
    r = dnsRepairNoConfPixels(y + (w - 1) / 2, m_outSlots, m_outRing, m_markMap, m_confSlots, m_confRing);
  if (r != 0) return r;
  const std::size_t bpr = static_cast<std::size_t>(m_outMap.m_bytesPerRow);
  // Line y is still in the ring at this point; its row is reused by line y + w, which the next
  // call smooths.
  std::memcpy(out->data(), m_outRing->data() + static_cast<std::size_t>(m_outSlots[y]) * m_outRing->bytesPerRow(),
              bpr);
  int one = 1;
  r = DebugGetImageDst(&one, out);
  m_lineCount += 1;
  m_pending = 0;
  if (m_lineCount == H) logTime("end time");
  return r;
}

int ThwDustnScratchnSmooth::getImage(int* lines, Tbuffer* out) {
  if (m_bypass) {
    const int r = Transform::getImage(lines, out);
    // A failing debug dump does not stop a stage that only passes lines on.
    if (r == 0) DebugGetImageSrc(lines, out);
    if (lines && *lines > 0) m_lineCount += *lines;
    return r;
  }
  if (!lines || *lines < 0) return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);
  if (!out || !out->data()) return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);
  *lines = std::min(*lines, m_height - m_lineCount);
  if (*lines <= 0) {
    *lines = 0;
    return 0;
  }
  if (!m_irPlane || !m_irPlane->data()) {
    *lines = 0;
    return LogErrorLoc(2, "no infrared plane", kModule, __LINE__);
  }
  const int request = *lines;
  if (!m_processing) {
    int r = readWholeImage(request);
    // Also true after an early end of input, because readWholeImage has then lowered the height to
    // the line count.
    if (r == 0 && m_lineCount >= m_height) r = startProcessing();
    if (r != 0) {
      *lines = 0;
      return r;
    }
    // An input that ended without a single line is reported as an empty image, not as an error.
    if (m_height <= 0) {
      *lines = 0;
      return 0;
    }
  }
  if (m_lineCount >= m_height) {
    *lines = 0;
    return 0;
  }
  *lines = 1;
  const int r = deliverLine(out);
  if (r != 0) *lines = 0;
  return r;
}

int ThwDustnScratchnSmooth::postTerm() {
  freePass();
  m_worked = false;
  DebugTerm();
  return TransformSW::postTerm();
}

// ---------------------------------------------------------------------------
// Debug dumps

int ThwDustnScratchnSmooth::DebugInit() {
  int r = Transform::DebugInit();
  // The extra dumps share a map that has the size of the output but image type 18. It is set
  // before the files are opened, since they are created from it.
  m_debugMap = m_outMap;
  m_debugMap.type(static_cast<IMAGE_TYPE>(18));
  struct Own {
    DebugDump* dump;
    const char* kind;
    const char* tag;
  };
  const Own own[] = {{&m_sigmaDump, "Sigma", "_Sigma"}, {&m_medDump, "Med", "_Med"}, {&m_irDump, "IR", "_IR"}};
  for (const Own& o : own) {
    o.dump->enabled = DebugCheck(m_name, o.kind, true) ? 1 : 0;
    if (!o.dump->enabled) continue;
    // A file still open from an earlier call is closed under its old name before that name is
    // replaced.
    DebugTermFile(o.dump->fileName, &o.dump->tiff, &o.dump->linesWritten, &m_debugMap);
    DebugGetFilename(m_debugFolder, m_name, o.tag, o.dump->fileName);
    const int c = DebugCreateFile(o.dump->fileName, &o.dump->tiff, &o.dump->linesWritten, &m_debugMap, 1);
    // Keeps the first error but still tries the remaining dumps.
    if (r == 0) r = c;
  }
  return r;
}

int ThwDustnScratchnSmooth::DebugTerm() {
  int r = Transform::DebugTerm();
  // All three are closed even when one fails, so no file stays open; the first error is the one
  // returned.
  for (DebugDump* d : {&m_sigmaDump, &m_medDump, &m_irDump}) {
    const int c = DebugTermFile(d->fileName, &d->tiff, &d->linesWritten, &m_debugMap);
    if (r == 0) r = c;
  }
  return r;
}

// Common end of the line dumps below: each picks its own file state, while the map is the one set
// in DebugInit.
int ThwDustnScratchnSmooth::debugLine(DebugDump& dump, int* lines, unsigned char* data) {
  return DebugGetImageFile(lines, data, dump.fileName, &dump.tiff, &dump.linesWritten, &m_debugMap);
}

// A null buffer is passed on as null data instead of being dereferenced; the other buffer variants
// do the same.
int ThwDustnScratchnSmooth::DebugGetImageIR(int* lines, Tbuffer* b) { return debugLine(m_irDump, lines, b ? b->data() : nullptr); }
int ThwDustnScratchnSmooth::DebugGetImageIR(int* lines, unsigned char* d) { return debugLine(m_irDump, lines, d); }
int ThwDustnScratchnSmooth::DebugGetImageSigma(int* lines, Tbuffer* b) {
  return debugLine(m_sigmaDump, lines, b ? b->data() : nullptr);
}
int ThwDustnScratchnSmooth::DebugGetImageSigma(int* lines, unsigned char* d) { return debugLine(m_sigmaDump, lines, d); }
int ThwDustnScratchnSmooth::DebugGetImageMed(int* lines, Tbuffer* b) {
  return debugLine(m_medDump, lines, b ? b->data() : nullptr);
}
int ThwDustnScratchnSmooth::DebugGetImageMed(int* lines, unsigned char* d) { return debugLine(m_medDump, lines, d); }
int ThwDustnScratchnSmooth::DebugGetImageIRConf(int* lines, Tbuffer* b) {
  return debugLine(m_irConfDump, lines, b ? b->data() : nullptr);
}
int ThwDustnScratchnSmooth::DebugGetImageIRConf(int* lines, unsigned char* d) {
  return debugLine(m_irConfDump, lines, d);
}
