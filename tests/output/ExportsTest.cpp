#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "document/PackFile.h"
#include "output/CsvExport.h"
#include "output/Exports.h"
#include "output/OutputFixture.h"
#include "support/CyrillicFormsClock.h"
#include "support/UsersFile.h"

using namespace kex;
using kextest::OutputFixture;
using kextest::ReadFile;
using kextest::RunPython;
using kextest::WriteFile;
using kextest::ExpectKept;
using kextest::UsersFile;

namespace {

const std::string kPage = "PAGELENGTH=30000\r\nPAGEWIDTH=12000\r\nMAXY=29000\r\n";

// Rows of a CSV file as Python's csv module reads them, as JSON.
std::string CsvRows(const std::string& path, const std::string& delimiter) {
  return RunPython(
      "import csv, json, sys\n"
      "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
      "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n",
      {path, delimiter});
}

// The table rows of the spreadsheet file as Python's html.parser reads them:
// per cell its text, its class, whether it is marked as a number, the number.
std::string SpreadsheetRows(const std::string& path) {
  return RunPython(
      "import html.parser, json, sys\n"
      "class P(html.parser.HTMLParser):\n"
      "    def __init__(s):\n"
      "        super().__init__(); s.rows = []; s.row = []; s.cell = None; s.tables = 0\n"
      "    def handle_starttag(s, tag, attrs):\n"
      "        if tag == 'table': s.tables += 1\n"
      "        if tag == 'td': s.cell = ''; s.a = dict(attrs)\n"
      "    def handle_data(s, d):\n"
      "        if s.cell is not None: s.cell += d\n"
      "    def handle_endtag(s, tag):\n"
      "        if tag == 'td': s.row.append([s.cell, s.a.get('class'), 'x:num' in s.a, s.a.get('x:num')]); s.cell = None\n"
      "        if tag == 'tr': s.rows.append(s.row); s.row = []\n"
      "p = P(); p.feed(open(sys.argv[1], encoding='cp1252').read()); p.close()\n"
      "print(p.tables, json.dumps(p.rows))\n",
      {path});
}

// The cells of a workbook as openpyxl reads them: per row the values (with
// their type) of the cells that hold one, per sheet.
std::string WorkbookRows(const std::string& path) {
  return RunPython(
      "import json, sys, openpyxl\n"
      "book = openpyxl.load_workbook(sys.argv[1])\n"
      "print(json.dumps([[[[c.value, c.data_type] for c in row if c.value is not None]\n"
      "                   for row in sheet.iter_rows()] for sheet in book.worksheets]))\n",
      {path});
}

// The look of one cell of the first sheet: font, size, bold, italic,
// underline, colour, number format and alignment.
std::string WorkbookCellLook(const std::string& path, const std::string& cell) {
  return RunPython(
      "import json, sys, openpyxl\n"
      "c = openpyxl.load_workbook(sys.argv[1]).worksheets[0][sys.argv[2]]\n"
      "f = c.font\n"
      "rgb = f.color.rgb if f.color is not None and isinstance(f.color.rgb, str) else None\n"
      "print(json.dumps([f.name, f.sz, bool(f.b), bool(f.i), f.u, rgb,\n"
      "                  c.number_format, c.alignment.horizontal]))\n",
      {path, cell});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find("\r\n", from);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

// Files in `folder` other than the ones named.
int StrayFiles(const std::string& folder, std::initializer_list<std::string> known) {
  int stray = 0;
  DIR* d = ::opendir(folder.c_str());
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool isKnown = false;
    for (const auto& k : known) isKnown = isKnown || name == k;
    if (!isKnown) ++stray;
  }
  ::closedir(d);
  return stray;
}

}  // namespace

TEST(CsvExport, NewMethodInterpretsEveryStoredLine) {
  OutputFixture f;
  ASSERT_TRUE(f.Load("new.kex", kPage + "COMMON={$1}Common{\\N}\r\n[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n"
                                        "Name{$20}Amount{\\N}\r\n{$1}Name{\\N}\r\nA\r\nB{\\N}\r\n"
                                        "Total:{PAG}{OFPAG;PAGAUX_R}{\\N}\r\n{\\NP}\r\n"
                                        "2012-01-16{10}1,234.50{\\N}\r\nSay \"hi\"{\\N}\r\n"
                                        "{A=L; \\N}{\\N;A=X}:Sec{DATE;DAY;MONTH;YEAR;TIME;HOUR;MINUTE;SECOND}{\\P}\r\n"))
      << f.LastBox();
  // The first page drawn at the load asked about "$1" as a column already.
  f.boxes.shown.clear();
  f.session.Interp.ShowInterpreterErrors = 'Y';
  LayoutState before = f.session.Interp.Layout;
  ASSERT_EQ(ExportToCsv(f.ctx, f.state, 'C', f.dir / "out.csv", ","), OutputStatus::Done);
  EXPECT_EQ(ReadFile(f.dir / "out.csv"),
            ",\"Common\"\r\n"
            "\"Name\",\"Amount\"\r\n"
            ",\"Name\"\r\n"
            "\"AB\"\r\n"
            "\"Total: 1\",\" 2\",\" 1\",\r\n"
            "\r\n\r\n"
            "\"2012/01/161234.50\"\r\n"
            "\"Say \"\"hi\"\"\"\r\n"
            "\r\n\r\n\":Sec05/03/2026\",\"5\",\"3\",\"2026\",\"09:05:03\",\"9\",\"5\",\"3\",\r\n");
  // The bad alignment was reported, and the export left the layout as it was.
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text, "<197>: A=X\r\r<198>\r\r<208>");
  EXPECT_EQ(f.session.Interp.Layout.Alignment, before.Alignment);
  EXPECT_EQ(f.session.Interp.Layout.LinkPending, before.LinkPending);
  EXPECT_EQ(f.ui.captions, std::vector<std::string>{"<159>"});
  EXPECT_FALSE(f.ui.shown);
}

TEST(CsvExport, FieldsReadBackWithPythonsCsvModule) {
  OutputFixture f;
  ASSERT_TRUE(f.Load("t.kex", kPage + "[HEADER]\r\n[DATA]\r\n{1}Name{$20}Amount{$40}Note{\\N}\r\n"
                                      "{1}Widget, large{$20}1,234.50{$40}Say \"hi\"; ok{\\N}\r\n"
                                      "{1}Total:{$20}{PAG}{\\N}\r\n"))
      << f.LastBox();
  ASSERT_EQ(ExportToCsv(f.ctx, f.state, 'C', f.dir / "t.csv", ";"), OutputStatus::Done);
  EXPECT_EQ(CsvRows(f.dir / "t.csv", ";"),
            "[[\"Name\", \"Amount\", \"Note\"], [\"Widget, large\", \"1234.50\", \"Say \\\"hi\\\"; ok\"], "
            "[\"Total:\", \" 1\", \"\"]]\n");
  // No delimiter set: a comma where the columns are.
  ASSERT_EQ(ExportToCsv(f.ctx, f.state, 'C', f.dir / "c.csv", ""), OutputStatus::Done);
  EXPECT_EQ(CsvRows(f.dir / "c.csv", ","),
            "[[\"Name\", \"Amount\", \"Note\"], [\"Widget, large\", \"1234.50\", \"Say \\\"hi\\\"; ok\"], "
            "[\"Total:\", \" 1\", \"\"]]\n");
}

// With columns, what stands between two delimiters is one field however
// many runs and values make it: runs are joined as the page joins them,
// never read as a doubled quote; a section's heading, which the page does
// not show, joins none.
TEST(CsvExport, RunsWithNoDelimiterBetweenThemAreOneField) {
  OutputFixture f;
  ASSERT_TRUE(f.Load("j.kex", kPage + "$COL2=3000\r\n[HEADER]\r\n[DATA]\r\n:North\r\n"
                                      "{100}Name{$COL2}Smith{6000}Jones{\\N}\r\n:ENDOFSECTION\r\n"
                                      "{100}Over{$COL2}two\r\nlines{\\N}\r\n"
                                      "{100}Total:{PAG}{\\N}\r\n"
                                      "{100}Say \"hi\"{6000}there{$COL2}x{6000}   {7000}y{\\N}\r\n"
                                      "{100}a{$COL2}{$COL2}b{6000}1,234.50\r\n"))
      << f.LastBox();
  ASSERT_EQ(ExportToCsv(f.ctx, f.state, 'C', f.dir / "j.csv", ","), OutputStatus::Done);
  EXPECT_EQ(CsvRows(f.dir / "j.csv", ","),
            "[[\"Name\", \"SmithJones\"], [\"Over\", \"twolines\"], [\"Total: 1\", \"\"], "
            "[\"Say \\\"hi\\\"there\", \"xy\"], [\"a\", \"\", \"b1234.50\"]]\n");
}

TEST(CsvExport, WithoutColumnsAPositionMovingRightEndsAField) {
  OutputFixture f;
  ASSERT_TRUE(f.Load("p.kex", kPage + "COMMON={F=arial}Printed on @@pag{\\N}\r\n[HEADER]\r\n{B=1}Title{\\N}\r\n"
                                      "{100}Region{3000}Units{7000}Note{\\N}\r\n[FOOTER]\r\n"
                                      "{100}Page {PAG} of @@ofpag{\\N}\r\n[DATA]\r\n:North\r\n"
                                      "{100}North{3000}1,200{7000}Say \"hi\", ok{\\N}\r\nGrand total{3000}99{\\N}\r\n"
                                      "{3000}x{100}y{B=1} z{\\N}\r\nA\r\nB{\\NP}\r\n{100}{3000}{7000}last{\\N}\r\n"
                                      "no line end"))
      << f.LastBox();
  // No delimiter set: a comma. Headers lead, footers follow the data.
  ASSERT_EQ(ExportToCsv(f.ctx, f.state, 'C', f.dir / "p.csv", ""), OutputStatus::Done);
  EXPECT_EQ(CsvRows(f.dir / "p.csv", ","),
            "[[\"Printed on 1\"], [\"Title\"], [\"Region\", \"Units\", \"Note\"], "
            "[\"North\", \"1200\", \"Say \\\"hi\\\", ok\"], [\"Grand total\", \"99\"], [\"xy z\"], [\"AB\"], [], "
            "[\"last\"], [\"no line end\"], [\"Page 1 of 2\"]]\n");
  EXPECT_TRUE(ReadFile(f.dir / "p.csv").ends_with("\"no line end\"\r\n\"Page 1 of 2\"\r\n"));

  struct Line {
    const char* text;
    bool columns;
  } lines[] = {{"{100}a{$20}b", true}, {"{A=L;$COL2}x", true}, {"{$A}x", true},
               {"{$A=100}x", false},   {"{3000}x", false},     {"$1 {1}", false}};
  for (const auto& l : lines) EXPECT_EQ(HasColumnCommand(l.text, '{', '}'), l.columns) << l.text;
}

TEST(CsvExport, OldMethodCutsFieldsAtTCommands) {
  OutputFixture f;
  ASSERT_TRUE(f.Load("old.kex", kPage + "[HEADER]\r\n[DATA]\r\n{E}Name{T}Amount{T}\r\n{E}Name{T}Amount\r\n"
                                        "{E}{TAB=5}Name\r\n{EXEC=x}Run \"1\"\r\nplain line\r\n"
                                        "  {e}Lower{t}x\r\n"))
      << f.LastBox();
  f.ui.SetStatusText("Ready");
  ASSERT_EQ(ExportToCsv(f.ctx, f.state, 'O', f.dir / "old.csv", ";"), OutputStatus::Done);
  EXPECT_EQ(ReadFile(f.dir / "old.csv"),
            "\"Name\";\"Amount\";\r\n\"Name\";\"Amount\"\r\n\"\";\"Name\"\r\n\"Run \"\"1\"\"\"\r\n"
            "\"Lower\";\"x\"\r\n");
  EXPECT_EQ(CsvRows(f.dir / "old.csv", ";"),
            "[[\"Name\", \"Amount\", \"\"], [\"Name\", \"Amount\"], [\"\", \"Name\"], [\"Run \\\"1\\\"\"], "
            "[\"Lower\", \"x\"]]\n");
  EXPECT_EQ(f.ui.StatusText(), "Ready");
  // Another method writes nothing.
  EXPECT_EQ(ExportToCsv(f.ctx, f.state, 'X', f.dir / "x.csv", ";"), OutputStatus::Declined);
  EXPECT_FALSE(kextest::Exists(f.dir / "x.csv"));
}

TEST(TextExport, NewAndOldMethods) {
  OutputFixture f;
  const std::string longText(600, 'x');
  ASSERT_TRUE(f.Load("t.kex", kPage + "COMMON={1}On every page{\\N}\r\n[HEADER]\r\n{10}Name{$20}Amount{\\N}\r\n"
                                      "[DATA]\r\n:Section\r\nTotal{PAG}\r\nGrand total{10}99\r\n"
                                      "plain text\r\n{1}A  B\r\nPage @@pag of @@OFPAG\r\n{1}" + longText + "\r\n"
                                      "{E}Name{T}Amount{T}\r\n{E}{TAB=5}Name\r\n"))
      << f.LastBox();
  f.state.ExportMethod = "NEW";
  ASSERT_EQ(ExportToText(f.ctx, f.state, f.dir / "new.txt"), OutputStatus::Done);
  std::vector<std::string> lines = Lines(ReadFile(f.dir / "new.txt")), written;
  for (const auto& line : lines)
    if (!line.empty()) written.push_back(line);
  // Every text the page shows: the COMMON line first, the text before a
  // line's first block, lines without blocks, field codes as their values.
  EXPECT_EQ(written, (std::vector<std::string>{";On every page;", ";Name;Amount;", "Total;", "Grand total;99",
                                               "plain text", ";A  B", "Page 1 of 1", ";" + longText,
                                               ";Name;Amount;", ";;Name"}));
  // Markers, the section heading and blank lines give empty lines.
  EXPECT_EQ(lines.size(), f.session.Store.RecordCount());  // one record holds two; COMMON leads
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines.back(), "");  // the end line gives an empty line too

  f.state.ExportMethod = "OLD";
  ASSERT_EQ(ExportToText(f.ctx, f.state, f.dir / "old.txt"), OutputStatus::Done);
  EXPECT_EQ(ReadFile(f.dir / "old.txt"), "Name;Amount;\r\n;Name\r\n");
}

// In a two-byte character set a delimiter after a lead byte opens or closes
// a block in every 8-bit export as on the page, on the line that chose the
// set and on the next.
TEST(TextExport, ADelimiterAfterALeadByteCutsTheLineAsOnThePage) {
  OutputFixture f;
  ASSERT_TRUE(f.Load("jp.kex", kPage + "[HEADER]\r\n[DATA]\r\n{1;CS=128}\x83{\x83}{2}x\r\n{1}\x83}y\r\n"
                                       "{E;CS=128}\x83{\x83}{T}z\r\n{E}\x83;{T}w\r\n"))
      << f.LastBox();
  f.state.ExportMethod = "NEW";
  ASSERT_EQ(ExportToText(f.ctx, f.state, f.dir / "new.txt"), OutputStatus::Done);
  std::vector<std::string> written;
  for (const std::string& line : Lines(ReadFile(f.dir / "new.txt")))
    if (!line.empty()) written.push_back(line);
  EXPECT_EQ(written, (std::vector<std::string>{";\x83;;x", ";\x83}y", ";\x83;;z", ";\x83;;w"}));
  f.state.ExportMethod = "OLD";
  ASSERT_EQ(ExportToText(f.ctx, f.state, f.dir / "old.txt"), OutputStatus::Done);
  EXPECT_EQ(ReadFile(f.dir / "old.txt"), "\x83;z\r\n\x83;;w\r\n");
  ASSERT_EQ(ExportToCsv(f.ctx, f.state, 'O', f.dir / "old.csv", ","), OutputStatus::Done);
  EXPECT_EQ(ReadFile(f.dir / "old.csv"), "\"\x83\",\"z\"\r\n\"\x83;\",\"w\"\r\n");
}

TEST(SpreadsheetExport, EveryLineWithTextIsARow) {
  OutputFixture f;
  const std::string longText(600, 'y');
  ASSERT_TRUE(f.Load("s.kex", kPage + "COMMON={S=8}Printed on page @@pag{\\N}\r\n[HEADER]\r\n[DATA]\r\n"
                                      "Title line\r\n{1}Name{2}Amount\r\n"
                                      "{1}Widget{20}1,234.50\r\n{1}a\tb\r\nTotal{NUM}12\r\nGrand total{20}99\r\n{1}" +
                                      longText + "\r\n{TEXT}<b>&{NUM}5\r\n"))
      << f.LastBox();
  ASSERT_EQ(WriteSpreadsheetFile(f.ctx, f.state, f.dir / "s.xls", true), OutputStatus::Done);
  const std::string text = ReadFile(f.dir / "s.xls");
  EXPECT_TRUE(text.starts_with("<HTML"));  // the built-in prologue: no file in the program folder
  EXPECT_TRUE(text.ends_with("   </TABLE>\r\n   </BODY>\r\n   </HTML>\r\n"));
  EXPECT_NE(text.find("\r\n     <TD>"), std::string::npos);
  // Lines that begin with text keep their rows; the COMMON line leads once.
  EXPECT_EQ(SpreadsheetRows(f.dir / "s.xls"),
            "1 [[[\"Printed on page 1\", null, false, null], [\"\", null, false, null]], "
            "[[\"Title line\", null, false, null]], "
            "[[\"Name\", null, false, null], [\"Amount\", null, false, null]], "
            "[[\"Widget\", null, false, null], [\"1234.50\", null, true, null]], "
            "[[\"ab\", null, false, null]], "
            "[[\"Total\", null, false, null], [\"12\", \"xl27\", true, \"12\"]], "
            "[[\"Grand total\", null, false, null], [\"99\", null, true, null]], "
            "[[\"" + longText + "\", null, false, null]], "
            "[[\"<b>&\", \"xl28\", false, null], [\"5\", \"xl27\", true, \"5\"]]]\n");

  // The program folder's prologue is used as it stands.
  WriteFile(f.folders.ProgramFolder + "/BXLS.DAT", "<HTML><BODY>\r\n<TABLE>\r\n");
  ASSERT_EQ(WriteSpreadsheetFile(f.ctx, f.state, f.dir / "s.xls", false), OutputStatus::Done);
  EXPECT_TRUE(ReadFile(f.dir / "s.xls").starts_with("<HTML><BODY>\r\n<TABLE>\r\n     <TD>Printed on page 1</TD><TD></TD></TR>"
                                                    "\r\n     <TD>Title line</TD></TR>\r\n     <TD>Name</TD>"));
}

TEST(SpreadsheetExport, XlsxIsAWorkbookWithTheRowsAndCellsOfTheTable) {
  OutputFixture f;
  ASSERT_TRUE(f.Load("w.kex", kPage + "COMMON={S=8}Printed on page @@pag{\\N}\r\n[HEADER]\r\n[DATA]\r\n"
                                      "Title line\r\n{1}Name{2}Amount\r\n{1}Widget{20}1,234.50\r\n"
                                      "Grand total{20}99{\\N}\r\n{TEXT}00042{NUM}-7.5{NUM}2012-01-16\r\n"
                                      "{B=Y;I=1;U=1;F=Courier New;S=12;C=255,0,128}{1}Styled\r\n"
                                      "{1}Caf\xe9 \x80 5{2}$\r\n"))
      << f.LastBox();
  WriteFile(f.dir / "w.xlsx", "old");
  ASSERT_EQ(WriteSpreadsheetFile(f.ctx, f.state, f.dir / "w.xlsx", true), OutputStatus::Done) << f.LastBox();
  EXPECT_TRUE(ReadFile(f.dir / "w.xlsx").starts_with("PK\x03\x04"));
  // The rows and cells of the HTML form; numbers as numbers, TEXT cells as text.
  EXPECT_EQ(WorkbookRows(f.dir / "w.xlsx"),
            "[[[[\"Printed on page 1\", \"s\"]], [[\"Title line\", \"s\"]], [[\"Name\", \"s\"], [\"Amount\", \"s\"]], "
            "[[\"Widget\", \"s\"], [1234.5, \"n\"]], [[\"Grand total\", \"s\"], [99, \"n\"]], "
            "[[\"00042\", \"s\"], [-7.5, \"n\"], [\"2012/01/16\", \"s\"]], [[\"Styled\", \"s\"]], "
            "[[\"Caf\\u00e9 \\u20ac 5\", \"s\"]]]]\n");
  EXPECT_EQ(WorkbookCellLook(f.dir / "w.xlsx", "B7"), "[\"Courier New\", 12.0, true, true, \"single\", \"FFFF0080\", \"General\", null]\n");
  // The COMMON line's size holds for the rows after it, as on the page.
  EXPECT_EQ(WorkbookCellLook(f.dir / "w.xlsx", "A6"), "[\"arial\", 8.0, false, false, null, null, \"@\", \"left\"]\n");
  EXPECT_EQ(WorkbookCellLook(f.dir / "w.xlsx", "B6"), "[\"arial\", 8.0, false, false, null, null, \"General\", \"right\"]\n");
  // Without fonts the cells keep the workbook's own.
  ASSERT_EQ(WriteSpreadsheetFile(f.ctx, f.state, f.dir / "w.xlsx", false), OutputStatus::Done) << f.LastBox();
  EXPECT_EQ(WorkbookCellLook(f.dir / "w.xlsx", "B7"), "[\"Calibri\", 11.0, false, false, null, null, \"General\", null]\n");
  EXPECT_EQ(StrayFiles(f.dir.path(), {"w.kex", "w.xlsx", "work", "data", "program"}), 0);

  // Cancel leaves the old file.
  WriteFile(f.dir / "w.xlsx", "old");
  f.ui.cancelFlag = &f.state.SpreadsheetCancelled;
  f.ui.cancelAfter = f.ui.events + 2;
  EXPECT_EQ(WriteSpreadsheetFile(f.ctx, f.state, f.dir / "w.xlsx", true), OutputStatus::Cancelled);
  EXPECT_EQ(ReadFile(f.dir / "w.xlsx"), "old");
  EXPECT_EQ(StrayFiles(f.dir.path(), {"w.kex", "w.xlsx", "work", "data", "program"}), 0);
}

TEST(Exports, EachRunInTheCodePageOfItsFont) {
  OutputFixture f;
  kextest::CyrillicFormsClock forms;
  f.session.Interp.Time = &forms;
  ASSERT_TRUE(f.Load("cs.kex", kPage + "[HEADER]\r\n[DATA]\r\n{1;CS=204}\xC0\xC1\xC2{2}@@time{TIME;\\N}\r\n"
                                       "{1;CS=161}\xC1\xC2\xC3{\\N}\r\n{1;CS=0}\xC0\xC1\xC2{2}@@time{TIME;\\N}\r\n"))
      << f.LastBox();
  // Unicode forms read each cell in its font's code page: Cyrillic, Greek,
  // Western; the time's Cyrillic letter only where the code page has it.
  ASSERT_EQ(WriteSpreadsheetFile(f.ctx, f.state, f.dir / "cs.xlsx", false), OutputStatus::Done) << f.LastBox();
  EXPECT_EQ(WorkbookRows(f.dir / "cs.xlsx"),
            "[[[[\"\\u0410\\u0411\\u0412\", \"s\"], [\"9 \\u0447 05:03\", \"s\"]], "
            "[[\"\\u0391\\u0392\\u0393\", \"s\"]], [[\"\\u00c0\\u00c1\\u00c2\", \"s\"], [\"9 ? 05:03\", \"s\"]]]]\n");
  // The HTML form stays Windows-1252 and writes other letters as their numbers.
  ASSERT_EQ(WriteSpreadsheetFile(f.ctx, f.state, f.dir / "cs.xls", false), OutputStatus::Done) << f.LastBox();
  const std::string html = ReadFile(f.dir / "cs.xls");
  EXPECT_NE(html.find("<TD>&#1040;&#1041;&#1042;</TD>"), std::string::npos);
  EXPECT_NE(html.find("<TD>\xC0\xC1\xC2</TD>"), std::string::npos);
  EXPECT_EQ(SpreadsheetRows(f.dir / "cs.xls"),
            "1 [[[\"\\u0410\\u0411\\u0412\", null, false, null], [\"9 \\u0447 05:03\", null, false, null], "
            "[\"\", null, false, null]], [[\"\\u0391\\u0392\\u0393\", null, false, null], [\"\", null, false, null]], "
            "[[\"\\u00c0\\u00c1\\u00c2\", null, false, null], [\"9 ? 05:03\", null, false, null], "
            "[\"\", null, false, null]]]\n");

  // The 8-bit forms keep the report's bytes; dates join them in the same code page.
  ASSERT_EQ(ExportToCsv(f.ctx, f.state, 'C', f.dir / "cs.csv", ";"), OutputStatus::Done);
  EXPECT_EQ(ReadFile(f.dir / "cs.csv"),
            "\"\xC0\xC1\xC2\";\"9 \xF7 05:039 \xF7 05:03\"\r\n\"\xC1\xC2\xC3\"\r\n"
            "\"\xC0\xC1\xC2\";\"9 ? 05:039 ? 05:03\"\r\n");
  f.state.ExportMethod = "NEW";
  ASSERT_EQ(ExportToText(f.ctx, f.state, f.dir / "cs.txt"), OutputStatus::Done);
  std::vector<std::string> written;
  for (const std::string& line : Lines(ReadFile(f.dir / "cs.txt")))
    if (!line.empty()) written.push_back(line);
  EXPECT_EQ(written, (std::vector<std::string>{";\xC0\xC1\xC2;9 \xF7 05:03;", ";\xC1\xC2\xC3;",
                                               ";\xC0\xC1\xC2;9 ? 05:03;"}));

  // A lead byte before the open delimiter stands alone: the block after it
  // is a block, as on the page.
  ASSERT_TRUE(f.Load("jp.kex", kPage + "[HEADER]\r\n[DATA]\r\n{1;CS=128}\x83\x41\x83{2}x\r\n")) << f.LastBox();
  ASSERT_EQ(WriteSpreadsheetFile(f.ctx, f.state, f.dir / "jp.xlsx", false), OutputStatus::Done) << f.LastBox();
  EXPECT_EQ(WorkbookRows(f.dir / "jp.xlsx"), "[[[[\"\\u30a2\\ufffd\", \"s\"], [\"x\", \"s\"]]]]\n");
}

TEST(SpreadsheetExport, CancelLeavesTheTargetAsItWas) {
  OutputFixture f;
  ASSERT_TRUE(f.Load("s.kex", kPage + "[HEADER]\r\n[DATA]\r\n{1}a\r\n{1}b\r\n{1}c\r\n")) << f.LastBox();
  WriteFile(f.dir / "s.xls", "old");
  f.ui.cancelFlag = &f.state.SpreadsheetCancelled;
  f.ui.cancelAfter = 2;
  EXPECT_EQ(WriteSpreadsheetFile(f.ctx, f.state, f.dir / "s.xls", true), OutputStatus::Cancelled);
  EXPECT_EQ(ReadFile(f.dir / "s.xls"), "old");
  EXPECT_EQ(StrayFiles(f.dir.path(), {"s.kex", "s.xls", "work", "data", "program"}), 0);
  EXPECT_FALSE(f.ui.shown);
}

TEST(Exports, ReportsThatForbidExportingWriteNothing) {
  OutputFixture f;
  ASSERT_TRUE(f.Load("n.kex", kPage + "EXPORT_ALLOWED=n\r\n[HEADER]\r\n[DATA]\r\n{1}a\r\n")) << f.LastBox();
  kextest::WriteScript(f.folders.ProgramFolder + "/kex2pdf", "exit 0\n");
  EXPECT_FALSE(MayExport(f.ctx));
  EXPECT_EQ(ExportToCsv(f.ctx, f.state, 'C', f.dir / "a.csv", ","), OutputStatus::NotAllowed);
  EXPECT_EQ(ExportToText(f.ctx, f.state, f.dir / "a.txt"), OutputStatus::NotAllowed);
  EXPECT_EQ(WriteSpreadsheetFile(f.ctx, f.state, f.dir / "a.xls", true), OutputStatus::NotAllowed);
  EXPECT_EQ(ConvertToPdf(f.ctx, f.dir / "a.pdf"), OutputStatus::NotAllowed);
  EXPECT_EQ(ExportReportTo(f.ctx, f.state, f.dir / "a.csv", ","), OutputStatus::NotAllowed);
  ASSERT_EQ(f.boxes.shown.size(), 6u);
  for (const auto& box : f.boxes.shown) {
    EXPECT_EQ(box.text, "<155>");
    EXPECT_EQ(box.title, "<140>");
  }
  EXPECT_EQ(StrayFiles(f.dir.path(), {"n.kex", "work", "data", "program"}), 0);
  // Nothing loaded: nothing happens, without a message.
  OutputFixture g;
  EXPECT_EQ(ExportReportTo(g.ctx, g.state, g.dir / "a.csv", ","), OutputStatus::NothingLoaded);
  EXPECT_TRUE(g.boxes.shown.empty());
}

TEST(Exports, TargetChoiceReplaceQuestionAndMethod) {
  struct Kind {
    const char* name;
    ExportKind kind;
  } kinds[] = {{"report.Csv", ExportKind::Csv},         {"report.XLSX", ExportKind::Spreadsheet},
               {"report.xls", ExportKind::Spreadsheet}, {"r.txt", ExportKind::Text},
               {"r.pdf", ExportKind::Pdf},              {"report.xlsm", ExportKind::None},
               {"report", ExportKind::None},            {"*.csv", ExportKind::None},
               {"dir/*.XLS", ExportKind::None}};
  for (const auto& k : kinds) EXPECT_EQ(ExportKindOfName(k.name), k.kind) << k.name;

  LanguageTable language;
  language.entries[372] = "X|*.xls|";
  language.entries[373] = "C|*.csv|";
  EXPECT_EQ(ExportDialogFilter(language, "/r/a.kex", false), "X|*.xls|C|*.csv|");
  EXPECT_EQ(ExportDialogFilter(language, "/r/list.LST", true), "C|*.csv|PDF file (*.pdf)|*.pdf|");

  struct Method {
    const char* line;
    const char* method;
  } methods[] = {{"  {e;T=1}Total", "OLD"}, {"{E}x", "OLD"}, {"{TEXT}E", "NEW"}, {"{EX}", "NEW"}};
  for (const auto& m : methods) {
    OutputFixture f;
    ASSERT_TRUE(f.Load("m.kex", kPage + "[HEADER]\r\n[DATA]\r\nfirst\r\n" + m.line + "\r\n")) << f.LastBox();
    EXPECT_EQ(DecideExportMethod(f.session.Store, '{', '}'), m.method) << m.line;
  }

  OutputFixture f;
  ASSERT_TRUE(f.Load("r.kex", kPage + "[HEADER]\r\n[DATA]\r\n{E}A{T}B\r\n")) << f.LastBox();
  WriteFile(f.dir / "old.csv", "keep");
  f.boxes.answers = {BoxAnswer::No};
  EXPECT_EQ(ExportReportTo(f.ctx, f.state, f.dir / "old.csv", ","), OutputStatus::Declined);
  EXPECT_EQ(ReadFile(f.dir / "old.csv"), "keep");
  EXPECT_EQ(f.LastBox(), f.dir / "old.csv <165>");
  f.boxes.answers = {BoxAnswer::Yes};
  EXPECT_EQ(ExportReportTo(f.ctx, f.state, f.dir / "old.csv", ","), OutputStatus::Done);
  EXPECT_EQ(f.state.ExportMethod, "OLD");
  EXPECT_EQ(ReadFile(f.dir / "old.csv"), "\"A\",\"B\"\r\n");
  EXPECT_EQ(ExportReportTo(f.ctx, f.state, f.dir / "none/x.csv", ","), OutputStatus::Declined);
  EXPECT_EQ(f.LastBox().substr(0, 6), "<158> ");
}

TEST(PdfExport, TheConverterWritesIntoTheWorkFolderAndIsChecked) {
  OutputFixture f;
  ASSERT_TRUE(f.Load("p.kex", kPage + "[HEADER]\r\n[DATA]\r\nLine\r\n")) << f.LastBox();
  const std::string target = f.dir / "out.pdf";
  WriteFile(target, "old pdf");
  // No converter: said, and the old file stays.
  EXPECT_EQ(ConvertToPdf(f.ctx, target), OutputStatus::Failed);
  EXPECT_EQ(f.LastBox(), "<460> " + f.folders.ProgramFolder + "/kex2pdf");
  EXPECT_EQ(ReadFile(target), "old pdf");

  const std::string converter = f.folders.ProgramFolder + "/kex2pdf";
  kextest::WriteScript(converter, "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n"
                                  "printf '%%PDF-1.4 fake\\n' > \"$2\"\n");
  ASSERT_EQ(ConvertToPdf(f.ctx, target), OutputStatus::Done);
  EXPECT_EQ(ReadFile(target), "%PDF-1.4 fake\n");
  std::vector<std::string> args;
  {
    std::string all = ReadFile(f.folders.ProgramFolder + "/args.txt"), line;
    for (char c : all) {
      if (c == '\n') args.push_back(line), line.clear();
      else line += c;
    }
  }
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0], f.loader.CurrentReportFile);
  // Into our own work folder: nothing half-made ever stands beside the target.
  EXPECT_TRUE(args[1].starts_with(f.folders.WorkFolder + "/")) << args[1];
  EXPECT_EQ(args[2], "-V");
  // The work copy's pictures are beside the report, not beside the copy.
  EXPECT_EQ(args[3], "--pictures=" + f.dir.path() + "/");

  // Changed marks: the converter reads a pack of the report with them.
  f.marks.changed = true;
  ASSERT_EQ(ConvertToPdf(f.ctx, target), OutputStatus::Done);
  // A pack carries its pictures.
  const std::string packed = ReadFile(f.folders.ProgramFolder + "/args.txt");
  EXPECT_EQ(packed.rfind(f.folders.WorkFolder + "/exp953.kex\n", 0), 0u) << packed;
  EXPECT_TRUE(packed.ends_with("\n-V\n")) << packed;
  EXPECT_EQ(IsPackFile(f.folders.WorkFolder + "/exp953.kex"), kIsPackFile);
  // A pack in the work folder keeps no mark: the report's own save still does.
  EXPECT_EQ(f.marks.packed, 0);
  EXPECT_TRUE(f.marks.changed);

  // A converter that fails leaves the old file and says so.
  kextest::WriteScript(converter, "exit 3\n");
  WriteFile(target, "old pdf");
  EXPECT_EQ(ConvertToPdf(f.ctx, target), OutputStatus::Failed);
  EXPECT_EQ(f.LastBox(), "<493> " + converter + ": exit status 3");
  EXPECT_EQ(ReadFile(target), "old pdf");
  EXPECT_EQ(StrayFiles(f.dir.path(), {"p.kex", "out.pdf", "work", "data", "program"}), 0);
}

namespace {

// Each export as the user starts it, on the report the writer fixture shows.
struct ExportWriter {
  const char* name;
  const char* extension;
  const char* begins;  // how the finished file begins
  OutputStatus (*run)(OutputFixture&, const std::string&);
};

const ExportWriter kExportWriters[] = {
    {"delimited text", ".csv", "\"Name\"",
     [](OutputFixture& f, const std::string& p) { return ExportToCsv(f.ctx, f.state, 'C', p, ","); }},
    {"plain text", ".txt", "\r\n\r\n\r\n\r\n;Name;Amount",
     [](OutputFixture& f, const std::string& p) { return ExportToText(f.ctx, f.state, p); }},
    {"spreadsheet", ".xls", "<HTML",
     [](OutputFixture& f, const std::string& p) { return WriteSpreadsheetFile(f.ctx, f.state, p, true); }},
    {"workbook", ".xlsx", "PK\x03\x04",
     [](OutputFixture& f, const std::string& p) { return WriteSpreadsheetFile(f.ctx, f.state, p, true); }},
    {"PDF", ".pdf", "%PDF", [](OutputFixture& f, const std::string& p) { return ConvertToPdf(f.ctx, p); }},
};

// A report shown, and a converter that writes a small PDF, notes each run
// and, when told by a file beside it, kills the program that started it.
void ShowReportForExports(OutputFixture& f) {
  ASSERT_TRUE(f.Load("t.kex", kPage + "[HEADER]\r\n[DATA]\r\n{1}Name{2}Amount\r\n{1}Widget{2}12\r\n")) << f.LastBox();
  f.state.ExportMethod = "NEW";
  kextest::WriteScript(f.folders.ProgramFolder + "/kex2pdf",
                       "here=$(dirname \"$0\")\n"
                       "echo run >> \"$here/runs.txt\"\n"
                       "printf '%%PDF-1.4 fake\\n' > \"$2\"\n"
                       "if [ -e \"$here/kill-parent\" ]; then kill -KILL $PPID; fi\n");
}

}  // namespace

TEST(Exports, ALinkStaysALinkAndTheFileKeepsItsModeAndOwner) {
  for (const ExportWriter& w : kExportWriters) {
    SCOPED_TRACE(w.name);
    OutputFixture f;
    ShowReportForExports(f);
    const std::string ext = w.extension;
    const kextest::UsersFiles files(f.dir, ext);
    const std::set<std::string> work = kextest::FolderNames(f.folders.WorkFolder);

    ASSERT_EQ(w.run(f, files.link), OutputStatus::Done) << f.LastBox();
    ASSERT_EQ(w.run(f, files.plain), OutputStatus::Done) << f.LastBox();
    files.ExpectRewritten(w.begins);
    EXPECT_EQ(kextest::FolderNames(f.dir.path()),
              (std::set<std::string>{"t.kex", "work", "data", "program", "elsewhere", "linked" + ext, "plain" + ext}));
    EXPECT_EQ(kextest::FolderNames(f.folders.WorkFolder), work);
  }
}

TEST(Exports, AReadOnlyFileIsRefusedBeforeAnyWorkAndLeftAsItIs) {
  for (const ExportWriter& w : kExportWriters) {
    SCOPED_TRACE(w.name);
    OutputFixture f;
    ShowReportForExports(f);
    const std::string locked = f.dir / ("locked" + std::string(w.extension));
    UsersFile(locked, 0444, 1234, 5678);
    EXPECT_EQ(w.run(f, locked), OutputStatus::Failed);
    EXPECT_NE(f.LastBox().find(locked + ": the file is read-only"), std::string::npos) << f.LastBox();
    EXPECT_TRUE(ReadFile(locked) == "old");
    ExpectKept(locked, 0444, 1234, 5678);
    // Neither the rows were read nor the converter started.
    EXPECT_TRUE(f.ui.captions.empty());
    EXPECT_FALSE(kextest::Exists(f.folders.ProgramFolder + "/runs.txt"));
  }
}

TEST(Exports, AProcessThatDiesOnTheWayLeavesTheFileAndNothingBesideIt) {
  for (const ExportWriter& w : kExportWriters) {
    SCOPED_TRACE(w.name);
    OutputFixture f;
    ShowReportForExports(f);
    const std::string target = f.dir / ("out" + std::string(w.extension));
    UsersFile(target, 0640, 1234, 5678);
    // Dies once the rows are being read, or once the converter has written.
    WriteFile(f.folders.ProgramFolder + "/kill-parent", "");
    f.ui.onStart = [] { ::raise(SIGKILL); };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      w.run(f, target);
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(ReadFile(target) == "old");
    ExpectKept(target, 0640, 1234, 5678);
    EXPECT_EQ(kextest::FolderNames(f.dir.path()),
              (std::set<std::string>{"t.kex", "work", "data", "program", "out" + std::string(w.extension)}));
  }
}

// The report shown, its original, its template and its include are each
// refused as an export's target however it is named: the
// file stays, nothing is read or converted, and the box names the target.
TEST(Exports, NoneWritesOverAFileTheReportIsMadeFrom) {
  for (const ExportWriter& w : kExportWriters) {
    SCOPED_TRACE(w.name);
    OutputFixture f;
    const std::string ext = w.extension;
    ShowReportForExports(f);
    f.Report("part" + ext, "{1}Included{2}7\r\n");
    ASSERT_TRUE(f.Load("t.kex", kPage + "[HEADER]\r\n[DATA]\r\n{COPY=part" + ext + "}\r\n{1}Name{2}Amount\r\n"))
        << f.LastBox();
    const std::string original = f.loader.ReportAddress;
    const std::string templ = f.Report("tpl" + ext, "[HEADER]\r\n[DATA]\r\n");
    f.loader.CurrentTemplateFile = templ;
    ASSERT_EQ(::symlink("t.kex", (f.dir / ("link" + ext)).c_str()), 0);
    ASSERT_EQ(::link(original.c_str(), (f.dir / ("hard" + ext)).c_str()), 0);
    const std::string copy = f.loader.CurrentReportFile;
    const std::vector<std::string> kept{copy, original, f.dir / ("part" + ext), templ};
    std::vector<size_t> before;
    for (const std::string& file : kept) before.push_back(kextest::FileHash(file));
    for (const std::string& target : {f.dir / ("link" + ext), f.dir / ("hard" + ext), f.dir.path() + "//part" + ext,
                                      f.dir / ("sub/../tpl" + ext), copy}) {
      SCOPED_TRACE(target);
      ::mkdir((f.dir / "sub").c_str(), 0700);
      f.boxes.shown.clear();
      EXPECT_EQ(w.run(f, target), OutputStatus::Failed);
      ASSERT_EQ(f.boxes.shown.size(), 1u);
      EXPECT_NE(f.LastBox().find(target + ": "), std::string::npos) << f.LastBox();
      EXPECT_NE(f.LastBox().find("it was left as it is"), std::string::npos) << f.LastBox();
      for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kextest::FileHash(kept[i]), before[i]) << kept[i];
    }
    EXPECT_TRUE(f.ui.captions.empty());
    EXPECT_FALSE(kextest::Exists(f.folders.ProgramFolder + "/runs.txt"));

    // The window's export asks no question about replacing it first.
    f.boxes.shown.clear();
    EXPECT_NE(ExportReportTo(f.ctx, f.state, f.dir / ("hard" + ext), ","), OutputStatus::Done);
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(f.LastBox().rfind("<158> " + f.dir / ("hard" + ext) + ": the same file as " + original, 0), 0u)
        << f.LastBox();
  }
}
