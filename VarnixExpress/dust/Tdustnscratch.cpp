// The software dust stage: settings, whole-image buffering, line delivery,
// termination and debug output. Detection is in TdustnscratchDetect.cpp,
// reconstruction in TdustnscratchRepair.cpp.
#include "VarnixExpress/dust/Tdustnscratch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/foundation/Portability.h"
#include "VarnixExpress/tone/Ttonemap.h"
#include "platform/TempRoot.h"

namespace {

constexpr char kModule[] = "Tdustnscratch";

// Keeps the low 32 bits and reads them as signed, so 0xFFFFFFFF becomes -1.
std::int32_t low32(CoValue v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v & 0xFFFFFFFF)); }

// Cuts the text to room - 1 characters and always terminates it. The room must be at least 1,
// because room - 1 is unsigned.
void copyText(char* dst, std::size_t room, const std::string& src) {
  const std::size_t n = std::min(room - 1, src.size());
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

struct DumpBit {
  const char* name;
  DWORD bit;
};
// DNSDebug is a mask over these bits: 36 = 4 + 32 asks for dns_dst and dns_marked. A value such as
// 1 matches no dump but still turns on the debug folder and text log.
constexpr DumpBit kDumpBits[] = {{"dns_src", 2},    {"dns_dst", 4},    {"dns_graylum", 8},
                                 {"dns_median", 16}, {"dns_marked", 32}, {"dns_reconstruct", 64}};

// lstat looks at the name itself, so a symbolic link whose target is gone still counts as taken.
bool exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

// The dump name "<folder>/<kind><nnn>.tif" with the lowest number from 000
// to 499 that no file has yet; when all are taken, number 000 is removed
// and used again. False when the name does not fit.
bool dumpName(const char* folder, const char* kind, char* name, std::size_t room) {
  std::string path;
  // The pass with n == 500 is reached only when all 500 names exist; it goes back to 000 and
  // removes that file first.
  for (int n = 0; n <= 500; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "%.3d", n == 500 ? 0 : n);
    path = std::string(folder) + "/" + kind + number + ".tif";
    if (path.size() >= room) return false;
    if (n == 500) {
      _unlink(path.c_str());
      break;
    }
    if (!exists(path.c_str())) break;
  }
  copyText(name, room, path);
  return true;
}

}  // namespace

// Allocates the buffer objects but no image memory is requested until firstGetImage resizes them.
// A failed allocation leaves a null pointer, which is reported later by getImage. The debug image
// is created only when a debug folder exists, so its pointer also tells firstGetImage whether to
// prepare it.
Tdustnscratch::Tdustnscratch(cCollaborationDictionary* dict, int imageIndex)
    : TransformSW(dict),
      m_wholeImage(nullptr),
      m_strip(nullptr),
      m_medPlane(nullptr),
      m_debugImage(nullptr),
      m_lumPlane(nullptr),
      m_kernelSize(3),
      m_transparency(false),
      m_earlyTermResult(0),
      m_readError(0),
      m_defectMap(nullptr),
      m_grayDiffThresh(2560.0),
      m_grayStep(256.0),
      m_contrastFactor(0.5),
      m_volumeThresh(4.0),
      m_level(2),
      m_wholeImageRead(false),
      m_enabled(false),
      m_coeffCount(0),
      m_coeffs(nullptr),
      m_gammaMap(nullptr),
      m_imageIndex(imageIndex),
      m_height(0),
      m_inputEnded(false),
      m_effectiveResolution(0),
      m_t1(10) {
  WhoAmI(kModule);
  m_lineCount = 0;
  // With "DNSDebug" set the dust stages keep their logs and dumps in a
  // private folder of their own under the temporary root.
  // Without it the stage has no debug folder at all (not even the
  // framework's): no dump, no text log, no marked image.
  m_debugFolder[0] = '\0';
  if (GetRegistryDWord("DNSDebug") != 0) {
    std::string folder = vxplat::MakePrivateDir(vxplat::TempRoot() + "DNSDebug");
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // A folder name that does not fit leaves m_debugFolder empty, which turns debugging off rather
    // than using a cut path.
    if (!folder.empty() && folder.size() < sizeof m_debugFolder) copyText(m_debugFolder, sizeof m_debugFolder, folder);
  }
  if (m_debugFolder[0] != '\0') {
    const std::string log = std::string(m_debugFolder) + "/" + kModule + ".txt";
    if (log.size() < sizeof m_textDumpPath) {
      copyText(m_textDumpPath, sizeof m_textDumpPath, log);
      // Removes a log already at this path so that the new one does not continue it.
      _unlink(m_textDumpPath);
      m_textDumpOn = 1;
    }
  }
  m_wholeImage = new (std::nothrow) Tbuffer(&m_inMap);
  m_strip = new (std::nothrow) Tbuffer(&m_inMap);
  m_medPlane = new (std::nothrow) Tbuffer(&m_grayMap);
  m_lumPlane = new (std::nothrow) Tbuffer(&m_grayMap);
  if (m_debugFolder[0] != '\0') m_debugImage = new (std::nothrow) Tbuffer(&m_debugMap);
}

// Finishes a dst dump that may still be open before the buffers go. Null pointers are fine to
// delete, so this works after term and after a failed allocation. m_coeffs is not deleted: the
// stage only borrows that pointer from the settings.
Tdustnscratch::~Tdustnscratch() {
  DebugTermFile(m_dnsDst.fileName, &m_dnsDst.tiff, &m_dnsDst.linesWritten, &m_outMap);
  delete m_wholeImage;
  delete m_strip;
  delete m_medPlane;
  delete m_debugImage;
  delete m_lumPlane;
  delete[] m_defectMap;
  delete m_gammaMap;
}

void Tdustnscratch::logPhase(const char* phase) {
  DebugPrint("Tdustnscratch: %30s:\t%s", phase, static_cast<const char*>(formatMDYString()));
}

// Reads the settings that postInit then acts on, so it has to run first. The coefficient table is
// kept as a bare pointer and must stay valid as long as the stage uses it.
int Tdustnscratch::setDefaults(IM_PIPELINE_TASK) {
  const std::int32_t software = low32(CoGetValue(CM_DUST_AND_SCRATCH_ENABLE, m_imageIndex));
  const std::int32_t infrared = low32(CoGetValue(CM_HW_DUST_AND_SCRATCH_ENABLE, m_imageIndex));
  const std::int32_t kodachrome = low32(CoGetValue(CM_KODACHROME_ENABLE, m_imageIndex));
  m_level = low32(CoGetValue(CM_DUST_AND_SCRATCH, m_imageIndex));
  m_coeffCount = low32(CoGetValue(CM_DUST_AND_SCRATCH_COEFF_1));
  m_coeffs = reinterpret_cast<const _DUSTNSCRATCH_COEFFS*>(CoGetValue(CM_DUST_AND_SCRATCH_COEFF_2));
  m_transparency = CoGetValue(CM_SCANNER_USE_XPA) != 0;
  // The software stage stands aside whenever the infrared stage will run.
  m_enabled = software != 0 && (infrared == 0 || kodachrome != 0);
  return 0;
}

// Decides between working and passing through. Any image the stage does not handle sets m_bypass,
// and getImage and term then go straight to the base class; this is not an error. Accepted images
// have 2 bytes per sample and either three samples or a single 16-bit one.
int Tdustnscratch::postInit() {
  const int type = static_cast<int>(m_inMap.m_type);
  const int spp = m_inMap.m_samplesPerPixel;
  const bool works = m_enabled && static_cast<int>(m_inMap.m_format) == 2 && type != 22 && type != 24 &&
                     m_inMap.m_bytesPerSample == 2 && (spp == 3 || (spp == 1 && m_inMap.m_bitsPerPixel == 16)) &&
                     m_inMap.m_width > 0;
  if (!works) {
    m_bypass = 1;
    return 0;
  }
  m_bypass = 0;
  int r = deriveParameters();
  if (r != 0) return r;
  m_grayMap = m_inMap;
  m_grayMap.type(static_cast<IMAGE_TYPE>(18));
  // Clears what an earlier pass left behind, so that the next getImage reads a new image and term
  // ends the new input.
  m_readError = 0;
  m_earlyTermResult = 0;
  m_lineCount = 0;
  m_wholeImageRead = false;
  m_inputEnded = false;
  m_height = m_inMap.m_height;
  return 0;
}

// Drops the image memory but keeps the objects, so a later pass can resize them again.
void Tdustnscratch::freeWhole() {
  if (m_wholeImage) m_wholeImage->resize(0);
  if (m_strip) m_strip->resize(0);
}

// Reads the whole image into m_wholeImage in strips and ends the input, because detection and
// repair start only once every line is there. The consumer's first request sets the strip size:
// 100 lines at 32 per request are asked for as 32, 32, 32 and 4. While this runs, m_lineCount
// counts lines read.
int Tdustnscratch::firstGetImage(int* lines, Tbuffer*) {
  const int H = m_height;
  const int request = std::max(1, *lines);
  m_grayMap.height(H);
  // The order matters: the pointers are tested before any resize is called through them.
  bool sized = m_wholeImage && m_strip && m_lumPlane && m_medPlane && m_wholeImage->resize(H) &&
               m_strip->resize(request) && m_lumPlane->resize(H) && m_medPlane->resize(H);
  if (sized && m_debugImage) {
    m_debugMap = m_inMap;
    m_debugMap.m_format = static_cast<IMAGE_FORMAT>(2);
    m_debugMap.type(static_cast<IMAGE_TYPE>(9));
    m_debugMap.height(H);
    sized = m_debugImage->resize(H);
  }
  if (!sized) return LogErrorLoc(2, "image buffers", kModule, __LINE__);
  const std::size_t bpr = static_cast<std::size_t>(m_inMap.m_bytesPerRow);
  int want = std::min(request, H - m_lineCount);
  while (m_lineCount < H) {
    int got = std::max(1, want);
    // The base class call fetches lines from the input; an unqualified call would re-enter this
    // stage's own getImage.
    const int r = Transform::getImage(&got, m_strip);
    if (r != 0) {
      // Kept so that term knows the input still has to be ended.
      m_readError = static_cast<std::int16_t>(r);
      return LogErrorLoc(r, "reading the image", kModule, __LINE__);
    }
    // Limits the count to the lines still missing, so the copy below cannot run past the end of
    // m_wholeImage.
    got = std::min(got, H - m_lineCount);
    if (got <= 0) {
      // The input ended before the planned height: the image is what it
      // delivered (asking again would never end).
      WriteLogFmt("Pipelines", 1, "Tdustnscratch: input ended after %d of %d lines", m_lineCount, H);
      m_height = m_lineCount;
      break;
    }
    // Copied row by row, each buffer with its own row length, so the two need not agree.
    for (int i = 0; i < got; ++i)
      std::memcpy(m_wholeImage->data() + static_cast<std::size_t>(m_lineCount + i) * m_wholeImage->bytesPerRow(),
                  m_strip->data() + static_cast<std::size_t>(i) * m_strip->bytesPerRow(), bpr);
    m_lineCount += got;
    want = std::max(1, std::min(want, H - m_lineCount));
  }
  // The stages before this one free their resources before detection.
  m_earlyTermResult = static_cast<std::int16_t>(Transform::term());
  m_inputEnded = true;
  // After a short input the maps take the real height, so that later stages of the work and the
  // dumps do not count lines that never came.
  if (m_height != H) {
    m_outMap.height(m_height);
    m_grayMap.height(m_height);
    m_debugMap.height(m_height);
  }
  // From here on m_lineCount counts lines delivered. It must be 0 again, since dustnscratch starts
  // detection on that value.
  m_lineCount = 0;
  m_wholeImageRead = true;
  m_strip->resize(0);
  return 0;
}

// The first block triggers detection and reconstruction for the whole image; later blocks are only
// copied out of m_wholeImage. m_lineCount is not advanced here but in getImage, after the dump has
// used it too.
int Tdustnscratch::dustnscratch(unsigned short* out, int* lines) {
  if (m_lineCount == 0) {
    int r = detect();
    if (r == 0) r = reconstruct();
    if (r != 0) return r;
  }
  const int H = m_height;
  if (m_lineCount + *lines <= H && *lines > 0) {
    const std::size_t bpr = static_cast<std::size_t>(m_inMap.m_bytesPerRow);
    std::memcpy(out, m_wholeImage->data() + static_cast<std::size_t>(m_lineCount) * bpr,
                bpr * static_cast<std::size_t>(*lines));
  }
  return 0;
}

// Writes each delivered block to the dst dump. It relies on m_lineCount still naming the first
// line of the block: 0 opens the file, and reaching m_height with this block closes it.
int Tdustnscratch::deliverDst(int* lines, unsigned char* data) {
  if (m_debugFolder[0] == '\0') return 0;
  if (m_lineCount == 0) {
    logPhase("end time");
    if (DebugCheck("dns_dst")) {
      DebugTermFile(m_dnsDst.fileName, &m_dnsDst.tiff, &m_dnsDst.linesWritten, &m_outMap);
      if (!dumpName(m_debugFolder, "dns_dst", m_dnsDst.fileName, sizeof m_dnsDst.fileName)) return 0;
      const long long bytes = static_cast<long long>(m_outMap.m_height) * m_outMap.m_bytesPerRow;
      // Dumps must stay below 2^31 - 1 bytes: 20000 rows of 120000 bytes make 2.4 billion and are
      // skipped. Too little space is only logged, leaving no open file, and the image itself goes
      // on.
      if (bytes >= 2147483647LL || !IsDiskSpace(m_dnsDst.fileName, m_outMap, 1)) {
        DebugPrint("Out of disk space to write %s\n", m_dnsDst.fileName);
      } else {
        DebugPrint("\ndst file:           %s\n\n", m_dnsDst.fileName);
        if (DebugCreateFile(m_dnsDst.fileName, &m_dnsDst.tiff, &m_dnsDst.linesWritten, &m_outMap,
                            m_outMap.m_samplesPerPixel) != 0)
          return LogErrorLoc(21, "dst dump", kModule, __LINE__);
      }
    }
  }
  if (!m_dnsDst.tiff) return 0;
  if (DebugGetImageFile(lines, data, m_dnsDst.fileName, &m_dnsDst.tiff, &m_dnsDst.linesWritten, &m_outMap) != 0)
    return LogErrorLoc(21, "dst dump", kModule, __LINE__);
  if (m_lineCount + *lines >= m_height &&
      DebugTermFile(m_dnsDst.fileName, &m_dnsDst.tiff, &m_dnsDst.linesWritten, &m_outMap) != 0)
    return LogErrorLoc(21, "dst dump", kModule, __LINE__);
  return 0;
}

// On return *lines holds the number of lines delivered, and 0 with a result of 0 marks the end.
// The first call reads and repairs the whole image; each call then copies a block, checks for
// cancellation, writes the dump and advances m_lineCount. Every error found before the dump sets
// *lines to 0.
int Tdustnscratch::getImage(int* lines, Tbuffer* out) {
  if (m_bypass) return Transform::getImage(lines, out);
  if (!lines || *lines < 0 || !out) return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);
  *lines = std::min(*lines, m_height - m_lineCount);
  // A block never goes past the lines the consumer's buffer holds.
  *lines = std::min(*lines, out->lines());
  if (*lines <= 0) {
    *lines = 0;
    return 0;
  }
  if (!m_wholeImage || !m_strip || !m_lumPlane || !m_medPlane || !out->data() ||
      out->bytesPerRow() != m_outMap.m_bytesPerRow) {
    *lines = 0;
    // Tells the caller's mistake, a buffer without data or with another row length, from the
    // stage's own missing buffers, which give 2.
    return LogErrorLoc(!out->data() || out->bytesPerRow() != m_outMap.m_bytesPerRow ? kTransformBadArgument : 2,
                       "line buffers", kModule, __LINE__);
  }
  if (!m_wholeImageRead) {
    DebugPrint("Tdustnscratch: level = %d\nTdustnscratch: %30s:\t%s", m_level, "start time",
               static_cast<const char*>(formatMDYString()));
    const int r = firstGetImage(lines, out);
    if (r != 0) {
      *lines = 0;
      return r;
    }
    *lines = std::min(*lines, m_height - m_lineCount);
    // Reached when the input ended without a single line: m_height is then 0 and there is nothing
    // to detect.
    if (*lines <= 0) {
      *lines = 0;
      freeWhole();
      return 0;
    }
  }
  if (m_wholeImageRead && m_lineCount < m_height) {
    const int r = dustnscratch(reinterpret_cast<unsigned short*>(out->data()), lines);
    if (r != 0) {
      *lines = 0;
      return r;
    }
    // The last block has been copied to the consumer's buffer, and the dump reads from there, so
    // the image memory can go now.
    if (m_lineCount + *lines >= m_height) freeWhole();
  }
  // Checked after the copy, so a cancel during the long first call is noticed. The block is
  // reported as 0 lines and m_lineCount stays put.
  if (CoGetValue(CM_CANCEL_STATE) != 0) {
    *lines = 0;
    return kTransformCancelled;
  }
  const int r = deliverDst(lines, out->data());
  // Advanced only after deliverDst, which needs the old value, and also when the dump failed,
  // since the lines were delivered.
  m_lineCount += *lines;
  return r;
}

// Releases the memory but keeps the buffer objects, and makes sure the input is ended: either
// firstGetImage has done so already, or it is done here. Freed pointers are set to null so that
// the destructor does not delete them twice.
int Tdustnscratch::term() {
  if (m_bypass) return Transform::term();
  freeWhole();
  if (m_lumPlane) m_lumPlane->resize(0);
  if (m_medPlane) m_medPlane->resize(0);
  if (m_debugImage) m_debugImage->resize(0);
  delete[] m_defectMap;
  m_defectMap = nullptr;
  delete m_gammaMap;
  m_gammaMap = nullptr;
  DebugTermFile(m_dnsDst.fileName, &m_dnsDst.tiff, &m_dnsDst.linesWritten, &m_outMap);
  m_wholeImageRead = false;
  if (m_earlyTermResult != 0) return LogErrorLoc(m_earlyTermResult, "ending the input", kModule, __LINE__);
  // An input that was never ended (a failed read, or a pass stopped before
  // the whole image was read) is ended here.
  if (m_readError != 0 || !m_inputEnded) {
    m_inputEnded = true;
    const int r = Transform::term();
    if (r != 0) return LogErrorLoc(r, "ending the input", kModule, __LINE__);
  }
  return 0;
}

// The setting is read anew on each call, while the debug folder is fixed in the constructor.
// Unknown names give false.
bool Tdustnscratch::DebugCheck(char const* name) {
  if (!name) return false;
  const DWORD bits = GetRegistryDWord("DNSDebug");
  if (bits == 0) return false;
  for (const DumpBit& b : kDumpBits)
    if (std::strcmp(b.name, name) == 0) return (bits & b.bit) != 0;
  return false;
}

// Writes a complete plane as one file, unlike deliverDst, which follows the blocks. A dump that is
// switched off, has no free name or lacks disk space returns 0 so that processing continues; a
// failed write returns an error.
int Tdustnscratch::dumpImage(const char* kind, Tbuffer* image, TransformMap* map, const char* logLine) {
  if (m_debugFolder[0] == '\0' || !image || !image->data() || !DebugCheck(kind)) return 0;
  char file[260];
  if (!dumpName(m_debugFolder, kind, file, sizeof file)) return 0;
  const long long bytes = static_cast<long long>(map->m_height) * map->m_bytesPerRow;
  if (bytes >= 2147483647LL || !IsDiskSpace(file, *map, 1)) {
    DebugPrint("Out of disk space to write %s\n", file);
    return 0;
  }
  // logLine is used as a format string and receives the file name as its one argument.
  if (logLine) DebugPrint(logLine, file);
  TIFFFile* tiff = nullptr;
  int written = 0;
  if (DebugCreateFile(file, &tiff, &written, map, map->m_samplesPerPixel) != 0)
    return LogErrorLoc(21, "debug dump", kModule, __LINE__);
  if (!tiff) return 0;
  // Takes the smaller height, because after a short input the map can be lower than the buffer.
  int lines = std::min(map->m_height, image->lines());
  const int w = DebugGetImageFile(&lines, image->data(), file, &tiff, &written, map);
  // The file is closed before either result is checked, so a failed write does not leave it open.
  const int t = DebugTermFile(file, &tiff, &written, map);
  if (w != 0 || t != 0) return LogErrorLoc(21, "debug dump", kModule, __LINE__);
  return 0;
}
