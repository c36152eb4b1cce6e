/*
 * Checks that mixed line ends in message text become line feeds, and that the stderr boxes write
 * caption and text that way.
 */
#include "platform/MessageBoxes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "support/TestSupport.h"

using namespace kex;

// A \r\n pair gives one line feed but \r\r gives two, keeping the blank line before the detail.
TEST(BoxLineBreaks, EveryLineEndBecomesALineFeed) {
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"entry.\r\rdetail", "entry.\n\ndetail"},
      {"a\r\nb\nc\rd", "a\nb\nc\nd"},
      {"\r", "\n"},
      {"no break", "no break"},
  };
  for (const auto& c : cases) EXPECT_EQ(BoxLineBreaks(c.text), c.shown);
}

TEST(StderrMessageBoxes, WritesTheEntryAndItsDetailOnLinesOfTheirOwn) {
  kextest::TempDir dir;
  std::fflush(stderr);
  // Reopening stderr closes its descriptor, so this copy is what restores it.
  const int saved = ::dup(2);
  std::FILE* out = std::freopen((dir / "err.txt").c_str(), "w", stderr);
  ASSERT_NE(out, nullptr);
  StderrMessageBoxes boxes;
  boxes.Show("The report cannot be downloaded.\r\rCannot download http://h/r.kex: status 404", "Error",
             BoxIcon::Critical, BoxButtons::Ok);
  // Flushed before dup2, or text still buffered would miss the file.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  EXPECT_EQ(kextest::ReadFile(dir / "err.txt"),
            "Error: The report cannot be downloaded.\n\nCannot download http://h/r.kex: status 404\n");
}
