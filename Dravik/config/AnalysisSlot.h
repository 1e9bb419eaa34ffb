// The names of the slots of the analysis parameter table (DataCollab.h).
// Slots not named here are unused and read 0.
#pragma once

namespace AnalysisSlot {

// Inputs of the page-analysis transform and the configuration file.
inline constexpr int photoMode = 1;            // 0 photos on the flatbed; 1 or 2 documents
inline constexpr int width = 2;                // scan width in pixels
inline constexpr int height = 3;               // scan height in lines (lines received, after DoAnalysis)
inline constexpr int depth = 4;                // bits per pixel of the analysis image: 8 or 24
inline constexpr int resolution = 5;           // scan resolution in dots per inch
inline constexpr int ADFScan = 7;              // the page comes through the document feeder
inline constexpr int analysisMode = 8;         // 0 first image, 1 every image, 2 one box, 3 whole bed
inline constexpr int regionCount = 9;          // result: regions found
inline constexpr int pixelLayout = 10;         // pixel layout for painting exclusion areas (0: three bytes)
inline constexpr int orientation = 12;         // result: page orientation in degrees, 0 or 90
inline constexpr int usePolygons = 20;         // polygons carry the outline of each region
inline constexpr int finderConstant = 21;      // 220, put by the image finder; read by nobody
inline constexpr int logStyle = 22;            // 2: the "Quobel" log and debug-file family
inline constexpr int analysisResolution = 30;  // resolution the finders work at (75 dpi or lower)
inline constexpr int analysisWidth = 31;
inline constexpr int analysisHeight = 32;
inline constexpr int analysisScale = 33;   // analysisResolution / resolution × 1000
inline constexpr int logEnabled = 34;      // the analysis log is on
inline constexpr int fullRegionUsed = 35;  // the finder fell back to the whole scan bed
inline constexpr int grayConverted = 36;   // 8-bit gray input was expanded to colour
// Pointers into the analysis configuration.
inline constexpr int identificationRecords = 37;
inline constexpr int layoutRecords = 38;
inline constexpr int configObject = 39;  // key G given, and its gamma
inline constexpr int fillAreaRecords = 40;
inline constexpr int emptySlideBrightness = 41;  // first value of key IB (250)
inline constexpr int templateBrightness = 42;    // second value of key IB (80)
inline constexpr int templateOrigin = 43;        // pointer to the template origin pair
inline constexpr int lidRemovalSetting = 44;     // pointer to the key LR setting
// Scanner and scan.
inline constexpr int scannerUseADF = 61;
inline constexpr int scannerUseADFDuplex = 62;
inline constexpr int scannerUseXPA = 63;
inline constexpr int pageAnalysisResult = 64;  // result: transparency template type
inline constexpr int photoNegative = 65;
inline constexpr int scannerLidColor = 66;
inline constexpr int transformConstant = 67;  // 1, put by the page-analysis transform; read by nobody
inline constexpr int modelString = 68;
inline constexpr int modelString2 = 69;
inline constexpr int adfType = 70;
inline constexpr int adfMaxHeight = 71;
inline constexpr int pageFedFromADF = 72;
inline constexpr int exclusionAreaCount = 73;
inline constexpr int exclusionAreas = 74;
inline constexpr int adfAvailable = 75;
inline constexpr int xpaAvailable = 76;
inline constexpr int dcfText = 77;
inline constexpr int interframeGaps = 78;  // result: pointer to the interframe-gap records
inline constexpr int blankPage = 79;       // result: the page was judged blank
inline constexpr int frameFilmBases = 80;  // result: pointer to the film base beside each region, one a region

}  // namespace AnalysisSlot
