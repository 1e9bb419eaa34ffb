/*
 * Turns the print server's paper lists into checked records measured in points. The entry points
 * narrow down to one search by printer name, then read that printer's list and convert it paper by
 * paper. A bad paper is dropped and the others go on, so a readable list may give an empty vector,
 * while an unreadable one gives none. A record can also be turned into a property-list dictionary.
 */
#include "framework/support/ZQPrinterExtensions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/TextEncoding.h"

namespace {

void Log(const std::string& line) { std::fprintf(stderr, "varnix: %s\n", line.c_str()); }

// Above this (100 m, in hundredths of a millimetre) a size or margin is a
// damaged answer, not a paper.
constexpr int kMaxExtent = 10000000;

// 2540 hundredths of a millimetre are one inch, or 72 points, so an A4 width of 21000 gives about
// 595.28. The constant 72.0 keeps the product in double, where it cannot overflow an int.
double Points(int hundredthsOfMillimetre) { return hundredthsOfMillimetre * 72.0 / 2540.0; }

// Only A to Z are folded, whatever the locale. Other bytes, such as those of accented UTF-8
// letters, must match exactly.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

vxplat::PlistValue Reals(std::initializer_list<std::pair<const char*, float>> entries) {
  vxplat::PlistValue dict = vxplat::PlistValue::Dictionary();
  for (const auto& [key, value] : entries) dict.set(key, vxplat::PlistValue::Real(value));
  return dict;
}

}  // namespace

vxplat::PlistValue PaperRecordDictionary(const ZQPaperRecord& record) {
  vxplat::PlistValue dict = vxplat::PlistValue::Dictionary();
  dict.set(kPaperNameKey, vxplat::PlistValue::String(record.paperName));
  dict.set(kLocalisedPaperNameKey, vxplat::PlistValue::String(record.localisedPaperName));
  dict.set(kPaperSizeKey, Reals({{"width", record.paperSize.width}, {"height", record.paperSize.height}}));
  // The entry holds the position and size of the printable area, not four margin widths.
  const ZQPaperRect& r = record.printableMargins;
  dict.set(kPrintableMarginsKey, Reals({{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}}));
  return dict;
}

std::optional<ZQPaperRecord> paperRecordFromCupsSize(const cups_size_t& size, const std::string& localizedName) {
  // The media name is a C string inside a fixed field that need not be ended.
  const std::string name(size.media, strnlen(size.media, sizeof size.media));
  if (name.empty() || !vxplat::IsUtf8(name)) {
    Log("paper skipped: its name is empty or not UTF-8");
    return std::nullopt;
  }
  // A zero byte is valid UTF-8 and needs its own test. The media name cannot contain one, because
  // strnlen stops there.
  if (!vxplat::IsUtf8(localizedName) || localizedName.find('\0') != std::string::npos) {
    Log("paper " + name + " skipped: its display name is not UTF-8");
    return std::nullopt;
  }
  // A sheet must have some extent, but a margin of 0 is accepted because a paper may be printable
  // to its edge.
  const auto sheetOk = [](int v) { return v > 0 && v <= kMaxExtent; };
  const auto marginOk = [](int v) { return v >= 0 && v <= kMaxExtent; };
  if (!sheetOk(size.width) || !sheetOk(size.length) || !marginOk(size.top) || !marginOk(size.left) ||
      !marginOk(size.bottom) || !marginOk(size.right)) {
    Log("paper " + name + " skipped: size " + std::to_string(size.width) + " x " + std::to_string(size.length) +
        ", margins " + std::to_string(size.top) + " " + std::to_string(size.left) + " " +
        std::to_string(size.bottom) + " " + std::to_string(size.right) + " (1/100 mm)");
    return std::nullopt;
  }
  // The sums are done in double and narrowed to float only when stored, so rounding does not build
  // up in the subtractions.
  const double width = Points(size.width);
  const double height = Points(size.length);
  const double top = Points(size.top);
  const double left = Points(size.left);
  const double bottom = Points(size.bottom);
  const double right = Points(size.right);
  ZQPaperRecord record;
  record.paperName = name;
  record.localisedPaperName = localizedName.empty() ? name : localizedName;
  record.paperSize = {static_cast<float>(width), static_cast<float>(height)};
  // A4 (21000 x 29700) with margins of 635 on each side gives x 18, y 18, width 559.28 and height
  // 805.89. Margins are checked singly, so two of them may together exceed the sheet; the extent
  // then stays at 0.
  record.printableMargins = {static_cast<float>(left), static_cast<float>(top),
                             static_cast<float>(std::max(0.0, width - left - right)),
                             static_cast<float>(std::max(0.0, height - top - bottom))};
  return record;
}

std::optional<std::vector<ZQPaperRecord>> extractInfoFromPrinter(const vxplat::PMPrinter& printer) {
  const auto papers = printer.paperList();
  if (!papers) return std::nullopt;
  std::vector<ZQPaperRecord> records;
  records.reserve(papers->size());
  for (const vxplat::PMPaper& paper : *papers) {
    // Skipped papers leave no gap, so a record's index need not match the paper's index in the
    // printer's list.
    if (auto record = paperRecordFromCupsSize(paper.size, paper.localizedName)) records.push_back(std::move(*record));
  }
  return records;
}

std::optional<std::vector<ZQPaperRecord>> paperSizesAndNamesForPrinter(const std::string& name) {
  const auto session = vxplat::PMCreateSession();
  // A session that is not open is only logged here; the list request below decides the result.
  if (!session->isOpen()) Log("unknown printer error");
  const auto printers = session->serverPrinterList();
  if (!printers) return std::nullopt;
  for (const vxplat::PMPrinter& printer : *printers) {
    // The first match ends the search even if its paper list cannot be read. None therefore does
    // not tell an unknown printer from an unreadable list.
    if (SameIgnoringCase(printer.name(), name)) return extractInfoFromPrinter(printer);
  }
  return std::nullopt;
}

std::optional<std::vector<ZQPaperRecord>> paperSizesAndNames(const vxplat::NSPrinter& printer) {
  // Only the name is used; the papers come from the server's printer of that name, looked up in a
  // new session.
  return paperSizesAndNamesForPrinter(printer.name);
}

std::optional<std::vector<ZQPaperRecord>> paperSizesAndNames() {
  const auto printer = vxplat::SharedPrintInfoPrinter();
  if (!printer) return std::nullopt;
  return paperSizesAndNames(*printer);
}

std::optional<std::string> defaultPrinterName() {
  const auto printer = vxplat::SharedPrintInfoPrinter();
  if (!printer) return std::nullopt;
  // The name is returned as the print information holds it, without matching it against the
  // server's list here.
  return printer->name;
}
