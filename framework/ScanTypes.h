// The Windows-style type names the public interface of the framework uses,
// with the widths the engine gives them. Only names that the X11 headers do
// not also define are here (no BOOL, BYTE or INT32), so an application may
// include both in any order; the engine's full set (WinTypes.h) declares the
// same names the same way.
#pragma once

#include <cstdint>

using LONG = std::int32_t;
