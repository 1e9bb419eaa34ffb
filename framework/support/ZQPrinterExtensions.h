// The paper sizes a printer offers, with their names, sheet sizes and
// printable areas in points, read through the printing manager.
//
// A paper record holds the paper's identifier and display name, the sheet's
// width and height, and the printable rectangle: x = left margin, y = top
// margin, width = sheet width less the left and right margins, height =
// sheet height less the top and bottom margins (never below 0). All sizes
// are points, kept in single precision.
//
// Papers the print server describes badly (a zero, negative or absurd size
// or margin, a name that is empty or not UTF-8) are left out and logged on
// standard error. A list that cannot be read answers none.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/PrintingManager.h"
#include "platform/PropertyList.h"

inline constexpr const char* kPaperNameKey = "paper_name";
inline constexpr const char* kLocalisedPaperNameKey = "localised_paper_name";
inline constexpr const char* kPaperSizeKey = "paper_size";
inline constexpr const char* kPrintableMarginsKey = "printable_margins";

struct ZQPaperSize {
  float width = 0.0f;
  float height = 0.0f;
};
struct ZQPaperRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};
struct ZQPaperRecord {
  std::string paperName;           // "paper_name"
  std::string localisedPaperName;  // "localised_paper_name"
  ZQPaperSize paperSize;           // "paper_size"
  ZQPaperRect printableMargins;    // "printable_margins"
};

// The record as a dictionary under the four keys; the size is a dictionary
// of "width" and "height", the rectangle one of "x", "y", "width" and
// "height", all reals.
vxplat::PlistValue PaperRecordDictionary(const ZQPaperRecord& record);

// One paper of the print server (sizes in hundredths of a millimetre, points
// = hundredths × 72 / 2540) as a record; its display name is
// `localizedName`, or the media name when that is empty. None (logged) for a
// paper that is described badly.
std::optional<ZQPaperRecord> paperRecordFromCupsSize(const cups_size_t& size, const std::string& localizedName);

// The records of the printer of the shared print information; none when
// there is no printer.
std::optional<std::vector<ZQPaperRecord>> paperSizesAndNames();
// paperSizesAndNamesForPrinter of the printer's name.
std::optional<std::vector<ZQPaperRecord>> paperSizesAndNames(const vxplat::NSPrinter& printer);
// The records of the print server's printer whose name equals `name`, with
// ASCII letters compared without regard to case (the first such printer in
// the server's order); none when no printer has that name. A session that
// cannot be made logs "unknown printer error" and finds no printer.
std::optional<std::vector<ZQPaperRecord>> paperSizesAndNamesForPrinter(const std::string& name);
// One record per paper of the printer's list, in the list's order; none when
// the list cannot be read.
std::optional<std::vector<ZQPaperRecord>> extractInfoFromPrinter(const vxplat::PMPrinter& printer);

// The name of the printer of the shared print information; none when there
// is no printer.
std::optional<std::string> defaultPrinterName();
