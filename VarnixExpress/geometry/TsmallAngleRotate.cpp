/*
 * Turns 16-bit images of one or three samples by a small angle, finding each output pixel's place
 * in the input and interpolating between four neighbours. postInit settles the geometry: an
 * upright output rectangle inside the turned image, and a window of input rows tall enough for the
 * slope of one output line. getImage fills the window on the first pull and maps pixel by pixel,
 * while windowRow rolls it down on demand. The window never moves back up, so lines are made
 * strictly from top to bottom. Images that do not qualify pass through in bypass.
 */
#include "VarnixExpress/geometry/TsmallAngleRotate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "VarnixExpress/foundation/EngineLog.h"

namespace {

constexpr char kModule[] = "TsmallAngleRotate";
constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxAngle = 25.0;

// Bytes from one line of `b` to the next: a buffer lying over outside
// memory carries no row length of its own, its lines are the map's.
inline std::size_t strideOf(const Tbuffer* b, int mapBytesPerRow) {
  return static_cast<std::size_t>(b->bytesPerRow() > 0 ? b->bytesPerRow() : mapBytesPerRow);
}

// Truncation toward zero by conversion (the same as std::trunc for every
// value inside the range tested, and far cheaper per pixel).
inline unsigned short toSample(double v) {
  if (!(v >= 1.0)) return 0;  // also catches NaN
  if (v >= 65535.0) return 65535;
  return static_cast<unsigned short>(static_cast<int>(v));
}

// Whether `v` converts to int without leaving its range.
inline bool inIntRange(double v) { return v > -2147483648.0 && v < 2147483647.0; }

// Blends along x on both rows, then along y. For 100 and 200 above 300 and 400, with fx 0.25 and
// fy 0.5, top is 125, bottom 325 and the result 225.
inline double lerp2(double p00, double p10, double p01, double p11, double fx, double fy) {
  const double top = p00 + fx * (p10 - p00);
  const double bottom = p01 + fx * (p11 - p01);
  return top + fy * (bottom - top);
}

}  // namespace

TsmallAngleRotate::TsmallAngleRotate(cCollaborationDictionary* dict, int imageIndex)
    : TransformSW(dict),
      m_angle(0.0),
      m_produced(0),
      m_colour(0),
      m_imageIndex(imageIndex),
      m_radians(0.0),
      m_outCenterX(0.0),
      m_outCenterY(0.0),
      m_inCenterX(0.0),
      m_inCenterY(0.0),
      m_heightRatio(1.0),
      m_widthRatio(1.0),
      m_cos(1.0),
      m_sin(0.0),
      m_rollStep(0),
      m_inHeight(0),
      m_inWidth(0),
      m_window(nullptr),
      m_windowData(nullptr),
      m_inBytesPerRow(0),
      m_rollBuffer(nullptr),
      m_windowLoaded(0),
      m_firstLine(0),
      m_windowHeight(0),
      m_savedOutHeight(0) {
  WhoAmI("TsmallAngleRotate");
  m_active = 1;
  m_bypass = 0;
}

TsmallAngleRotate::~TsmallAngleRotate() {
  delete m_window;
  delete m_rollBuffer;
}

// Takes effect at the next postInit, which derives sine and cosine from it. 30 becomes 25, and NaN
// becomes 0, which leads to bypass.
void TsmallAngleRotate::setRotationAngle(double degrees) {
  if (std::isnan(degrees)) degrees = 0.0;
  m_angle = std::clamp(degrees, -kMaxAngle, kMaxAngle);
}

int TsmallAngleRotate::preInit() {
  m_savedOutHeight = 0;  // set once postInit has settled the output size
  m_windowLoaded = 0;
  m_produced = 0;
  // Drops the choice of an earlier run; postInit decides afresh.
  m_bypass = 0;
  return 0;
}

// Chooses between bypass and turning, then works out all sizes. For a 1000 x 1000 input at 10
// degrees the inner rectangle is 863 x 863, the output 861 x 861, the slope 151 rows, the roll
// step 19 and the window 172 rows.
int TsmallAngleRotate::postInit() {
  m_lineCount = 0;
  m_rollError = 0;
  const int samples = m_inMap.m_samplesPerPixel;
  // The mapping reads samples as unsigned short, one or three to a pixel, so other layouts must
  // not reach it.
  const bool turnable =
      m_inMap.m_bytesPerSample == 2 && (samples == 3 || (samples == 1 && m_inMap.m_bitsPerSample == 16));
  if (m_angle == 0.0 || CoGetValue(CM_FINAL_RESOLUTION, m_imageIndex) >= 1201 || m_inMap.m_format != 2 || !turnable) {
    m_bypass = 1;
    return 0;
  }
  const int w = m_inMap.m_width;
  const int h = m_inMap.m_height;
  if (w <= 2 || m_outMap.m_width <= 2 || h <= 2 || m_outMap.m_height <= 2)
    return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);

  m_outMap = m_inMap;
  m_colour = samples == 3 ? 1 : 0;
  m_inWidth = w;
  m_inHeight = h;
  m_inBytesPerRow = m_inMap.m_bytesPerRow;
  m_radians = m_angle * kPi / 180.0;
  m_cos = std::cos(m_radians);
  m_sin = std::sin(m_radians);

  // The inscribed rectangle: the upright W' x H' whose turned corners touch
  // the edges of the input.
  const double a = std::fabs(m_sin);
  const double b = std::fabs(m_cos);
  const double t = std::fabs(std::tan(m_radians));
  // Solves W' * b + H' * a = w and W' * a + H' * b = h for W'. The divisor reaches zero at 45
  // degrees, which the limit of 25 degrees keeps out of reach.
  const double wIn = std::trunc((t * h - w) / (a * t - b));
  // A wide, short image (or a tall, narrow one) has no such rectangle: the
  // formula then gives a width beyond the input and a height below zero.
  if (!(wIn >= 5.0) || wIn > static_cast<double>(w)) return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);
  const int innerW = static_cast<int>(wIn);
  // The second equation solved for H' with the truncated width: (1000 - 0.1736 * 863) / 0.9848 is
  // about 863.3, kept as 863.
  const double hIn = std::trunc((h - a * innerW) / b);
  if (!(hIn >= 5.0) || hIn > static_cast<double>(h)) return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);
  const int innerH = static_cast<int>(hIn);
  // Two less each way leaves about one pixel on every side for the neighbours that the
  // interpolation reads.
  const int outW = innerW - 2;
  const int outH = innerH - 2;

  // The window spans the slope across the output plus two rows for the
  // interpolation and one roll step.
  m_slopeLines = static_cast<int>(std::trunc(t * outW));
  // A larger step would roll less often but hold more rows; this takes an eighth of the slope, and
  // at least one row.
  m_rollStep = std::max(1, (m_slopeLines + 2) / 8);
  m_windowHeight = m_slopeLines + 2 + m_rollStep;
  // A window over the whole input never has to move, and a step of 0 makes RollBuffer return at
  // once.
  if (m_windowHeight > h) {
    m_windowHeight = h;
    m_rollStep = 0;
  }

  m_outMap.width(outW);
  m_outMap.height(outH);
  m_savedOutHeight = outH;
  m_heightRatio = static_cast<double>(outH / h);
  m_widthRatio = static_cast<double>(outW / w);

  delete m_window;
  delete m_rollBuffer;
  m_window = new Tbuffer(&m_inMap);
  m_rollBuffer = new Tbuffer(&m_inMap);
  m_windowData = nullptr;
  if (!m_window->resize(m_windowHeight)) return LogErrorLoc(kTransformNoMemory, "", kModule, __LINE__);
  if (m_rollStep > 0 && !m_rollBuffer->resize(m_rollStep))
    return LogErrorLoc(kTransformNoMemory, "", kModule, __LINE__);
  // Set only after both buffers have their memory, so a failed resize leaves it null and getImage
  // refuses to run.
  m_windowData = m_window->data();

  // The turn maps the centre of the output onto the centre of the input.
  m_outCenterX = outW / 2.0;
  m_outCenterY = outH / 2.0;
  m_inCenterX = w / 2.0;
  m_inCenterY = h / 2.0;
  return 0;
}

// Frees the window and leaves m_windowData null, so a later getImage outside bypass is refused. An
// output height changed since postInit is put back to the settled one.
int TsmallAngleRotate::postTerm() {
  if (!m_bypass && m_savedOutHeight > 0 && m_outMap.m_height != m_savedOutHeight) m_outMap.height(m_savedOutHeight);
  delete m_window;
  m_window = nullptr;
  m_windowData = nullptr;
  delete m_rollBuffer;
  m_rollBuffer = nullptr;
  m_windowLoaded = 0;
  return 0;
}

// Asks the input repeatedly, since one call may deliver less than requested: 172 rows may come as
// 128 and then 44. The end of the input is no error but gives 0 with *got below `count`. After an
// error *got still tells how many rows arrived before it.
int TsmallAngleRotate::pullLines(Tbuffer* buffer, int count, int* got) {
  *got = 0;
  const std::size_t row = static_cast<std::size_t>(m_inBytesPerRow);
  while (*got < count) {
    int n = count - *got;
    if (*got == 0) {
      const int r = m_input->getImage(&n, buffer);
      if (r != 0) return r;
    } else {
      // The rest goes behind the lines already there.
      Tbuffer rest(&m_inMap, count - *got, buffer->data() + row * static_cast<std::size_t>(*got));
      rest.m_bytesPerRow = m_inBytesPerRow;
      const int r = m_input->getImage(&n, &rest);
      if (r != 0) return r;
    }
    if (n <= 0) break;
    *got += std::min(n, count - *got);
  }
  return 0;
}

// m_produced is the number of the next output line and lasts across calls. Past the last line
// *lines becomes 0 and the result is 0.
int TsmallAngleRotate::getImage(int* lines, Tbuffer* out) {
  if (!lines || *lines < 0 || !m_input) return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);
  if (m_bypass) return Transform::getImage(lines, out);
  if (!out || !out->data() || !m_windowData) return LogErrorLoc(kTransformBadArgument, "", kModule, __LINE__);
  if (CoGetValue(CM_CANCEL_STATE) != 0) return kTransformCancelled;
  if (!m_windowLoaded) {
    int got = 0;
    const int r = pullLines(m_window, m_windowHeight, &got);
    if (r != 0) {
      *lines = 0;
      return r;
    }
    // Rows the input could not give stay white.
    m_windowLoaded = 1;
    m_firstLine = 0;
  }
  const int slot = MarkBeginTask("", "Rotation");
  const int want = std::min(*lines, out->lines());
  const int outW = m_outMap.m_width;
  const std::size_t stride = strideOf(out, m_outMap.m_bytesPerRow);
  int produced = 0;
  // m_rollError is looked at only between lines, so the line in which it arose is finished and
  // counted in *lines, and the code is returned with it. Later calls give the code and no lines.
  while (produced < want && m_produced < m_savedOutHeight && m_rollError == 0) {
    auto* row = reinterpret_cast<unsigned short*>(out->data() + stride * static_cast<std::size_t>(produced));
    const double dy = m_produced - m_outCenterY;
    for (int x = 0; x < outW; ++x) {
      const double dx = x - m_outCenterX;
      const double sx = dx * m_cos + dy * m_sin + m_inCenterX;
      const double sy = dy * m_cos - dx * m_sin + m_inCenterY;
      if (m_colour)
        MapColor(sx, sy, row + 3 * static_cast<std::size_t>(x));
      else
        MapGray(sx, sy, row + x);
    }
    ++m_produced;
    ++produced;
  }
  if (slot >= 0) LogEndTask(slot, "FileAccess", "Rotation");
  m_lineCount += produced;
  *lines = produced;
  if (m_rollError != 0) return LogErrorLoc(m_rollError, "", kModule, __LINE__);
  return 0;
}

// Gives input row iy with row iy + 1 directly behind it, hence the limit of m_windowHeight - 2.
// The result is null when the row has already left at the top or cannot be reached by rolling. The
// pointer holds only until the next roll, which moves the rows.
const unsigned short* TsmallAngleRotate::windowRow(int iy) {
  const int inWindow = iy - m_firstLine;
  if (inWindow >= 0 && inWindow <= m_windowHeight - 2)
    return reinterpret_cast<const unsigned short*>(m_windowData + static_cast<std::size_t>(m_inBytesPerRow) * inWindow);
  // A roll starts only when iy is at least m_windowHeight - 1 rows down and moves by at most
  // m_rollStep. At least m_slopeLines + 1 rows thus remain above iy, 172 - 1 - 19 = 152 in the
  // example, for the pixels of the same line that lie higher.
  while (iy > m_firstLine + m_windowHeight - 2 && m_rollError == 0) {
    const int before = m_firstLine;
    const int r = RollBuffer();
    // Only positive codes are kept; the -1 of an input that ended early means white rows, not a
    // failure.
    if (r > 0) m_rollError = r;
    // No movement means a step of 0 or that the last input row is in; without this test the loop
    // would not end.
    if (m_firstLine == before) break;
  }
  const int r = iy - m_firstLine;
  if (r < 0 || r + 1 >= m_windowHeight) return nullptr;
  return reinterpret_cast<const unsigned short*>(m_windowData + static_cast<std::size_t>(m_inBytesPerRow) * r);
}

void TsmallAngleRotate::MapGray(double sx, double sy, unsigned short* out) {
  // Converting a double outside the range of int is undefined, so such a value becomes -1 and is
  // painted white by the test below.
  const int ix = inIntRange(sx) ? static_cast<int>(sx) : -1;
  const int iy = inIntRange(sy) ? static_cast<int>(sy) : -1;
  // Column ix + 1 and row iy + 1 are read too, so with a width of 1000 the last usable ix is 998.
  if (ix < 0 || ix > m_inWidth - 2 || iy < 0 || iy > m_inHeight - 2) {
    *out = 65535;
    return;
  }
  const unsigned short* top = windowRow(iy);
  if (!top) {
    *out = 65535;
    return;
  }
  const unsigned short* bottom =
      reinterpret_cast<const unsigned short*>(reinterpret_cast<const unsigned char*>(top) + m_inBytesPerRow);
  const double fx = sx - ix;
  const double fy = sy - iy;
  *out = toSample(lerp2(top[ix], top[ix + 1], bottom[ix], bottom[ix + 1], fx, fy));
}

void TsmallAngleRotate::MapColor(double sx, double sy, unsigned short* out) {
  const int ix = inIntRange(sx) ? static_cast<int>(sx) : -1;
  const int iy = inIntRange(sy) ? static_cast<int>(sy) : -1;
  if (ix < 0 || ix > m_inWidth - 2 || iy < 0 || iy > m_inHeight - 2) {
    out[0] = out[1] = out[2] = 65535;
    return;
  }
  const unsigned short* top = windowRow(iy);
  if (!top) {
    out[0] = out[1] = out[2] = 65535;
    return;
  }
  const unsigned short* bottom =
      reinterpret_cast<const unsigned short*>(reinterpret_cast<const unsigned char*>(top) + m_inBytesPerRow);
  const double fx = sx - ix;
  const double fy = sy - iy;
  // Samples of a pixel lie side by side, so the right-hand neighbour starts three further on.
  const std::size_t p = 3 * static_cast<std::size_t>(ix);
  // All twelve samples are read before the first write: the output line may
  // not lie in the window, but the compiler cannot know that.
  double s00[3], s10[3], s01[3], s11[3];
  for (int c = 0; c < 3; ++c) {
    s00[c] = top[p + c];
    s10[c] = top[p + 3 + c];
    s01[c] = bottom[p + c];
    s11[c] = bottom[p + 3 + c];
  }
  unsigned short v[3];
  for (int c = 0; c < 3; ++c) v[c] = toSample(lerp2(s00[c], s10[c], s01[c], s11[c], fx, fy));
  out[0] = v[0];
  out[1] = v[1];
  out[2] = v[2];
}

// Slides the kept rows to the top of the window and fills the tail from the input. Gives 0, also
// when there is nothing left to roll, the input's own code when a pull fails, or -1 when the input
// ended early.
int TsmallAngleRotate::RollBuffer() {
  if (!m_windowData || m_rollStep <= 0) return 0;
  // The last roll is cut to the rows left: with 1000 rows and a window of 172, 43 rolls of 19
  // bring the first line to 817, and 1000 - 989 leaves 11.
  const int n = std::min(m_rollStep, m_inHeight - (m_firstLine + m_windowHeight));
  if (n <= 0) return 0;
  const std::size_t row = static_cast<std::size_t>(m_inBytesPerRow);
  // memmove, because source and target overlap when more rows are kept than dropped.
  std::memmove(m_windowData, m_windowData + row * n, row * static_cast<std::size_t>(m_windowHeight - n));
  int got = 0;
  const int r = pullLines(m_rollBuffer, n, &got);
  unsigned char* tail = m_windowData + row * static_cast<std::size_t>(m_windowHeight - n);
  if (got > 0) std::memcpy(tail, m_rollBuffer->data(), row * static_cast<std::size_t>(got));
  // Rows the input did not give are white, never stale copies.
  if (got < n) std::memset(tail + row * got, 0xFF, row * static_cast<std::size_t>(n - got));
  // Advances by n even after a short or failed pull, so that row numbers keep matching places in
  // the window; the missing rows are white by now.
  m_firstLine += n;
  if (r != 0) return r;
  return got < n ? -1 : 0;
}

// The mapping of getImage for a single output pixel, so the two must be changed together. The
// window is not touched, and either result pointer may be null.
void TsmallAngleRotate::Reflect(int x, int y, double* sx, double* sy) {
  const double dx = x - m_outCenterX;
  const double dy = y - m_outCenterY;
  if (sx) *sx = dx * m_cos + dy * m_sin + m_inCenterX;
  if (sy) *sy = dy * m_cos - dx * m_sin + m_inCenterY;
}

// Adds the weighted sample at input (x, y) to the values behind r, g and b; grey gives its one
// sample to all three. A pixel outside the image or no longer in the window adds nothing. Products
// are truncated one by one: four times 0.25 of 1001 adds 1000. The sums are 16 bits wide and not
// clamped, so the weights of one pixel must not exceed 1 in total.
void TsmallAngleRotate::SourceValue(int x, int y, double weight, unsigned short* r, unsigned short* g,
                                    unsigned short* b) {
  if (!m_windowData || x < 0 || x >= m_inWidth || y < 0 || y >= m_inHeight) return;
  // Only row y itself is read, so the last row of the window is usable here, unlike in windowRow.
  // Rolling here also takes the rows dropped at the top away from getImage.
  while (y > m_firstLine + m_windowHeight - 1 && m_rollError == 0) {
    const int before = m_firstLine;
    const int rr = RollBuffer();
    if (rr > 0) m_rollError = rr;
    if (m_firstLine == before) break;
  }
  const int row = y - m_firstLine;
  if (row < 0 || row >= m_windowHeight) return;
  const auto* line =
      reinterpret_cast<const unsigned short*>(m_windowData + static_cast<std::size_t>(m_inBytesPerRow) * row);
  const int samples = m_colour ? 3 : 1;
  const unsigned short* px = line + static_cast<std::size_t>(x) * samples;
  const unsigned short sr = px[0];
  const unsigned short sg = m_colour ? px[1] : px[0];
  const unsigned short sb = m_colour ? px[2] : px[0];
  if (r) *r = static_cast<unsigned short>(*r + static_cast<int>(std::trunc(weight * sr)));
  if (g) *g = static_cast<unsigned short>(*g + static_cast<int>(std::trunc(weight * sg)));
  if (b) *b = static_cast<unsigned short>(*b + static_cast<int>(std::trunc(weight * sb)));
}
