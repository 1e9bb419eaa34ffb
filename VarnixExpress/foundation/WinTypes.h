// Windows-style type names with the fixed widths the engine relies on.
//
// `long` is 64-bit on Linux x86_64, so nothing described as a 32-bit quantity
// is ever declared `long`: an HRESULT such as 0x80040001 must stay negative.
#pragma once

#include <cstddef>
#include <cstdint>

using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using HRESULT = std::int32_t;
using BOOL = std::int32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using UCHAR = std::uint8_t;
using INT = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using WCHAR = wchar_t;  // four bytes here, as the engine's wide strings expect

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

static_assert(sizeof(DWORD) == 4 && sizeof(ULONG) == 4 && sizeof(UINT) == 4);
static_assert(sizeof(LONG) == 4 && sizeof(HRESULT) == 4 && sizeof(BOOL) == 4);
static_assert(sizeof(WORD) == 2 && sizeof(BYTE) == 1 && sizeof(SHORT) == 2);
static_assert(sizeof(WCHAR) == 4, "wide characters are 32-bit");
static_assert(static_cast<HRESULT>(0x80040001u) < 0, "failure codes must be negative");

struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using RECT = tagRECT;
static_assert(sizeof(tagRECT) == 16);

struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
using RGBQUAD = tagRGBQUAD;
static_assert(sizeof(tagRGBQUAD) == 4);

struct tagPOINT {
  LONG x;
  LONG y;
};
using POINT = tagPOINT;

// A 128-bit class identifier (device models, bundle interfaces).
struct _GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using GUID = _GUID;
using CLSID = _GUID;
static_assert(sizeof(_GUID) == 16);
