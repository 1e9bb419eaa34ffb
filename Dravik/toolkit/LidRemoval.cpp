/*
 * Decides whether a scanned page needs the scanner lid taken out of its background, and does so
 * with the help of a stored bitmap of the lid. doLidRemoval is the complete run: init reads the
 * settings and maps the reference, the selector picks a method, and term releases the mapping on
 * success and failure alike. Selector 1 subtracts the reference and rescales the levels, 2 only
 * applies a tonemap, and other values apply a tonemap and then paint pixels that match the
 * reference in one gray. Settings come from shared slots, and RemoveLid writes the lid level back
 * to one. CheckForRemoval only gives the decision and does not need init.
 */
#include "Dravik/toolkit/LidRemoval.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Dravik/config/AnalysisSlot.h"
#include "Dravik/config/ConfigFile.h"
#include "Dravik/toolkit/ImageUtils.h"
#include "Dravik/toolkit/ModelTable.h"
#include "Dravik/toolkit/Statistics.h"
#include "Dravik/toolkit/Tonemap.h"
#include "VarnixExpress/dib/DibFileForm.h"
#include "VarnixExpress/foundation/Portability.h"
#include "platform/TempRoot.h"

namespace {

void CopyModel(char (&out)[128], int slot) {
  std::memset(out, 0, sizeof out);
  // One byte less than the zeroed array is copied, so the text stays terminated even when it is
  // cut. A null text leaves an empty string.
  if (const char* text = cDataCollab::CoGetText(slot)) std::strncpy(out, text, sizeof out - 1);
}

const sLidRemovalDescr* Setting() {
  return reinterpret_cast<const sLidRemovalDescr*>(cDataCollab::CoGetPtr(AnalysisSlot::lidRemovalSetting));
}

std::string SupportFolder() {
  char path[MAX_PATH + 1] = {};
  CConfigFileBase::GetLaunchPath(path, false);
  path[MAX_PATH] = 0;
  return path;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  // lstat does not follow a symbolic link, so a link counts as no file here, in line with
  // O_NOFOLLOW in init.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether the model string may become part of a file name.
bool SafeModel(const char* model) {
  if (vxplat::IsSafePathComponent(model)) return true;
  cDataCollab::WriteLog("Lid removal refused: the model string is not one plain file name");
  return false;
}

}  // namespace

CLidRemoval::CLidRemoval() : m_fileName(new char[kNameSize]) { m_fileName[0] = 0; }

CLidRemoval::~CLidRemoval() {
  term();
  delete[] m_fileName;
}

int CLidRemoval::Selector() const {
  const sLidRemovalDescr* s = Setting();
  return s ? s->selector : 0;
}

int CLidRemoval::CheckForRemoval() {
  CopyModel(m_model, AnalysisSlot::modelString);
  CopyModel(m_model2, AnalysisSlot::modelString2);
  if (CoGetValue(AnalysisSlot::scannerUseXPA) != 0) return 0;
  const bool fed = CoGetValue(AnalysisSlot::pageFedFromADF) != 0;
  int result = 0;
  if (Selector() > 1) {
    result = 1;
  } else {
    if (SafeModel(m_model)) {
      const std::string name = SupportFolder() + "lid" + m_model + "75.bmp";
      // This is the name ReferenceName falls back to. A reference made for this very model speaks
      // for removal, but not when the page was fed.
      result = name.size() < kNameSize && IsRegularFile(name) && !fed ? 1 : 0;
    }
    // The lists come after the file test and override it, and their order matters: a model on the
    // never list gets 0 even if it is on another list too.
    if (IsListedModel(AnalysisModelList::kLidNever, m_model, m_model2))
      result = 0;
    else if (IsListedModel(AnalysisModelList::kLidAlways, m_model, m_model2))
      result = 1;
    else if (IsListedModel(AnalysisModelList::kLidAlwaysUnlessFed, m_model, m_model2) && !fed)
      result = 1;
  }
  WriteLogFmt("Model string: %s", m_model);
  if (result == 1) WriteLog("Do lid removal");
  return result;
}

bool CLidRemoval::ReferenceName() {
  const char* size = nullptr;
  if (m_resolution == 75 || m_resolution == 72)
    size = "75";
  else if (m_resolution == 100)
    size = "100";
  if (!size) return false;
  const std::string folder = SupportFolder();
  std::string name;
  // The feeder reference goes before any model family, so the lists below are not consulted for
  // such a scan.
  if (m_feederScan != 0 && m_feederType0 != 0) {
    name = folder + "lid" + size + "wnd.ovk";
  } else {
    static const struct {
      AnalysisModelList list;
      const char* suffix;
    } kFamilies[] = {{AnalysisModelList::kLidFamilyPmu, ".pmu"},
                     {AnalysisModelList::kLidFamilyTqa, ".tqa"},
                     {AnalysisModelList::kLidFamilyFen, ".fen"},
                     {AnalysisModelList::kLidFamilyOvk, ".ovk"}};
    for (const auto& f : kFamilies)
      if (IsListedModel(f.list, m_model, m_model2)) {
        name = folder + "lid" + size + f.suffix;
        break;
      }
    if (name.empty()) {
      // The fallback by model name exists for size 75 only. It is also the one place here where
      // the model string enters a file name, hence the check.
      if (std::strcmp(size, "75") != 0 || !SafeModel(m_model)) return false;
      name = folder + "lid" + m_model + "75.bmp";
    }
  }
  // A name that does not fit with its terminator is refused, because a cut name could point to a
  // different file.
  if (name.size() >= kNameSize) return false;
  std::memcpy(m_fileName, name.c_str(), name.size() + 1);
  return true;
}

// Fails with the file or mapping still held, so term has to follow a result of 0 as well. Nothing
// from an earlier run is released here either; a second call without term in between would lose
// the old descriptor and mapping.
int CLidRemoval::init() {
  CopyModel(m_model, AnalysisSlot::modelString);
  CopyModel(m_model2, AnalysisSlot::modelString2);
  m_row = 0;
  m_width = CoGetValue(AnalysisSlot::analysisWidth);
  m_height = CoGetValue(AnalysisSlot::analysisHeight);
  m_depth = CoGetValue(AnalysisSlot::depth);
  m_lidGray = CoGetValue(AnalysisSlot::scannerLidColor);
  m_differenceSum = 0;
  m_feederScan = CoGetValue(AnalysisSlot::ADFScan);
  m_feederType0 = CoGetValue(AnalysisSlot::adfType) == 0 ? 1 : 0;
  m_resolution = CoGetValue(AnalysisSlot::analysisResolution);
  m_widthExcess = 0;
  m_pixels = m_refRow = nullptr;
  m_fileName[0] = 0;
  if (m_depth != 8) m_depth = 24;
  if (m_width <= 0 || m_height <= 0) return 0;
  // These selectors run without a reference: m_pixels stays null, and the removal methods test for
  // that.
  if (Selector() > 1) return 1;
  if (!ReferenceName()) return 0;

  m_file = ::open(m_fileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (m_file < 0) {
    WriteLogFmt("Lid reference %s not opened: %s", m_fileName, std::strerror(errno));
    return 0;
  }
  struct stat st;
  if (::fstat(m_file, &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size < kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes || st.st_size > kMaxReferenceBytes) {
    WriteLogFmt("Lid reference %s: not a regular file of a bitmap's size", m_fileName);
    return 0;
  }
  m_mapSize = static_cast<std::size_t>(st.st_size);
  m_view = ::mmap(nullptr, m_mapSize, PROT_READ, MAP_PRIVATE, m_file, 0);
  if (m_view == MAP_FAILED) {
    m_view = nullptr;
    WriteLogFmt("Lid reference %s not mapped: %s", m_fileName, std::strerror(errno));
    return 0;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(m_view);
  if (!vxdib::parseFileHeader(bytes, m_mapSize, &m_fileHeader) ||
      !vxdib::parseInfoHeader(bytes + kBitmapFileHeaderBytes, m_mapSize - kBitmapFileHeaderBytes, &m_infoHeader)) {
    WriteLogFmt("Lid reference %s is not a bitmap", m_fileName);
    return 0;
  }
  const BITMAPINFOHEADER& h = m_infoHeader;
  if (h.biBitCount != 24 || h.biCompression != 0 || h.biWidth <= 0 || h.biHeight <= 0) {
    WriteLogFmt("Lid reference %s: %d bits, compression %u, %d x %d refused (24 bits uncompressed, bottom-up only)",
                m_fileName, static_cast<int>(h.biBitCount), static_cast<unsigned>(h.biCompression),
                static_cast<int>(h.biWidth), static_cast<int>(h.biHeight));
    return 0;
  }
  // Bitmap rows are padded to 4 bytes: 850 pixels take 2550 bytes and a stride of 2552.
  m_refStride = ((static_cast<std::int64_t>(h.biWidth) * 24 + 31) & ~std::int64_t{31}) / 8;
  if (static_cast<std::int64_t>(m_fileHeader.bfOffBits) + m_refStride * h.biHeight >
      static_cast<std::int64_t>(m_mapSize)) {
    WriteLogFmt("Lid reference %s: pixel rows reach past the end of the file", m_fileName);
    return 0;
  }
  m_pixels = bytes + m_fileHeader.bfOffBits;
  // Work is limited to the columns the reference has. For an image 860 wide and a reference of
  // 850, m_width becomes 850 and the excess of 10 pixels is skipped at the end of each image row.
  if (h.biWidth < m_width) {
    m_widthExcess = m_width - h.biWidth;
    m_width = h.biWidth;
  }
  if (h.biHeight < m_height) m_height = h.biHeight;
  return 1;
}

// Can be called repeatedly, as each handle is reset once released; the destructor relies on this
// after doLidRemoval has already called it.
int CLidRemoval::term() {
  if (m_view) ::munmap(m_view, m_mapSize);
  m_view = nullptr;
  m_mapSize = 0;
  if (m_file >= 0) ::close(m_file);
  m_file = -1;
  m_pixels = m_refRow = nullptr;
  return 1;
}

// Checks nothing: x and y must lie inside the reference, which callers ensure by staying within
// m_width and m_height.
const unsigned char* CLidRemoval::Reference(int x, int y) const {
  return m_pixels + static_cast<std::int64_t>(y) * m_refStride + static_cast<std::int64_t>(x) * 3;
}

bool CLidRemoval::Matches(const unsigned char* pixel, int x, int y, int t) const {
  const unsigned char* ref = Reference(x, y);  // B, G, R
  if (m_depth == 8) {
    // The weights add up to 256, so the shift by 8 keeps a gray of 200 at 200.
    const int luma = (77 * ref[2] + 150 * ref[1] + 29 * ref[0]) >> 8;
    return std::abs(pixel[0] - luma) <= t;
  }
  return std::abs(pixel[0] - ref[2]) <= t && std::abs(pixel[1] - ref[1]) <= t && std::abs(pixel[2] - ref[0]) <= t;
}

int CLidRemoval::doLegacyLidRemoval(unsigned char* image, int lines) {
  if (!image || lines <= 0) return 1;
  if (!m_pixels) {
    // Without a reference (a selector above 2) there is nothing to compare.
    WriteLog("Legacy lid removal: no lid reference loaded, nothing compared");
    m_row += lines;
    return 1;
  }
  // The tolerance rises to 33 for feeder scans with a reference longer than 5.7 inches; at 75 dots
  // per inch that means 428 rows or more.
  int t = 28;
  if (m_feederType0 != 0 && m_feederScan != 0 && m_resolution > 0 &&
      static_cast<double>(m_infoHeader.biHeight) / m_resolution > 5.7)
    t = 33;
  const int bpp = BytesPerPixel();
  // The search below reaches 6 rows and 9 columns to each side. The rim of 8 or 9 rows and the 10
  // columns at either side keep it inside the reference; pixels there are compared at their own
  // position only.
  const int rim = m_depth == 8 ? 8 : 9;
  const int last = std::min(m_row + lines, m_height);
  unsigned char* p = image;
  for (int y = m_row; y < last; ++y) {
    m_refRow = Reference(0, y);
    const bool rimRow = y < rim || y >= m_height - rim;
    for (int x = 0; x < m_width; ++x, p += bpp) {
      bool match = false;
      if (rimRow || x < 10 || x >= m_width - 10) {
        match = Matches(p, x, y, t);
      } else {
        for (int dy = -6; dy <= 6 && !match; ++dy)
          for (int dx = -9; dx <= 9 && !match; ++dx) match = Matches(p, x + dx, y + dy, t);
      }
      if (match) std::memset(p, m_lidGray, bpp);
    }
    p += static_cast<std::int64_t>(m_widthExcess) * bpp;
  }
  // Carries the position on to the next band of the same page; init sets it back to 0.
  m_row += lines;
  return 1;
}

void CLidRemoval::DifferenceFromLid(unsigned char* image, int lines) {
  const int rows = std::min(lines, m_height);
  unsigned char* p = image;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < m_width; ++x, p += 3) {
      const unsigned char* ref = Reference(x, y);
      // The reference is stored B, G, R and the image R, G, B, hence the crossed indices. Pixels
      // brighter than the lid go to 0. With InvertImage afterwards, lid 230 and pixel 80 give 150,
      // then 105, while a pixel equal to the lid becomes 255.
      const int d[3] = {ref[2] - p[0], ref[1] - p[1], ref[0] - p[2]};
      for (int k = 0; k < 3; ++k) {
        p[k] = static_cast<unsigned char>(std::max(d[k], 0));
        m_differenceSum += p[k];
      }
    }
    p += static_cast<std::int64_t>(m_widthExcess) * 3;
  }
}

void CLidRemoval::InvertImage(unsigned char* image, int lines) {
  const int rows = std::min(lines, m_height);
  unsigned char* p = image;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < m_width * 3; ++x, ++p) *p = static_cast<unsigned char>(255 - *p);
    p += static_cast<std::int64_t>(m_widthExcess) * 3;
  }
}

void CLidRemoval::RemoveLid(unsigned char* image, int lines) {
  if (!image || lines <= 0 || m_depth != 24 || !m_pixels) return;
  WriteLog("Using Subtractive Lid Removal Algorithm");
  long level[5] = {240, 240, 240, 240, 240};
  if (const sLidRemovalDescr* s = Setting()) {
    char text[sLidRemovalDescr::kTextSize];
    std::memcpy(text, s->text, sizeof text);
    text[sizeof text - 1] = 0;
    // Numbers missing from the text leave their level at 240, since sscanf stops at the first one
    // it cannot read.
    std::sscanf(text, "%ld %ld %ld %ld %ld", &level[0], &level[1], &level[2], &level[3], &level[4]);
  }
  for (long& v : level) v = std::clamp(v, 0L, 255L);
  DifferenceFromLid(image, lines);
  InvertImage(image, lines);
  const std::uint32_t fullWidth = static_cast<std::uint32_t>(m_width + m_widthExcess);
  CHistogram histogram;
  histogram.BuildHistogram(image, fullWidth, static_cast<std::uint32_t>(lines), 24);
  const long p = histogram.FindPercentile(180, 225);
  // level[2] is the switch between two pairs of settings. With levels 200, 220, 180, 230 and 250,
  // a percentile of 190 is above 180 and selects in = 230 and lid = 250.
  const bool high = p > level[2];
  const long in = high ? level[3] : level[0];
  const long lid = high ? level[4] : level[1];
  WriteLogFmt(" Level %ld %ld %ld", p, in, lid);
  // AdjustLevels treats the image as one unbroken run of samples, so it gets the full width with
  // the excess columns.
  AdjustLevels(image, fullWidth, static_cast<std::uint32_t>(lines), 24, 0, static_cast<int>(in), 0, 255);
  CoPutValue(AnalysisSlot::scannerLidColor, static_cast<std::int32_t>(lid));
}

void CLidRemoval::doLidRemoval(unsigned char* image, int lines) {
  if (!init()) {
    term();
    return;
  }
  const int selector = Selector();
  if (selector == 1) {
    RemoveLid(image, lines);
  } else if (selector == 2) {
    WriteLog("Using Brightness Boost Lid Removal Algorithm");
    CTonemap tonemap;
    tonemap.MakeCurrentTonemap();
    tonemap.ApplyTonemap(image, lines);
    WriteLog("Brightness Bood Lid Removal not implemented - doing standard tonemapping");
  } else {
    WriteLog("Using Legacy Lid Removal Algorithm");
    CTonemap tonemap;
    tonemap.MakeCurrentTonemap();
    // The tonemap has to run before the comparison, which matches the toned pixels with the
    // reference.
    tonemap.ApplyTonemap(image, lines);
    doLegacyLidRemoval(image, lines);
  }
  term();
}

void rgbtohsb(float r, float g, float b, float& hue, float& saturation, float& brightness) {
  const float max = std::max({r, g, b}), min = std::min({r, g, b});
  const float delta = max - min;
  brightness = max / 255.0f;
  saturation = max > 0 ? delta / max : 0.0f;
  // Grays have no hue and would divide by zero below, so they get 0.
  if (delta <= 0) {
    hue = 0;
    return;
  }
  float h;
  if (max == r)
    h = (g - b) / delta;
  else if (max == g)
    h = 2 + (b - r) / delta;
  else
    h = 4 + (r - g) / delta;
  h /= 6.0f;
  // Hue is a fraction of the full circle, not degrees. For (255, 0, 128), h is −0.502, then −0.084
  // after the division, and wraps to 0.916.
  if (h < 0) h += 1.0f;
  hue = h;
}
