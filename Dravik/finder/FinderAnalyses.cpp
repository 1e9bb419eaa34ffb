/*
 * Builds the set of analysis calls the finder uses: a fresh set of production bindings, over which
 * any replacements held in one process-wide set are laid. A mutex guards that shared set, and
 * callers receive their own copy, so a later change does not reach a set already handed out.
 */
#include "Dravik/finder/FinderAnalyses.h"

#include <mutex>
#include <utility>

namespace {

// Guards g_replacements, both when it is read member by member and when it is exchanged.
std::mutex g_lock;
FinderAnalysisCalls g_replacements;

// Touches no shared state, so it can run without the lock.
FinderAnalysisCalls Production() {
  FinderAnalysisCalls c;
  c.internalize = [](ZudevoduvAnalysis& a, int bits, int w, int h, int xr, int yr, const unsigned char* p) {
    return a.ZudevoduvInternalizeScannerData(bits, w, h, xr, yr, p);
  };
  c.performAnalysis = [](ZudevoduvAnalysis& a) { return a.ZudevoduvPerformAnalysis(); };
  c.cropToRectangle = [](ZudevoduvAnalysis& a, double& skew, int start, int end) {
    return a.ZudevoduvCropToRectangle(skew, start, end);
  };
  c.analyzeNonCropMap = [](ZudevoduvAnalysis& a, bool& text, bool& nonText, double& p) {
    return a.ZudevoduvAnalyzeNonCropMap(text, nonText, p);
  };
  c.findSlides = [](ZudevoduvAnalysis& a) { return a.ZudevoduvFindSlides(); };
  c.findNegatives = [](ZudevoduvAnalysis& a) { return a.ZudevoduvFindNegatives(); };
  c.findPositiveStrips = [](ZudevoduvAnalysis& a) { return a.ZudevoduvAnalyzePositiveStrips(); };
  // Binds the full region list of the same analysis object, so the caller passes only an index
  // into it.
  c.rectangularize = [](ZudevoduvAnalysis& a, int index, int x0, int x1, int y0, int y1) {
    return a.ZudevoduvRectangularizePolygonRegionFromBBox(a.m_full_regions, index, x0, x1, y0, y1);
  };
  c.scanBedInternalize = [](ScanBedAnalysis& a, int res, int w, int h, unsigned char* rgb) {
    return a.InternalizeScannerData(res, w, h, rgb);
  };
  c.scanBedAnalysis = [](ScanBedAnalysis& a, unsigned int mask, bool& done) { return a.AnalysisNew(mask, done); };
  // After zoning the regions are re-presented (frames dissolved, the page
  // region made, backgrounds separated, touching regions merged, types
  // mapped onto the mask) with every switch on.
  c.scanBedPresentation = [](ScanBedAnalysis& a, unsigned int mask, bool& done, bool& altered) {
    return a.AnalysisAlterRegionPresentationAfterZoning(mask, done, altered, true, true, true);
  };
  return c;
}

// An empty std::function tests false, which is how a member without a replacement keeps its
// production call.
template <typename F>
void Take(F& into, const F& replacement) {
  if (replacement) into = replacement;
}

}  // namespace

// A member added to the struct needs a line both in Production and here; otherwise it stays empty
// or its replacement is ignored.
FinderAnalysisCalls CurrentFinderAnalysisCalls() {
  FinderAnalysisCalls c = Production();
  std::lock_guard<std::mutex> lock(g_lock);
  const FinderAnalysisCalls& r = g_replacements;
  Take(c.internalize, r.internalize);
  Take(c.performAnalysis, r.performAnalysis);
  Take(c.cropToRectangle, r.cropToRectangle);
  Take(c.analyzeNonCropMap, r.analyzeNonCropMap);
  Take(c.findSlides, r.findSlides);
  Take(c.findNegatives, r.findNegatives);
  Take(c.findPositiveStrips, r.findPositiveStrips);
  Take(c.rectangularize, r.rectangularize);
  Take(c.scanBedInternalize, r.scanBedInternalize);
  Take(c.scanBedAnalysis, r.scanBedAnalysis);
  Take(c.scanBedPresentation, r.scanBedPresentation);
  return c;
}

void SetFinderAnalysisCallsForTests(FinderAnalysisCalls replacements) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Exchanges the whole set and does not add to it. Replacing findSlides in one call and
  // findNegatives in the next leaves findSlides on its production call.
  g_replacements = std::move(replacements);
}

// An empty set has no replacements, so the next fetch returns production calls throughout.
void ResetFinderAnalysisCallsForTests() { SetFinderAnalysisCallsForTests({}); }
