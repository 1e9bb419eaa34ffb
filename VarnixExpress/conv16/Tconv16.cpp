/*
 * Widens scan lines to 16 bits per sample, and can write the converted lines to a capture file.
 * calcMap and postInit derive the output layout from the input map, and postInit also prepares the
 * inverse gamma map, the infrared cache and the capture. getImage then pulls lines into
 * m_inputBuffer, doConv16 converts them into the caller's buffer, and captureLines stores the
 * result. m_linesDelivered ties these steps together: preInit clears it, doConv16 advances it, and
 * getImage, captureLines and closeCapture rely on it. postTerm completes the infrared cache and
 * closes the capture.
 */
#include "VarnixExpress/conv16/Tconv16.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/Portability.h"
#include "VarnixExpress/foundation/RowWorkers.h"
#include "VarnixExpress/tiff/TIFFFile.h"
#include "device/control/ScanControl.h"
#include "platform/TempRoot.h"

namespace {

constexpr char kModule[] = "Tconv16";
constexpr char kLog[] = "Pipelines";
constexpr unsigned kLogLevel = 1;
// Images above this many bytes are captured headerless: a TIFF strip cannot
// hold them.
constexpr long long kLargestTiffCapture = 2147483646LL;
// Capture numbers run from 000 to 499.
constexpr int kCaptureNames = 500;

// Copies the whole string or nothing: text that leaves no room for the terminator empties dst and
// returns false, so a path is never cut short.
template <std::size_t N>
bool copyText(char (&dst)[N], const std::string& src) {
  if (src.size() >= N) {
    dst[0] = '\0';
    return false;
  }
  std::memcpy(dst, src.c_str(), src.size() + 1);
  return true;
}

// A lone "/" is kept, so callers test for a size above 1 to refuse both the root folder and an
// empty path.
std::string withoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool pathExists(const char* path) {
  struct stat st;
  // lstat does not follow links, so a dangling link also counts as a taken name.
  return lstat(path, &st) == 0;
}

// Copying the bytes avoids an unaligned 16-bit access, since a line may start at any address.
inline std::uint16_t load16(const unsigned char* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void store16(unsigned char* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

// The row loops of the common layouts, on pointers that alias nothing else
// (the compiler keeps the bounds and tables in registers and may widen the
// loops): 8-bit samples shifted or looked up to 16 bits, in order or with
// the colour order of a pixel turned round.
void shiftSamples(const unsigned char* __restrict s, unsigned char* __restrict d, long long n) {
  // Shared by both loops: the plain loop finishes what the vector loop leaves. With 35 samples, 32
  // go through the vector loop and 3 through the plain one.
  long long i = 0;
#if defined(__SSE2__) && (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
  // Sixteen samples at a time: each byte becomes the high byte of its
  // 16-bit sample, the low byte 0.
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_unpacklo_epi8(zero, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i + 16), _mm_unpackhi_epi8(zero, v));
  }
#endif
  // The low byte stays 0, so 255 becomes 65280 and not 65535.
  for (; i < n; ++i) store16(d + 2 * i, static_cast<std::uint16_t>(s[i] << 8));
}
// The table must have 256 entries, so that any byte is a valid index.
void levelSamples(const unsigned char* __restrict s, unsigned char* __restrict d, long long n,
                  const std::uint16_t* __restrict level) {
  for (long long i = 0; i < n; ++i) store16(d + 2 * i, level[s[i]]);
}
// Swaps the first and third samples: the bytes 10, 20, 30 become 7680, 5120, 2560.
void shiftTurnedPixels(const unsigned char* __restrict s, unsigned char* __restrict d, int pixels) {
  for (int x = 0; x < pixels; ++x) {
    const unsigned char* p = s + 3 * x;
    unsigned char* q = d + 6 * x;
    store16(q, static_cast<std::uint16_t>(p[2] << 8));
    store16(q + 2, static_cast<std::uint16_t>(p[1] << 8));
    store16(q + 4, static_cast<std::uint16_t>(p[0] << 8));
  }
}
void levelTurnedPixels(const unsigned char* __restrict s, unsigned char* __restrict d, int pixels,
                       const std::uint16_t* __restrict level) {
  for (int x = 0; x < pixels; ++x) {
    const unsigned char* p = s + 3 * x;
    unsigned char* q = d + 6 * x;
    store16(q, level[p[2]]);
    store16(q + 2, level[p[1]]);
    store16(q + 4, level[p[0]]);
  }
}

// Blocks of fewer pixels than about this many are converted on one thread.
constexpr std::size_t kSlicePixels = 1 << 15;
inline void swap16(unsigned char* p) {
  const unsigned char t = p[0];
  p[0] = p[1];
  p[1] = t;
}

// The distance between the starts of two lines of a buffer.
std::size_t strideOf(const Tbuffer* b) {
  // The buffer's own row length takes precedence over that of its map. The result 0 means the
  // stride is unknown, and the size checks in doConv16 then refuse any row that needs bytes.
  if (b->bytesPerRow() > 0) return static_cast<std::size_t>(b->bytesPerRow());
  return b->map() && b->map()->m_bytesPerRow > 0 ? static_cast<std::size_t>(b->map()->m_bytesPerRow) : 0;
}

// Index into a 65,536-entry map, kept inside it.
inline int clampIndex(double v) {
  // The limits are tested before the cast, because converting a double outside the range of int is
  // undefined.
  if (v < 0.0) return 0;
  if (v > 65535.0) return 65535;
  return static_cast<int>(v);
}

}  // namespace

Tconv16::Tconv16(cCollaborationDictionary* dict, int imageId)
    : TransformSW(dict),
      m_linesDelivered(0),
      m_inputBuffer(nullptr),
      m_infraredCache(nullptr),
      m_delegateToneMap(0),
      m_inverseGamma(nullptr),
      m_imageId(imageId),
      m_task(IM_TASK_RENDER),
      m_captureFolder{},
      m_captureFileName{},
      m_captureStream(nullptr),
      m_captureNumber(0),
      m_captureTiff(nullptr),
      m_rawMode(0),
      m_hostBigEndian(PPC() ? 1 : 0) {
  WhoAmI("Tconv16");
  m_outMap.format(static_cast<IMAGE_FORMAT>(2));
  m_bypass = 0;
  m_inputBuffer = new Tbuffer(&m_inMap);

  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quexlund\\Lumora", 0, KEY_QUERY_VALUE, &key) == 0) {
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    // Capture is asked for by a four-byte, non-zero RawFile value; a missing value or one of
    // another size leaves the folder empty.
    if (RegQueryValueEx(key, "RawFile", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) == 0 &&
        size == 4 && value != 0) {
      WriteLog(kLog, kLogLevel, "Checking rawfile path...");
      char temp[MAX_PATH] = {};
      GetTempPath(sizeof temp, temp);
      // A private folder: one that is a link or belongs to another user is
      // replaced by the same name with the user id.
      const std::string folder =
          withoutTrailingSlash(vxplat::MakePrivateDir(withoutTrailingSlash(temp) + "/RawFiles"));
      if (folder.size() > 1 && copyText(m_captureFolder, folder)) {
        WriteLogFmt(kLog, kLogLevel, "Rawfile path = %s, rawfile name = %s", m_captureFolder, m_captureFileName);
      } else {
        m_captureFolder[0] = '\0';
        LogErrorLoc(kConv16NoMemory, "no raw file folder", kModule, 96);
      }
    }
  }
  RegCloseKey(key);
}

// Drops an unfinished capture instead of closing it. The infrared cache belongs to the image
// buffer and is not deleted here.
Tconv16::~Tconv16() {
  dropCapture();
  delete m_inputBuffer;
  delete m_inverseGamma;
}

bool Tconv16::PPC() {
  const std::uint32_t word = 0x01020304u;
  unsigned char first;
  // Looks at the byte stored first: 0x01 on a big-endian host, 0x04 on a little-endian one.
  std::memcpy(&first, &word, 1);
  return first == 0x01;
}

// The format becomes 2 for any input, while the type changes just for the layouts listed; type 0,
// for example, stays type 0.
TransformMap Tconv16::outputMapFor(const TransformMap& in) {
  TransformMap out = in;
  out.format(static_cast<IMAGE_FORMAT>(2));
  switch (static_cast<int>(in.m_type)) {
    case 11:  // RGB and infrared, 16-bit: the infrared plane goes elsewhere
    case 26:  // luminance and colour differences: converted to RGB
      out.type(static_cast<IMAGE_TYPE>(9));
      break;
    case 3:  // four 8-bit samples become four 16-bit samples
      out.type(static_cast<IMAGE_TYPE>(11));
      break;
    default:
      break;
  }
  return out;
}

int Tconv16::setDefaults(IM_PIPELINE_TASK task) {
  m_task = task;
  ProfileCookie(CreateProfileCookie("Tconv16"));
  // A negative cookie means the input stage has none yet, so an existing one is not replaced.
  if (m_input && m_input->ProfileCookie() < 0) m_input->ProfileCookie(CreateProfileCookie(m_input->name()));
  return 0;
}

TransformMap Tconv16::outputLayout(const TransformMap& in) { return outputMapFor(in); }

// Takes the map of the stage before, derives this stage's map and only then lets the next stage
// calculate, since that one builds on the result. Without an input stage the present input map is
// kept.
int Tconv16::calcMap() {
  if (m_input) m_inMap = *m_input->getOutputMap();
  m_outMap = outputLayout(m_inMap);
  return m_output ? m_output->calcMap() : 0;
}

// The answer to a tone table depends on the image type offered earlier. For type 6 the control
// stops here and m_delegateToneMap stays 1, so a later TlutControl gets kDelegateStopAll. For type
// 0 the flag is cleared and the table is passed on.
int Tconv16::delegateToHW(TscanControl* control) {
  if (!control) return kDelegatePassOn;
  if (auto* imtyp = dynamic_cast<TimtypControl*>(control)) {
    const int t = imtyp->m_imageType;
    // These types are gamma-coded, and doConv16 expands them through the inverse gamma map.
    if (t == 6 || t == 7 || t == 19) return kDelegateStopHere;
    m_delegateToneMap = 0;
    return kDelegatePassOn;
  }
  if (dynamic_cast<TlutControl*>(control)) return m_delegateToneMap ? kDelegateStopAll : kDelegatePassOn;
  return kDelegatePassOn;
}

// Must run before each scan: a count left from the last one would make getImage trim the new
// request, and the tone table flag may have been cleared by an earlier image type.
int Tconv16::preInit() {
  m_linesDelivered = 0;
  m_delegateToneMap = 1;
  return 0;
}

TinfraredDest* Tconv16::infraredDest() {
  const CoValue v = CoGetBufferValue(CM_IMAGE_BUFFER, IM_BUFFER_IR, m_inMap.m_resLevel, m_imageId);
  // The bus value is taken as a TinfraredDest pointer without a check of its kind, so whoever
  // answers this request must supply exactly that type.
  return reinterpret_cast<TinfraredDest*>(v);
}

// Built once, on first use, and shared by the stages of the process. A failed attempt is
// remembered as null too, and postInit then builds a curve of its own.
const Ttonemap* Tconv16::sharedExpansionCurve() {
  static const Ttonemap* const curve = []() -> const Ttonemap* {
    auto* map = new (std::nothrow) Ttonemap(65536, GAMMA_POWER);
    // The object and its table are separate allocations, so both are tested.
    if (!map || !map->map()) {
      delete map;
      return nullptr;
    }
    map->gamma(2.2, 4.0);
    // Has to follow the gamma call, because it inverts the curve that call has just filled.
    map->inverse(*map);
    return map;  // kept for the life of the process
  }();
  return curve;
}

int Tconv16::postInit() {
  m_outMap = outputLayout(m_inMap);
  const int type = static_cast<int>(m_inMap.m_type);

  // This list must match viaMap in doConv16, which refuses to convert these types without the map.
  // A map from an earlier run is reused.
  if ((type == 6 || type == 7 || type == 19 || type == 26) && !m_inverseGamma) {
    const Ttonemap* shared = sharedExpansionCurve();
    // Each stage gets its own copy, which the destructor may delete while the shared curve lives
    // on.
    auto* map = shared ? new (std::nothrow) Ttonemap(*shared) : new (std::nothrow) Ttonemap(65536, GAMMA_POWER);
    if (!map || !map->map()) {
      delete map;
      return LogErrorLoc(kConv16NoMemory, "no inverse gamma map", kModule, 285);
    }
    if (!shared) {
      map->gamma(2.2, 4.0);
      map->inverse(*map);
    }
    m_inverseGamma = map;
  }

  // Cleared first, so a run without infrared cannot write to the cache of the run before.
  m_infraredCache = nullptr;
  if (type == 11) {
    TinfraredDest* dest = infraredDest();
    if (!dest) return LogErrorLoc(kConv16NoMemory, "no infrared image buffer", kModule, 298);
    dest->setCaching(1);
    TinfraredCache* cache = dest->Cache();
    if (!cache) return LogErrorLoc(kConv16NoMemory, "no infrared cache", kModule, 302);
    // The copy keeps the geometry of the scan but describes one 16-bit gray sample per pixel,
    // which is what doConv16 appends.
    TransformMap irMap = m_inMap;
    irMap.m_format = static_cast<IMAGE_FORMAT>(2);
    irMap.type(static_cast<IMAGE_TYPE>(18));
    cache->setMap(irMap, 0);
    // Set only when the set-up has succeeded; a non-null pointer later tells doConv16 to split off
    // infrared and postTerm to report completion.
    m_infraredCache = cache;
  }

  if (captureOn()) return openCapture();
  return 0;
}

// Returns 0 on each path, so trouble with the capture never stops the scan; captureLines finds no
// open file and does nothing.
int Tconv16::openCapture() {
  dropCapture();
  const std::string folder = withoutTrailingSlash(vxplat::MakePrivateDir(m_captureFolder));
  if (folder.size() <= 1 || folder.size() >= sizeof m_captureFolder) {
    // No capture for this scan; the next init tries again.
    WriteLogFmt(kLog, kLogLevel, "Unable to create raw file folder %s", m_captureFolder);
    return 0;
  }
  copyText(m_captureFolder, folder);
  // Multiplied in 64 bits: 30000 rows of 90000 bytes make 2,700,000,000, which does not fit a
  // signed 32-bit value.
  const long long bytes = static_cast<long long>(m_inMap.m_height) * static_cast<long long>(m_inMap.m_bytesPerRow);
  m_rawMode = bytes > kLargestTiffCapture ? 1 : 0;
  const char* ext = m_rawMode ? ".raw" : ".tif";

  // Room for the folder and the longest name; a name that does not fit the
  // capture file name is never cut short, the scan goes on without capture.
  if (std::strlen(m_captureFolder) + sizeof "/Tconv16dat000.raw" > sizeof m_captureFileName) {
    WriteLogFmt(kLog, kLogLevel, "Raw file folder %s is too long", m_captureFolder);
    return 0;
  }
  // The 32 extra bytes exceed the 19 needed for the longest suffix and its terminator, so the
  // names below are not truncated.
  char name[sizeof m_captureFolder + 32];
  int number = -1;
  // Takes the lowest free number: with 000, 001 and 003 present, the new capture gets 002.
  for (int n = 0; n < kCaptureNames; ++n) {
    std::snprintf(name, sizeof name, "%s/Tconv16dat%.3d%s", m_captureFolder, n, ext);
    if (!pathExists(name)) {
      number = n;
      break;
    }
  }
  if (number < 0) {
    // Every name is taken: the first one is reused.
    number = 0;
    std::snprintf(name, sizeof name, "%s/Tconv16dat%.3d%s", m_captureFolder, number, ext);
    ::unlink(name);
  }
  m_captureNumber = number;
  copyText(m_captureFileName, name);

  if (!IsDiskSpace(m_captureFileName, m_outMap, 2)) {
    WriteLog(kLog, kLogLevel, "out of disk space to write raw file!\n");
    dropCapture();
  }

  if (m_rawMode) {
    // A private file, made new: never through a link, never another's file.
    const int fd = vxplat::CreateExclusiveFile(m_captureFileName);
    m_captureStream = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!m_captureStream) {
      // fdopen takes over the descriptor only on success, so after a failure it still has to be
      // closed here.
      if (fd >= 0) ::close(fd);
      WriteLogFmt(kLog, kLogLevel, "Unable to open raw file %s", m_captureFileName);
    }
    return 0;
  }

  WriteLogFmt(kLog, kLogLevel, "Attempting to create rawfile  = %s", m_captureFileName);
  m_captureTiff = new TIFFFile(m_captureFileName, kTiffBigEndian);
  cTiffLibrary* t = m_captureTiff->library();
  if (!t) {
    WriteLog(kLog, kLogLevel, "Unable to open TIFF file");
    dropCapture();
    return 0;
  }
  WriteLog(kLog, kLogLevel, "Initializing raw file");
  const TransformMap& m = m_outMap;
  t->ImageWidth = static_cast<DWORD>(m.m_width > 0 ? m.m_width : 0);
  t->ImageLength = static_cast<DWORD>(m.m_height > 0 ? m.m_height : 0);
  const int spp = m.m_samplesPerPixel;
  // Anything other than exactly 8 or 1 bit per pixel is described as 16-bit samples; a 48-bit
  // pixel of three samples gives 16.
  const SHORT bits = m.m_bitsPerPixel == 8 ? 8 : (m.m_bitsPerPixel == 1 ? 1 : 16);
  t->SamplesPerPixel = static_cast<SHORT>(spp);
  // Stops at the size of the BitsPerSample array; a larger sample count is refused further down.
  for (int i = 0; i < spp && i < cTiffLibrary::kMaxSamples; ++i) t->BitsPerSample[i] = bits;
  t->RowsPerStrip = m.m_height;
  t->Compression = 1;
  // In TIFF, 2 stands for RGB and 1 for gray with black as zero.
  t->PhotometricInterpretation = spp == 3 ? 2 : 1;
  // Resolutions are stored as fractions, here with 1 as the denominator.
  t->XResolution[0] = static_cast<DWORD>(m.m_xRes);
  t->XResolution[1] = 1;
  t->YResolution[0] = static_cast<DWORD>(m.m_yRes);
  t->YResolution[1] = 1;
  // The sample count is tested first, so PutSubfile is not called for a layout that overran the
  // array.
  if (spp < 1 || spp > cTiffLibrary::kMaxSamples || t->PutSubfile() != kTiffOK) {
    // A layout the file cannot describe: no capture for this scan.
    WriteLog(kLog, kLogLevel, "Unable to open TIFF file");
    dropCapture();
  }
  return 0;
}

// Clears both pointers, so repeated calls do no harm. The folder and m_rawMode stay as they are,
// which lets the next postInit open a new capture.
void Tconv16::dropCapture() {
  if (m_captureStream) {
    std::fclose(m_captureStream);
    m_captureStream = nullptr;
  }
  // A TIFF dropped without its close is never published under its name.
  delete m_captureTiff;
  m_captureTiff = nullptr;
}

// Call it after doConv16 has counted the block, because the TIFF row is worked out from
// m_linesDelivered. strictRaw decides whether a raw write failure is returned or just logged; a
// TIFF write failure is returned in either case.
int Tconv16::captureLines(Tbuffer* out, int lines, bool strictRaw) {
  if (!captureOn() || lines < 1) return 0;
  const std::size_t bpr = m_outMap.m_bytesPerRow > 0 ? static_cast<std::size_t>(m_outMap.m_bytesPerRow) : 0;
  if (m_rawMode) {
    if (!m_captureStream) return 0;
    if (!out || !out->data() || bpr == 0 || out->lines() < lines || strideOf(out) < bpr)
      return strictRaw ? kConv16CaptureWriteFailed : 0;
    const std::size_t stride = strideOf(out);
    bool ok = true;
    // Rows without padding go out in one write. Otherwise they are written singly, so that with
    // 6000 used bytes in a stride of 6016 the last 16 stay out of the file.
    if (stride == bpr) {
      ok = std::fwrite(out->data(), bpr, static_cast<std::size_t>(lines), m_captureStream) ==
           static_cast<std::size_t>(lines);
    } else {
      for (int i = 0; i < lines && ok; ++i)
        ok = std::fwrite(out->data() + i * stride, bpr, 1, m_captureStream) == 1;
    }
    if (!ok) {
      WriteLogFmt(kLog, kLogLevel, "Unable to write raw file %s", m_captureFileName);
      return strictRaw ? kConv16CaptureWriteFailed : 0;
    }
    return 0;
  }
  if (!m_captureTiff) return 0;  // a capture that could not be made
  if (!out || !out->data() || out->lines() < lines) return kConv16CaptureWriteFailed;
  const std::size_t stride = strideOf(out);
  // The count already includes this block: 40 delivered with a block of 8 puts its first row at
  // 32.
  const int first = m_linesDelivered - lines;
  const std::size_t bpl = static_cast<std::size_t>(m_captureTiff->library()->bytesPerLine());
  if (stride < bpl) return kConv16CaptureWriteFailed;
  bool ok = true;
  // A single line has no gap after it to skip, so its stride does not matter.
  if (stride == bpl || lines == 1) {
    ok = m_captureTiff->writeLines(out->data(), first, lines);
  } else {
    for (int i = 0; i < lines && ok; ++i) ok = m_captureTiff->writeLines(out->data() + i * stride, first + i, 1);
  }
  return ok ? 0 : kConv16CaptureWriteFailed;
}

int Tconv16::getImage(int* lines, Tbuffer* out) {
  if (m_bypass) return Transform::getImage(lines, out);
  if (!lines || *lines < 0) return LogErrorLoc(kTransformBadArgument, "", kModule, 530);
  // Trims the request to the rows left: with a height of 100 and 96 delivered, a request for 16
  // becomes 4. The sum is made in 64 bits so a huge request cannot wrap round.
  if (m_linesDelivered + static_cast<long long>(*lines) > m_inMap.m_height)
    *lines = m_inMap.m_height > m_linesDelivered ? m_inMap.m_height - m_linesDelivered : 0;
  // The input buffer must have room before the stage before it fills it. On failure the caller is
  // told that no lines came.
  if (!m_inputBuffer->resize(*lines)) {
    *lines = 0;
    return LogErrorLoc(kConv16NoMemory, "", kModule, 535);
  }
  int r = Transform::getImage(lines, m_inputBuffer);
  // Uses *lines as it stands after the fetch, since the call above receives it by pointer and can
  // lower it.
  if (r == 0) r = doConv16(m_inputBuffer, out, *lines);
  if (!m_rawMode && captureOn()) WriteLogFmt(kLog, 3, "Writing raw file lines %d", *lines);
  if (r == 0) r = captureLines(out, *lines, false);
  if (r != 0) return LogErrorLoc(r, "", kModule, 555);
  return 0;
}

// Converts a block of rows according to the type of the source. Sizes are checked once for the
// whole block, so the row loops run without bounds tests, and the line count advances only when
// the conversion has succeeded or the type is not converted.
int Tconv16::doConv16(Tbuffer* src, Tbuffer* dst, int lines) {
  if (lines < 0 || !src || !dst || m_inMap.m_bytesPerRow < 0)
    return LogErrorLoc(kConv16NoMemory, "", kModule, 572);
  // Comes before the size checks, so an empty request is no error even when the buffers hold no
  // data.
  if (lines == 0) return 0;

  const int type = static_cast<int>(src->map() ? src->map()->m_type : m_inMap.m_type);
  const long long w = src->map() ? src->map()->m_width : m_inMap.m_width;
  // Type 3: as many 16-bit samples per pixel as the output holds (3 or 4).
  const int outSamples3 = (dst->map() && dst->map()->m_samplesPerPixel == 3) ? 3 : 4;
  // The least number of bytes a row must hold on each side. Type 3 with a width of 1000 and four
  // output samples needs 4000 bytes in and 8000 out.
  long long srcNeed = 0;
  long long dstNeed = 0;
  switch (type) {
    case 0: case 2: case 6: case 7: case 26: srcNeed = 3 * w; dstNeed = 6 * w; break;
    case 3: srcNeed = 4 * w; dstNeed = 2LL * outSamples3 * w; break;
    case 4: srcNeed = 4 * w; dstNeed = 6 * w; break;
    case 5: case 8: case 9: srcNeed = 6 * w; dstNeed = 6 * w; break;
    case 11: srcNeed = 8 * w; dstNeed = 6 * w; break;
    case 12: case 19: srcNeed = w; dstNeed = 2 * w; break;
    case 16: case 17: case 18: srcNeed = 2 * w; dstNeed = 2 * w; break;
    // One bit per pixel, rounded up to whole bytes: 13 pixels take 2 bytes.
    case 22: case 24: srcNeed = (w + 7) / 8; dstNeed = srcNeed; break;
    default:
      // A layout this stage does not convert: nothing is written.
      m_linesDelivered += lines;
      // The rows still count as delivered, so the trimming in getImage keeps in step with the
      // scan.
      return 0;
  }
  const std::size_t sStride = strideOf(src);
  const std::size_t dStride = strideOf(dst);
  const bool viaMap = type == 6 || type == 7 || type == 19 || type == 26;
  if (w < 0 || !src->data() || !dst->data() || src->lines() < lines || dst->lines() < lines ||
      static_cast<long long>(sStride) < srcNeed || static_cast<long long>(dStride) < dstNeed ||
      (viaMap && (!m_inverseGamma || m_inverseGamma->size() < 65536 || !m_inverseGamma->map())))
    return LogErrorLoc(kConv16NoMemory, "buffers do not hold the lines", kModule, 572);

  const unsigned short* g = viaMap ? m_inverseGamma->map() : nullptr;
  const int pixels = static_cast<int>(w);
  // The expanded value of each level of gamma-coded 8-bit data. Levels
  // that only move each value into the high byte (an expansion that changes
  // nothing) are the plain shift, which goes many samples at a time.
  std::uint16_t level[256] = {};
  bool levelIsShift = false;
  if (type == 6 || type == 7 || type == 19) {
    levelIsShift = true;
    // An 8-bit level v is looked up at v << 8, so 128 reads entry 32768 and 255 reads entry 65280.
    // A single entry that differs from its index rules out the plain shift.
    for (unsigned v = 0; v < 256; ++v) {
      level[v] = g[v << 8];
      levelIsShift = levelIsShift && level[v] == (v << 8);
    }
  }
  // Scratch space for one row of infrared. Whether it is empty also decides below between a single
  // ordered pass and sharing the rows out.
  std::vector<std::uint16_t> infrared;
  if (type == 11 && m_infraredCache) infrared.resize(static_cast<std::size_t>(pixels));

  // Rows [first, end) of the block; 0, or the error of the infrared write.
  auto convertRows = [&](int first, int end) -> int {
    for (int y = first; y < end; ++y) {
      unsigned char* s = src->data() + static_cast<std::size_t>(y) * sStride;
      unsigned char* d = dst->data() + static_cast<std::size_t>(y) * dStride;
      switch (type) {
        case 0:
        case 12:
          shiftSamples(s, d, srcNeed);
          break;
        case 6:
        case 19:
          if (levelIsShift) shiftSamples(s, d, srcNeed);
          else levelSamples(s, d, srcNeed, level);
          break;
        case 2:
          shiftTurnedPixels(s, d, pixels);
          break;
        case 7:
          if (levelIsShift) shiftTurnedPixels(s, d, pixels);
          else levelTurnedPixels(s, d, pixels, level);
          break;
        // With three output samples the fourth source byte of each pixel is dropped.
        case 3:
          for (int x = 0; x < pixels; ++x)
            for (int c = 0; c < outSamples3; ++c)
              store16(d + 2 * (x * outSamples3 + c), static_cast<std::uint16_t>(s[4 * x + c] << 8));
          break;
        // The first of the four bytes is skipped; the colour samples start at the second.
        case 4:
          for (int x = 0; x < pixels; ++x)
            for (int c = 0; c < 3; ++c) store16(d + 6 * x + 2 * c, static_cast<std::uint16_t>(s[4 * x + 1 + c] << 8));
          break;
        case 5:
        case 16:
        case 8:
        case 17: {
          // Moves the samples to the top of 16 bits: a shift of 6 takes 1023 to 65472, and a shift
          // of 4 takes 4095 to 65520.
          const int shift = (type == 5 || type == 16) ? 6 : 4;
          for (long long i = 0; i < srcNeed / 2; ++i)
            store16(d + 2 * i, static_cast<std::uint16_t>(load16(s + 2 * i) << shift));
          break;
        }
        case 9:
          // The bytes are swapped inside the source buffer, so it no longer holds the original
          // order afterwards.
          if (m_hostBigEndian && static_cast<int>(src->map() ? src->map()->m_format : m_inMap.m_format) != 2)
            for (long long i = 0; i < srcNeed; i += 2) swap16(s + i);
          std::memcpy(d, s, static_cast<std::size_t>(srcNeed));
          break;
        case 11:
          for (int x = 0; x < pixels; ++x) {
            unsigned char* p = s + 8 * x;
            if (m_hostBigEndian)
              for (int c = 0; c < 3; ++c) swap16(p + 2 * c);
            std::memcpy(d + 6 * x, p, 6);
            if (!infrared.empty()) infrared[static_cast<std::size_t>(x)] = load16(p + 6);
          }
          if (!infrared.empty()) {
            const int r = m_infraredCache->WriteLines(reinterpret_cast<unsigned char*>(infrared.data()), 1);
            // Leaves before the line count is advanced, so a failed block is not counted as
            // delivered.
            if (r != 0) return LogErrorLoc(r, "infrared write failed", kModule, 640);
          }
          break;
        case 18:
          if (m_hostBigEndian)
            for (long long i = 0; i < srcNeed; i += 2) swap16(s + i);
          std::memcpy(d, s, static_cast<std::size_t>(srcNeed));
          break;
        case 22:
        case 24:
          std::memcpy(d, s, static_cast<std::size_t>(srcNeed));
          break;
        case 26:
          for (int x = 0; x < pixels; ++x) {
            const unsigned char* p = s + 3 * x;
            // The colour differences are centred on 128; every index is kept
            // inside the map.
            const double y256 = 256.0 * p[0];
            const double cb = static_cast<double>(p[1]) - 128.0;
            const double cr = static_cast<double>(p[2]) - 128.0;
            // The factors are scaled by 256 to match y256, and the products are cut to whole
            // numbers. For the bytes 200, 128, 228, cr is 100: red reaches 87026 and is held at
            // 65535, green is 51200 - 18360 = 32840, and blue stays 51200.
            const double r = y256 + static_cast<int>(358.26176 * cr);
            const double gr = y256 - static_cast<int>(88.122368 * cb + 183.603712 * cr);
            const double b = y256 + static_cast<int>(453.74208 * cb);
            store16(d + 6 * x, g[clampIndex(r)]);
            store16(d + 6 * x + 2, g[clampIndex(gr)]);
            store16(d + 6 * x + 4, g[clampIndex(b)]);
          }
          break;
        default:
          break;
      }
    }
    return 0;
  };
  if (!infrared.empty()) {
    // The infrared plane goes to its cache a row at a time, in order.
    if (const int r = convertRows(0, lines); r != 0) return r;
  } else {
    // Rows are independent of each other: a block is shared out by rows.
    const std::size_t rowPixels = static_cast<std::size_t>(std::max(pixels, 1));
    // The smallest slice is 32768 pixels in whole rows: 6 rows at a width of 5000, and one row at
    // 40000, where the division gives 0. convertRows can fail only while writing infrared, so its
    // result is not needed here.
    vxrows::ForSlices(
        static_cast<std::size_t>(lines), std::max<std::size_t>(1, kSlicePixels / rowPixels),
        [&](std::size_t first, std::size_t end) { convertRows(static_cast<int>(first), static_cast<int>(end)); });
  }
  // Added once for the block and outside the slices, so the worker threads never touch the
  // counter.
  m_linesDelivered += lines;
  return 0;
}

// Finishes whichever capture is open. A raw file has no header, so its dimensions go into a text
// note beside it; a TIFF is either dropped, shortened to the rows that arrived, or closed as
// planned.
int Tconv16::closeCapture() {
  int result = 0;
  if (m_captureStream) {
    std::fclose(m_captureStream);
    m_captureStream = nullptr;
    if (m_linesDelivered >= 1) {
      char note[sizeof m_captureFolder + 32];
      std::snprintf(note, sizeof note, "%s/Tconv16dat%.3d.txt", m_captureFolder, m_captureNumber);
      // The note of an earlier capture under the same number is replaced by
      // a new private file.
      ::unlink(note);
      const int fd = vxplat::CreateExclusiveFile(note);
      std::FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
      if (f) {
        std::fprintf(f, "width: %d pixels\n", m_outMap.m_width);
        // Gives the rows really delivered, which may be fewer than the planned height.
        std::fprintf(f, "length: %d pixels\n", m_linesDelivered);
        std::fclose(f);
      } else {
        if (fd >= 0) ::close(fd);
        WriteLogFmt(kLog, kLogLevel, "Unable to write raw file note %s", note);
      }
    }
  }
  if (m_captureTiff) {
    cTiffLibrary* t = m_captureTiff->library();
    const int planned = t ? static_cast<int>(t->ImageLength) : 0;
    // True only when there is a library: without one planned is 0, and the line count is never
    // negative, so t can be used below.
    const bool shortImage = m_linesDelivered < planned;
    if (shortImage && CoGetValue(CM_SHORT_IMAGE_IS_INCOMPLETE) != 0) {
      WriteLogFmt(kLog, kLogLevel, "Not enough lines were written(%d of %d), deleting %s", m_linesDelivered, planned,
                  m_captureFileName);
      // Dropped before its close: the file never appears.
      dropCapture();
      return 0;
    }
    // The height has to be corrected before closeFile finishes the file.
    if (shortImage) {
      t->ImageLength = static_cast<DWORD>(m_linesDelivered);
      m_captureTiff->updateHeight();
    }
    WriteLog(kLog, kLogLevel, "Closing raw file");
    // An error is kept for the return value, and the TIFF object is still deleted.
    if (m_captureTiff->closeFile() != 0) result = LogErrorLoc(kConv16CloseFailed, "", kModule, 486);
    delete m_captureTiff;
    m_captureTiff = nullptr;
  }
  return result;
}

int Tconv16::postTerm() {
  m_inputBuffer->resize(0);
  if (m_infraredCache) {
    // The buffer is asked for again because only its cache was kept; if the bus no longer has it,
    // the completion call is left out.
    TinfraredDest* dest = infraredDest();
    if (dest) dest->CacheComplete();
    // Cleared so that a second postTerm does not report completion again.
    m_infraredCache = nullptr;
  }
  return closeCapture();
}
