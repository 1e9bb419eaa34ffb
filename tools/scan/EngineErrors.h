// The engine's error codes as sentences for the front end's messages.
#pragma once

#include <string>

namespace vxscan {

// "what went wrong, in words (engine error N)"; codes without a sentence of
// their own say so.
std::string EngineErrorText(long code);

// Checks that the temporary root (VARNIX_TMPDIR, else /tmp/) is a folder
// that takes files and folders, before the engine needs it. False with
// `error`.
bool CheckTemporaryRoot(std::string* error);

}  // namespace vxscan
