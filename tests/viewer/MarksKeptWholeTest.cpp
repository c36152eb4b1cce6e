// Marks saved through the window come back as the window showed them: on
// their pages, whatever lines a page holds, and with every letter typed.
#include "CanvasWindowFixture.h"
#include "annot/SavedCopyCheck.h"
#include "platform/CodePage.h"

#include <set>

using namespace kex;
using namespace kextest;

namespace {

struct MarkedPages {
  const char* name;
  std::string text;
  std::vector<std::pair<int32_t, int>> marks;  // a page, and the toolbar button that marks it
};

std::vector<MarkedPages> Reports() {
  std::string tallHeader =
      "PAGELENGTH=1500\r\nPAGEWIDTH=8000\r\nSPACING=400\r\n[HEADER]\r\n{S=40}Header @@pag{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 6; ++i) tallHeader += "Line " + std::to_string(i) + "{\\N}\r\n";
  const std::string closingBreak =
      "MAXY=1200\r\nSPACING=240\r\n[HEADER]\r\nHead{\\N}\r\n[DATA]\r\nLine one{\\N}\r\n{\\NP}\r\n[FOOTER]\r\nFoot{\\N}\r\n";
  // Three rows fill each page exactly: every next group's heading is a
  // page of its own.
  std::string groups = "MAXY=720\r\nSPACING=240\r\n";
  for (int g = 1; g <= 4; ++g) {
    groups += "[HEADER]\r\n{S=9}{300}{B=Y}Group head " + std::to_string(g) + "{B=N;\\N}\r\n[DATA]\r\n";
    for (int r = 1; r <= 3; ++r) groups += "{S=9}{300}Row " + std::to_string(g) + "." + std::to_string(r) + "{\\N}\r\n";
  }
  std::string laterHeading = "MAXY=1500\r\nSPACING=240\r\n[HEADER]\r\n{S=9}{300}Head{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 6; ++i) laterHeading += "{S=9}{300}Row " + std::to_string(i) + "{\\N}\r\n";
  laterHeading += "[HEADER]\r\n{S=9}{300}Next head{\\N}\r\n[DATA]\r\n{S=9}{300}Row 7{\\N}\r\n";
  // The header's size carries into a footer near the page's foot: whether
  // the foot cuts it, and how far it rises, is the window's measure of its
  // letters to say, for the copy read back too.
  const std::string risingFooter =
      "PAGELENGTH=3000\r\nPAGEWIDTH=8000\r\nSPACING=400\r\n[HEADER]\r\n{S=40}Header @@pag{\\N}\r\n[FOOTER]\r\n"
      "Foot @@pag{\\N}\r\n[DATA]\r\nRow 1{\\N}\r\nRow 2{\\N}\r\n";
  return {
      {"a yellow note where the header fills the page", tallHeader, {{3, kYellowNoteButton}}},
      {"a check mark and a text note above a footer in the header's large letters", risingFooter,
       {{1, kCheckButton}, {1, kTextNoteButton}}},
      {"a check mark and a text note where the header fills the page", tallHeader,
       {{5, kCheckButton}, {1, kTextNoteButton}}},
      {"a check mark on the page a closing page break leaves", closingBreak, {{2, kCheckButton}}},
      {"check marks on group headings on pages of their own and between them", groups,
       {{2, kCheckButton}, {3, kCheckButton}, {4, kCheckButton}}},
      {"marks on a page of nothing but a later heading and around it", laterHeading,
       {{1, kCheckButton}, {2, kYellowNoteButton}, {3, kCheckButton}}},
  };
}

}  // namespace

// A page the header alone fills, a page the report's closing page break
// leaves, a page of nothing but the next part's heading: the save asks
// nothing, and the report read back shows the window's pages with every
// mark where it was.
TEST_F(CanvasWindow, MarksAreSavedOnThePagesTheWindowShowsThemOn) {
  for (const MarkedPages& c : Reports()) {
    SCOPED_TRACE(c.name);
    window.reset();
    engine.reset();
    ::unlink(report.c_str());
    kextest::WriteFile(report, c.text);
    rpg_01& w = Open();
    for (const auto& [page, tool] : c.marks) {
      ASSERT_GE(w.PageCount(), page);
      w.GoToPageNumber(page);
      Tool(tool);
      Click({200, 60});
      if (tool == kYellowNoteButton) QTest::keyClicks(window->commentbox(1)->textocommentbox, "would move");
      if (tool == kTextNoteButton) QTest::keyClicks(window->TextNote(1), "kept");
      window->p1->setFocus();
      QApplication::processEvents();
    }
    const ShownReport shown = WhatIsShown(*engine->Session(), w.Canvas()->Table);
    ASSERT_EQ(shown.Marks.size(), c.marks.size());
    rpg_01& again = SavedAtExitAndOpenedAgain();
    const ShownReport read = WhatIsShown(*engine->Session(), again.Canvas()->Table);
    EXPECT_EQ(read.Pages, shown.Pages);
    EXPECT_EQ(read.Marks, shown.Marks);
    // Each save's pack leaves its rewritten report; saves one after another
    // keep the last at most (the first exit empties the work folder).
    std::set<std::string> rewritten;
    for (const std::string& name : kextest::FolderNames(ctx.folders.WorkFolder))
      if (name.starts_with("KEXTMP")) rewritten.insert(name);
    EXPECT_LE(rewritten.size(), 1u);
  }
}

// Notes typed with blanks at either end, nothing but blanks, several
// lines, the report's delimiters and ";" and "%", letters of other
// alphabets: saved at exit and read back, each note reads as typed, and
// the save asks nothing.
TEST_F(CanvasWindow, NotesKeepTheirBlanksSignsAndLinesThroughASave) {
  const struct {
    bool yellow;
    QString typed;
  } notes[] = {
      {false, "abc "},
      {true, "two words  "},
      {true, QString::fromUtf8("{\u03c4\u03b9\u03bc\u03ae};")},
      {false, " 50% {off}; "},
      {true, "   "},
      {true, "first line \nsecond"},
      {false, QString::fromUtf8("\u65e5\u672c\u8a9e <x>")},
  };
  rpg_01& w = Open();
  std::multiset<std::string> typed;
  int x = 40;
  for (const auto& n : notes) {
    Tool(n.yellow ? kYellowNoteButton : kTextNoteButton);
    Click({x, n.yellow ? 300 : 60});
    x += 120;
    QWidget* box = n.yellow ? static_cast<QWidget*>(window->commentbox(CountKind(kYellowNoteKind))->textocommentbox)
                            : static_cast<QWidget*>(window->TextNote(CountKind(kTextNoteKind)));
    const QStringList lines = n.typed.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i > 0) QTest::keyClick(box, Qt::Key_Return);
      TypeInto(box, lines[i]);
    }
    window->p1->setFocus();
    QApplication::processEvents();
    typed.insert(n.typed.toStdString());
  }
  auto letters = [&] {
    std::multiset<std::string> read;
    for (const AnnotationEntry& e : Used())
      if (e.Kind == kYellowNoteKind || e.Kind == kTextNoteKind)
        read.insert(QString::fromStdU32String(DecodeCodePage(e.Text, CodePageOfCharset(e.Charset)))
                        .replace("\r\n", "\n")
                        .toStdString());
    return read;
  };
  ASSERT_EQ(letters(), typed);
  boxes.shown.clear();
  EXPECT_TRUE(w.ExitViewer());
  EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();
  window.reset();
  engine.reset();
  Open();
  EXPECT_EQ(letters(), typed);
}

// Reports whose delimiters make a line of marks read as something else (a
// bracketed line, a section heading) or cut an escaped sign: a check mark,
// a marker stroke and notes holding those signs, made with the window's
// tools, are saved at exit with nothing asked and come back as shown.
TEST_F(CanvasWindow, MarksAreSavedUnderTheReportsOwnDelimiters) {
  const struct {
    const char* open;
    const char* close;
  } pairs[] = {{"[", "]"}, {"[[", "]]"}, {"<", "B"}, {"<", "%"}, {":", "}"}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(std::string(p.open) + " " + p.close);
    window.reset();
    engine.reset();
    std::string text = std::string("OPEN=") + p.open + "\r\nCLOSE=" + p.close +
                       "\r\nPAGELENGTH=6000\r\nPAGEWIDTH=9000\r\nMAXY=4800\r\nSPACING=240\r\n[HEADER]\r\n[DATA]\r\n";
    for (int i = 1; i <= 30; ++i) text += "Line " + std::to_string(i) + p.open[0] + "\\N" + p.close[0] + "\r\n";
    kextest::WriteFile(report, text);
    rpg_01& w = Open();
    Tool(kCheckButton);
    Click({200, 100});
    Tool(kMarkerButton);
    Stroke({50, 300}, {150, 300});
    Tool(kTextNoteButton);
    Click({60, 250});
    TypeInto(w.TextNote(1), "price;tax {a} 50% %3B");
    Tool(kYellowNoteButton);
    Click({300, 150});
    TypeInto(w.commentbox(1)->textocommentbox, "[b] <c> :d: B%42b");
    w.p1->setFocus();
    QApplication::processEvents();
    const ShownReport shown = WhatIsShown(*engine->Session(), w.Canvas()->Table);
    ASSERT_EQ(shown.Marks.size(), 4u);
    std::set<std::string> texts;
    for (const ShownMark& m : shown.Marks) texts.insert(m.Text);
    ASSERT_TRUE(texts.contains("price;tax {a} 50% %3B") && texts.contains("[b] <c> :d: B%42b"));
    rpg_01& again = SavedAtExitAndOpenedAgain();
    const ShownReport read = WhatIsShown(*engine->Session(), again.Canvas()->Table);
    EXPECT_EQ(read.Pages, shown.Pages);
    EXPECT_EQ(read.Marks, shown.Marks);
  }
}
