/*
 * Checks how CUPS paper sizes, in hundredths of a millimetre, become records in points, and how a
 * printer's papers are found by name, by printer object or as the default. The conversion tests
 * call the converter directly, while the fixture's tests install a fake backend that can be told
 * to fail. The backend is shared by the whole process, so each test that sets one also removes it.
 * Captured stderr shows that a skipped paper or a failed query logs exactly one line.
 */
#include "framework/support/ZQPrinterExtensions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using vxplat::MakePMPaper;
using vxplat::PlistValue;
using vxplat::PMPaper;

// Letter, 612 × 792 points, margins top 18, left 18, bottom 36, right 18.
PMPaper Letter() { return MakePMPaper("na_letter_8.5x11in", 21590, 27940, 635, 635, 1270, 635, "US Letter"); }
PMPaper A4() { return MakePMPaper("iso_a4_210x297mm", 21000, 29700, 0, 0, 0, 0, "A4"); }

// Counts line ends, so a message without a final newline would count as none.
int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

class PrinterExtensions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture keeps its own pointer to the fake, so a test can add printers and switch
    // failures on after the backend is installed.
    fake_ = std::make_shared<vxplat::FakePrinterBackend>();
    vxplat::SetPrinterBackend(fake_);
  }
  void TearDown() override { vxplat::SetPrinterBackend(nullptr); }

  std::shared_ptr<vxplat::FakePrinterBackend> fake_;
};

// Despite its name, printableMargins is a rectangle: x and y are the left and top margins, width
// and height what remains of the sheet. For Letter that is 612 - 18 - 18 = 576 by 792 - 18 - 36 =
// 738.
void ExpectRecord(const ZQPaperRecord& r, const char* name, const char* display, ZQPaperSize size, ZQPaperRect area) {
  EXPECT_EQ(name, r.paperName);
  EXPECT_EQ(display, r.localisedPaperName);
  EXPECT_FLOAT_EQ(size.width, r.paperSize.width);
  EXPECT_FLOAT_EQ(size.height, r.paperSize.height);
  EXPECT_FLOAT_EQ(area.x, r.printableMargins.x);
  EXPECT_FLOAT_EQ(area.y, r.printableMargins.y);
  EXPECT_FLOAT_EQ(area.width, r.printableMargins.width);
  EXPECT_FLOAT_EQ(area.height, r.printableMargins.height);
}

TEST(PaperConversion, CupsSizeBecomesPointsAlone) {
  // 2540 units are one inch, or 72 points, so 21590 * 72 / 2540 = 612 without a remainder.
  cups_size_t size{};
  std::snprintf(size.media, sizeof size.media, "%s", "na_letter_8.5x11in");
  size.width = 21590;
  size.length = 27940;
  size.top = 635;
  size.left = 635;
  size.bottom = 1270;
  size.right = 635;
  const auto r = paperRecordFromCupsSize(size, "US Letter");
  ASSERT_TRUE(r.has_value());
  ExpectRecord(*r, "na_letter_8.5x11in", "US Letter", {612, 792}, {18, 18, 576, 738});
  // Exactly the single-precision values of the sizes in points.
  EXPECT_EQ(612.0f, r->paperSize.width);
  EXPECT_EQ(738.0f, r->printableMargins.height);

  // Without a display name the media name stands for it; a media name that
  // fills the whole field without an end is read to the field's end.
  std::memset(size.media, 'm', sizeof size.media);
  const auto full = paperRecordFromCupsSize(size, "");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(std::string(sizeof size.media, 'm'), full->paperName);
  EXPECT_EQ(full->paperName, full->localisedPaperName);
}

TEST(PaperConversion, BadSizesAndNamesAreSkipped) {
  struct Case {
    const char* what;
    PMPaper paper;
    bool kept;
    ZQPaperRect area;
  };
  // Each rejected paper has a single bad value, so a failure points at one check. The byte FF
  // never occurs in UTF-8, and C3 must be followed by a continuation byte, which "(" is not. In
  // the kept case the sheet is 72 by 144 points and the margins use up 72 + 36 and 144 + 36, so
  // both sides stop at 0.
  const Case cases[] = {
      {"zero width", MakePMPaper("a", 0, 100, 0, 0, 0, 0), false, {}},
      {"negative length", MakePMPaper("a", 100, -5, 0, 0, 0, 0), false, {}},
      {"absurd width", MakePMPaper("a", 2000000000, 100, 0, 0, 0, 0), false, {}},
      {"negative margin", MakePMPaper("a", 100, 100, -1, 0, 0, 0), false, {}},
      {"absurd margin", MakePMPaper("a", 100, 100, 0, 0, 0, 2000000000), false, {}},
      {"empty name", MakePMPaper("", 100, 100, 0, 0, 0, 0), false, {}},
      {"name not UTF-8", MakePMPaper("a\xFF", 100, 100, 0, 0, 0, 0), false, {}},
      {"display not UTF-8", MakePMPaper("a", 100, 100, 0, 0, 0, 0, "\xC3("), false, {}},
      // Margins wider or taller than the sheet leave no printable area, never a negative one.
      {"margins past the sheet", MakePMPaper("a", 2540, 5080, 5080, 2540, 1270, 1270), true, {72, 144, 0, 0}},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    const auto r = paperRecordFromCupsSize(c.paper.size, c.paper.localizedName);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.kept, r.has_value()) << c.what;
    // A kept paper logs nothing and a skipped one a single line; capturing afresh for each case
    // keeps the counts apart.
    EXPECT_EQ(c.kept ? 0 : 1, Lines(log)) << c.what << ": " << log;
    if (r) {
      EXPECT_FLOAT_EQ(c.area.x, r->printableMargins.x) << c.what;
      EXPECT_FLOAT_EQ(c.area.y, r->printableMargins.y) << c.what;
      EXPECT_EQ(c.area.width, r->printableMargins.width) << c.what;
      EXPECT_EQ(c.area.height, r->printableMargins.height) << c.what;
    }
  }
}

TEST(PaperConversion, RecordDictionaryHoldsTheFourEntries) {
  const auto r = paperRecordFromCupsSize(Letter().size, "US Letter");
  ASSERT_TRUE(r.has_value());
  const PlistValue d = PaperRecordDictionary(*r);
  // The exact size makes the test fail if an entry is added as well as if one is lost.
  ASSERT_EQ(4u, d.size());
  EXPECT_EQ("na_letter_8.5x11in", d.find("paper_name")->string());
  EXPECT_EQ("US Letter", d.find("localised_paper_name")->string());
  // Whole numbers of this size are exact in single and double precision, so plain equality is
  // enough here.
  EXPECT_EQ(612.0, d.find("paper_size")->find("width")->real());
  EXPECT_EQ(792.0, d.find("paper_size")->find("height")->real());
  const PlistValue* m = d.find("printable_margins");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(18.0, m->find("x")->real());
  EXPECT_EQ(18.0, m->find("y")->real());
  EXPECT_EQ(576.0, m->find("width")->real());
  EXPECT_EQ(738.0, m->find("height")->real());
}

TEST_F(PrinterExtensions, RecordsKeepThePrintersOrderAndSkipBadPapers) {
  // The broken paper stands between two good ones, which shows that skipping it neither ends the
  // walk nor changes the order.
  fake_->addPrinter("Office_Laser", {A4(), MakePMPaper("broken", 0, 0, 0, 0, 0, 0), Letter()});
  fake_->addPrinter("Photo", {MakePMPaper("4x6", 10160, 15240, 0, 0, 0, 0, "4 x 6")});
  ::testing::internal::CaptureStderr();
  const auto records = paperSizesAndNamesForPrinter("Office_Laser");
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(2u, records->size());
  ExpectRecord((*records)[0], "iso_a4_210x297mm", "A4", {595.27559f, 841.88977f}, {0, 0, 595.27559f, 841.88977f});
  ExpectRecord((*records)[1], "na_letter_8.5x11in", "US Letter", {612, 792}, {18, 18, 576, 738});
  EXPECT_EQ(1, Lines(log)) << log;
  // The log line names the skipped paper, so it can be traced to its entry.
  EXPECT_NE(std::string::npos, log.find("broken"));

  // The same through a printer object of the session.
  const auto printers = vxplat::PMCreateSession()->serverPrinterList();
  ASSERT_TRUE(printers.has_value());
  ASSERT_EQ(2u, printers->size());
  // The list follows the order in which printers were added, so index 1 is "Photo".
  const auto photo = extractInfoFromPrinter((*printers)[1]);
  ASSERT_TRUE(photo.has_value());
  ASSERT_EQ(1u, photo->size());
  EXPECT_EQ("4 x 6", (*photo)[0].localisedPaperName);
}

TEST_F(PrinterExtensions, PrinterSearch) {
  fake_->addPrinter("Office_Laser", {A4()});
  fake_->addPrinter("office_laser", {Letter()});
  fake_->addPrinter("Empty", {});
  struct Case {
    const char* name;
    bool found;
    const char* firstPaper;
  };
  // The whole name must match, ignoring case; a prefix or a trailing space does not. A printer
  // without papers gives an empty list, which callers can tell from none, the answer for an
  // unknown printer.
  const Case cases[] = {
      {"Office_Laser", true, "iso_a4_210x297mm"},
      {"OFFICE_LASER", true, "iso_a4_210x297mm"},  // the first match in the server's order
      {"empty", true, nullptr},
      {"Office", false, nullptr},
      {"Office_Laser ", false, nullptr},
      {"", false, nullptr},
  };
  for (const auto& c : cases) {
    const auto records = paperSizesAndNamesForPrinter(c.name);
    ASSERT_EQ(c.found, records.has_value()) << c.name;
    if (c.firstPaper) {
      ASSERT_FALSE(records->empty()) << c.name;
      EXPECT_EQ(c.firstPaper, records->front().paperName) << c.name;
    } else if (records) {
      EXPECT_TRUE(records->empty()) << c.name;
    }
  }
  // A printer object goes through the same search by name, so the first match ignoring case wins
  // here too.
  const auto viaObject = paperSizesAndNames(vxplat::NSPrinter{"OFFICE_laser"});
  ASSERT_TRUE(viaObject.has_value());
  EXPECT_EQ("iso_a4_210x297mm", viaObject->front().paperName);
}

TEST_F(PrinterExtensions, DefaultPrinter) {
  // No printer, and a default name that names no printer: none everywhere.
  EXPECT_FALSE(paperSizesAndNames().has_value());
  EXPECT_FALSE(defaultPrinterName().has_value());
  fake_->addPrinter("Office_Laser", {A4()});
  fake_->addPrinter("Photo", {Letter()});
  fake_->setDefaultPrinter("Gone");
  EXPECT_FALSE(paperSizesAndNames().has_value());
  EXPECT_FALSE(defaultPrinterName().has_value());

  // The default is the second printer, so falling back to the first one would show.
  fake_->setDefaultPrinter("Photo");
  EXPECT_EQ("Photo", defaultPrinterName().value_or("none"));
  const auto records = paperSizesAndNames();
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(1u, records->size());
  EXPECT_EQ("na_letter_8.5x11in", records->front().paperName);
}

TEST_F(PrinterExtensions, FailuresAnswerNoneAndLogOnce) {
  fake_->addPrinter("Office_Laser", {A4()});
  fake_->setDefaultPrinter("Office_Laser");
  struct Case {
    const char* what;
    bool sessionFails, listFails, papersFail;
    const char* logged;
  };
  // The cases follow the steps of a query: connect, read the printer list, read the papers. Each
  // failure has its own message, and the last names the printer as the server spells it, though
  // the query below uses lower case.
  const Case cases[] = {
      {"no connection", true, false, false, "varnix: unknown printer error\n"},
      {"printer list fails", false, true, false, "printer list not read"},
      {"paper list fails", false, false, true, "paper list of printer Office_Laser not read"},
  };
  for (const auto& c : cases) {
    // All three switches are set in each round, which also clears the failure of the round before.
    fake_->setSessionFails(c.sessionFails);
    fake_->setPrinterListFails(c.listFails);
    fake_->setPaperListFails("Office_Laser", c.papersFail);
    ::testing::internal::CaptureStderr();
    const auto records = paperSizesAndNamesForPrinter("office_laser");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(records.has_value()) << c.what;
    EXPECT_EQ(1, Lines(log)) << c.what << ": " << log;
    EXPECT_NE(std::string::npos, log.find(c.logged)) << c.what << ": " << log;
  }
  // Without a connection there is no default printer either (and nothing to log).
  fake_->setSessionFails(true);
  EXPECT_FALSE(defaultPrinterName().has_value());
  EXPECT_FALSE(paperSizesAndNames().has_value());
}

TEST(CupsPrinters, MissingServerAnswersNoneAtOnceWithOneLine) {
  // This test uses the real CUPS backend. CUPS takes a server name that begins with a slash as a
  // local socket path, so the connection fails at once instead of waiting on a network.
  vxplat::SetPrinterBackend(std::make_shared<vxplat::CupsPrinterBackend>());
  ::setenv("CUPS_SERVER", "/nonexistent/varnix-test/cups.sock", 1);
  ::testing::internal::CaptureStderr();
  const auto records = paperSizesAndNamesForPrinter("Office_Laser");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(records.has_value());
  // Comparing the whole text also shows that nothing else was logged, neither a second line nor a
  // message from a later step.
  EXPECT_EQ("varnix: unknown printer error\n", log);
  EXPECT_FALSE(defaultPrinterName().has_value());
  EXPECT_FALSE(paperSizesAndNames().has_value());
  ::unsetenv("CUPS_SERVER");
  // The checks above are all EXPECT, which do not leave the test early, so this clean-up runs even
  // after one fails and later tests do not inherit the real backend.
  vxplat::SetPrinterBackend(nullptr);
}

}  // namespace
