#include <gtest/gtest.h>

#include <sstream>

#include "common/ViewerSettings.h"
#include "convert/ConvertFixture.h"
#include "convert/TextToReport.h"

using namespace kex;
using kextest::ConvertFixture;
using kextest::Lines;

namespace {

TextInputProfile Profile() {
  TextInputProfile p;
  p.Length = "16840";
  p.Width = "11900";
  p.FontName = "Courier New";
  p.FontSize = "10";
  p.FontBold = "N";
  p.FontItalic = "N";
  p.FontUnderline = "N";
  p.LeftMargin = 15;
  p.TopMargin = 10;
  return p;
}

const std::string O = "\x01", C = "\x02";

// The settings and header the profile above gives for "list.txt".
std::string Head(const std::string& extra = "") {
  return Lines({"ORIENTATION=1", "REPORT_TITLE=list.txt", "PAGELENGTH=16840", "PAGEWIDTH=11900",
                "SPACING=250", "$A=850", "MAXY=16340"}) +
         extra + Lines({"OPEN=" + O, "CLOSE=" + C, "DES=100", "DES2=6900"});
}
std::string Header() {
  return Lines({"[HEADER]", O + "C=0" + C, O + "Trim=N" + C, O + "F=Courier New;S=10" + C,
                O + "B=N;U=N;I=N" + C, O + "SPACING=567;\\N" + C, "[DATA]"});
}
std::string Text(const std::string& t) { return O + "$A" + C + t + O + "\\N" + C; }

struct Converted {
  bool ok;
  std::string report, error;
};

Converted Convert(ConvertFixture& f, const std::string& text, const TextInputProfile& profile = Profile()) {
  std::string input = f.Write("list.txt", text);
  Converted c;
  c.ok = ConvertTextToReport(input, f.dir / "out.kex", profile, f.ctx, c.error);
  c.report = f.Read("out.kex");
  return c;
}

}  // namespace

TEST(TextToReport, WritesSettingsHeaderAndOneLinePerTextLine) {
  ConvertFixture f;
  Converted c = Convert(f, "first line\r\n  second {x}\r\n");
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(c.report, Head() + Header() + Lines({Text("first line"), Text("  second {x}")}));
  EXPECT_EQ(f.ctx.State.TextFitWidth, 5000);  // 50 "=" at 10 points on the recording surface
  EXPECT_EQ(f.ctx.State.TextFitExcess, 6900);
  EXPECT_TRUE(f.boxes.shown.empty());
  // The surfaces keep their fonts.
  EXPECT_EQ(f.page.Font, SurfaceFont{});
  EXPECT_EQ(f.printer.Font, SurfaceFont{});
}

TEST(TextToReport, LinesBecomeCommandsOrText) {
  struct Case {
    std::string line, written;
  } cases[] = {
      {" .np ", O + "\\NP" + C},
      {".\\NP", O + "\\NP" + C},
      {"\f", O + "\\NP" + C},
      {".b=y", O + "B=Y" + C},
      {"\x1b<", O + "B=Y" + C},
      {"\x1b" "F", O + "B=N" + C},
      {"\x1b" "4", O + "I=Y" + C},
      {"\x1b" "5", O + "I=N" + C},
      {".I=N", O + "I=N" + C},
      {".U=Y", O + "U=Y" + C},
      {".u=n", O + "U=N" + C},
      {".B=YES", Text(".B=YES")},
      {"\x1b" "E", Text("\x1b" "E")},
      // The page break of a form feed stands on its own line.
      {"\fPage two", O + "$A" + C + "\r\n" + O + "\\NP" + C + "\r\n" + Text("Page two")},
      {"a\fb\fc", O + "$A" + C + "a\r\n" + O + "\\NP" + C + "\r\n" + O + "$A" + C + "b\r\n" + O + "\\NP" + C +
                      "\r\n" + Text("c")},
      {"{{B=Y}}bold{{B=N}}", Text(O + "B=Y" + C + "bold" + O + "B=N" + C)},
      {"just }} here", Text("just }} here")},
      {"stray \x01 and \x02", Text("stray   and  ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ConvertFixture f;
    Converted r = Convert(f, c.line + "\r\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.report, Head() + Header() + c.written + "\r\n");
  }
}

// What a note quotes of each line written from a listing's line: the
// listing's text as it holds it, the commands it gives in "{{" and "}}"
// with it; a line under braces stays as the report holds it.
TEST(TextToReport, WrittenLinesAreQuotedAsTheListingHoldsThem) {
  struct Case {
    std::string line;
    std::vector<std::string> quoted;  // of each report line written
  } cases[] = {
      {"  QD001   listed {x} line  ", {"  QD001   listed {x} line  "}},
      {"{{B=Y}}bold{{B=N}} and }} text", {"{{B=Y}}bold{{B=N}} and }} text"}},
      {"just }} here", {"just }} here"}},
      {"{{S=12}}", {"{{S=12}}"}},
      {"$A lead", {"$A lead"}},
      {"a\fb", {"a", "{{\\NP}}", "b"}},
  };
  auto quotedLines = [](const std::string& report) {
    std::vector<std::string> quoted;
    const size_t data = report.find("[DATA]\r\n");
    std::istringstream lines(report.substr(data + 8));
    for (std::string line; std::getline(lines, line);) {
      if (line.ends_with('\r')) line.pop_back();
      quoted.push_back(QuotedLine(line, kTextOpenDelimiter, kTextCloseDelimiter));
    }
    return quoted;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ConvertFixture f;
    Converted r = Convert(f, c.line + "\r\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(quotedLines(r.report), c.quoted);
    // The control's converter without margins starts its lines elsewhere.
    std::string input = f.Write("plain.txt", c.line + "\r\n"), error;
    ASSERT_TRUE(TxtToKex(input, f.dir / "t.kex", "", "1", "16840", "11900", "Courier New", "10", f.ctx, error));
    EXPECT_EQ(quotedLines(f.Read("t.kex")), c.quoted);
  }
  EXPECT_EQ(QuotedLine("{100}QD001{\\N}", '{', '}'), "{100}QD001{\\N}");
  EXPECT_EQ(QuotedLine(O + "$A" + C + "x" + O + "\\N" + C, '{', '}'), O + "$A" + C + "x" + O + "\\N" + C);
}

TEST(TextToReport, ProfileSettings) {
  struct Case {
    const char* what;
    void (*change)(TextInputProfile&);
    std::vector<std::string> expected;  // lines that must be there
  } cases[] = {
      {"landscape in small letters", [](TextInputProfile& p) { p.Orientation = " landscape "; },
       {"ORIENTATION=2", "MAXY=11400", "DES2=11840"}},
      {"another word is portrait", [](TextInputProfile& p) { p.Orientation = "PORTRAIT"; },
       {"ORIENTATION=1", "MAXY=16340"}},
      {"bottom margin 10 mm", [](TextInputProfile& p) { p.BottomMargin = 10; }, {"MAXY=16273"}},
      {"left margin 5 mm", [](TextInputProfile& p) { p.LeftMargin = 5; }, {"$A=284"}},
      {"left margin 25 mm", [](TextInputProfile& p) { p.LeftMargin = 25; }, {"$A=1418"}},
      {"fractional size", [](TextInputProfile& p) { p.FontSize = "8.25"; },
       {"SPACING=206.25", "MAXY=16427.5", O + "F=Courier New;S=8.25" + C}},
      {"printer named", [](TextInputProfile& p) { p.Printer = "Office"; }, {"PRINTER=Office"}},
      {"no usable numbers: A4 portrait, 10 points",
       [](TextInputProfile& p) { p.Length = ""; p.Width = "wide"; p.FontSize = "0"; },
       {"PAGELENGTH=16840", "PAGEWIDTH=11900", "SPACING=250"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConvertFixture f;
    TextInputProfile p = Profile();
    c.change(p);
    Converted r = Convert(f, "x\r\n", p);
    ASSERT_TRUE(r.ok) << r.error;
    for (const auto& line : c.expected) EXPECT_NE(r.report.find(line + "\r\n"), std::string::npos) << line;
  }
}

TEST(TextToReport, NoPrinterLeavesTheWidthRatioEmpty) {
  ConvertFixture f;
  f.ctx.Printer = nullptr;
  Converted r = Convert(f, "x\r\n");
  ASSERT_TRUE(r.ok);
  EXPECT_NE(r.report.find("\r\nDES=\r\nDES2=6900\r\n"), std::string::npos);
  // A printer whose text runs wider than on the page.
  struct WidePrinter : RecordingSurface {
    double TextWidth(std::string_view t) override { return RecordingSurface::TextWidth(t) * 1.234; }
  } printer;
  RecordingSurface page;
  printer.Font.name = "p";
  EXPECT_EQ(MeasurePrintWidthRatio("==", "Arial", 10, "Y", printer, page), 123);
  EXPECT_EQ(printer.Font.name, "p");
  EXPECT_EQ(MeasurePrintWidthRatio("", "Arial", 10, "N", printer, page), std::nullopt);
  f.ctx.Printer = &printer;
  r = Convert(f, "x\r\n");
  EXPECT_NE(r.report.find("\r\nDES=123\r\n"), std::string::npos);
}

TEST(TextToReport, ListingsWithTheirOwnSectionsLeadTheSettings) {
  ConvertFixture f;
  Converted r = Convert(f, ">PRINTER=Mine\r\n>$B=2000\r\n\r\n>[HEADER]\r\n>  {F=Arial}{{x}}\fy\r\n>[DATA]\r\nline\r\n");
  ASSERT_TRUE(r.ok) << r.error;
  // The listing's settings first, in their own order, then the converter's;
  // no header of the converter's, pass-through lines untouched.
  EXPECT_EQ(r.report, Lines({"PRINTER=Mine", "$B=2000", Text("")}) + Head() +
                          Lines({"[HEADER]", "  {F=Arial}{{x}}\fy", "[DATA]", Text("line")}));
}

TEST(TextToReport, PassThroughLinesWithoutSectionsStayInPlace) {
  ConvertFixture f;
  Converted r = Convert(f, "one\r\n>{1}B=Y{2}\r\ntwo\r\n");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.report, Head() + Header() + Lines({Text("one"), "{1}B=Y{2}", Text("two")}));
}

TEST(TextToReport, SettingsLinesOfAListingWithoutSectionsLeadTheSettings) {
  ConvertFixture f;
  Converted r = Convert(f, ">PAGELENGTH=3000\r\n>REPORT_TITLE=Mine\r\nFirst text line\r\n> $B = 20 \r\n"
                           ">Total: 5 = five\r\nlast\r\n");
  ASSERT_TRUE(r.ok) << r.error;
  // The lines fill the listing's page: the bottom limit follows its length.
  std::string head = Head();
  head.replace(head.find("MAXY=16340"), 10, "MAXY=2500");
  EXPECT_EQ(r.report, Lines({"PAGELENGTH=3000", "REPORT_TITLE=Mine", " $B = 20 "}) + head + Header() +
                          Lines({Text("First text line"), "Total: 5 = five", Text("last")}));
}

TEST(TextToReport, EmptyInputIsToldAndKeepsTheSettings) {
  ConvertFixture f;
  Converted r = Convert(f, "");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.report, Head() + Header());
  ASSERT_EQ(f.Boxes(), std::vector<std::string>{"<42>|<210>"});
  EXPECT_EQ(f.boxes.shown[0].icon, BoxIcon::Critical);
}

TEST(TextToReport, ATableConvertsACopyAndTheTitleKeepsTheInputName) {
  ConvertFixture f;
  kextest::WriteFile(f.folders.DataFolder + "/dos.cnv", "130=233\r\n");
  TextInputProfile p = Profile();
  p.Conversion = "dos";
  Converted r = Convert(f, "caf\x82\r\n", p);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NE(r.report.find("REPORT_TITLE=list.txt\r\n"), std::string::npos);
  EXPECT_NE(r.report.find(Text("caf\xe9")), std::string::npos);
  EXPECT_EQ(f.Read("list.txt"), "caf\x82\r\n");  // the input stays as it was
  EXPECT_EQ(kextest::ReadFile(f.folders.WorkFolder + "/957.txt"), "caf\xe9\r\n");
  // A listing fetched from the web is titled after its address.
  std::string fetched = f.folders.WorkFolder + "/Cache/0123456789abcdef-web.txt";
  kextest::WriteFile(fetched, "x\r\n");
  std::string error;
  ASSERT_TRUE(ConvertTextToReport(fetched, f.dir / "w.kex", Profile(), f.ctx, error));
  EXPECT_NE(f.Read("w.kex").find("REPORT_TITLE=web.txt\r\n"), std::string::npos);
  // The next conversion in the same second takes a new name.
  r = Convert(f, "x\r\n", p);
  EXPECT_TRUE(kextest::Exists(f.folders.WorkFolder + "/957_1.txt"));
  // A table that cannot be loaded is told; the text is converted unchanged.
  p.Conversion = "missing";
  r = Convert(f, "caf\x82\r\n", p);
  ASSERT_TRUE(r.ok);
  EXPECT_NE(r.report.find(Text("caf\x82")), std::string::npos);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text.rfind("<271>", 0), 0u);
}

TEST(TextToReport, TheWorkCopyIsWholeOrNotThere) {
  ConvertFixture f;
  kextest::WriteFile(f.folders.DataFolder + "/pair.cnv", "97,98=120\r\n");
  TextInputProfile p = Profile();
  p.Conversion = "pair";
  // Pairs astride every 64 KiB, the size of one read of a large listing.
  std::string text = "c", expected = "c";
  for (int i = 0; i < 100000; ++i) {
    text += "ab";
    expected += "x";
  }
  ASSERT_TRUE(Convert(f, text + "\r\n", p).ok);
  EXPECT_EQ(kextest::ReadFile(f.folders.WorkFolder + "/957.txt"), expected + "\r\n");
  // A listing that cannot be read leaves no copy behind.
  std::string error;
  EXPECT_FALSE(ConvertTextToReport(f.dir / "none.txt", f.dir / "o.kex", p, f.ctx, error));
  EXPECT_EQ(error, f.dir / "none.txt: No such file or directory");
  EXPECT_FALSE(kextest::Exists(f.folders.WorkFolder + "/957_1.txt"));
}

TEST(TextToReport, BadInputNeverBreaksTheConversion) {
  ConvertFixture f;
  std::string binary;
  for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
  Converted r = Convert(f, binary + "\r\n" + std::string(10 << 20, 'x') + "\r\nafter\r\n");
  ASSERT_TRUE(r.ok) << r.error;
  // The long line is not held whole: cut, it stays over the report line
  // limit, so loading refuses it; nothing after it is read.
  EXPECT_GT(r.report.size(), kMaxTextLineBytes);
  EXPECT_LT(r.report.size(), kMaxTextLineBytes + 4096);
  EXPECT_EQ(r.report.find("after"), std::string::npos);
  // A line over the limit only once a report writes it ends the report
  // there; one a form feed cuts into short lines does not.
  const std::string edge(kMaxReportLineLength - 8, 'e');
  r = Convert(f, ".np\r\n" + edge + "\r\n" + edge + "e\r\n" + edge + "\f" + edge + "\r\nafter\r\n");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NE(r.report.find(Text(edge)), std::string::npos);
  EXPECT_NE(r.report.find(Text(edge + "e")), std::string::npos);
  EXPECT_EQ(r.report.find("after"), std::string::npos);
  r = Convert(f, edge + "\f" + edge + "\r\n>" + std::string(kMaxReportLineLength + 1, 'p') + "\r\nafter\r\n");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NE(r.report.find(Text(edge) + "\r\n"), std::string::npos);
  EXPECT_NE(r.report.find(std::string(kMaxReportLineLength + 1, 'p')), std::string::npos);
  EXPECT_EQ(r.report.find("after"), std::string::npos);
  std::string error;
  EXPECT_FALSE(ConvertTextToReport(f.dir / "none.txt", f.dir / "o.kex", Profile(), f.ctx, error));
  EXPECT_EQ(error, f.dir / "none.txt: No such file or directory");
  EXPECT_FALSE(ConvertTextToReport(f.Write("a.txt", "x"), f.dir / "no/such/folder/o.kex", Profile(), f.ctx, error));
  EXPECT_NE(error.find("cannot be written"), std::string::npos);
}

TEST(TextToReport, TheControlsConverters) {
  ConvertFixture f;
  std::string input = f.Write("list.txt", ">not passed\r\n.B=Y\r\nline\r\n");
  std::string error;
  ASSERT_TRUE(TxtToKex(input, f.dir / "t.kex", "", "2", "16840", "11900", "Courier New", "10", f.ctx, error));
  EXPECT_EQ(f.Read("t.kex"),
            Lines({"ORIENTATION=2", "REPORT_TITLE=list.txt", "PAGELENGTH=16840", "PAGEWIDTH=11900", "SPACING=250",
                   "MAXY=11400", "OPEN=" + O, "CLOSE=" + C, "[HEADER]", O + "Trim=N" + C,
                   O + "F=Courier New;S=10" + C, O + "\\N" + C, "[DATA]", O + "50" + C + ">not passed" + O + "\\N" + C,
                   O + "B=Y" + C, O + "50" + C + "line" + O + "\\N" + C}));
  EXPECT_EQ(input, f.dir / "list.txt");
  // By profile: the viewer's report without the measurements.
  kextest::WriteFile(input, "line\r\n");
  ASSERT_TRUE(ConvertTextByProfile(input, f.dir / "p.kex", Profile(), f.ctx, error));
  std::string head = Head();
  head.erase(head.find("DES=100"));
  EXPECT_EQ(f.Read("p.kex"), head + Header() + Lines({Text("line")}));
  // TxtToKex writes no report a reader refuses: a listing line longer than
  // a report line fails the call, naming it, and the target stays as it was.
  kextest::WriteFile(f.dir / "t.kex", "kept");
  kextest::WriteFile(input, "line\r\n" + std::string(kMaxReportLineLength, 'x') + "\r\nafter\r\n");
  EXPECT_FALSE(TxtToKex(input, f.dir / "t.kex", "", "2", "16840", "11900", "Courier New", "10", f.ctx, error));
  EXPECT_EQ(error, input + ": line 2 is longer than a report line may be (1000 characters); nothing was written.");
  EXPECT_EQ(f.Read("t.kex"), "kept");
  kextest::WriteFile(input, "line\r\n");
  // TxtToKex hands back the converted copy.
  f.Write("own.cnv", "108=76\r\n");
  ASSERT_TRUE(TxtToKex(input, f.dir / "t.kex", f.dir / "own.cnv", "LANDSCAPE ", "1", "1", "A", "8", f.ctx, error));
  EXPECT_EQ(kextest::ReadFile(input), "Line\r\n");
  EXPECT_NE(input, f.dir / "list.txt");
}
