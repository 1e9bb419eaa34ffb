// Where the running bundle lives, for its own resources.
#pragma once

#include <cstdint>
#include <string>

namespace vxbundle {

// The bundle's "Contents/Resources/" folder (with a trailing '/'), found from
// the shared object this code is linked into; empty when unknown.
std::string ResourcesFolder();

// Parses a product id or number written in decimal or with a 0x prefix
// (digits only: no sign, blank or octal form), at most 0xFFFFFFFF.
bool ParseNumber(const std::string& text, uint32_t* value);

// Whether `list` (the value of VARNIX_ATTACHED_PIDS: product ids in
// decimal or 0x-hex, separated by commas or blanks; may be null) names
// `productId`.
bool ListsProductId(const char* list, uint32_t productId);

}  // namespace vxbundle
