/*
 * Passes image lines on while two measures read the same rows, then turns both into one sharpness
 * figure for the resolution level. setDefaults has to run before postInit, which decides from that
 * setting and the image map whether the stage measures or only passes through. getImage feeds the
 * measures and combines them once the last line has gone by; term adjusts the figure and publishes
 * it.
 */
#include "VarnixExpress/sharpen/TsharpMeasure.h"

#include "VarnixExpress/foundation/EngineLog.h"
#include "VarnixExpress/sharpen/FilterSupport.h"

namespace {
constexpr float kNoMeasurement = 0.00000001f;
constexpr float kFudgeBelow = 0.06f;
}  // namespace

TsharpMeasure::TsharpMeasure(cCollaborationDictionary* dict, int imageIndex)
    : TransformSW(dict),
      m_sharpness{1.0f, 1.0f, 1.0f, 1.0f},
      m_measured(1.0f),
      m_imageIndex(imageIndex),
      m_error(0),
      m_measuringOn(1),
      m_fudgeFactor(0.025f),
      m_measureA(1),
      m_measureB(8) {
  WhoAmI("TsharpMeasure");
}

TsharpMeasure::~TsharpMeasure() = default;

int TsharpMeasure::setDefaults(IM_PIPELINE_TASK task) {
  m_measuringOn = 0;
  if (task == IM_TASK_ANALYSIS) m_measuringOn = CoGetValue(CM_AUTOSHARP_ENABLE, m_imageIndex) != 0 ? 1 : 0;
  return 0;
}

int TsharpMeasure::postInit() {
  const TransformMap& in = m_inMap;
  const int spp = in.m_samplesPerPixel;
  const int level = static_cast<int>(in.m_resLevel);
  bool measure = m_measuringOn != 0 && vxsharpen::isWorking16(in) && (spp == 3 || (spp == 1 && in.m_bitsPerSample == 16));
  if (in.m_width < 35 || in.m_height < 35) measure = false;
  // A level without an entry in the array (the spare level) is not measured.
  if (level < 0 || level >= kLevels) measure = false;
  m_bypass = measure ? 0 : 1;
  if (measure) {
    m_measureA.init(m_outMap);
    m_measureB.init(m_outMap);
    m_lineCount = 0;
    m_error = 0;
    // Stands as the result until getImage has counted the full height, so a run that stops early
    // publishes 0.1.
    m_measured = 0.1f;
  }
  return 0;
}

float TsharpMeasure::combine(const sharpMeasure& a, const sharpMeasure& b) {
  float s = 0.0f;
  // The count must exceed both 100 and 0.2 percent of all values: out of 1000000 it takes 2001,
  // while out of 40000 the floor of 100 decides.
  if (a.countAbove() > 100 && a.countAbove() > static_cast<int>(a.count() * 0.002))
    s = a.sum() / static_cast<float>(a.countAbove());
  // Consulted only when the first measure gave nothing above zero; this mean is divided by a
  // further 64.
  if (!(s > 0.0f) && b.countAbove() > 100 && b.countAbove() > static_cast<int>(b.count() * 0.002))
    s = b.sum() / (static_cast<float>(b.countAbove()) * 64.0f);
  if (!(s > 0.0f)) s = kNoMeasurement;
  return s;
}

int TsharpMeasure::getImage(int* lines, Tbuffer* out) {
  if (m_bypass) return Transform::getImage(lines, out);
  if (!lines || *lines < 0 || !out) return LogErrorLoc(22, "", "TsharpMeasure", __LINE__);
  const int height = m_inMap.m_height;
  // Requests are cut to the lines still due, so the measures never see more than the image height
  // and the last-line test below is met exactly.
  const int left = height - m_lineCount;
  if (*lines > left) *lines = left > 0 ? left : 0;
  if (*lines > out->lines()) *lines = out->lines();
  if (*lines == 0) return 0;
  const int r = Transform::getImage(lines, out);
  if (r != 0) return r;
  const std::size_t stride = static_cast<std::size_t>(out->bytesPerRow());
  for (int i = 0; i < *lines; ++i) {
    auto* row = reinterpret_cast<unsigned short*>(out->data() + static_cast<std::size_t>(i) * stride);
    m_measureA.processLine(row);
    m_measureB.processLine(row);
    ++m_lineCount;
  }
  if (m_lineCount == height) m_measured = combine(m_measureA, m_measureB);
  return 0;
}

int TsharpMeasure::term() {
  if (m_bypass) return Transform::term();
  m_measureA.term();
  m_measureB.term();
  const int level = static_cast<int>(m_inMap.m_resLevel);
  float stored = m_measured;
  // A low figure is raised before it is stored: 0.04 becomes 0.065, while 0.1 stays. m_measured
  // keeps the raw value for the log.
  if (stored < kFudgeBelow) stored += m_fudgeFactor;
  if (level >= 0 && level < kLevels) {
    m_sharpness[level] = stored;
    CoPutValue(CM_SHARPNESS_MEASUREMENT, reinterpret_cast<CoValue>(m_sharpness), m_imageIndex);
  }
  WriteLogFmt("Pipelines", 3, "TsharpMeasure: res level = %d, sharpness (%6.4lf) + fudge factor (%6.4lf) = %6.4lf",
              level, static_cast<double>(m_measured), static_cast<double>(m_fudgeFactor), static_cast<double>(stored));
  if (m_error != 0) return m_error;
  return Transform::term();
}
