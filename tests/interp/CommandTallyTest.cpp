#include "interp/CommandTally.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "interp/DrawCommand.h"

namespace kex {
namespace {

// Every key and word a command begins with, in capitals and in small
// letters, alone in a block and after others: the tally says what a
// command of it may set, or that the runs after it must be read.
TEST(CommandTally, EveryCommandWordTellsWhatItMaySet) {
  size_t words = 0;
  ForEachCommandWord([&](std::string_view word, const LineStateChange& change) {
    if (!std::isalpha(static_cast<unsigned char>(word[0]))) return;
    ++words;
    std::string small(word);
    for (char& c : small) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string value = word.back() == '=' ? "1" : "";
    for (const std::string& line : {"{" + std::string(word) + value + "}", "{B=1;" + small + value + "}x{\\N}"}) {
      SCOPED_TRACE(line);
      CommandTally tally('{', '}');
      tally.Line(line);
      EXPECT_EQ(tally.Fields() & change.fields, change.fields);
      EXPECT_EQ(tally.Irregular(), change.kind == LineStateChange::Follower);
    }
  });
  EXPECT_GT(words, 100u);
}

}  // namespace
}  // namespace kex
