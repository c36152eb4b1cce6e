// A page painted onto paper through the Qt surface into a PDF file, read
// back with pdftotext: what the painter draws on paper is real text on the
// page, once, page words and filters included.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPdfWriter>
#include <string>

#include "platform/qt/QtSurface.h"
#include "printinterp/PaperFixture.h"
#include "support/QtEnvironment.h"

using namespace kex;

namespace {

KEX_QT_TEST_ENVIRONMENT(QGuiApplication);

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PaperPdf, APagePrintsItsTextOnceWithPageWords) {
  kextest::TempDir dir;
  const std::string file = dir / "page.pdf";
  {
    QPdfWriter writer(QString::fromStdString(file));
    writer.setResolution(600);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QtSurface sheet(&writer);
    kextest::PaperFixture f;
    f.paper.Begin(sheet);
    f.ctx.Pages.CurrentPage = 3;
    f.ctx.Pages.PageCount = 7;
    f.paper.Font.size = 12;
    const char* lines[] = {"{1440}Invoice No. 2024-17", "{1440;B=Y}Caf\xE9 Kaiser{B=N}",
                           "{1440;BOX=1440,0,4000,300}Page{PAG}of{OFPAG}",
                           "{1440;UPPER=Y}printed on @@day/@@month/@@year"};
    double y = 1440;
    for (const char* line : lines) {
      f.ctx.Layout.CurrentY = y;
      f.Print(line);
      y += 400;
    }
    sheet.EndDoc();
    EXPECT_TRUE(f.boxes.shown.empty());
  }
  const std::string text = kextest::RunCommand("pdftotext -layout '" + file + "' - 2>/dev/null");
  ASSERT_FALSE(text.empty()) << "pdftotext gave nothing for " << file;
  EXPECT_EQ(Count(text, "Invoice No. 2024-17"), 1u) << text;
  EXPECT_EQ(Count(text, "Caf\xC3\xA9 Kaiser"), 1u) << text;  // pdftotext writes UTF-8
  EXPECT_EQ(Count(text, "Page 3 of 7"), 1u) << text;
  EXPECT_EQ(Count(text, "PRINTED ON 5/3/2024"), 1u) << text;
}

}  // namespace
