// The analysis configuration: the "DravikConfig" text that tunes the
// analysis per scanner model, read into the analysis parameter table.
//
// The text is the DCF block of the scanner profile (slot 77) or, without one,
// the legacy file "zqLegacy.dcf" in the device-support folder. Its first line
// begins with "DravikConfig". Lines are read up to 255 characters (a longer
// line continues as the next line). Only lines that begin with ">" and are
// longer than 3 characters count: ">M <model> <variant>" opens a section,
// selected when both names equal the model name (slot 68) and the variant
// name (slot 69) exactly; the other lines count only inside a selected
// section and hold a key (">AM", ">TIF", ...) followed by its numbers, all
// separated by blanks. A number that does not parse (or is out of range, or
// not finite) ends the line's reading: the fields not read keep what they
// held.
//
// Slots published by CConfigFile::Update:
//   37  std::vector<STMAIDDescr>*      identification records (TIF, TIH, TIB, TIL)
//   38  std::vector<STMALayoutDescr>*  layout records (TLP, TLW, TLG)
//   39  sGeneralDescr*                 the G flag and its two numbers
//   40  std::vector<sFillAreaDescr>*   fill areas (F?L, F?V, I?L, I?V)
//   41, 42                             the two IB numbers (250 and 80 by default)
//   44  sLidRemovalDescr*              the LR number and text
// and, from the keys, slot 1 (AT), slot 8 (AM) and slot 66 (LC).
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Dravik/config/AnalysisLog.h"
#include "Dravik/config/DataCollab.h"

// A record of the configuration: a kind letter and seven 32-bit fields, each
// an integer or a single-precision number as the kind says. Fields are
// numbered 1 to 7; a number outside reads 0 and is not written.
struct sConfigRecord {
  char kind;
  std::int32_t field[7];

  std::int32_t Int(int n) const { return n >= 1 && n <= 7 ? field[n - 1] : 0; }
  float Float(int n) const { return n >= 1 && n <= 7 ? std::bit_cast<float>(field[n - 1]) : 0.0f; }
  void SetInt(int n, std::int32_t value) {
    if (n >= 1 && n <= 7) field[n - 1] = value;
  }
  void SetFloat(int n, float value) {
    if (n >= 1 && n <= 7) field[n - 1] = std::bit_cast<std::int32_t>(value);
  }
};

// Identification records: kind 'F' (TIF: two template types, x, y, width,
// height, threshold), 'H' (TIH: class, count, x, y, width, height), 'B' (TIB:
// x, y, width, height as fields 1 to 4), 'L' (TIL: two margins as fields 1
// and 2). Lengths are floats in inches.
struct STMAIDDescr : sConfigRecord {};

// Layout records: kind 'P' (TLP: template type, x, y), 'W' (TLW: template
// type, x, y, width, height), 'G' (TLG: template type, x0, y0, dx, dy,
// columns, rows). Lengths are floats in inches.
struct STMALayoutDescr : sConfigRecord {};

// A fill area: kind 1 (X), 2 (M), 3 (S), 4 (L) or 0 (any other letter, from
// the key's second letter), the rectangle in inches and the fill gray.
struct sFillAreaDescr {
  std::int32_t kind;
  float x;
  float y;
  float width;
  float height;
  std::int32_t fill;
};

// The G line: `given` is 1 once the key was read; then its two numbers.
struct sGeneralDescr {
  std::int32_t given;
  float gamma;
  float value2;
};

// The LR line: its number and the text after the line's first "P".
struct sLidRemovalDescr {
  static constexpr int kTextSize = 257;  // 256 characters and a zero
  std::int32_t selector;
  char text[kTextSize];
};

static_assert(sizeof(sConfigRecord) == 32);
static_assert(sizeof(sFillAreaDescr) == 24);
static_assert(sizeof(sGeneralDescr) == 12);

class CConfigFileBase {
 public:
  // Copies the device-support folder, ending in '/', into `path` (room for
  // MAX_PATH characters); empty when no folder is known. The flag has no
  // effect.
  static void GetLaunchPath(char* path, bool flag);

  // SEAM(support folder): the engine tells the analysis where the device
  // support folder is (the device access layer's support folder). Empty or
  // null forgets it; a folder too long to name a file in is refused.
  static void SetLaunchPath(const char* folder);
};

class CConfigFile : public cDataCollab {
 public:
  static constexpr int kLineSize = 257;  // ReadLine size: 255 characters per line
  static constexpr std::int32_t kDefaultIB1 = 250;
  static constexpr std::int32_t kDefaultIB2 = 80;

  // Makes the debug log "ConfigLog" ("_LogConfig.txt") and clears it.
  CConfigFile();
  // Takes its published pointers back out of the table.
  ~CConfigFile();
  CConfigFile(const CConfigFile&) = delete;
  CConfigFile& operator=(const CConfigFile&) = delete;

  // Resets the results, reads the configuration and publishes slots 39, 40,
  // 41, 42, 44, 37 and 38.
  void Update();

  // Reads the configuration source into the results (see the file comment).
  void ReadConfigFile();

  // Reads the next non-empty line of at most size - 2 characters (a longer
  // line is split), without its line end (LF or CR LF); returns its length,
  // 0 at the end of the input.
  static int ReadLine(FILE* file, char* line, int size);

 private:
  void ReadLines(FILE* file);
  void ReadKeyLine(const char* line);

  sGeneralDescr m_general;
  std::int32_t m_IB1;
  std::int32_t m_IB2;
  std::vector<sFillAreaDescr> m_fillAreas;
  std::vector<STMAIDDescr> m_idDescr;
  std::vector<STMALayoutDescr> m_layoutDescr;
  std::int32_t m_sectionSelected;
  sLidRemovalDescr m_lidRemoval;
  DebugLog m_log;
};
