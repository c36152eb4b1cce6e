// A page printed through the Qt surface into a PDF file, read back with
// pdftotext: what the interpreter prints is real text on the page.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPdfWriter>
#include <cstdio>
#include <string>

#include "platform/qt/QtSurface.h"
#include "printinterp/PrintFixture.h"
#include "support/QtEnvironment.h"
#include "support/TestSupport.h"

using namespace kex;

namespace {

KEX_QT_TEST_ENVIRONMENT(QGuiApplication);

// Returns what pdftotext writes, or an empty string if it cannot be started or gives nothing; the
// test checks for that before it counts.
std::string PdfText(const std::string& file) {
  std::string text;
  FILE* p = ::popen(("pdftotext -layout '" + file + "' - 2>/dev/null").c_str(), "r");
  if (!p) return text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  ::pclose(p);
  return text;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Each line goes through four passes on one sheet, so text printed outside its own layer as well
// would be counted more than once.
TEST(PrintPdf, ALayeredPagePrintsItsTextOnceWithPageWords) {
  kextest::TempDir dir;
  const std::string file = dir / "page.pdf";
  {
    // The inner block ends the life of the printer and the writer before the file is read back.
    QPdfWriter writer(QString::fromStdString(file));
    writer.setResolution(600);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QtSurface printer(&writer);
    kextest::RecordingPrintHooks hooks;
    LayoutState layout;
    PageNumbering pages;
    ReportVariables variables;
    ScriptedMessageBoxes boxes;
    LanguageTable language = kextest::MarkerLanguage();
    FixedClock clock{LocalDateTime{2024, 3, 5, 9, 5, 3, 2}};
    PrintContext ctx(printer, layout, pages, variables, boxes, language, clock, hooks);
    layout.MaxY = 15000;
    pages.CurrentPage = 3;
    pages.PageCount = 7;
    printer.Font.size = 12;
    const char* lines[] = {"{1440}Invoice No. 2024-17",
                           "{1440;B=Y}Caf\xE9 Kaiser{B=N}",
                           "{1440;BOX=1440,0,4000,300}Page{PAG}of{OFPAG}",
                           "{1440;UPPER=Y}printed on @@day/@@month/@@year"};
    // The page carries annotations: four passes on one sheet, each from the
    // state the page began with.
    const PrintLayerState start = TakeLayerState(ctx);
    for (int pass = 1; pass <= 4; ++pass) {
      // The last line switches UPPER on, and the next pass must begin without it, or its first
      // line could come out in capitals.
      RestoreLayerState(ctx, start);
      // Each pass starts again at 1440 so that the layers lie over one another.
      double y = 1440;
      for (const char* line : lines) {
        layout.CurrentY = y;
        layout.CurrentLine = line;
        PrintReportLine(ctx, pass);
        y += 400;
      }
    }
    printer.EndDoc();
    EXPECT_TRUE(boxes.shown.empty());
  }
  const std::string text = PdfText(file);
  ASSERT_FALSE(text.empty()) << "pdftotext gave nothing for " << file;
  EXPECT_EQ(Count(text, "Invoice No. 2024-17"), 1u) << text;
  EXPECT_EQ(Count(text, "Caf\xC3\xA9 Kaiser"), 1u) << text;  // pdftotext writes UTF-8
  // The spaces around the numbers come from PAG and OFPAG, not from the line.
  EXPECT_EQ(Count(text, "Page 3 of 7"), 1u) << text;
  // The clock gives 5, 3 and 2024 for the @@ parts, and UPPER=Y raises the words.
  EXPECT_EQ(Count(text, "PRINTED ON 5/3/2024"), 1u) << text;
}

}  // namespace
