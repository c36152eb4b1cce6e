#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "common/Numbers.h"
#include "output/OutputFixture.h"
#include "output/dialogs/ShowColors.h"
#include "output/dialogs/history.h"
#include "output/dialogs/openurlfrm.h"
#include "platform/qt/Encoding.h"

using namespace kex;
using kextest::ReadFile;
using kextest::WriteFile;

namespace {

struct HistoryFixture {
  kextest::TempDir dir;
  LanguageTable language = kextest::OutputLanguage();
  ScriptedMessageBoxes boxes;
  QComboBox address;
  HistoryFixture() {
    address.setEditable(true);
    address.addItems({"/reports/a.kex", "/reports/b.kex"});
    address.setEditText("/reports/shown.kex");
  }
  std::string File() const { return dir / "Kex.hst"; }
  std::unique_ptr<history> Open() {
    auto d = std::make_unique<history>(language, boxes, dir.path(), &address);
    d->Form_Load();
    d->Form_Activate();
    d->show();
    return d;
  }
  static std::vector<std::string> Items(QListWidget* list) {
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(ToCp1252(list->item(i)->text()));
    return items;
  }
};

}  // namespace

TEST(HistoryDialog, ListsTheAddressesAsStored) {
  HistoryFixture f;
  EXPECT_TRUE(f.Items(f.Open()->List1).empty());  // no history yet
  EXPECT_TRUE(f.boxes.shown.empty());

  WriteFile(f.File(), "http://example.com/new.kex\r\n\r\n   /reports/old.kex\nftp://ann:secret@files.example.com/r.kex\r\n");
  auto d = f.Open();
  EXPECT_EQ(ToCp1252(d->windowTitle()), "<310>");
  EXPECT_EQ(ToCp1252(d->Command2->text()), "<13>");
  EXPECT_EQ(f.Items(d->List1), (std::vector<std::string>{"http://example.com/new.kex", "   /reports/old.kex",
                                                          "ftp://files.example.com/r.kex"}));
  // Choosing an entry opens nothing and closes nothing.
  d->List1->setCurrentRow(0);
  EXPECT_TRUE(d->isVisible());
  d->Command3->click();
  EXPECT_FALSE(d->isVisible());
  EXPECT_FALSE(d->HistoryDeleted());
  EXPECT_EQ(f.address.count(), 2);
}

TEST(HistoryDialog, DeleteAllLeavesOneEmptyLine) {
  HistoryFixture f;
  WriteFile(f.File(), "/reports/a.kex\r\n/reports/b.kex\r\n");
  auto d = f.Open();
  d->Command2->click();
  EXPECT_FALSE(d->isVisible());
  EXPECT_TRUE(d->HistoryDeleted());
  EXPECT_EQ(ReadFile(f.File()), "\r\n");
  // The address shown stays; the earlier ones are gone from the list.
  EXPECT_EQ(f.address.count(), 0);
  EXPECT_EQ(f.address.currentText(), "/reports/shown.kex");
  EXPECT_TRUE(f.Items(f.Open()->List1).empty());
  EXPECT_TRUE(f.boxes.shown.empty());
}

TEST(HistoryDialog, UnusableFileIsSaidAndKept) {
  HistoryFixture f;
  ::mkdir(f.File().c_str(), 0700);  // a folder where the file should be
  auto d = f.Open();
  EXPECT_TRUE(f.Items(d->List1).empty());
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text, "<498> " + f.File());
  d->Command2->click();
  EXPECT_EQ(f.boxes.shown.size(), 2u);
  EXPECT_FALSE(d->HistoryDeleted());
  EXPECT_EQ(f.address.count(), 2);
}

TEST(HistoryDialog, ListAndButtonsFollowTheWindowSize) {
  HistoryFixture f;
  auto d = f.Open();
  d->resize(300, 400);
  EXPECT_EQ(d->List1->geometry(), QRect(0, 0, 300, 370));
  EXPECT_EQ(d->Command3->pos(), QPoint(300 - 62, 375));
  EXPECT_EQ(d->Command2->pos(), QPoint(300 - 130, 375));
  // Too low for the list and the buttons, too narrow for "Delete all":
  // those keep their places, the rest still follows.
  d->resize(100, 20);
  EXPECT_EQ(d->List1->geometry(), QRect(0, 0, 300, 370));
  EXPECT_EQ(d->Command3->pos(), QPoint(300 - 62, 375));
  d->resize(100, 400);
  EXPECT_EQ(d->List1->geometry(), QRect(0, 0, 100, 370));
  EXPECT_EQ(d->Command3->pos(), QPoint(100 - 62, 375));
  EXPECT_EQ(d->Command2->pos(), QPoint(300 - 130, 375));
}

TEST(OpenAddressDialog, EnterOpensTheTrimmedAddressEscapeCancels) {
  LanguageTable language = kextest::OutputLanguage();
  {
    openurlfrm d(language);
    d.Form_Load();
    d.show();
    EXPECT_EQ(ToCp1252(d.windowTitle()), "<324>");
    EXPECT_EQ(ToCp1252(d.Label1->text()), "<343>");
    EXPECT_EQ(ToCp1252(d.Command2->text()), "<229>");
    EXPECT_FALSE(d.Command2->isEnabled());
    QTest::keyClicks(d.Text1, "   ");
    EXPECT_FALSE(d.Command2->isEnabled());
    QTest::keyClick(d.Text1, Qt::Key_Return);  // nothing to open: stays
    EXPECT_TRUE(d.isVisible());
    QTest::keyClicks(d.Text1, "/reports/r.kex  ");
    EXPECT_TRUE(d.Command2->isEnabled());
    QTest::keyClick(d.Text1, Qt::Key_Return);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.ChosenAddress(), "/reports/r.kex");
  }
  for (bool fromButton : {false, true}) {
    openurlfrm d(language);
    d.show();
    d.Text1->setText("http://example.com/r.kex");
    if (fromButton) QTest::keyClick(d.Command2, Qt::Key_Escape);
    else QTest::keyClick(d.Text1, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(d.ChosenAddress().has_value());
  }
  openurlfrm d(language);
  d.show();
  d.Text1->setText("http://example.com/r.kex");
  d.Command1->click();
  EXPECT_FALSE(d.ChosenAddress().has_value());
}

TEST(ColourComposer, SwatchesGiveTheirComponents) {
  LanguageTable language = kextest::OutputLanguage();
  ShowColors d(language);
  d.Form_Load();
  d.show();
  EXPECT_EQ(ToCp1252(d.windowTitle()), "<347>");
  EXPECT_EQ(d.ResultText(), "C=0,0,0");
  EXPECT_EQ(d.textresult->text(), "C=0,0,0");
  EXPECT_EQ(d.ChosenSwatch(), 0);
  struct Case {
    int swatch;
    const char* result;
    int r, g, b;
  } cases[] = {{46, "C=192,192,192", 192, 192, 192}, {29, "C=0,0,255", 0, 0, 255}, {1, "C=255,128,128", 255, 128, 128},
               {20, "C=0,128,128", 0, 128, 128},      {41, "C=0,0,0", 0, 0, 0}};
  for (const Case& c : cases) {
    QTest::mouseClick(d.solidcolor[static_cast<size_t>(c.swatch)], Qt::LeftButton);
    EXPECT_EQ(d.textresult->text().toStdString(), c.result) << c.swatch;
    EXPECT_EQ(d.ResultColour(), RGB(c.r, c.g, c.b)) << c.swatch;
    EXPECT_EQ(std::make_tuple(d.red->value(), d.green->value(), d.blue->value()), std::make_tuple(c.r, c.g, c.b));
    EXPECT_EQ(d.Green_value->text(), QString::number(c.g));
    EXPECT_EQ(d.ChosenSwatch(), c.swatch);
    EXPECT_EQ(d.solidcolor[static_cast<size_t>(c.swatch)]->frameShape(), QFrame::Box);
  }
  EXPECT_EQ(d.solidcolor[46]->frameShape(), QFrame::NoFrame);  // one framed at a time
  EXPECT_EQ(d.resultantcolor->palette().color(QPalette::Window), QColor(0, 0, 0));

  // Typing into the result changes nothing.
  QTest::keyClicks(d.textresult, "xyz");
  EXPECT_EQ(d.textresult->text(), "C=0,0,0");

  // A double click takes the colour and closes.
  QTest::mouseDClick(d.solidcolor[9], Qt::LeftButton);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.ResultText(), "C=255,0,0");
  EXPECT_EQ(d.ResultColour(), RGB(255, 0, 0));
}

TEST(ColourComposer, TypedAndSlidValues) {
  LanguageTable language = kextest::OutputLanguage();
  ShowColors d(language);
  d.show();
  d.red->setValue(200);  // slid
  EXPECT_EQ(d.red_value->text(), "200");
  EXPECT_EQ(d.textresult->text(), "C=200,0,0");
  EXPECT_EQ(d.ResultColour(), RGB(200, 0, 0));

  struct Case {
    const char* typed;
    int slider;          // the green slider afterwards
    const char* result;  // the result text afterwards
  } cases[] = {
      {"12.4", 12, "C=200,12,0"},  {"300", 12, "C=200,12,0"},   {"-5", 12, "C=200,12,0"},
      {"255.6", 12, "C=200,12,0"}, {"255.4", 255, "C=200,255,0"}, {"7abc", 7, "C=200,7,0"},
      {"", 0, "C=200,0,0"},        {"12.5", 12, "C=200,12,0"},    {"13.5", 14, "C=200,14,0"},
  };
  for (const Case& c : cases) {
    d.Green_value->setText(c.typed);
    EXPECT_EQ(d.Green_value->text(), c.typed);  // the box keeps what was typed
    EXPECT_EQ(d.green->value(), c.slider) << c.typed;
    EXPECT_EQ(d.textresult->text().toStdString(), c.result) << c.typed;
    EXPECT_EQ(d.ResultColour(), RGB(200, c.slider, 0)) << c.typed;
  }
  d.Command2->click();
  EXPECT_FALSE(d.isVisible());
}
