// The strip record: creation, its owned arrays, moves; and the offset
// tables of the strip geometry.
#include "Dravik/scanbed/DirectionalStatus.h"

#include <new>
#include <utility>

DIRECTIONAL_STATUS::DIRECTIONAL_STATUS(int angle, bool parallelLine) : angle(angle), active(parallelLine ? 0 : 1) {}

DIRECTIONAL_STATUS::~DIRECTIONAL_STATUS() { FreeArrays(); }

// The default member initialisers run before the body, so the array pointers are null when the
// assignment frees the old arrays.
DIRECTIONAL_STATUS::DIRECTIONAL_STATUS(DIRECTIONAL_STATUS&& other) noexcept { *this = std::move(other); }

DIRECTIONAL_STATUS& DIRECTIONAL_STATUS::operator=(DIRECTIONAL_STATUS&& other) noexcept {
  // Without this test a self-move would free the very arrays it is about to take over.
  if (this == &other) return *this;
  FreeArrays();
  angle = other.angle;
  ystart = other.ystart;
  yend = other.yend;
  xstart = other.xstart;
  xend = other.xend;
  length = other.length;
  thickness = other.thickness;
  // The source pointer becomes null, so the other record's destructor cannot free an array that
  // now belongs here. The plain fields are copied and stay set in the source.
  profile = std::exchange(other.profile, nullptr);
  unclassified = other.unclassified;
  is_whitespace = other.is_whitespace;
  is_dense = other.is_dense;
  active = other.active;
  column_start = std::exchange(other.column_start, nullptr);
  column_end = std::exchange(other.column_end, nullptr);
  return *this;
}

void DIRECTIONAL_STATUS::FreeArrays() {
  AnalysisFree(profile);
  AnalysisFree(column_start);
  AnalysisFree(column_end);
  profile = column_start = column_end = nullptr;
}

int DIRECTIONAL_STATUS::AllocateProfile() {
  AnalysisFree(profile);
  profile = nullptr;
  if (length < 1) return 0;
  profile = AnalysisNew<int32_t>(static_cast<std::size_t>(length));
  if (profile == nullptr) return -1;
  std::fill(profile, profile + length, 0);
  return 0;
}

int DIRECTIONAL_STATUS::AllocateColumnLimits() {
  AnalysisFree(column_start);
  AnalysisFree(column_end);
  column_start = column_end = nullptr;
  if (thickness < 1) return 0;
  column_start = AnalysisNew<int32_t>(static_cast<std::size_t>(thickness));
  column_end = AnalysisNew<int32_t>(static_cast<std::size_t>(thickness));
  // Either request may have failed alone; dropping both keeps the rule that the two limits exist
  // together or not at all.
  if (column_start == nullptr || column_end == nullptr) {
    AnalysisFree(column_start);
    AnalysisFree(column_end);
    column_start = column_end = nullptr;
    return -1;
  }
  std::fill(column_start, column_start + thickness, 0);
  std::fill(column_end, column_end + thickness, length);
  return 0;
}

DIRECTIONAL_STATUS* CreateDirectionalStatusArray(int count, int angle, bool parallelLines) {
  if (count < 1) return nullptr;
  auto* records = AnalysisNew<DIRECTIONAL_STATUS>(static_cast<std::size_t>(count));
  if (records == nullptr) return nullptr;
  // Each record is constructed in place in the allocated block, so destruction must be explicit
  // too: destructors first, to free the owned arrays, then the block.
  for (int i = 0; i < count; ++i) new (records + i) DIRECTIONAL_STATUS(angle, parallelLines);
  return records;
}

void DestroyDirectionalStatusArray(DIRECTIONAL_STATUS* records, int count) {
  if (records == nullptr) return;
  for (int i = 0; i < count; ++i) records[i].~DIRECTIONAL_STATUS();
  AnalysisFree(records);
}

void FillStripOffsets(int32_t* table, int n, double start, double step) {
  if (table == nullptr) return;
  // Sampling starts half a step in, at the middle of entry 0. With start 10.5 and step 0.25, v
  // runs 10.625, 10.875, 11.125 and the table gets 10, 10, 11.
  double v = start + 0.5 * step;
  for (int i = 0; i < n; ++i, v += step) table[i] = TruncatedStripPosition(v);
}
