// The version of the framework library, as the loaded library reports it
// ("major.minor.patch"; the major number is the library's SOVERSION).
#pragma once

const char* VarnixScanVersion();
