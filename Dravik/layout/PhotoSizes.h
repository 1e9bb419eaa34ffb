// The standard photo print sizes the crop recognises, and the two ways a
// measured rectangle is matched against them. Sizes are in inches; a
// rectangle matches a size in either orientation.
#pragma once

struct StandardPhotoSize {
  double longSide;
  double shortSide;
  double ratio;         // short / long
  double inverseLong;   // 1 / longSide, the divisor of relative differences
  double inverseShort;  // 1 / shortSide
  double bonus;         // what a match adds to a candidate's cost
};

inline constexpr int kStandardPhotoSizeCount = 3;
inline constexpr StandardPhotoSize kStandardPhotoSizes[kStandardPhotoSizeCount] = {
    {5.0, 3.5, 0.7, 0.2, 0.2857142857142857, 5.0},
    {6.0, 4.0, 0.666667, 0.16666666666666666, 0.25, 5.0},
    {5.905511811023622, 3.937007874015748, 0.666667, 0.16933333333333334, 0.254, 4.0},  // 150 x 100 mm
};

// The sizes people print, from a wallet to 8 x 10 with the square formats
// (long side, short side in inches): the standard sizes and the others.
struct PrintSize {
  double longSide;
  double shortSide;
};
inline constexpr int kPrintSizeCount = 11;
inline constexpr PrintSize kPrintSizes[kPrintSizeCount] = {
    {3.5, 2.5},  // wallet
    {5.0, 3.5},
    {6.0, 4.0},
    {5.905511811023622, 3.937007874015748},  // 150 x 100 mm
    {7.0, 5.0},
    {10.0, 8.0},
    {3.5, 3.5},
    {4.0, 4.0},
    {5.0, 5.0},
    {6.0, 6.0},
    {8.0, 8.0},
};

// True when width × height inches is a standard size: within 2.5 percent on
// both sides, or within 4 percent on both sides with the aspect ratio within
// 1 percent when the first side is off by more than 2.5 percent. False for
// sides below 1e-6.
bool MatchesStandardPhotoSize(double width, double height);

// True when width × height inches is a print size of kPrintSizes by the same
// tolerance as MatchesStandardPhotoSize.
bool MatchesPrintSize(double width, double height);

// Whether a traced outline of n vertices (pixels), measured along its skew
// (radians, the crop's sense), is a print's size: its sides less the pixel
// its outline runs outside the print on each side (the print's blurred edge
// and shadow) match kPrintSizes. False without vertices or resolution.
bool OutlineIsOfAPrintsSize(const int* xs, const int* ys, int n, double skew, double xResolution,
                            double yResolution);

// True when width × height inches is within the given relative tolerances of
// a standard size (no aspect rule).
bool MatchesStandardPhotoSizeWithin(double width, double height, double widthTolerance, double heightTolerance);

// Whether a rectangle of width x height inches could lie within one print:
// within the largest standard size, its sides grown by the loose matching
// tolerance, upright or turned by any skew up to 45 degrees.
bool CouldLieWithinOnePrint(double width, double height);

// Whether an area of square inches is as large as a whole print: at least the
// smallest of kPrintSizes (a wallet) with its sides shrunk by the loose
// matching tolerance.
bool CoversAWholePrint(double area);
