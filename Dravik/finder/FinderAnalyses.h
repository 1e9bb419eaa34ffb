// The calls the image finder makes into the layout and the scan-bed
// analyses, behind one seam. Production binds the analyses' own entry
// points; a test binds scripted doubles that fill the analysis objects'
// result fields as a run of the analysis would.
#pragma once

#include <functional>

#include "Dravik/layout/ZudevoduvAnalysis.h"
#include "Dravik/scanbed/ScanBedAnalysis.h"

struct FinderAnalysisCalls {
  // Layout analysis.
  std::function<int(ZudevoduvAnalysis&, int bitsPerPixel, int width, int height, int xResolution, int yResolution,
                    const unsigned char* pixels)>
      internalize;
  std::function<int(ZudevoduvAnalysis&)> performAnalysis;
  std::function<int(ZudevoduvAnalysis&, double& skew, int bgStart, int bgEnd)> cropToRectangle;
  std::function<int(ZudevoduvAnalysis&, bool& textFound, bool& nonTextFound, double& p)> analyzeNonCropMap;
  std::function<int(ZudevoduvAnalysis&)> findSlides;
  std::function<int(ZudevoduvAnalysis&)> findNegatives;
  std::function<int(ZudevoduvAnalysis&)> findPositiveStrips;
  std::function<int(ZudevoduvAnalysis&, int index, int xMin, int xMax, int yMin, int yMax)> rectangularize;
  // Scan-bed analysis.
  std::function<int(ScanBedAnalysis&, int resolution, int width, int height, unsigned char* rgb)> scanBedInternalize;
  std::function<int(ScanBedAnalysis&, unsigned int typeMask, bool& done)> scanBedAnalysis;
  std::function<int(ScanBedAnalysis&, unsigned int typeMask, bool& done, bool& flag)> scanBedPresentation;
};

// The calls in force: the production bindings, with any member a test
// replaced.
FinderAnalysisCalls CurrentFinderAnalysisCalls();

// Tests: every non-empty member replaces the production call of that name.
void SetFinderAnalysisCallsForTests(FinderAnalysisCalls replacements);
void ResetFinderAnalysisCallsForTests();
