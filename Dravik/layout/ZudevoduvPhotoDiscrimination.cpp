// Photo or drawing: a drawing is a few flat colours, so its pixels gather
// tightly around a few colour clusters; a photograph's continuous tones
// scatter widely around any clusters, or make very many of them. The
// clusters come from the histogram clustering; the mean squared distance of
// the pixels from their cluster centres becomes the photo likelihood.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

constexpr int kBins = 256;
constexpr int kLabelSlots = 100;
// Chroma labels 1 ... 13 are clusters; one set of intensity data each.
constexpr int kChromaSets = 14;
// Intensity clusters in all that make the region a photo.
constexpr int kIntensityClusterLimit = 15;

// The three channel values rebuilt from the derived colour space are all
// at most 8.
bool NearlyBlack(int i, int c1, int c2) {
  const int a = (c1 - 128) * 4 / 3;
  const int b = (c2 - 128) * 4 / 3;
  return i + a <= 8 && i + b <= 8 && i - a - b <= 8;
}

void SetProbabilities(RegionPolygon& r, double photo, double drawing) {
  r.m_Photoprobability = photo;
  r.m_Drawingprobability = drawing;
  r.m_Junkprobability = 0.1;
  r.m_Textprobability = 0.1;
  r.m_Tableprobability = 0.1;
}

// The number of labelled intensity bins.
int Labelled(const int* labels) {
  int n = 0;
  for (int i = 0; i < kBins; ++i) n += labels[i] != 0;
  return n;
}

// The split a region gets when it cannot be judged.
void SetUndecided(RegionPolygon& r) { SetProbabilities(r, 0.36, 0.34); }

}  // namespace

// The working arrays of the discrimination: made once, cleared per region.
struct ZudevoduvAnalysis::PhotoWorkspace {
  AnalysisBuffer<int> chroma;      // A, B, C: 3 × 256 × 256
  AnalysisBuffer<int*> rows;       // their row pointers
  AnalysisBuffer<double> centres;  // chroma row and column centres; per set intensity centres
  AnalysisBuffer<int> intensity;   // per set: histogram, labels; then smoothed, widths, heights

  int** A = nullptr;
  int** B = nullptr;
  int** C = nullptr;
  double* rowCentres = nullptr;
  double* columnCentres = nullptr;
  int* smoothed = nullptr;
  int* widths = nullptr;
  int* heights = nullptr;

  bool Ready() const { return chroma != nullptr; }

  bool Make() {
    chroma = MakeAnalysisBuffer<int>(3 * kBins * kBins);
    if (!chroma) return false;
    rows = MakeAnalysisBuffer<int*>(3 * kBins);
    centres = MakeAnalysisBuffer<double>(2 * kLabelSlots + kChromaSets * kLabelSlots);
    intensity = MakeAnalysisBuffer<int>(kChromaSets * 2 * kBins + kBins + 2 * kLabelSlots);
    if (!rows || !centres || !intensity) {
      chroma.reset();
      return false;
    }
    for (int k = 0; k < 3 * kBins; ++k) rows[k] = chroma.get() + static_cast<std::size_t>(k) * kBins;
    A = rows.get();
    B = A + kBins;
    C = B + kBins;
    rowCentres = centres.get();
    columnCentres = rowCentres + kLabelSlots;
    smoothed = intensity.get() + kChromaSets * 2 * kBins;
    widths = smoothed + kBins;
    heights = widths + kLabelSlots;
    return true;
  }

  int* Histogram(int k) { return intensity.get() + static_cast<std::size_t>(k) * 2 * kBins; }
  int* Labels(int k) { return Histogram(k) + kBins; }
  double* IntensityCentres(int k) { return centres.get() + 2 * kLabelSlots + static_cast<std::size_t>(k) * kLabelSlots; }

  void Clear() {
    std::memset(chroma.get(), 0, 3 * kBins * kBins * sizeof(int));
    std::memset(centres.get(), 0, (2 * kLabelSlots + kChromaSets * kLabelSlots) * sizeof(double));
    std::memset(intensity.get(), 0, (kChromaSets * 2 * kBins + kBins + 2 * kLabelSlots) * sizeof(int));
  }
};

int ZudevoduvAnalysis::Zudevoduv_SH_GenerateCrigSpaceMaps(int xmin, int xmax, int ymin, int ymax,
                                                          unsigned char* intensity, unsigned char* chroma1,
                                                          unsigned char* chroma2) {
  if (intensity == nullptr || chroma1 == nullptr || chroma2 == nullptr) return -4;
  const int w = xmax - xmin, h = ymax - ymin;
  if (w < 1 || h < 1) return -4;
  // A box outside the image would read outside the planes.
  if (xmin < 0 || ymin < 0 || xmax > m_width || ymax > m_height) return -4;
  const bool colour = m_bits_per_pixel == 24;
  if (colour ? (m_red == nullptr || m_green == nullptr || m_blue == nullptr) : m_gray == nullptr) return -4;
  std::size_t at = 0;
  for (int y = ymin; y < ymax; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width);
    for (int x = xmin; x < xmax; ++x, ++at) {
      const std::size_t p = row + static_cast<std::size_t>(x);
      if (!colour) {
        intensity[at] = m_gray[p];
        chroma1[at] = chroma2[at] = 128;
        continue;
      }
      const int r = m_red[p], g = m_green[p], b = m_blue[p];
      intensity[at] = static_cast<unsigned char>((r + g + b) / 3);
      chroma1[at] = static_cast<unsigned char>((2 * r - g - b) / 4 + 128);
      chroma2[at] = static_cast<unsigned char>((2 * g - r - b) / 4 + 128);
    }
  }
  return 0;
}

int ZudevoduvAnalysis::Zudevoduv_SH_Discriminate(unsigned char* scratchpad, unsigned char* intensity,
                                                 unsigned char* chroma1, unsigned char* chroma2, int width, int height,
                                                 double& photoLikelihood) {
  if (width <= 0 || height <= 0) {
    photoLikelihood = 0.5;
    return 0;
  }
  if (scratchpad == nullptr || intensity == nullptr || chroma1 == nullptr || chroma2 == nullptr) return -4;
  PhotoWorkspace own;
  PhotoWorkspace* ws = m_photo_workspace != nullptr ? m_photo_workspace : &own;
  if (!ws->Ready() && !ws->Make()) return -1;
  ws->Clear();
  int** A = ws->A;
  int** B = ws->B;
  int** C = ws->C;
  double* rowCentres = ws->rowCentres;
  double* columnCentres = ws->columnCentres;

  const std::size_t N = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const std::int64_t cap = static_cast<std::int64_t>(N / 4);
  const unsigned char black = m_black_label;
  auto isColourPixel = [&](std::size_t p) {
    return scratchpad[p] == black && !NearlyBlack(intensity[p], chroma1[p], chroma2[p]);
  };

  // Chroma histogram, no bin above a quarter of the box.
  for (std::size_t p = 0; p < N; ++p)
    if (isColourPixel(p) && A[chroma1[p]][chroma2[p]] < cap) ++A[chroma1[p]][chroma2[p]];
  for (int r = 0; r < kBins; ++r)
    for (int c = 0; c < kBins; ++c) {
      if (r == 0 || c == 0 || r == kBins - 1 || c == kBins - 1) {
        B[r][c] = A[r][c];
        continue;
      }
      int sum = 0;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) sum += A[r + dr][c + dc];
      B[r][c] = (sum + 4) / 9;
    }

  // Chroma peaks at falling heights, each round growing the clusters found.
  int hmax = Zudevoduv_SH_FindHmax(C, A, B);
  const double lower = std::max(static_cast<double>(hmax / 128), 2.0);
  double h = hmax;
  int n = 1;
  while (h > lower && h > 2.0) {
    int added = 0;
    if (h <= hmax) {
      for (;;) {
        const int result = Zudevoduv_SH_FindPeaks(n, h, A, B, C, rowCentres, columnCentres, lower);
        if (result == -1) return -1;
        if (result < 0 && result != -5) return -4;
        if (result == -5) n = 16;
        if (result > 0) {
          added = result;
          break;
        }
        hmax = Zudevoduv_SH_FindHmax(C, A, B);
        h = hmax;
        if (h <= lower) break;
      }
    }
    n += added;
    if (n > kChromaSets) {
      photoLikelihood = 1.0;
      return 0;
    }
    const double quarter = h * 0.25;
    Zudevoduv_SH_AddPoints(std::max(quarter, lower), B, C, rowCentres, columnCentres);
    hmax = Zudevoduv_SH_FindHmax(C, A, B);
    h = std::max(quarter, static_cast<double>(hmax));
  }
  Zudevoduv_SH_AddRemaining(A, C, rowCentres, columnCentres, h);

  // Chroma spread.
  double spread = 0.0, weight = 0.0;
  for (int r = 0; r < kBins; ++r)
    for (int c = 0; c < kBins; ++c) {
      const int k = C[r][c];
      if (k <= 0 || A[r][c] == 0) continue;
      const double dr = rowCentres[k] - r, dc = columnCentres[k] - c;
      spread += (dr * dr + dc * dc) * A[r][c];
      weight += A[r][c];
    }
  if (weight > 0.0) spread /= weight;

  // Intensity histograms per chroma cluster.
  for (std::size_t p = 0; p < N; ++p) {
    if (!isColourPixel(p)) continue;
    const int k = C[chroma1[p]][chroma2[p]];
    if (k > 0 && k < kChromaSets) ++ws->Histogram(k)[intensity[p]];
  }

  int total = 0;
  int nearBlack = 0;
  bool nearBlackCleared = false;
  int* S = ws->smoothed;
  int* widths = ws->widths;
  int* heights = ws->heights;
  for (int k = 1; k < n && k < kChromaSets; ++k) {
    int* R = ws->Histogram(k);
    int* labels = ws->Labels(k);
    double* centres = ws->IntensityCentres(k);
    std::memset(widths, 0, kLabelSlots * sizeof(int));
    std::memset(heights, 0, kLabelSlots * sizeof(int));
    for (int i = 0; i < kBins; ++i) {
      const int from = std::max(i - 6, 0), to = std::min(i + 6, kBins - 1), m = to - from + 1;
      int sum = 0;
      for (int j = from; j <= to; ++j) sum += R[j];
      S[i] = (sum + m / 2) / m;
    }
    const int h1 = Zudevoduv_SH_IFindHmax(labels, R, S, centres, widths);
    if (h1 <= 2) {
      // Too thin to judge: the cluster's pixels are left out of the score.
      for (int r = 0; r < kBins; ++r)
        for (int c = 0; c < kBins; ++c)
          if (C[r][c] == k) C[r][c] = 0;
      continue;
    }
    const double lower1 = std::max(static_cast<double>(h1 / 256), 4.0);
    int m = 1;
    double ih = h1;
    while (ih > lower1 && ih > 1.0) {
      const int labelledBefore = Labelled(labels);
      const double before = ih;
      m = Zudevoduv_SH_IFindPeaks(m, ih, R, S, labels, centres, widths, heights);
      if (m == -1) return -1;
      if (m < 0) return -4;
      const double quarter = ih * 0.25;
      Zudevoduv_SH_IAddPoints(std::max(quarter, lower1), S, labels, centres, widths, heights);
      ih = std::max(quarter, static_cast<double>(Zudevoduv_SH_IFindHmax(labels, R, S, centres, widths)));
      // A round that labels nothing and does not lower the height would
      // repeat itself for ever: a peak whose dips come and go with the
      // labels around it. Its state is final.
      if (ih >= before && Labelled(labels) == labelledBefore) break;
    }
    if (m == 2) widths[1] *= 3;
    Zudevoduv_SH_IAddRemaining(ih, S, labels, centres, widths, heights);
    for (int j = 1; j < m; ++j) {
      if (++total >= kIntensityClusterLimit) {
        photoLikelihood = 1.0;
        return 0;
      }
      const double x = (rowCentres[k] - 128.0) * 4.0, y = (columnCentres[k] - 128.0) * 4.0;
      const double i0 = centres[j];
      if (i0 + x / 3 < 16 && i0 + y / 3 < 16 && i0 - x / 3 - y / 3 < 16 && !nearBlackCleared) {
        if (++nearBlack > 1) {
          nearBlack = 0;
          nearBlackCleared = true;
        }
      }
    }
  }

  // Pixel spread around the cluster centres.
  double distance = 0.0;
  std::int64_t counted = 0;
  for (std::size_t p = 0; p < N; ++p) {
    if (scratchpad[p] != black) continue;
    const int I = intensity[p], c1 = chroma1[p], c2 = chroma2[p];
    if (NearlyBlack(I, c1, c2)) {
      if (nearBlack != 1) continue;
      distance += static_cast<double>(I * I + (128 - c1) * (128 - c1) + (128 - c2) * (128 - c2));
      ++counted;
      continue;
    }
    const int k = C[c1][c2];
    if (k <= 0 || k >= kChromaSets) continue;
    const int j = ws->Labels(k)[I];
    if (j <= 0) continue;
    const double di = ws->IntensityCentres(k)[j] - I, dr = rowCentres[k] - c1, dc = columnCentres[k] - c2;
    distance += di * di + dr * dr + dc * dc;
    ++counted;
  }
  if (counted > 0) distance /= static_cast<double>(counted);

  photoLikelihood = ZudevoduvPhotoLikelihoodOfScore(distance + 2.0 * spread - 748.45);
  return 0;
}

double ZudevoduvAnalysis::ZudevoduvPhotoLikelihoodOfScore(double score) {
  if (score > 200.0) return 1.0;
  if (score < -200.0) return 0.0;
  return (score + 200.0) / 400.0;
}

int ZudevoduvAnalysis::ZudevoduvFindPhoto() {
  if (m_bits_per_pixel != 8 && m_bits_per_pixel != 24) return 0;
  if (m_polygon_regions == nullptr) return 0;
  // The working arrays are made at the first discrimination and kept for
  // the phase's other regions.
  PhotoWorkspace phase;
  struct Lend {
    PhotoWorkspace*& slot;
    ~Lend() { slot = nullptr; }
  } lend{m_photo_workspace};
  m_photo_workspace = &phase;

  for (int i = 0; i < m_number_of_polygon_regions; ++i) {
    RegionPolygon* r = m_polygon_regions[i];
    if (r == nullptr || !r->m_Solidflag) continue;
    const int left = std::max(r->m_Xmin, 0), right = std::min(r->m_Xmax, m_width);
    const int top = std::max(r->m_Ymin, 0), bottom = std::min(r->m_Ymax, m_height);
    const int w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0) continue;
    const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);

    AnalysisBuffer<unsigned char> pad = MakeAnalysisBuffer<unsigned char>(size);
    if (!pad) return m_status = -1;
    std::memset(pad.get(), m_white_label, size);
    m_status = ZudevoduvWriteToScratchpadFromScanLineSegments(pad.get(), r->m_Pyrange, r->m_Xcoordinates, w, h, left,
                                                              top, m_black_label);
    if (m_status == -1) return -1;

    AnalysisBuffer<unsigned char> maps = MakeAnalysisBuffer<unsigned char>(3 * size);
    if (!maps) return m_status = -1;
    unsigned char* intensity = maps.get();
    m_status = Zudevoduv_SH_GenerateCrigSpaceMaps(left, right, top, bottom, intensity, intensity + size,
                                                  intensity + 2 * size);
    if (m_status == -4) {
      SetUndecided(*r);
      continue;
    }
    double p = 0.0;
    m_status = Zudevoduv_SH_Discriminate(pad.get(), intensity, intensity + size, intensity + 2 * size, w, h, p);
    if (m_status == -1) return -1;
    if (m_status < 0) {
      // The later regions are left unscored.
      SetUndecided(*r);
      return 0;
    }
    SetProbabilities(*r, p + 0.1, 1.0 - p + 0.1);
  }
  return 0;
}
