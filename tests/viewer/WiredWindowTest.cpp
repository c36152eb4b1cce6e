// The main window over the real report engine: reports written by the test
// are loaded, paged, zoomed, scrolled, searched and left through the
// window's own handlers and the viewer commands.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTest>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextDocument>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QToolTip>
#include <QHelpEvent>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <thread>

#include "commands/CommandFixture.h"
#include "common/LanguageTable.h"
#include "common/TextFile.h"
#include "document/PageFit.h"
#include "document/ReportSession.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "platform/qt/Encoding.h"
#include "net/LoopbackServer.h"
#include "support/GeneratedNames.h"
#include "viewer/DocumentEngine.h"
#include "output/dialogs/PrinterCatalog.h"
#include "viewer/DownloadWatch.h"
#include "viewer/OutputActions.h"
#include "viewer/PagePicture.h"
#include "viewer/ViewerContext.h"
#include "viewer/Zoom.h"
#include "viewer/find_form.h"
#include "viewer/rpg_01.h"
#include "ViewerTestSupport.h"

using namespace kex;

namespace {

// Five pages; sections begin on pages 1, 3 and 5; page 2 holds two links;
// "needle" stands on pages 4 and 5.
std::string FivePageReport(const std::string& settings = "") {
  std::string r =
      "REPORT_TITLE=Five pages\r\nPAPERSIZE=A4\r\nSPACING=240\r\nCOPIES=2\r\nZOOMTOPRINT=150\r\n" +
      settings + "[HEADER]\r\n[DATA]\r\n";
  r += ":Alpha\r\n{S=9}{100}Alpha one{\\N}\r\n{S=9}{100}Alpha two{\\N}{\\NP}\r\n";
  r += "{S=9}{100}Two{\\N}\r\n{100;LINK=KEXCMDGOTOPAGE=4}Go to four{\\N}\r\n"
       "{100;LINK=https://example.org/a?b=1}Web page{\\N}{\\NP}\r\n";
  r += ":Beta\r\n{S=9}{100}Beta three{\\N}{\\NP}\r\n";
  r += "{S=9}{100}Four{\\N}\r\n{S=9}{100}the needle here{\\N}{\\NP}\r\n";
  r += ":Gamma\r\n{S=9}{100}Five{\\N}\r\n{S=9}{100}a NEEDLE again{\\N}\r\n";
  return r;
}

// The box of a running download, while it shows.
DownloadBox* ShownDownloadBox() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<DownloadBox*>(top); box && box->isVisible()) return box;
  return nullptr;
}

struct WiredWindow : ::testing::Test {
  WiredWindow() {
    kextest::PrepareContext(ctx, dir);
    ctx.files.settings.MaxYDefault = "500";
    ctx.bars.MainToolbarHeight = 360;
    ctx.bars.StatusBarHeight = 390;
    report = dir / "five.kex";
    kextest::WriteFile(report, FivePageReport());
  }
  rpg_01& Window() {
    if (!window) {
      engine = std::make_unique<DocumentEngine>(ctx, boxes, busy, clock);
      window = std::make_unique<rpg_01>(ctx, *engine, boxes, busy);
      window->resize(1000, 700);
    }
    return *window;
  }
  rpg_01& Open(const std::string& settings = "") {
    if (!settings.empty()) kextest::WriteFile(report, FivePageReport(settings));
    rpg_01& w = Window();
    w.LoadReport(report);
    return w;
  }
  std::string Lang(int n) const { return ctx.language(n); }
  std::string Status() { return ToCp1252(Window().StatusText()); }
  std::string PageStatus(int page) { return Lang(151) + " " + std::to_string(page) + " " + Lang(152) + " 5"; }
  int32_t Page() const { return engine->CurrentPage(); }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> t;
    for (const auto& b : boxes.shown) t.push_back(b.text);
    return t;
  }
  // Runs `step` on the modal window that the next call opens.
  template <typename Dialog, typename Step>
  void OnModal(Step step) {
    QTimer::singleShot(0, [step] {
      auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      step(*dialog);
    });
  }
  static void Click(QWidget* w, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
  // A web server on loopback serving an empty folder, and the download cache.
  kextest::LoopbackServer& WebSite() {
    ::mkdir((ctx.folders.WorkFolder + "/Cache").c_str(), 0700);
    webServer = std::make_unique<kextest::LoopbackServer>("http", site.path());
    return *webServer;
  }

  kextest::TempDir dir;
  std::string report;
  ViewerContext ctx;
  kextest::WatchedBoxes boxes;
  RecordingBusyPointer busy;
  SystemClock clock;
  std::unique_ptr<DocumentEngine> engine;
  std::unique_ptr<rpg_01> window;
  kextest::TempDir site;
  std::unique_ptr<kextest::LoopbackServer> webServer;
};

}  // namespace

TEST_F(WiredWindow, OpensThroughTheLoaderAndTurnsPages) {
  rpg_01& w = Open();
  EXPECT_EQ(ToCp1252(w.windowTitle()), "Five pages");
  EXPECT_EQ(ToCp1252(w.comboaddress->currentText()), report);
  EXPECT_FALSE(w.StartPanelShown());
  EXPECT_TRUE(w.Progressbar1->isHidden());
  EXPECT_EQ(Page(), 1);
  EXPECT_EQ(Status(), PageStatus(1));
  EXPECT_FALSE(w.p1->Image().isNull());
  EXPECT_TRUE(w.Toolbar1Button(4).Action->isEnabled());

  w.Toolbar1Button(4).Action->trigger();  // next
  w.Toolbar1Button(4).Action->trigger();
  EXPECT_EQ(Page(), 3);
  EXPECT_EQ(Status(), PageStatus(3));
  w.Toolbar1Button(2).Action->trigger();  // previous
  EXPECT_EQ(Page(), 2);
  w.Toolbar1Button(5).Action->trigger();  // last
  EXPECT_EQ(Page(), 5);
  w.Toolbar1Button(4).Action->trigger();
  EXPECT_EQ(Page(), 5);
  w.Toolbar1Button(1).Action->trigger();  // first
  EXPECT_EQ(Page(), 1);
  EXPECT_EQ(ctx.flags.ExecEnabled, 1);  // a main-toolbar click arms EXEC

  // By number, and beyond the last page: the message, then the last page.
  w.RunViewerCommand("KEXCMDGOTOPAGE=3.5");
  EXPECT_EQ(Page(), 4);
  EXPECT_TRUE(boxes.shown.empty());
  w.RunViewerCommand("KEXCMDGOTOPAGE=9");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, Lang(167) + " 5");
  EXPECT_EQ(Page(), 5);
  EXPECT_EQ(Status(), PageStatus(5));
}

// A box a load raises comes up over the report's first page as it will
// stand: its number, its section, its picture, not a state on the way.
TEST_F(WiredWindow, ABoxALoadRaisesShowsOverTheFirstPage) {
  ctx.folders.MaxPages = 4;
  rpg_01& w = Window();
  struct {
    std::string status, section;
    int32_t page = 0;
    bool drawn = false;
  } seen;
  boxes.whileShown = [&] {
    seen = {Status(), ToCp1252(w.Combosection->currentText()), Page(), !w.p1->Image().isNull()};
  };
  w.LoadReport(report);
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{Lang(487) + " 4"});
  EXPECT_EQ(seen.status, Lang(151) + " 1 " + Lang(152) + " 4");
  EXPECT_EQ(seen.section, "Alpha");
  EXPECT_EQ(seen.page, 1);
  EXPECT_TRUE(seen.drawn);
  EXPECT_EQ(ToCp1252(w.comboaddress->currentText()), report);
}

// A report being read names itself from the start of the read, however
// long it takes: the address bar shows its address and the title its name,
// not an empty bar under the program's name or the report shown before. A
// report refused gives both back to the one still shown.
TEST_F(WiredWindow, AReportBeingReadNamesItselfInTheAddressBarAndTheTitle) {
  const std::string longReport = dir / "long.kex", refused = dir / "one line.kex";
  std::string text = "REPORT_TITLE=Long one\r\n[HEADER]\r\n[DATA]\r\n";
  for (int i = 1; i <= 40000; ++i) text += "{S=9}{100}Line " + std::to_string(i) + "{\\N}\r\n";
  kextest::WriteFile(longReport, text);
  kextest::WriteFile(refused, "[DATA]\r\n");
  rpg_01& w = Window();
  w.show();
  struct Seen {
    std::string address, title;
  };
  std::vector<Seen> seen;
  QObject::connect(w.Progressbar1, &QProgressBar::valueChanged, [&] {
    seen.push_back({ToCp1252(w.comboaddress->currentText()), ToCp1252(w.windowTitle())});
  });
  // The first read after the start, then each after another report.
  const struct {
    std::string file, title;
  } loads[] = {{longReport, "Long one"}, {report, "Five pages"}, {longReport, "Long one"}};
  for (const auto& load : loads) {
    SCOPED_TRACE(load.file);
    seen.clear();
    w.LoadReport(load.file);
    ASSERT_FALSE(seen.empty());
    for (const Seen& s : seen) {
      EXPECT_EQ(s.address, load.file);
      // Its name until its settings are read, then its own title.
      EXPECT_TRUE(s.title == load.file || s.title == load.title) << s.title;
    }
    EXPECT_EQ(seen.front().title, load.file);
  }
  boxes.shown.clear();
  w.LoadReport(refused);
  EXPECT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(ToCp1252(w.comboaddress->currentText()), longReport);
  EXPECT_EQ(ToCp1252(w.windowTitle()), "Long one");
}

// The status of a page whose edge cuts a line taller than any page's room
// names the line (a line that tall is wider than the page too, and that is
// named as well); where a header leaves no room for a line, it says the
// header was left out. Other pages say nothing of it.
TEST_F(WiredWindow, ThePageStatusSaysWhatThePageCouldNotHoldWhole) {
  const std::string small = "PAGELENGTH=2500\r\nPAGEWIDTH=8000\r\nSPACING=1200\r\n";
  const struct {
    std::string report;
    std::string count;               // after the page number
    std::vector<std::string> notes;  // the page's notes: the first in the status, all in the list
  } cases[] = {
      {"PAPERSIZE=A6\r\n[HEADER]\r\n[DATA]\r\nFirst{\\N}\r\n{S=400}{100}HUGE{\\N}\r\n", " 1",
       {Lang(420) + " \"{S=400}{100}HUGE{\\N}\"", Lang(457) + " \"{S=400}{100}HUGE{\\N}\""}},
      {"PAPERSIZE=A6\r\n[HEADER]\r\n{S=400}{100}HEADHUGE{\\N}\r\n[DATA]\r\n{S=8}First{\\N}\r\n", " 1",
       {Lang(420) + " \"{S=400}{100}HEADHUGE{\\N}\"", Lang(457) + " \"{S=400}{100}HEADHUGE{\\N}\""}},
      {small + "[HEADER]\r\nH1{\\N}\r\nH2{\\N}\r\n[DATA]\r\nD1{\\N}\r\nD2{\\N}\r\nD3{\\N}\r\n", " 2", {Lang(422)}},
      {small + "[HEADER]\r\n[FOOTER]\r\n{SPACING=3000}F1{\\N}\r\n[DATA]\r\nD1{\\N}\r\n", " 1", {Lang(421)}},
      {small + "COMMON={SPACING=3000}C1{\\N}\r\n[HEADER]\r\n[DATA]\r\nD1{\\N}\r\n", " 1", {Lang(455)}},
      {FivePageReport(), " 5", {}},
  };
  for (const auto& c : cases) {
    kextest::WriteFile(report, c.report);
    rpg_01& w = Open();
    const std::string page = Lang(151) + " 1 " + Lang(152) + c.count;
    EXPECT_EQ(Status(), c.notes.empty() ? page : page + " " + c.notes.front()) << c.report;
    std::string all;
    for (const std::string& note : c.notes) all += " " + note;
    EXPECT_EQ(paging::PageFitText(*engine->Session(), 1), all) << c.report;
    const QToolButton* list = w.findChild<QToolButton*>("PageNotes");
    EXPECT_EQ(!list->isHidden(), !c.notes.empty()) << c.report;
    if (!c.notes.empty())
      EXPECT_EQ(ToCp1252(list->text()), Lang(459) + " (" + std::to_string(c.notes.size()) + ")") << c.report;
  }
}

TEST_F(WiredWindow, ZoomWalksTheLadderBothWays) {
  rpg_01& w = Open();
  const double height = w.p1->height();
  ctx.flags.ExecEnabled = 1;
  const double up[] = {1.2, 1.5, 1.8, 2, 3, 3};
  for (double zoom : up) {
    w.Toolbar1Button(7).Action->trigger();  // zoom in
    EXPECT_DOUBLE_EQ(ctx.ZoomFactor, zoom);
    EXPECT_EQ(ToCp1252(w.CSize->currentText()), ZoomBoxText(zoom));
    EXPECT_NEAR(w.p1->height(), height * zoom, 2) << zoom;
    EXPECT_EQ(w.p1->Image().deviceIndependentSize().toSize(), w.p1->size()) << zoom;
  }
  EXPECT_EQ(ctx.flags.ExecEnabled, 0);  // a zoom disarms EXEC
  const double down[] = {2, 1.8, 1.5, 1.2, 1, 0.75, 0.5, 0.25, 0.25};
  for (double zoom : down) {
    w.HandlePageKey(Qt::Key_Minus, "-");
    EXPECT_DOUBLE_EQ(ctx.ZoomFactor, zoom);
    EXPECT_NEAR(w.p1->height(), height * zoom, 2) << zoom;
  }
  EXPECT_EQ(Status(), PageStatus(1));
  w.RunViewerCommand("KEXCMDZOOM=75");
  EXPECT_EQ(ToCp1252(w.CSize->currentText()), "75 %");
  EXPECT_EQ(Page(), 1);
}

TEST_F(WiredWindow, ScrollsToTheEndsAndPagesOnWithTheKeys) {
  rpg_01& w = Open();
  w.show();
  ASSERT_TRUE(w.VScroll1->isVisible());
  const int top = w.p1->y();
  w.RunViewerCommand("KEXCMDSCROLLBOTTOM");
  EXPECT_EQ(w.VScroll1->value(), w.VScroll1->maximum());
  EXPECT_LT(w.p1->y(), top);
  // The bottom of the page is in view above the status bar.
  EXPECT_LE(w.p1->y() + w.p1->height(), w.PageAreaWidget->height());
  w.HandlePageKey(Qt::Key_Home, "");
  EXPECT_EQ(w.VScroll1->value(), 0);
  EXPECT_EQ(w.p1->y(), top);

  // Page Down steps, stops at the end, then turns the page.
  w.VScroll1->setValue(150);
  w.HandlePageKey(Qt::Key_PageDown, "");
  EXPECT_EQ(w.VScroll1->value(), 200);
  w.HandlePageKey(Qt::Key_PageDown, "");
  EXPECT_EQ(Page(), 2);
  EXPECT_EQ(w.VScroll1->value(), 1);
  w.HandlePageKey(Qt::Key_Up, "");
  EXPECT_EQ(w.VScroll1->value(), 0);  // the arrows stop at the ends
  w.HandlePageKey(Qt::Key_PageUp, "");
  EXPECT_EQ(Page(), 1);
  w.HandlePageKey(Qt::Key_End, "");
  EXPECT_EQ(w.VScroll1->value(), 200);
  // A character is read by its text, never as a key code: "(" shares its
  // code with the Down key of the old keyboard tables and scrolls nothing.
  w.HandlePageKey(Qt::Key_ParenLeft, "(");
  w.HandlePageKey(Qt::Key_Exclam, "!");
  EXPECT_EQ(w.VScroll1->value(), 200);
  EXPECT_EQ(Page(), 1);
  w.hide();
}

TEST_F(WiredWindow, SectionBarListsTheSectionsAndGoesToThem) {
  rpg_01& w = Open();
  ASSERT_EQ(w.Combosection->count(), 3);
  EXPECT_EQ(w.Combosection->itemText(1), "Beta");
  EXPECT_FALSE(w.Toolbar3->isHidden());
  EXPECT_GT(ctx.bars.SectionBarHeight, 0);
  EXPECT_EQ(w.Combosection->currentText(), "Alpha");

  w.GoToPageNumber(4);
  EXPECT_EQ(w.Combosection->currentText(), "Beta");  // the last section begun
  w.Combosection->setCurrentIndex(2);
  emit w.Combosection->activated(2);
  EXPECT_EQ(Page(), 5);
  EXPECT_EQ(w.Combosection->currentText(), "Gamma");
  w.RunViewerCommand("KEXCMDGOTOSECTION= Beta ");
  EXPECT_EQ(Page(), 3);
  w.RunViewerCommand("KEXCMDGOTOSECTION=beta");  // names are exact
  EXPECT_EQ(Page(), 3);

  // A new address clears the sections; the new report brings its own.
  kextest::WriteFile(dir / "plain.kex", "REPORT_TITLE=Plain\r\n[HEADER]\r\n[DATA]\r\nno sections\r\n");
  w.comboaddress->setEditText(FromCp1252("  " + (dir / "plain.kex") + " "));
  emit w.comboaddress->lineEdit()->returnPressed();
  EXPECT_EQ(ToCp1252(w.windowTitle()), "Plain");
  EXPECT_EQ(ToCp1252(w.comboaddress->currentText()), dir / "plain.kex");
  EXPECT_EQ(w.Combosection->count(), 0);
  EXPECT_TRUE(w.Toolbar3->isHidden());
  EXPECT_EQ(ctx.bars.SectionBarHeight, 0);
}

TEST_F(WiredWindow, LinksRunTheirTargetsOnAClickOnly) {
  kextest::TempDir bin;
  const std::string log = bin / "opened.log";
  kextest::WriteLoggingProgram(bin / "xdg-open", log);
  kextest::EnvGuard path("PATH", bin.path() + ":" + std::getenv("PATH"));
  // Opened by the report itself as it loads: asked first, and refused here.
  boxes.answers.push_back(BoxAnswer::No);
  rpg_01& w = Open("EXECUTE=https://example.org/auto\r\nLINKTIPS=Y\r\n");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Question);
  EXPECT_NE(Upper(boxes.shown[0].text).find("EXAMPLE.ORG/AUTO"), std::string::npos);

  w.GoToPageNumber(2);
  const std::vector<LinkSpot>& links = w.p1->Links();
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].Target, "KEXCMDGOTOPAGE=4");
  EXPECT_EQ(links[0].Tooltip, LinkTooltipText("KEXCMDGOTOPAGE=4"));
  // The area lies over the text, inside the picture.
  EXPECT_TRUE(QRectF(w.p1->rect()).contains(links[0].Area));
  EXPECT_GT(links[0].Area.width(), 0);

  // Over a link the pointer is a hand and the tooltip names the target.
  const QPointF over = links[0].Area.center();
  QMouseEvent move(QEvent::MouseMove, over, w.p1->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(w.p1, &move);
  EXPECT_EQ(w.p1->cursor().shape(), Qt::PointingHandCursor);
  QHelpEvent help(QEvent::ToolTip, over.toPoint(), w.p1->mapToGlobal(over.toPoint()));
  QApplication::sendEvent(w.p1, &help);
  EXPECT_EQ(QToolTip::text(), links[0].Tooltip);
  QToolTip::hideText();
  const QPointF off(2, w.p1->height() - 2);
  QMouseEvent away(QEvent::MouseMove, off, w.p1->mapToGlobal(off), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(w.p1, &away);
  EXPECT_NE(w.p1->cursor().shape(), Qt::PointingHandCursor);

  Click(w.p1, links[1].Area.center());
  EXPECT_NE(kextest::AwaitLog(log).find("[https://example.org/a?b=1]"), std::string::npos);
  EXPECT_EQ(boxes.shown.size(), 1u);  // a click is not asked about
  EXPECT_EQ(kextest::ReadFile(log).find("auto"), std::string::npos);

  Click(w.p1, links[0].Area.center());
  EXPECT_EQ(Page(), 4);
  EXPECT_TRUE(w.p1->Links().empty());  // page 4 has none
}

TEST(LinkTooltip, ShowsTheTargetAsItStands) {
  for (const std::string target : {"KEXCMDGOTOPAGE=4", "<b>bold</b> & <img src=x>", "a\xe9"}) {
    QTextDocument doc;
    doc.setHtml(LinkTooltipText(target));
    EXPECT_EQ(doc.toPlainText(), FromCp1252(target)) << target;
  }
}

TEST_F(WiredWindow, EscapeEndsTheViewerOnlyWhenTheSettingsSaySo) {
  rpg_01& w = Open();
  w.show();
  w.HandlePageKey(Qt::Key_Escape, "\x1b");
  EXPECT_FALSE(w.ProgramEnding());

  ctx.files.settings.EscExits = "y";
  ctx.files.settings.EscPrompts = "Y";
  boxes.answers.push_back(BoxAnswer::No);
  w.HandlePageKey(Qt::Key_Escape, "\x1b");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, Lang(315));
  EXPECT_EQ(boxes.shown[0].buttons, BoxButtons::YesNo);
  EXPECT_FALSE(w.ProgramEnding());
  EXPECT_TRUE(w.isVisible());

  boxes.answers.push_back(BoxAnswer::Yes);
  w.HandlePageKey(Qt::Key_Escape, "\x1b");
  EXPECT_TRUE(w.ProgramEnding());
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(ctx.exitDone);
  EXPECT_TRUE(kextest::Exists(ctx.folders.DataFolder + "/COMMENTS.INI"));
  // Nothing runs once the viewer ends.
  w.RunViewerCommand("KEXCMDNEXTPAGE");
  EXPECT_EQ(Page(), 1);
}

TEST_F(WiredWindow, EveryWayOutTakesTheOneExitRoutine) {
  struct Way {
    const char* name;
    std::function<void(rpg_01&)> leave;
  };
  const Way ways[] = {
      {"close box", [](rpg_01& w) { w.close(); }},
      {"menu", [](rpg_01& w) { w.MenuEntry("menu_exit")->trigger(); }},
      {"exit button", [](rpg_01& w) { w.Toolbar1Button(37).Action->trigger(); }},
      {"command", [](rpg_01& w) { w.RunViewerCommand("KEXCMDEXITVIEWER", CommandOrigin::Automatic); }},
  };
  for (const Way& way : ways) {
    ctx.exitDone = false;
    window.reset();
    rpg_01& w = Open();
    w.show();
    way.leave(w);
    EXPECT_TRUE(w.ProgramEnding()) << way.name;
    EXPECT_TRUE(ctx.exitDone) << way.name;
    EXPECT_FALSE(w.isVisible()) << way.name;
    EXPECT_EQ(ctx.CurrentReportFile, "") << way.name;
  }
}

// A server that takes the connection and never reads the request: the
// download waits for an answer. Closing the window as the window system asks
// (Alt+F4, the title bar's close) stops it, and the window goes.
TEST_F(WiredWindow, ClosingTheWindowStopsADownloadThatHearsNothing) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  ::mkdir((ctx.folders.WorkFolder + "/Cache").c_str(), 0700);
  rpg_01& w = Window();
  w.show();
  bool asked = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!asked && ShownDownloadBox()) {
      asked = true;
      w.windowHandle()->close();
    }
  });
  watch.start(20);
  w.LoadReport("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/web.kex");
  watch.stop();
  ::close(listener);
  ASSERT_TRUE(asked);
  EXPECT_NE(Status().find("the download was stopped"), std::string::npos) << Status();
  QApplication::processEvents();
  EXPECT_TRUE(w.ProgramEnding());
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();
}

bool HasColour(const QImage& image, QRgb colour) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x)
      if ((rgb.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
  return false;
}

TEST_F(WiredWindow, FindAndFindAgain) {
  rpg_01& w = Open();
  EXPECT_FALSE(HasColour(w.p1->Image(), qRgb(0, 0, 145)));
  w.RunViewerCommand("KEXCMDFIND=needle");
  EXPECT_EQ(Page(), 4);
  EXPECT_EQ(Status(), PageStatus(4));
  // The page found is the one on the picture, its hit marked.
  EXPECT_TRUE(HasColour(w.p1->Image(), qRgb(0, 0, 145)));
  w.MenuEntry("menu_findagain")->trigger();
  EXPECT_EQ(Page(), 5);  // "NEEDLE": the case need not match
  // On the last page, again walks the last page again.
  w.Toolbar1Button(11).Action->trigger();
  EXPECT_EQ(Page(), 5);
  EXPECT_TRUE(boxes.shown.empty());

  // Case matched, from page 1: only page 4 holds "needle" in small letters.
  w.RunViewerCommand("KEXCMDFIND=\"needle\",1,1");
  EXPECT_EQ(Page(), 4);
  w.MenuEntry("menu_findagain")->trigger();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, Lang(280));
  EXPECT_EQ(boxes.shown[0].title, Lang(140));
  EXPECT_EQ(Page(), 4);  // the page shown comes back, drawn
  EXPECT_EQ(Status(), PageStatus(4));
}

// While the box says the text was not found, the status names the page the
// window shows, not the last one the walk read.
TEST_F(WiredWindow, TheStatusNamesThePageShownWhileFindSaysNothingWasFound) {
  rpg_01& w = Open();
  std::string said;
  boxes.whileShown = [&] { said = Status(); };
  const struct {
    int32_t page;
    std::function<void()> find;
  } cases[] = {
      {1, [&] { w.RunViewerCommand("KEXCMDFIND=haystack"); }},
      {3, [&] { w.RunViewerCommand("KEXCMDFIND=\"haystack\",0,1"); }},
      {2, [&] { w.MenuEntry("menu_findagain")->trigger(); }},
      {4, [&] { w.Toolbar1Button(11).Action->trigger(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    w.GoToPageNumber(c.page);
    boxes.shown.clear();
    said.clear();
    c.find();
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{Lang(280)});
    EXPECT_EQ(said, PageStatus(c.page));
    EXPECT_EQ(Page(), c.page);
    EXPECT_EQ(Status(), PageStatus(c.page));
  }
}

// What find lands on is shown as it was found: a hit low on its page is
// scrolled into view, and a hit under a character set chosen on a page
// walked over is drawn highlighted, read in that character set.
TEST_F(WiredWindow, FindShowsTheHitAsFound) {
  std::string r = "REPORT_TITLE=Find\r\nPAPERSIZE=A4\r\nSPACING=240\r\n[HEADER]\r\n[DATA]\r\n"
                  "{S=9}{100}One{\\N}{\\NP}\r\n{CS=204}{S=9}{100}Two{\\N}{\\NP}\r\n";
  for (int i = 1; i <= 60; ++i)
    r += "{S=9}{100}" + (i == 55 ? std::string("the needle \xC0\xC1\xC2") : "line " + std::to_string(i)) + "{\\N}\r\n";
  kextest::WriteFile(report, r);
  rpg_01& w = Window();
  w.LoadReport(report);
  w.show();
  ASSERT_TRUE(w.VScroll1->isVisible());
  // The hit's place on the page picture, in the page area's pixels.
  auto hit = [&] {
    const std::optional<PagePlace> place = engine->FoundPlace();
    if (!place) return QRectF();
    return QRectF(w.p1->x() + place->Left / 15, w.p1->y() + place->Top / 15, place->Width / 15, place->Height / 15);
  };
  struct Case {
    const char* text;  // as typed: in the dialog, or in a viewer command
    bool dialog;
  };
  // The page shown first leaves the Western set: only the walk over page 2 chose the Cyrillic one.
  for (const Case& c : {Case{"абв", true}, Case{"АБВ", false}, Case{"needle", false}}) {
    SCOPED_TRACE(c.text);
    w.GoToPageNumber(1);
    if (c.dialog) {
      OnModal<find_form>([&](find_form& d) {
        d.Text1->setText(QString::fromUtf8(c.text));
        d.Check2->setChecked(false);
        d.Command1_Click();
      });
      w.MenuEntry("menu_findtext")->trigger();
    } else {
      w.RunViewerCommand(std::string("KEXCMDFIND=") + c.text);
    }
    EXPECT_EQ(Page(), 3);
    EXPECT_TRUE(HasColour(w.p1->Image(), qRgb(0, 0, 145)));
    const QRectF at = hit();
    ASSERT_FALSE(at.isEmpty());
    EXPECT_GT(w.VScroll1->value(), 0);
    // Within the band the vertical bar spans, beside the picture.
    ASSERT_EQ(w.VScroll1->parentWidget(), w.p1->parentWidget());
    EXPECT_GE(at.top(), w.VScroll1->y());
    EXPECT_LE(at.bottom(), w.VScroll1->y() + w.VScroll1->height());
  }
  w.hide();
}

// Find goes to the page that shows the text, and shows it highlighted: not
// to a bracketed line, which draws nothing; across a change of character
// set; bytes a code page leaves undefined as the page draws them.
TEST_F(WiredWindow, FindGoesToWhatThePageShows) {
  kextest::WriteFile(report, "REPORT_TITLE=Find\r\nPAPERSIZE=A4\r\n[HEADER]\r\n[DATA]\r\n"
                             "{S=9}{100}One{\\N}{\\NP}\r\n"
                             "{CS=161}{100}\xE1\xE2{CS=204}\xE6\xE7{CS=0}{\\N}{\\NP}\r\n"
                             "[secretword]\r\n{\\NP}\r\n"
                             "{100}secretword visible{\\N}{\\NP}\r\n"
                             "{CS=177}{100}\xDF" "a\xFC{CS=0}{\\N}\r\n");
  rpg_01& w = Window();
  w.LoadReport(report);
  w.show();
  struct Case {
    const char* text;
    int32_t page;
  };
  for (const Case& c : {Case{"secretword", 4}, Case{"αβжз", 2}, Case{"ΒЖ", 2}, Case{"ßAü", 5}}) {
    SCOPED_TRACE(c.text);
    w.GoToPageNumber(1);
    w.RunViewerCommand(std::string("KEXCMDFIND=") + c.text);
    EXPECT_EQ(Page(), c.page);
    EXPECT_TRUE(HasColour(w.p1->Image(), qRgb(0, 0, 145)));
  }
  w.hide();
}

TEST_F(WiredWindow, FindDialogAsksAndSearches) {
  rpg_01& w = Open();
  w.GoToPageNumber(5);
  ASSERT_TRUE(w.Toolbar1Button(10).Action->isEnabled());
  OnModal<find_form>([this](find_form& d) {
    EXPECT_EQ(ctx.flags.ActivateGuard, 1);
    EXPECT_EQ(ToCp1252(d.windowTitle()), Lang(5));
    d.Text1->setText("Beta");
    d.Check2->setChecked(true);  // from the first page
    d.Command1_Click();
  });
  w.Toolbar1Button(10).Action->trigger();
  EXPECT_EQ(Page(), 3);
  EXPECT_EQ(ctx.search.SearchText, "Beta");
  EXPECT_EQ(ctx.search.SearchFromStart, 0);  // used up by the search
  EXPECT_EQ(ctx.flags.ActivateGuard, 0);
  EXPECT_EQ(ctx.flags.SearchRequested, 0);

  // It opens with the last text selected and the boxes as last left;
  // cancelled, nothing is searched.
  OnModal<find_form>([](find_form& d) {
    EXPECT_EQ(d.Text1->selectedText(), "Beta");
    EXPECT_TRUE(d.Check2->isChecked());
    d.Text1->setText("needle");
    d.Text1_KeyPress(27);
  });
  w.MenuEntry("menu_findtext")->trigger();
  EXPECT_EQ(Page(), 3);
  EXPECT_EQ(ctx.search.SearchText, "Beta");

  // Confirmed without a text: no search either.
  OnModal<find_form>([](find_form& d) {
    d.Text1->clear();
    d.Text1_KeyPress(13);
  });
  w.MenuEntry("findtexts")->trigger();
  EXPECT_EQ(Page(), 3);
  EXPECT_TRUE(boxes.shown.empty());

  // Return on a check box just ticked finds, as the first button does.
  OnModal<find_form>([](find_form& d) {
    d.Text1->setText("Beta");
    d.Check2->setChecked(true);
    d.Check2->setFocus();
    QTest::keyClick(d.Check2, Qt::Key_Return);
  });
  w.GoToPageNumber(5);
  w.MenuEntry("menu_findtext")->trigger();
  EXPECT_EQ(Page(), 3);
  EXPECT_EQ(ctx.flags.SearchRequested, 0);
}

TEST_F(WiredWindow, FrozenBandsFromTheReportAndTheToggles) {
  rpg_01& w = Open("TM=300\r\nLM=600\r\nFIXEDHOR=1440\r\n");
  w.show();
  EXPECT_TRUE(w.phor->isVisible());
  EXPECT_FALSE(w.pver->isVisible());
  EXPECT_FALSE(w.pboth->isVisible());
  EXPECT_NEAR(w.phor->height(), (1440 + 300) / 15.0, 1);
  EXPECT_EQ(w.phor->width(), w.p1->width());
  EXPECT_EQ(w.phor->pos(), w.p1->pos());
  EXPECT_TRUE(w.Toolbar1Button(14).Action->isChecked());
  // The pane follows the page sideways, not up and down.
  w.Lupas(kZoomIn);
  ASSERT_TRUE(w.phor->isVisible());
  EXPECT_NEAR(w.phor->height(), 1.2 * (1440 + 300) / 15.0, 1);
  w.VScroll1->setValue(100);
  EXPECT_NE(w.phor->y(), w.p1->y());
  // A page turn brings the view home with the pane over the page.
  w.GoToNextPage();
  EXPECT_EQ(w.VScroll1->value(), 0);
  EXPECT_EQ(w.phor->y(), w.p1->y());

  // Switching rows freezing on clears it until a fix line is placed.
  w.Toolbar5Button(2).Action->trigger();
  EXPECT_FALSE(w.phor->isVisible());
  EXPECT_EQ(w.FrozenRows, 0);
  w.CommitFrozenBands(720, 1200);
  EXPECT_TRUE(w.phor->isVisible());
  EXPECT_TRUE(w.pver->isVisible());
  EXPECT_TRUE(w.pboth->isVisible());
  EXPECT_NEAR(w.pboth->width(), 1.2 * (1200 + 600) / 15.0, 1);
  EXPECT_NEAR(w.pboth->height(), 1.2 * (720 + 300) / 15.0, 1);
  // Off: the page without panes.
  w.Toolbar5Button(2).Action->trigger();
  EXPECT_FALSE(w.phor->isVisible());
  EXPECT_FALSE(w.pver->isVisible());
  EXPECT_FALSE(w.pboth->isVisible());

  // The viewer's own reload drops the bands until the report sets them again.
  w.RunViewerCommand("ZULCMDREFRESH");
  EXPECT_TRUE(w.phor->isVisible());
  EXPECT_EQ(w.FrozenRows, 1440);
  w.hide();
}

TEST_F(WiredWindow, QuickPrintHandsTheWholeReportToThePrintProgram) {
  kextest::TempDir programs;
  const std::string log = programs / "print.log";
  kextest::WriteLoggingProgram(programs / "kexprint", log);
  rpg_01& w = Open();
  ctx.folders.ProgramFolder = programs.path();
  FixedPrinterCatalog installed{{"Office Laser"}, "Office Laser"};
  w.Output().Printers = &installed;
  const QString status = w.StatusText();
  w.Toolbar1Button(17).Action->trigger();
  const std::string expected = "[#EXPERTMODE|" + ctx.CurrentReportFile + "||1-5|2|1|1|1||150|" +
                               dir.path() + "/|1|0]";
  EXPECT_NE(kextest::AwaitLog(log).find(expected), std::string::npos) << kextest::ReadFile(log);
  EXPECT_EQ(w.StatusText(), status);
}

TEST_F(WiredWindow, ARefusedReportLeavesTheOneShown) {
  rpg_01& w = Open();
  w.show();
  w.GoToPageNumber(3);
  w.Lupas(kZoomIn);
  kextest::WriteFile(dir / "empty.kex", "x");
  w.RunViewerCommand("ZULCMDLOADREPORT=" + (dir / "empty.kex"));
  EXPECT_FALSE(boxes.shown.empty());
  EXPECT_EQ(ToCp1252(w.windowTitle()), "Five pages");
  EXPECT_EQ(Page(), 3);
  EXPECT_DOUBLE_EQ(ctx.ZoomFactor, 1.2);
  EXPECT_EQ(ToCp1252(w.CSize->currentText()), "120 %");
  EXPECT_EQ(engine->ReportAddress(), report);
  // The reload still reloads the report shown.
  w.RunViewerCommand("ZULCMDREFRESH");
  EXPECT_EQ(Page(), 1);
  EXPECT_EQ(ToCp1252(w.windowTitle()), "Five pages");
}

TEST_F(WiredWindow, AReportThatReloadsItselfStops) {
  rpg_01& w = Window();
  w.show();
  Open("EXECUTE=KEXCMDREFRESH\r\n");
  EXPECT_FALSE(w.ProgramEnding());
  EXPECT_EQ(Page(), 1);
  EXPECT_EQ(ToCp1252(w.windowTitle()), "Five pages");
}

TEST_F(WiredWindow, ExecRunsOnlyAfterAToolbarClickAndPostShowAfterTheDisplay) {
  kextest::WriteFile(report,
                     "REPORT_TITLE=Exec\r\n[HEADER]\r\n[DATA]\r\none{\\NP}\r\n"
                     "{EXEC=KEXCMDLASTPAGE}two{\\NP}\r\nthree{\\NP}\r\n"
                     "{POSTSHOW=KEXCMDSTATUSBAR=0}four\r\n");
  rpg_01& w = Window();
  w.show();
  w.LoadReport(report);
  ASSERT_EQ(engine->PageCount(), 4);
  w.GoToPageNumber(2);  // not armed: the page stays
  EXPECT_EQ(Page(), 2);
  w.Toolbar1Button(2).Action->trigger();  // back to 1
  w.Lupas(kZoomIn);                        // a zoom disarms again
  w.GoToNextPage();
  EXPECT_EQ(Page(), 2);
  EXPECT_FALSE(w.StatusBar1->isHidden());

  w.Toolbar1Button(2).Action->trigger();
  w.Toolbar1Button(4).Action->trigger();  // armed: page 2 runs its EXEC
  EXPECT_EQ(Page(), 4);
  // The last page's POSTSHOW ran once it was shown.
  EXPECT_TRUE(w.StatusBar1->isHidden());
  EXPECT_EQ(Status(), Lang(151) + " 4 " + Lang(152) + " 4");
  w.hide();
}

TEST_F(WiredWindow, StatusBarDoubleClickDrawsTheDesignGridInDesignModeOnly) {
  rpg_01& w = Open("@MARK=2000\r\n");
  auto doubleClick = [&] {
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), w.StatusBar1->mapToGlobal(QPoint(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.StatusBar1, &click);
  };
  const QImage before = w.p1->Image();
  doubleClick();
  EXPECT_EQ(w.p1->Image(), before);
  ctx.options.DesignMode = 1;
  doubleClick();
  EXPECT_NE(w.p1->Image(), before);
  // Gone with the next drawing of the page.
  w.DrawCurrentPage();
  EXPECT_EQ(w.p1->Image(), before);
}

TEST_F(WiredWindow, TheTemplateBarShowsTheDataInAnotherTemplate) {
  kextest::WriteFile(dir / "t1.ktt", "REPORT_TITLE=First\r\n[HEADER]\r\n[DATA]\r\n[S:@V]\r\none @V{\\N}\r\n");
  kextest::WriteFile(dir / "t2.ktt", "REPORT_TITLE=Second\r\n[HEADER]\r\n[DATA]\r\n[S:@V]\r\ntwo @V{\\N}\r\n");
  kextest::WriteFile(dir / "d.ktp", "TEMPLATE=t1.ktt\r\nTEMPLATE=t2.ktt\r\n|S|x|\r\n");
  rpg_01& w = Window();
  w.LoadReport(dir / "d.ktp");
  ASSERT_EQ(ToCp1252(w.windowTitle()), "First");
  ASSERT_EQ(w.Combotemplate->count(), 2);
  EXPECT_EQ(ToCp1252(w.Combotemplate->currentText()), "First");
  EXPECT_FALSE(w.Toolbar4->isHidden());
  w.Combotemplate->setCurrentIndex(1);
  emit w.Combotemplate->activated(1);
  EXPECT_EQ(ToCp1252(w.windowTitle()), "Second");
  EXPECT_EQ(ToCp1252(w.Combotemplate->currentText()), "Second");
  EXPECT_EQ(ToCp1252(w.comboaddress->currentText()), dir / "d.ktp");  // a reload loads the data file again
  // A data file naming one template hides the bar.
  kextest::WriteFile(dir / "one.ktp", "TEMPLATE=t2.ktt\r\n|S|y|\r\n");
  w.LoadReport(dir / "one.ktp");
  EXPECT_EQ(ToCp1252(w.windowTitle()), "Second");
  EXPECT_TRUE(w.Toolbar4->isHidden());
}

// A refused address moves nothing: the address bar, the history and the
// current file stay at the report shown.
TEST_F(WiredWindow, ARefusedAddressLeavesTheAddressBarAndTheHistory) {
  rpg_01& w = Open();
  const std::string shownFile = ctx.CurrentReportFile;
  const std::string history = ctx.folders.DataFolder + "/Kex.hst";
  ASSERT_EQ(kextest::ReadFile(history), report + "\r\n");
  kextest::WriteFile(dir / "short.kex", "123");
  for (const std::string& address : {dir / "missing.kex", dir / "short.kex"}) {
    SCOPED_TRACE(address);
    w.comboaddress->setEditText(FromCp1252(address));
    emit w.comboaddress->lineEdit()->returnPressed();
    EXPECT_EQ(ToCp1252(w.windowTitle()), "Five pages");
    EXPECT_EQ(ToCp1252(w.comboaddress->currentText()), report);
    EXPECT_EQ(kextest::ReadFile(history), report + "\r\n");
    EXPECT_EQ(ctx.CurrentReportFile, shownFile);
    EXPECT_EQ(engine->ReportAddress(), report);
  }
}

// While a web report is on its way the window keeps answering; Escape on
// the download box stops it at once and the report shown stays, unasked.
TEST_F(WiredWindow, AStoppedDownloadLeavesTheShownReport) {
  rpg_01& w = Open();
  w.GoToPageNumber(3);
  kextest::LoopbackServer& server = WebSite();
  ASSERT_GT(server.port(), 0);
  int ticks = 0;
  bool stopped = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    auto* box = ShownDownloadBox();
    if (!box || stopped) return;
    stopped = true;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(box, &escape);
  });
  timer.start(20);
  const size_t asked = boxes.shown.size();
  w.comboaddress->setEditText(FromCp1252(server.url("/silent")));
  emit w.comboaddress->lineEdit()->returnPressed();
  timer.stop();
  EXPECT_TRUE(stopped);
  EXPECT_GT(ticks, 2);  // the window's own timers ran meanwhile
  EXPECT_EQ(boxes.shown.size(), asked);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(ShownDownloadBox(), nullptr);
  EXPECT_EQ(ToCp1252(w.windowTitle()), "Five pages");
  EXPECT_EQ(ToCp1252(w.comboaddress->currentText()), report);
  EXPECT_EQ(Page(), 3);
}

// A server that stops sending ends the load with a message after the stall
// time; the report shown stays.
TEST_F(WiredWindow, AStalledWebReportEndsWithAMessage) {
  rpg_01& w = Open();
  kextest::LoopbackServer& server = WebSite();
  ASSERT_GT(server.port(), 0);
  // Two slow seconds, not thirty; a server that sends a few bytes and stops
  // is that slow from the start.
  DownloadLimits quick;
  quick.stallSeconds = 2;
  quick.stallBytesPerSecond = 100;
  ASSERT_TRUE(engine->Net().SetLimits(quick));
  w.RunViewerCommand("KEXCMDLOADREPORT=" + server.url("/stall"));
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_NE(boxes.shown.back().text.find("stopped sending (nothing came for 2 seconds)"), std::string::npos)
      << boxes.shown.back().text;
  EXPECT_NE(boxes.shown.back().text.find(server.url("/stall")), std::string::npos);
  EXPECT_EQ(ToCp1252(w.windowTitle()), "Five pages");
  EXPECT_EQ(ToCp1252(w.comboaddress->currentText()), report);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(ShownDownloadBox(), nullptr);
}

// A web report named at start-up: the window is up before the download
// ends and the box stands over it; a stop leaves an empty window that
// still answers, with nothing in the address bar.
TEST_F(WiredWindow, AWebReportAtStartUpShowsTheWindowFirst) {
  rpg_01& w = Window();
  kextest::LoopbackServer& server = WebSite();
  ASSERT_GT(server.port(), 0);
  bool windowUp = false;
  QWidget* boxParent = nullptr;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* box = ShownDownloadBox();
    if (!box || boxParent) return;
    windowUp = w.isVisible();
    boxParent = box->parentWidget();
    box->Stop->click();
  });
  timer.start(20);
  w.ShowInState(ctx.options.MainWindowState);
  w.LoadReport(server.url("/silent"));
  timer.stop();
  EXPECT_TRUE(windowUp);
  EXPECT_EQ(boxParent, &w);
  EXPECT_EQ(boxes.shown.size(), 0u);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(ShownDownloadBox(), nullptr);
  EXPECT_EQ(ToCp1252(w.comboaddress->currentText()), "");
  EXPECT_FALSE(w.ProgramEnding());
  // The window takes the next report as usual.
  w.LoadReport(report);
  EXPECT_EQ(ToCp1252(w.windowTitle()), "Five pages");
  EXPECT_EQ(ToCp1252(w.comboaddress->currentText()), report);
}

// A value of the report's own settings that the page cannot take is said
// in the window too, as on paper, and the report is shown with the rest.
// DES scales no page, so no value of it is left out, nor said.
TEST_F(WiredWindow, AReportValueThePageCannotTakeIsSaid) {
  rpg_01& w = Window();
  // Over the first page as it stands, as every box of a load.
  std::string statusSeen;
  boxes.whileShown = [&] { statusSeen = w.p1->Image().isNull() ? "" : Status(); };
  const std::pair<std::string, bool> cases[] = {{"LM=99999", true}, {"DES=195", false}, {"TM=99999", true}};
  for (const auto& [setting, said] : cases) {
    boxes.shown.clear();
    statusSeen.clear();
    Open(setting + "\r\n");
    EXPECT_EQ(Page(), 1);
    if (!said) {
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{}) << setting;
      continue;
    }
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{setting + ": " + Lang(207)}) << setting;
    EXPECT_EQ(boxes.shown.at(0).icon, BoxIcon::Exclamation);
    EXPECT_EQ(statusSeen, PageStatus(1));
    EXPECT_EQ(ToCp1252(w.windowTitle()), "Five pages");
  }
}

// A name typed into the address bar that is a file here, missing or a
// link leading round in a circle, is said with its cause and never
// fetched; the report shown stays. A host's name still goes to the web.
TEST_F(WiredWindow, TheAddressBarNeverFetchesALocalName) {
  kextest::LoopbackProxy proxy(dir / "proxy.log");
  ASSERT_GT(proxy.port(), 0);
  kextest::LoopbackProxy::InThisProcess proxied(proxy);
  kextest::FolderGuard in(dir.path());
  ASSERT_EQ(::symlink("loop.kex", (dir / "loop.kex").c_str()), 0);
  ::mkdir((dir / "sub").c_str(), 0700);
  ASSERT_EQ(::symlink("l2.kex", (dir / "sub/l2.kex").c_str()), 0);
  rpg_01& w = Open();
  auto enter = [&w](const std::string& text) {
    w.comboaddress->setEditText(FromCp1252(text));
    emit w.comboaddress->lineEdit()->returnPressed();
  };
  const struct {
    std::string name, said;
  } cases[] = {{"inc/nothere.kex", "inc/nothere.kex: No such file or directory"},
               {"loop.kex", "loop.kex: Too many levels of symbolic links"},
               {"sub/l2.kex", "sub/l2.kex: Too many levels of symbolic links"},
               {"backup.old/r.kex",
                "backup.old/r.kex: No such file or directory; to fetch it from the web, write http://backup.old/r.kex"},
               {"sales.q1.kex", "sales.q1.kex: No such file or directory; to fetch it from the web, write http://sales.q1.kex"}};
  for (const auto& c : cases) {
    boxes.shown.clear();
    enter(c.name);
    ASSERT_EQ(boxes.shown.size(), 1u) << c.name;
    EXPECT_NE(boxes.shown[0].text.find(c.said), std::string::npos) << boxes.shown[0].text;
    EXPECT_EQ(ToCp1252(w.windowTitle()), "Five pages");
  }
  EXPECT_EQ(proxy.Requests(), "");
  boxes.shown.clear();
  ::mkdir((ctx.folders.WorkFolder + "/Cache").c_str(), 0700);
  enter("www.example.org/r.kex");
  EXPECT_EQ(proxy.Requests(), "GET http://www.example.org/r.kex\n") << (boxes.shown.empty() ? "" : boxes.shown[0].text);
}

// Generated names typed into the address bar (folders and files with dots,
// dashes, digits, either case, links; hosts of every form): one that could
// be a file's is never asked of the proxy, and the report shown stays when
// it cannot be read; one that is the web's reaches it, or is refused as an
// address the web cannot take. KEX_ADDRESS_SEEDS=FIRST[,COUNT] runs others.
TEST_F(WiredWindow, TheAddressBarFetchesGeneratedNamesOnlyAsTheRuleSays) {
  const auto [first, count, chosen] = kextest::SeedsOf("KEX_ADDRESS_SEEDS", 1, 2);
  kextest::LoopbackProxy proxy(dir / "proxy.log");
  ASSERT_GT(proxy.port(), 0);
  kextest::LoopbackProxy::InThisProcess proxied(proxy);
  kextest::FolderGuard in(dir.path());
  kextest::MakeNameWorld(dir.path());
  rpg_01& w = Open();
  int web = 0, local = 0;
  for (uint32_t seed = first; seed < first + count; ++seed) {
    std::mt19937 rng(seed);
    for (int n = 0; n < 30; ++n) {
      const kextest::GeneratedName g = kextest::GenerateName(rng);
      // The window reads a name without a dot as a report's, ".kex" after it.
      const std::string read = g.text.find('.') == std::string::npos ? g.text + ".kex" : g.text;
      const bool typedWeb = kextest::TypedWeb(read);
      SCOPED_TRACE("seed " + std::to_string(seed) + ": \"" + g.text + "\"" + (typedWeb ? " (web)" : " (local)"));
      (typedWeb ? web : local)++;
      ::unlink((dir / "proxy.log").c_str());
      // Nothing fetched before may stand for a fetch.
      std::filesystem::remove_all(ctx.folders.WorkFolder + "/Cache");
      ::mkdir((ctx.folders.WorkFolder + "/Cache").c_str(), 0700);
      boxes.shown.clear();
      w.comboaddress->setEditText(PathToQt(g.text));
      emit w.comboaddress->lineEdit()->returnPressed();
      const std::string requests = proxy.Requests();
      if (typedWeb) {
        const std::string said = boxes.shown.empty() ? "" : boxes.shown[0].text;
        const bool refused = said.find("cannot be downloaded") != std::string::npos ||
                             said.find("Cannot download ") != std::string::npos;
        EXPECT_TRUE(!requests.empty() || refused) << said;
      } else {
        EXPECT_EQ(requests, "");
        if (!boxes.shown.empty()) EXPECT_EQ(ToCp1252(w.windowTitle()), "Five pages") << boxes.shown[0].text;
      }
      // Back to the report, for the next name to leave or keep.
      w.LoadReport(report);
    }
  }
  if (!chosen) {
    EXPECT_GT(web, 3);
    EXPECT_GT(local, 10);
  }
}

// Help says when its page is not there, and, once the desktop's handler
// has ended, when nothing on this computer opens it; the window does not
// wait for the handler meanwhile.
TEST_F(WiredWindow, HelpSaysWhenItsPageCannotBeOpened) {
  kextest::TempDir bin;
  kextest::EnvGuard path("PATH", bin.path() + ":" + std::getenv("PATH"));
  kextest::WriteLoggingProgram(bin / "xdg-open", bin / "opened.log");
  rpg_01& w = Window();
  ctx.HelpFile = dir / "nohelp.html";
  w.MenuEntry("menu_helpcontents")->trigger();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{EntryWithName(Lang(431), ctx.HelpFile)});
  EXPECT_FALSE(kextest::Exists(bin / "opened.log"));

  boxes.shown.clear();
  ctx.HelpFile = dir / "help.html";
  kextest::WriteFile(ctx.HelpFile, "<html></html>");
  kextest::WriteFile(bin / "xdg-open", "#!/bin/sh\nexit 4\n");
  ::chmod((bin / "xdg-open").c_str(), 0755);
  w.MenuEntry("menu_helpcontents")->trigger();
  EXPECT_TRUE(boxes.shown.empty());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kextest::kHangSeconds);
  while (boxes.shown.empty() && std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Lang(430) + "\n" + ctx.HelpFile +
                                                 "\n(xdg-open: the program that opens it failed)"});
}

// A report that takes a while to open: the window is painted while it
// loads, and shows how far the load has come, the progress bar as the report
// is read (its caption whole on one line) and the page count as its pages
// are laid out, page 1 shown meanwhile. A close asked for meanwhile waits
// for the load to end, and no page is drawn half loaded.
TEST_F(WiredWindow, ALongLoadPaintsTheWindowAndShowsHowFarItHasCome) {
  std::string long_ = "REPORT_TITLE=Long\r\nPAPERSIZE=A4\r\n[HEADER]\r\n{S=10}Head{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 60000; ++i) long_ += "{S=9}{100}Row " + std::to_string(i) + "{3000}of the long report{\\N}\r\n";
  kextest::WriteFile(dir / "long.kex", long_);
  rpg_01& w = Window();
  w.ShowInState(ctx.options.MainWindowState);
  // What the window paints while the report loads: itself, and the page
  // status as it is shown.
  struct Painted : QObject {
    const ViewerContext* ctx = nullptr;
    QLabel* status = nullptr;
    QProgressBar* bar = nullptr;
    PagePicture* page = nullptr;
    int whileLoading = 0;
    std::vector<std::string> statuses;
    std::vector<bool> captionsWhole;
    // Of each status painted while the pages are counted: page 1 is shown.
    std::vector<bool> pageShown;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() != QEvent::Paint || ctx->flags.Loading == 0) return false;
      if (watched == status) {
        statuses.push_back(ToCp1252(status->text()));
        if (statuses.back().ends_with("+")) pageShown.push_back(page->isVisible() && Inked(page->Image()));
      } else if (watched == bar) {
        captionsWhole.push_back(bar->fontMetrics().horizontalAdvance(bar->text()) < bar->contentsRect().width());
      } else {
        ++whileLoading;
      }
      return false;
    }
    static bool Inked(const QImage& image) {
      for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
          if (qGray(image.pixel(x, y)) < 128) return true;
      return false;
    }
  } painted;
  painted.ctx = &ctx;
  painted.status = w.StatusPanel1;
  painted.bar = w.Progressbar1;
  painted.page = w.p1;
  w.installEventFilter(&painted);
  w.StatusPanel1->installEventFilter(&painted);
  w.Progressbar1->installEventFilter(&painted);
  std::vector<int> progress;
  QObject::connect(w.Progressbar1, &QProgressBar::valueChanged, &painted, [&](int value) {
    if (ctx.flags.Loading > 0) progress.push_back(value);
  });
  bool closeAsked = false, shownWhileClosing = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (ctx.flags.Loading == 0 || closeAsked) return;
    closeAsked = true;
    w.close();
    shownWhileClosing = w.isVisible();
  });
  timer.start(0);
  w.LoadReport(dir / "long.kex");
  timer.stop();
  w.removeEventFilter(&painted);
  w.StatusPanel1->removeEventFilter(&painted);
  w.Progressbar1->removeEventFilter(&painted);
  EXPECT_GT(painted.whileLoading, 0);
  ASSERT_FALSE(painted.captionsWhole.empty());
  EXPECT_EQ(std::count(painted.captionsWhole.begin(), painted.captionsWhole.end(), false), 0);
  ASSERT_FALSE(painted.pageShown.empty());
  EXPECT_EQ(std::count(painted.pageShown.begin(), painted.pageShown.end(), false), 0);
  ASSERT_GE(progress.size(), 2u);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_LT(progress.front(), progress.back());
  const std::string counting = Lang(151) + " ";
  EXPECT_NE(std::find_if(painted.statuses.begin(), painted.statuses.end(),
                         [&](const std::string& s) { return s.rfind(counting, 0) == 0 && s.back() == '+'; }),
            painted.statuses.end());
  // The report is shown whole, then the window closes as asked.
  EXPECT_TRUE(shownWhileClosing);
  EXPECT_EQ(ToCp1252(w.windowTitle()), "Long");
  EXPECT_EQ(Page(), 1);
  EXPECT_FALSE(ctx.exitDone);
  QApplication::processEvents();
  EXPECT_TRUE(w.ProgramEnding());
  EXPECT_FALSE(w.isVisible());
}
