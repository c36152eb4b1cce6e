#include <gtest/gtest.h>

#include <stdexcept>

#include "common/LanguageTable.h"
#include "common/Shift.h"
#include "support/TestSupport.h"

using namespace kex;
using kextest::TempDir;

TEST(ScrambleText, Table) {
  EXPECT_EQ(ScrambleText("", "123"), "");
  EXPECT_EQ(ScrambleText("   ", "987"), "   ");
  EXPECT_EQ(ScrambleText("ddd", "2"), "bbb");
  EXPECT_EQ(ScrambleText("ddd", "x"), "ddd");       // a non-digit shifts by 0
  EXPECT_EQ(ScrambleText("a a", "12"), "` `");      // a blank still uses a key digit
  EXPECT_EQ(UnscrambleText("` `", "12"), "a a");
  EXPECT_EQ(ScrambleText("dd", ""), ScrambleText("dd", kDefaultShiftKey));
}

TEST(ScrambleText, RoundTripNeedsTheSameKey) {
  std::string text = "Report 2026, page 7/9: \xE9t\xE9";
  std::string key = "3141592";
  std::string down = ScrambleText(text, key);
  EXPECT_NE(down, text);
  EXPECT_EQ(UnscrambleText(down, key), text);
  EXPECT_NE(UnscrambleText(down, RotateKeyLeft(key)), text);
}

TEST(ScrambleText, Failures) {
  EXPECT_THROW(ScrambleText("\x03", "5"), std::invalid_argument);
  EXPECT_THROW(UnscrambleText("\xFE", "5"), std::invalid_argument);
  EXPECT_THROW(ScrambleText("a", std::string(21, '1')), std::out_of_range);
  EXPECT_NO_THROW(ScrambleText("a", std::string(20, '1')));
}

TEST(BuiltInShiftKey, IsSevenDigits) {
  std::string key = AssembleBuiltInShiftKey();
  ASSERT_EQ(key.size(), 7u);
  for (char c : key) EXPECT_TRUE(c >= '0' && c <= '9');
}

namespace {
// Writes a language file from plain lines the way the build tool does.
void WriteLanguage(const std::string& folder, const std::vector<std::string>& plain) {
  std::string key = AssembleBuiltInShiftKey(), out;
  for (size_t i = 0; i < plain.size(); ++i)
    out += EncipherLanguageLine(plain[i], static_cast<int>(i), key) + "\r\n";
  kextest::WriteFile(folder + "/KEX.LNG", out);
}
}  // namespace

TEST(LoadLanguageFile, FallbackRules) {
  TempDir dir;
  WriteLanguage(dir.path(), {"E001 Open", "D001 Offnen", "E002 Save", "D002|", "E017 Only E",
                             "E500|"});
  LanguageTable d;
  d.ActiveLanguage = "D";
  ASSERT_TRUE(LoadLanguageFile(dir.path(), d));
  EXPECT_EQ(d(1), "Offnen");
  EXPECT_EQ(d(2), "Save");  // an empty D text takes the E text read just before
  EXPECT_EQ(d(17), "");     // no D line: stays empty
  EXPECT_EQ(d.MissingLanguage, "");
  LanguageTable e;
  ASSERT_TRUE(LoadLanguageFile(dir.path(), e));
  EXPECT_EQ(e(1), "Open");
  EXPECT_EQ(e(500), "");
  EXPECT_EQ(e(501), "");
  EXPECT_EQ(e.BuiltInShiftKey, AssembleBuiltInShiftKey());
  // A language the file holds no line of takes the English texts, and says so.
  for (const char* other : {"DE", "d", "X"}) {
    LanguageTable t;
    t.ActiveLanguage = other;
    ASSERT_TRUE(LoadLanguageFile(dir.path(), t));
    EXPECT_EQ(t(1), "Open") << other;
    EXPECT_EQ(t(17), "Only E") << other;
    EXPECT_EQ(t.MissingLanguage, other);
  }
}

// A file the build writes ends in its end line; one without it was cut
// short, after the lines it holds, and lines after the end line still count.
TEST(LoadLanguageFile, AFileWithoutItsEndLineWasCutShort) {
  TempDir dir;
  const struct {
    std::vector<std::string> lines;
    int cutAfter;
  } cases[] = {
      {{"E001 Open", "E002 Save", kLanguageEndLine}, 0},
      {{"E001 Open", "E002 Save"}, 2},
      {{"E001 Open", kLanguageEndLine, "D001 Offnen"}, 0},
  };
  for (const auto& c : cases) {
    WriteLanguage(dir.path(), c.lines);
    LanguageTable t;
    ASSERT_TRUE(LoadLanguageFile(dir.path(), t));
    EXPECT_EQ(t.CutAfterLine, c.cutAfter) << c.lines.size();
    EXPECT_EQ(t(2), c.lines.size() > 1 && c.lines[1] == "E002 Save" ? "Save" : "");
  }
}

TEST(LoadLanguageFile, StoredBlanksAroundALineAreIgnored) {
  TempDir dir;
  std::string key = AssembleBuiltInShiftKey();
  kextest::WriteFile(dir / "KEX.LNG", "  " + EncipherLanguageLine("E005 Five", 0, key) + "  \r\n" +
                                          EncipherLanguageLine("E006 Six", 1, key) + "\n");
  LanguageTable t;
  ASSERT_TRUE(LoadLanguageFile(dir.path(), t));
  EXPECT_EQ(t(5), "Five");
  EXPECT_EQ(t(6), "Six");
}

TEST(LoadLanguageFile, CorruptFilesFail) {
  TempDir dir;
  LanguageTable t;
  EXPECT_FALSE(LoadLanguageFile(dir.path(), t));  // missing
  kextest::WriteFile(dir / "KEX.LNG", "");
  EXPECT_FALSE(LoadLanguageFile(dir.path(), t));  // empty
  WriteLanguage(dir.path(), {"E001 ok", "E501 too far"});
  LanguageTable far;
  EXPECT_FALSE(LoadLanguageFile(dir.path(), far));
  EXPECT_EQ(far(1), "ok");  // what was read before the failing line stays
  WriteLanguage(dir.path(), {"E01"});
  EXPECT_FALSE(LoadLanguageFile(dir.path(), t));  // truncated line
  kextest::WriteFile(dir / "KEX.LNG", "\xFF\xFF\xFF\xFF\xFF\xFF\r\n");
  EXPECT_FALSE(LoadLanguageFile(dir.path(), t));  // deciphers past 255
  // Entry numbers that read as numbers far outside the table, or below it.
  for (const char* line : {"E3e9 far", "E1e3 far", "E-01 below"}) {
    SCOPED_TRACE(line);
    WriteLanguage(dir.path(), {"E001 ok", line});
    LanguageTable bad;
    EXPECT_FALSE(LoadLanguageFile(dir.path(), bad));
  }
  // The file found by fuzzing: its second entry number reads "3e9".
  kextest::WriteFile(dir / "KEX.LNG", kextest::ReadFile(std::string(KEX_TEST_DATA) + "/language/entry-number-3e9.lng"));
  LanguageTable fuzzed;
  EXPECT_FALSE(LoadLanguageFile(dir.path(), fuzzed));
}

TEST(LoadLanguageFile, TheBuiltLanguageFileLoads) {
  LanguageTable t;
  ASSERT_TRUE(LoadLanguageFile(KEX_PROGRAM_DIR, t));
  EXPECT_EQ(t(0), "Kex");
}

TEST(EntryWithName, JoinsWithOneColonWhateverTheEntryEndsWith) {
  struct Case {
    std::string entry, name, joined;
  } cases[] = {
      {"Unknown command or wrong value:", "GRAPH_X=1", "Unknown command or wrong value: GRAPH_X=1"},
      {"The template cannot be found.", "tpl.kex", "The template cannot be found: tpl.kex"},
      {"This program is not installed: ", "/opt/x", "This program is not installed: /opt/x"},
      {"Unknown column or variable", "$Q", "Unknown column or variable: $Q"},
      {"Wait...", "a.kex", "Wait...: a.kex"},
      {"Not found.", "", "Not found."},
      {"", "a.kex", "a.kex"},
  };
  for (const Case& c : cases) EXPECT_EQ(EntryWithName(c.entry, c.name), c.joined) << c.entry;
}
