// The sprocket holes of 35 mm film: where a strip's rebates show (a holder
// window wider than the film, or film lying on the glass), the lamp shines
// through two rows of small holes 4.75 mm apart along each rebate, the rows
// 29 mm apart across the strip. The rows give the strip itself: its axis,
// its skew, its middle line and the stretch of film they run along. The
// template identification reads them to tell strips from mounted slides;
// the strip finders cut the frames between them.
#pragma once

#include <vector>

// A strip found by its two rows of holes, in pixels of the image searched.
struct SprocketStrip {
  bool alongX = false;   // the strip runs along x (else down y)
  double skew = 0.0;     // radians the strip is turned from its axis, clockwise on the image (y down)
  double cx = 0.0;       // the middle between the rows at the middle of the holes' stretch
  double cy = 0.0;
  double ax = 0.0;       // unit vector along the strip (towards +y, or +x)
  double ay = 0.0;
  double nx = 0.0;       // unit vector across (towards +x, or +y)
  double ny = 0.0;
  double from = 0.0;     // the holes' stretch along the strip, from the centre
  double to = 0.0;
  double halfSpan = 0.0;  // half the distance between the two rows
  int holes = 0;          // holes in both rows
};

// Film geometry at `resolution`, in pixels.
struct SprocketGeometry {
  double mm = 0.0;          // pixels a millimetre
  double pitch = 0.0;       // hole to hole along a row (4.75 mm)
  double holeAlong = 0.0;   // a hole's length along the strip (2.8 mm)
  double holeAcross = 0.0;  // and across it (1.98 mm)
  double rowSpan = 0.0;     // row to row, centre to centre (29 mm)
  explicit SprocketGeometry(int resolution);
};

// The lamp level of an image, given its darkest channel per pixel: pixels
// at or above it are open lamp (lamp through holes, or beside the film).
// The brightest level reached by the area of a few holes, less 20, and not
// below 160.
int SprocketLampLevel(const unsigned char* darkest, int width, int height, int resolution);

// The strips whose two hole rows show in `darkest` (the darkest channel of
// each pixel, width × height, rows top to bottom) at `resolution`. A row is
// five or more holes in line at the pitch, turned at most 4 degrees from an
// axis; two parallel rows 29 mm apart (within 10 %) overlapping along half
// the shorter make a strip. Empty when the resolution is too low to see a
// hole (below 2.5 pixels across) or nothing shows.
std::vector<SprocketStrip> FindSprocketStrips(const unsigned char* darkest, int width, int height, int resolution);

// Whether an RGB image (3 bytes a pixel, `stride` bytes a row) shows a strip
// by its hole rows.
bool ShowsSprocketRows(const unsigned char* rgb, int width, int height, int stride, int resolution);
