// The text finder: every region that is not a background is measured by
// its projection profile and rated for each region type by a fixed
// decision tree over its text-line peaks, their extents, its darkness, its
// runs of ink and its shape; text set between rule lines gets fixed
// increments instead. When text comes out on top, the region keeps the
// number of text lines found.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "Dravik/toolkit/AnalysisAlloc.h"

namespace {

// The eight figures of a projection profile.
struct Profile {
  int maxE = 0, minE = 0, peaks = 0, longest = 0, transitions = 0;
  double meanE = 0.0, fraction = 0.0, meanRun = 0.0;
};

// The text, drawing, handwriting and equation weights of the one- and
// two-line branches.
struct Four {
  double T = 0, D = 0, H = 0, E = 0;
  void Add(double t, double d, double h, double e) {
    T += t;
    D += d;
    H += h;
    E += e;
  }
  // To sum 1, or 0.225 each when nothing is left.
  void Normalise() {
    const double sum = T + D + H + E;
    if (sum < 0.000001) {
      T = D = H = E = 0.225;
      return;
    }
    T /= sum;
    D /= sum;
    H /= sum;
    E /= sum;
  }
};

// The run table shared by the one- and two-line branches: m is the mean
// run over the mean extent.
void AddMeanRunWeights(Four& f, double m) {
  if (m > 4)
    f.Add(0.1, 0.4, 0.1, 0.4);
  else if (m > 2)
    f.Add(0.15, 0.35, 0.15, 0.35);
  else if (m > 1)
    f.Add(0.2, 0.3, 0.2, 0.3);
  else
    f.Add(0.25, 0.25, 0.25, 0.25);
}

// Whether n >= 3 line extents (largest, smallest, mean) are of one size:
// within 0.27 of each other, or, leaving out the largest and smallest, of a
// body type size (6 to 18 hundredths of an inch at `meanResolution`) that
// lies within 0.27 of the middle of the two. `consistent` tells whether
// the trimmed size was of body type; `deviation` is what decided.
bool ExtentsOfOneSize(int n, int maxE, int minE, double meanE, double meanResolution, bool& consistent,
                      double& deviation) {
  consistent = false;
  deviation = 0.0;
  const bool known = minE > 0 && maxE > 0;
  const double ratio = known ? static_cast<double>(maxE) / minE - 1.0 : 0.0;
  if (!known || minE < 1 || maxE < 1 || ratio <= 0.27) return true;
  const double trimmed = (n * meanE - (maxE + minE)) / (n - 2);
  const double mid = (maxE + minE) / 2.0;
  const int x = meanResolution <= 0 ? 0 : ScanBedAnalysis::RoundedValue(trimmed / meanResolution * 100.0);
  consistent = x >= 6 && x <= 18 && (trimmed + 0.000001) * 3.46 >= maxE && trimmed > 0.000001;
  if (!consistent) {
    deviation = ratio;
    return false;
  }
  const double lesser = trimmed >= mid && mid > 0.000001 ? mid : trimmed;
  deviation = std::fabs(trimmed - mid) / lesser;
  return deviation <= 0.27;
}

}  // namespace

int ScanBedAnalysis::DetermineIfTextApposedToRulesFromProjectionProfileInformation(bool& apposed, int& textLinePeaks,
                                                                                   int& rulePeaks, int regionIndex,
                                                                                   int expectedLines) {
  AnalysisBuffer<unsigned char> pad;
  std::vector<PROJECTION_LINE> lines;
  bool projected = false;
  if (ProjectRegionProfile(regionIndex, true, pad, lines, nullptr, projected) != 0) return -1;
  if (!projected || lines.empty()) return 0;
  status = AnalyzeProjectionArrayForTextApposedToRules(lines.data(), static_cast<int>(lines.size()), apposed,
                                                       textLinePeaks, rulePeaks, true, expectedLines);
  return status == -1 ? -1 : 0;
}

int ScanBedAnalysis::CalculateTextFindPValues(int maxPeakExtent, int minPeakExtent, double meanPeakExtent,
                                              int peakCount, double dataFraction, int longestRun, double meanRunLength,
                                              int transitionCount, int regionIndex) {
  if (regions == nullptr || regionIndex < 0 || regionIndex >= regionCount || regions[regionIndex] == nullptr) return 0;
  ScanBedRegion& r = *regions[regionIndex];
  const int R = std::max((xResolution + yResolution + 1) / 2, 1);
  const double Rd = R;
  const int small = std::max(0, RoundedValue(Rd * Rd * 0.0014222222222222223));
  const int W = r.xMax - r.xMin, H = r.yMax - r.yMin;
  const bool rowsAlongX = r.orientation % 180 == 0;
  const double along = rowsAlongX ? W : H, across = rowsAlongX ? H : W;
  const double area = r.sizeInPixels / (Rd * Rd);
  const int n = std::max(peakCount, 0);
  const int maxE = maxPeakExtent, minE = minPeakExtent;
  const double meanE = meanPeakExtent, bf = dataFraction;
  const bool extentsKnown = minE > 0 && maxE > 0;
  const double ratio = extentsKnown ? static_cast<double>(maxE) / minE - 1.0 : 0.0;

  // The gray spread off the background band is measured first, so that a
  // failure leaves the region as it was.
  std::int64_t outside = 0, spread = 0;
  if (n == 0) {
    int low = 0, high = 256;
    GrayBandOfBackgroundLevel(r.backgroundLevel, low, high);
    if (GraySpreadOutsideBand(regionIndex, low, high, outside, spread) == -1) return -1;
  }

  if (n >= 1 && r.fontSize == -1) r.fontSize = RoundedValue(meanE * 100.0 / Rd);
  const double fontSize = r.fontSize;

  double w[kRegionTypeCount] = {};
  int lineCandidate = n;
  // Coverage: how much of the box across the lines the lines fill,
  // against how much text of that many lines would; the regions lying over
  // this one count as part of it.
  auto coverage = [&](double factor, double totalExtent) {
    double cover = W < 1 || H < 1 || across <= 0 ? 0.0 : totalExtent / across;
    double c = 4.0 * cover;
    if (!extentsKnown || minE < 1 || maxE < 1 || ratio <= 0.27) c = cover * (0.27 * factor + 3.46);
    c = std::max(c, 0.000001);
    std::int64_t sum = 0;
    for (int j = 0; j < regionCount; ++j) {
      const ScanBedRegion* o = regions[j];
      if (j == regionIndex || o == nullptr) continue;
      if (o->nonsolid != 0 &&
          CanRegionsOverlap(r.xMin, r.xMax, r.yMin, r.yMax, o->xMin, o->xMax, o->yMin, o->yMax) == 1)
        sum += o->sizeInPixels;
      if (r.isOutlining == 1 && o->parentRegionIndex == regionIndex) sum += o->sizeInPixels;
    }
    if (sum > 0 && r.sizeInPixels > 0)
      c *= static_cast<double>(sum + r.sizeInPixels) / static_cast<double>(r.sizeInPixels);
    if (c < 1.0) {
      const double text = w[TEXT];
      w[EQUATION] = w[TABLE] = text / c;
      w[DRAWING] = w[HANDWRITING] = w[CARTOON] = w[GRAPH] = text / (c * c);
      w[JUNK] = w[PHOTO] = w[BUSINESSGRAPHIC] = text;
    }
  };
  // The one- and two-line branches: the four normalised, the six small
  // types a little each, background nothing.
  auto takeFour = [&](Four& f) {
    f.Normalise();
    w[TEXT] = f.T;
    w[DRAWING] = f.D;
    w[HANDWRITING] = f.H;
    w[EQUATION] = f.E;
    for (int t : {JUNK, PHOTO, CARTOON, TABLE, GRAPH, BUSINESSGRAPHIC}) w[t] = 0.016666666666666666;
    w[BACKGROUND] = 0.0;
  };

  if (n == 0) {
    r.fontSize = 0;
    const int V = RoundedValue(static_cast<double>(spread) * 0.0078125);
    double junk, common, lineLike;
    if (V <= small) {
      junk = 0.2, common = 0.07142857142857142, lineLike = 0.1;
    } else if (V <= 2 * small) {
      junk = 0.1, common = 0.08571428571428572, lineLike = 0.1;
    } else {
      junk = 0.04999999999999999, common = 0.04999999999999999, lineLike = 0.2;
    }
    w[JUNK] = junk;
    for (int t : {TEXT, PHOTO, CARTOON, TABLE, GRAPH, BUSINESSGRAPHIC, BACKGROUND}) w[t] = common;
    for (int t : {DRAWING, HANDWRITING, EQUATION}) w[t] = lineLike;
  } else if (n == 1) {
    Four f;
    // Darkness.
    const double fill = static_cast<double>(W) * H <= 0 ? 1.0 : r.sizeInPixels / (static_cast<double>(W) * H);
    const double v = fill * bf;
    if (bf < 0.1) {
      f.Add(0.1, 0.4, 0.4, 0.1);
    } else if (bf <= 0.75) {
      f.Add(0.25, 0.25, 0.25, 0.25);
    } else if (area > 0.2) {
    } else if (v < 0.1) {
      f.Add(0.1, 0.4, 0.4, 0.1);
    } else if (area <= 0.1) {
      if (v <= 0.75)
        f.Add(0.55, 0.15, 0.15, 0.15);
      else
        f.Add(0.25, 0.3, 0.2, 0.2);
    } else if (v <= 0.75) {
      f.Add(0.4, 0.2, 0.2, 0.2);
    } else {
      f.Add(0.15, 0.55, 0.15, 0.15);
    }
    // Runs against the line height.
    if (meanE >= 0.000001) {
      const double rr = longestRun / meanE;
      if (rr > 20)
        fontSize < 6 ? f.Add(0.1, 0.8, 0.05, 0.05) : f.Add(0.45, 0.45, 0.05, 0.05);
      else if (rr > 10)
        fontSize < 6 ? f.Add(0.15, 0.65, 0.1, 0.1) : f.Add(0.4, 0.4, 0.1, 0.1);
      else if (rr > 5)
        fontSize > 5 ? f.Add(0.35, 0.35, 0.15, 0.15) : f.Add(0.2, 0.5, 0.15, 0.15);
      else
        f.Add(0.25, 0.25, 0.25, 0.25);
      AddMeanRunWeights(f, meanRunLength / meanE);
    } else {
      f.Add(0.5, 0.5, 0.5, 0.5);
    }
    // Stroke density along the line; a long line reads its density scaled
    // by its elongation.
    double d = along < 1 || meanE < 0.000001 ? 0.0 : transitionCount * Rd / (meanE * along);
    if (bf <= 0.5) d *= fontSize / 10.0;
    bool scaled = false;
    if (d > 10 && d <= 20 && across > 0 && along / across >= 2) {
      d *= std::sqrt(std::min(along / across, 4.0));
      scaled = true;
    }
    if (d > 40)
      f.Add(scaled ? 0.75 : 0.85, 0.05, 0.05, 0.05);
    else if (d > 30)
      f.Add(scaled ? 0.55 : 0.65, 0.05, 0.05, 0.15);
    else if (d > 20)
      f.Add(scaled ? 0.45 : 0.55, 0.1, 0.15, 0.2);
    else if (d > 10 && scaled)
      f.Add(0.25, 0.15, 0.2, 0.2);
    else
      f.Add(0.25, 0.25, 0.25, 0.25);
    // Medium darkness in a small region.
    if (bf >= 0.2 && bf <= 0.4) {
      if (area <= 0.1) {
        f.Add(0.4, 0.1, 0.4, 0.1);
      } else if (area <= 0.5) {
        const double x = 0.3 - 0.6 * area;
        if (x >= 0 && x <= 0.3) f.Add(x + 0.1, 0.1, x + 0.1, 0.1);
      }
    }
    // Elongation.
    if (across > 0) {
      const double a = along / across;
      if (a >= 4) {
        const int times = area <= 0.1 && fontSize > 5 ? 2 : 1;
        for (int k = 0; k < times; ++k) f.Add(0.05 * a + 0.1, 0.1, 0.05 * a + 0.1, 0.1);
      }
    }
    takeFour(f);
    lineCandidate = 1;
  } else if (n == 2 && extentsKnown && ratio > 0.27) {
    Four f;
    if (bf < 0.1)
      f.Add(0.1, 0.4, 0.4, 0.1);
    else if (bf <= 0.75)
      f.Add(0.25, 0.25, 0.25, 0.25);
    else
      f.Add(0.15, 0.55, 0.15, 0.15);
    if (meanE >= 0.000001) {
      const double rr = longestRun / meanE;
      if (rr > 20)
        ratio > 0.4 ? f.Add(0.4, 0.5, 0.05, 0.05) : f.Add(0.45, 0.45, 0.05, 0.05);
      else if (rr > 10)
        ratio <= 0.4 ? f.Add(0.4, 0.4, 0.1, 0.1) : f.Add(0.35, 0.45, 0.1, 0.1);
      else if (rr > 5)
        f.Add(0.35, 0.35, 0.15, 0.15);
      else
        f.Add(0.25, 0.25, 0.25, 0.25);
      AddMeanRunWeights(f, meanRunLength / meanE);
    } else {
      f.Add(0.5, 0.5, 0.5, 0.5);
    }
    double d = along < 1 || meanE < 0.000001 ? 0.0 : transitionCount * Rd / (2.0 * meanE * along);
    if (!(ratio > 0.4 || bf > 0.5)) d *= fontSize / 10.0;
    if (d > 40)
      f.Add(0.85, 0.05, 0.05, 0.05);
    else if (d > 30)
      f.Add(0.65, 0.05, 0.05, 0.15);
    else if (d > 20)
      f.Add(0.55, 0.1, 0.15, 0.2);
    else
      f.Add(0.25, 0.25, 0.25, 0.25);
    takeFour(f);
    coverage(2, 2 * meanE);
  } else if (n == 2) {
    w[BACKGROUND] = 0.0;
    if (fontSize > 24 && across > along) {
      for (int t = 0; t < kRegionTypeCount; ++t)
        if (t != BACKGROUND) w[t] = 0.1;
    } else {
      w[TEXT] = 0.5;
      w[DRAWING] = 0.1;
      w[PHOTO] = 1.1 * 0.05;
      w[JUNK] = 0.9 * 0.05;
      for (int t : {HANDWRITING, CARTOON, TABLE, GRAPH, BUSINESSGRAPHIC, EQUATION}) w[t] = 0.05;
    }
    coverage(2, 2 * meanE);
  } else {
    bool consistent = false;
    double dev = 0.0;
    const bool regular = ExtentsOfOneSize(
        n, maxE, minE, meanE,
        xResolution <= 0 || yResolution <= 0 ? 0.0 : (static_cast<double>(xResolution) + yResolution) * 0.5,
        consistent, dev);
    if (!regular) {
      double base = (1.0 - 1.0 / n) * (1.0 - dev);
      const double spreadOfExtents = (meanE / minE - 1.0) / std::sqrt(static_cast<double>(n));
      double b = 0.0;
      w[BACKGROUND] = 0.0;
      if (spreadOfExtents > 0.4) {
        b = (1.0 - base) / 10.0;
        if (b > base) b = base = 0.1;
        w[TEXT] = base;
        w[DRAWING] = 2 * b;
        w[PHOTO] = 1.1 * b;
        w[JUNK] = 0.9 * b;
      } else {
        w[TEXT] = 1.0 - 1.0 / n;
        b = (1.0 - w[TEXT]) / 9.0;
        w[DRAWING] = 2 * b;
        w[JUNK] = b;
        w[PHOTO] = 0.0;
      }
      for (int t : {HANDWRITING, TABLE, CARTOON, GRAPH, BUSINESSGRAPHIC}) w[t] = b;
      w[EQUATION] = consistent ? 2.1 * b : b;
    }
    if (regular) {
      if (fontSize >= 1 && fontSize <= 5) {
        w[DRAWING] = 6.0 / (13.0 * fontSize);
        const double X = (1.0 - w[DRAWING]) / 12.0;
        w[EQUATION] = w[TABLE] = 2 * X;
        for (int t : {TEXT, JUNK, PHOTO, HANDWRITING, CARTOON, GRAPH, BUSINESSGRAPHIC, BACKGROUND}) w[t] = X;
      } else {
        w[BACKGROUND] = w[PHOTO] = 0.0;
        w[TEXT] = 1.0 - 1.0 / n;
        const double Y = (1.0 - w[TEXT]) / 9.0;
        w[DRAWING] = 2 * Y;
        for (int t : {JUNK, HANDWRITING, CARTOON, TABLE, GRAPH, BUSINESSGRAPHIC, EQUATION}) w[t] = Y;
      }
    }
    coverage(n, n * meanE);
  }

  // Text on top, or tied within 1e-6, keeps its line count.
  bool textLeads = true;
  for (int t = 0; t < kRegionTypeCount; ++t)
    if (t != TEXT && !(w[t] < w[TEXT] + 0.000001)) textLeads = false;
  if (textLeads) {
    r.textLineCount = lineCandidate;
    w[TEXT] += 0.000001;
  }
  w[JUNK] -= 0.000001;
  if (AddScoreSet(r, w) == -1) return -1;
  return status = 0;
}

int ScanBedAnalysis::FindText() {
  const int meanResolution = (xResolution + yResolution + 1) / 2;
  const int R = std::max(meanResolution, 1);
  const int oneInch = std::max(RoundedValue(meanResolution + 0.5), 1);
  const int oneAndHalf = std::max(RoundedValue(1.5 * meanResolution + 0.5), 1);
  // The figures live across regions: a region whose lines are known reads
  // only the peak figures it sets itself.
  Profile f;
  auto project = [&](Profile& p, int index) {
    return CalculateProjectionProfileInformation(p.maxE, p.minE, p.meanE, p.peaks, p.fraction, p.longest, p.meanRun,
                                                 p.transitions, index);
  };
  for (int i = 0; regions != nullptr && i < regionCount; ++i) {
    ScanBedRegion* r = regions[i];
    if (r == nullptr || r->isBackground == 1) continue;
    const int W = r->xMax - r->xMin, H = r->yMax - r->yMin;
    const double area = r->sizeInPixels / (static_cast<double>(R) * R);

    // A thin piece along the bed's edge: shadows and lid marks.
    bool sliver = false;
    if (r->scanBedEdgeCount > 0) {
      const double L =
          (r->xMin == 0 ? H : 0) + (r->xMax == columns ? H : 0) + (r->yMin == 0 ? W : 0) + (r->yMax == rows ? W : 0);
      double q = 0.0, depth = 0.0;
      if (L > 0) {
        depth = r->sizeInPixels / L;
        q = depth != 0.0 ? L / depth : 0.0;
      }
      sliver = (q >= 3 && (area <= 0.25 || depth <= 0.2 * R)) || 0.25 * q >= 3 * area ||
               (0.2 * R * q >= 3 * depth && area <= 0.25);
    }

    // Solid regions too tall for the lines they may hold.
    const bool rowsAlongX = r->orientation % 180 == 0;
    const int along = rowsAlongX ? W : H, across = rowsAlongX ? H : W;
    const int s = along > 0 ? across : 0;
    if (r->textLineCount <= 1 && s > oneInch && r->nonsolid == 0) continue;
    if (r->textLineCount == 2 && s > oneAndHalf && r->nonsolid == 0) continue;

    if (r->textLineCount <= 2) {
      if (project(f, i) == -1) return -1;
      if (r->textLineCount == 0) {
        // The other orientation is tried when the lines found hold too
        // little ink for their extent.
        const int k = RoundedValue(f.peaks * f.meanE);
        const int black = RoundedValue(r->sizeInPixels * f.fraction);
        const double d = k <= 0 ? 0.0 : static_cast<double>(black) / k;
        if (!(f.meanE >= 0.000001 && d / f.meanE >= 0.2)) {
          const int original = r->orientation;
          int trial = -1;
          if (original % 180 == 0 && W < H)
            trial = 90;
          else if (original % 180 != 0 && W > H)
            trial = 0;
          if (trial >= 0) {
            Profile g;
            r->orientation = trial;
            const int result = project(g, i);
            r->orientation = original;
            if (result == -1) return -1;
            const int k2 = RoundedValue(g.peaks * g.meanE);
            const int black2 = RoundedValue(r->sizeInPixels * g.fraction);
            const double d2 = g.meanE < 0.000001 ? 0.0 : (k2 <= 0 ? 0.0 : static_cast<double>(black2) / k2) / g.meanE;
            const int m100 = RoundedValue(g.meanE * 100.0 / R);
            if (d2 >= 0.2 && g.peaks <= 1 &&
                (g.meanE < f.meanE || (g.peaks == 1 && f.peaks == 0 && m100 > 5 && m100 <= 17))) {
              f = g;
              r->orientation = trial;
            }
          }
        }
      }
      // Read across: a profile of no line, or of one or two lines taller
      // than body type, may be a block of text read across its lines. Where
      // the other orientation shows three or more lines of body size (of
      // one size, or with the largest and smallest left out of a body size
      // that the largest is within 3.46 of, as where among many lines two
      // ran together and one broke), and its runs of ink are the shorter
      // (the stems of type stand across its lines, so runs along lines are
      // short), the lines run that way. A profile of lines all smaller than
      // body type may likewise be the letters of a line of type running
      // across them, cut apart by the gaps between them: there one such
      // line read the other way suffices.
      const bool letters = f.peaks >= 3 && RoundedValue(f.meanE * 100.0 / R) < 6;
      if (r->nonsolid != 0 &&
          ((f.peaks <= 2 && (f.peaks == 0 || RoundedValue(f.meanE * 100.0 / R) > 18)) || letters)) {
        const int original = r->orientation;
        r->orientation = original % 180 == 0 ? 90 : 0;
        Profile g;
        if (project(g, i) == -1) {
          r->orientation = original;
          return -1;
        }
        bool consistent = false;
        double deviation = 0.0;
        const int size = RoundedValue(g.meanE * 100.0 / R);
        if (g.peaks >= (letters ? 1 : 3) && size >= 6 && size <= 18 && g.meanRun < f.meanRun &&
            (ExtentsOfOneSize(g.peaks, g.maxE, g.minE, g.meanE, R, consistent, deviation) || consistent))
          f = g;
        else
          r->orientation = original;
      }
    } else {
      f.peaks = r->textLineCount;
      f.maxE = f.minE = RoundedValue(static_cast<double>(R) * r->fontSize / 100.0);
      f.meanE = f.maxE;
    }
    if (sliver) continue;

    bool apposed = false;
    int textPeaks = 0, rulePeaks = 0;
    if (f.peaks > 1 && f.minE > 0 && f.maxE > 0 && static_cast<double>(f.maxE) / f.minE - 1.0 > 0.27) {
      status = DetermineIfTextApposedToRulesFromProjectionProfileInformation(apposed, textPeaks, rulePeaks, i, f.peaks);
      if (status == -1) return -1;
    }
    if (!apposed) {
      status = CalculateTextFindPValues(f.maxE, f.minE, f.meanE, f.peaks, f.fraction, f.longest, f.meanRun,
                                        f.transitions, i);
      if (status == -1) return -1;
      continue;
    }
    // Text between rules: fixed increments.
    r->textLineCount = textPeaks;
    r->textPValue += 0.2 * textPeaks + 0.1 - 0.1 * rulePeaks;
    r->drawingPValue += 0.05 * rulePeaks + 0.1;
    r->handwritingPValue += 0.1;
    r->equationPValue += 0.1;
    r->cartoonPValue += 0.05;
    r->tablePValue += 0.05;
    r->graphPValue += 0.05;
  }
  return status = 0;
}
