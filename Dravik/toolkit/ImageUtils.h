// Free functions the analysis classes share for working on analysis images
// and on profiles taken from them. They keep no state and report no errors.
//
// Images are rows of bytes, top row first: 24-bit pixels are R, G, B, 8-bit
// pixels one gray byte. Gray of a 24-bit pixel is (R + G + B) / 3 unless a
// function says otherwise. Rectangles are right- and bottom-exclusive; an
// empty or inverted one is empty, and a function given a row stride keeps
// its rectangle inside the row (columns below 0 or past the stride, and
// rows above 0, are cut off). Rows below the image are the caller's to keep
// out: ValidateBmpRect clips a rectangle to an image.
#pragma once

#include <cstdint>

#include "VarnixExpress/foundation/WinTypes.h"

// Every 16-bit sample of width × height three-sample pixels to its high byte.
void Convert16To8(unsigned char* dst, const unsigned short* src, int width, int height);
// Every 16-bit gray sample written three times.
void ConvertGray16ToColor48(unsigned short* dst, const unsigned short* src, int width, int height);

// Levels inLow..inHigh to outLow..outHigh through a 256-entry table; depth 8
// or 24. With inHigh equal to inLow, values below inHigh give outLow and the
// others outHigh.
void AdjustLevels(unsigned char* image, std::uint32_t width, std::uint32_t height, std::uint16_t depth, int inLow,
                  int inHigh, int outLow, int outHigh);
// Every sample v + delta, limited to 0..255; depth 8 or 24.
void ZQBrightness(int delta, unsigned char* image, std::uint32_t width, std::uint32_t height, std::uint16_t depth);
// Contrast stretch: 8-bit to the full range; 24-bit from the green samples,
// red and blue shifted by green's change.
void ZQhistoStretch(unsigned char* image, std::uint16_t depth, std::uint16_t height, std::uint16_t width,
                    std::uint32_t stride);
// In-place smoothing (4 × centre + the four neighbours) / 8 of the interior.
void ZQsmoothImage(unsigned char* image, std::uint16_t depth, std::uint16_t height, std::uint16_t width);
// In-place edge enhancement (19 × centre − 2 × sides − corners) / 7.
void ZQenhanceEdges(unsigned char* image, std::uint16_t depth, std::uint16_t height, std::uint16_t width);
// Nearest-neighbour scaling; depth 8 or 24.
void ZQScale(const unsigned char* src, unsigned char* dst, std::uint32_t srcWidth, std::uint32_t srcHeight,
             std::uint32_t dstWidth, std::uint32_t dstHeight, std::uint16_t depth);

// Separable 7-tap Gaussian of a 24-bit image; pixels within 3 of an edge
// keep their values. Nothing changes when the working copy cannot be had.
void GaussianBlur(unsigned char* image, int width, int height, int stride);
// 3 × 3 convolution of a 24-bit image, kernel entries in row order; the
// first and last row and column of `dst` are not written.
void Apply3x3Kernel(unsigned char* dst, const unsigned char* src, int width, int height, int stride,
                    const double* kernel);
// The same in place; border pixels keep their values.
void Apply3x3Kernel(unsigned char* image, int width, int height, int stride, const double* kernel);

// The 24-bit pixels of the rectangle into a packed buffer.
void ExtractImage(unsigned char* dst, const unsigned char* src, tagRECT rect, int stride);
// Clips a rectangle to a width × height image.
void ValidateBmpRect(tagRECT* rect, int width, int height);
// (max(x, left), max(y, top), min(x + w, right), min(y + h, bottom)) of bounds.
void MakeRECT(tagRECT* out, int x, int y, int w, int h, tagRECT bounds);

// Per row (column) of the rectangle, the mean gray of its pixels, less the
// profile's lower threshold.
void BuildProfileAlongRows(const unsigned char* image, int* profile, tagRECT rect, int stride, int bitsPerPixel);
void BuildProfileAlongColums(const unsigned char* image, int* profile, tagRECT rect, int stride, int bitsPerPixel);
// The smallest level g (0..255) at which more than n / 20 values are at
// most g, plus 1; `threshold` unchanged when there is none.
void FindLowerThreshold(const int* profile, int n, int* threshold);
// The centre and extent of the mass of profile[from..to]; 1 when found, 0
// (outputs unchanged) when the mass is below 10.
int FindCenterOfEnergy(const int* profile, int n, int from, int to, double* centre, double* start, double* end);
// The centre of a bright spot in the rectangle; 1 when found, else 0 with
// x = y = 0.
int LocateHole(const unsigned char* image, tagRECT rect, int stride, int bitsPerPixel, double* x, double* y);
// Entropy in bits of the gray histogram of the rectangle of a 24-bit image.
double CalculateEntropy(const unsigned char* image, tagRECT rect, int stride);
// One pixel to L*a*b* in place (a and b as signed bytes).
void RGBToLab(unsigned char* pixel);
// Has no effect.
void BuildVisibleEntrySnapshot(int* entries, int count);
