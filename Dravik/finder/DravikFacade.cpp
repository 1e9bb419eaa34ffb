/*
 * Turns 16-bit scan strips into a small 8-bit colour image and hands it to the finder. Strip lines
 * pass through a rolling band of 100 lines, each full band is converted in a scratch buffer, and
 * the result is appended to an image sized from the announced height. The analysis step flushes
 * the last partial band, writes the height really held back to the table, rescales, blanks the
 * exclusion areas and starts the finder. The classes share sizes and resolutions through numbered
 * table slots, so the order in which slots are written and read matters throughout.
 */
#include "Dravik/finder/DravikFacade.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Dravik/config/AnalysisLog.h"
#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/finder/AutoFind.h"
#include "Dravik/toolkit/DebugImage.h"
#include "Dravik/toolkit/ExclusionAreas.h"
#include "Dravik/toolkit/ImageUtils.h"
#include "VarnixExpress/foundation/EngineLog.h"

namespace S = AnalysisSlot;

// The mutex is created on the first call, which avoids any dependence on static initialisation
// order. It is recursive, so a thread that already holds it can lock it again.
std::recursive_mutex& AnalysisTableLock() {
  static std::recursive_mutex lock;
  return lock;
}

// ---- RollingBuffer ----------------------------------------------------------

RollingBuffer::RollingBuffer(int, std::size_t lineBytes, int extra) : m_lineBytes(lineBytes) {
  // With a line size of 0 or a negative extra no storage is made, Valid() stays false and the band
  // never fills. Init passes an extra of 3, giving room for 103 lines, of which the first 100 are
  // used.
  if (lineBytes > 0 && extra >= 0)
    m_storage = MakeAnalysisBuffer<unsigned char>(lineBytes * static_cast<std::size_t>(extra + kBandLines));
}

// Borrows the strip, so the memory must stay alive until its lines have been copied out. The
// band's own fill is left alone: lines left over from the previous strip stay there and this strip
// continues after them.
void RollingBuffer::FillBuffer(const unsigned char* strip, int lines) {
  m_strip = strip;
  m_stripLines = strip != nullptr ? std::max(lines, 0) : 0;
  m_stripRead = 0;
}

// Meant to be called in a loop with GetBuffer. A strip of 250 lines on an empty band gives true,
// true, then false with 50 lines waiting. Without GetBuffer in between, a full band would keep
// answering true and the loop would not end.
bool RollingBuffer::BufferReadyToProcess() {
  if (!m_storage) return false;
  // Bounded both by the free part of the band and by the unread part of the strip; 0 when either
  // is used up.
  const int take = std::min(kBandLines - m_bandLines, m_stripLines - m_stripRead);
  if (take > 0) {
    std::memcpy(m_storage.get() + static_cast<std::size_t>(m_bandLines) * m_lineBytes,
                m_strip + static_cast<std::size_t>(m_stripRead) * m_lineBytes,
                static_cast<std::size_t>(take) * m_lineBytes);
    m_bandLines += take;
    m_stripRead += take;
  }
  return m_bandLines == kBandLines;
}

void RollingBuffer::GetBuffer(unsigned char** data, int* lines) {
  *data = m_storage.get();
  *lines = m_storage ? m_bandLines : 0;
  // Only the count is reset. The bytes stay readable until the next BufferReadyToProcess copies
  // over them, so the caller must finish with the band before that.
  m_bandLines = 0;
}

// ---- SegScaleImage ----------------------------------------------------------

void SegScaleImage::Init() {
  // Runs twice per scan: first with the announced height, to size the buffers, and again once the
  // real height is known. Each run also restarts the row counter of ScaleBuffer.
  const std::int32_t resolution = CoGetValue(S::resolution);
  m_width = CoGetValue(S::width);
  m_height = CoGetValue(S::height);
  m_usable = resolution > 0 && m_width > 0 && m_height > 0;
  // Lowers the target to the scan's own resolution, so the image is never enlarged. A 50 dpi scan
  // is analysed at 50, not 75, with a scale of 1.
  if (resolution > 0 && resolution < CoGetValue(S::analysisResolution)) CoPutValue(S::analysisResolution, resolution);
  // Without a resolution there is no scale to divide by: the image keeps
  // its size.
  m_scale =
      resolution > 0 ? static_cast<float>(CoGetValue(S::analysisResolution)) / static_cast<float>(resolution) : 1.0f;
  // Reached when the analysis resolution slot is zero or negative. The scale of 1 keeps 1 / scale
  // finite, while the cleared flag makes ScaleImage return null.
  if (!(m_scale > 0.0f)) m_scale = 1.0f, m_usable = false;
  m_rowBytes = std::max(m_width, 0) * 3;
  // The size is cut down, not rounded: 5100 pixels at 600 dpi, scaled by 0.125 to 75 dpi, make
  // 637.5 and so 637 columns.
  m_scaledWidth = static_cast<std::int32_t>(std::max(m_width, 0) * m_scale);
  m_scaledHeight = static_cast<std::int32_t>(std::max(m_height, 0) * m_scale);
  CoPutValue(S::analysisWidth, m_scaledWidth);
  CoPutValue(S::analysisHeight, m_scaledHeight);
  // The slot takes an integer, so the scale is stored in thousandths: 0.125 becomes 125.
  CoPutValue(S::analysisScale, static_cast<std::int32_t>(m_scale * 1000));
  m_rowCounter = 0.0;
}

// Each output pixel is the mean of the source rectangle it covers, with partly covered border
// pixels weighted by their share. The rectangle splits into a column span and a row span, so the
// weights are worked out once per column and once per row instead of once per pixel.
AnalysisBuffer<unsigned char> SegScaleImage::ScaleImage(const unsigned char* image) const {
  if (image == nullptr || !m_usable || m_scaledWidth <= 0 || m_scaledHeight <= 0) return {};
  AnalysisBuffer<unsigned char> out =
      MakeAnalysisBuffer<unsigned char>(static_cast<std::size_t>(m_scaledWidth) * m_scaledHeight * 3);
  if (!out) return out;
  // Source pixels per output pixel, taken from the table in double precision and not from the
  // float scale, so that 600 to 75 gives exactly 8. The slots must still hold what Init saw,
  // because the output size comes from there.
  const double f = static_cast<double>(CoGetValue(S::resolution)) / CoGetValue(S::analysisResolution);
  const double area = f * f;
  // Source spans of each output column: first pixel and per-pixel cover.
  struct Span {
    int first;
    std::vector<double> cover;
  };
  // With 200 dpi to 75, f is 2.667. Output 0 covers source 0 to 2 with weights 1, 1 and 0.667;
  // output 1 starts at 2.667 and covers source 2 to 5 with 0.333, 1, 1 and 0.333. Both add up to
  // f.
  auto spans = [f](int outCount, int srcCount) {
    std::vector<Span> s(static_cast<std::size_t>(outCount));
    for (int o = 0; o < outCount; ++o) {
      const double a = f * o, b = f * o + f;
      const int first = std::max(static_cast<int>(std::floor(a)), 0);
      // Taking 1 from the ceiling leaves out a pixel that merely begins where the span ends; the
      // minimum keeps the index inside the source.
      const int last = std::min(static_cast<int>(std::ceil(b)) - 1, srcCount - 1);
      s[static_cast<std::size_t>(o)].first = first;
      for (int i = first; i <= last; ++i) {
        const double c = std::min<double>(b, i + 1) - std::max<double>(a, i);
        // An entry is stored even when its cover is 0, since entry k must belong to source pixel
        // first + k.
        s[static_cast<std::size_t>(o)].cover.push_back(c > 0 ? c : 0.0);
      }
    }
    return s;
  };
  const std::vector<Span> columns = spans(m_scaledWidth, m_width), rows = spans(m_scaledHeight, m_height);
  // A whole scale factor (600 to 75 dpi, say) covers every source pixel
  // wholly or not at all: then every product and sum below is a whole
  // number the doubles hold exactly, and whole-number sums give the very
  // same bytes, faster.
  auto wholly = [](const std::vector<Span>& s) {
    return std::all_of(s.begin(), s.end(), [](const Span& span) {
      return std::all_of(span.cover.begin(), span.cover.end(), [](double c) { return c == 1.0; });
    });
  };
  if (wholly(columns) && wholly(rows)) {
    // The byte of every sum a pixel can have, worked out once when there
    // are few of them (a 600-dpi scan's have at most 255 × 64).
    auto widest = [](const std::vector<Span>& s) {
      std::size_t n = 0;
      for (const Span& span : s) n = std::max(n, span.cover.size());
      return n;
    };
    auto byteOf = [area](std::uint64_t sum) {
      // The cast truncates, so the small addition keeps a quotient that lands just under a whole
      // number from losing a full step. Fractions are still cut: a sum of 1000 over an area of 64
      // is 15.625 and gives 15.
      return static_cast<unsigned char>(std::clamp(static_cast<double>(sum) / area + 1e-6, 0.0, 255.0));
    };
    // For a factor of 8 this is 255 × 8 × 8 = 16320, so the table gets 16321 entries. From 2^20
    // upwards the table stays empty and byteOf is called for each sample.
    const std::uint64_t largest = 255u * static_cast<std::uint64_t>(widest(columns)) * widest(rows);
    std::vector<unsigned char> bytes;
    if (largest < (1u << 20)) {
      bytes.resize(static_cast<std::size_t>(largest) + 1);
      for (std::size_t v = 0; v < bytes.size(); ++v) bytes[v] = byteOf(v);
    }
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(m_scaledWidth) * 3);
    for (int y = 0; y < m_scaledHeight; ++y) {
      // The sums belong to one output row and must start from zero for each.
      std::fill(sums.begin(), sums.end(), 0);
      const Span& rs = rows[static_cast<std::size_t>(y)];
      for (std::size_t j = 0; j < rs.cover.size(); ++j) {
        const unsigned char* src = image + static_cast<std::size_t>(rs.first + static_cast<int>(j)) * m_rowBytes;
        for (int x = 0; x < m_scaledWidth; ++x) {
          const Span& cs = columns[static_cast<std::size_t>(x)];
          const unsigned char* p = src + static_cast<std::size_t>(cs.first) * 3;
          std::uint64_t r = 0, g = 0, b = 0;
          for (std::size_t i = 0; i < cs.cover.size(); ++i, p += 3) {
            r += p[0];
            g += p[1];
            b += p[2];
          }
          std::uint64_t* a = &sums[static_cast<std::size_t>(x) * 3];
          a[0] += r;
          a[1] += g;
          a[2] += b;
        }
      }
      unsigned char* dst = out.get() + static_cast<std::size_t>(y) * m_scaledWidth * 3;
      for (std::size_t k = 0; k < sums.size(); ++k)
        dst[k] = bytes.empty() ? byteOf(sums[k]) : bytes[static_cast<std::size_t>(sums[k])];
    }
    return out;
  }
  // General path for fractional factors: the same walk as above, but with weights. A source pixel
  // counts with its column cover times its row cover, and dividing by f × f turns the weighted sum
  // into a mean.
  std::vector<double> acc(static_cast<std::size_t>(m_scaledWidth) * 3);
  for (int y = 0; y < m_scaledHeight; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0);
    const Span& rs = rows[static_cast<std::size_t>(y)];
    for (std::size_t j = 0; j < rs.cover.size(); ++j) {
      const unsigned char* src = image + static_cast<std::size_t>(rs.first + static_cast<int>(j)) * m_rowBytes;
      const double cy = rs.cover[j];
      for (int x = 0; x < m_scaledWidth; ++x) {
        const Span& cs = columns[static_cast<std::size_t>(x)];
        double r = 0, g = 0, b = 0;
        for (std::size_t i = 0; i < cs.cover.size(); ++i) {
          const unsigned char* p = src + static_cast<std::size_t>(cs.first + static_cast<int>(i)) * 3;
          r += cs.cover[i] * p[0];
          g += cs.cover[i] * p[1];
          b += cs.cover[i] * p[2];
        }
        double* a = &acc[static_cast<std::size_t>(x) * 3];
        a[0] += cy * r;
        a[1] += cy * g;
        a[2] += cy * b;
      }
    }
    unsigned char* dst = out.get() + static_cast<std::size_t>(y) * m_scaledWidth * 3;
    for (std::size_t k = 0; k < acc.size(); ++k)
      dst[k] = static_cast<unsigned char>(std::clamp(acc[k] / area + 1e-6, 0.0, 255.0));
  }
  return out;
}

// Picks source lines and pixels without averaging. At a step of 2.667 the counter reaches 3 on
// line index 2, keeps 0.333 and next passes the step on index 5. The row counter is a member, so
// the spacing carries on from band to band; the column counter starts afresh on each line.
int SegScaleImage::ScaleBuffer(unsigned char* dst, const unsigned char* src, int* linesOut, int lines, int room) {
  int kept = 0;
  if (dst == nullptr || src == nullptr || lines <= 0 || m_scale <= 0.0f || m_scaledWidth <= 0) {
    if (linesOut) *linesOut = 0;
    return 0;
  }
  // Init caps the scale at 1, so the step is at least 1 and one input line yields at most one
  // output line.
  const double step = 1.0 / m_scale;
  for (int y = 0; y < lines && kept < room; ++y) {
    m_rowCounter += 1.0;
    if (m_rowCounter < step) continue;
    m_rowCounter -= step;
    const unsigned char* in = src + static_cast<std::size_t>(y) * m_rowBytes;
    unsigned char* out = dst + static_cast<std::size_t>(kept) * m_scaledWidth * 3;
    double column = 0.0;
    int x = 0;
    for (int i = 0; i < m_width && x < m_scaledWidth; ++i) {
      column += 1.0;
      if (column < step) continue;
      column -= step;
      std::memcpy(out + static_cast<std::size_t>(x) * 3, in + static_cast<std::size_t>(i) * 3, 3);
      ++x;
    }
    // If rounding leaves the row short, the last source pixel fills the next place.
    if (x < m_scaledWidth && m_width > 0) {
      std::memcpy(out + static_cast<std::size_t>(x) * 3, in + static_cast<std::size_t>(m_width - 1) * 3, 3);
      ++x;
    }
    // Any remaining places repeat the pixel before them. At least one pixel has been written by
    // now, because a positive scaled width implies a positive source width, so x - 1 is a valid
    // index.
    for (; x < m_scaledWidth; ++x) std::memcpy(out + static_cast<std::size_t>(x) * 3, out + (x - 1) * 3, 3);
    ++kept;
  }
  if (linesOut) *linesOut = kept;
  return kept;
}

// ---- DravikImpl -------------------------------------------------------------

DravikImpl::DravikImpl()
    : m_finder(std::make_unique<CAutoFind>()),
      m_exclusions(std::make_unique<CExclusionAreas>()),
      m_scaler(std::make_unique<SegScaleImage>()) {
  CoPutValue(S::logEnabled, static_cast<std::int32_t>(GetRegistryDWord("analysis")));
  SetLogfile("_AnalysisLog.txt");
  // A number other than 0 selects numbered log and bitmap names, unless the log style is 2.
  m_logNumber = static_cast<std::int32_t>(GetRegistryDWord("LogNumber"));
}

// Defined here and not in the header, where the finder and the exclusion areas are only forward
// declared; unique_ptr needs the complete types to delete them.
DravikImpl::~DravikImpl() = default;

void DravikImpl::InitLogging() {
  if (CoGetValue(S::logStyle) == 2) {
    SetLogfile("_QuobelLog.txt");
    EnableWriteMaps(1);
  } else {
    SetLogfile("_AnalysisLog.txt");
  }
  ClearLog();
}

// The value is stored at pointer width because some slots, such as the exclusion area list, hold
// addresses. GetParameter returns 32 bits only and cannot give such a pointer back.
void DravikImpl::SetParameter(long slot, std::intptr_t value) {
  CoPutPtr(static_cast<int>(slot), static_cast<long long>(value));
  // Must follow the store, since InitLogging reads the style from the table.
  if (slot == S::logStyle) InitLogging();
}

std::int32_t DravikImpl::GetParameter(long slot) const { return CoGetValue(static_cast<int>(slot)); }

void DravikImpl::LogParameterBlock() {
  auto text = [](int slot) {
    // A null pointer must not reach a %s format, so a missing text is logged as an empty one.
    const char* t = CoGetText(slot);
    return t != nullptr ? t : "";
  };
  WriteLogX("");
  WriteLogFmtX(">S  %d  %s", CoGetValue(S::scannerLidColor), text(S::modelString));
  WriteLogFmtX(">M  %d  %d  %d  %d", CoGetValue(S::photoMode), CoGetValue(S::analysisMode), 1,
               CoGetValue(S::photoNegative));
  WriteLogFmtX(">I  %d  %d  %d  %d", CoGetValue(S::width), CoGetValue(S::height), CoGetValue(S::depth),
               CoGetValue(S::resolution));
  WriteLogFmtX(">A  %d  %d  %d  %d  %d  %d  %d", CoGetValue(S::ADFScan), CoGetValue(S::adfAvailable),
               CoGetValue(S::scannerUseADF), CoGetValue(S::adfType), CoGetValue(S::pageFedFromADF),
               CoGetValue(S::scannerUseADFDuplex), CoGetValue(S::adfMaxHeight));
  WriteLogFmtX(">X  %d  %d  %s", CoGetValue(S::xpaAvailable), CoGetValue(S::scannerUseXPA), text(S::modelString2));
  // The loop uses the clamped count while the log line shows the raw one. The list itself belongs
  // to whoever set the slot and must hold at least that many entries.
  const int count = std::max(CoGetValue(S::exclusionAreaCount), 0);
  WriteLogFmtX(">EN  %d", CoGetValue(S::exclusionAreaCount));
  const auto* areas = reinterpret_cast<const SExclusionArea*>(CoGetPtr(S::exclusionAreas));
  if (areas != nullptr)
    for (int i = 0; i < count; ++i)
      WriteLogFmtX(">E  %d  %d  %d  %d  %d", static_cast<int>(areas[i].usage), areas[i].left, areas[i].top,
                   areas[i].right, areas[i].bottom);
  WriteLogX("");
}

// Runs after Init has rewritten the depth for gray scans. A gray scan therefore appears with depth
// 8 in the parameter block and with 24 here.
void DravikImpl::LogInitialDescription() {
  WriteLog("");
  WriteLog("*********************");
  const struct {
    const char* label;
    int slot;
  } items[] = {{"photoMode", S::photoMode},
               {"width", S::width},
               {"height", S::height},
               {"depth", S::depth},
               {"resolution", S::resolution},
               {"ADFScan", S::ADFScan},
               {"analysisMode", S::analysisMode},
               {"scannerUseADF", S::scannerUseADF},
               {"scannerUseADFDuplex", S::scannerUseADFDuplex},
               {"scannerUseXPA", S::scannerUseXPA},
               {"photoNegative", S::photoNegative},
               {"scannerLidColor", S::scannerLidColor}};
  for (const auto& item : items) WriteLogFmt("%s    %d", item.label, CoGetValue(item.slot));
  if (const char* dcf = CoGetText(S::dcfText)) {
    WriteDCF(0);
    WriteLogFmt("**SPF-DCF Block Start**\n%s", dcf);
    WriteLog("**SPF-DCF Block End**");
  }
  WriteLog("*********************");
  WriteLog("");
}

// Can be called again for another scan: buffers, cursors and counters all start afresh. The result
// is 1 when the finder's Init returns non-null and 0 otherwise, but the object counts as
// initialised either way. A failed image allocation is only logged, and RunAnalysis then works
// without an image.
int DravikImpl::Init() {
  // The numbered name is set before the first line is written, so the whole log of this scan goes
  // to one file.
  if (CoGetValue(S::logStyle) != 2 && m_logNumber != 0) {
    char name[64];
    std::snprintf(name, sizeof name, "_AnalysisLog%d.txt", m_logNumber);
    SetLogfile(name);
  }
  CoPutValue(S::logEnabled, static_cast<std::int32_t>(GetRegistryDWord("analysis")));
  CoPutValue(S::analysisWidth, CoGetValue(S::width));
  CoPutValue(S::analysisHeight, CoGetValue(S::height));
  WriteLogX("DravikLog");
  WriteLogFmtX(">V  %d", 100);
  WriteLogFmt("zqianlyz.dll Version -  %s", "0.0.0.0");
  WriteLog("");
  WriteLog("********************************************");
  WriteLog("***************  New Scan  *****************");
  LogParameterBlock();
  m_config.Update();

  m_width = std::max(CoGetValue(S::width), 0);
  const std::int32_t height = std::max(CoGetValue(S::height), 0);
  m_announcedHeight = height;
  // Read before the depth slot is changed below. A depth of 24 gives 3 samples and 8 gives 1;
  // ImageStrip16 refuses other counts.
  m_samples = CoGetValue(S::depth) / 8;
  // The depth slot counts 8 bits a sample although the strips carry 16, hence the factor 2. A
  // colour line of 5100 pixels takes 3 × 5100 × 2 = 30600 bytes.
  const std::size_t lineBytes = static_cast<std::size_t>(std::max(m_samples, 0)) * m_width * 2;
  m_band = std::make_unique<RollingBuffer>(height, lineBytes, 3);
  // Room for 100 lines of three 16-bit samples a pixel, 100 × 3 × 2 = 600 bytes per pixel of
  // width. Gray bands need all of it when they are widened to colour.
  m_bandScratchBytes = static_cast<std::size_t>(m_width) * 600;
  m_bandScratch = MakeAnalysisBuffer<unsigned char>(m_bandScratchBytes);
  if (!m_bandScratch) m_bandScratchBytes = 0;
  CoPutValue(S::grayConverted, 0);
  m_grayExpanded = 0;
  // From here on the table describes the scan as 24-bit colour, which is what ProcessBuffer makes
  // of it; m_samples keeps the true count for reading the strips.
  if (m_samples == 1) {
    WriteLog("Converting Gray to Color");
    m_grayExpanded = 1;
    CoPutValue(S::depth, 24);
    CoPutValue(S::grayConverted, 1);
  }
  LogInitialDescription();

  m_image.reset();
  m_imageBytes = 0;
  m_imageCursor = 0;
  // The announced height fixes the capacity. Lines that arrive beyond it are dropped, not stored.
  const std::size_t imageBytes = static_cast<std::size_t>(height) * m_width * 3;
  m_image = MakeAnalysisBuffer<unsigned char>(imageBytes);
  if (m_image)
    m_imageBytes = imageBytes;
  else
    WriteLogFmt("Memory allocation error: %s %d", __FILE__, __LINE__);

  // Set anew for each scan, because the scaler may have lowered the slot for the scan before. It
  // has to precede the scaler's Init, whose analysis size is used for the mid-analysis copy below.
  CoPutValue(S::analysisResolution, 75);
  m_scaler->Init();

  m_mid.reset();
  m_midBytes = 0;
  m_midCursor = 0;
  if (CoGetValue(S::logStyle) == 2 && GetRegistryDWord("bitmaps") != 0 && GetRegistryDWord("WriteBmp2Enable") != 0) {
    const std::size_t midBytes = static_cast<std::size_t>(std::max(CoGetValue(S::analysisHeight), 0)) *
                                 std::max(CoGetValue(S::analysisWidth), 0) * 3;
    m_mid = MakeAnalysisBuffer<unsigned char>(midBytes);
    if (m_mid)
      m_midBytes = midBytes;
    else
      WriteLogFmt("Memory allocation error: %s %d", __FILE__, __LINE__);
  }

  m_exclusions->Init();
  const int result = m_finder->Init() != nullptr ? 1 : 0;
  m_initialised = 1;
  m_totalLines = 0;
  // This is the first-strip length logged if no strip ever arrives.
  m_firstStripLines = 1;
  m_droppedLines = 0;
  return result;
}

// Copies as much as fits and logs the rest as dropped. With a capacity of 1000 and the cursor at
// 900, an append of 300 bytes copies 100 and reports 200.
void DravikImpl::AppendBounded(AnalysisBuffer<unsigned char>& to, std::size_t capacity, std::size_t& cursor,
                               const unsigned char* from, std::size_t bytes, const char* what) {
  if (!to) return;
  // The cursor never passes the capacity, so this unsigned subtraction cannot wrap.
  const std::size_t take = std::min(bytes, capacity - cursor);
  if (take > 0) std::memcpy(to.get() + cursor, from, take);
  cursor += take;
  if (take < bytes) WriteLogFmt("%s full: %zu bytes dropped", what, bytes - take);
}

void DravikImpl::ProcessBuffer(const unsigned char* data, int lines) {
  if (data == nullptr || lines <= 0 || !m_bandScratch || m_width <= 0) return;
  // The scratch buffer is sized for one band and no more.
  lines = std::min(lines, RollingBuffer::kBandLines);
  const auto* samples = reinterpret_cast<const unsigned short*>(data);
  auto* scratch16 = reinterpret_cast<unsigned short*>(m_bandScratch.get());
  if (m_grayExpanded != 0) {
    // Gray takes two steps: widen to three 16-bit samples, then reduce in the same buffer.
    // Convert16To8 must therefore work from front to back: output byte k lies at offset k and its
    // sample at 2k, so writing never overtakes reading.
    ConvertGray16ToColor48(scratch16, samples, m_width, lines);
    Convert16To8(m_bandScratch.get(), scratch16, m_width, lines);
  } else {
    Convert16To8(m_bandScratch.get(), samples, m_width, lines);
  }
  const std::size_t bytes = static_cast<std::size_t>(lines) * m_width * 3;
  if (m_image) {
    const std::size_t before = m_imageCursor;
    AppendBounded(m_image, m_imageBytes, m_imageCursor, m_bandScratch.get(), bytes, "Image buffer");
    // Capacity and appends are both whole lines, so the division is exact. With 350 lines
    // announced, the fourth band of 100 stores 50 and drops 50.
    const std::size_t stored = (m_imageCursor - before) / (static_cast<std::size_t>(m_width) * 3);
    if (stored < static_cast<std::size_t>(lines)) {
      m_droppedLines += lines - static_cast<std::int64_t>(stored);
      WriteLogFmt("ImageStrip16: %d lines beyond the announced height dropped", lines - static_cast<int>(stored));
    }
  }
  if (m_mid) {
    // The copy holds the image at the analysis size: the band goes in
    // scaled, as far as the copy has room.
    const int width = std::max(CoGetValue(S::analysisWidth), 1);
    // Free lines left in the copy. At 0 the vector stays empty, scaling is skipped and the append
    // copies nothing.
    const int room = static_cast<int>((m_midBytes - m_midCursor) / (static_cast<std::size_t>(width) * 3));
    std::vector<unsigned char> scaled(static_cast<std::size_t>(std::min(lines, std::max(room, 0))) * width * 3);
    int kept = 0;
    if (!scaled.empty()) m_scaler->ScaleBuffer(scaled.data(), m_bandScratch.get(), &kept, lines, room);
    AppendBounded(m_mid, m_midBytes, m_midCursor, scaled.data(), static_cast<std::size_t>(kept) * width * 3,
                  "Mid-analysis copy");
  }
}

// Strips may have any length; they need not match the band size. Lines that do not fill a band
// wait for the next strip or for RunAnalysis to flush them.
void DravikImpl::ImageStrip16(const unsigned short* samples, long lines) {
  if (m_initialised == 0) return;
  if (samples == nullptr || lines <= 0) {
    WriteLogFmt("ImageStrip16: strip of %ld lines ignored", lines);
    return;
  }
  if (m_samples != 1 && m_samples != 3) {
    WriteLogFmt("ImageStrip16: %d samples a pixel cannot be analysed", m_samples);
    return;
  }
  if (m_totalLines == 0) m_firstStripLines = lines;
  // Counted even when the lines cannot be stored, since RunAnalysis falls back on this total if
  // the image could not be collected.
  m_totalLines += lines;
  if (!m_band) return;
  // A strip too long for one int is taken in parts.
  const unsigned char* at = reinterpret_cast<const unsigned char*>(samples);
  // Must equal the line size given to the band in Init, or the copies would drift across lines.
  const std::size_t lineBytes = static_cast<std::size_t>(m_samples) * m_width * 2;
  while (lines > 0) {
    const int part = static_cast<int>(std::min<long>(lines, 1 << 20));
    m_band->FillBuffer(at, part);
    while (m_band->BufferReadyToProcess()) {
      unsigned char* band = nullptr;
      int bandLines = 0;
      m_band->GetBuffer(&band, &bandLines);
      ProcessBuffer(band, bandLines);
    }
    at += lineBytes * part;
    lines -= part;
  }
}

void DravikImpl::RunAnalysis() {
  // Flushes the lines that never made up a full band. Without this a scan of 250 lines would lose
  // its last 50.
  if (m_band) {
    unsigned char* band = nullptr;
    int bandLines = 0;
    m_band->GetBuffer(&band, &bandLines);
    if (bandLines > 0) ProcessBuffer(band, bandLines);
  }
  // The lines of the scan: those the image holds, when every buffer of the
  // collection was there (the lines beyond the announced height dropped);
  // else the lines received, up to the announced height, of which nothing
  // could be kept.
  const bool collected = m_image && m_band && m_band->Valid() && m_bandScratch && m_width > 0;
  const std::int64_t held = collected
                                ? static_cast<std::int64_t>(m_imageCursor / (static_cast<std::size_t>(m_width) * 3))
                                : std::min<std::int64_t>(m_totalLines, m_announcedHeight);
  // Replaces the announced height, and the scaler's Init then derives the analysis height from it.
  // With 6600 lines announced at 600 dpi and 6000 held, the analysis height falls from 825 to 750,
  // so ScaleImage reads filled lines only.
  CoPutValue(S::height, static_cast<std::int32_t>(std::clamp<std::int64_t>(held, 0, INT32_MAX)));
  m_scaler->Init();
  WriteLogFmtX(">T  %d  %d", static_cast<int>(m_firstStripLines), static_cast<int>(m_totalLines));

  AnalysisBuffer<unsigned char> scaled;
  if (collected && m_scaler->Usable()) scaled = m_scaler->ScaleImage(m_image.get());
  if (scaled) {
    // Blanking works on the scaled copy and has to come before the finder receives it. The
    // full-size image keeps its content, and the debug bitmap below shows it unblanked.
    m_exclusions->ApplyExclusionAreas(scaled.get(), CoGetValue(S::analysisHeight));
    m_finder->ImageStrip(scaled.get(), CoGetValue(S::analysisHeight));
  }
  if (collected && GetRegistryDWord("bitmaps") != 0) {
    const int res = CoGetValue(S::resolution);
    if (CoGetValue(S::logStyle) != 2 && m_logNumber != 0) {
      char name[64];
      std::snprintf(name, sizeof name, "_AnalysisLog%d.bmp", m_logNumber);
      WriteDebugImage(name, m_image.get(), m_width, CoGetValue(S::height), res, 24);
      // Raised only after the bitmap is written, so the log and the bitmap of one scan share a
      // number. The registry carries the next number over to later runs.
      ++m_logNumber;
      SetRegistryDWord("LogNumber", static_cast<DWORD>(m_logNumber));
    } else if (CoGetValue(S::logStyle) == 2) {
      WriteDebugImage("_QuobelInput.bmp", m_image.get(), m_width, CoGetValue(S::height), res, 24);
    } else {
      WriteDebugImage("_AnalysisInput.bmp", m_image.get(), m_width, CoGetValue(S::height), res, 24);
    }
    if (m_mid)
      WriteDebugImage("_QuobelAnalysisMid.bmp", m_mid.get(), CoGetValue(S::analysisWidth),
                      CoGetValue(S::analysisHeight), CoGetValue(S::analysisResolution), 24);
  }
  // Called in every case, even when there was no scaled image to hand over.
  m_finder->FindImages();
}

void DravikImpl::DoAnalysis() {
  if (m_initialised == 0) return;
  RunAnalysis();
}

// Leaves the caller's region untouched before Init; GetPolygon does the same with the polygon.
void DravikImpl::GetRegion(int n, RegionTypedef& region) const {
  if (m_initialised != 0) region = m_finder->GetRegion(n);
}

void DravikImpl::GetPolygon(int n, PolygonTypedef& polygon) const {
  if (m_initialised != 0) polygon = m_finder->GetPolygon(n);
}

// Ends the finder's work only. The image and band buffers remain until the next Init or
// destruction.
void DravikImpl::Term() { m_finder->postTerm(); }

// ---- Dravik -----------------------------------------------------------------

Dravik::Dravik() : m_impl(new DravikImpl) {}
// Sole owner of the implementation; copying is deleted in the class, so the pointer is released
// once.
Dravik::~Dravik() { delete m_impl; }
int Dravik::Version() { return m_impl->Version(); }
void Dravik::SetParameter(long slot, std::intptr_t value) { m_impl->SetParameter(slot, value); }
std::int32_t Dravik::GetParameter(long slot) { return m_impl->GetParameter(slot); }
int Dravik::Init() { return m_impl->Init(); }
void Dravik::ImageStrip16(unsigned short* samples, long lines) { m_impl->ImageStrip16(samples, lines); }
// An exception, such as a failed vector allocation during scaling, ends here as a log line. The
// caller gets no return value to tell it, and the table keeps whatever had been written by then.
void Dravik::DoAnalysis() {
  try {
    m_impl->DoAnalysis();
  } catch (...) {
    cDataCollab::WriteLog("Exception caught in DoAnalysis");
  }
}
void Dravik::GetRegion(int n, RegionTypedef& region) { m_impl->GetRegion(n, region); }
void Dravik::GetPolygon(int n, PolygonTypedef& polygon) { m_impl->GetPolygon(n, polygon); }
void Dravik::Term() { m_impl->Term(); }
