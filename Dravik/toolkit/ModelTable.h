// The scanner models that some analysis steps treat specially. The table is
// empty unless filled, so that no model is treated specially by default.
#pragma once

#include <string>
#include <vector>

// The lists of the table: what a model being listed changes.
enum class AnalysisModelList {
  kNegativeGamma16,     // negatives get the tone-map gamma 1.6
  kComputedBedPeak,     // the background range of the flatbed finder is always computed
  kSpecialAreaWindows,  // special fill areas take the model's own luma windows
  kLidFamilyPmu,        // lid reference families
  kLidFamilyTqa,
  kLidFamilyFen,
  kLidFamilyOvk,
  kLidNever,            // lid removal never runs
  kLidAlways,           // lid removal always runs on the flatbed
  kLidAlwaysUnlessFed,  // ... unless the page was fed from the feeder
};

struct AnalysisModelEntry {
  AnalysisModelList list;
  std::string model;   // the first model string
  std::string model2;  // the second model string; empty matches any
};

// Replaces the whole table; an empty vector empties it.
void SetAnalysisModelTable(std::vector<AnalysisModelEntry> entries);

// Whether an entry of `list` names the model strings: the first must equal
// the entry's model, the second the entry's second string unless that is
// empty. Null strings never match.
bool IsListedModel(AnalysisModelList list, const char* model, const char* model2);
