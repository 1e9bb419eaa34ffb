// Log lines of device access (bundle loading, detection, discovery). Each is
// written to the device log and kept in a short in-process list, so callers
// and tests can see why a bundle was refused.
#pragma once

#include <string>
#include <vector>

namespace vxdev {

void AccessLog(bool error, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The most recent lines (at most 256), oldest first; and a way to clear them.
std::vector<std::string> RecentAccessLog();
void ClearAccessLog();

// The first few (three) of `reasons` joined with "; ", and a count of the
// rest: how a failure names what was refused or skipped.
std::string FirstFewReasons(const std::vector<std::string>& reasons);

}  // namespace vxdev
