/*
 * Keeps one process-wide list of model entries behind a mutex; the setter replaces it whole and
 * the lookup scans it up to the first match.
 */
#include "Dravik/toolkit/ModelTable.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_tableMutex;
std::vector<AnalysisModelEntry>& Table() {
  static std::vector<AnalysisModelEntry> table;
  return table;
}

}  // namespace

void SetAnalysisModelTable(std::vector<AnalysisModelEntry> entries) {
  std::lock_guard<std::mutex> lock(g_tableMutex);
  Table() = std::move(entries);
}

bool IsListedModel(AnalysisModelList list, const char* model, const char* model2) {
  if (!model) return false;
  std::lock_guard<std::mutex> lock(g_tableMutex);
  for (const AnalysisModelEntry& e : Table()) {
    if (e.list != list || e.model != model) continue;
    // An entry without a second string matches even when model2 is null.
    if (e.model2.empty()) return true;
    if (model2 && e.model2 == model2) return true;
  }
  return false;
}
