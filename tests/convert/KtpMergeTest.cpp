/*
 * Merges small data files into small templates and checks the report, the template path, the
 * message boxes and the error text. The helpers write t.ktt and d.ktp into a fixture's temporary
 * folder, call MergeRecordsIntoTemplate with out.kex as target and read that file back. A failed
 * merge either has shown a box and returns an empty error, or returns a text for the caller to
 * show, and the tests tell the two apart. The template bar's list, the default version and the
 * cache outlive a merge, so merges sharing a fixture depend on their order.
 */
#include <gtest/gtest.h>

#include "convert/ConvertFixture.h"
#include "convert/KtpMerge.h"
#include "convert/ReportConverter.h"
#include "common/ViewerSettings.h"
#include "net/LoopbackServer.h"

using namespace kex;
using kextest::ConvertFixture;
using kextest::Lines;

namespace {

struct Merged {
  bool ok;
  std::string output, error, templateUsed;
};

// The path is that of d.ktp even where a test merges another file. The flag asks for a fresh copy
// of a web template; with false the cached copy serves.
MergeRequest Beside(ConvertFixture& f) { return {f.dir / "d.ktp", true}; }

// An out.kex already there is not removed first, so after a failed merge the output still holds
// what an earlier merge or the test itself put there. "(none)" means that no such file exists,
// which differs from "", an empty report that was written.
Merged Merge(ConvertFixture& f, const std::string& data, const std::string& templateArg = "") {
  std::string file = f.Write("d.ktp", data);
  Merged m;
  m.ok = MergeRecordsIntoTemplate(file, f.dir / "out.kex", templateArg, Beside(f), f.ctx, m.templateUsed, m.error);
  m.output = kextest::Exists(f.dir / "out.kex") ? f.Read("out.kex") : "(none)";
  return m;
}

// A template in t.ktt and the data file naming it, merged.
Merged MergeWith(ConvertFixture& f, const std::string& templ, const std::string& records) {
  // The TEMPLATE line names the file without a folder, so the merge has to look beside d.ktp for
  // it.
  f.Write("t.ktt", templ);
  return Merge(f, "TEMPLATE=t.ktt\r\n" + records);
}

// The small letters and blanks in "[footer]" and "[END: @total ]" are deliberate input: markers,
// section names and field names must match all the same. "plain NAME line" holds no @ and must
// come through unchanged although the section defines @NAME.
const std::string kSales = Lines({"REPORT_TITLE=Sales", "KTPVER=2", "[HEADER]", "[TOP:@TITLE]", "Title: @TITLE",
                                  "[DATA]", "[ROW:@NAME,@QTY]", "@NAME has @QTY", "plain NAME line", "[footer]",
                                  "[END: @total ]", "Total @TOTAL"});
// The first character of a record is its separator, so ";ROW;Pears;4;" fills the same section as a
// record written with "|". A line whose first character after blanks is ">" goes to the report
// without the blanks and the ">".
const std::string kSalesData = Lines({"|TOP|Report|", "|ROW|Apples|3|", ";ROW;Pears;4;", "   >raw line", "|END|7|"});

// The template must contain "KTPVER=2", whose length is the 8 replaced here; without it find
// returns npos and replace throws.
std::string WithVersion(std::string templ, const std::string& version) {
  templ.replace(templ.find("KTPVER=2"), 8, "KTPVER=" + version);
  return templ;
}

}  // namespace

// Two cases are worth tracing. With [S:@A,@AB] and the values 1 and 2, @A is replaced first, in
// any letter case, so "@ab @a" becomes "1b 1" and @AB finds nothing left to match. With [S:@A
// B,@C] the blank splits the first name in two, so @A takes 1, B takes 2 and @C gets no value: "@A
// B @C" becomes "1 2 @C".
TEST(KtpMerge, SectionsMarkersAndVersions) {
  struct Case {
    const char* what;
    // An "" in the expected lines stands for an empty line in the report, so a change in the blank
    // lines after a section text fails the case as well.
    std::string templ, records, expected;
  } cases[] = {
      {"version 2 writes marker lines inside section texts", kSales, kSalesData,
       Lines({"REPORT_TITLE=Sales", "KTPVER=2", "[HEADER]", "Title: Report", "[DATA]", "Apples has 3",
              "plain NAME line", "[footer]", "Pears has 4", "plain NAME line", "[footer]", "raw line", "[FOOTER]",
              "Total 7", ""})},
      {"version 3 ends section texts at marker lines", WithVersion(kSales, "3"), kSalesData,
       Lines({"REPORT_TITLE=Sales", "KTPVER=3", "[HEADER]", "Title: Report", "[DATA]", "Apples has 3",
              "plain NAME line", "Pears has 4", "plain NAME line", "raw line", "[FOOTER]", "Total 7", "", "[DATA]",
              "", ""})},
      {"an unknown version writes no section text", WithVersion(kSales, "5"), kSalesData,
       Lines({"REPORT_TITLE=Sales", "KTPVER=5", "[HEADER]", "[DATA]", "raw line", "[FOOTER]"})},
      {"records of undefined sections leave the preamble", kSales, "|NONE|x|\r\n|row |x|\r\n",
       Lines({"REPORT_TITLE=Sales", "KTPVER=2", "[HEADER]"})},
      {"no definitions: the template and one empty line", "A\r\n  B  \r\n", "|S|x|\r\n", Lines({"A", "B", ""})},
      {"without the closing separator the last value is not used", "[S:@A,@B]\r\n@A-@B\r\n",
       "|S|x|y|\r\n|S|x|y\r\n", Lines({"x-y", "", "x-@B", ""})},
      {"lines without @ stay as they are", "[S:A]\r\nA and A\r\n@ A\r\n", "|S|v|\r\n", Lines({"A and A", "@ v", ""})},
      {"names in definition order, any case", "[S:@A,@AB]\r\n@ab @a\r\n", "|S|1|2|\r\n", Lines({"1b 1", ""})},
      {"a value holding another name arrives as it stands", "[S:@A,@B]\r\n@A/@B\r\n", "|S|has @B|2|\r\n",
       Lines({"has @B/2", ""})},
      {"blanks in a definition shift the names", "[S:@A B,@C]\r\n@A B @C\r\n", "|S|1|2|\r\n",
       Lines({"1 2 @C", ""})},
      {"records in a row under [DATA] write the marker once", "[DATA]\r\n[R:@V]\r\nrow @V\r\n",
       "|R|1|\r\n|R|2|\r\n", Lines({"[DATA]", "row 1", "", "row 2", ""})},
      {"records in a row under [HEADER] share one header", "[HEADER]\r\n[H:@V]\r\nhead @V\r\n",
       "|H|1|\r\n|H|2|\r\n", Lines({"[HEADER]", "head 1", "", "head 2", "", "[DATA]", "", ""})},
      {"version 4 writes the header and footer blocks once",
       "KTPVER=4\r\n[DATA]\r\n[R:@V]\r\nrow @V\r\n[HEADER]\r\nPage head\r\n[HEADER]\r\nmore\r\n[FOOTER]\r\nPage foot\r\n",
       "|R|1|\r\n|R|2|\r\n",
       Lines({"KTPVER=4", "[DATA]", "[HEADER]", "Page head", "[HEADER]", "more", "[FOOTER]", "Page foot", "[DATA]",
              "row 1", "row 2"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new fixture for each case keeps the out.kex of one case from being read as the result of
    // the next.
    ConvertFixture f;
    Merged m = MergeWith(f, c.templ, c.records);
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.output, c.expected);
    // The caller gets the full path, although the data file gave the bare name.
    EXPECT_EQ(m.templateUsed, f.dir / "t.ktt");
    EXPECT_TRUE(f.boxes.shown.empty());
  }
}

// In version 1 a marker is no block of its own. [FOOTER] becomes a section that the record
// |FOOTER| writes, and a [DATA] line below section A belongs to A's text, so it is written again
// with each A record. The record |X| names no section and adds nothing.
TEST(KtpMerge, VersionOneTemplates) {
  struct Case {
    const char* what;
    std::string templ, records, expected;
  } cases[] = {
      {"[FOOTER] is a section; records write their text each time",
       "KTPVER=1\r\n[HEADER]\r\n[A:@V]\r\na @V\r\n[FOOTER]\r\nfoot\r\n", "|A|1|\r\n|A|2|\r\n>pass\r\n|FOOTER|\r\n|X|\r\n",
       Lines({"KTPVER=1", "[HEADER]", "a 1", "a 2", "pass", "foot", ""})},
      {"a marker line goes with the section above it", "KTPVER=1\r\n[A:@V]\r\na @V\r\n[DATA]\r\n[B:@V]\r\nb @V\r\n",
       "|A|1|\r\n|B|2|\r\n|A|3|\r\n", Lines({"KTPVER=1", "a 1", "[DATA]", "b 2", "", "a 3", "[DATA]"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConvertFixture f;
    Merged m = MergeWith(f, c.templ, c.records);
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.output, c.expected);
    // The same files merge to the same report every time.
    Merged again = MergeWith(f, c.templ, c.records);
    EXPECT_EQ(again.output, m.output);
  }
  // Without a version of its own the template takes KTPVER of KEX.INI.
  ConvertFixture f;
  // The file has to be in the data folder before the merge, which reads the default from there.
  kextest::WriteFile(f.folders.DataFolder + "/KEX.INI", "KTPVER=1\r\n");
  Merged m = MergeWith(f, "[HEADER]\r\n[FOOTER:@V]\r\nf @V\r\n", "|FOOTER|9|\r\n");
  ASSERT_TRUE(m.ok) << m.error;
  // That [FOOTER:@V] takes the value 9 like any section shows the version 1 rules at work. The
  // default itself is not written into the report.
  EXPECT_EQ(m.output, Lines({"[HEADER]", "f 9", ""}));
  // The version read from the file stays in the conversion state after the merge.
  EXPECT_EQ(f.ctx.State.DefaultKtpVersion, "1");
}

TEST(KtpMerge, DataConversionWorksOnACopy) {
  ConvertFixture f;
  // The table maps byte 130 (0x82) to 233 (0xe9), so "caf\x82" in the data has to arrive as
  // "caf\xe9" in the report.
  kextest::WriteFile(f.folders.DataFolder + "/dos.cnv", "130=233\r\n");
  // The hex escape ends at the "|" because that is no hex digit; a letter from a to f in its place
  // would be read as part of the escape.
  const std::string records = "|S|caf\x82|\r\n";
  Merged m = MergeWith(f, "DATACONVERSION=dos\r\n[S:@V]\r\n@V\r\n", records);
  ASSERT_TRUE(m.ok) << m.error;
  EXPECT_EQ(m.output, Lines({"DATACONVERSION=dos", "caf\xe9", ""}));
  EXPECT_EQ(f.Read("d.ktp"), "TEMPLATE=t.ktt\r\n" + records);
  // The second merge runs with the files of the first still in the work folder and must not pick
  // up or convert anything twice.
  EXPECT_EQ(MergeWith(f, "DATACONVERSION=dos\r\n[S:@V]\r\n@V\r\n", records).output, m.output);
}

TEST(KtpMerge, FindingTheTemplate) {
  ConvertFixture f;
  f.Write("t.ktt", "[S:@V]\r\nv=@V\r\n");
  // With a report already in place, a failed merge that opened or emptied its target would be
  // noticed.
  std::string old = f.Write("out.kex", "old");
  struct Case {
    const char* what;
    std::string data;
    std::string box;    // the box shown, "" for none
    // False together with a box means the user has been told already; a text as well would make
    // the caller tell it twice.
    bool errorText;     // the caller gets a text to show
  } cases[] = {
      {"template not found", "TEMPLATE=missing.ktt\r\n|S|1|\r\n", kKtpNotFoundTitle + std::string("|<4>: missing.ktt: No such file or directory"),
       false},
      {"no TEMPLATE line", "|S|1|\r\n", "", true},
      {"a TEMPLATE line after blanks is no template name", "  TEMPLATE=t.ktt\r\n|S|1|\r\n", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture, so boxes of the previous case have to go before this one is
    // counted.
    f.boxes.shown.clear();
    Merged m = Merge(f, c.data);
    EXPECT_FALSE(m.ok);
    EXPECT_EQ(m.output, "old");  // nothing written
    EXPECT_EQ(f.Boxes(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    EXPECT_EQ(!m.error.empty(), c.errorText) << m.error;
  }
  std::string used, error;
  // Here the data file itself is missing, which comes back as an error text.
  EXPECT_FALSE(MergeRecordsIntoTemplate(f.dir / "none.ktp", old, "", Beside(f), f.ctx, used, error));
  EXPECT_NE(error.find("cannot be found"), std::string::npos);
  // A template named by path is taken as it stands; the data file may then be empty.
  f.boxes.shown.clear();
  Merged m = Merge(f, "", f.dir / "t.ktt");
  ASSERT_TRUE(m.ok);
  // The merge succeeds and writes an empty file over "old"; the box checked below tells the user
  // that there was nothing to merge.
  EXPECT_EQ(m.output, "");
  EXPECT_EQ(f.Boxes(), std::vector<std::string>{"<0>|<136>"});
}

TEST(KtpMerge, TablesThatOverflowAreRefusedWithAMessage) {
  std::string manyNames = "[S:F0";
  // F0 to F2998 make 2999 names, a count that is already refused.
  for (int i = 1; i < 2999; ++i) manyNames += ",F" + std::to_string(i);
  std::string manyFields = "|S";
  // The record gets 3001 values for a section with one field, so the limit is on the record and
  // does not depend on the names defined.
  for (int i = 0; i < 3001; ++i) manyFields += "|x";
  std::string manyLines;
  // One line more than the 3500 the message names.
  for (int i = 0; i < 3501; ++i) manyLines += "line\r\n";
  struct Case {
    const char* what;
    std::string templ, records, text;
  } cases[] = {
      {"2999 field names", manyNames + "]\r\n", "|S|1|\r\n", "Section: S has exceeded the number of permitted fields."},
      {"3001 fields in a record", "[S:@V]\r\n@V\r\n", manyFields + "\r\n", "A record of section S has more fields"},
      {"3501 template lines", manyLines, "|S|1|\r\n", "more than 3500 lines"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConvertFixture f;
    Merged m = MergeWith(f, c.templ, c.records);
    EXPECT_FALSE(m.ok);
    // The box has told the reason, so the error text stays empty.
    EXPECT_EQ(m.error, "");
    EXPECT_EQ(m.output, "(none)");
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(f.boxes.shown[0].title, kKtpFormatTitle);
    EXPECT_NE(f.boxes.shown[0].text.find(c.text), std::string::npos) << f.boxes.shown[0].text;
  }
  // Version 1 has smaller tables.
  ConvertFixture f;
  std::string v1 = "KTPVER=1\r\n[S:F0";
  // F0 to F150 make 151 names, far below the 2999 used above, and version 1 refuses them.
  for (int i = 1; i < 151; ++i) v1 += ",F" + std::to_string(i);
  EXPECT_FALSE(MergeWith(f, v1 + "]\r\n", "|S|1|\r\n").ok);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].title, kKtpFormatTitle);
}

TEST(KtpMerge, ARecordTooLongToKeepIsRefusedNotCut) {
  ConvertFixture f;
  // The value alone fills the limit, so the separators and the section name push the record over
  // it. A record cut at the limit would lose "last", and @W would be left without its value.
  const std::string record = "|S|" + std::string(kMaxTextLineBytes, 'v') + "|last|\r\n";
  Merged m = MergeWith(f, "[S:@V,@W]\r\n@W\r\n", "|S|short|kept|\r\n" + record);
  EXPECT_FALSE(m.ok);
  EXPECT_NE(m.error.find("d.ktp: a record is longer than"), std::string::npos) << m.error;
  // The short record before the long one was good, yet it must not leave a partial report either.
  EXPECT_EQ(m.output, "(none)");
  // A template's line too: nothing after it is read.
  m = MergeWith(f, "[S:@V,@W]\r\n@W " + std::string(kMaxTextLineBytes, 't') + "\r\n", "|S|short|kept|\r\n");
  EXPECT_FALSE(m.ok);
  EXPECT_NE(m.error.find(": a line is longer than"), std::string::npos) << m.error;
  EXPECT_EQ(m.output, "(none)");
}

TEST(KtpMerge, SeveralTemplatesGoOnTheTemplateBar) {
  ConvertFixture f;
  f.Write("t1.ktt", "REPORT_TITLE=First\r\n[S:@V]\r\none @V\r\n");
  f.Write("t2.ktt", "[S:@V]\r\ntwo @V\r\n");
  f.Write("t3.ktt", "REPORT_TITLE=Third\r\n[S:@V]\r\nthree @V\r\n");
  // The key counts in any letter case. The first template is merged at once, the others are listed
  // for the bar.
  Merged m = Merge(f, "TEMPLATE=t1.ktt\r\nTemplate=t2.ktt\r\nTEMPLATE=t3.ktt\r\n|S|x|\r\n");
  ASSERT_TRUE(m.ok) << m.error;
  EXPECT_EQ(m.output, Lines({"REPORT_TITLE=First", "one x", ""}));
  ASSERT_EQ(f.ui.shown.size(), 1u);
  const TemplateBarList& bar = f.ui.shown[0];
  // A template without REPORT_TITLE still takes an entry, an empty one, so that Titles and
  // TemplatePaths keep the same index.
  EXPECT_EQ(bar.Titles, (std::vector<std::string>{"First", "", "Third"}));
  EXPECT_EQ(bar.TemplatePaths, (std::vector<std::string>{f.dir / "t1.ktt", f.dir / "t2.ktt", f.dir / "t3.ktt"}));
  EXPECT_EQ(bar.ShownText, "First");
  EXPECT_EQ(f.ctx.State.CurrentDataFile, f.dir / "d.ktp");
  EXPECT_EQ(f.ui.saveEnabled, 1);

  // Picking an entry merges the same data with that template.
  ViewerSettings settings;
  // The new converter learns of the list through f.ctx, where the merge above left it.
  ReportConverter converter(f.ctx, settings);
  std::string used, error;
  // The index counts from zero, so 2 is t3.ktt.
  ASSERT_TRUE(converter.MergeWithListedTemplate(2, f.dir / "out.kex", Beside(f), used, error)) << error;
  EXPECT_EQ(f.Read("out.kex"), Lines({"REPORT_TITLE=Third", "three x", ""}));
  EXPECT_EQ(used, f.dir / "t3.ktt");
  // With three templates listed, 3 is one past the end and is refused.
  EXPECT_FALSE(converter.MergeWithListedTemplate(3, f.dir / "out.kex", Beside(f), used, error));

  // A first template without a title shows its path; a missing second one
  // ends the list after one box; a blank line ends it too.
  f.ui.shown.clear();
  m = Merge(f, "TEMPLATE=t2.ktt\r\nTEMPLATE=gone.ktt\r\nTEMPLATE=t3.ktt\r\n|S|x|\r\n");
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.output, Lines({"two x", ""}));
  EXPECT_EQ(f.ui.shown.back().ShownText, f.dir / "t2.ktt");
  // t3.ktt could be found but stands after the missing file, so it is not listed.
  EXPECT_EQ(f.ui.shown.back().TemplatePaths.size(), 1u);
  EXPECT_EQ(f.Boxes(), std::vector<std::string>{kKtpNotFoundTitle + std::string("|<4>: gone.ktt: No such file or directory")});
  m = Merge(f, "TEMPLATE=t3.ktt\r\n\r\nTEMPLATE=t1.ktt\r\n|S|x|\r\n");
  EXPECT_EQ(f.ui.shown.back().Titles, std::vector<std::string>{"Third"});
  // When the first cannot be found nothing is merged.
  m = Merge(f, "TEMPLATE=gone.ktt\r\nTEMPLATE=t1.ktt\r\n|S|x|\r\n");
  EXPECT_FALSE(m.ok);
  // The box about gone.ktt has been shown, so there is no further text for the caller.
  EXPECT_EQ(m.error, "");
  // One template hides the bar.
  m = Merge(f, "TEMPLATE=t1.ktt\r\n|S|x|\r\n");
  // The count covers all merges of this test: the lists cut short to one entry above showed the
  // bar and did not hide it.
  EXPECT_EQ(f.ui.hidden, 1);
}

TEST(KtpMerge, TheControlHasNoTemplateBar) {
  ConvertFixture f;
  // The host must be set before the merge, which decides by it whether to touch the bar and the
  // saved state.
  f.ctx.Host = ConversionHost::Control;
  f.Write("t1.ktt", "[S:@V]\r\none @V\r\n");
  f.Write("t2.ktt", "[S:@V]\r\ntwo @V\r\n");
  Merged m = Merge(f, "TEMPLATE=t2.ktt\r\nTEMPLATE=t1.ktt\r\n|S|x|\r\n");
  ASSERT_TRUE(m.ok) << m.error;
  // The first template is merged as in the viewer; the second is passed over.
  EXPECT_EQ(m.output, Lines({"two x", ""}));
  EXPECT_TRUE(f.ui.shown.empty());
  EXPECT_EQ(f.ui.hidden, 0);
  EXPECT_EQ(f.ui.saveEnabled, 0);
  // The data file is not remembered either, as there is no bar from which to merge it again.
  EXPECT_EQ(f.ctx.State.CurrentDataFile, "");
}

TEST(KtpMerge, WebTemplatesComeThroughTheCache) {
  ConvertFixture f;
  kextest::TempDir site;
  kextest::WriteFile(site / "web.ktt", "[S:@V]\r\nweb @V\r\n");
  kextest::LoopbackServer server("http", site.path());
  // The addresses below contain the port, so the test stops here if the server did not start.
  ASSERT_GT(server.port(), 0);
  std::string data = f.Write("d.ktp", "TEMPLATE=" + server.url("/web.ktt") + "\r\n|S|1|\r\n");
  std::string used, error;
  ASSERT_TRUE(MergeRecordsIntoTemplate(data, f.dir / "out.kex", "", Beside(f), f.ctx, used, error)) << error;
  EXPECT_EQ(f.Read("out.kex"), Lines({"web 1", ""}));
  // The template used is a file in the cache folder, not the address; rfind with position 0 tests
  // just the start of the path.
  EXPECT_EQ(used.rfind(f.folders.WorkFolder + "/Cache/", 0), 0u);
  // Without refreshing, the cached copy serves; with it, the new one.
  kextest::WriteFile(site / "web.ktt", "[S:@V]\r\nnew @V\r\n");
  ASSERT_TRUE(MergeRecordsIntoTemplate(data, f.dir / "out.kex", "", {f.dir / "d.ktp", false}, f.ctx, used, error));
  EXPECT_EQ(f.Read("out.kex"), Lines({"web 1", ""}));
  ASSERT_TRUE(MergeRecordsIntoTemplate(data, f.dir / "out.kex", "", Beside(f), f.ctx, used, error));
  EXPECT_EQ(f.Read("out.kex"), Lines({"new 1", ""}));
}
