// The bounds every property list read is held to, checked on the bytes
// before any parser builds a tree: a hostile file can neither nest deep
// enough to exhaust the stack (building or freeing the tree recurses) nor,
// through shared references in a binary list, expand into more values than
// the bound.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vxplat {

inline constexpr std::size_t kMaxPropertyListBytes = std::size_t{16} << 20;
inline constexpr int kMaxPropertyListDepth = 256;  // levels of values; a root scalar is one
inline constexpr std::size_t kMaxPropertyListValues = std::size_t{1} << 18;  // keys count as values

// Checks `bytes` (XML or binary, chosen by the "bplist00" header) against the
// bounds above without parsing them into a tree: the size, the nesting, the
// number of values, and no string or key holding a NUL character. XML must
// also be plainly formed (every element closed by its own name, no markup
// hidden in comments, CDATA or attribute values, every <integer> a whole
// number). False with the reason in `error`.
bool CheckPropertyListBounds(std::string_view bytes, std::string* error = nullptr);

}  // namespace vxplat
