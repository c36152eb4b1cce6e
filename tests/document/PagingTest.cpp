#include <gtest/gtest.h>

#include <algorithm>

#include "common/Numbers.h"
#include "document/SessionFixture.h"

using namespace kex;
using kextest::SessionFixture;

namespace {
// Body lines "L1".."Ln", each a line feed; a break after every `breakEvery` lines.
std::string Body(int n, int breakEvery = 0, const std::string& extra = "") {
  std::string s;
  for (int i = 1; i <= n; ++i) {
    s += "L" + std::to_string(i) + "{\\N}";
    if (breakEvery && i % breakEvery == 0) s += "{\\NP}";
    s += "\r\n";
    if (i == n / 2) s += extra;
  }
  return s;
}

std::vector<std::string> BodyLinesOf(const std::vector<std::string>& printed) {
  std::vector<std::string> out;
  for (const auto& t : printed)
    if (t.size() > 1 && t[0] == 'L' && isdigit(static_cast<unsigned char>(t[1]))) out.push_back(t);
  return out;
}

// Draws every page and checks the pages together hold L1..Ln once each, in order.
void ExpectEveryLineOnce(SessionFixture& f, int n) {
  std::vector<std::string> all;
  for (int32_t p = 1; p <= f.session.PageCount(); ++p) {
    auto lines = BodyLinesOf(f.DrawPage(p));
    all.insert(all.end(), lines.begin(), lines.end());
  }
  ASSERT_EQ(all.size(), static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) EXPECT_EQ(all[static_cast<size_t>(i - 1)], "L" + std::to_string(i));
}
}  // namespace

TEST(Pagination, FixtureReportsShowEveryBodyLineExactlyOnce) {
  struct Case {
    const char* name;
    std::string report;
    int lines;
  } cases[] = {
      {"plain", "[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n" + Body(95), 95},
      {"footer", "[HEADER]\r\nHead{\\N}\r\n[FOOTER]\r\nFoot{\\N}\r\nFoot2{\\N}\r\n[DATA]\r\n" + Body(60), 60},
      {"breaks", "[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n" + Body(40, 7), 40},
      {"trailing break", "[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n" + Body(42, 7), 42},
      {"long lines", "[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n" + Body(70, 0, std::string(600, 'W') + "{\\N}\r\n"), 70},
      {"multi-header",
       "[HEADER]\r\nH1{\\N}\r\n[DATA]\r\n" + Body(12) + "[HEADER]\r\nH2{\\N}\r\n[DATA]\r\nL13{\\N}\r\nL14{\\N}\r\n",
       14},
      {"in-page footer",
       "[HEADER]\r\nH{\\N}\r\n[DATA]\r\n" + Body(30, 0, "[FOOTER]\r\nNewFoot{\\N}\r\n[DATA]\r\n"), 30},
      {"footer from a page's first line",
       "[HEADER]\r\nH{\\N}\r\n[FOOTER]\r\nF1{\\N}\r\n[DATA]\r\n" + Body(40, 10, "[FOOTER]\r\nF2{\\N}\r\n[DATA]\r\n"),
       40},
      {"footers changing",
       "[HEADER]\r\nH{\\N}\r\n[DATA]\r\n" + Body(24, 0, "[footer]\r\nF1{\\N}\r\n[data]\r\n") +
           "[FOOTER]\r\nF2{\\N}\r\n[DATA]\r\n" + "L25{\\N}\r\n[FOOTER]\r\n[DATA]\r\nL26{\\N}\r\n",
       26},
      {"sections", "[HEADER]\r\nH{\\N}\r\n[DATA]\r\n:First\r\n" + Body(25) + ":Second\r\nL26{\\N}\r\n", 26},
      {"labels", "[HEADER]\r\nH{\\N}\r\n[DATA]\r\n" + Body(30, 0, "{PAGE=5}\r\n"), 30},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionFixture f;
    f.Open(c.report);
    PaginateReport(f.session);
    ASSERT_GT(f.session.PageCount(), 0);
    ExpectEveryLineOnce(f, c.lines);
    // Laid out from the report's text, as a load does, the pages and the
    // store come out the same.
    SessionFixture t;
    t.holdText = true;
    t.Open(c.report);
    ASSERT_TRUE(t.session.Store.HoldsText());
    PaginateReport(t.session);
    EXPECT_EQ(t.session.PageCount(), f.session.PageCount());
    EXPECT_EQ(t.session.Pages.PageStartIndex, f.session.Pages.PageStartIndex);
    EXPECT_EQ(t.session.Pages.PageEndRecord, f.session.Pages.PageEndRecord);
    EXPECT_EQ(t.session.Pages.PageFooterStart, f.session.Pages.PageFooterStart);
    EXPECT_EQ(t.session.Interp.Pages.PageLabels, f.session.Interp.Pages.PageLabels);
    for (int32_t p = 1; p <= f.session.PageCount(); ++p) EXPECT_EQ(t.DrawPage(p), f.DrawPage(p)) << p;
    EXPECT_EQ(kextest::StoreBytes(t.session.Store), kextest::StoreBytes(f.session.Store));
  }
}

namespace {
// The marks pagination hands on, in order.
class RecordedMarks : public kex::AnnotationHooks {
 public:
  std::vector<std::string> read;
  int begun = 0, ended = 0;
  void BeginReadingAnnotations() override { ++begun; }
  void ReadAnnotationCommand(AnnotationCommandKind kind, const std::string& command) override {
    read.push_back(std::to_string(static_cast<int>(kind)) + ":" + command);
  }
  void EndReadingAnnotations() override { ++ended; }
};

// Two layouts of a report that must end every page alike.
void ExpectTheSamePages(const ReportSession& a, const ReportSession& b) {
  EXPECT_EQ(a.PageCount(), b.PageCount());
  EXPECT_EQ(a.Pages.PageStartIndex, b.Pages.PageStartIndex);
  EXPECT_EQ(a.Pages.PageEndRecord, b.Pages.PageEndRecord);
  EXPECT_EQ(a.Pages.PageFooterStart, b.Pages.PageFooterStart);
  EXPECT_EQ(a.Pages.PageMarkSpacing, b.Pages.PageMarkSpacing);
  EXPECT_EQ(a.Pages.PageOpensInBlock, b.Pages.PageOpensInBlock);
  EXPECT_EQ(a.Pages.EndSpacing, b.Pages.EndSpacing);
}
}  // namespace

// A load lays the report out from its text, a run of plain lines at a time;
// a store read from its file goes record by record. Both must come out alike
// on whatever a report holds.
TEST(Pagination, FromTheTextAsRecordByRecord) {
  const std::string head = "[HEADER]\r\nHead{\\N}\r\n[FOOTER]\r\nFoot{\\N}\r\n[DATA]\r\n";
  const std::string wide(70, 'w');
  struct Case {
    const char* name;
    std::string body;
    int32_t maxPages = 100;
  } cases[] = {
      {"plain runs over many pages", Body(75)},
      {"blanks around lines, empty and blank lines, bracketed titles",
       "   L1{\\N}   \r\n\r\n      \r\n[Totals]\r\n  [Sub {\\N}]  \r\n" + Body(20)},
      {"markers and footers among the lines",
       Body(12) + "[FOOTER]\r\nF2{\\N}\r\nF3{\\N}\r\n[DATA]\r\n" + Body(9) + " [footer] \r\n[data]\r\nL{\\N}\r\n" +
           "[HEADER]\r\nH2{\\N}\r\n[DATA]\r\n" + Body(14)},
      {"continued lines", Body(5) + std::string(620, 'x') + "{\\N}\r\n" + Body(5) + std::string(480, 'y') +
                              "{SPACING=900}{\\N}\r\n" + Body(8)},
      {"spacing, moves and keep-together",
       Body(4) + "{SPACING=350}{\\N}\r\n{\\P}{\\N}{\\N}\r\n{XY=100,1500}x{\\N}\r\n{TOP}{\\N}\r\n" +
           "{SUBSECTIONHEIGHT=900}Block{\\N}\r\n{spacing=50;\\n;\\N}\r\n{TopOfPage}{\\N}\r\n" + Body(20)},
      {"page breaks and labels",
       Body(3) + "a{\\NP}\r\n{PAGE=7}b{\\N}\r\n{\\np}\r\nc{\\N}\r\n{PAGE=x}{\\NP}\r\n" + Body(4) + "{\\NP}\r\n"},
      {"blocks left open across lines",
       Body(3) + "open{B=1;\\\r\nN}closed{\\N\r\n}\r\n{SPACING=\r\n400}{\\N}\r\n{\r\n\r\n\\NP}\r\n" + Body(6)},
      {"blocks across the 64-byte words of a long line",
       Body(2) + wide + "{B=1;\\N}" + wide + "{SPACING=300;\\N}" + std::string(50, 'z') + "{\\N}\r\n" + wide +
           "{XY=1,1700;B=0}\r\n" + Body(9)},
      {"section headings", Body(4) + ":First\r\n" + Body(12) + ":ENDOFSECTION\r\n:Second\r\n:\r\n" + Body(3)},
      {"saved marks",
       Body(6) + "{MARKER=1,2,3}{\\N}\r\n{CHECK=100,200;\\N}\r\n{YNOTE=1,2}{YNOTETEXT=hello}\r\n" +
           "{TNOTE=3,4;TNOTETEXT=abc;TNOTECOLOR=5}{\\N}\r\n" + Body(12) + "{marker=9,9,9}\r\n"},
      {"two-byte text",
       Body(3) + "{CS=128}\x82\xA0\x81{\\N}\x81}{\\N}\r\n\x83{SPACING=300}{\\N}\r\n{CHARSET=0}\x81{\\N}\r\n" +
           "{CS=129}\xB0\x7B\\N}{\\N}\r\n{CS=0}" + Body(10)},
      {"the end line written in the report", Body(14) + "  end_of_file  \r\n" + Body(3)},
      {"a page break ending the report", Body(19) + "last{\\NP}\r\n\r\n"},
      {"a last page exactly full", Body(18)},
      {"the page limit", Body(60), 4},
      {"new lines told plain and lines like them",
       Body(3) + "{S=9}a{100}b{\\n}\r\n{B=1}{\\N}{\\NP}\r\n" + Body(4) + "{ \\N}\r\n{\\N;B=1}\r\n{S=9;\\N}\r\n" +
           "{SPACING=300}{\\N}\r\n{CHECK=1,2}{\\N}\r\nx}{\\N}\r\n{\\N}{\\N}\r\n" + Body(11) + "{\\N}{B=1\r\n}\r\n" +
           Body(12)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The text read as the loader planned it passes the plain new lines it
    // noted without reading them.
    SessionFixture records, text, planned;
    RecordedMarks recordMarks, textMarks, plannedMarks;
    records.session.Annotations = &recordMarks;
    text.session.Annotations = &textMarks;
    planned.session.Annotations = &plannedMarks;
    text.holdText = true;
    planned.holdText = planned.planText = true;
    records.Open(head + c.body, 2000, c.maxPages);
    text.Open(head + c.body, 2000, c.maxPages);
    planned.Open(head + c.body, 2000, c.maxPages);
    ASSERT_TRUE(text.session.Store.HoldsText());
    ASSERT_FALSE(records.session.Store.HoldsText());
    // Every body begins with plain new lines, after the blank record that
    // ends the "[DATA]" line's three.
    const int32_t firstLine = planned.session.Pages.PageStartIndex[1] + 2;
    EXPECT_EQ(planned.session.Store.PlainLinesFrom(firstLine - 1, '{', '}'), 0);
    EXPECT_GT(planned.session.Store.PlainLinesFrom(firstLine, '{', '}'), 0);
    EXPECT_EQ(planned.session.Store.PlainLinesFrom(firstLine, '<', '>'), 0);
    EXPECT_EQ(text.session.Store.PlainLinesFrom(firstLine, '{', '}'), 0);
    PaginateReport(records.session);
    ASSERT_GT(records.session.PageCount(), 0);
    for (auto [other, marks] : {std::pair{&text, &textMarks}, std::pair{&planned, &plannedMarks}}) {
      SCOPED_TRACE(other == &text ? "from the text" : "from the planned text");
      PaginateReport(other->session);
      ExpectTheSamePages(other->session, records.session);
      EXPECT_EQ(other->session.Interp.Pages.PageLabels, records.session.Interp.Pages.PageLabels);
      EXPECT_EQ(marks->read, recordMarks.read);
      EXPECT_EQ(marks->begun, recordMarks.begun);
      EXPECT_EQ(marks->ended, recordMarks.ended);
      EXPECT_EQ(other->ui.commands, records.ui.commands);
      EXPECT_EQ(other->ui.sectionItems, records.ui.sectionItems);
      EXPECT_EQ(other->ui.statuses, records.ui.statuses);
      EXPECT_EQ(other->ui.limitReached, records.ui.limitReached);
      EXPECT_EQ(kextest::StoreBytes(other->session.Store), kextest::StoreBytes(records.session.Store));
    }
  }
}

TEST(Pagination, PageIndexAndCount) {
  SessionFixture f;
  // 9 lines of 200 twips fit below a header of 200 in MaxY 2000 (a line ends
  // the page once CurrentY passes MaxY).
  f.Open("[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n" + Body(20));
  PaginateReport(f.session);
  // Each page counted as it is laid out, the count unknown until the end.
  EXPECT_EQ(f.ui.statuses, (std::vector<std::string>{"Page 1 of +", "Page 2 of +", "Page 3 of +", "Page 2 of 2"}));
  // Ten lines a page; the store's blank lines after the last full page make
  // no page of their own.
  EXPECT_EQ(f.session.PageCount(), 2);
  EXPECT_EQ(f.session.Pages.PageStartIndex[1], 4);  // the "[DATA]" record
  EXPECT_EQ(BodyLinesOf(f.DrawPage(1)).front(), "L1");
  EXPECT_EQ(BodyLinesOf(f.DrawPage(2)).front(), "L11");
  EXPECT_EQ(f.ui.statuses.back(), "Page 2 of 2");
}

// A page always takes a line of its own: one full before its lines begin
// (a header taller than its data area) takes its first, and a line that
// lays nothing out (blank, or saved marks only) never ends a page. A block
// left open at the end of a page does not run into the next.
TEST(Pagination, WhatEndsAPage) {
  const struct {
    const char* name;
    std::string report;
    double maxY;
    std::vector<std::vector<std::string>> pages;
  } cases[] = {
      {"a header taller than the data area", "[HEADER]\r\nHead{\\N}\r\n[DATA]\r\nL1{\\N}\r\nL2{\\N}\r\n", 100,
       {{"L1"}, {"L2"}}},
      {"saved marks on a page full before its lines",
       "[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n{Check=1,2,3}\r\nL1{\\N}\r\n\r\n{Marker=1,2,3,1} {}\r\nL2{\\N}\r\n", 100,
       {{"L1"}, {"L2"}}},
      {"a block left open at the end of a page",
       "[HEADER]\r\n[DATA]\r\nL1{\\N}\r\nL2{\\N}\r\nL3{\\N}{B\r\nL4{\\N}\r\nL5{\\N}\r\nL6{\\N}\r\nL7{\\N}\r\n", 500,
       {{"L1", "L2", "L3"}, {"L4", "L5", "L6"}, {"L7"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionFixture f;
    f.Open(c.report, c.maxY);
    PaginateReport(f.session);
    ASSERT_EQ(f.session.PageCount(), static_cast<int32_t>(c.pages.size()));
    // Drawn in any order, a page holds the same lines.
    for (int32_t p = f.session.PageCount(); p >= 1; --p)
      EXPECT_EQ(BodyLinesOf(f.DrawPage(p)), c.pages[static_cast<size_t>(p - 1)]) << p;
  }
}

// Where square brackets also open and close blocks, a line in them is read
// as a new line whatever its blocks hold, saved marks too: it moves the
// lines after it down and ends a page it fills, as any line does, drawn or
// walked record by record.
TEST(Pagination, ABracketedLineOfMarksIsANewLine) {
  for (bool fromText : {true, false}) {
    SCOPED_TRACE(fromText ? "from the text" : "record by record");
    SessionFixture f;
    f.holdText = fromText;
    f.Open("OPEN=[\r\nCLOSE=]\r\n[HEADER]\r\n[DATA]\r\nL1[\\N]\r\nL2[\\N]\r\n[Check=1,2,3]\r\n"
           "[YnoteText=a]\r\n[YNote=1,2,3,4,Arial,8,0,0]\r\nL3[\\N]\r\nL4[\\N]\r\n",
           700);
    f.session.Interp.Layout.OpenDelimiter = '[';
    f.session.Interp.Layout.CloseDelimiter = ']';
    PaginateReport(f.session);
    ASSERT_EQ(f.session.PageCount(), 2);
    EXPECT_EQ(BodyLinesOf(f.DrawPage(1)), (std::vector<std::string>{"L1", "L2"}));
    EXPECT_EQ(BodyLinesOf(f.DrawPage(2)), (std::vector<std::string>{"L3", "L4"}));
  }
}

TEST(Pagination, TrailingPageBreakAndEmptyLastPage) {
  SessionFixture f;
  f.Open("[HEADER]\r\nH{\\N}\r\n[DATA]\r\nL1{\\N}\r\nL2 {B=1;\\NP}\r\n\r\n");
  PaginateReport(f.session);
  EXPECT_EQ(f.session.PageCount(), 1);
  int32_t r = 7;
  // The command goes, the rest of the line stays.
  EXPECT_EQ(f.session.Store.ReadLine(r), "L2 {B=1;}");
  SessionFixture lower;
  lower.Open("[HEADER]\r\nH{\\N}\r\n[DATA]\r\nL1{\\np}\r\n");
  PaginateReport(lower.session);
  // The lower-case command stays in the text, but the empty page after it
  // is not counted either.
  EXPECT_EQ(lower.session.PageCount(), 1);
  r = 6;
  EXPECT_EQ(lower.session.Store.ReadLine(r), "L1{\\np}");
}

TEST(Pagination, OnlyAPageBreakCommandEndsTheReportWithoutAPage) {
  // Page one, a page break, and a last line with text: page two.
  struct Case {
    const char* name;
    std::string last;
    std::string stored;  // the last line afterwards
    char open = '{', close = '}';
  } cases[] = {
      {"\\NP in text is text", "Page two: files in C:\\NPROG\\data{\\N}", "Page two: files in C:\\NPROG\\data{\\N}"},
      {"a block of its own", "Page two{\\N}{\\NP}", "Page two{\\N}{}"},
      {"one command among others", "C:\\NP{B=1; \\NP ;I=1}", "C:\\NP{B=1;  ;I=1}"},
      {"a word that only begins so", "Page two{\\NPX}", "Page two{\\NPX}"},
      {"a block in other delimiters", "Page two{\\NP}<\\NP>", "Page two{\\NP}<>", '<', '>'},
      {"braces are text then", "Page two{\\NP}", "Page two{\\NP}", '<', '>'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionFixture f;
    LayoutState& l = f.session.Interp.Layout;
    l.OpenDelimiter = c.open;
    l.CloseDelimiter = c.close;
    const std::string o(1, c.open), e(1, c.close);
    f.Open("[HEADER]\r\n[DATA]\r\nPage one text" + o + "\\N" + e + "\r\n" + o + "\\NP" + e + "\r\n" + c.last +
           "\r\n\r\n");
    PaginateReport(f.session);
    EXPECT_EQ(f.session.PageCount(), 2);
    int32_t r = 7;
    EXPECT_EQ(f.session.Store.ReadLine(r), c.stored);
  }
}

TEST(Pagination, LabelsContinueAfterAPageCommand) {
  SessionFixture f;
  std::string body;
  for (int p = 1; p <= 5; ++p) body += "L" + std::to_string(p) + (p == 3 ? "{PAGE=5}" : "") + "{\\NP}\r\n";
  f.Open("[HEADER]\r\nH{\\N}\r\n[DATA]\r\n" + body);
  PaginateReport(f.session);
  ASSERT_EQ(f.session.PageCount(), 5);
  const auto& labels = f.session.Interp.Pages.PageLabels;
  std::vector<std::string> got(labels.begin() + 1, labels.begin() + 6);
  EXPECT_EQ(got, (std::vector<std::string>{"1", "2", "5", "6", "7"}));
}

TEST(Pagination, LabelsAfterAnyPageValueAsReadAgainFromTheLabelBefore) {
  // Each label follows the one before as read back from its text, whatever
  // number a page command gave: whole, negative, a fraction, beyond what
  // prints as a whole number, or no number at all.
  const char* values[] = {nullptr, "5", "-3", "0", "1.5", "999999999999998", "1e15", "1e20", "abc", " 7 ", "-1"};
  for (const char* value : values) {
    for (int at : {1, 3}) {
      SCOPED_TRACE(std::string(value ? value : "none") + " on page " + std::to_string(at));
      SessionFixture f;
      std::string body;
      for (int p = 1; p <= 6; ++p)
        body += "L" + std::to_string(p) + (value && p == at ? std::string("{PAGE=") + value + "}" : "") + "{\\NP}\r\n";
      f.Open("[HEADER]\r\nH{\\N}\r\n[DATA]\r\n" + body);
      PaginateReport(f.session);
      ASSERT_EQ(f.session.PageCount(), 6);
      std::vector<std::string> expected(7);
      if (value) expected[static_cast<size_t>(at)] = NumberToText(NumberFromText(value));
      for (size_t p = 1; p <= 6; ++p)
        if (expected[p].empty()) expected[p] = p == 1 ? "1" : NumberToText(NumberFromText(expected[p - 1]) + 1);
      const auto& labels = f.session.Interp.Pages.PageLabels;
      EXPECT_EQ(std::vector<std::string>(labels.begin() + 1, labels.begin() + 7),
                std::vector<std::string>(expected.begin() + 1, expected.end()));
    }
  }
}

TEST(Pagination, StopsAtThePageLimit) {
  SessionFixture f;
  f.Open("[HEADER]\r\nH{\\N}\r\n[DATA]\r\n" + Body(50, 1), 2000, 10);
  PaginateReport(f.session);
  EXPECT_EQ(f.session.PageCount(), 10);
  EXPECT_EQ(f.ui.limitReached, 1);
  EXPECT_EQ(BodyLinesOf(f.DrawPage(10)), std::vector<std::string>{"L10"});
  EXPECT_EQ(f.session.Interp.Pages.CurrentLabel(), "10");
}

TEST(Pagination, FooterSitsAtTheBottomOfTheDataArea) {
  SessionFixture f;
  f.Open("[HEADER]\r\nH{\\N}\r\n[FOOTER]\r\nF1{\\N}\r\nF2{\\N}\r\n[DATA]\r\n" + Body(30));
  PaginateReport(f.session);
  f.DrawPage(1);
  auto f1 = f.surface.PrintsOf("F1");
  ASSERT_EQ(f1.size(), 1u);
  EXPECT_DOUBLE_EQ(f1[0].state.CurrentY, 2000 - 400);  // MaxY less the footer's two lines
  // Body lines stop above FooterTop less one line.
  for (const auto& c : f.surface.CallsOf(SurfaceCallKind::Print))
    if (c.text[0] == 'L') {
      EXPECT_LE(c.state.CurrentY, 1600 - 200);
    }
}

// Most pages meet the same header and footer in the same state, and what
// measuring them did is taken again; a block that does more than move the
// layout is measured on every page.
TEST(Pagination, HeadersAndFootersMeasuredAgainOnEveryPage) {
  struct Case {
    const char* name;
    std::string header, footer, body;
  };
  std::string changing;  // pages that start with another spacing or character set
  for (int i = 1; i <= 120; ++i) {
    changing += "L" + std::to_string(i) + "{\\N}";
    if (i % 17 == 0) changing += "{SPACING=350}";
    if (i % 23 == 0) changing += i % 2 ? "{CS=204}" : "{CS=0}";
    changing += "\r\n";
  }
  // Lines in the header's two-byte character set until they end it, whose
  // lead byte "\x96" stands before a "{": the block it opens swallows the
  // one after it, in that set as in any.
  std::string twoByte;
  for (int i = 1; i <= 120; ++i) twoByte += "L" + std::to_string(i) + "\x96\x7B{\\N}{CS=0}{\\N}\r\n";
  const Case cases[] = {
      {"a two-byte character set", "{CS=128}H{\\N}", "F{\\N}", twoByte},
      {"plain", "H{\\N}", "Page, check, marker, note{\\N}", Body(130)},
      {"several lines and spacing", "H{SPACING=300}{\\N}\r\nH2{\\N}", "F{\\N}{\\N}\r\nF2{\\P}{\\N}", Body(130)},
      {"a spacing left waiting", "H{\\N}{SPACING=450}", "F{SPACING=250}{\\N}", Body(130, 37)},
      {"character sets and moves", "{CS=204}H{\\N}", "{XY=1,300}F{\\N}{TOP}{\\N}", changing},
      {"pages starting otherwise", "H{\\N}", "F{SUBSECTIONHEIGHT=100}{\\N}", changing},
      {"a block left open", "H{B=1;\\\r\nN}{\\N}", "F{\\N", changing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same report with a page label on the first line of each block:
    // the blocks are measured on every page, and the pages come out alike.
    std::string labelled[2];
    for (int k = 0; k < 2; ++k) {
      const std::string label = k ? "{PAGE=1}" : "";
      labelled[k] = "[HEADER]\r\n" + label + c.header + "\r\n[FOOTER]\r\n" + label + c.footer +
                    "\r\n[DATA]\r\n" + c.body;
    }
    SessionFixture kept, measured;
    kept.holdText = measured.holdText = true;
    kept.Open(labelled[0]);
    measured.Open(labelled[1]);
    PaginateReport(kept.session);
    PaginateReport(measured.session);
    ASSERT_GT(kept.session.PageCount(), 4);
    ExpectTheSamePages(kept.session, measured.session);
    for (int32_t p = 1; p <= measured.session.PageCount(); ++p)
      EXPECT_EQ(measured.session.Interp.Pages.PageLabels[static_cast<size_t>(p)], "1") << p;
  }
  // A mark in the header is read with every page.
  SessionFixture f;
  RecordedMarks marks;
  f.session.Annotations = &marks;
  f.holdText = true;
  f.Open("[HEADER]\r\n{CHECK=1,2,3}H{\\N}\r\n[FOOTER]\r\nF{\\N}\r\n[DATA]\r\n" + Body(100));
  PaginateReport(f.session);
  ASSERT_GT(f.session.PageCount(), 4);
  EXPECT_EQ(marks.read.size(), static_cast<size_t>(f.session.PageCount()));
}

TEST(Sections, RecordedOnceInPageOrderAndFound) {
  SessionFixture f;
  f.Open("[HEADER]\r\nH{\\N}\r\n[DATA]\r\n:Intro\r\n" + Body(25) + ":Second\r\n:Third\r\n:\r\n:Intro\r\nL26{\\N}\r\n");
  PaginateReport(f.session);
  EXPECT_EQ(f.ui.sectionItems, (std::vector<std::string>{"Intro", "Second", "Third"}));
  f.DrawPage(3);
  f.DrawPage(3);
  EXPECT_EQ(f.session.Sections.Count(), 3);
  EXPECT_EQ(f.ui.sectionText, "Second");
  f.DrawPage(2);
  EXPECT_EQ(f.ui.sectionText, "Intro");
  auto range = GetSectionPageRange(f.session.Sections, "Second", f.session.Pages.PageStartIndex,
                                   f.session.PageCount());
  EXPECT_EQ(range.SectionFirstPage, 3);
  EXPECT_EQ(range.NextSectionPage, 3);
  EXPECT_EQ(FirstPageOfSection(f.session.Sections, "Intro", f.session.Pages.PageStartIndex,
                               f.session.PageCount()),
            1);
  EXPECT_EQ(FirstPageOfSection(f.session.Sections, "intro", f.session.Pages.PageStartIndex,
                               f.session.PageCount()),
            0);
  f.session.Sections.ClearSections(f.ui);
  EXPECT_TRUE(f.ui.sectionItems.empty());
  EXPECT_EQ(f.session.Sections.Count(), 0);
  EXPECT_EQ(f.session.Sections.Find("Intro"), 0);
  EXPECT_EQ(f.session.Sections.Slot(1).SectionName, "");
}

TEST(Sections, AFullTableTakesNoMore) {
  SectionTable table;
  kextest::RecordingUi bar;
  for (int i = 1; i <= kMaxSections + 1; ++i) {
    std::string line = ":S" + std::to_string(i);
    EXPECT_EQ(table.AddSection(line, i, bar), i <= kMaxSections) << i;
  }
  EXPECT_EQ(table.Count(), kMaxSections);
  EXPECT_EQ(table.Slot(kMaxSections).SectionName, "S" + std::to_string(kMaxSections));
  EXPECT_EQ(table.Slot(kMaxSections).StartRecord, kMaxSections);
  EXPECT_EQ(table.Slot(kMaxSections + 1).SectionName, "");
  EXPECT_EQ(table.Find("S500"), 500);
  EXPECT_EQ(table.SectionOfPage(500, 501), "S500");
}

TEST(Sections, ASectionSpansThePagesThatHoldItsLines) {
  // One: pages 1-2, its last page ended by a break; Two starts page 3 and
  // ends on page 4, which Three shares; Three runs to the end.
  SessionFixture f;
  f.Open("[HEADER]\r\n[DATA]\r\n:One\r\nP1{\\N}\r\n{\\NP}\r\nP2{\\N}\r\n{\\NP}\r\n\r\n:Two\r\nP3{\\N}\r\n"
         "{\\NP}\r\nP4{\\N}\r\n:Three\r\nP4b{\\N}\r\n{\\NP}\r\nP5{\\N}\r\n");
  PaginateReport(f.session);
  ASSERT_EQ(f.session.PageCount(), 5);
  struct Case {
    const char* name;
    int32_t first, last;
  } cases[] = {{"One", 1, 2}, {"Two", 3, 4}, {"Three", 4, 5}, {"Four", 0, 0}};
  for (const Case& c : cases) {
    const SectionSpan span = SectionPages(f.session.Sections, c.name, f.session.Pages.PageStartIndex,
                                          f.session.PageCount(), f.session.Store);
    EXPECT_EQ(span.First, c.first) << c.name;
    EXPECT_EQ(span.Last, c.last) << c.name;
  }
}
