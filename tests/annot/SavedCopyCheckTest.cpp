// A save reads its own copy back and compares it with what the window shows
// before it may replace the report: a copy that shows otherwise leaves the
// report byte for byte as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "annot/AnnotFixture.h"
#include "annot/MarkedReportGenerator.h"
#include "annot/SavedCopyCheck.h"
#include "document/LineStore.h"
#include "document/PackFile.h"
#include "document/Paging.h"
#include "output/PackReport.h"

using namespace kex;
using kextest::AnnotFixture;
using kextest::ReadFile;
using kextest::WriteFile;

namespace {

const std::string kReport =
    "PAGELENGTH=3400\r\nPAGEWIDTH=12000\r\nMAXY=2400\r\nSPACING=240\r\n[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n"
    "{Check=500,900,2}Row 1{\\N}\r\nRow 2{\\N}\r\n{Marker=100,300,2000,3}Row 3{\\N}\r\n";

// A copy of the report and the cause its check gives ("" passes).
struct CopyCase {
  const char* name;
  std::string copy;
  std::string cause;
};

// Each copy checked against `shown`, what the fixture's window shows.
template <size_t N>
void ExpectChecks(AnnotFixture& f, const ShownReport& shown, const CopyCase (&cases)[N]) {
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(f.dir / "copy.kex", c.copy);
    const CopyCheck check = CheckSavedCopy(f.loader, f.session, f.dir / "copy.kex", shown);
    EXPECT_EQ(check.Cause, c.cause);
    EXPECT_EQ(check.Passed, c.cause.empty());
  }
}
}  // namespace

TEST(SavedCopyCheck, TellsTheFirstDifferenceOfPagesLinesAndMarks) {
  AnnotFixture f;
  ASSERT_EQ(f.Load(kReport), ActivationOutcome::Loaded);
  const ShownReport shown = WhatIsShown(f.session, f.canvas.Table);
  ASSERT_EQ(shown.Pages.size(), 1u);
  EXPECT_EQ(PageTextLines(f.session, shown.At),
            (std::vector<std::vector<std::string>>{{"Head @0", "Row 1 @240", "Row 2 @480", "Row 3 @720"}}));
  ASSERT_EQ(shown.Marks.size(), 2u);
  const std::string page = f.session.Interp.Pages.PageLabels[1];
  const std::set<std::string> workFiles = kextest::FolderNames(f.dir / "work");

  const CopyCase cases[] = {
      {"the report itself", kReport, ""},
      {"marks moved to lines of their own", kReport.substr(0, kReport.find("{Check")) +
                                                "{Check=500,900,2}\r\n{Marker=100,300,2000,3}\r\nRow 1{\\N}\r\nRow 2{\\N}\r\nRow 3{\\N}\r\n",
       ""},
      {"a line changed", kReport.substr(0, kReport.find("Row 2")) + "Row two{\\N}\r\n{Marker=100,300,2000,3}Row 3{\\N}\r\n",
       "With its marks written in, page 1 of the report would show \"Row two\" where it now shows \"Row 2\"."},
      {"a line lost", kReport.substr(0, kReport.find("Row 2")) + "{Marker=100,300,2000,3}Row 3{\\N}\r\n",
       "With its marks written in, page 1 of the report would show \"Row 3\" where it now shows \"Row 2\"."},
      {"a line moved down", kReport.substr(0, kReport.find("Row 2")) + "{\\N}Row 2{\\N}\r\n{Marker=100,300,2000,3}Row 3{\\N}\r\n",
       "With its marks written in, the line \"Row 2\" would stand elsewhere on page 1 of the report."},
      {"a page more", kReport + "Row 4{\\N}{\\NP}\r\nRow 5{\\N}\r\n", "With its marks written in, the report would have 2 pages; this window shows 1."},
      {"a mark moved", kReport.substr(0, kReport.find("{Check")) + "{Check=500,901,2}" +
                           kReport.substr(kReport.find("Row 1")),
       "With its marks written in, the check mark on page 1 of the report would stand elsewhere on the page."},
      {"a mark twice", kReport + "{Check=500,900,2}\r\n", "With its marks written in, a check mark would appear on page 1 of the report, which has none now."},
      {"a mark lost", kReport.substr(0, kReport.find("{Check")) + kReport.substr(kReport.find("Row 1")),
       "With its marks written in, the check mark on page 1 of the report would be lost."},
      {"a marker narrower", kReport.substr(0, kReport.find("{Marker")) + "{Marker=100,300,1500,3}Row 3{\\N}\r\n",
       "With its marks written in, the marker on page 1 of the report would come back in another size."},
  };
  ExpectChecks(f, shown, cases);
  WriteFile(f.dir / "copy.kex", "nothing");
  const CopyCheck unreadable = CheckSavedCopy(f.loader, f.session, f.dir / "copy.kex", shown);
  EXPECT_FALSE(unreadable.Passed);
  EXPECT_EQ(unreadable.Cause.rfind("With its marks written in, the report would not open", 0), 0u) << unreadable.Cause;
  // The report shown is as it was: its page, its marks, its work files.
  EXPECT_EQ(f.session.Interp.Pages.PageLabels[1], page);
  EXPECT_EQ(WhatIsShown(f.session, f.canvas.Table).Pages, shown.Pages);
  EXPECT_TRUE(f.boxes.shown.empty());
  EXPECT_EQ(f.Used().size(), 2u);
  EXPECT_EQ(kextest::FolderNames(f.dir / "work"), workFiles);
}

// What the user sees of a note is also its box, its colours and its font:
// a copy that brings a note back otherwise is refused and names it. What
// the format cannot carry is no difference: a text note's box, as wide as
// its text, and the letters of a font name that would end its field.
TEST(SavedCopyCheck, ANoteComesBackInItsSizeColoursAndFont) {
  auto report = [](const std::string& yellowColours, const std::string& yellowNote, const std::string& textNote) {
    return "PAGELENGTH=3400\r\nPAGEWIDTH=12000\r\nMAXY=2400\r\nSPACING=240\r\n[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n"
           "{YNoteColor=" + yellowColours + "}\r\n{YnoteText=Hello}\r\n{YNote=" + yellowNote +
           "}\r\n{TnoteText=Hi}\r\n{TNote=" + textNote + "}\r\nRow 1{\\N}\r\nRow 2{\\N}\r\n";
  };
  const std::string colours = "0,0,0,255,255,128", yellow = "500,600,2400,900,Arial,8,0,0",
                    text = "3000,900,Tahoma,8,0,0";
  AnnotFixture f;
  ASSERT_EQ(f.Load(report(colours, yellow, text)), ActivationOutcome::Loaded);
  ASSERT_EQ(f.Used().size(), 2u);
  const ShownReport shown = WhatIsShown(f.session, f.canvas.Table);
  const std::string with = "With its marks written in, ";
  const CopyCase cases[] = {
      {"the report itself", report(colours, yellow, text), ""},
      {"the yellow note wider", report(colours, "500,600,2500,900,Arial,8,0,0", text),
       with + "the yellow note \"Hello\" on page 1 of the report would come back in another size."},
      {"the yellow note lower", report(colours, "500,600,2400,1000,Arial,8,0,0", text),
       with + "the yellow note \"Hello\" on page 1 of the report would come back in another size."},
      {"the yellow note's background", report("0,0,0,10,200,30", yellow, text),
       with + "the yellow note \"Hello\" on page 1 of the report would come back in other colours."},
      {"the yellow note's letters' colour", report("0,0,255,255,255,128", yellow, text),
       with + "the yellow note \"Hello\" on page 1 of the report would come back in other colours."},
      {"the text note's font", report(colours, yellow, "3000,900,Arial,8,0,0"),
       with + "the text note \"Hi\" on page 1 of the report would come back in another font."},
      {"the text note's size of letters", report(colours, yellow, "3000,900,Tahoma,14,0,0"),
       with + "the text note \"Hi\" on page 1 of the report would come back in another font."},
      {"the yellow note bold", report(colours, "500,600,2400,900,Arial,8,1,0", text),
       with + "the yellow note \"Hello\" on page 1 of the report would come back in another font."},
      {"the text note italic", report(colours, yellow, "3000,900,Tahoma,8,0,1"),
       with + "the text note \"Hi\" on page 1 of the report would come back in another font."},
  };
  ExpectChecks(f, shown, cases);
  // The window's text note as wide as its text, and fonts named with
  // letters no field can hold: the copy written without them shows the same.
  for (int32_t i = 1; i <= f.canvas.Table.LastSlot(); ++i) {
    AnnotationEntry& e = f.canvas.Table.Slot(i);
    if (e.Kind == kTextNoteKind) {
      e.Width = 777;
      e.FontName = "Ta,ho;ma}";
    }
    if (e.Kind == kYellowNoteKind) e.FontName = "Ar;ia,l";
  }
  WriteFile(f.dir / "copy.kex", report(colours, yellow, text));
  const CopyCheck tolerated = CheckSavedCopy(f.loader, f.session, f.dir / "copy.kex", WhatIsShown(f.session, f.canvas.Table));
  EXPECT_TRUE(tolerated.Passed) << tolerated.Cause;
}

// The check draws only the pages a copy may show otherwise than the window:
// a copy broken anywhere, on a page far from every mark, in a block every
// page shows or in the settings, is refused as one drawn in full would be,
// whether the window's pages were drawn before or are drawn as needed.
TEST(SavedCopyCheck, ACopyBrokenAnywhereIsRefused) {
  AnnotFixture f;
  std::string report =
      "PAGELENGTH=3400\r\nPAGEWIDTH=12000\r\nMAXY=2400\r\nSPACING=240\r\n[HEADER]\r\nHead{\\N}\r\n"
      "[FOOTER]\r\nFoot @@pag{\\N}\r\n[DATA]\r\n";
  for (int p = 1; p <= 5; ++p)
    report += "Page " + std::to_string(p) + " row 1{\\N}\r\nPage " + std::to_string(p) + " row 2{\\N}" +
              (p < 5 ? "{\\NP}" : "") + "\r\n";
  ASSERT_EQ(f.Load(report), ActivationOutcome::Loaded);
  ASSERT_EQ(f.session.PageCount(), 5);
  AnnotationTable& t = f.canvas.Table;
  t.Slot(t.NewSlot()) = kextest::ReadCheck(2, 100, 200, f.Picture(1));
  const AnnotatedCopyResult written = WriteAnnotatedCopy(f.session, f.loader.CurrentReportFile, t);
  ASSERT_TRUE(written.ok) << written.error;
  const std::string copy = ReadFile(written.path);
  auto replaced = [&](const std::string& was, const std::string& is) {
    std::string text = copy;
    const size_t at = text.find(was);
    EXPECT_NE(at, std::string::npos) << was;
    return at == std::string::npos ? text : text.replace(at, was.size(), is);
  };
  const std::string with = "With its marks written in, ";
  const CopyCase cases[] = {
      {"the copy as written", copy, ""},
      {"a line of a page without marks", replaced("Page 4 row 2", "Page 4 row two"),
       with + "page 4 of the report would show \"Page 4 row two\" where it now shows \"Page 4 row 2\"."},
      {"a line of the last page", replaced("Page 5 row 1", "Page 5 row one"),
       with + "page 5 of the report would show \"Page 5 row one\" where it now shows \"Page 5 row 1\"."},
      {"a line moved down", replaced("Page 3 row 2{\\N}", "{\\N}Page 3 row 2{\\N}"),
       with + "the line \"Page 3 row 2\" would stand elsewhere on page 3 of the report."},
      {"the header", replaced("Head{", "Heading{"),
       with + "page 1 of the report would show \"Heading\" where it now shows \"Head\"."},
      {"the footer", replaced("Foot @@pag", "Foot: @@pag"),
       with + "page 1 of the report would show \"Foot: 1\" where it now shows \"Foot 1\"."},
      {"the settings", replaced("SPACING=240", "SPACING=250"),
       with + "the line \"Foot 1\" would stand elsewhere on page 1 of the report."},
      {"a page break lost", replaced("Page 3 row 2{\\N}{\\NP}", "Page 3 row 2{\\N}"),
       with + "the report would have 4 pages; this window shows 5."},
  };
  for (const bool drawnBefore : {true, false}) {
    ShownReport shown = WhatIsShown(f.session, t);
    if (!drawnBefore) shown.Pages.clear();
    SCOPED_TRACE(drawnBefore ? "pages drawn before" : "pages drawn as needed");
    ExpectChecks(f, shown, cases);
  }
}

// A mark on a page the report does not have cannot be saved where it is
// read back: the save is refused and the report left as it was, and the
// marks may go into a copy of their own beside it, never over a file. The
// copy leaves out, and the box names, the marks it has no place for; where
// it would keep none, none is offered.
TEST(SavedCopyCheck, ARefusedSaveLeavesTheReportAndOffersACopyBesideIt) {
  AnnotFixture f;
  kextest::FixturePacker packer(f);
  const std::string report = f.dir / "r.kex";
  // A report of no marks of its own, and one mark no copy can keep: OK
  // goes on without it, Cancel back.
  const std::string plain = kReport.substr(0, kReport.find("{Check")) + "Row 1{\\N}\r\n";
  WriteFile(report, plain);
  ASSERT_EQ(f.LoadFile(report), ActivationOutcome::Loaded);
  AnnotationTable& t = f.canvas.Table;
  t.Slot(t.NewSlot()) = kextest::ReadCheck(4, 100, 200, f.Picture(1));
  t.AnnotationsChanged = 1;
  const std::string cause = "<477>\r\rWith its marks written in, the check mark on page 4 of " + report +
                            " would move to page 1.\r\r";
  // The box asked, answered with each of its buttons but Yes: only the
  // one that goes on gives the marks up, and nothing is written.
  auto refuseWith = [&](BoxButtons buttons, BoxAnswer goOn, const std::string& text, const std::string& kept) {
    for (const BoxAnswer answer : {goOn, BoxAnswer::Cancel}) {
      f.boxes.answers = {answer};
      f.boxes.shown.clear();
      bool givenUp = answer != goOn;
      EXPECT_FALSE(f.canvas.WriteAnnotatedReport(f.loader.CurrentReportFile, report, "", true, &packer, &givenUp));
      EXPECT_EQ(givenUp, answer == goOn);
      EXPECT_EQ(ReadFile(report), kept);
      EXPECT_TRUE(packer.destinations.empty());
      EXPECT_EQ(t.AnnotationsChanged, 1);
      ASSERT_EQ(f.boxes.shown.size(), 1u);
      EXPECT_EQ(f.boxes.shown[0].text, text);
      EXPECT_EQ(f.boxes.shown[0].buttons, buttons);
    }
  };
  refuseWith(BoxButtons::OkCancel, BoxAnswer::Ok, cause + "<416>", plain);

  // The report's own marks and one more a copy can keep: No goes on
  // without the marks, Cancel back to them; neither writes.
  WriteFile(report, kReport);
  ASSERT_EQ(f.LoadFile(report), ActivationOutcome::Loaded);
  t.Slot(t.NewSlot()) = kextest::ReadCheck(4, 100, 200, f.Picture(1));
  t.Slot(t.NewSlot()) = kextest::ReadCheck(1, 300, 400, f.Picture(2));
  t.AnnotationsChanged = 1;
  refuseWith(BoxButtons::YesNoCancel, BoxAnswer::No, cause + "<415> the check mark on page 4.\r\r<478>", kReport);

  WriteFile(f.dir / "r with marks.kex", "taken");
  for (const char* beside : {"r with marks 2.kex", "r with marks 3.kex"}) {
    SCOPED_TRACE(beside);
    t.AnnotationsChanged = 1;
    f.boxes.answers = {BoxAnswer::Yes, BoxAnswer::Ok};
    f.boxes.shown.clear();
    EXPECT_TRUE(f.canvas.WriteAnnotatedReport(f.loader.CurrentReportFile, report, "", true, &packer));
    EXPECT_EQ(ReadFile(report), kReport);
    EXPECT_EQ(packer.destinations.back(), f.dir / beside);
    EXPECT_EQ(IsPackFile(f.dir / beside), kIsPackFile);
    EXPECT_EQ(t.AnnotationsChanged, 0);
    ASSERT_EQ(f.boxes.shown.size(), 2u);
    EXPECT_EQ(f.boxes.shown[1].text, "<479> " + (f.dir / beside));
  }
  EXPECT_EQ(ReadFile(f.dir / "r with marks.kex"), "taken");
  // The copy holds the marks it could keep, where the window shows them.
  ASSERT_EQ(f.LoadFile(f.dir / "r with marks 3.kex"), ActivationOutcome::Loaded);
  ASSERT_EQ(f.Used().size(), 3u);
  int added = 0;
  for (const AnnotationEntry& e : f.Used()) {
    EXPECT_EQ(e.Page, 1);
    added += e.X == 300 && e.Y == 400;
  }
  EXPECT_EQ(added, 1);
}

// The check draws the pages aside: a command error the load told is not
// told again at every save.
TEST(SavedCopyCheck, ASaveDoesNotTellTheReportsCommandErrorsAgain) {
  AnnotFixture f;
  ASSERT_EQ(f.Load("[HEADER]\r\n[DATA]\r\n{C=255}Red{\\N}\r\n"), ActivationOutcome::Loaded);
  f.boxes.shown.clear();
  AnnotationTable& t = f.canvas.Table;
  t.Slot(t.NewSlot()) = kextest::ReadCheck(1, 100, 200, f.Picture(1));
  const AnnotatedCopyResult written =
      WriteCheckedAnnotatedCopy(f.loader, f.session, f.loader.CurrentReportFile, t);
  EXPECT_TRUE(written.ok) << written.error;
  EXPECT_TRUE(f.boxes.shown.empty()) << f.boxes.shown.front().text;
}

// A save need not write its copy a second time to know the copy saves to
// itself: where every line stays as it stands and each page's marks stand
// where that save writes them, it does. The proof vouches for no copy whose
// save writes other bytes, and declines where lines or marks would move.
TEST(SavedCopyCheck, TheCopyIsVouchedForOnlyWhereItsSaveWritesItAgain) {
  std::string rows = "PAGELENGTH=3000\r\nPAGEWIDTH=9000\r\nMAXY=1000\r\nSPACING=240\r\n[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 12; ++i) rows += "{S=9}Row " + std::to_string(i) + "{\\N}\r\n";
  auto withMarks = [&](const std::string& marks, const std::string& before) {
    std::string text = rows;
    return text.insert(text.find(before), marks);
  };
  const struct {
    const char* name;
    std::string report;
    bool vouched;
  } cases[] = {
      {"a check mark on page 2", withMarks("{Check=500,300,2}", "{S=9}Row 6"), true},
      {"notes and a marker on two pages, a check among a line's blocks",
       withMarks("{YNoteColor=0,0,0,255,255,128}{YnoteText=see this}{YNote=900,600,1900,900,MS Sans Serif,8,1,0}\r\n",
                 "{S=9}Row 2") +
           "{S=9}Last{Check=400,200,1}{\\N}\r\n{Marker=100,300,2000,3}\r\n",
       true},
      {"a column variable in the settings", "$Who=  someone \r\n" + withMarks("{Check=500,300,2}", "{S=9}Row 6"), true},
      {"a line of text holding a mark's word", withMarks("{Check=500,300,2}", "{S=9}Row 6") + "Checked{B}notes{\\N}\r\n",
       true},
      {"a header leaving a block open over every page",
       "MAXY=1000\r\n[HEADER]\r\nHead{\r\n[DATA]\r\nRow 1{\\N}\r\nRow 2{\\N}\r\n{Check=500,300,2}Row 3{\\N}\r\n", false},
      // Read back, the note stands before the line the first save put it
      // after: the mark's block, cleared, no longer takes that line in.
      {"a note in a block a footer leaves open over the page's first line",
       "[HEADER]\r\nHead{\\N}\r\n[FOOTER]\r\nFoot{\\N}\r\n{TNote=4\r\n[DATA]\r\nRow 1{;\\N}\r\nRow 2{\\N}\r\n", false},
      {"a line leaving a block open over its end", withMarks("{Check=500,300,2}", "{S=9}Row 6") + "Open{B\r\nShut}{\\N}\r\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnnotFixture f;
    ASSERT_EQ(f.Load(c.report), ActivationOutcome::Loaded);
    ASSERT_FALSE(f.Used().empty());
    const AnnotatedCopyResult written = WriteAnnotatedCopy(f.session, f.loader.CurrentReportFile, f.canvas.Table);
    ASSERT_TRUE(written.ok) << written.error;
    WriteFile(f.dir / "r.kex", ReadFile(written.path));
    ASSERT_EQ(f.LoadFile(f.dir / "r.kex"), ActivationOutcome::Loaded);
    const bool vouched = MarksStandWhereTheirSaveWritesThem(f.session, f.canvas.Table, written.form) &&
                         SettingsDigest(f.session, f.loader.CurrentReportFile) == written.form.Settings;
    EXPECT_EQ(vouched, c.vouched) << ReadFile(f.dir / "r.kex");
    const std::optional<CopyDigest> again = AnnotatedCopyDigest(f.session, f.loader.CurrentReportFile, f.canvas.Table);
    ASSERT_TRUE(again.has_value());
    if (vouched) EXPECT_EQ(*again, written.digest);
  }
}

namespace {

// The store as a file of its records, opened in its place: read a record
// at a time, none from its text.
void AsStoreOfRecords(LineStore& store, const std::string& path) {
  std::string bytes;
  char record[kRecordLength];
  for (int32_t r = 1; r <= store.RecordCount(); ++r) {
    const WorkRecord rec = store.Record(r);
    FormatWorkRecord(record, rec.registro, rec.HeaderStart, rec.FooterStart, rec.Continue);
    bytes.append(record, kRecordLength);
  }
  WriteFile(path, bytes);
  ASSERT_TRUE(store.Open(path));
}

// `text` with one letter of the printed text of its middle line changed,
// or of the first after it that is no section marker; `open` and `close`
// its delimiters.
std::string OneByteOtherwise(std::string text, char open = '{', char close = '}') {
  size_t at = 0;
  for (size_t lines = std::count(text.begin(), text.end(), '\n') / 2; lines > 0; --lines) at = text.find('\n', at) + 1;
  auto lineAt = [&] { return std::string_view(text).substr(at, text.find_first_of("\r\n", at) - at); };
  while (at < text.size() && SectionMarkerOf(lineAt()) != SectionMarker::None) at = text.find('\n', at) + 1;
  for (bool inBlock = false; at < text.size() && text[at] != '\r'; ++at) {
    if (text[at] == open || text[at] == close) inBlock = text[at] == open;
    else if (!inBlock && std::isalpha(static_cast<unsigned char>(text[at]))) {
      text[at] = text[at] == 'q' ? 'x' : 'q';
      break;
    }
  }
  return text;
}

}  // namespace

// A store read from its text answers, in runs of it, what the same records
// read one at a time answer: which records the pages read for marks, which
// are lines of header and footer blocks, and which pages a copy may show otherwise, a copy as written or changed in
// one letter of a line. Reports of every shape, and pages of more lines
// than a run holds, where the letter changed is refused.
TEST(SavedCopyCheck, RecordsReadInRunsOfTheTextAnswerAsReadOneAtATime) {
  struct Report {
    std::string name;
    kextest::GeneratedReport g;
    bool letterRefused = false;
  };
  std::vector<Report> reports;
  kextest::GeneratedReport longPages;
  longPages.text = "PAGELENGTH=400000\r\nPAGEWIDTH=9000\r\nMAXY=390000\r\nSPACING=240\r\n[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 1200; ++i)
    longPages.text += (i == 5 ? "{Check=500,900,2}" : "") + std::string("Row ") + std::to_string(i) + "{\\N}" +
                      (i % 700 == 0 ? "{\\NP}" : "") + "\r\n";
  reports.push_back({"pages of 700 lines", longPages, true});
  for (uint32_t seed = 1; seed <= 44; ++seed)
    reports.push_back({"seed " + std::to_string(seed), kextest::GenerateMarkedReport(seed)});
  for (const Report& r : reports) {
    const kextest::GeneratedReport& g = r.g;
    SCOPED_TRACE(r.name + " (" + g.Label() + ")");
    AnnotFixture f;
    for (const auto& [file, bytes] : g.files) WriteFile(f.dir / file, bytes);
    ASSERT_EQ(f.Load(g.text), ActivationOutcome::Loaded);
    const AnnotatedCopyResult written = WriteAnnotatedCopy(f.session, f.loader.CurrentReportFile, f.canvas.Table);
    ASSERT_TRUE(written.ok) << written.error;
    const std::string copy = ReadFile(written.path);
    for (const std::string& text : {copy, OneByteOtherwise(copy, g.open, g.close)}) {
      SCOPED_TRACE(text == copy ? "the copy as written" : "a letter changed");
      AnnotFixture read, other;
      for (AnnotFixture* x : {&read, &other}) {
        for (const auto& [file, bytes] : g.files) WriteFile(x->dir / file, bytes);
        ASSERT_EQ(x->Load(x == &read ? g.text : text), ActivationOutcome::Loaded);
      }
      ASSERT_TRUE(read.session.Store.HoldsText());
      if (r.letterRefused) {
        WriteFile(read.dir / "copy.kex", text);
        const ShownReport shown{read.session.Interp.Time->Now(), {}, WhatIsShown(read.session, read.canvas.Table).Marks};
        EXPECT_EQ(CheckSavedCopy(read.loader, read.session, read.dir / "copy.kex", shown).Passed, text == copy);
      }
      const std::vector<bool> marksInRuns = RecordsReadForMarks(read.session);
      const std::vector<bool> blocksInRuns = RecordsOfBlocks(read.session);
      const std::vector<int32_t> otherwiseInRuns = PagesMadeOtherwise(read.session, other.session);
      AsStoreOfRecords(read.session.Store, read.dir / "records");
      AsStoreOfRecords(other.session.Store, other.dir / "records");
      EXPECT_EQ(RecordsReadForMarks(read.session), marksInRuns);
      EXPECT_EQ(RecordsOfBlocks(read.session), blocksInRuns);
      EXPECT_EQ(PagesMadeOtherwise(read.session, other.session), otherwiseInRuns);
    }
  }
}
