/*
 * Feeds a transform chain with lines from a stored TIFF and answers bus queries about the scanner.
 * Both constructors run setUp(), which loads the file into m_outMap and publishes the messages.
 * getImage() then hands out consecutive lines with m_linesServed as the read position, and init()
 * rewinds it. CoPublisherGetValue() mixes values derived from the loaded map with constant tables
 * held in the object.
 */
#include "VarnixExpress/tiff/TTIFFileSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/tiff/TIFFFile.h"

// The engine's table of hardware dust-and-scratch coefficients, defined by
// the dust-and-scratch stages when they are linked in (null otherwise).
extern const double g_HWDustnscratchCoeffs[] __attribute__((weak));

namespace {

constexpr char kModule[] = "TTIFFileSource";
constexpr int kReadError = 16;
constexpr char kDefaultName[] = "tifDump.tif";

CoValue Fix(double d) { return static_cast<CoValue>(DoubleToFix(d)); }

// Tables travel over the bus as integers holding a pointer, so a receiver may use one only while
// the storage lives; for the member tables that is the life of this source.
template <typename T>
CoValue Address(const T* p) {
  return static_cast<CoValue>(reinterpret_cast<std::intptr_t>(p));
}

bool In(COLLAB_MSG m, COLLAB_MSG first, COLLAB_MSG last) { return m >= first && m <= last; }

// The engine type for a file's samples, or -1 for a layout no line type has.
int TypeOf(const cTiffLibrary& t) {
  if (t.PlanarConfiguration != 1) return -1;
  const int spp = t.SamplesPerPixel;
  // Mixed depths such as 8, 8, 16 fit no line type. After this loop sample 0 speaks for the whole
  // pixel.
  for (int i = 1; i < spp; ++i)
    if (t.BitsPerSample[i] != t.BitsPerSample[0]) return -1;
  if (t.BitsPerSample[0] == 16) {
    if (spp == 4) return 11;
    if (spp == 3) return 9;
    return spp == 1 ? 18 : -1;
  }
  if (t.BitsPerSample[0] != 8) return -1;
  if (spp == 3) return 0;
  return spp == 1 ? 12 : -1;
}

}  // namespace

TTIFFileSource::TTIFFileSource(cCollaborationDictionary* dict, int imageType) : Tsource(dict), m_type(imageType) {
  setUp();
}

TTIFFileSource::TTIFFileSource(cCollaborationDictionary* dict, const char* fileName, int imageType)
    : Tsource(dict), m_fileName(fileName ? fileName : ""), m_type(imageType) {
  setUp();
}

TTIFFileSource::~TTIFFileSource() { delete m_file; }

void TTIFFileSource::setUp() {
  WhoAmI("TTIFFileSource");
  m_linesServed = 0;
  // Cleared before loadImage(), which sets m_loaded and m_deepPixel; clearing them later would
  // erase its result.
  m_geometryFlag = m_loaded = m_deepPixel = m_fourthFlag = 0;
  m_xpaState = m_reserved1 = m_reserved2 = 0;
  if (m_fileName.empty()) m_fileName = std::string(debugFolder()) + "/" + kDefaultName;
  loadImage(m_outMap);
  CoPublish(CM_MAX_X_EXTENT);
  CoPublish(CM_MAX_Y_EXTENT);
  CoPublish(CM_SCANNER_HAS_COLOR);
  CoPublish(CM_MAX_PIXEL_DEPTH);
  CoPostMessage(CM_MAX_Y_EXTENT);
  CoPostMessage(CM_MAX_X_EXTENT);
  CoPublish(CM_HW_GEOMETRY_FLAG);
  CoPublish(CM_HW_MODEL_STRING);
  CoPublish(CM_DEEP_PIXEL_ENABLE);
  for (int m = CM_SHARP_SMOOTH_COEFF_1; m <= CM_SHARP_SMOOTH_COEFF_5; ++m) CoPublish(static_cast<COLLAB_MSG>(m));
  m_modelName = L"Varnix FS-TIFF";
  static const double coeffs[3][6] = {
      {-0.048, -0.009, 0, 0, 0, 0}, {0.034, -0.107, 0, 0, 0, 0}, {-0.08, 0.134, 0, 0, 0, 0}};
  static const double interMatrix[9] = {1.649, -0.604, -0.045, 0.006, 1.156, -0.162, -0.024, -0.245, 1.268};
  static const double printMatrix[9] = {1.427, -0.179, -0.084, -0.066, 1.272, -0.045, 0.01, -0.285, 1.439};
  static const double slideMatrix[9] = {1.412, 0.027, -0.388, -0.104, 1.155, -0.07, -0.036, -0.145, 1.185};
  static const double weights[3] = {0.3, 0.59, 0.11};
  // The byte count comes from the constant table, so a table and its member must keep the same
  // dimensions.
  std::memcpy(m_interImageCoeffs, coeffs, sizeof coeffs);
  std::memcpy(m_interImageMatrix, interMatrix, sizeof interMatrix);
  std::memcpy(m_printMatrix, printMatrix, sizeof printMatrix);
  std::memcpy(m_slideMatrix, slideMatrix, sizeof slideMatrix);
  std::memcpy(m_printWeights, weights, sizeof weights);
  CoPublish(CM_SCANNER_HAS_RGB_MATRIX);
}

void TTIFFileSource::loadImage(TransformMap& map) {
  delete m_file;
  m_file = nullptr;
  // Only an existing file is read: a missing one is not created.
  if (!TIFFFile::fileExists(m_fileName.c_str())) return;
  m_file = new TIFFFile(m_fileName.c_str(), kTiffBigEndian);
  cTiffLibrary* t = m_file->library();
  // A file that is not a TIFF leaves a library with no open file, while a failed open leaves no
  // library at all, so both are tested.
  if (!t || !t->isOpen()) return;
  const int type = TypeOf(*t);
  if (type < 0) {
    // Not a layout the chain can carry: the file is not served.
    m_file->closeFile();
    return;
  }
  m_deepPixel = t->BitsPerSample[0] == 16 ? 1 : 0;
  m_loaded = 1;
  CoPublish(CM_SOURCE_IMAGE_LOADED);
  map.format(static_cast<IMAGE_FORMAT>(1));
  map.type(static_cast<IMAGE_TYPE>(type));
  // TIFF sizes are unsigned 32-bit and the map takes int, so larger values are capped instead of
  // turning negative.
  map.width(static_cast<int>(std::min<DWORD>(t->ImageWidth, 0x7FFFFFFF)));
  map.height(static_cast<int>(std::min<DWORD>(t->ImageLength, 0x7FFFFFFF)));
  // Rounds the rational to the nearest whole number: 72009/1000 is 72.009, plus 0.5 gives 72.509,
  // cut to 72. A zero denominator counts as 1, and the cap keeps the result inside 32 bits.
  auto res = [](const DWORD r[2]) {
    double v = static_cast<double>(r[0]) / (r[1] ? r[1] : 1) + 0.5;
    return static_cast<std::int32_t>(std::min(v, 2147483647.0));
  };
  map.m_xRes = res(t->XResolution);
  map.m_yRes = res(t->YResolution);
  map.m_value1 = 100;
  map.m_value2 = 100;
  map.m_scale = 2.0;
  CoPutValue(CM_FINAL_RESOLUTION, map.m_xRes);
}

int TTIFFileSource::init() {
  m_linesServed = 0;
  return Transform::init();
}

int TTIFFileSource::term() { return Transform::term(); }

int TTIFFileSource::idle() { return 0; }

int TTIFFileSource::getImage(int* lines, Tbuffer* buffer) {
  if (m_linesServed == 0) CoPostMessage(CM_MESSAGE_CALLBACK);
  int r = Transform::getImage(lines, buffer);
  if (r != 0) return LogErrorLoc(r, "", kModule, __LINE__);
  // With 1000 rows, 990 of them served and 64 asked for, 10 remain; a buffer of 8 lines would cut
  // that to 8. The caller learns the real number through *lines.
  int count = std::min(*lines, m_outMap.m_height - m_linesServed);
  // Never more lines than the caller's buffer holds.
  if (buffer && buffer->data() && buffer->lines() > 0) count = std::min(count, buffer->lines());
  *lines = std::max(count, 0);
  // Past the last row the call succeeds with *lines at 0, which marks the end.
  if (count < 1) return 0;
  cTiffLibrary* t = m_file ? m_file->library() : nullptr;
  if (!buffer || !buffer->data() || !t) {
    *lines = 0;
    return LogErrorLoc(kReadError, "", kModule, __LINE__);
  }
  // A buffer that states no row size is taken to hold rows packed as tightly as the file's.
  const int stride = buffer->bytesPerRow() > 0 ? buffer->bytesPerRow() : t->bytesPerLine();
  // readLines() assumes tight rows, so a wider stride goes straight to GetImage(). A narrower one
  // fails, because a file row would run into the next buffer row.
  const bool ok = stride == t->bytesPerLine()
                      ? m_file->readLines(buffer->data(), m_linesServed, count)
                      : stride > t->bytesPerLine() &&
                            t->GetImage(0, m_linesServed, count, buffer->data(), stride) == kTiffOK;
  if (!ok) {
    *lines = 0;
    return LogErrorLoc(kReadError, "", kModule, __LINE__);
  }
  // The position moves only after a good read, so a failed call leaves it at the same line.
  m_linesServed += count;
  return 0;
}

void TTIFFileSource::CoPublisherPutValue(COLLAB_MSG m, CoValue value) {
  // Only the low byte is kept: a value of 0x101 is stored as 1.
  if (m == CM_HW_GEOMETRY_FLAG) m_geometryFlag = static_cast<std::uint8_t>(value & 0xFF);
}

CoValue TTIFFileSource::CoPublisherGetValue(COLLAB_MSG m) {
  if (m < 20248 || m > 20553) return 0;
  if (In(m, CM_PRINT_LINEARIZE_1, CM_PRINT_LINEARIZE_6) || In(m, CM_NEGATIVE_LINEARIZE_4, CM_NEGATIVE_LINEARIZE_9) ||
      In(m, CM_TRANSPARENCY_LINEARIZE_4, CM_TRANSPARENCY_LINEARIZE_9) || m == CM_PRINT_LINEARIZE_11 ||
      m == CM_PRINT_LINEARIZE_12)
    return Fix(1.0);
  if (In(m, CM_SHARP_SMOOTH_COEFF_1, CM_SHARP_SMOOTH_COEFF_5)) {
    static const int coeffs[5] = {27, 32, 40, 47, 55};
    return coeffs[m - CM_SHARP_SMOOTH_COEFF_1];
  }
  switch (m) {
    case CM_DEEP_PIXEL_ENABLE: return m_deepPixel;
    // State 2 answers 1 here and for the two XPA messages below; state 1 answers 1 only for those
    // two.
    case CM_PHOT_NEG: return m_xpaState == 2 ? 1 : 0;
    case CM_XPA_AVAILABLE:
    case CM_SCANNER_USE_XPA: return m_xpaState > 0 ? 1 : 0;
    case CM_INTER_IMAGE_COEFFS: return Address(&m_interImageCoeffs[0][0]);
    case CM_INTER_IMAGE_MATRIX: return Address(m_interImageMatrix);
    case CM_NEGATIVE_TONEMAP_COEFF: return static_cast<CoValue>(0.069);
    case CM_SCANNER_HAS_COLOR: return m_outMap.m_samplesPerPixel >= 3 ? 1 : 0;
    case CM_SCANNER_HAS_RGB_MATRIX:
    case CM_HW_DUST_AND_SCRATCH_AVAILABLE:
    case CM_HW_DUST_AND_SCRATCH_COEFF_1:
    case CM_NEGATIVE_RENDER: return 1;
    case CM_MAX_X_EXTENT:
      // The extent is pixels divided by resolution, in fixed point: 2550 pixels at 300 give 8.5.
      // Without a resolution the answer is 0, which avoids the division.
      return m_outMap.m_xRes > 0 ? Fix(static_cast<double>(m_outMap.m_width) / m_outMap.m_xRes) : 0;
    case CM_MAX_Y_EXTENT:
      return m_outMap.m_yRes > 0 ? Fix(static_cast<double>(m_outMap.m_height) / m_outMap.m_yRes) : 0;
    case CM_MAX_PIXEL_DEPTH: return m_outMap.m_bitsPerSample;
    case CM_PRINT_MATRIX_1: return Address(m_printMatrix);
    case CM_SLIDE_MATRIX_1: return Address(m_slideMatrix);
    case CM_PRINT_MATRIX_3: return Address(m_printWeights);
    case CM_SOURCE_IMAGE_LOADED: return m_loaded;
    case CM_HW_MODEL_STRING: return Address(m_modelName.c_str());
    case CM_HW_DUST_AND_SCRATCH_ENABLE: return 0;
    // Only the address is taken, since the weak array may be absent and reading an element would
    // then go through null.
    case CM_HW_DUST_AND_SCRATCH_COEFF_2: return Address(g_HWDustnscratchCoeffs);
    case CM_NEGATIVE_LINEARIZE_10:
    case CM_TRANSPARENCY_LINEARIZE_23:
    case CM_PRINT_LINEARIZE_13: return m_fourthFlag;
    default: return 0;  // the linearisation zeros, dark tuning, matrices 5 and 6, and the rest
  }
}
