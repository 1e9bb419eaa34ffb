/*
 * Checks that progress reported through a ProgressSession draws the same bytes as direct
 * ProgressTo calls, and that a hidden window draws nothing. The session reaches the window through
 * the shared ZQProgressTracker, and the window writes to a temporary file that is read back for
 * the comparison.
 */
#include "tools/scan/TerminalProgress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string contents(std::FILE* f) {
  std::fflush(f);
  // A stream open for update must be repositioned between writing and reading; this also starts
  // the read at the first byte.
  std::rewind(f);
  std::string out;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return out;
}

// What the bar drew before it went through the tracker: one call per value.
std::string direct(const std::vector<int>& values, int total, const char* label, bool unfinished) {
  std::FILE* f = std::tmpfile();
  for (int v : values) vxscan::ProgressTo(f, true, v, total, label);
  if (unfinished) std::fputc('\n', f);
  std::string s = contents(f);
  std::fclose(f);
  return s;
}

class TerminalProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZQProgressTracker::resetForTests();
    file = std::tmpfile();
    window = std::make_shared<vxscan::TerminalProgressWindow>(file, true);
    ZQProgressTracker::shared_ZQProgressTracker()->setWindow(window);
  }
  void TearDown() override {
    // The tracker is reset while the stream its window draws on is still open.
    ZQProgressTracker::resetForTests();
    std::fclose(file);
  }
  std::FILE* file = nullptr;
  std::shared_ptr<vxscan::TerminalProgressWindow> window;
};

TEST_F(TerminalProgressTest, DrawsTheSameBarAsBefore) {
  struct Case {
    std::vector<int> values;
    int total;
    const char* label;
    bool unfinished;  // the session ends short of the end
  };
  const Case cases[] = {
      {{64, 128, 192, 200}, 200, "scanning", false},
      {{0, 0, 10, 55, 100}, 100, "preview", false},
      {{0, 42}, 100, "scanning", true},
      {{7}, 3, "scanning", false},  // clamped to the end
  };
  for (const auto& c : cases) {
    // Each case gets an empty file, so drawn holds that case's bytes alone; TearDown closes the
    // last one.
    std::fclose(file);
    file = std::tmpfile();
    window = std::make_shared<vxscan::TerminalProgressWindow>(file, true);
    ZQProgressTracker::shared_ZQProgressTracker()->setWindow(window);
    window->setRange(c.total);
    {
      // The inner scope ends the session before the file is read, so the line break expected after
      // {0, 42} of 100 is included.
      vxscan::ProgressSession session;
      for (int v : c.values) session.report(v, c.label);
    }
    const std::string drawn = contents(file);
    // Repeated values draw once.
    std::vector<int> distinct;
    // Only neighbouring repeats are dropped: {0, 0, 10, 55, 100} becomes {0, 10, 55, 100}.
    for (int v : c.values)
      if (distinct.empty() || distinct.back() != v) distinct.push_back(v);
    EXPECT_EQ(drawn, direct(distinct, c.total, c.label, c.unfinished)) << c.label;
  }
}

TEST_F(TerminalProgressTest, QuietDrawsNothing) {
  window->setShow(false);
  {
    vxscan::ProgressSession session;
    session.report(30, "scanning");
  }
  EXPECT_EQ(contents(file), "");
}

}  // namespace
