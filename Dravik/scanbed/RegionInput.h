// What both region readers of the scan-bed analysis do to the analysis and
// its regions: read a document file, replace the region list, replace an
// outline. Counts always follow what was made, so a list or an outline left
// by a failed allocation is whole.
#pragma once

#include <functional>

#include "Dravik/scanbed/ScanBedRecords.h"

namespace scanbed {

// Reads the regular file open at `fd` into a buffer of the analysis
// allocator (up to the size fstat gives), closes `fd` and returns
// parse(buffer, length) (a null buffer and 0 for an empty file). Returns -1
// when memory runs out, -2 when the file cannot be read or is too large for
// an int length, without parsing.
int ParseDocumentFile(int fd, const std::function<int(char* buffer, int length)>& parse);

// Releases `list` and, for 1 ≤ n, makes it n fresh regions. Returns 0, or -1
// when memory runs out (`count` then holds the regions made).
int ReplaceRegionList(ScanBedRegion**& list, int& count, int n);

// Releases the region's outline and, for 1 ≤ n, gives it n vertices at
// (0, 0). Returns 0, or -1 when memory runs out (no outline then).
int ReplaceOutline(ScanBedRegion& region, int n);

// Whether the outline can be scan-converted as it stands: no vertices, or
// both arrays with the last vertex on the first and no more crossings than
// an int counts.
bool OutlineClosed(const ScanBedRegion& region);

}  // namespace scanbed
