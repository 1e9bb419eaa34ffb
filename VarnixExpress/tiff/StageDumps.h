// The TIFF writer of the stage debug dumps: each dump is a big-endian,
// uncompressed, single-strip TIFF file of the stage's lines.
#pragma once

namespace vxtiff {

// Installs the writer in the stage base; until it is called (once, at
// engine start, or by a test) stages open no dump files. Safe to call again.
void InstallStageDumps();

}  // namespace vxtiff
