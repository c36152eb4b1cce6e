// What the window's prints, exports and saves leave on the disk: the one
// file the user named, whole or not at all.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <set>

#include "output/dialogs/XLSFormat.h"
#include "OutputWiringFixture.h"

using namespace kex;
using kextest::OnNextModal;
using kextest::OutputWiring;

namespace {

// The text of each page of a PDF, read by pdftotext, blanks around it gone.
std::vector<std::string> PageTexts(const std::string& pdf) {
  const std::string text = kextest::RunCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null");
  std::vector<std::string> pages;
  for (size_t from = 0, ff; (ff = text.find('\f', from)) != std::string::npos; from = ff + 1) {
    std::string page = text.substr(from, ff - from);
    page.erase(0, page.find_first_not_of(" \n"));
    page.erase(page.find_last_not_of(" \n") + 1);
    pages.push_back(page);
  }
  return pages;
}

// `pages` pages of `rows` lines of two cells each.
std::string LongReport(int pages, int rows) {
  const std::string maxY = std::to_string(rows * 300);
  std::string text = "REPORT_TITLE=Long\r\nPAGELENGTH=" + std::to_string(rows * 300 + 1000) +
                     "\r\nPAGEWIDTH=12000\r\nMAXY=" + maxY + "\r\n[HEADER]\r\n[DATA]\r\n";
  for (int page = 1; page <= pages; ++page)
    for (int row = 1; row <= rows; ++row)
      text += "{1}Page " + std::to_string(page) + " row " + std::to_string(row) + "{3000}" + std::to_string(row) +
              ".50" + (row == rows && page < pages ? "{\\NP}" : "{\\N}") + "\r\n";
  return text;
}

}  // namespace

// The print dialog's PDF file with copies: they all go into the one file
// named, in the order a printer gets them; a file named as a second copy
// once was stays as it was.
TEST_F(OutputWiring, CopiesPrintedIntoAPdfFileGoIntoTheOneFileNamed) {
  rpg_01& w = Open();
  const std::string pdf = dir / "out.pdf";
  kextest::WriteFile(dir / "out-2.pdf", "unrelated");
  std::set<std::string> names = kextest::FolderNames(dir.path());
  for (bool collate : {false, true}) {
    SCOPED_TRACE(collate ? "collated" : "not collated");
    // The second time over the file the first one wrote.
    boxes.shown.clear();
    if (collate) boxes.answers.push_back(BoxAnswer::Yes);
    OnNextModal<printersetup>([&](printersetup* d) {
      d->Combo1->setEditText(kPrintToPdfEntry);
      d->Check1->click();  // a page list
      d->pagefrom->setText("2-3");
      d->Text1->setText("2");
      d->Check3->setChecked(collate);
      OnNextModal<QFileDialog>([&](QFileDialog* f) {
        f->selectFile(PathToQt(pdf));
        static_cast<QDialog*>(f)->accept();
      });
      d->imprimir->click();
    });
    w.Toolbar1Button(kextest::kPrintSetupButton).Action->trigger();
    EXPECT_EQ(BoxTexts(), collate ? std::vector<std::string>{pdf + " " + ctx.language(165)} : std::vector<std::string>{});
    EXPECT_EQ(ToCp1252(w.StatusText()), ctx.language(441) + " " + pdf);
    const std::vector<std::string> second{"Second page", "Second page", "Third page", "Third page"};
    const std::vector<std::string> collated{"Second page", "Third page", "Second page", "Third page"};
    EXPECT_EQ(PageTexts(pdf), collate ? collated : second);
    EXPECT_EQ(kextest::ReadFile(dir / "out-2.pdf"), "unrelated");
    names.insert("out.pdf");
    EXPECT_EQ(kextest::FolderNames(dir.path()), names);
  }
}

// A workbook the library wrote only in part (its rows went into a work
// file that could not grow) is read back and refused: the user's file
// stays, and the window says it was not written, and why.
TEST_F(OutputWiring, AWorkbookCutShortLeavesTheFileAsItWasAndSaysSo) {
  kextest::WriteFile(report, LongReport(10, 300));
  rpg_01& w = Window();
  w.LoadReport(report);
  ASSERT_GT(engine->PageCount(), 0);
  const std::string book = dir / "t.xlsx";
  kextest::WriteFile(book, "precious");
  boxes.answers.push_back(BoxAnswer::Yes);  // replace it
  AnswerSaveDialog(book, 2);
  OnNextModal<XLSFormat>([](XLSFormat* d) {
    d->Check2->setChecked(false);  // no spreadsheet program opened afterwards
    kextest::FileSizeLimit limit(100 << 10);
    d->Command1->click();
  });
  w.MenuEntry("menu_export")->trigger();
  EXPECT_EQ(kextest::ReadFile(book), "precious");
  EXPECT_EQ(ToCp1252(w.StatusText()), ctx.language(158) + " " + book);
  ASSERT_EQ(boxes.shown.size(), 2u) << BoxTexts().back();
  EXPECT_NE(boxes.shown[1].text.find(book + ": read back, the workbook is damaged"), std::string::npos)
      << boxes.shown[1].text;
  EXPECT_NE(boxes.shown[1].text.find("it was left as it is"), std::string::npos) << boxes.shown[1].text;
}
