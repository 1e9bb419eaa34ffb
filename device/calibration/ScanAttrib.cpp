/*
 * Builds the full set of calibration values for one scanner and hands out copies of it. The
 * constructor puts built-in values everywhere, fetches the profile and runs the loaders in a fixed
 * order. A loader parses its section, checks the numbers against a range, and stores either them
 * or a fallback in the members. After that the getters only read those members; they accept null
 * pointers, and the ones for counted lists allocate the copy they return. The message observer is
 * shared by all objects of the class.
 */
#include "device/calibration/ScanAttrib.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "device/calibration/CalibrationSeams.h"
#include "device/calibration/ScannerProfile.h"
#include "device/log/CallTracer.h"
#include "device/log/DeviceLog.h"

namespace {

constexpr DWORD kLevel64 = LOG_DETAIL_DEVICE;
constexpr DWORD kLevel2 = LOG_DETAIL_TRACE;

// The 3x3 identity, which leaves a colour unchanged. It is the fallback of every nine-value matrix
// section.
const double passThruMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// Fallback of the six-value sections whose names end in LOG.
const double default3x2Matrix[6] = {0, 0, 0, 0, 0, 0};
// Shared fallback of NEG6X3 and S3L_NEG3x6: three groups of six, where the last two values of each
// group are zero.
const double defaultNeg6x3Matrix[18] = {0.315,  -0.1,   0.112,  -0.086, 0, 0,
                                        -0.078, -0.289, -0.136, -0.245, 0, 0,
                                        -0.066, -0.227, 0.043,  0.005,  0, 0};
// The same pair three times; the fallback of both OECF sections.
const double defaultOECFMatrix[6] = {1.5, 3.6, 1.5, 3.6, 1.5, 3.6};

// Guards s_observer, which is common to all CScanAttrib objects: SetMessageObserver replaces it
// and Msg calls it, possibly from different threads.
std::mutex s_observerMutex;
CScanAttrib::MessageObserver s_observer;

// Both ends belong to the range: with a maximum of 100, the value 100 passes and 100.5 does not.
bool inRange(double v, double min, double max) { return v >= min && v <= max; }  // NaN fails

// Field conversions of validated values (every range is far inside 32 bits).
LONG toLong(double v) { return static_cast<LONG>(v); }
// Drops the fraction, then keeps the low byte, so the result is not limited to 0 and 1: 0.9 gives
// 0, 2 gives 2, -1 gives 255 and 256 gives 0. Users should test for nonzero.
BYTE toFlag(double v) { return static_cast<BYTE>(static_cast<LONG>(v) & 0xFF); }
// Goes through LONG because converting a negative double straight to an unsigned type is
// undefined. Where a section's range admits negatives the value wraps: -5 becomes 4294967291.
DWORD toUnsigned(double v) { return static_cast<DWORD>(static_cast<LONG>(v)); }

// Sets the neutral correction: offsets 0, slopes 1, gammas 1. Loaders start from it, so a field
// that a section does not carry, or a section that is rejected, keeps a usable value.
void presetColor(CColorCoeffs& c, double negStep) {
  std::memset(&c, 0, sizeof c);
  c.initialized = 0;
  c.redOffset = c.greenOffset = c.blueOffset = 0.0;
  c.redSlope = c.greenSlope = c.blueSlope = 1.0;
  c.redGamma = c.greenGamma = c.blueGamma = 1.0;
  c.negDensityStepSize = negStep;
  c.useFixedAlgorithm = 0;
}

// v[9] exists only in the ten-value form. With negative false the callers supply nine values, so
// reading a tenth would run into unset memory or past the array; the preset step size stays
// instead.
void storeColor(CColorCoeffs& c, const double* v, bool negative) {
  c.redOffset = v[0];
  c.greenOffset = v[1];
  c.blueOffset = v[2];
  c.redSlope = v[3];
  c.greenSlope = v[4];
  c.blueSlope = v[5];
  c.redGamma = v[6];
  c.greenGamma = v[7];
  c.blueGamma = v[8];
  if (negative) c.negDensityStepSize = v[9];
}

// Offsets and gammas of the six-value flatbed sections.
void storeColor6(CColorCoeffs& c, const double* v) {
  // Here v[3] is already a gamma, whereas in the nine-value form it is a slope. The slopes are not
  // touched and keep what presetColor gave them.
  c.redOffset = v[0];
  c.greenOffset = v[1];
  c.blueOffset = v[2];
  c.redGamma = v[3];
  c.greenGamma = v[4];
  c.blueGamma = v[5];
}

// Last fallback for SHARP_SMOOTH and SHARP_SMOOTH_MAXPIX. The initialized byte is left to the
// caller.
void sharpDefaults(_SHARP_SMOOTH_COEFFS& r) {
  r.sharpenStrength0 = 15;
  r.sharpenStrength1 = 25;
  r.sharpenStrength2 = 40;
  r.sharpenStrength3 = 45;
  r.sharpenStrength4 = 45;
  r.smoothingLimit = 8;
  r.smoothingMin = 0;
  r.scannerLacksBWSharpening = 1;
}

// The first seven values of an integer sharpen/smooth section.
void sharpStore7(_SHARP_SMOOTH_COEFFS& r, const double* v) {
  // Fractions are cut toward zero, so 25.9 is stored as 25 and -3.7 as -3. The black-and-white
  // sharpening flag is not part of these seven; each caller sets it separately.
  r.sharpenStrength0 = toLong(v[0]);
  r.sharpenStrength1 = toLong(v[1]);
  r.sharpenStrength2 = toLong(v[2]);
  r.sharpenStrength3 = toLong(v[3]);
  r.sharpenStrength4 = toLong(v[4]);
  r.smoothingMin = toLong(v[5]);  // the minimum stands before the limit
  r.smoothingLimit = toLong(v[6]);
}

// Leaves out initialized and scannerLacksBWSharpening on purpose of the fallback chain: the slide
// and negative records set both themselves after the copy.
void sharpCopy7(_SHARP_SMOOTH_COEFFS& to, const _SHARP_SMOOTH_COEFFS& from) {
  to.sharpenStrength0 = from.sharpenStrength0;
  to.sharpenStrength1 = from.sharpenStrength1;
  to.sharpenStrength2 = from.sharpenStrength2;
  to.sharpenStrength3 = from.sharpenStrength3;
  to.sharpenStrength4 = from.sharpenStrength4;
  to.smoothingLimit = from.smoothingLimit;
  to.smoothingMin = from.smoothingMin;
}

// Built-in values for the second form. Both use flags are 0 here, while the strengths and noise
// figures are still filled in, so a reader of the record finds no unset field.
void sharp2Defaults(_SHARP_SMOOTH_COEFFS_2& r) {
  r.useBiselSmooth = 0;
  r.useBiselSharp = 0;
  r.biselSharpenStrength0 = 0.5;
  r.biselSharpenStrength1 = 1.0;
  r.biselSharpenStrength2 = 1.5;
  r.biselSharpenStrength3 = 2.0;
  r.biselSharpenStrength4 = 2.5;
  r.biselSharpenNoise0 = 4.0;
  r.biselSharpenNoise1 = 4.0;
  r.biselSharpenNoise2 = 5.0;
  r.biselSharpenNoise3 = 5.0;
  r.biselSharpenNoise4 = 5.0;
  r.biselSmoothNoise = 5.0;
  r.biselSmoothSmooth = 1.0;
  r.biselSharpSmooth = 0.0;
  r.biselSharpClip = 70.0;
  r.scannerLacksBWSharpening2 = 1;
}

// The two flags and fourteen doubles of a second-form section.
void sharp2Store16(_SHARP_SMOOTH_COEFFS_2& r, const double* v) {
  r.useBiselSmooth = toFlag(v[0]);
  r.useBiselSharp = toFlag(v[1]);
  // The table lists the fields in section order, which is what ties a position to a field: v[2]
  // goes to biselSharpenStrength0, v[12] to biselSmoothNoise and v[15] to biselSharpClip. Moving
  // an entry silently moves a profile value to another field.
  double* d[14] = {&r.biselSharpenStrength0, &r.biselSharpenStrength1, &r.biselSharpenStrength2,
                   &r.biselSharpenStrength3, &r.biselSharpenStrength4, &r.biselSharpenNoise0,
                   &r.biselSharpenNoise1,    &r.biselSharpenNoise2,    &r.biselSharpenNoise3,
                   &r.biselSharpenNoise4,    &r.biselSmoothNoise,      &r.biselSmoothSmooth,
                   &r.biselSharpSmooth,      &r.biselSharpClip};
  for (int i = 0; i < 14; ++i) *d[i] = v[2 + i];
}

void sharp2Copy16(_SHARP_SMOOTH_COEFFS_2& to, const _SHARP_SMOOTH_COEFFS_2& from) {
  // The whole-record assignment below would overwrite these two bytes, so they are saved first and
  // put back afterwards. Only the sixteen section values really change.
  const BYTE init = to.initialized, lacks = to.scannerLacksBWSharpening2;
  to = from;
  to.initialized = init;
  to.scannerLacksBWSharpening2 = lacks;
}

}  // namespace

// ---- construction -------------------------------------------------------------

const char* CScanAttrib::CcdTag(const char* ccdMaker) {
  // The comparison is exact, including case. A null or unknown maker gives the empty tag, never
  // null, and the results are string literals that nobody may free.
  if (!ccdMaker) return "";
  if (std::strcmp(ccdMaker, "Sony") == 0) return "SN";
  if (std::strcmp(ccdMaker, "NEC") == 0) return "NC";
  if (std::strcmp(ccdMaker, "Toshiba") == 0) return "TS";
  return "";
}

void CScanAttrib::SetMessageObserver(MessageObserver observer) {
  // The new observer takes effect for every object of the class. Passing an empty function
  // switches the forwarding off, since Msg tests it before the call.
  std::lock_guard<std::mutex> lock(s_observerMutex);
  s_observer = std::move(observer);
}

CScanAttrib::CScanAttrib(const unsigned char* spfBaseName, const char* ccdMaker,
                         _SCAN_DEV_INFO* devInfo, const wchar_t* devicePath,
                         const unsigned char* spfData, DWORD spfDataSize) {
  // 1. Presets. Matrices start as their built-in defaults, records zeroed,
  // so nothing is ever read uninitialised when no profile can be had.
  std::memcpy(m_slideMatrix, passThruMatrix, sizeof m_slideMatrix);
  // These copies are not made redundant by the loaders: when no profile can be had the constructor
  // returns before any of them runs, and the getters then hand out exactly these presets.
  std::memcpy(m_kchromeSlideMatrix, passThruMatrix, sizeof m_kchromeSlideMatrix);
  std::memcpy(m_s3lSlideMatrix, passThruMatrix, sizeof m_s3lSlideMatrix);
  std::memcpy(m_s3lKchromeSlideMatrix, passThruMatrix, sizeof m_s3lKchromeSlideMatrix);
  std::memcpy(m_printMatrix, passThruMatrix, sizeof m_printMatrix);
  std::memcpy(m_s3lPrintMatrix, passThruMatrix, sizeof m_s3lPrintMatrix);
  std::memcpy(m_adfMatrix, passThruMatrix, sizeof m_adfMatrix);
  std::memcpy(m_neg3x3Matrix, passThruMatrix, sizeof m_neg3x3Matrix);
  std::memcpy(m_s3lNeg3x3Matrix, passThruMatrix, sizeof m_s3lNeg3x3Matrix);
  std::memcpy(m_printMatrixMaxPix, passThruMatrix, sizeof m_printMatrixMaxPix);
  std::memcpy(m_adfMatrixMaxPix, passThruMatrix, sizeof m_adfMatrixMaxPix);
  // The size comes from the source array because m is a plain pointer here; sizeof m would copy
  // only the size of a pointer.
  for (double* m : {m_slideLogMatrix, m_kchromeSlideLogMatrix, m_s3lSlideLogMatrix,
                    m_s3lKchromeSlideLogMatrix, m_printLogMatrix, m_s3lPrintLogMatrix})
    std::memcpy(m, default3x2Matrix, sizeof default3x2Matrix);
  std::memcpy(m_neg6x3Matrix, defaultNeg6x3Matrix, sizeof m_neg6x3Matrix);
  std::memcpy(m_s3lNeg3x6Matrix, defaultNeg6x3Matrix, sizeof m_s3lNeg3x6Matrix);
  std::memcpy(m_negOECF, defaultOECFMatrix, sizeof m_negOECF);
  std::memcpy(m_s3lNegOECF, defaultOECFMatrix, sizeof m_s3lNegOECF);
  // The step size 0.069 set here is seen only when there is no profile. Every colour loader builds
  // a fresh record starting from 0.065 or 0.0 and assigns it over this one.
  for (CColorCoeffs* c : {&m_negCoeffs, &m_s3lNegCoeffs, &m_slideCoeffs, &m_s3lSlideCoeffs,
                          &m_kchromeSlideCoeffs, &m_s3lKchromeSlideCoeffs, &m_s3lFlatbedCoeffs,
                          &m_adfCoeffs, &m_flatbedCoeffs, &m_flatbedCoeffsMaxPix})
    presetColor(*c, 0.069);
  for (_SHARP_SMOOTH_COEFFS* r :
       {&m_sharpSmooth, &m_slideSharpSmooth, &m_negSharpSmooth, &m_sharpSmoothMaxPix})
    std::memset(r, 0, sizeof *r);
  for (_SHARP_SMOOTH_COEFFS_2* r : {&m_sharpSmooth2, &m_slideSharpSmooth2, &m_negSharpSmooth2})
    std::memset(r, 0, sizeof *r);
  // Zeroing also leaves initialized at 0 in the records that have it. Their loaders set it to 1
  // for profile values and fallbacks alike, so 0 means that the loader never ran, not that the
  // section was missing.
  std::memset(&m_softenCenter, 0, sizeof m_softenCenter);
  std::memset(&m_darkTuning, 0, sizeof m_darkTuning);
  for (_DARK_VALUES_FIX* r : {&m_printDarkFix, &m_slideDarkFix, &m_negDarkFix})
    std::memset(r, 0, sizeof *r);
  std::memset(&m_defaults, 0, sizeof m_defaults);
  std::memset(&m_enhancedDefaults, 0, sizeof m_enhancedDefaults);
  std::memset(&m_grayMatrix, 0, sizeof m_grayMatrix);
  std::memset(&m_slideSelection, 0, sizeof m_slideSelection);
  std::memset(&m_negSelection, 0, sizeof m_negSelection);
  std::memset(&m_bwThreshold, 0, sizeof m_bwThreshold);
  std::memset(&m_previewResolutions, 0, sizeof m_previewResolutions);
  // Raised later by the loaders of FBCOEFFS_MAXPIX and SHARP_SMOOTH_MAXPIX when either finds valid
  // values; nothing lowers it again.
  m_specialMaxPixProcessing = 0;
  m_kodachromeAvail = 0;

  // 2. The log.
  m_log = new (std::nothrow) CCalibrationLog();
  if (m_log) Msg(kLevel2, "CScanAttrib::CScanAttrib Constructor entry");

  // 3. The DCF block.
  m_dcf = new char[kDCFSize];
  // With the block zeroed and the length 0, GetDCF reports an empty text until LoadDCF succeeds.
  std::memset(m_dcf, 0, kDCFSize);
  m_dcfLength = 0;

  // 4. The profile.
  std::string name = "zq";
  // Without a base name the prefix alone is the profile name.
  if (spfBaseName) name += reinterpret_cast<const char*>(spfBaseName);
  // The pointer is used only while the constructor runs. It is not kept in a member, so getters
  // never go back to the profile.
  CScannerProfile* profile =
      CScannerProfile::Instance(name.c_str(), devInfo, devicePath, spfData, spfDataSize);
  // Returning here still counts as a completed construction: the object stays usable with its
  // presets, and the destructor will run in full.
  if (!profile) {
    Msg(kLevel64, "CScanAttrib: Failed to create CScannerProfile singleton");
    return;
  }

  // 5. The CCD tag.
  const char* tag = CcdTag(ccdMaker);
  // The tag accompanies the lookup of every section except DCF, which is read without one.
  Msg(kLevel64, "CCD tag is \"%s\"", tag);

  // 6. The sections, in this order: later records fall back to earlier ones.
  struct MatrixRow {
    const char* name;
    // Must not exceed the length of dest or defaults, nor the 18 values LoadMatrix has room for.
    // The arrays are passed as plain pointers, so a wrong count here is not caught by the
    // compiler.
    int count;
    double* dest;
    const double* defaults;
    // Affects only the line breaks of the logged matrix, not how the values are stored.
    int perLine;
  };
  const MatrixRow first[] = {
      {"SLIDE", 9, m_slideMatrix, passThruMatrix, 3},
      {"KODACHROME_SLIDE", 9, m_kchromeSlideMatrix, passThruMatrix, 3},
      {"S3L_SLIDE", 9, m_s3lSlideMatrix, passThruMatrix, 3},
      {"S3L_KODACHROME_SLIDE", 9, m_s3lKchromeSlideMatrix, passThruMatrix, 3},
      {"SLIDELOG", 6, m_slideLogMatrix, default3x2Matrix, 2},
      {"KODACHROME_SLIDELOG", 6, m_kchromeSlideLogMatrix, default3x2Matrix, 2},
      {"S3L_SLIDELOG", 6, m_s3lSlideLogMatrix, default3x2Matrix, 2},
      {"S3L_KODACHROME_SLIDELOG", 6, m_s3lKchromeSlideLogMatrix, default3x2Matrix, 2},
      {"FB", 9, m_printMatrix, passThruMatrix, 3},
      {"FBLOG", 6, m_printLogMatrix, default3x2Matrix, 2},
      {"S3L_FB", 9, m_s3lPrintMatrix, passThruMatrix, 3},
      {"S3L_FBLOG", 6, m_s3lPrintLogMatrix, default3x2Matrix, 2},
      {"ADF", 9, m_adfMatrix, passThruMatrix, 3},
      {"POST", 9, m_neg3x3Matrix, passThruMatrix, 3},
      {"S3L_POST", 9, m_s3lNeg3x3Matrix, passThruMatrix, 3},
      {"NEG6X3", 18, m_neg6x3Matrix, defaultNeg6x3Matrix, 6},
      {"S3L_NEG3x6", 18, m_s3lNeg3x6Matrix, defaultNeg6x3Matrix, 6},
  };
  // A single value outside -5..5 rejects the whole matrix, and all of its entries then come from
  // the defaults; parsed and default entries are never mixed.
  for (const MatrixRow& m : first)
    LoadMatrix(profile, tag, m.count, m.dest, m.defaults, m.name, m.perLine, -5.0, 5.0);

  // The last argument chooses the form: 1 reads ten values, the tenth being the density step size,
  // and 0 reads nine.
  LoadColorCoeffs(profile, tag, m_negCoeffs, "NEGCOEFFS", "NEGCOEFFS_FIX", -100.0, 100.0, 1);
  LoadColorCoeffs(profile, tag, m_s3lNegCoeffs, "S3L_NEGCOEFFS", "S3L_NEGCOEFFS_FIX", -100.0,
                  100.0, 1);
  LoadColorCoeffs(profile, tag, m_slideCoeffs, "SLIDECOEFFS", "SLIDECOEFFS_FIX", -100.0, 100.0, 0);
  LoadColorCoeffs(profile, tag, m_s3lSlideCoeffs, "S3L_SLIDECOEFFS", "S3L_SLIDECOEFFS_FIX", -100.0,
                  100.0, 0);
  LoadColorCoeffs(profile, tag, m_kchromeSlideCoeffs, "KODACHROME_SLIDECOEFFS",
                  "KODACHROME_SLIDECOEFFS_FIX", -100.0, 100.0, 0);
  LoadColorCoeffs(profile, tag, m_s3lKchromeSlideCoeffs, "S3L_KODACHROME_SLIDECOEFFS",
                  "S3L_KODACHROME_SLIDECOEFFS_FIX", -100.0, 100.0, 0);
  LoadColorCoeffs(profile, tag, m_s3lFlatbedCoeffs, "S3L_FBCOEFFS", "S3L_FBCOEFFS_FIX", -100.0,
                  100.0, 0);
  LoadColorCoeffs(profile, tag, m_adfCoeffs, "ADFCOEFFS", "ADFCOEFFS_FIX", -100.0, 100.0, 0);
  LoadFlatbedCoeffs(profile, tag);

  // The order of these six calls matters. A missing slide section is filled from the flatbed
  // record and a missing negative section from the slide record, so each source must be loaded
  // before its user or zeros would be copied.
  LoadSharpSmoothCoeffs(profile, tag);
  LoadSharpSmoothCoeffs2(profile, tag);
  LoadSlideSharpSmoothCoeffs(profile, tag);
  LoadSlideSharpSmoothCoeffs2(profile, tag);
  LoadNegSharpSmoothCoeffs(profile, tag);
  LoadNegSharpSmoothCoeffs2(profile, tag);
  LoadDarkTuningCoeffs(profile, tag);
  LoadDefaults(profile, tag);
  LoadEnhancedDefaults(profile, tag);
  LoadGrayMatrixCoeffs(profile, tag);
  LoadSlideDefaultSelection(profile, tag);
  LoadNegDefaultSelection(profile, tag);
  LoadExclusionAreas(profile, tag);
  LoadJpegQFactorTables(profile, tag);
  // The two MAXPIX matrices do not raise m_specialMaxPixProcessing; only the two loaders called
  // next can do that.
  LoadMatrix(profile, tag, 9, m_printMatrixMaxPix, passThruMatrix, "FB_MAXPIX", 3, -5.0, 5.0);
  LoadMatrix(profile, tag, 9, m_adfMatrixMaxPix, passThruMatrix, "ADF_MAXPIX", 3, -5.0, 5.0);
  LoadFlatbedCoeffsMaxPix(profile, tag);
  LoadSharpSmoothCoeffsMaxPix(profile, tag);
  LoadSoftenCenterCoeffs(profile, tag);
  LoadFlatbedDestreakCoeffs(profile, tag);
  LoadSlideDestreakCoeffs(profile, tag);
  LoadNegDestreakCoeffs(profile, tag);
  LoadFlatbedDustnscratchCoeffs(profile, tag);
  LoadSlideDustnscratchCoeffs(profile, tag);
  LoadNegDustnscratchCoeffs(profile, tag);
  LoadLargeFormatDustnscratchCoeffs(profile, tag);
  LoadHWSlideDustnscratchCoeffs(profile, tag);
  LoadHWNegDustnscratchCoeffs(profile, tag);
  LoadHWLargeFormatDustnscratchCoeffs(profile, tag);
  LoadMatrix(profile, tag, 6, m_negOECF, defaultOECFMatrix, "NEGATIVE_OECF_COEFFS", 2, -5.0, 5.0);
  LoadMatrix(profile, tag, 6, m_s3lNegOECF, defaultOECFMatrix, "S3L_NEGATIVE_OECF_COEFFS", 2, -5.0,
             5.0);
  LoadDarkValuesFix(profile, tag);
  LoadDCF(profile);
  LoadBWThresholdDefaults(profile, tag);
  LoadPreviewResolutions(profile, tag);
  CheckForKodachrome(profile, tag);
}

CScanAttrib::~CScanAttrib() {
  // Copies given out by the list getters are separate blocks, so emptying the lists does not
  // affect callers that still hold one.
  m_exclusionAreas.clear();
  m_jpeg24.clear();
  m_jpeg8.clear();
  m_jpeg1.clear();
  m_fbDestreak.clear();
  m_slideDestreak.clear();
  m_negDestreak.clear();
  m_fbDust.clear();
  m_slideDust.clear();
  m_negDust.clear();
  m_largeFormatDust.clear();
  m_hwSlideDust.clear();
  m_hwNegDust.clear();
  m_hwLargeFormatDust.clear();
  delete m_log;
  m_log = nullptr;
  delete[] m_dcf;
  m_dcf = nullptr;
  // Reached for every constructed object, including one whose Instance call returned null. Any
  // code that still uses the profile has to finish before this point.
  CScannerProfile::SelfDestruct();
}

// ---- shared helpers ------------------------------------------------------------

void CScanAttrib::Msg(DWORD level, const char* format, ...) {
  // A longer message is cut to this size and still ends in a zero byte, as vsnprintf guarantees.
  char text[CLog::kFormatSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Log and observer are served independently: the observer gets the message even when there is no
  // log object, and whatever its level is.
  if (m_log) m_log->LogString(level, text);
  // Held during the call so that the observer cannot be replaced while it runs. The mutex is not
  // recursive, so an observer must not itself call SetMessageObserver or anything that ends in
  // Msg.
  std::lock_guard<std::mutex> lock(s_observerMutex);
  if (s_observer) s_observer(level, text);
}

// All or nothing: the first value out of range fails the whole set. A count of 0 passes, since
// there is nothing to reject.
int CScanAttrib::CheckValues(const double* values, double min, double max, unsigned short count) {
  for (unsigned short i = 0; i < count; ++i)
    if (!inRange(values[i], min, max)) return 0;
  return 1;
}

bool CScanAttrib::ReadValid(CScannerProfile* profile, const char* ccdTag, const char* name,
                            double* values, unsigned short count, double min, double max) {
  // The range check runs only after a successful parse, so an array the parser may have left unset
  // is not examined.
  return profile->ParseScannerProfile(name, ccdTag, values, count) &&
         CheckValues(values, min, max, count);
}

bool CScanAttrib::ReadSection(CScannerProfile* profile, const char* ccdTag, const char* name, double* values,
                              unsigned short count, double min, double max) {
  // Callers read values only when the result is true. On false they store their own fallback,
  // which is why the message already speaks of default values.
  if (ReadValid(profile, ccdTag, name, values, count, min, max)) {
    Msg(kLevel64, "parsed/validated SPF section %s", name);
    return true;
  }
  Msg(kLevel64, "failed parse/validate of SPF section %s, using default values", name);
  return false;
}

void CScanAttrib::LogMatrix(int count, int perLine, const double* values) {
  // Leaving early saves formatting up to 18 numbers one by one when nobody would see them.
  if (!m_log || !m_log->IsEnabled(kLevel64)) return;
  for (int i = 0; i < count; ++i) {
    m_log->LogPrintfN(static_cast<LONG>(kLevel64), "%0.4f, ", values[i]);
    // With nine values and perLine 3 the line breaks follow indexes 2, 5 and 8. The first test
    // avoids a division by zero when perLine is 0, which prints everything on one line.
    if (perLine > 0 && (i + 1) % perLine == 0) m_log->LogPrintfN(static_cast<LONG>(kLevel64), "\n");
  }
}

// ---- colour matrices and coefficients -------------------------------------------

void CScanAttrib::LoadMatrix(CScannerProfile* profile, const char* ccdTag, int count, double* dest,
                             const double* defaults, const char* name, int perLine, double min,
                             double max) {
  CKestaHRESULT trace("CScanAttrib::LoadMatrix", nullptr, 0);
  double values[18];
  // Keeps the parse inside the 18-value buffer. A count outside the limits returns with dest
  // unchanged, not even set to its defaults.
  if (count < 0 || count > 18) return;
  if (ReadValid(profile, ccdTag, name, values, static_cast<unsigned short>(count), min, max)) {
    Msg(kLevel64, "parsed SPF section %s. %d entries, min val = %0.4f, max val = %0.4f", name,
        count, min, max);
    // The section is parsed into a local buffer and copied only once it is known to be good, so
    // dest never holds a half-read or out-of-range matrix.
    std::memcpy(dest, values, sizeof(double) * std::size_t(count));
  } else {
    Msg(kLevel64,
        "failed to parse/validate SPF section %s, using default values. %d entries, min val = "
        "%0.4f, max val = %0.4f",
        name, count, min, max);
    std::memcpy(dest, defaults, sizeof(double) * std::size_t(count));
  }
  LogMatrix(count, perLine, dest);
}

void CScanAttrib::LoadColorCoeffs(CScannerProfile* profile, const char* ccdTag, CColorCoeffs& rec,
                                  const char* name, const char* nameFix, double min, double max,
                                  unsigned char negative) {
  CKestaHRESULT trace("CScanAttrib::LoadColorCoeffs", nullptr, 0);
  const unsigned short n = negative ? 10 : 9;
  CColorCoeffs c;
  // Failure needs no store of its own further down, because the record already holds the neutral
  // values. Only the step size depends on the form: 0.065 for negatives, 0.0 otherwise.
  presetColor(c, negative ? 0.065 : 0.0);
  double older[10], newer[10];
  // Both sections are tried every time; which of them counts is decided below.
  const bool gotOld = profile->ParseScannerProfile(name, ccdTag, older, n) != 0;
  const bool gotFix = profile->ParseScannerProfile(nameFix, ccdTag, newer, n) != 0;
  c.useFixedAlgorithm = gotFix ? 1 : 0;
  // The newer section wins as soon as it parses, and the range check then applies to the chosen
  // set only. If the newer values are out of range the older ones are not tried, and the preset
  // numbers remain.
  const double* values = gotFix ? newer : gotOld ? older : nullptr;
  if (values && CheckValues(values, min, max, n)) {
    Msg(kLevel64, "parsed/validated SPF sections %s or %s", name, nameFix);
    storeColor(c, values, negative != 0);
  } else {
    Msg(kLevel64, "failed parse/validate of SPF sections %s or %s, using default values", name,
        nameFix);
  }
  c.initialized = 1;
  CalibDumpRecord<_COLOR_COEFFS_FIX, double>(m_log, &c, "COLOR_COEFFS_FIX", min, max);
  // The member is replaced in one assignment after the record is complete, so no value from an
  // earlier state survives in it.
  rec = c;
}

void CScanAttrib::LoadColorCoeffs(CScannerProfile* profile, const char* ccdTag, CColorCoeffs& rec,
                                  const char* name, double min, double max,
                                  unsigned char negative) {
  CKestaHRESULT trace("CScanAttrib::LoadColorCoeffs", nullptr, 0);
  const unsigned short n = negative ? 10 : 9;
  CColorCoeffs c;
  // This form knows a single section, so useFixedAlgorithm keeps the 0 from the preset.
  presetColor(c, negative ? 0.065 : 0.0);
  double values[10];
  if (ReadValid(profile, ccdTag, name, values, n, min, max)) {
    Msg(kLevel64, "parsed/validated SPF section %s", name);
    storeColor(c, values, negative != 0);
  } else {
    Msg(kLevel64, "failed parse/validate of SPF sections %s, using default values", name);
  }
  c.initialized = 1;
  CalibDumpRecord<_COLOR_COEFFS_FIX, double>(m_log, &c, "COLOR_COEFFS_FIX", min, max);
  rec = c;
}

void CScanAttrib::LoadFlatbedCoeffs(CScannerProfile* profile, const char* ccdTag) {
  CKestaHRESULT trace("CScanAttrib::LoadFlatbedCoeffs", nullptr, 0);
  CColorCoeffs c;
  presetColor(c, 0.0);
  // One buffer for each of the three forms a profile may carry: six values without slopes, and two
  // nine-value forms with them.
  double v6[6], v2[9], v2fix[9];
  const bool got6 = profile->ParseScannerProfile("FBCOEFFS", ccdTag, v6, 6) != 0;
  const bool got2 = profile->ParseScannerProfile("FBCOEFFS_2", ccdTag, v2, 9) != 0;
  const bool got2fix = profile->ParseScannerProfile("FBCOEFFS_2_FIX", ccdTag, v2fix, 9) != 0;
  c.useFixedAlgorithm = got2fix ? 1 : 0;
  // The FIX form is preferred to the plain nine-value form, again by parsing alone. If the chosen
  // nine values fail the range check, the six-value section is still tried before the defaults.
  const double* nine = got2fix ? v2fix : got2 ? v2 : nullptr;
  if (nine && CheckValues(nine, -100.0, 100.0, 9)) {
    Msg(kLevel64, "parsed/validated SPF sections FBCOEFFS_2_FIX or FBCOEFFS_2");
    storeColor(c, nine, false);
  } else if (got6 && CheckValues(v6, -100.0, 100.0, 6)) {
    Msg(kLevel64, "parsed/validated SPF section FBCOEFFS");
    // This section has no slopes, so they stay at the 1.0 set by presetColor.
    storeColor6(c, v6);
  } else {
    Msg(kLevel64,
        "failed parse/validate of SPF sections FBCOEFFS_2_FIX, FBCOEFFS_2, or FBCOEFFS: using "
        "default values");
  }
  c.negDensityStepSize = 0.0;
  c.initialized = 1;
  CalibDumpRecord<_COLOR_COEFFS_FIX, double>(m_log, &c, "COLOR_COEFFS_FIX", -100.0, 100.0);
  m_flatbedCoeffs = c;
}

void CScanAttrib::LoadFlatbedCoeffsMaxPix(CScannerProfile* profile, const char* ccdTag) {
  CKestaHRESULT trace("CScanAttrib::LoadFlatbedCoeffsMaxPix", nullptr, 0);
  CColorCoeffs c;
  presetColor(c, 0.0);
  double v[6], vfix[6];
  const bool got = profile->ParseScannerProfile("FBCOEFFS_MAXPIX", ccdTag, v, 6) != 0;
  const bool gotFix = profile->ParseScannerProfile("FBCOEFFS_MAXPIX_FIX", ccdTag, vfix, 6) != 0;
  c.useFixedAlgorithm = gotFix ? 1 : 0;
  // The choice works as for the other colour sections: the FIX form is taken whenever it parses,
  // and only the chosen set is range-checked.
  const double* values = gotFix ? vfix : got ? v : nullptr;
  if (values && CheckValues(values, -100.0, 100.0, 6)) {
    Msg(kLevel64, "parsed/validated SPF sections FBCOEFFS_MAXPIX or FBCOEFFS_MAXPIX_FIX");
    storeColor6(c, values);
    // Valid values here are one of the two things that turn the special processing on. Falling
    // back to defaults leaves the flag as it was.
    m_specialMaxPixProcessing = 1;
  } else {
    Msg(kLevel64,
        "failed parse/validate of SPF sections FBCOEFFS_MAXPIX or FBCOEFFS_MAXPIX_FIX, using "
        "default values");
  }
  // Neither section carries slopes or a step size, so the record states their fixed values
  // whichever branch was taken.
  c.redSlope = c.greenSlope = c.blueSlope = 1.0;
  c.negDensityStepSize = 0.0;
  c.initialized = 1;
  CalibDumpRecord<_COLOR_COEFFS_FIX, double>(m_log, &c, "COLOR_COEFFS_FIX", -100.0, 100.0);
  m_flatbedCoeffsMaxPix = c;
}

// ---- sharpen, smooth, soften centre ----------------------------------------------

void CScanAttrib::LoadSharpSmoothCoeffs(CScannerProfile* profile, const char* ccdTag) {
  CKestaHRESULT trace("CScanAttrib::LoadSharpSmoothCoeffs", nullptr, 0);
  double v[8];
  // r refers to the member itself, so the values are written in place. Both branches assign every
  // field apart from initialized, which follows.
  _SHARP_SMOOTH_COEFFS& r = m_sharpSmooth;
  if (ReadSection(profile, ccdTag, "SHARP_SMOOTH", v, 8, -100, 100)) {
    sharpStore7(r, v);
    r.scannerLacksBWSharpening = toFlag(v[7]);
  } else {
    sharpDefaults(r);
  }
  r.initialized = 1;
  CalibDumpRecord(m_log, &r, "SHARP_SMOOTH", -100, 100);
}

void CScanAttrib::LoadSharpSmoothCoeffs2(CScannerProfile* profile, const char* ccdTag) {
  CKestaHRESULT trace("CScanAttrib::LoadSharpSmoothCoeffs2", nullptr, 0);
  double v[17];
  _SHARP_SMOOTH_COEFFS_2& r = m_sharpSmooth2;
  // One range serves all seventeen values, the flags included, so it has to be wide enough for the
  // largest field.
  if (ReadSection(profile, ccdTag, "SHARP_SMOOTH_2", v, 17, -100, 65535)) {
    sharp2Store16(r, v);
    // The flag stands last, after the two use flags and the fourteen doubles, at index 16. The
    // slide and negative sections end before it.
    r.scannerLacksBWSharpening2 = toFlag(v[16]);
  } else {
    sharp2Defaults(r);
  }
  r.initialized = 1;
  CalibDumpRecord(m_log, &r, "SHARP_SMOOTH_2", -100, 65535);
}

void CScanAttrib::LoadSlideSharpSmoothCoeffs(CScannerProfile* profile, const char* ccdTag) {
  CKestaHRESULT trace("CScanAttrib::LoadSlideSharpSmoothCoeffs", nullptr, 0);
  double v[7];
  _SHARP_SMOOTH_COEFFS& r = m_slideSharpSmooth;
  if (ReadSection(profile, ccdTag, "SLIDE_SHARP_SMOOTH", v, 7, -100, 100)) {
    sharpStore7(r, v);
  } else {
    // Copies whatever the flatbed loader settled on, be it profile values or sharpDefaults. The
    // slide record therefore needs no built-in numbers of its own.
    sharpCopy7(r, m_sharpSmooth);
  }
  // Set after both branches, so a slide record has 0 here even when the flatbed record it was
  // copied from has 1.
  r.scannerLacksBWSharpening = 0;
  r.initialized = 1;
  CalibDumpRecord(m_log, &r, "SLIDE_SHARP_SMOOTH", -100, 100);
}

void CScanAttrib::LoadSlideSharpSmoothCoeffs2(CScannerProfile* profile, const char* ccdTag) {
  CKestaHRESULT trace("CScanAttrib::LoadSlideSharpSmoothCoeffs2", nullptr, 0);
  double v[16];
  _SHARP_SMOOTH_COEFFS_2& r = m_slideSharpSmooth2;
  if (ReadSection(profile, ccdTag, "SLIDE_SHARP_SMOOTH_2", v, 16, -100, 65535)) {
    sharp2Store16(r, v);
  } else {
    // Takes the sixteen values of the flatbed record in the second form, which
    // LoadSharpSmoothCoeffs2 must already have filled.
    sharp2Copy16(r, m_sharpSmooth2);
  }
  r.scannerLacksBWSharpening2 = 0;
  r.initialized = 1;
  CalibDumpRecord(m_log, &r, "SLIDE_SHARP_SMOOTH_2", -100, 65535);
}

void CScanAttrib::LoadNegSharpSmoothCoeffs(CScannerProfile* profile, const char* ccdTag) {
  CKestaHRESULT trace("CScanAttrib::LoadNegSharpSmoothCoeffs", nullptr, 0);
  double v[7];
  _SHARP_SMOOTH_COEFFS& r = m_negSharpSmooth;
  if (ReadSection(profile, ccdTag, "NEG_SHARP_SMOOTH", v, 7, -100, 100)) {
    sharpStore7(r, v);
  } else {
    // Second link of the chain: if the slide section was missing too, these are really the flatbed
    // values, or its built-in ones.
    sharpCopy7(r, m_slideSharpSmooth);
  }
  r.scannerLacksBWSharpening = 0;
  r.initialized = 1;
  CalibDumpRecord(m_log, &r, "NEG_SHARP_SMOOTH", -100, 100);
}

void CScanAttrib::LoadNegSharpSmoothCoeffs2(CScannerProfile* profile, const char* ccdTag) {
  CKestaHRESULT trace("CScanAttrib::LoadNegSharpSmoothCoeffs2", nullptr, 0);
  double v[16];
  _SHARP_SMOOTH_COEFFS_2& r = m_negSharpSmooth2;
  if (ReadSection(profile, ccdTag, "NEG_SHARP_SMOOTH_2", v, 16, -100, 65535)) {
    sharp2Store16(r, v);
  } else {
    // Same chain for the second form: negative from slide, and slide from flatbed.
    sharp2Copy16(r, m_slideSharpSmooth2);
  }
  r.scannerLacksBWSharpening2 = 0;
  r.initialized = 1;
  CalibDumpRecord(m_log, &r, "NEG_SHARP_SMOOTH_2", -100, 65535);
}

void CScanAttrib::LoadSharpSmoothCoeffsMaxPix(CScannerProfile* profile, const char* ccdTag) {
  CKestaHRESULT trace("CScanAttrib::LoadSharpSmoothCoeffsMaxPix", nullptr, 0);
  double v[8];
  _SHARP_SMOOTH_COEFFS& r = m_sharpSmoothMaxPix;
  if (ReadValid(profile, ccdTag, "SHARP_SMOOTH_MAXPIX", v, 8, -100, 100)) {
    Msg(kLevel64, "parsed/validated SPF section SHARP_SMOOTH_MAXPIX");
    sharpStore7(r, v);
    r.scannerLacksBWSharpening = toFlag(v[7]);
    // The other place that turns the special processing on; it is enough that one of the two
    // sections is valid.
    m_specialMaxPixProcessing = 1;
  } else {
    Msg(kLevel64, "failed to parse/validate SPF section SHARP_SMOOTH_MAXPIX, using default values");
    // Falls back to the built-in numbers and not to m_sharpSmooth, unlike the slide and negative
    // records.
    sharpDefaults(r);
  }
  r.initialized = 1;  // not dumped
}

void CScanAttrib::LoadSoftenCenterCoeffs(CScannerProfile* profile, const char* ccdTag) {
  CKestaHRESULT trace("CScanAttrib::LoadSoftenCenterCoeffs", nullptr, 0);
  double v[5];
  _SOFTEN_CENTER_COEFFS& r = m_softenCenter;
  // One range covers both the strengths and the numbers of pixels to skip, so it does not bound a
  // strength tightly.
  if (ReadSection(profile, ccdTag, "SOFTEN_CENTER", v, 5, -100, 3000)) {
    r.redStrength = toLong(v[0]);
    r.greenStrength = toLong(v[1]);
    r.blueStrength = toLong(v[2]);
    r.skipPixLeft = toLong(v[3]);
    r.skipPixRight = toLong(v[4]);
  } else {
    // With no section every strength and skip count is 0, and initialized still becomes 1.
    r.redStrength = r.greenStrength = r.blueStrength = r.skipPixLeft = r.skipPixRight = 0;
  }
  r.initialized = 1;
  CalibDumpRecord(m_log, &r, "SOFTEN_CENTER", 0, 5000);
}

// ---- dark tuning, defaults, scan settings ----------------------------------------

void CScanAttrib::LoadDarkTuningCoeffs(CScannerProfile* profile, const char* ccdTag) {
  CKestaHRESULT trace("CScanAttrib::LoadDarkTuningCoeffs", nullptr, 0);
  double v2[13], v1[9];
  const bool got2 = profile->ParseScannerProfile("DARK_VALUES_2", ccdTag, v2, 13) != 0;
  const bool got1 = profile->ParseScannerProfile("DARK_VALUES", ccdTag, v1, 9) != 0;
  _DARK_TUNING_COEFFS_2& r = m_darkTuning;
  // The first eight values stand in the same order in both section versions, so one helper stores
  // them for either, and for the defaults as well.
  auto eight = [&r](const double* v) {
    r.printLinearizeBreakPoint = toLong(v[0]);
    r.printLinearizeSmoothingRange = toLong(v[1]);
    r.printMatrixBreakPoint = toLong(v[2]);
    r.printMatrixSmoothingRange = toLong(v[3]);
    r.slideLinearizeBreakPoint = toLong(v[4]);
    r.slideLinearizeSmoothingRange = toLong(v[5]);
    r.slideMatrixBreakPoint = toLong(v[6]);
    r.slideMatrixSmoothingRange = toLong(v[7]);
  };
  // Unlike the colour sections, a newer section that parses but fails the range check still lets
  // the older one be used.
  if (got2 && CheckValues(v2, 0, 1000, 13)) {
    Msg(kLevel64, "parsed/validated SPF section DARK_VALUES_2");
    eight(v2);
    // The section order differs from the struct order: the four ADF values come at indexes 8 to 11
    // and the exposure slope last, at 12, although the struct places the slope before them.
    r.adfLinearizeBreakPoint = toLong(v2[8]);
    r.adfLinearizeSmoothingRange = toLong(v2[9]);
    r.adfMatrixBreakPoint = toLong(v2[10]);
    r.adfMatrixSmoothingRange = toLong(v2[11]);
    // The field is a double but only its whole part is kept, so 12.9 is stored as 12.0. The older
    // section is treated the same way.
    r.maxFlatbedExposureSlope = std::trunc(v2[12]);
  } else if (got1 && CheckValues(v1, 0, 1000, 9)) {
    Msg(kLevel64, "parsed/validated SPF section DARK_VALUES");
    eight(v1);
    // The older section has no ADF values. They are set to 0 explicitly so that the record does
    // not depend on what it held before.
    r.adfLinearizeBreakPoint = r.adfLinearizeSmoothingRange = 0;
    r.adfMatrixBreakPoint = r.adfMatrixSmoothingRange = 0;
    r.maxFlatbedExposureSlope = std::trunc(v1[8]);
  } else {
    Msg(kLevel64,
        "failed parse/validate of SPF sections DARK_VALUES or DARK_VALUES_2, using default values");
    const double zero[8] = {};
    eight(zero);
    r.adfLinearizeBreakPoint = r.adfLinearizeSmoothingRange = 0;
    r.adfMatrixBreakPoint = r.adfMatrixSmoothingRange = 0;
    // The only fallback in this record that is not 0.
    r.maxFlatbedExposureSlope = 100.0;
  }
  r.initialized = 1;
  CalibDumpRecord(m_log, &r, "DARK_TUNING_COEFFS_2", 0, 1000);
}

void CScanAttrib::LoadDefaults(CScannerProfile* profile, const char* ccdTag) {
  CKestaHRESULT trace("CScanAttrib::LoadDefaults", nullptr, 0);
  double v[11];
  _DEFAULTS& r = m_defaults;
  // All eleven values share the limit of 2000, so a single larger one throws away the section and
  // every field takes its built-in value.
  if (ReadSection(profile, ccdTag, "DEFAULTS", v, 11, 0, 2000)) {
    r.defaultPhotoResolution = toLong(v[0]);
    r.defaultXPAResolution = toLong(v[1]);
    r.negativeCapable = toFlag(v[2]);
    r.XPAneedsAutoMirror = toFlag(v[3]);
    r.grayChannel = toLong(v[4]);
    r.defaultHighlight = toLong(v[5]);
    r.defaultShadowADF = toLong(v[6]);
    r.scannerGammaFixed = toFlag(v[7]);
    r.enhancedColorByDefault = toFlag(v[8]);
    r.lidColor = toLong(v[9]);
    r.adfLidColor = toLong(v[10]);
  } else {
    r.defaultPhotoResolution = 200;
    r.defaultXPAResolution = 200;
    r.negativeCapable = 0;
    r.XPAneedsAutoMirror = 0;
    r.grayChannel = 1;
    r.defaultHighlight = 1200;
    r.defaultShadowADF = 1000;
    r.scannerGammaFixed = 0;
    r.enhancedColorByDefault = 0;
    r.lidColor = 235;
    r.adfLidColor = 235;
  }
  r.initialized = 1;
  CalibDumpRecord(m_log, &r, "DEFAULTS", 0, 2000);
}

void CScanAttrib::LoadEnhancedDefaults(CScannerProfile* profile, const char* ccdTag) {
  CKestaHRESULT trace("CScanAttrib::LoadEnhancedDefaults", nullptr, 0);
  double v[7];
  _ENHANCED_DEFAULTS& r = m_enhancedDefaults;
  // Clears the reserved bytes as well, which the record promises to be zero; neither branch below
  // writes them.
  std::memset(&r, 0, sizeof r);
  if (ReadSection(profile, ccdTag, "ENHANCED_DEFAULTS", v, 7, 0, 2000)) {
    r.useNextGenPipeline = toFlag(v[0]);
    r.defaultReflectiveScale = toLong(v[1]);
    r.defaultXPAScale = toLong(v[2]);
    r.defaultADFScale = toLong(v[3]);
    r.defaultADFResolution = toLong(v[4]);
    // The two headroom values stay doubles, so a fraction such as 1.25 survives; the scales and
    // the resolution before them are cut to whole numbers.
    r.gainHeadroomPrints = v[5];
    r.gainHeadroomSlides = v[6];
  } else {
    r.useNextGenPipeline = 0;
    r.defaultReflectiveScale = 100;
    r.defaultXPAScale = 300;
    r.defaultADFScale = 100;
    r.defaultADFResolution = 200;
    r.gainHeadroomPrints = 1.0;
    r.gainHeadroomSlides = 1.0;
  }
  r.initialized = 1;
  CalibDumpRecord(m_log, &r, "ENHANCED_DEFAULTS", 0, 2000);
}

void CScanAttrib::LoadGrayMatrixCoeffs(CScannerProfile* profile, const char* ccdTag) {
  CKestaHRESULT trace("CScanAttrib::LoadGrayMatrixCoeffs", nullptr, 0);
  double v[6];
  _GRAY_MATRIX_COEFFS& r = m_grayMatrix;
  if (ReadSection(profile, ccdTag, "GRAY", v, 6, -5, 5)) {
    r.matrix[0] = v[0];
    r.matrix[1] = v[1];
    r.matrix[2] = v[2];
    r.offset = v[3];
    r.slope = v[4];
    r.gamma = v[5];
  } else {
    // The three weights add up to 1, so a neutral pixel keeps its value: red, green and blue all
    // at 200 give 200. Offset 0, slope 1 and gamma 1 then change nothing further.
    r.matrix[0] = 0.3;
    r.matrix[1] = 0.59;
    r.matrix[2] = 0.11;
    r.offset = 0.0;
    r.slope = 1.0;
    r.gamma = 1.0;
  }
  r.initialized = 1;
  CalibDumpRecord(m_log, &r, "GRAY", -5.0, 5.0);
}

namespace {
void loadSelection(CScanAttrib* self, bool ok, const double* v, _SELECTION_AREA& r) {
  (void)self;
  // v is read only when ok is true; otherwise the callers' arrays may never have been filled.
  if (ok) {
    r.top = toUnsigned(v[0]);
    r.left = toUnsigned(v[1]);
    r.bottom = toUnsigned(v[2]);
    r.right = toUnsigned(v[3]);
  } else {
    // This record has no initialized byte, so a reader cannot tell a missing section from one that
    // holds four zeros.
    r.top = r.left = r.bottom = r.right = 0;
  }
}
}  // namespace

void CScanAttrib::LoadSlideDefaultSelection(CScannerProfile* profile, const char* ccdTag) {
  CKestaHRESULT trace("CScanAttrib::LoadSlideDefaultSelection", nullptr, 0);
  double v[4];
  // The result is kept because it is needed twice: for the message and to tell loadSelection
  // whether v may be read.
  const bool ok = ReadValid(profile, ccdTag, "SLIDE_DEFAULT_SELECTION", v, 4, 0, 5000);
  if (ok)
    Msg(kLevel64, "parsed/validated SPF section SLIDE_DEFAULT_SELECTION");
  else
    Msg(kLevel64,
        "failed parse/validate of SPF section SLIDE_DEFAULT_SELECTION, using default values");
  loadSelection(this, ok, v, m_slideSelection);
  CalibDumpRecord(m_log, &m_slideSelection, "SLIDE_DEFAULT_SELECTION", 0, 5000);
}

void CScanAttrib::LoadNegDefaultSelection(CScannerProfile* profile, const char* ccdTag) {
  CKestaHRESULT trace("CScanAttrib::LoadNegDefaultSelection", nullptr, 0);
  double v[4];
  const bool ok = ReadValid(profile, ccdTag, "NEG_DEFAULT_SELECTION", v, 4, 0, 5000);
  if (ok)
    Msg(kLevel64, "parsed/validated SPF section NEG_DEFAULT_SELECTION");
  else
    Msg(kLevel64,
        "failed parse/validate of SPF section NEG_DEFAULT_SELECTION, using default values");
  loadSelection(this, ok, v, m_negSelection);
  CalibDumpRecord(m_log, &m_negSelection, "NEG_DEFAULT_SELECTION", 0, 5000);
}

void CScanAttrib::LoadDarkValuesFix(CScannerProfile* profile, const char* ccdTag) {
  CKestaHRESULT trace("CScanAttrib::LoadDarkValuesFix", nullptr, 0);
  double v[15];
  if (ReadSection(profile, ccdTag, "DARK_VALUES_FIX", v, 15, 0, 2621)) {
    // The section holds three groups of five in the order print, slide, negative. Changing the
    // order of this array would hand the groups to the wrong records.
    _DARK_VALUES_FIX* recs[3] = {&m_printDarkFix, &m_slideDarkFix, &m_negDarkFix};
    for (int i = 0; i < 3; ++i) {
      // Group i starts at 5 * i: the slide values are v[5] to v[9] and the negative radius is
      // v[13].
      const double* p = v + 5 * i;
      recs[i]->darkAchromMidpointDensity = p[0];
      recs[i]->darkAchromSlope = p[1];
      recs[i]->selDPMaxDensity = p[2];
      recs[i]->selDPRadius = p[3];
      recs[i]->selDPFlare = toLong(p[4]);
      recs[i]->useFixAlgorithm = 1;
    }
  } else {
    // The print record is completed first and then copied to the other two, so all three share the
    // same defaults. useFixAlgorithm is 0 here and 1 only when the section was accepted.
    m_printDarkFix.darkAchromMidpointDensity = 2.0;
    m_printDarkFix.darkAchromSlope = 4.0;
    m_printDarkFix.selDPMaxDensity = 2.0;
    m_printDarkFix.selDPRadius = 1.0;
    m_printDarkFix.selDPFlare = 327;
    m_printDarkFix.useFixAlgorithm = 0;
    m_slideDarkFix = m_printDarkFix;
    m_negDarkFix = m_printDarkFix;
  }
  // Set after the copies above; setting it earlier for the slide and negative records would have
  // no effect, as the assignment replaces the whole record.
  m_printDarkFix.initialized = m_slideDarkFix.initialized = m_negDarkFix.initialized = 1;
  CalibDumpRecord(m_log, &m_printDarkFix, "print DARK_VALUES_FIX", 0, 2621);
  CalibDumpRecord(m_log, &m_slideDarkFix, "slide DARK_VALUES_FIX", 0, 2621);
  CalibDumpRecord(m_log, &m_negDarkFix, "negative DARK_VALUES_FIX", 0, 2621);
}

void CScanAttrib::LoadBWThresholdDefaults(CScannerProfile* profile, const char* ccdTag) {
  CKestaHRESULT trace("CScanAttrib::LoadBWThresholdDefaults", nullptr, 0);
  double v[4];
  _BW_THRESHOLD_DEFAULTS& r = m_bwThreshold;
  // Keeps the reserved bytes at zero, as in LoadEnhancedDefaults.
  std::memset(&r, 0, sizeof r);
  if (ReadSection(profile, ccdTag, "BW_THRESHOLD_DEFAULTS", v, 4, 0, 65535)) {
    r.defaultThreshold = toLong(v[0]);
    // Both contributions keep their fractions; the threshold before them is stored as a whole
    // number.
    r.autoThreshShadowContrib = v[1];
    r.autoThreshHighlightContrib = v[2];
    r.autoThreshByDefault = toFlag(v[3]);
  } else {
    r.defaultThreshold = 28160;
    r.autoThreshShadowContrib = 0.5;
    r.autoThreshHighlightContrib = 0.5;
    r.autoThreshByDefault = 0;
  }
  r.initialized = 1;
  CalibDumpRecord(m_log, &r, "BW_THRESHOLD_DEFAULTS", 0, 65535);
}

void CScanAttrib::LoadPreviewResolutions(CScannerProfile* profile, const char* ccdTag) {
  CKestaHRESULT trace("CScanAttrib::LoadPreviewResolutions", nullptr, 0);
  double v[6];
  _PREVIEW_RESOLUTIONS& r = m_previewResolutions;
  std::memset(&r, 0, sizeof r);
  if (ReadSection(profile, ccdTag, "PREVIEW_RESOLUTIONS", v, 6, 0, 65535)) {
    // The section lists a minimum and then a maximum for each of FB, ADF and XPA. The two are
    // checked only against the common range, each on its own.
    r.minFBPreviewResolution = toLong(v[0]);
    r.maxFBPreviewResolution = toLong(v[1]);
    r.minADFPreviewResolution = toLong(v[2]);
    r.maxADFPreviewResolution = toLong(v[3]);
    r.minXPAPreviewResolution = toLong(v[4]);
    r.maxXPAPreviewResolution = toLong(v[5]);
  } else {
    r.minFBPreviewResolution = 200;
    r.maxFBPreviewResolution = 300;
    r.minADFPreviewResolution = 200;
    r.maxADFPreviewResolution = 300;
    r.minXPAPreviewResolution = 300;
    r.maxXPAPreviewResolution = 300;
  }
  r.initialized = 1;
  CalibDumpRecord(m_log, &r, "PREVIEW_RESOLUTIONS", 0, 65535);
}

// ---- counted lists ------------------------------------------------------------------

template <class E, class Fill>
void CScanAttrib::LoadList(CScannerProfile* profile, const char* ccdTag, const char* name,
                           int perEntry, double min, double max, const char* noCountMessage,
                           bool noCountWithLevel, const char* rejectMessage, List<E>& list,
                           Fill fill) {
  // The section is read twice: first only its leading value, the number of entries, then the count
  // together with all entries, once it is known how many values to ask for.
  double first = 0.0;
  DWORD n = 0;
  if (profile->ParseScannerProfile(name, ccdTag, &first, 1) && inRange(first, 0, kMaxListCount)) {
    // A fraction is dropped, so 2.7 counts as 2 entries and 0.5 as none. A count of 0 is valid and
    // ends the load below without a message.
    n = static_cast<DWORD>(first);
  } else {
    // The text is passed as an argument to "%s" and not as the format itself, so a percent sign in
    // it would be harmless to vsnprintf.
    Msg(noCountWithLevel ? kLevel64 : (LOG_CLASS_ORDINARY | LOG_DETAIL_DEVICE), "%s",
        noCountMessage);
  }
  if (n == 0) return;  // the list stays as it was
  // Three entries of five values make 16 values: index 0 is the count, entry 0 starts at index 1,
  // entry 1 at 6 and entry 2 at 11.
  const unsigned total = 1 + unsigned(perEntry) * n;  // at most 5001
  std::vector<double> v(total);
  // The total fits an unsigned short, so the casts lose nothing. The count in v[0] is
  // range-checked along with the entries and must therefore also lie between min and max.
  if (profile->ParseScannerProfile(name, ccdTag, v.data(), static_cast<unsigned short>(total)) &&
      CheckValues(v.data(), min, max, static_cast<unsigned short>(total))) {
    list.clear();
    // The entries are value-initialised, so a fill function that skipped a field would leave it 0
    // rather than undefined.
    list.entries = new E[n]();
    list.count = n;
    for (DWORD i = 0; i < n; ++i) {
      // The pointer skips the count and the entries before this one. fill may read perEntry values
      // from it and no more.
      fill(list.entries[i], v.data() + 1 + std::size_t(perEntry) * i);
      CalibDumpEntry(m_log, int(i), &list.entries[i], name, min, max);
    }
  } else {
    // One bad value anywhere empties the list; valid entries before it are not kept. Lists that
    // pass a null rejectMessage are emptied without a message.
    list.clear();
    if (rejectMessage) Msg(kLevel64, "%s", rejectMessage);
  }
}

namespace {
// The assignments follow the order of the values in the section, with usage ahead of the four
// edges. The number read here has to match the perEntry of 5 passed to LoadList.
void fillExclusion(_EXCLUSION_AREAS& e, const double* v) {
  e.usage = toUnsigned(v[0]);
  e.top = toUnsigned(v[1]);
  e.left = toUnsigned(v[2]);
  e.bottom = toUnsigned(v[3]);
  e.right = toUnsigned(v[4]);
}
void fillJpeg(_JPEG_QFACTOR& e, const double* v) {
  e.iResolution = toUnsigned(v[0]);
  // Stored as the number found, not reduced to 1, so users have to test for nonzero.
  e.bUseJpeg = toUnsigned(v[1]);
  e.iJpegQFactor = toUnsigned(v[2]);
}
void fillDestreak(_DESTREAK_COEFFS& e, const double* v) {
  e.minResolution = toUnsigned(v[0]);
  e.deechoChannel = toUnsigned(v[1]);
  e.destreakChannel = toUnsigned(v[2]);
  e.maxNeighborhoodDiff = toUnsigned(v[3]);
  e.maxPixelValue = toUnsigned(v[4]);
}
void fillDust(_DUSTNSCRATCH_COEFFS& e, const double* v) {
  e.minResolution = toUnsigned(v[0]);
  e.kernelSize = toUnsigned(v[1]);
  e.volume = toUnsigned(v[2]);
  e.t1 = toUnsigned(v[3]);
}
void fillHWDust(_HW_DUSTNSCRATCH_COEFFS& e, const double* v) {
  e.minResolution = toUnsigned(v[0]);
  e.kernelSize = toUnsigned(v[1]);
  // Only the two thresholds are doubles and keep fraction and sign; the two fields before them are
  // whole and unsigned.
  e.IRdevThreshT1 = v[2];
  e.IRdevThreshT2 = v[3];
}
}  // namespace

void CScanAttrib::LoadExclusionAreas(CScannerProfile* p, const char* tag) {
  CKestaHRESULT trace("CScanAttrib::LoadExclusionAreas", nullptr, 0);
  // The only list that passes false, which gives its message for a missing count the ordinary
  // class bit besides the device detail bit.
  LoadList(p, tag, "EXCLUSION_AREAS", 5, 0, 5000, "No exclusion areas found", false, nullptr,
           m_exclusionAreas, fillExclusion);
}

void CScanAttrib::LoadJpegQFactorTables(CScannerProfile* p, const char* tag) {
  CKestaHRESULT trace("CScanAttrib::LoadJpegQFactorTables", nullptr, 0);
  // The three tables are separate sections and load independently: a bad one empties only its own
  // list. Only this first one reports a rejected section.
  LoadList(p, tag, "JPEG_QFACTOR_24", 3, 0, 10000, "No Jpeg Q Factor 24 Tables found", true,
           "failed parse/validate of SPF section JPEG_QFACTOR_24", m_jpeg24, fillJpeg);
  LoadList(p, tag, "JPEG_QFACTOR_8", 3, 0, 10000, "No Jpeg Q Factor 8 Tables found", true, nullptr,
           m_jpeg8, fillJpeg);
  LoadList(p, tag, "JPEG_QFACTOR_1", 3, 0, 10000, "No Jpeg Q Factor 1 Tables found", true, nullptr,
           m_jpeg1, fillJpeg);
}

void CScanAttrib::LoadFlatbedDestreakCoeffs(CScannerProfile* p, const char* tag) {
  CKestaHRESULT trace("CScanAttrib::LoadFlatbedDestreakCoeffs", nullptr, 0);
  // The perEntry of 5 belongs to fillDestreak, which reads v[0] to v[4]; the two have to change
  // together.
  LoadList(p, tag, "FB_DESTREAK", 5, 0, 50000, "No Flatbed destreak coeffs found", true,
           "failed parse/validate of SPF section FB_DESTREAK", m_fbDestreak, fillDestreak);
}

void CScanAttrib::LoadSlideDestreakCoeffs(CScannerProfile* p, const char* tag) {
  CKestaHRESULT trace("CScanAttrib::LoadSlideDestreakCoeffs", nullptr, 0);
  LoadList(p, tag, "SLIDE_DESTREAK", 5, 0, 50000, "No Slide destreak coeffs found", true,
           "failed parse/validate of SPF section SLIDE_DESTREAK", m_slideDestreak, fillDestreak);
}

void CScanAttrib::LoadNegDestreakCoeffs(CScannerProfile* p, const char* tag) {
  CKestaHRESULT trace("CScanAttrib::LoadNegDestreakCoeffs", nullptr, 0);
  LoadList(p, tag, "NEG_DESTREAK", 5, 0, 50000, "No Negative destreak coeffs found", true,
           "failed parse/validate of SPF section NEG_DESTREAK", m_negDestreak, fillDestreak);
}

void CScanAttrib::LoadFlatbedDustnscratchCoeffs(CScannerProfile* p, const char* tag) {
  CKestaHRESULT trace("CScanAttrib::LoadFlatbedDustnscratchCoeffs", nullptr, 0);
  // Four values an entry, as fillDust reads them. The same pairing holds for the slide, negative
  // and large-format lists below.
  LoadList(p, tag, "FB_DUSTNSCRATCH", 4, 0, 50000, "No flatbed dust & scratch coeffs found", true,
           "failed parse/validate of SPF section FB_DUSTNSCRATCH", m_fbDust, fillDust);
}

void CScanAttrib::LoadSlideDustnscratchCoeffs(CScannerProfile* p, const char* tag) {
  CKestaHRESULT trace("CScanAttrib::LoadSlideDustnscratchCoeffs", nullptr, 0);
  LoadList(p, tag, "SLIDE_DUSTNSCRATCH", 4, 0, 50000, "No Slide dust & scratch coeffs found", true,
           "failed parse/validate of SPF section SLIDE_DUSTNSCRATCH", m_slideDust, fillDust);
}

void CScanAttrib::LoadNegDustnscratchCoeffs(CScannerProfile* p, const char* tag) {
  CKestaHRESULT trace("CScanAttrib::LoadNegDustnscratchCoeffs", nullptr, 0);
  LoadList(p, tag, "NEG_DUSTNSCRATCH", 4, 0, 50000, "No Negative dust & scratch coeffs found", true,
           "failed parse/validate of SPF section NEG_DUSTNSCRATCH", m_negDust, fillDust);
}

void CScanAttrib::LoadLargeFormatDustnscratchCoeffs(CScannerProfile* p, const char* tag) {
  CKestaHRESULT trace("CScanAttrib::LoadLargeFormatDustnscratchCoeffs", nullptr, 0);
  LoadList(p, tag, "LARGEFORMAT_DUSTNSCRATCH", 4, 0, 50000,
           "No Large format dust & scratch coeffs found", true,
           "failed parse/validate of SPF section LARGEFORMAT_DUSTNSCRATCH", m_largeFormatDust,
           fillDust);
}

void CScanAttrib::LoadHWSlideDustnscratchCoeffs(CScannerProfile* p, const char* tag) {
  CKestaHRESULT trace("CScanAttrib::LoadHWSlideDustnscratchCoeffs", nullptr, 0);
  // The lower limit of -5 lets the two thresholds be negative. It applies to every value of the
  // section, since LoadList knows only one range.
  LoadList(p, tag, "HW_SLIDE_DUSTNSCRATCH", 4, -5, 10000, "No HW slide dust & scratch coeffs found",
           true, "failed parse/validate of SPF section HW_SLIDE_DUSTNSCRATCH", m_hwSlideDust,
           fillHWDust);
}

void CScanAttrib::LoadHWNegDustnscratchCoeffs(CScannerProfile* p, const char* tag) {
  LoadList(p, tag, "HW_NEG_DUSTNSCRATCH", 4, -5, 10000,
           "No Negative NW dust & scratch coeffs found", true,
           "failed parse/validate of SPF section HW_NEG_DUSTNSCRATCH", m_hwNegDust, fillHWDust);
}

void CScanAttrib::LoadHWLargeFormatDustnscratchCoeffs(CScannerProfile* p, const char* tag) {
  CKestaHRESULT trace("CScanAttrib::LoadHWLargeFormatDustnscratchCoeffs", nullptr, 0);
  LoadList(p, tag, "HW_LARGEFORMAT_DUSTNSCRATCH", 4, -5, 10000,
           "No Large Format NW dust & scratch coeffs found", true,
           "failed parse/validate of SPF section HW_LARGEFORMAT_DUSTNSCRATCH", m_hwLargeFormatDust,
           fillHWDust);
}

// ---- DCF block, Kodachrome ----------------------------------------------------------

void CScanAttrib::LoadDCF(CScannerProfile* profile) {
  CKestaHRESULT trace("CScanAttrib::LoadDCF", nullptr, 0);
  DWORD length = 0;
  // The copy always ends with a zero byte: at most kDCFSize - 1 bytes of text.
  if (profile->ParseScannerProfileRaw("DCF", m_dcf, kDCFSize, &length)) {
    // The length is kept because GetDCF measures by it and does not search for the end of the
    // text.
    m_dcfLength = length;
    CalibDumpText(m_log, "DCF", m_dcf, length);
  } else {
    // Wipes whatever the failed read may have left in the buffer, so that block and length agree
    // on being empty.
    std::memset(m_dcf, 0, kDCFSize);
    m_dcfLength = 0;
    Msg(kLevel64, "failed parse/validate of SPF section DCF");
  }
}

void CScanAttrib::CheckForKodachrome(CScannerProfile* profile, const char* ccdTag) {
  double v[9];
  // Tests only that nine values can be parsed and ignores the values themselves. The flag can
  // therefore be 1 although LoadMatrix found the same section out of range and kept the identity.
  m_kodachromeAvail = profile->ParseScannerProfile("KODACHROME_SLIDE", ccdTag, v, 9) ? 1 : 0;
}

// ---- accessors -----------------------------------------------------------------------

void CScanAttrib::ToOld(const CColorCoeffs& in, _COLOR_COEFFS* out) {
  // The older record has no useFixedAlgorithm, so callers of this form get the numbers but cannot
  // see which algorithm they were meant for. They need the _COLOR_COEFFS_FIX getter for that.
  if (!out) return;
  out->initialized = in.initialized;
  out->redOffset = in.redOffset;
  out->greenOffset = in.greenOffset;
  out->blueOffset = in.blueOffset;
  out->redSlope = in.redSlope;
  out->greenSlope = in.greenSlope;
  out->blueSlope = in.blueSlope;
  out->redGamma = in.redGamma;
  out->greenGamma = in.greenGamma;
  out->blueGamma = in.blueGamma;
  out->negDensityStepSize = in.negDensityStepSize;
}

template <class E>
void CScanAttrib::CopyList(const List<E>& list, DWORD* count, E** out) {
  // With either pointer missing nothing is written, not even through the other one, so a caller
  // must not rely on a count it asked for alone.
  if (!count || !out) return;
  // An empty list is reported as count 0 with a null pointer, and a failed allocation below gives
  // the same answer. No block is allocated, so there is nothing to release.
  if (!list.entries || list.count == 0) {
    *count = 0;
    *out = nullptr;
    return;
  }
  // Three exclusion areas of 20 bytes need 60 bytes. The block comes from CalibNewPtr, so the
  // caller owns it and has to release it with CalibDisposePtr, not with delete.
  E* copy = static_cast<E*>(CalibNewPtr(sizeof(E) * list.count));
  if (!copy) {
    *count = 0;
    *out = nullptr;
    return;
  }
  for (DWORD i = 0; i < list.count; ++i) copy[i] = list.entries[i];
  *count = list.count;
  *out = copy;
}

namespace {
template <class R>
void copyRecord(const R& from, R* to) {
  // Copies the whole record, including the initialized byte, so the caller can check that a loader
  // has run.
  if (to) *to = from;
}
void copyMatrix(const double* from, int n, double* to) {
  // n counts doubles, not bytes. The target must have room for all of them: 9, 6 or 18 depending
  // on the matrix.
  if (to) std::memcpy(to, from, sizeof(double) * std::size_t(n));
}
void copyFix(const CColorCoeffs& from, _COLOR_COEFFS_FIX* to) {
  // Assigns the base part of the record, which is all of it, since CColorCoeffs adds no members.
  if (to) *to = from;
}
}  // namespace

// Where the colour getters come in pairs, the plain one gives the older record through ToOld, and
// the one ending in 2 gives the full record with useFixedAlgorithm.
void CScanAttrib::GetNegCoeffs(_COLOR_COEFFS* r) { ToOld(m_negCoeffs, r); }
void CScanAttrib::GetNegCoeffs2(_COLOR_COEFFS_FIX* r) { copyFix(m_negCoeffs, r); }
void CScanAttrib::GetSlideCoeffs(_COLOR_COEFFS* r) { ToOld(m_slideCoeffs, r); }
void CScanAttrib::GetSlideCoeffs2(_COLOR_COEFFS_FIX* r) { copyFix(m_slideCoeffs, r); }
void CScanAttrib::GetKchromeSlideCoeffs(_COLOR_COEFFS* r) { ToOld(m_kchromeSlideCoeffs, r); }
void CScanAttrib::GetKchromeSlideCoeffs2(_COLOR_COEFFS_FIX* r) { copyFix(m_kchromeSlideCoeffs, r); }
void CScanAttrib::GetSlideMatrix(double* m) { copyMatrix(m_slideMatrix, 9, m); }
void CScanAttrib::GetSlideLogMatrix(double* m) { copyMatrix(m_slideLogMatrix, 6, m); }
void CScanAttrib::GetPrintMatrix(double* m) { copyMatrix(m_printMatrix, 9, m); }
void CScanAttrib::GetADFMatrix(double* m) { copyMatrix(m_adfMatrix, 9, m); }
void CScanAttrib::GetNeg3x3Matrix(double* m) { copyMatrix(m_neg3x3Matrix, 9, m); }
void CScanAttrib::GetNeg6x3Matrix(double* m) { copyMatrix(m_neg6x3Matrix, 18, m); }
void CScanAttrib::GetSharpSmoothCoeffs(_SHARP_SMOOTH_COEFFS* r) { copyRecord(m_sharpSmooth, r); }
void CScanAttrib::GetSharpSmoothCoeffs2(_SHARP_SMOOTH_COEFFS_2* r) { copyRecord(m_sharpSmooth2, r); }
void CScanAttrib::GetSlideSharpSmoothCoeffs(_SHARP_SMOOTH_COEFFS* r) {
  copyRecord(m_slideSharpSmooth, r);
}
void CScanAttrib::GetSlideSharpSmoothCoeffs2(_SHARP_SMOOTH_COEFFS_2* r) {
  copyRecord(m_slideSharpSmooth2, r);
}
void CScanAttrib::GetNegSharpSmoothCoeffs(_SHARP_SMOOTH_COEFFS* r) {
  copyRecord(m_negSharpSmooth, r);
}
void CScanAttrib::GetNegSharpSmoothCoeffs2(_SHARP_SMOOTH_COEFFS_2* r) {
  copyRecord(m_negSharpSmooth2, r);
}
void CScanAttrib::GetDarkTuningCoeffs(_DARK_TUNING_COEFFS* r) {
  if (!r) return;
  // Copied field by field because the two records are different types. The ADF values have no
  // place in the older one and are left out; GetDarkTuningCoeffs2 returns them.
  const _DARK_TUNING_COEFFS_2& d = m_darkTuning;
  r->initialized = d.initialized;
  r->printLinearizeBreakPoint = d.printLinearizeBreakPoint;
  r->printLinearizeSmoothingRange = d.printLinearizeSmoothingRange;
  r->printMatrixBreakPoint = d.printMatrixBreakPoint;
  r->printMatrixSmoothingRange = d.printMatrixSmoothingRange;
  r->slideLinearizeBreakPoint = d.slideLinearizeBreakPoint;
  r->slideLinearizeSmoothingRange = d.slideLinearizeSmoothingRange;
  r->slideMatrixBreakPoint = d.slideMatrixBreakPoint;
  r->slideMatrixSmoothingRange = d.slideMatrixSmoothingRange;
  r->maxFlatbedExposureSlope = d.maxFlatbedExposureSlope;
}
void CScanAttrib::GetDarkTuningCoeffs2(_DARK_TUNING_COEFFS_2* r) { copyRecord(m_darkTuning, r); }
void CScanAttrib::GetPrintDarkValuesFix(_DARK_VALUES_FIX* r) { copyRecord(m_printDarkFix, r); }
void CScanAttrib::GetSlideDarkValuesFix(_DARK_VALUES_FIX* r) { copyRecord(m_slideDarkFix, r); }
void CScanAttrib::GetNegDarkValuesFix(_DARK_VALUES_FIX* r) { copyRecord(m_negDarkFix, r); }
void CScanAttrib::GetDefaults(_DEFAULTS* r) { copyRecord(m_defaults, r); }
void CScanAttrib::GetFlatbedCoeffs(_COLOR_COEFFS* r) { ToOld(m_flatbedCoeffs, r); }
void CScanAttrib::GetFlatbedCoeffs2(_COLOR_COEFFS_FIX* r) { copyFix(m_flatbedCoeffs, r); }
void CScanAttrib::GetADFCoeffs(_COLOR_COEFFS* r) { ToOld(m_adfCoeffs, r); }
void CScanAttrib::GetADFCoeffs2(_COLOR_COEFFS_FIX* r) { copyFix(m_adfCoeffs, r); }
void CScanAttrib::GetExclusionAreas(DWORD* n, _EXCLUSION_AREAS** l) {
  // As with all list getters, each call makes a new block, so calling twice means releasing twice.
  CopyList(m_exclusionAreas, n, l);
}
void CScanAttrib::GetSpecialMaxPixProcessing(unsigned char* f) {
  if (f) *f = m_specialMaxPixProcessing;
}
void CScanAttrib::GetPrintMatrixMaxPix(double* m) { copyMatrix(m_printMatrixMaxPix, 9, m); }
void CScanAttrib::GetADFMatrixMaxPix(double* m) { copyMatrix(m_adfMatrixMaxPix, 9, m); }
void CScanAttrib::GetFlatbedCoeffsMaxPix(_COLOR_COEFFS* r) { ToOld(m_flatbedCoeffsMaxPix, r); }
void CScanAttrib::GetFlatbedCoeffsMaxPix2(_COLOR_COEFFS_FIX* r) {
  copyFix(m_flatbedCoeffsMaxPix, r);
}
void CScanAttrib::GetSharpSmoothCoeffsMaxPix(_SHARP_SMOOTH_COEFFS* r) {
  copyRecord(m_sharpSmoothMaxPix, r);
}
void CScanAttrib::GetJpegQFactorTable24Bit(DWORD* n, _JPEG_QFACTOR** l) { CopyList(m_jpeg24, n, l); }
void CScanAttrib::GetJpegQFactorTable8Bit(DWORD* n, _JPEG_QFACTOR** l) { CopyList(m_jpeg8, n, l); }
void CScanAttrib::GetJpegQFactorTable1Bit(DWORD* n, _JPEG_QFACTOR** l) { CopyList(m_jpeg1, n, l); }
void CScanAttrib::GetGrayMatrixCoeffs(_GRAY_MATRIX_COEFFS* r) { copyRecord(m_grayMatrix, r); }
void CScanAttrib::GetSlideDefaultSelection(_SELECTION_AREA* r) { copyRecord(m_slideSelection, r); }
void CScanAttrib::GetNegDefaultSelection(_SELECTION_AREA* r) { copyRecord(m_negSelection, r); }
void CScanAttrib::GetSoftenCenterCoeffs(_SOFTEN_CENTER_COEFFS* r) { copyRecord(m_softenCenter, r); }
void CScanAttrib::GetFlatbedDestreakCoeffs(DWORD* n, _DESTREAK_COEFFS** l) {
  CopyList(m_fbDestreak, n, l);
}
void CScanAttrib::GetSlideDestreakCoeffs(DWORD* n, _DESTREAK_COEFFS** l) {
  CopyList(m_slideDestreak, n, l);
}
void CScanAttrib::GetNegDestreakCoeffs(DWORD* n, _DESTREAK_COEFFS** l) {
  CopyList(m_negDestreak, n, l);
}
void CScanAttrib::GetFlatbedDustnscratchCoeffs(DWORD* n, _DUSTNSCRATCH_COEFFS** l) {
  CopyList(m_fbDust, n, l);
}
void CScanAttrib::GetSlideDustnscratchCoeffs(DWORD* n, _DUSTNSCRATCH_COEFFS** l) {
  CopyList(m_slideDust, n, l);
}
void CScanAttrib::GetNegDustnscratchCoeffs(DWORD* n, _DUSTNSCRATCH_COEFFS** l) {
  CopyList(m_negDust, n, l);
}
void CScanAttrib::GetLargeFormatDustnscratchCoeffs(DWORD* n, _DUSTNSCRATCH_COEFFS** l) {
  CopyList(m_largeFormatDust, n, l);
}
void CScanAttrib::GetHWSlideDustnscratchCoeffs(DWORD* n, _HW_DUSTNSCRATCH_COEFFS** l) {
  CKestaHRESULT trace("CScanAttrib::GetHWSlideDustnscratchCoeffs", nullptr, 0);
  CopyList(m_hwSlideDust, n, l);
}
void CScanAttrib::GetHWNegDustnscratchCoeffs(DWORD* n, _HW_DUSTNSCRATCH_COEFFS** l) {
  CopyList(m_hwNegDust, n, l);
}
void CScanAttrib::GetHWLargeFormatDustnscratchCoeffs(DWORD* n, _HW_DUSTNSCRATCH_COEFFS** l) {
  CopyList(m_hwLargeFormatDust, n, l);
}
void CScanAttrib::GetEnhancedDefaults(_ENHANCED_DEFAULTS* r) { copyRecord(m_enhancedDefaults, r); }
void CScanAttrib::GetPrintLogMatrix(double* m) { copyMatrix(m_printLogMatrix, 6, m); }
void CScanAttrib::GetKchromeSlideMatrix(double* m) { copyMatrix(m_kchromeSlideMatrix, 9, m); }
void CScanAttrib::GetKchromeSlideLogMatrix(double* m) { copyMatrix(m_kchromeSlideLogMatrix, 6, m); }
void CScanAttrib::GetS3LSlideMatrix(double* m) { copyMatrix(m_s3lSlideMatrix, 9, m); }
void CScanAttrib::GetS3LSlideLogMatrix(double* m) { copyMatrix(m_s3lSlideLogMatrix, 6, m); }
void CScanAttrib::GetS3LKchromeSlideMatrix(double* m) { copyMatrix(m_s3lKchromeSlideMatrix, 9, m); }
void CScanAttrib::GetS3LKchromeSlideLogMatrix(double* m) {
  copyMatrix(m_s3lKchromeSlideLogMatrix, 6, m);
}
void CScanAttrib::GetS3LPrintMatrix(double* m) { copyMatrix(m_s3lPrintMatrix, 9, m); }
void CScanAttrib::GetS3LPrintLogMatrix(double* m) { copyMatrix(m_s3lPrintLogMatrix, 6, m); }
void CScanAttrib::GetS3LNeg3x3Matrix(double* m) { copyMatrix(m_s3lNeg3x3Matrix, 9, m); }
void CScanAttrib::GetS3LNeg3x6Matrix(double* m) { copyMatrix(m_s3lNeg3x6Matrix, 18, m); }
// The S3L colour getters exist only in the full form, without a counterpart for the older record.
void CScanAttrib::GetS3LSlideCoeffs(_COLOR_COEFFS_FIX* r) { copyFix(m_s3lSlideCoeffs, r); }
void CScanAttrib::GetS3LKchromeSlideCoeffs(_COLOR_COEFFS_FIX* r) {
  copyFix(m_s3lKchromeSlideCoeffs, r);
}
void CScanAttrib::GetS3LFlatbedCoeffs(_COLOR_COEFFS_FIX* r) { copyFix(m_s3lFlatbedCoeffs, r); }
void CScanAttrib::GetS3LNegCoeffs(_COLOR_COEFFS_FIX* r) { copyFix(m_s3lNegCoeffs, r); }
void CScanAttrib::GetNegOECFCoeffs(double* m) { copyMatrix(m_negOECF, 6, m); }
void CScanAttrib::GetS3LNegOECFCoeffs(double* m) { copyMatrix(m_s3lNegOECF, 6, m); }

void CScanAttrib::GetDCF(char* buffer, DWORD* size) {
  // Meant to be called twice: first with a null buffer to learn the length, then with a buffer and
  // its capacity in *size.
  if (!size) return;
  if (!buffer) {
    *size = m_dcfLength;
    return;
  }
  // Copies the smaller of the two: a capacity of 10 with a text length of 50 gives the first 10
  // bytes. No terminating zero is added and *size is not changed.
  const DWORD n = *size < m_dcfLength ? *size : m_dcfLength;
  if (n) std::memcpy(buffer, m_dcf, n);
}

void CScanAttrib::getBWThresholdDefaults(_BW_THRESHOLD_DEFAULTS* r) { copyRecord(m_bwThreshold, r); }
void CScanAttrib::getPreviewResolutions(_PREVIEW_RESOLUTIONS* r) {
  copyRecord(m_previewResolutions, r);
}
unsigned char CScanAttrib::getKodachromeAvail() { return m_kodachromeAvail; }
