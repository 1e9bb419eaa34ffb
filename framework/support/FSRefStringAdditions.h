// File references from path strings. A reference here is the path of an
// existing file or folder (UtilsCIP::FSRef).
#pragma once

#include <string>

#include "VarnixExpress/macutil/UtilsCIP.h"

// Fills `ref` with the absolute path of the file or folder at `path` and
// answers true. When nothing is there: false, unless `createFileIfNecessary`,
// in which case a new empty file is made first -- created exclusively and
// never through a link, so a file that appeared meanwhile or a planted link
// is never written through -- and false when it cannot be made. Nothing is
// raised or logged; `ref` is left as it was on failure.
bool getFSRef(const std::string& path, UtilsCIP::FSRef& ref, bool createFileIfNecessary);
