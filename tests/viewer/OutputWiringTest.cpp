// The main window's print, export, save, mail and small dialogs, driven
// through its own buttons and menu entries over the real report engine.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "commands/CommandFixture.h"
#include "output/dialogs/DialogSupport.h"
#include "output/dialogs/PrinterCatalog.h"
#include "output/dialogs/ShowColors.h"
#include "output/dialogs/history.h"
#include "output/dialogs/openurlfrm.h"
#include "output/dialogs/printersetup.h"
#include "outputdialogs/DialogTestSupport.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "platform/qt/Encoding.h"
#include "platform/qt/QtDesktop.h"
#include "support/GoldenImage.h"
#include "support/UsersFile.h"
#include "viewer/DocumentEngine.h"
#include "viewer/OutputActions.h"
#include "viewer/PagePicture.h"
#include "viewer/ViewerContext.h"
#include "viewer/rpg_01.h"
#include "ViewerTestSupport.h"
#include "OutputWiringFixture.h"

using namespace kex;
using kextest::OnNextModal;

namespace {

using kextest::kColoursButton;
using kextest::kCsvButton;
using kextest::kMailButton;
using kextest::kPdfButton;
using kextest::kPrintButton;
using kextest::kPrintSetupButton;
using kextest::kSaveButton;
using kextest::kSpreadsheetButton;
using kextest::OutputWiring;
using kextest::SalesReport;

}  // namespace

TEST_F(OutputWiring, PrintSetupHandsTheDialogsChoiceToThePrintProgram) {
  UseProgramFolder();
  const std::string log = programs / "print.log";
  kextest::WriteLoggingProgram(programs / "kexprint", log);
  rpg_01& w = Open();

  OnNextModal<printersetup>([](printersetup* d) {
    d->Combo1->setEditText("Office Laser");
    d->Check1->click();  // not the whole document: a page list
    d->pagefrom->setText("2-3");
    d->impares->setChecked(false);
    d->Text1->setText("3");
    d->Text2->setText("120");
    d->Check3->setChecked(true);
    d->Check2->setChecked(false);  // no marks
    d->imprimir->click();
  });
  w.Toolbar1Button(kPrintSetupButton).Action->trigger();
  const std::string first = "[#EXPERTMODE|" + ctx.CurrentReportFile + "|Office Laser|2-3|3|1|1|0||120|" +
                            dir.path() + "/|0|0]";
  EXPECT_NE(kextest::AwaitLog(log).find(first), std::string::npos) << kextest::ReadFile(log);
  EXPECT_EQ(ctx.flags.ActivateGuard, 0);

  // Cancelled: nothing is printed. The printer chosen before is offered
  // again, and a section prints alone.
  OnNextModal<printersetup>([](printersetup* d) { d->salir->click(); });
  w.RunViewerCommand("ZULCMDPRINTSETUP");
  std::string offered;
  OnNextModal<printersetup>([&offered](printersetup* d) {
    offered = ToCp1252(d->Combo1->currentText());
    d->Check1->click();
    d->Option2->click();
    d->Combosection->setCurrentIndex(d->Combosection->findText("South"));
    d->imprimir->click();
  });
  w.RunViewerCommand("ZULCMDPRINTSETUP");
  EXPECT_EQ(offered, "Office Laser");
  const std::string text = kextest::AwaitLog(log, 2);
  const size_t second = text.find("argc=", text.find("argc=") + 1);
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_EQ(text.find("argc=", second + 1), std::string::npos) << text;
  EXPECT_NE(text.find("|Office Laser|1-3|1|1|1|1|South|120|" + dir.path() + "/|1|0]", second),
            std::string::npos)
      << text;
  EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();
}

// A print asks for no more copies than a print makes (the dialog's field
// and the report's own COPIES alike), and the print program is told the
// report the user opened, which it names when it cannot print, never the
// work copy it is handed.
TEST_F(OutputWiring, APrintAsksNoMoreCopiesThanAPrintMakesAndNamesTheReport) {
  UseProgramFolder();
  const std::string log = programs / "print.log";
  kextest::WriteFile(programs / "kexprint", "#!/bin/sh\nprintf 'argc=%s\\n[%s]\\n[%s]\\n' \"$#\" \"$KEX_PRINT_REPORT\" \"$1\" >> '" +
                                                log + "'\n");
  ::chmod((programs / "kexprint").c_str(), 0755);
  rpg_01& w = Open();
  bool keptOpen = false;
  OnNextModal<printersetup>([&keptOpen](printersetup* d) {
    d->Combo1->setEditText("Office Laser");
    d->Text1->setText("1000");
    d->imprimir->click();
    keptOpen = d->isVisible();
    d->Text1->setText("999");
    d->imprimir->click();
  });
  w.Toolbar1Button(kPrintSetupButton).Action->trigger();
  EXPECT_TRUE(keptOpen);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, ctx.language(132));
  EXPECT_NE(ctx.language(132).find(" 1 to 999 "), std::string::npos) << ctx.language(132);
  const std::string printed = kextest::AwaitLog(log);
  EXPECT_NE(printed.find("argc=1\n[" + report + "]\n[#EXPERTMODE|" + ctx.CurrentReportFile + "|Office Laser|1-3|999|"),
            std::string::npos)
      << printed;

  // The report's own COPIES, beyond the bound: the quick print says so and
  // starts nothing.
  window.reset();
  engine.reset();
  ::unlink(log.c_str());
  boxes.shown.clear();
  rpg_01& many = Open("COPIES=1000\r\n");
  many.Toolbar1Button(kPrintButton).Action->trigger();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, ctx.language(132) + "\n" + report + ": COPIES=1000");
  EXPECT_FALSE(kextest::Exists(log));
}

TEST_F(OutputWiring, TheExportDialogWritesDelimitedText) {
  ctx.files.settings.CsvDelimiter = ";";
  rpg_01& w = Open();
  w.StatusPanel1->setText("Ready");
  const std::string target = dir / "sales.csv";
  AnswerSaveDialog(target, 3);
  w.Toolbar1Button(kCsvButton).Action->trigger();
  const std::string csv = kextest::ReadFile(target);
  EXPECT_NE(csv.find("\"Name\";\"Amount\""), std::string::npos) << csv;
  EXPECT_EQ(csv.find("North"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\"Widget\";"), std::string::npos) << csv;
  EXPECT_EQ(ToCp1252(w.StatusText()), ctx.language(441) + " " + target);
  EXPECT_TRUE(w.Progressbar1->isHidden());
  EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();

  // The menu entry asks the same; an existing file is replaced only on Yes.
  boxes.answers.push_back(BoxAnswer::No);
  AnswerSaveDialog(target, 3);
  kextest::WriteFile(target, "keep");
  w.MenuEntry("menu_export")->trigger();
  EXPECT_EQ(kextest::ReadFile(target), "keep");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_NE(boxes.shown[0].text.find(ctx.language(165)), std::string::npos);
}

// A refused export says so where the last one said it was written.
TEST_F(OutputWiring, ARefusedExportLeavesNoEarlierSuccessInTheStatusBar) {
  rpg_01& w = Open();
  const std::string target = dir / "sales.csv";
  AnswerSaveDialog(target, 3);
  w.Toolbar1Button(kCsvButton).Action->trigger();
  ASSERT_EQ(ToCp1252(w.StatusText()), ctx.language(441) + " " + target);
  const std::string onReport = dir / "report.csv";
  ASSERT_EQ(::symlink("sales.kex", onReport.c_str()), 0);
  AnswerSaveDialog(onReport, 3);
  w.Toolbar1Button(kCsvButton).Action->trigger();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(ToCp1252(w.StatusText()), ctx.language(158) + " " + onReport);
}

TEST_F(OutputWiring, TheDelimitedTextButtonOpensTheExportDialogOnDelimitedText) {
  rpg_01& w = Open();
  QString filter;
  std::string offered;
  auto answer = [&](const std::string& name) {
    OnNextModal<QFileDialog>([&, name](QFileDialog* d) {
      filter = d->selectedNameFilter();
      offered = PathFromQt(d->selectedFiles().value(0));
      if (name.empty()) return d->reject();
      d->selectFile(PathToQt(name));
      static_cast<QDialog*>(d)->accept();
    });
  };
  answer(dir / "bare");
  w.Toolbar1Button(kCsvButton).Action->trigger();
  EXPECT_TRUE(filter.contains("*.csv")) << filter.toStdString();
  EXPECT_EQ(offered, dir / "sales.csv");
  EXPECT_NE(kextest::ReadFile(dir / "bare.csv").find("\"Widget\""), std::string::npos);
  // The menu entry opens on the first kind, as before.
  answer("");
  w.MenuEntry("menu_export")->trigger();
  EXPECT_TRUE(filter.contains("*.xls")) << filter.toStdString();
  EXPECT_EQ(offered, dir / "sales.xls");
  EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();
}

TEST_F(OutputWiring, SaveAsWritesTheKindItsFilterNames) {
  rpg_01& w = Open();
  // The filter chooses the kind; its extension goes only to a name that
  // has none.
  struct Case {
    int filter;
    const char* name;
    const char* written;
    const char* begins;  // "" when only a file unlike the report is expected
  } cases[] = {
      {1, "packed.kex", "packed.kex", ""},
      {2, "copy.kex", "copy.kex", "REPORT_TITLE=Sales\r\n"},
      {3, "page.kex", "page.kex", "BM"},
      {1, "t.txt", "t.txt", ""},
      {3, "t.xls", "t.xls", "BM"},
      {1, "bare", "bare.kex", ""},
      {3, "picture", "picture.bmp", "BM"},
      {2, "q1.final", "q1.final", "REPORT_TITLE=Sales\r\n"},
  };
  for (const Case& c : cases) {
    const std::string target = dir / c.written;
    AnswerSaveDialog(dir / c.name, c.filter);
    w.Toolbar1Button(kSaveButton).Action->trigger();
    const std::string written = kextest::ReadFile(target);
    ASSERT_FALSE(written.empty()) << c.name;
    EXPECT_EQ(written.rfind(c.begins, 0), 0u) << c.name;
    EXPECT_NE(written, kextest::ReadFile(report)) << c.name;
    EXPECT_FALSE(kextest::Exists(target + ".kex")) << c.name;
    EXPECT_FALSE(kextest::Exists(target + ".bmp")) << c.name;
  }
  // The plain copy keeps the report, but is not deleted after viewing.
  EXPECT_NE(kextest::ReadFile(dir / "copy.kex").find("\r\n#delete_after=N\r\n[HEADER]\r\n"), std::string::npos);
  EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();
  EXPECT_EQ(ToCp1252(w.windowTitle()), "Sales");

  // A cancelled dialog writes nothing.
  OnNextModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
  w.MenuEntry("menu_savereportas")->trigger();
  EXPECT_TRUE(boxes.shown.empty());
}

// A refused Save As says so where the last one said it was written, for
// a name refused before anything is written and for a pack that fails.
TEST_F(OutputWiring, ARefusedSaveAsLeavesNoEarlierSuccessInTheStatusBar) {
  rpg_01& w = Open();
  const std::string saved = dir / "saved.kex";
  AnswerSaveDialog(saved, 1);
  w.MenuEntry("menu_savereportas")->trigger();
  ASSERT_EQ(ToCp1252(w.StatusText()), ctx.language(441) + " " + saved);
  const struct {
    const char* name;
    std::string target;
  } cases[] = {{"the report itself", report}, {"a folder that is not there", dir / "gone/saved.kex"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.shown.clear();
    AnswerSaveDialog(c.target, 1);
    w.MenuEntry("menu_savereportas")->trigger();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(ToCp1252(w.StatusText()), ctx.language(158) + " " + c.target);
    // An earlier success shows again only after a save that succeeds.
    AnswerSaveDialog(saved, 1);
    boxes.answers = {BoxAnswer::Yes};
    w.MenuEntry("menu_savereportas")->trigger();
    EXPECT_EQ(ToCp1252(w.StatusText()), ctx.language(441) + " " + saved);
  }
}

TEST_F(OutputWiring, ThePagePictureReplacesAFileAsItWasAndLeavesAReadOnlyOne) {
  rpg_01& w = Open();
  ::mkdir((dir / "elsewhere").c_str(), 0755);
  const std::string real = dir / "elsewhere/real.bmp", link = dir / "linked.bmp", locked = dir / "locked.bmp";
  kextest::UsersFile(real, 0640, 1234, 5678);
  kextest::UsersFile(locked, 0444, 1234, 5678);
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);

  boxes.answers = {BoxAnswer::Yes};
  AnswerSaveDialog(link, 3);
  w.Toolbar1Button(kSaveButton).Action->trigger();
  EXPECT_TRUE(S_ISLNK(kextest::Lstat(link).st_mode));
  EXPECT_TRUE(kextest::ReadFile(real).starts_with("BM"));
  kextest::ExpectKept(real, 0640, 1234, 5678);
  EXPECT_EQ(kextest::FolderNames(dir / "elsewhere"), std::set<std::string>{"real.bmp"});

  boxes.answers = {BoxAnswer::Yes};
  AnswerSaveDialog(locked, 3);
  w.Toolbar1Button(kSaveButton).Action->trigger();
  EXPECT_TRUE(kextest::ReadFile(locked) == "old");
  kextest::ExpectKept(locked, 0444, 1234, 5678);
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_NE(boxes.shown.back().text.find(locked + ": the file is read-only"), std::string::npos)
      << boxes.shown.back().text;
}

// With no printer to print on, the quick print says so in the window's own
// box and offers a PDF file instead; the print program writes it and the
// status bar says where it went.
TEST_F(OutputWiring, QuickPrintWithoutAPrinterOffersAPdfFile) {
  QtMessageBoxes windowBoxes;
  engine = std::make_unique<DocumentEngine>(ctx, windowBoxes, busy, clock);
  window = std::make_unique<rpg_01>(ctx, *engine, windowBoxes, busy);
  window->resize(1000, 700);
  FixedPrinterCatalog none{{}, ""};
  window->Output().Printers = &none;
  windowBoxes.SetParent(window.get());
  rpg_01& w = Open();
  w.StatusPanel1->setText("Ready");
  const std::string pdf = dir / "quick.pdf";
  for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
    std::string said;
    OnNextModal<QMessageBox>([&said, answer](QMessageBox* box) {
      said = ToCp1252(box->text());
      EXPECT_NE(box->button(QMessageBox::Yes), nullptr);
      box->button(answer)->click();
    });
    std::string offered;
    if (answer == QMessageBox::Yes) {
      OnNextModal<QFileDialog>([&offered](QFileDialog* d) {
        offered = PathFromQt(d->selectedFiles().value(0));
        d->selectFile("quick");
        static_cast<QDialog*>(d)->accept();
      });
    }
    w.Toolbar1Button(17).Action->trigger();
    EXPECT_EQ(said, ctx.language(442));
    if (answer == QMessageBox::No) {
      EXPECT_FALSE(kextest::Exists(pdf));
      EXPECT_EQ(ToCp1252(w.StatusText()), "Ready");
      continue;
    }
    EXPECT_EQ(offered, dir / "sales.pdf");
    EXPECT_EQ(kextest::ReadFile(pdf).rfind("%PDF-", 0), 0u);
    EXPECT_EQ(ToCp1252(w.StatusText()), ctx.language(441) + " " + pdf);
  }
  EXPECT_EQ(engine->PageCount(), 3);
}

// A print into a PDF file says in the window what it writes and how many
// pages so far, with the progress bar, and then where the file went or why
// it did not, as an export does.
TEST_F(OutputWiring, APrintIntoAPdfFileShowsHowFarItIsAndHowItEnded) {
  std::string many;
  for (int page = 1; page <= 40; ++page) many += "{1}Page " + std::to_string(page) + "{\\NP}\r\n";
  kextest::WriteFile(report, "REPORT_TITLE=Many\r\nPAGELENGTH=3000\r\nPAGEWIDTH=12000\r\nMAXY=2500\r\n"
                             "[HEADER]\r\n[DATA]\r\n" + many);
  rpg_01& w = Window();
  w.LoadReport(report);
  ASSERT_EQ(engine->PageCount(), 40);
  const std::string printing = ctx.language(488) + " ";
  struct Sample {
    std::string status;
    bool barShown;
    int value;
  };
  std::vector<Sample> seen;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    seen.push_back({ToCp1252(w.StatusText()), w.Progressbar1->isVisible(), w.Progressbar1->value()});
  });
  w.show();
  const struct {
    std::string pdf;
    bool written;
  } cases[] = {{dir / "paper.pdf", true}, {dir / "missing/paper.pdf", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pdf);
    seen.clear();
    boxes.shown.clear();
    watch.start(0);
    if (c.written) {
      PrintIntoPdf(w, c.pdf);
    } else {
      // No dialog takes a folder that is not there: the print string names it.
      w.PrintIntoPdf("#EXPERTMODE|" + ctx.CurrentReportFile + "||1-40|1|0|1|1||100|" + dir.path() + "/|1|0|" + c.pdf,
                     ctx.CurrentReportFile, c.pdf);
    }
    watch.stop();
    // Whatever moment it was seen at, it said what it printed and its bar moved on.
    int last = 0;
    for (const Sample& s : seen) {
      if (s.status.rfind(printing, 0) != 0) continue;
      EXPECT_EQ(s.status.substr(0, printing.size() + c.pdf.size()), printing + c.pdf);
      EXPECT_TRUE(s.barShown);
      EXPECT_GE(s.value, last);
      last = s.value;
    }
    EXPECT_FALSE(w.Progressbar1->isVisible());
    if (c.written) {
      EXPECT_EQ(ToCp1252(w.StatusText()), ctx.language(441) + " " + c.pdf);
      EXPECT_EQ(kextest::ReadFile(c.pdf).rfind("%PDF-", 0), 0u);
      EXPECT_TRUE(boxes.shown.empty());
    } else {
      EXPECT_EQ(ToCp1252(w.StatusText()), ctx.language(158) + " " + c.pdf);
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_NE(boxes.shown[0].text.find(c.pdf + ": No such file or directory"), std::string::npos)
          << boxes.shown[0].text;
    }
  }
  EXPECT_EQ(kextest::RunCommand("ls -A '" + ctx.folders.WorkFolder + "' | grep print-progress"), "");
}

// The window's save and export dialogs never write over the report shown.
TEST_F(OutputWiring, TheWindowsDialogsLeaveTheReportAsItWas) {
  UseProgramFolder();
  kextest::WriteLoggingProgram(programs / "kex2pdf", programs / "pdf.log");
  rpg_01& w = Open();
  ASSERT_EQ(::symlink("sales.kex", (dir / "sales.csv").c_str()), 0);
  ASSERT_EQ(::link(report.c_str(), (dir / "hard.pdf").c_str()), 0);
  const size_t before = kextest::FileHash(report);
  struct Case {
    QAction* action;
    std::string target;
    int filter;
  } cases[] = {{w.Toolbar1Button(kSaveButton).Action, report, 2},
               {w.Toolbar1Button(kSaveButton).Action, dir / "./sales.kex", 1},
               {w.MenuEntry("menu_export"), dir / "sales.csv", 3},
               {w.Toolbar1Button(kPdfButton).Action, dir / "hard.pdf", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    boxes.shown.clear();
    AnswerSaveDialog(c.target, c.filter);
    c.action->trigger();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find("it was left as it is"), std::string::npos) << boxes.shown[0].text;
    EXPECT_EQ(kextest::FileHash(report), before);
  }
  EXPECT_FALSE(kextest::Exists(programs / "pdf.log"));
}

// Nor over the files the report reads beside its lines, its conversion
// table and its picture, under another name: the export through the real
// kex2pdf, the delimited export and the print into a PDF file refuse them.
TEST_F(OutputWiring, TheWindowsOutputsLeaveTheTableAndThePictureAsTheyWere) {
  const std::string table = dir / "accents.cnv", picture = dir / "logo.png";
  kextest::WriteFile(table, "233=218\r\n");
  QImage red(60, 40, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  ASSERT_TRUE(red.save(QString::fromStdString(picture)));
  report = dir / "cafe.kex";
  kextest::WriteFile(report, "CONVERSION=" + table +
                                 "\r\nREPORT_TITLE=Cafe\r\n[HEADER]\r\n[DATA]\r\n"
                                 "{PIC=logo.png,600,600,1500,1000}Caf\x82{\\N}\r\n");
  ASSERT_EQ(::symlink("accents.cnv", (dir / "table.pdf").c_str()), 0);
  ASSERT_EQ(::symlink("accents.cnv", (dir / "table.csv").c_str()), 0);
  ASSERT_EQ(::link(picture.c_str(), (dir / "logo.pdf").c_str()), 0);
  const size_t tableHash = kextest::FileHash(table), pictureHash = kextest::FileHash(picture);
  rpg_01& w = Window();
  w.LoadReport(report);
  ASSERT_EQ(engine->PageCount(), 1) << (boxes.shown.empty() ? "" : boxes.shown.back().text);
  struct Case {
    const char* how;
    std::string target;
  } const cases[] = {{"export", dir / "table.pdf"}, {"export", dir / "logo.pdf"}, {"delimited", dir / "table.csv"},
                     {"print", dir / "table.pdf"},  {"print", dir / "logo.pdf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " " + c.target);
    boxes.shown.clear();
    if (std::string(c.how) == "print") {
      // The dialog stays open when its file is refused: closed as a user would.
      OnNextModal<printersetup>([target = c.target](printersetup* d) {
        d->Combo1->setEditText(kPrintToPdfEntry);
        OnNextModal<QFileDialog>([target](QFileDialog* f) {
          f->selectFile(PathToQt(target));
          static_cast<QDialog*>(f)->accept();
        });
        d->imprimir->click();
        if (d->isVisible()) d->salir->click();
      });
      w.Toolbar1Button(kPrintSetupButton).Action->trigger();
    } else if (std::string(c.how) == "export") {
      AnswerSaveDialog(c.target, 1);
      w.Toolbar1Button(kPdfButton).Action->trigger();
    } else {
      AnswerSaveDialog(c.target, 3);
      w.MenuEntry("menu_export")->trigger();
    }
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find("it was left as it is"), std::string::npos) << boxes.shown[0].text;
    EXPECT_EQ(kextest::FileHash(table), tableHash);
    EXPECT_EQ(kextest::FileHash(picture), pictureHash);
  }
}

TEST_F(OutputWiring, AReportThatForbidsItRefusesEvenWhenItsButtonIsReached) {
  struct Case {
    const char* setting;
    std::vector<int> buttons;
    const char* menu;
    int refusal;
  } cases[] = {
      {"EXPORT_ALLOWED=N\r\n", {kCsvButton, kPdfButton, kSpreadsheetButton}, "menu_export", 155},
      {"SAVE_ALLOWED=N\r\n", {kSaveButton}, "menu_savereportas", 162},
      {"SEND_ALLOWED=N\r\n", {kMailButton}, "menu_send", 490},
  };
  UseProgramFolder();
  kextest::WriteLoggingProgram(programs / "kex2pdf", programs / "pdf.log");
  for (const Case& c : cases) {
    rpg_01& w = Open(c.setting);
    boxes.shown.clear();
    kextest::NoModalExpected noDialog;
    std::vector<QAction*> actions;
    for (int p : c.buttons) actions.push_back(w.Toolbar1Button(p).Action);
    actions.push_back(w.MenuEntry(c.menu));
    for (QAction* a : actions) {
      EXPECT_FALSE(a->isEnabled()) << c.setting << a->objectName().toStdString();
      a->setEnabled(true);
      a->trigger();
    }
    EXPECT_EQ(noDialog.Shown(), 0) << c.setting;
    ASSERT_EQ(boxes.shown.size(), actions.size()) << c.setting;
    for (const auto& box : boxes.shown) EXPECT_EQ(box.text, ctx.language(c.refusal)) << c.setting;
  }
  EXPECT_FALSE(kextest::Exists(programs / "pdf.log"));
}

TEST_F(OutputWiring, ThePdfButtonShowsWhenTheConverterIsThere) {
  UseProgramFolder();
  EXPECT_FALSE(Open().Toolbar1Button(kPdfButton).Action->isVisible());
  window.reset();
  kextest::WriteLoggingProgram(programs / "kex2pdf", programs / "pdf.log");
  EXPECT_TRUE(Open().Toolbar1Button(kPdfButton).Action->isVisible());
}

TEST_F(OutputWiring, TheMailButtonsSendToTheReportsRecipientsInTheFormLastChosen) {
  UseProgramFolder();
  const std::string log = programs / "mail.log";
  kextest::WriteLoggingProgram(programs / "mailer", log);
  kextest::WriteFile(programs / "kex2pdf", "#!/bin/sh\nprintf '%%PDF-1.4\\n' > \"$2\"\n");
  ::chmod((programs / "kex2pdf").c_str(), 0755);
  rpg_01& w = Open("MAILTO=ann@example.com,bob@example.com\r\n");
  w.Output().MailProgram = programs / "mailer";
  const ToolbarSlot& mail = w.Toolbar1Button(kMailButton);

  // The file attached to the last mail handed over.
  int sent = 0;
  auto attached = [&] {
    const std::string text = kextest::AwaitLog(log, ++sent);
    const size_t start = text.rfind("argc=");
    const size_t attach = text.find("[--attach]\n[", start);
    if (start == std::string::npos || attach == std::string::npos) return "(none in) " + text;
    const size_t from = attach + 12;
    return text.substr(from, text.find("]\n", from) - from);
  };

  mail.Action->trigger();
  const std::string pack = ctx.folders.WorkFolder + "/Sales.kex";
  EXPECT_EQ(attached(), pack);
  const std::string text = kextest::ReadFile(log);
  EXPECT_NE(text.find("[--subject]\n[Sales]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[ann@example.com]\n[bob@example.com]\n"), std::string::npos) << text;
  EXPECT_TRUE(kextest::Exists(pack));

  // The PDF entry makes the button send PDFs too, until the pack entry.
  const std::string pdf = ctx.folders.WorkFolder + "/Sales.pdf";
  mail.Entry(2)->trigger();
  EXPECT_EQ(attached(), pdf);
  EXPECT_EQ(kextest::ReadFile(pdf).rfind("%PDF", 0), 0u);
  mail.Action->trigger();
  EXPECT_EQ(attached(), pdf);
  mail.Entry(1)->trigger();
  EXPECT_EQ(attached(), pack);
  w.MenuEntry("menu_send")->trigger();
  EXPECT_EQ(attached(), pack);
  EXPECT_FALSE(w.Output().State().MailInProgress);
  EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();
}

// A report whose settings name a conversion table leaves the window
// converted once, whichever way it goes: exported to PDF and printed into a
// PDF (kex2pdf and kexprint given the copy the window shows), saved as a copy
// or a pack and opened again, or that pack printed.
TEST_F(OutputWiring, AConvertedReportIsConvertedOnceOnEveryWayOut) {
  // A second pass of the table turns each accented letter into another.
  const std::string table = dir / "accents.cnv";
  kextest::WriteFile(table, "233=218\r\n130=233\r\n");
  report = dir / "cafe.kex";
  kextest::WriteFile(report, "CONVERSION=" + table +
                                 "\r\nREPORT_TITLE=Cafe\r\n[HEADER]\r\n[DATA]\r\nCaf\x82 cr\x82me{\\N}\r\n");
  const std::string shown = "Caf\xe9 cr\xe9me";
  const std::string printed = "Caf\xc3\xa9 cr\xc3\xa9me";  // pdftotext writes UTF-8
  auto pdfText = [](const std::string& pdf) {
    std::string out;
    if (FILE* pipe = ::popen(("pdftotext '" + pdf + "' - 2>/dev/null").c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
      ::pclose(pipe);
    }
    return out;
  };
  rpg_01& w = Window();
  w.LoadReport(report);
  ASSERT_NE(kextest::ReadFile(ctx.CurrentReportFile).find(shown), std::string::npos);

  const std::string exported = dir / "exported.pdf";
  AnswerSaveDialog(exported);
  w.Toolbar1Button(kPdfButton).Action->trigger();
  EXPECT_NE(pdfText(exported).find(printed), std::string::npos) << pdfText(exported);

  const std::string paper = dir / "paper.pdf";
  PrintIntoPdf(w, paper);
  // The print program writes it on its own, however long the machine makes it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kextest::kHangSeconds);
  while (pdfText(paper).empty() && std::chrono::steady_clock::now() < until) QTest::qWait(20);
  EXPECT_NE(pdfText(paper).find(printed), std::string::npos) << pdfText(paper);

  struct Saved {
    int filter;
    const char* name;
  } saved[] = {{1, "packed.kex"}, {2, "copy.kex"}};
  // A pack opens through the work folder's Temp, as the viewer makes it.
  CreateWorkFolders(ctx.folders, FolderOwner::Viewer, nullptr);
  for (const Saved& c : saved) {
    const std::string target = dir / c.name;
    AnswerSaveDialog(target, c.filter);
    w.Toolbar1Button(kSaveButton).Action->trigger();
    const std::string before = ctx.CurrentReportFile;
    w.LoadReport(target);
    EXPECT_NE(ctx.CurrentReportFile, before) << c.name;
    EXPECT_NE(kextest::ReadFile(ctx.CurrentReportFile).find(shown), std::string::npos) << c.name;
    w.LoadReport(report);
  }
  const std::string packPdf = dir / "pack.pdf";
  ASSERT_EQ(std::system(("'" + std::string(KEX_PROGRAM_DIR) + "/kex2pdf' '" + dir / "packed.kex" + "' '" + packPdf +
                         "' 2>/dev/null")
                            .c_str()),
            0);
  EXPECT_NE(pdfText(packPdf).find(printed), std::string::npos) << pdfText(packPdf);
  EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();
}

namespace {
// The red pixels of the first page of `pdf`, once the program writing it
// has put it there (the programs run on their own).
int RedPixelsOfPdf(const std::string& pdf) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kextest::kHangSeconds);
  while (!kextest::Exists(pdf) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return kextest::RedPixels(kextest::PdfFirstPage(pdf));
}
}  // namespace

// A pack saved from the window carries its picture to the page and to
// every output once the folder it came from has lost it: the PDF export,
// the print into a PDF file by kexprint and the mail as PDF, through the
// real programs; a pack made from the pack again still holds it, and the
// sound it names.
TEST_F(OutputWiring, APacksPictureReachesThePageAndEveryOutput) {
  QImage red(60, 40, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  ASSERT_TRUE(red.save(QString::fromStdString(dir / "logo.png")));
  const std::string ring = std::string("RIFF\x04\0\0\0WAVE", 12);
  kextest::WriteFile(dir / "ring.wav", ring);
  const std::string pictures = dir / "pictures.kex";
  kextest::WriteFile(pictures, "REPORT_TITLE=Pictures\r\nPAGELENGTH=3000\r\nPAGEWIDTH=6000\r\nMAXY=2500\r\n"
                               "[HEADER]\r\n[DATA]\r\n{PIC=logo.png,600,600,1500,1000}x{SND=ring.wav}{\\N}\r\n");
  constexpr int kDrawn = 6000;  // 1500 x 1000 twips: some 100 x 66 pixels at 100 per cent
  ASSERT_TRUE(CreateWorkFolders(ctx.folders, FolderOwner::Viewer, nullptr));  // as start-up makes them
  rpg_01& w = Window();
  w.LoadReport(pictures);
  EXPECT_GT(kextest::RedPixels(w.p1->Image()), kDrawn);
  AnswerSaveDialog(dir / "packed.kex", 1);
  w.Toolbar1Button(kSaveButton).Action->trigger();
  ASSERT_EQ(::unlink((dir / "logo.png").c_str()), 0);
  ASSERT_EQ(::unlink((dir / "ring.wav").c_str()), 0);

  w.LoadReport(dir / "packed.kex");
  ASSERT_EQ(engine->ReportAddress(), dir / "packed.kex") << BoxTexts().front();
  EXPECT_GT(kextest::RedPixels(w.p1->Image()), kDrawn);

  AnswerSaveDialog(dir / "export.pdf", 1);
  w.Toolbar1Button(kPdfButton).Action->trigger();
  EXPECT_GT(RedPixelsOfPdf(dir / "export.pdf"), kDrawn);

  const std::string printed = dir / "printed.pdf";
  PrintIntoPdf(w, printed);
  EXPECT_GT(RedPixelsOfPdf(printed), kDrawn);

  const std::string log = programs / "mail.log";
  kextest::WriteLoggingProgram(programs / "mailer", log);
  w.Output().MailProgram = programs / "mailer";
  const ToolbarSlot& mail = w.Toolbar1Button(kMailButton);
  mail.Entry(2)->trigger();
  kextest::AwaitLog(log);
  EXPECT_GT(RedPixelsOfPdf(ctx.folders.WorkFolder + "/Pictures.pdf"), kDrawn);
  mail.Entry(1)->trigger();
  kextest::AwaitLog(log, 2);
  const std::string repacked = dir / "repacked.kex";
  ASSERT_EQ(::rename((ctx.folders.WorkFolder + "/Pictures.kex").c_str(), repacked.c_str()), 0);
  w.LoadReport(repacked);
  ASSERT_EQ(engine->ReportAddress(), repacked) << BoxTexts().front();
  EXPECT_GT(kextest::RedPixels(w.p1->Image()), kDrawn);
  EXPECT_EQ(kextest::ReadFile(engine->Loader()->PackFolder + "/$ring.wav"), ring);  // sounds go along
  EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();
}

TEST_F(OutputWiring, HistoryDeleteAllEmptiesTheAddressList) {
  kextest::WriteFile(ctx.folders.DataFolder + "/Kex.hst", "/reports/a.kex\r\n/reports/b.kex\r\n");
  rpg_01& w = Open();
  ASSERT_GE(w.comboaddress->count(), 2);
  OnNextModal<history>([](history* d) { d->Command2->click(); });
  const QPointF at(2, 2);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w.reportlabel->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w.reportlabel, &release);
  EXPECT_EQ(w.comboaddress->count(), 0);
  EXPECT_EQ(ToCp1252(w.comboaddress->currentText()), report);
  EXPECT_EQ(kextest::ReadFile(ctx.folders.DataFolder + "/Kex.hst").find(".kex"), std::string::npos);
  EXPECT_EQ(ctx.flags.ActivateGuard, 0);
}

// File names keep the file system's bytes (UTF-8) from every way in to
// the address bar, the history, its dialog and the messages; report text
// stays Windows-1252. A history an older viewer wrote in Windows-1252 reads
// as it was meant.
TEST_F(OutputWiring, FileNamesBeyondAsciiKeepTheFileSystemsBytes) {
  const std::string folder = dir / "B\xC3\xBC" "cher";
  const std::string march = folder + "/M\xC3\xA4rz.kex";
  const std::string cyrillic = folder + "/\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.kex";  // none in Windows-1252
  ::mkdir(folder.c_str(), 0700);
  kextest::WriteFile(march, SalesReport());
  kextest::WriteFile(cyrillic, "[HEADER]\r\n[DATA]\r\nUntitled\r\n");
  const std::string historyFile = ctx.folders.DataFolder + "/Kex.hst";
  kextest::WriteFile(historyFile, "/old/B\xFC" "cher/Alt.kex\r\n");
  const std::string old = "/old/B\xC3\xBC" "cher/Alt.kex";
  auto shown = [](const std::string& path) { return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())); };
  auto enter = [](rpg_01& w, const QString& text) {
    w.comboaddress->setEditText(text);
    emit w.comboaddress->lineEdit()->returnPressed();
  };
  rpg_01& w = Window();
  EXPECT_GE(w.comboaddress->findText(shown(old)), 0);

  // From the command line.
  w.LoadReport(march);
  EXPECT_EQ(engine->PageCount(), 3);
  EXPECT_EQ(w.comboaddress->currentText(), shown(march));
  // Typed into the address bar.
  enter(w, shown(cyrillic));
  EXPECT_EQ(engine->ReportAddress(), cyrillic);
  EXPECT_EQ(w.comboaddress->currentText(), shown(cyrillic));
  EXPECT_EQ(w.windowTitle(), shown(cyrillic));  // a report without a title is named by its file
  // A percent-encoded file:// address through the open-address dialog.
  std::string encoded;
  for (unsigned char c : march) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    encoded += c >= 0x80 ? std::string(hex) : std::string(1, static_cast<char>(c));
  }
  OnNextModal<openurlfrm>([&](openurlfrm* d) {
    d->Text1->setText(QString::fromLatin1("file://" + encoded));
    d->Command2->click();
  });
  w.MenuEntry("menu_openaddress")->trigger();
  EXPECT_EQ(engine->ReportAddress(), march);
  EXPECT_EQ(w.comboaddress->currentText(), shown(march));
  EXPECT_EQ(ToCp1252(w.windowTitle()), "Sales");

  // The history holds the bytes, the older line now as well, and its dialog
  // lists them as they read.
  EXPECT_EQ(kextest::ReadFile(historyFile), march + "\r\n" + cyrillic + "\r\n" + old + "\r\n");
  QStringList listed;
  OnNextModal<history>([&listed](history* d) {
    for (int i = 0; i < d->List1->count(); ++i) listed << d->List1->item(i)->text();
    d->Command3->click();
  });
  const QPointF at(2, 2);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w.reportlabel->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w.reportlabel, &release);
  EXPECT_EQ(listed, (QStringList{shown(march), shown(cyrillic), shown(old)}));

  // A file that is not there is named in the message as it was typed.
  EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();
  const std::string missing = folder + "/\xD0\x96.kex";
  enter(w, shown(missing));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_TRUE(FromTextNamingFiles(boxes.shown[0].text).contains(shown(missing) + ": No such file or directory"))
      << FromTextNamingFiles(boxes.shown[0].text).toStdString();
  EXPECT_EQ(w.comboaddress->currentText(), shown(march));
}

TEST_F(OutputWiring, OpenAddressLoadsWhatIsTypedAndTheColourComposerOpens) {
  rpg_01& w = Window();
  OnNextModal<openurlfrm>([this](openurlfrm* d) {
    d->Text1->setText(PathToQt("  " + report + " "));
    d->Command2->click();
  });
  w.MenuEntry("menu_openaddress")->trigger();
  EXPECT_EQ(ToCp1252(w.windowTitle()), "Sales");
  EXPECT_EQ(ToCp1252(w.comboaddress->currentText()), report);
  EXPECT_EQ(engine->CurrentPage(), 1);

  // Cancelled from the open button's entry: the report stays.
  OnNextModal<openurlfrm>([](openurlfrm* d) { d->Command1->click(); });
  w.Toolbar1Button(21).Entry(2)->trigger();
  EXPECT_EQ(ToCp1252(w.windowTitle()), "Sales");

  bool shown = false;
  OnNextModal<ShowColors>([&shown](ShowColors* d) {
    shown = true;
    d->Command2->click();
  });
  w.Toolbar5Button(kColoursButton).Action->trigger();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();
}
