#include "platform/PrintingManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using vxplat::MakePMPaper;

TEST(PrintingManager, FakeSessionsHoldWhatTheBackendHadWhenMade) {
  auto fake = std::make_shared<vxplat::FakePrinterBackend>();
  fake->addPrinter("First", {MakePMPaper("iso_a4_210x297mm", 21000, 29700, 0, 0, 0, 0, "A4")});
  auto session = fake->createSession();
  fake->addPrinter("Second", {});
  fake->setSessionFails(true);
  ASSERT_TRUE(session->isOpen());
  auto printers = session->serverPrinterList();
  ASSERT_TRUE(printers.has_value());
  ASSERT_EQ(1u, printers->size());
  // A printer keeps its session alive.
  const vxplat::PMPrinter first = printers->front();
  printers.reset();
  session.reset();
  const auto papers = first.paperList();
  ASSERT_TRUE(papers.has_value());
  ASSERT_EQ(1u, papers->size());
  EXPECT_STREQ("iso_a4_210x297mm", papers->front().size.media);
  EXPECT_EQ(29700, papers->front().size.length);

  const auto failed = fake->createSession();
  EXPECT_FALSE(failed->isOpen());
  EXPECT_FALSE(failed->serverPrinterList().has_value());
  EXPECT_FALSE(failed->defaultPrinter().has_value());
  EXPECT_FALSE(failed->paperList("First").has_value());
}

TEST(PrintingManager, LongMediaNamesAreCutToTheField) {
  const auto paper = MakePMPaper(std::string(300, 'x'), 1, 1, 0, 0, 0, 0);
  EXPECT_EQ(std::string(sizeof paper.size.media - 1, 'x'), std::string(paper.size.media));
}

TEST(PrintingManager, CupsIsTheBackendUnlessAnotherIsSet) {
  auto fake = std::make_shared<vxplat::FakePrinterBackend>();
  vxplat::SetPrinterBackend(fake);
  EXPECT_EQ(fake, vxplat::CurrentPrinterBackend());
  vxplat::SetPrinterBackend(nullptr);
  EXPECT_NE(nullptr, dynamic_cast<vxplat::CupsPrinterBackend*>(vxplat::CurrentPrinterBackend().get()));
}

TEST(PrintingManager, CupsSessionWithoutServerIsClosedAndQuiet) {
  ::setenv("CUPS_SERVER", "/nonexistent/varnix-test/cups.sock", 1);
  ::testing::internal::CaptureStderr();
  const auto session = vxplat::CupsPrinterBackend().createSession();
  EXPECT_FALSE(session->isOpen());
  EXPECT_FALSE(session->serverPrinterList().has_value());
  EXPECT_FALSE(session->defaultPrinter().has_value());
  EXPECT_FALSE(session->paperList("Office").has_value());
  EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
  ::unsetenv("CUPS_SERVER");
}

}  // namespace
