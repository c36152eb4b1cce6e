/*
 * Checks conversion tables, which replace byte sequences in a report file, from finding the table
 * to the rewritten file. ResolveConversionTable turns a reference into a local path, and
 * ApplyConversionTable loads the table from such a path and rewrites the file in place.
 * TableConverter, which takes text in pieces, is tested alone against a plain whole-text version.
 * Faults in the table go to a message box and the call still succeeds, while a missing report file
 * comes back as false with an error text.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

#include "convert/ConversionTable.h"
#include "convert/ConvertFixture.h"
#include "net/LoopbackServer.h"

using namespace kex;
using kextest::ConvertFixture;

namespace {

// Each pair over the whole text in turn: the meaning a table has.
std::string ApplyWhole(std::string text, const ConversionTable& table) {
  // Each pair works on the result of the one before, so order counts: A to B, then B to C turns
  // "ABAB" into "CCCC", the reverse order into "BCBC".
  for (const auto& p : table.Pairs) {
    std::string out;
    size_t pos = 0, hit;
    // The search goes on behind the match in the old text, so a pair never meets its own
    // replacement: LF to CR LF adds one CR per LF. Find must not be empty, or pos would stand
    // still and the loop never end.
    while ((hit = text.find(p.Find, pos)) != std::string::npos) {
      out.append(text, pos, hit - pos);
      out += p.Replace;
      pos = hit + p.Find.size();
    }
    out.append(text, pos, std::string::npos);
    text = std::move(out);
  }
  return text;
}

std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s.push_back(static_cast<char>(c));
  return s;
}

}  // namespace

TEST(ConversionTable, AppliesPairsInOrderToTheWholeFile) {
  const std::string kLongLf = std::string(3000, 'x') + "\n" + std::string(70000, 'y') + "\nz\n";
  struct Case {
    const char* what;
    std::string table, input, expected;
  } cases[] = {
      {"pairs chain", "65=66\r\n66=67\r\n", "ABAB", "CCCC"},
      {"reverse order", "66=67\r\n65=66\r\n", "ABAB", "BCBC"},
      {"CR LF to LF", "# comment\r\n13,10=10\r\n", "a\r\nb\r\n", "a\nb\n"},
      {"blanks around codes, third side ignored", " 65 , 66 = 67,68 =99\r\n", "xABx", "xCDx"},
      {"empty replacement is the byte 0", "65=\r\n", "ABA", Bytes({0, 'B', 0})},
      {"high codes", "130=233\r\n", "a\x82z", "a\xe9z"},
      {"blank line maps 0 to 0", "\r\n65=66\r\n", Bytes({'A', 0}), Bytes({'B', 0})},
      // Every line feed gets exactly one CR, wherever the file is cut into pieces.
      {"line feeds across pieces", "10=13,10\r\n", kLongLf,
       std::string(3000, 'x') + "\r\n" + std::string(70000, 'y') + "\r\nz\r\n"},
      {"sequence across the last piece", "121,122=33\r\n", std::string(65535, 'y') + "z", std::string(65534, 'y') + "!"},
      {"empty file stays empty", "65=66\r\n", "", ""},
  };
  // Codes are decimal byte values, so "65=66" turns A into B. A side left empty counts as byte 0,
  // which is why a blank line is a pair of 0 to 0 and not a fault.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConvertFixture f;
    std::string table = f.Write("t.cnv", c.table);
    std::string file = f.Write("report.kex", c.input);
    std::string error;
    ASSERT_TRUE(ApplyConversionTable(file, table, f.ctx.ErrorBoxes(), error)) << error;
    EXPECT_TRUE(kextest::ReadFile(file) == c.expected);  // long texts: no dump
    EXPECT_TRUE(f.boxes.shown.empty());
  }
}

// Whoever opens a converted file would convert it again while it names its
// table: the settings block's CONVERSION lines become comments, report text
// after "[HEADER]" stays as written, and every line keeps its end.
TEST(ConversionTable, TheConvertedFileNamesItsTableNoMore) {
  struct Case {
    const char* what;
    std::string input, expected;
  } cases[] = {
      {"settings block", "REPORT_TITLE=Caf\x82\r\nCONVERSION=t\r\n[HEADER]\r\n[DATA]\r\nCaf\x82\r\n",
       "REPORT_TITLE=Caf\xe9\r\n#CONVERSION=t\r\n[HEADER]\r\n[DATA]\r\nCaf\xe9\r\n"},
      {"any case, blanks before, line feeds", "  conversion=t\nConversion==t\n[header]\nCONVERSION=t\n",
       "#  conversion=t\n#Conversion==t\n[header]\nCONVERSION=t\n"},
      {"a line past the header is text", "[DATA]\r\n[HEADER]\r\nCONVERSION=t\r\n",
       "[DATA]\r\n[HEADER]\r\nCONVERSION=t\r\n"},
      {"other keys and comments", "CONVERSIONS=t\r\n#CONVERSION=t\r\nCONVERSION =t\r\n",
       "CONVERSIONS=t\r\n#CONVERSION=t\r\nCONVERSION =t\r\n"},
      {"last line without an end", "CONVERSION=t", "#CONVERSION=t"},
  };
  // The "#" goes before everything on the line, blanks included, and only where the key is exactly
  // CONVERSION, in any case, with "=" right behind it: "CONVERSION =t" stays.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConvertFixture f;
    const std::string table = f.Write("t.cnv", "130=233\r\n");
    const std::string file = f.Write("report.kex", c.input);
    std::string error;
    ASSERT_TRUE(ApplyConversionTable(file, table, f.ctx.ErrorBoxes(), error)) << error;
    EXPECT_EQ(kextest::ReadFile(file), c.expected);
  }
}

TEST(ConversionTable, PiecesOfAnySizeGiveTheWholeFileResult) {
  std::mt19937 rng(7);
  auto randomBytes = [&](size_t n) {
    std::string s;
    // Five characters only, so that short random sequences match often; the modulus keeps out the
    // literal's closing zero.
    for (size_t i = 0; i < n; ++i) s.push_back("abc\r\n"[rng() % 5]);
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    ConversionTable table;
    int pairs = 1 + static_cast<int>(rng() % 4);
    // Find gets 1 to 3 bytes, never none, as ApplyWhole requires. Replace may be empty, and here
    // that deletes the match, whereas an empty side in a table file means byte 0.
    for (int i = 0; i < pairs; ++i)
      table.Pairs.push_back({randomBytes(1 + rng() % 3), randomBytes(rng() % 4)});
    std::string text = randomBytes(rng() % 300);
    TableConverter converter(table);
    std::string out;
    // Pieces of 1 to 7 bytes let matches straddle their borders. For an empty text Feed is not
    // called at all, and Finish alone must give the empty result.
    for (size_t pos = 0; pos < text.size();) {
      size_t n = std::min<size_t>(1 + rng() % 7, text.size() - pos);
      converter.Feed(std::string_view(text).substr(pos, n), out);
      pos += n;
    }
    // The output is complete only after Finish, since the end of a piece may be the start of a
    // match that the next piece would complete.
    converter.Finish(out);
    ASSERT_EQ(out, ApplyWhole(text, table)) << "round " << round;
  }
}

TEST(ConversionTable, BadTablesAreReportedAndTheLoadedPairsStillApply) {
  std::string pairs255;
  // The first copy turns each 200 into 201 and the rest find nothing more, so \xc8 becomes \xc9
  // however many load. With "65=66" in front they make 256, one too many, and the first 255 still
  // apply.
  for (int i = 0; i < 255; ++i) pairs255 += "200=201\r\n";
  std::string codes201 = "1";
  for (int i = 0; i < 200; ++i) codes201 += ",1";
  struct Case {
    const char* what;
    std::string table;  // "" with `missing`: no table file at all
    bool missing;
    std::string expected;  // of "AB\xc8"
    std::string why;
  } cases[] = {
      {"code above 255", "65=66\r\n66=300\r\n", false, "BB\xc8", "\"300\" is no character code"},
      {"not a number", "65=66\r\nx=67\r\n", false, "BB\xc8", "\"x\" is no character code"},
      {"empty code in a list", "65,,66=67\r\n", false, "AB\xc8", "\"\" is no character code"},
      {"256th pair", "65=66\r\n" + pairs255, false, "BB\xc9", "more than 255 pairs"},
      {"too many codes", "65=" + codes201 + "\r\n", false, "AB\xc8", "more than 200 codes"},
      {"empty table", "", false, "AB\xc8", "empty"},
      {"missing table", "", true, "AB\xc8", ": No such file or directory."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConvertFixture f;
    std::string table = c.missing ? f.dir / "none.cnv" : f.Write("t.cnv", c.table);
    std::string file = f.Write("r.kex", "AB\xc8");
    std::string error;
    // With "66=300" refused, the "65=66" before it still applies, so "AB" becomes "BB"; the fault
    // is told in the box, not in error.
    ASSERT_TRUE(ApplyConversionTable(file, table, f.ctx.ErrorBoxes(), error)) << error;
    EXPECT_EQ(kextest::ReadFile(file), c.expected);
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(f.boxes.shown[0].text.rfind("<271>: " + table, 0), 0u) << f.boxes.shown[0].text;
    EXPECT_NE(f.boxes.shown[0].text.find(c.why), std::string::npos) << f.boxes.shown[0].text;
  }
  // 255 pairs load completely.
  ConvertFixture f;
  std::string file = f.Write("r.kex", "AB\xc8");
  std::string error;
  ASSERT_TRUE(ApplyConversionTable(file, f.Write("t.cnv", pairs255), f.ctx.ErrorBoxes(), error));
  EXPECT_EQ(kextest::ReadFile(file), "AB\xc9");
  EXPECT_TRUE(f.boxes.shown.empty());
}

TEST(ConversionTable, SilencedErrorBoxesStaySilent) {
  ConvertFixture f;
  // Silence affects the box alone: with the table missing the call still succeeds and the file
  // stays as it was.
  f.showErrors = 'N';
  std::string file = f.Write("r.kex", "AB");
  std::string error;
  ASSERT_TRUE(ApplyConversionTable(file, f.dir / "none.cnv", f.ctx.ErrorBoxes(), error));
  EXPECT_TRUE(f.boxes.shown.empty());
  EXPECT_EQ(kextest::ReadFile(file), "AB");
}

TEST(ConversionTable, FileFaultsGoToTheCallerAndLeaveNoWorkFiles) {
  ConvertFixture f;
  std::string table = f.Write("t.cnv", "65=66\r\n");
  std::string error;
  EXPECT_FALSE(ApplyConversionTable(f.dir / "missing.kex", table, f.ctx.ErrorBoxes(), error));
  EXPECT_EQ(error, f.dir / "missing.kex: No such file or directory");
  // A converted file is the only file left beside it.
  ::mkdir((f.dir / "only").c_str(), 0700);
  std::string file = f.dir / "only/r.kex";
  kextest::WriteFile(file, "AAA");
  // A file already bearing the name with "$" added is not the conversion's own, so it may be
  // neither overwritten nor removed.
  kextest::WriteFile(file + "$", "left from before");
  ASSERT_TRUE(ApplyConversionTable(file, table, f.ctx.ErrorBoxes(), error));
  EXPECT_EQ(kextest::ReadFile(file), "BBB");
  EXPECT_EQ(kextest::ReadFile(file + "$"), "left from before");
  // Nothing of ours is left beside it.
  EXPECT_EQ(std::system(("test $(ls -A '" + f.dir / "only" + "' | wc -l) -eq 2").c_str()), 0);
}

TEST(ConversionTable, ReferencesResolveToLocalTables) {
  ConvertFixture f;
  std::string own = f.Write("own.cnv", "65=66\r\n");
  kextest::WriteFile(f.folders.DataFolder + "/Latin.CNV", "65=67\r\n");
  EXPECT_EQ(ResolveConversionTable(own, f.folders, f.downloader), own);
  // Blanks around the name go, ".cnv" is added and case is ignored, but the path returned has the
  // spelling on disk.
  EXPECT_EQ(ResolveConversionTable(" latin ", f.folders, f.downloader), f.folders.DataFolder + "/Latin.CNV");
  EXPECT_EQ(ResolveConversionTable("absent", f.folders, f.downloader), f.folders.DataFolder + "/absent.cnv");
  // A name ending in ".cnv" names its own file when no other is there.
  kextest::WriteFile(f.folders.DataFolder + "/my.table.cnv", "65=69\r\n");
  kextest::WriteFile(f.folders.DataFolder + "/both.cnv", "65=70\r\n");
  kextest::WriteFile(f.folders.DataFolder + "/both.cnv.cnv", "65=71\r\n");
  EXPECT_EQ(ResolveConversionTable("my.table.cnv", f.folders, f.downloader), f.folders.DataFolder + "/my.table.cnv");
  // The name with ".cnv" added is tried first, so both.cnv.cnv wins over both.cnv; with neither
  // there, the longer path is returned.
  EXPECT_EQ(ResolveConversionTable("both.cnv", f.folders, f.downloader), f.folders.DataFolder + "/both.cnv.cnv");
  EXPECT_EQ(ResolveConversionTable("gone.cnv", f.folders, f.downloader), f.folders.DataFolder + "/gone.cnv.cnv");
  // A path names its own table, there or not, never one of the data folder.
  EXPECT_EQ(ResolveConversionTable(f.dir / "gone.cnv", f.folders, f.downloader), f.dir / "gone.cnv");

  kextest::TempDir site;
  kextest::WriteFile(site / "web.cnv", "65=68\r\n");
  kextest::LoopbackServer server("http", site.path());
  ASSERT_GT(server.port(), 0);
  std::string fetched = ResolveConversionTable(server.url("/web.cnv"), f.folders, f.downloader);
  EXPECT_EQ(kextest::ReadFile(fetched), "65=68\r\n");
  EXPECT_EQ(fetched.rfind(f.folders.WorkFolder + "/Cache/", 0), 0u);
  std::string why;
  // Unlike an absent local table, which still yields a path, a failed download yields an empty one
  // and puts the reason into why.
  EXPECT_EQ(ResolveConversionTable(server.url("/missing.cnv"), f.folders, f.downloader, &why), "");
  EXPECT_FALSE(why.empty());
}
