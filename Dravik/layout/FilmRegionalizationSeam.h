// A stand-in for the step the slide, negative and positive-strip finders end
// with (ZudevoduvSlidesNegativesPerformRegionalization, the result list), for
// their tests: with one set, the step runs it in its place and answers what
// it answers. None by default. The step reads it without a lock: set and
// reset it only while no analysis runs (see ReplacementHook).
#pragma once

#include <functional>

class ZudevoduvAnalysis;

void SetFilmRegionalizationReplacementForTests(std::function<int(ZudevoduvAnalysis&)> replacement);
void ResetFilmRegionalizationReplacementForTests();
