// What a page cuts, said in the real window: reports whose every line runs
// past the page's side, listings wider than their page, a footer drawing a
// frame past the side. The window keeps the size it was given on every
// page; the status shows the page and its first note on one line; the list
// the status bar opens holds every note of the page, each line whole.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QApplication>
#include <QDialog>
#include <QListView>
#include <QScreen>
#include <QToolButton>
#include <QWindow>
#include <string>
#include <vector>

#include "ViewerTestSupport.h"
#include "document/PageFit.h"
#include "document/ReportSession.h"
#include "outputdialogs/DialogTestSupport.h"
#include "platform/qt/Encoding.h"
#include "viewer/Zoom.h"

using namespace kex;
using namespace kextest;

namespace {

std::string Lines(int count, const std::string& before, const std::string& after, int from = 1) {
  std::string text;
  for (int i = from; i < from + count; ++i) {
    std::string number = std::to_string(i);
    if (number.size() < 2) number = "0" + number;
    text += before + number + after + "\r\n";
  }
  return text;
}

struct Case {
  const char* what;
  std::string name;
  std::string text;
};

std::vector<Case> Cases() {
  const std::string head = "REPORT_TITLE=Wide notes\r\n";
  std::string listing;
  for (int i = 1; i <= 120; ++i) listing += "item " + std::to_string(i) + std::string(400, '=') + " end\r\n";
  return {
      {"three A4 lines past the right side", "a4.kex",
       head + "PAPERSIZE=A4\r\n[HEADER]\r\n[DATA]\r\n" +
           Lines(3, "{100}Row ", "{9500}past the right side of the page, which cuts it here and there{\\N}")},
      {"twelve A6 lines past the right side", "a6.kex",
       head + "PAPERSIZE=A6\r\n[HEADER]\r\n[DATA]\r\n" +
           Lines(12, "{S=10}{4500}side line number ", " runs past the right side{\\N}")},
      {"ten thousand lines past the side", "many.kex",
       head + "PAPERSIZE=A4\r\n[HEADER]\r\n[DATA]\r\n" +
           Lines(10000, "{S=10}{9000}side line number ", " runs past the right side{\\N}")},
      {"a listing wider than its page", "wide.prn", listing},
      // A frame the page holds takes no room and is not said.
      {"a footer drawing a frame past the side", "frame.kex",
       head + "PAPERSIZE=A6\r\n[HEADER]\r\n[FOOTER]\r\n{BOX=100,100,9000,8000}\r\n[DATA]\r\n" +
           Lines(40, "{S=10}{100}line ", "{\\N}")},
  };
}

struct StatusNotesWindow : ::testing::Test {
  // The window as a user's maximised one on the primary screen, the small one.
  rpg_01& Open(const std::string& file) {
    rpg_01& w = parts.MakeWindow();
    w.winId();
    given = QGuiApplication::primaryScreen()->availableGeometry().marginsRemoved(w.windowHandle()->frameMargins());
    w.setGeometry(given);
    w.show();
    QApplication::processEvents();
    w.LoadReport(file);
    return w;
  }
  const ReportSession& Session() { return *parts.engine->Session(); }
  int32_t Page() { return parts.engine->CurrentPage(); }
  // The rows of the list the status bar's button opens.
  std::vector<std::string> ListedNotes(rpg_01& w) {
    std::vector<std::string> rows;
    OnNextModal<QDialog>([&rows](QDialog* list) {
      const QAbstractItemModel* model = list->findChild<QListView*>("PageNotesRows")->model();
      for (int row = 0; row < model->rowCount(); ++row)
        rows.push_back(ToCp1252(model->data(model->index(row, 0)).toString()));
      list->reject();
    });
    w.findChild<QToolButton*>("PageNotes")->click();
    return rows;
  }
  void Visit(rpg_01& w, const std::string& how) {
    SCOPED_TRACE(how + ", page " + std::to_string(Page()));
    QApplication::processEvents();
    EXPECT_EQ(w.geometry(), given);
    const std::string status = ToCp1252(w.StatusText());
    const std::string pageStatus = Session().PageStatusText();
    ASSERT_EQ(status.substr(0, pageStatus.size()), pageStatus);
    const std::vector<size_t> notes = paging::PageFitNotes(Session(), Page());
    auto* button = w.findChild<QToolButton*>("PageNotes");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->isVisible(), !notes.empty());
    if (notes.empty()) {
      EXPECT_EQ(status, pageStatus);
      return;
    }
    // The status: the first note; the button: how many; the list: every one whole.
    EXPECT_EQ(status, pageStatus + " " + paging::FitNoteText(Session(), Session().Pages.FitNotes[notes[0]]));
    EXPECT_NE(ToCp1252(button->text()).find("(" + std::to_string(notes.size()) + ")"), std::string::npos);
    std::string listed;
    for (const std::string& row : ListedNotes(w)) listed += " " + row;
    EXPECT_EQ(listed, paging::PageFitText(Session(), Page()));
  }

  MainWindowParts parts;
  QRect given;
};

}  // namespace

TEST_F(StatusNotesWindow, ThePageAndItsFirstNoteShowOnOneLineAndTheListHoldsThemAll) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    const std::string file = parts.dir / c.name;
    WriteFile(file, c.text);
    rpg_01& w = Open(file);
    ASSERT_GE(w.PageCount(), 1);
    EXPECT_FALSE(paging::PageFitNotes(Session(), 1).empty()) << "the case cuts nothing on page 1";
    Visit(w, "the load");
    w.GoToNextPage();
    Visit(w, "the next page");
    w.GoToLastPage();
    Visit(w, "the last page");
    w.Lupas(kZoomIn);
    Visit(w, "zoomed in");
    w.GoToFirstPage();
    Visit(w, "the first page");
    parts.window.reset();
    parts.engine.reset();
  }
}

TEST_F(StatusNotesWindow, NoTextAReportBringsWidensTheWindow) {
  // A deep folder, a long name, a long title, long section names and a
  // line as long as a report line may be, cut at the side.
  std::string folder = parts.dir.path();
  for (int i = 0; i < 16; ++i) {
    folder += "/" + std::string(200, static_cast<char>('a' + i));
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  }
  const std::string file = folder + "/" + std::string(200, 'r') + ".kex";
  std::string text = "REPORT_TITLE=" + std::string(900, 'T') + "\r\nPAPERSIZE=A6\r\n[HEADER]\r\n[DATA]\r\n";
  for (int section = 1; section <= 3; ++section) {
    text += ":" + std::to_string(section) + std::string(900, 'S') + "\r\n";
    text += "{100}first{4000}" + std::string(960, 'w') + "{\\N}{\\NP}\r\n";
  }
  WriteFile(file, text);
  rpg_01& w = Open(file);
  ASSERT_EQ(w.PageCount(), 3);
  ASSERT_EQ(w.Combosection->count(), 3);
  Visit(w, "the load");
  w.Combosection->setCurrentIndex(2);
  w.GoToSection(ToCp1252(w.Combosection->currentText()));
  Visit(w, "the third section");
  EXPECT_GE(w.comboaddress->currentText().size(), 3400);
  EXPECT_EQ(w.windowTitle().size(), 900);
}
