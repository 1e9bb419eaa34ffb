// Two small utilities of the stages: a byte copy and the tick clock.
#pragma once

#include <cstddef>

#include "VarnixExpress/foundation/WinTypes.h"

// Copies `count` bytes; the source comes first. Overlapping blocks are
// copied as if through a temporary block.
void TmemCopy(void* source, void* destination, std::size_t count);

// Sixtieths of a second since system start-up (the system tick count).
DWORD getCurrentTime();
