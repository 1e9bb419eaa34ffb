// Chain parameters every media pipe sets the same way as the print pipe.
// The pipes' stages are public members, so these work on any cScannerPipe.
#pragma once

#include <initializer_list>

#include "VarnixExpress/pipes/Tpipe.h"

class Tphoto;

namespace mediapipe {

// Clears only the stages' own links before they are deleted: their
// neighbours may be gone already (a sequencer's source), and the shared
// stages clear theirs before they go.
void unlink(std::initializer_list<Transform*> stages);
// The render scaler fits the image into `rect`; enlargement stays off.
void fitInto(cScannerPipe& pipe, Trect const& rect);
// The save scaler aims at the given size and resolution and may enlarge.
void saveScaling(cScannerPipe& pipe, Tpoint const& size, int resolution);
// The final scan's scaler brings rows and columns that the device
// delivered at unequal resolutions (a model may answer a resolution its
// sensor lacks in one direction with another in the other) both to the
// resolution the image asks, so the image is stored with square pixels;
// square pixels pass as they are.
void squareFinalScan(cScannerPipe& pipe);
// CM_DO_AUTO_EXPOSE / CM_DO_AUTO_COLOR of the image raise the photo stage's
// requests and are put back to 0.
void raiseAutoRequests(cScannerPipe& pipe, Tphoto* photo);
// The scaler presets of a progressive scan: the widest device scan at the
// capture resolution, the vertical scaler at 100 percent, the render rect.
void progressivePresets(cScannerPipe& pipe);
// Mirror, quarter turn and small-angle rotation of a standard-format
// conversion; returns the small angle the destination records.
double convertParameters(cScannerPipe& pipe);

}  // namespace mediapipe
