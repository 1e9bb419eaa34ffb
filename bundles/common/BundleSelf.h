// Where the running bundle lives, for its own resources.
#pragma once

#include <cstdint>
#include <string>

namespace vxbundle {

// The bundle's "Contents/Resources/" folder (with a trailing '/'), found from
// the shared object this code is linked into; empty when unknown.
std::string ResourcesFolder();

// Parses a product id or number written in decimal or with a 0x prefix.
bool ParseNumber(const std::string& text, uint32_t* value);

}  // namespace vxbundle
