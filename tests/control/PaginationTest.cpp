// Pages of the control's line store: where pages end, their headers,
// footers and COMMON line, labels, trailing page breaks, pages printed in
// layers, page lists and the extraction of page ranges.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "control/PrintFixture.h"
#include "control/PrintJob.h"

namespace {

using kextest::PageMarkers;
using kextest::PdfPageTexts;
using kextest::PdfWords;
using kextest::PrintFixture;
using Pages = std::vector<std::string>;

// Splits at each newline and drops one trailing carriage return, so CRLF and LF text give the same
// entries. A newline at the very end adds no empty entry, and empty text gives an empty vector, on
// which a caller's at(0) throws.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // back() on an empty string is undefined, so blank lines are checked for first.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

TEST(Pagination, EveryPageHasItsHeaderCommonLineAndFooterAtTheBottom) {
  PrintFixture f;
  std::string report =
      "MAXY=3000\nSPACING=200\nCOMMON=Common{\\N}\n[HEADER]\nHeadText{\\N}\n[FOOTER]\nFootText{\\N}\n"
      "FootMore{\\N}\n[DATA]\n";
  // Twenty lines at a spacing of 200 need 4000 units, more than MAXY=3000, so the report has to
  // run over onto a second page.
  for (int i = 1; i <= 20; ++i) report += "L" + std::to_string(i) + "{\\N}\n";
  ASSERT_EQ(f.PrintText(report), kex::kResponseDone) << f.kex->LastError();
  const auto pages = PdfPageTexts(f.pdf);
  ASSERT_EQ(pages.size(), 2u);
  std::string all;
  for (const auto& w : PdfWords(f.pdf)) {
    // Report units are twentieths of a PDF point. Two footer lines of 200 begin at 3000 - 400 =
    // 2600, which is 130 points; the COMMON line, one spacing down, is at 200 / 20 = 10.
    if (w.text == "FootText") { EXPECT_NEAR(w.y, (3000 - 400) / 20.0, 1) << "page " << w.page; }
    if (w.text == "HeadText") { EXPECT_NEAR(w.y, 0, 1); }
    if (w.text == "Common") { EXPECT_NEAR(w.y, 10, 1); }
    // No header, footer or COMMON word begins with L, so the first letter alone picks out the data
    // lines.
    if (w.text[0] == 'L') {
      // Data stop a line above the footer.
      EXPECT_LT(w.y, (3000 - 400) / 20.0) << w.text;
      // Joining the words in the order found lets one comparison catch a line that is lost,
      // printed twice or out of order at the page change.
      all += w.text + " ";
    }
  }
  // Every data line once, in order.
  std::string expected;
  for (int i = 1; i <= 20; ++i) expected += "L" + std::to_string(i) + " ";
  EXPECT_EQ(all, expected);
}

TEST(Pagination, NoEmptyLastPage) {
  struct Case {
    const char* name;
    std::string body;
    int pages;
  } cases[] = {
      {"page break at the end", "P1{\\N}\n{\\NP}\nP2{\\N}\n{\\NP}\n\n\n", 2},
      {"page break in lower case", "P1{\\N}\n{\\NP}\nP2{\\N}\n{\\np}\n\n", 2},
      {"text before the break stays", "P1{\\N}\n{\\NP}\nP2 last{\\NP}\n", 2},
      {"\\NP in text is text", "P1{\\N}\n{\\NP}\nP2 in C:\\NPROG\\data{\\N}\n", 2},
      {"a last page exactly full", "MAXY=1000\n", 2},
  };
  for (const Case& c : cases) {
    PrintFixture f;
    std::string report;
    // This case is picked by its name, because its body is a setting that must stand before
    // [HEADER]. Renaming the case without changing this test would put the MAXY line among the
    // data.
    if (std::string(c.name) == "a last page exactly full") {
      report = c.body + "SPACING=200\n[HEADER]\n[DATA]\n";
      // Six lines fill a page here, starting at 0, 200 and so on up to 1000, so P2 is the seventh
      // line. Twelve lines fill two pages exactly, and a third would be empty.
      for (int i = 1; i <= 12; ++i) report += (i == 1 ? "P1" : i == 7 ? "P2" : "x") + std::string("{\\N}\n");
    } else {
      report = "[HEADER]\n[DATA]\n" + c.body;
    }
    ASSERT_EQ(f.PrintText(report), kex::kResponseDone) << c.name;
    EXPECT_EQ(kextest::PdfPages(f.pdf), c.pages) << c.name;
    EXPECT_EQ(f.process->Job().PageCount(), c.pages) << c.name;
  }
  // Page counts alone don't show that text sharing a line with the final break survived, so that
  // report is printed again and its text searched.
  PrintFixture f;
  f.PrintText("[HEADER]\n[DATA]\nP1{\\N}\n{\\NP}\nP2 last{\\NP}\n");
  EXPECT_NE(f.Text().find("P2 last"), std::string::npos);
}

// As the window lays pages out: a page full before its lines begin takes
// its first, a line that lays nothing out never ends a page, and a block
// left open at the end of a page does not run into the next.
TEST(Pagination, WhatEndsAPage) {
  const struct {
    const char* name;
    std::string report;
    Pages pages;
  } cases[] = {
      {"a header taller than the data area", "MAXY=100\n[HEADER]\nHead{\\N}\n[DATA]\nL1{\\N}\nL2{\\N}\n", {"L1", "L2"}},
      {"saved marks on a page full before its lines",
       "MAXY=100\n[HEADER]\nHead{\\N}\n[DATA]\n{Check=1,2,3}\nL1{\\N}\n\n{Marker=1,2,3,1} {}\nL2{\\N}\n", {"L1", "L2"}},
      {"a block left open at the end of a page",
       "MAXY=500\nSPACING=200\n[HEADER]\n[DATA]\nL1{\\N}\nL2{\\N}\nL3{\\N}{B\nL4{\\N}\nL5{\\N}\nL6{\\N}\nL7{\\N}\n",
       {"L1 L2 L3", "L4 L5 L6", "L7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrintFixture f;
    ASSERT_EQ(f.PrintText(c.report), kex::kResponseDone) << f.kex->LastError();
    Pages pages;
    for (const std::string& text : PdfPageTexts(f.pdf)) {
      // Each page is reduced to its L words joined by single spaces, so "Head L1" compares as
      // "L1". A page without such words still adds an empty string, which makes an unwanted blank
      // page fail the comparison.
      std::string lines;
      std::istringstream words(text);
      for (std::string w; words >> w;)
        if (w.size() > 1 && w[0] == 'L') lines += (lines.empty() ? "" : " ") + w;
      pages.push_back(lines);
    }
    EXPECT_EQ(pages, c.pages);
  }
}

TEST(Pagination, PageLabelsCountOnFromAPageCommand) {
  PrintFixture f;
  std::string report = "[HEADER]\nPg @@page{\\N}\n[DATA]\n";
  for (int p = 1; p <= 4; ++p) {
    // The command stands in the data of page 2, yet that page's own header must already show 5;
    // pages 3 and 4 then count on to 6 and 7.
    if (p == 2) report += "{PAGE=5}\n";
    report += "P" + std::to_string(p) + "{\\N}\n";
    if (p < 4) report += "{\\NP}\n";
  }
  ASSERT_EQ(f.PrintText(report), kex::kResponseDone);
  std::vector<std::string> labels;
  for (const auto& page : PdfPageTexts(f.pdf)) labels.push_back(Lines(page).at(0));
  EXPECT_EQ(labels, (std::vector<std::string>{"Pg 1", "Pg 5", "Pg 6", "Pg 7"}));
}

TEST(Pagination, FooterBlocksInTheDataAndLongLines) {
  PrintFixture f;
  // A block of 694 characters makes the header line very long. None of its zeros may come out as
  // text, and the header line after it must still be read.
  const std::string longBlock = "{C=" + std::string(690, '0') + "}";
  const std::string report = "MAXY=3000\n[HEADER]\nHead" + longBlock + "{\\N}\nHeadTwo{\\N}\n[DATA]\nA1{\\N}\n"
                             "[FOOTER]\nFootNew{\\N}\n[DATA]\nA2{\\NP}\nA3{\\N}\n";
  ASSERT_EQ(f.PrintText(report), kex::kResponseDone) << f.kex->LastError();
  const std::string text = f.Text();
  EXPECT_NE(text.find("HeadTwo"), std::string::npos);
  EXPECT_EQ(text.find("000"), std::string::npos);
  EXPECT_LT(text.find("A1"), text.find("A2"));
  // The footer block is a footer, not data: the page it begins on keeps the
  // footer it was laid out with (none), the next page has it at its foot.
  ASSERT_EQ(kextest::PdfPages(f.pdf), 2);
  // The loop's checks pass when no FootNew word is found, so the count proves that the footer was
  // printed, and just once.
  int footers = 0;
  for (const auto& w : PdfWords(f.pdf)) {
    if (w.text != "FootNew") continue;
    ++footers;
    EXPECT_EQ(w.page, 2);
    EXPECT_NEAR(w.y, (3000 - 200) / 20.0, 1);
  }
  EXPECT_EQ(footers, 1);
}

// Whether the first page of the PDF, drawn small, holds the marker colour.
bool HasYellow(const std::string& pdf, const std::string& dir) {
  // pdftoppm pads the page number in its file names to the digits of the page count, so
  // "shot-1.ppm" is the right name only for a PDF of fewer than ten pages.
  kextest::RunCommand("pdftoppm -r 20 -f 1 -l 1 '" + pdf + "' '" + dir + "/shot'");
  std::ifstream in(dir + "/shot-1.ppm", std::ios::binary);
  std::string magic;
  // The zeros matter when the picture can't be opened: the reads leave them alone, the pixel
  // buffer is empty and the result is false.
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // A single whitespace byte separates the PPM header from the pixels; left unread, it would shift
  // every colour by one byte.
  in.get();
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
  // Yellow is strong red and green with little blue: 255,255,0 counts, while white paper fails on
  // its blue.
  for (size_t i = 0; i + 2 < px.size(); i += 3)
    if (px[i] > 200 && px[i + 1] > 200 && px[i + 2] < 80) return true;
  return false;
}

TEST(Pagination, APageWithMarksIsPrintedInLayers) {
  const std::string report = "[HEADER]\n[DATA]\n{MARKER=200,0,4000,1}Marked text here{\\N}\n{\\NP}\nP2{\\N}\n";
  PrintFixture f;
  ASSERT_EQ(f.PrintText(report), kex::kResponseDone) << f.kex->LastError();
  EXPECT_EQ(kextest::PdfPages(f.pdf), 2);
  const std::string first = PdfPageTexts(f.pdf).at(0);
  // The first and last occurrence are at the same place only if the word isn't repeated, as it
  // would be if more than one layer drew the text.
  EXPECT_EQ(first.find("Marked"), first.rfind("Marked"));  // the text once, in its layer
  EXPECT_TRUE(HasYellow(f.pdf, f.dir.path()));

  // Without annotations: one pass, no marker.
  PrintFixture g;
  const std::string file = g.Write("r.kex", report);
  g.kex->ViewerArguments = "#EXPERTMODE|" + file + "|Office Printer||1|0|1|1||100||0";
  ASSERT_EQ(g.Print(""), kex::kResponseDone);
  EXPECT_NE(g.Text().find("Marked"), std::string::npos);
  EXPECT_FALSE(HasYellow(g.pdf, g.dir.path()));
}

TEST(Pagination, TwoReportsInARowKeepTheirOwnSections) {
  PrintFixture f;
  f.PrintText("[HEADER]\n[DATA]\n:Totals\nP1{\\N}\n{\\NP}\nP2{\\N}\n{\\NP}\nP3{\\N}\n", "a.kex");
  const std::string second = f.Write("b.kex", "[HEADER]\n[DATA]\nP1{\\N}\n{\\NP}\n:Totals\nP2{\\N}\n");
  // Totals begins on page 1 of the first report but on page 2 of this one. Printing that section
  // through the same control must give P2; sections kept from the first report would lead to P1.
  f.kex->ViewerArguments = "#EXPERTMODE|" + second + "|Office Printer||1|0|1|1|Totals|100||1";
  ASSERT_EQ(f.Print(""), kex::kResponseDone);
  EXPECT_EQ(PageMarkers(f.pdf), (Pages{"P2"}));
}

TEST(Pagination, PageLists) {
  struct Case {
    const char* list;
    // Sample pages rather than the full set. An open start such as "-3" counts from page 1, but
    // "3-" and the backward "5-3" match nothing, "1-3-9" ends at 3, and parts that are empty or
    // not numbers are passed over.
    std::vector<int> in;
    std::vector<int> out;
  } cases[] = {
      {"1-3,5", {1, 2, 3, 5}, {4, 6}},
      {"", {}, {1, 2}},
      {" 2 , 4", {2, 4}, {3}},
      {"5-3", {}, {3, 4, 5}},
      {"-3", {1, 2, 3}, {4}},
      {"3-", {}, {3, 4}},
      {"1-3-9", {1, 3}, {4, 9}},
      {"x,,y", {}, {1}},
  };
  for (const Case& c : cases) {
    for (int p : c.in) EXPECT_EQ(kex::IsPageInList(p, c.list), 1) << c.list << " " << p;
    for (int p : c.out) EXPECT_EQ(kex::IsPageInList(p, c.list), 0) << c.list << " " << p;
  }
}

}  // namespace
