// Luma/chroma conversion of 16-bit RGB lines, used by the filters that
// smooth or judge noise on luma and chroma apart.
#pragma once

// In-place conversions between RGB and a luma/chroma form in 16-bit fixed
// point (neutral chroma 32767). Both do nothing for two samples per pixel or
// fewer, and convert the first three samples of each pixel.
void rgb2ycc(unsigned short* line, int width, int samplesPerPixel);
void ycc2rgb(unsigned short* line, int width, int samplesPerPixel);
