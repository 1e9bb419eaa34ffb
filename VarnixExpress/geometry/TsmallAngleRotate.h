// Straightens (deskews) an image by a small angle, at most 25 degrees
// either way, with bilinear interpolation.
//
// The output is the largest upright rectangle inside the turned image, less
// a border of one pixel on each side. Output lines are made one at a time
// from a rolling window of input lines only as tall as the slope across the
// output needs; the window moves down by about an eighth of its height at a
// time. Output pixels whose source falls outside the image are white.
//
// Only 16-bit colour (three samples) and 16-bit grey lines are turned; the
// stage passes lines through at angle 0 and at final resolutions of 1201
// dots per inch or more.
#pragma once

#include <cstdint>

#include "VarnixExpress/transform/Transform.h"

class TsmallAngleRotate : public TransformSW {
 public:
  TsmallAngleRotate(cCollaborationDictionary* dict, int imageIndex);
  ~TsmallAngleRotate() override;

  // Stores the angle in degrees, limited to -25 .. 25.
  void setRotationAngle(double degrees);
  double rotationAngle() const { return m_angle; }

  int preInit() override;
  int postInit() override;
  int getImage(int* lines, Tbuffer* buffer) override;
  int postTerm() override;

  // Moves the window down by the roll step: 0, the input's error, or -1
  // when the input delivered fewer lines than asked (those rows are white).
  int RollBuffer();
  // One output pixel from source position (sx, sy).
  void MapGray(double sx, double sy, unsigned short* out);
  void MapColor(double sx, double sy, unsigned short* out);
  // The source position of output pixel (x, y).
  void Reflect(int x, int y, double* sx, double* sy);
  // Adds trunc(weight * sample) of pixel (x, y) to r, g and b (grey: its one
  // sample to each), rolling the window down to row y first.
  void SourceValue(int x, int y, double weight, unsigned short* r, unsigned short* g, unsigned short* b);

  // The geometry postInit settled, for logs and tests.
  int windowHeight() const { return m_windowHeight; }
  int rollStep() const { return m_rollStep; }
  int slopeLines() const { return m_slopeLines; }
  int imageIndex() const { return m_imageIndex; }

  // Fields, in their fixed order.
  double m_angle;
  std::int32_t m_produced;
  std::int32_t m_colour;
  std::int32_t m_imageIndex;
  double m_radians;
  double m_outCenterX;
  double m_outCenterY;
  double m_inCenterX;
  double m_inCenterY;
  double m_heightRatio;
  double m_widthRatio;
  double m_cos;
  double m_sin;
  std::int32_t m_rollStep;
  std::int32_t m_inHeight;
  std::int32_t m_inWidth;
  Tbuffer* m_window;  // owned; on the input map
  unsigned char* m_windowData;
  std::int32_t m_inBytesPerRow;
  Tbuffer* m_rollBuffer;  // owned; on the input map
  std::int32_t m_windowLoaded;
  std::int32_t m_firstLine;
  std::int32_t m_windowHeight;
  std::int32_t m_savedOutHeight;

 private:
  // Pulls until `count` lines are in `buffer` or the input has no more;
  // the lines delivered go to *got.
  int pullLines(Tbuffer* buffer, int count, int* got);
  // The window row holding source row iy and the one below it, after
  // rolling as far as needed; null when the row cannot be had.
  const unsigned short* windowRow(int iy);

  std::int32_t m_slopeLines = 0;
  int m_rollError = 0;  // an input error met while rolling
};
