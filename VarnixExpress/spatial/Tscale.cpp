#include "VarnixExpress/spatial/Tscale.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "VarnixExpress/foundation/EngineLog.h"

namespace {

constexpr char kModule[] = "Tscale";
constexpr int kTooSmall = 42;

// The largest power of two not above f (at least 1), with its log2.
void powerOfTwoBelow(int f, std::int16_t* factor, std::int16_t* shift) {
  int v = 1, s = 0;
  while (v * 2 <= f && s < 14) {
    v *= 2;
    ++s;
  }
  *factor = static_cast<std::int16_t>(v);
  *shift = static_cast<std::int16_t>(s);
}

}  // namespace

Tscale::Tscale(cCollaborationDictionary* dict, TscaleBCX* horizontal, TscaleBCY* vertical)
    : TransformSW(dict),
      m_horizontal(horizontal),
      m_vertical(vertical),
      m_task(IM_TASK_RENDER),
      m_cropOn(0),
      m_targetWidth(0),
      m_targetHeight(0),
      m_sizeOn(0),
      m_targetRes(0),
      m_resOn(0),
      m_allowEnlarge(0),
      m_allowBox(1),
      m_fourthFlag(0),
      m_fx(1),
      m_fy(1),
      m_shiftX(0),
      m_shiftY(0),
      m_lineBuffer(nullptr),
      m_columns(nullptr),
      m_delivered(0),
      m_consumed(0),
      m_resLevel(FullRes),
      m_drained(0) {
  WhoAmI("Tscale");
}

Tscale::~Tscale() { freeWork(); }

void Tscale::freeWork() {
  delete m_lineBuffer;
  delete[] m_columns;
  m_lineBuffer = nullptr;
  m_columns = nullptr;
}

int Tscale::setDefaults(IM_PIPELINE_TASK task) {
  m_cropOn = 0;
  m_sizeOn = 0;
  m_resOn = 0;
  m_squareRes = 0;
  m_fourthFlag = 0;
  m_task = task;
  if (m_horizontal) m_horizontal->Reset();
  if (m_vertical) m_vertical->Reset();
  return 0;
}

int Tscale::init() {
  StartProfileSegment(m_profileCookie);
  m_useCount = 0;
  const int r = initBody();
  if (r != 0) {
    char text[128];
    std::snprintf(text, sizeof text, "InitError  %-25s %d", m_name, r);
    LogErrorLoc(r, text, kModule, 105);
  }
  EndProfileSegment(m_profileCookie);
  WriteLogFmt("Pipelines", 3, "Init %c%-25s w %d   h %d   rx %d   ry %d %c%c%c%c", m_bypass ? ' ' : '*', m_name,
              m_outMap.m_width, m_outMap.m_height, m_outMap.m_xRes, m_outMap.m_yRes, m_cropOn ? 'B' : ' ',
              m_sizeOn ? 'S' : ' ', m_resOn ? 'R' : ' ', m_fourthFlag ? 'P' : ' ');
  return r;
}

int Tscale::initBody() {
  m_drained = 0;
  m_delivered = 0;
  m_consumed = 0;
  m_bypass = 0;
  m_active = 0;
  m_fx = m_fy = 1;
  m_shiftX = m_shiftY = 0;
  if (!m_input) return LogErrorLoc(kTransformBadArgument, "", kModule, 117);
  const int ri = m_input->init();
  if (ri != 0) return ri;
  m_inMap = *m_input->getOutputMap();
  m_outMap = m_inMap;
  if (m_resLevel == Temp) m_resLevel = m_inMap.m_resLevel;
  m_outMap.m_resLevel = m_resLevel;

  const int W = m_inMap.m_width;
  const int H = m_inMap.m_height;
  const int inXRes = m_inMap.m_xRes;
  // A device may deliver rows and columns at different resolutions; each
  // axis then has its own factor to the target.
  const int inYRes = m_inMap.m_yRes > 0 ? m_inMap.m_yRes : inXRes;
  const bool square = inXRes <= 0 || inYRes == inXRes;
  const TrectBase input(0, 0, H, W);
  bool enlarge = m_allowEnlarge != 0;
  if (m_squareRes > 0) {
    // Only 16-bit grey or colour lines are scaled; bilevel or packed lines
    // stay as the device made them.
    const int type = m_inMap.m_type;
    const bool scalable = m_inMap.m_format == 2 && (m_inMap.m_samplesPerPixel == 1 || m_inMap.m_samplesPerPixel == 3) &&
                          type != 22 && type != 24;
    if (square || !scalable) {
      // Square pixels pass as they are, and so do the bicubic partners.
      m_target = input;
      if (m_horizontal) m_horizontal->targetWidth(W);
      if (m_vertical) {
        m_vertical->targetHeight(H);
        m_vertical->m_usePercent = 0;
      }
      m_bypass = 1;
      return 0;
    }
    // Both axes to the resolution asked, never above the finer of the two.
    m_cropOn = 0;
    m_sizeOn = 0;
    m_resOn = 1;
    m_targetRes = static_cast<std::int16_t>(std::min(m_squareRes, std::max(inXRes, inYRes)));
    enlarge = true;
  }

  if (m_cropOn && (m_crop.Width() <= 4 || m_crop.Height() <= 4)) return LogErrorLoc(kTooSmall, "", kModule, 140);
  if (m_resOn && m_targetRes < 12) return LogErrorLoc(kTooSmall, "", kModule, 146);
  if (m_sizeOn && (m_targetWidth <= 4 || m_targetHeight < 5)) return LogErrorLoc(kTooSmall, "", kModule, 153);
  // The shape of what the image shows, counted in columns: a picture is
  // fitted to that, not to the pixel counts of unequal resolutions.
  const TrectBase shape =
      square ? input : TrectBase(0, 0, static_cast<std::int32_t>(static_cast<double>(H) * inXRes / inYRes + 0.5), W);
  // Resolution mode: the target follows from the target resolution (a crop
  // rectangle, when given, decides the target instead). With a target size
  // as well, the size decides the pixels and the resolution is what the
  // output is said to have: a scaled image holds more pixels than its
  // resolution gives the original.
  const bool resMode = m_resOn && !m_cropOn;
  const bool resOnly = resMode && !m_sizeOn;
  TrectBase target = shape;
  if (m_cropOn) {
    target.FitRect(m_crop);
  } else if (m_sizeOn) {
    const TrectBase size(0, 0, m_targetHeight, m_targetWidth);
    if (m_resOn && m_task == IM_TASK_CAPTURE) {
      target = size;
    } else {
      target.FitRect(size);
      // A size given with a resolution is the image's final size (the save
      // to a file). A fit within a pixel of it in both directions differs
      // by rounding alone (the stored image's edges were rounded to whole
      // pixels one by one, where it was cut from the preview): it is the
      // size, so that a square area never comes out a column or a row short.
      if (m_resOn && std::abs(target.Width() - size.Width()) <= 1 && std::abs(target.Height() - size.Height()) <= 1)
        target = size;
    }
  } else if (m_resOn) {
    if (inXRes <= 0) return LogErrorLoc(kTransformBadArgument, "", kModule, 188);
    target.ScaleRect(static_cast<double>(m_targetRes) / inXRes);
    if (!square) {
      TrectBase rows = input;
      rows.ScaleRect(static_cast<double>(m_targetRes) / inYRes);
      target.bottom = rows.bottom;
    }
  } else {
    return LogErrorLoc(kTransformBadArgument, "", kModule, 192);
  }
  // A long, thin image fitted into a picture would round its thin side to
  // nothing: it keeps one row (or column), the thinnest picture there is.
  if ((m_cropOn || m_sizeOn) && W > 0 && H > 0) {
    if (target.Width() > 0 && target.Height() <= 0) target.bottom = target.top + 1;
    if (target.Height() > 0 && target.Width() <= 0) target.right = target.left + 1;
  }
  int tw = target.Width();
  int th = target.Height();
  bool identity = false;
  if (!enlarge && tw >= shape.Width() && th >= shape.Height()) {
    // Nothing to reduce: the image as it is, its pixels made square.
    target = shape;
    tw = shape.Width();
    th = shape.Height();
    identity = true;
  }
  if (tw <= 0 || th <= 0) return LogErrorLoc(kTransformCancelled, "", kModule, 211);
  m_target = target;

  if (m_outMap.m_scaled) {
    if (resMode && inXRes > 0) m_outMap.m_scale *= static_cast<double>(m_targetRes) / inXRes;
    else if (H > 0) m_outMap.m_scale *= static_cast<double>(th) / H;
  }

  if (m_horizontal) m_horizontal->targetWidth(tw);
  if (m_vertical) {
    m_vertical->targetHeight(th);
    m_vertical->m_usePercent = 0;
    // A target size is the output's size in both directions: the vertical
    // stage reaches it however small the change, as the horizontal one
    // does (its one-point test would keep the input's height, so a square
    // target could come out a row short or long).
    m_vertical->minimumChangeTest(!m_sizeOn);
  }
  if (resMode && !identity) {
    if (m_horizontal) m_horizontal->targetXResolution(m_targetRes);
    if (m_vertical) m_vertical->targetYResolution(m_targetRes);
  }

  int fxRaw, fyRaw;
  if (resOnly) {
    fxRaw = inXRes / m_targetRes;
    fyRaw = inYRes / m_targetRes;
  } else {
    fxRaw = W / tw;
    fyRaw = H / th;
  }
  powerOfTwoBelow(fxRaw, &m_fx, &m_shiftX);
  powerOfTwoBelow(fyRaw, &m_fy, &m_shiftY);

  // Box averaging works on 16-bit grey or RGB lines only.
  const bool boxable = m_inMap.m_format == 2 && (m_inMap.m_samplesPerPixel == 1 || m_inMap.m_samplesPerPixel == 3);
  if ((m_fx < 2 && m_fy < 2) || !m_allowBox || !boxable) {
    m_fx = m_fy = 1;
    m_shiftX = m_shiftY = 0;
    m_bypass = 1;
    return 0;
  }
  if (resOnly && inXRes % m_targetRes == 0 && inYRes % m_targetRes == 0 && m_fx == inXRes / m_targetRes &&
      m_fy == inYRes / m_targetRes) {
    m_outMap.m_xRes = m_targetRes;
    m_outMap.m_yRes = m_targetRes;
    m_outMap.width(tw);
    m_outMap.height(th);
  } else {
    m_outMap.m_xRes = m_inMap.m_xRes / m_fx;
    m_outMap.m_yRes = m_inMap.m_yRes / m_fy;
    m_outMap.width(std::max(W / m_fx, 5));
    m_outMap.height(std::max(H / m_fy, 5));
    if (W / m_fx <= 4) m_outMap.width(5);
    if (H / m_fy <= 4) m_outMap.height(5);
  }
  freeWork();
  m_lineBuffer = new (std::nothrow) Tbuffer(&m_inMap);
  const std::size_t columns = static_cast<std::size_t>(W) * m_inMap.m_samplesPerPixel;
  m_columns = new (std::nothrow) std::uint32_t[columns > 0 ? columns : 1];
  if (!m_lineBuffer || !m_columns || !m_lineBuffer->resize(m_fy)) {
    freeWork();
    return LogErrorLoc(kTransformNoMemory, "", kModule, 351);
  }
  m_active = 1;
  return 0;
}

int Tscale::getImage(int* lines, Tbuffer* out) {
  if (m_bypass) return Transform::getImage(lines, out);
  if (!lines || *lines < 0 || !out) return LogErrorLoc(kTransformBadArgument, "", kModule, 362);
  if (!m_lineBuffer || !m_columns) return LogErrorLoc(kTransformBadArgument, "", kModule, 363);
  const int want = std::min({*lines, out->lines(), m_outMap.m_height - m_delivered});
  if (want <= 0 || m_drained) {
    *lines = 0;
    return 0;
  }
  const int W = m_inMap.m_width;
  const int spp = m_inMap.m_samplesPerPixel;
  const int outW = m_outMap.m_width;
  const std::size_t columns = static_cast<std::size_t>(W) * spp;
  int produced = 0;
  for (; produced < want; ++produced) {
    std::fill(m_columns, m_columns + columns, 0u);
    int got = 0;
    while (got < m_fy) {
      int n = m_fy - got;
      const int r = Transform::getImage(&n, m_lineBuffer);
      if (r != 0) return r;
      if (n <= 0) {
        m_drained = 1;
        break;
      }
      for (int i = 0; i < n; ++i) {
        const unsigned short* s = reinterpret_cast<const unsigned short*>(
            m_lineBuffer->data() + static_cast<std::size_t>(i) * m_lineBuffer->bytesPerRow());
        for (std::size_t k = 0; k < columns; ++k) m_columns[k] += s[k];
      }
      got += n;
      m_consumed += n;
    }
    if (got == 0) break;
    // Vertical average: a shift for a full group; the lines a short input
    // left are averaged by their count.
    if (got == m_fy) {
      for (std::size_t k = 0; k < columns; ++k) m_columns[k] >>= m_shiftY;
    } else {
      for (std::size_t k = 0; k < columns; ++k) m_columns[k] /= static_cast<std::uint32_t>(got);
    }
    unsigned short* o = reinterpret_cast<unsigned short*>(out->data() + static_cast<std::size_t>(produced) * out->bytesPerRow());
    for (int x = 0; x < outW; ++x) {
      const int first = x * m_fx;
      const int last = std::min(first + m_fx, W);
      for (int c = 0; c < spp; ++c) {
        std::uint64_t sum = 0;
        for (int k = first; k < last; ++k) sum += m_columns[static_cast<std::size_t>(k) * spp + c];
        unsigned short v;
        if (last - first == m_fx) v = static_cast<unsigned short>(sum >> m_shiftX);
        else if (last > first) v = static_cast<unsigned short>(sum / static_cast<std::uint64_t>(last - first));
        else v = 65535;  // beyond the source: white
        o[static_cast<std::size_t>(x) * spp + c] = v;
      }
    }
    ++m_delivered;
    if (m_drained) {
      ++produced;
      break;
    }
  }
  if (m_delivered >= m_outMap.m_height && !m_drained) {
    // The rest of the input is read and dropped.
    for (;;) {
      int n = m_fy;
      const int r = Transform::getImage(&n, m_lineBuffer);
      if (r != 0) return r;
      if (n <= 0) break;
      m_consumed += n;
    }
    m_drained = 1;
  }
  *lines = produced;
  return 0;
}

int Tscale::preTerm() {
  freeWork();
  return 0;
}

int Tscale::postTerm() {
  if (m_active && m_fy > 0) m_outMap.height(m_inMap.m_height / m_fy);
  m_resLevel = Temp;
  return 0;
}
