// The tables every media pipe's stages share, computed ahead of the first
// pipe.
//
// Each table (the sRGB curve and its inverse, the dark-limiting curve of a
// new stage, the retinex log tables, the noise estimator's square roots, the
// density tables, the expansion of gamma-coded 8-bit data) is computed once by whoever asks first, and a caller that
// asks while it is being computed waits until it is done. The
// warm-up asks for all of them at once, a thread or more per table family
// (the longest are computed in parts that the threads asking share), as
// soon as an engine's model is made, so that the first pipe made for the preview
// finds them ready (or waits only for what is still being computed). Without
// threads to be had nothing is lost: the stages compute them as they are
// made.
#pragma once

namespace vxpipes {

// Starts the warm-up threads and returns at once; nothing while a warm-up
// started earlier has not been joined. The tables that stay for the life of
// the process are asked for by the first start only; the density tables,
// which go with their last user, are held by the warm-up from its start
// until it is joined, and built again by a later start.
void StartPipeTableWarmUp();

// Waits for the warm-up threads still running, joins them and lets go of
// the warm-up's hold on the density tables; at once when none runs. Safe
// from any thread and repeatedly; the threads are also joined at exit.
void JoinPipeTableWarmUp();

// The table families one by one, on the calling thread (each does nothing
// once its tables exist).
enum class PipeTableFamily { StandardGamma, DarkCurve, RetinexLog, NoiseSqrt, Density, DeviceExpansion };
inline constexpr PipeTableFamily kPipeTableFamilies[] = {
    PipeTableFamily::StandardGamma, PipeTableFamily::DarkCurve, PipeTableFamily::RetinexLog,
    PipeTableFamily::NoiseSqrt,     PipeTableFamily::Density,   PipeTableFamily::DeviceExpansion};
void ComputePipeTables(PipeTableFamily family);

}  // namespace vxpipes
