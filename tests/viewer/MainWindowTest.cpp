#include "viewer/rpg_01.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "common/SideFiles.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "platform/qt/Encoding.h"
#include "viewer/PagePicture.h"
#include "viewer/ReportEngine.h"
#include "viewer/Startup.h"
#include "viewer/ToolbarLayout.h"
#include "viewer/ViewerOptionEffects.h"
#include "viewer/Zoom.h"
#include "viewer/frmSplash.h"
#include "viewer/gotopage.h"
#include "ViewerTestSupport.h"

using namespace kex;

namespace {
// Common ground for most tests here: a prepared context, a five-page engine and a small report
// file on disk. The constructor stops short of creating the window, which leaves a test free to
// change options or permissions first.
struct WindowFixture : ::testing::Test {
  WindowFixture() : engine(5) {
    kextest::PrepareContext(ctx, dir);
    report = dir / "report.kex";
    kextest::WriteFile(report, "[HEADER]\r\n[DATA]\r\nline\r\n");
  }
  // Creates the window on the first call and returns that same one afterwards. The fixed size of
  // 1000 by 700 keeps layout results such as scroll ranges repeatable.
  rpg_01& Window() {
    if (!window) {
      window = std::make_unique<rpg_01>(ctx, engine, boxes, busy);
      window->resize(1000, 700);
    }
    return *window;
  }
  std::string Lang(int n) const { return ctx.language(n); }
  // Converts the status text to code page 1252, the form in which the language table's strings are
  // compared.
  std::string Status() { return ToCp1252(Window().StatusText()); }
  // Runs `step` on the modal window that the next call opens.
  template <typename Dialog, typename Step>
  void OnModal(Step step) {
    // A modal window blocks its caller until it closes, so the step has to be queued beforehand.
    // The zero timer fires inside the dialog's own event loop, when that dialog is the active
    // modal widget. `OnModal` must therefore come before the call that opens the window.
    QTimer::singleShot(0, [step] {
      auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
      // The assertion leaves only this lambda, which is enough to keep `step` from using a null
      // pointer when another kind of window, or none, is open.
      ASSERT_NE(dialog, nullptr);
      step(*dialog);
    });
  }

  // Members are destroyed in reverse order, so the window goes first, while the context, engine,
  // boxes and busy pointer it was built with still exist, and the folder goes last. Keep `window`
  // at the end and `dir` at the start.
  kextest::TempDir dir;
  std::string report;
  ViewerContext ctx;
  BlankReportEngine engine;
  kextest::WatchedBoxes boxes;
  RecordingBusyPointer busy;
  std::unique_ptr<rpg_01> window;
};

// Keys in button order. Positions count from 1, so position p is element p - 1: "salvar" is
// element 21 and therefore button 22. The position numbers used throughout the tests depend on
// this order.
const char* const kToolbar1Keys[] = {
    "back01", "back02", "ir", "for01", "for02", "aa", "acerca", "aleja", "zx", "findtext",
    "findagain", "sdfsdf", "fixedver", "fixedhor", "fixedboth", "ssd", "imprime", "printsetup",
    "sendbymail", "ouiy", "abrir", "salvar", "CSV", "PDFbutton", "XLSbutton", "asda", "refresh",
    "stop", "trrrr", "nuevo", "edit", "columns", "noprint", "config", "graphaid", "yyytrd",
    "salir", "about"};
// Same numbering as above. Empty strings hold a place and must stay, or every later position
// shifts: AUTOSAVE is 21 only because the blanks before it are counted. Some keys, such as
// "config" and "edit", also occur on the first toolbar at other positions.
const char* const kToolbar5Keys[] = {
    "fixedver", "fixedhor", "fixedboth", "", "MANO", "MARKER", "changecolor01", "TILDE",
    "changecolor02", "COMMENTS", "TEXTNOTE", "", "SEEORNOT", "", "DELETEMARKS", "DELETEALL", "",
    "UNDO", "REDO", "", "AUTOSAVE", "", "config", "edit", "columns", "noprint", "graphaid",
    "colors"};
}  // namespace

TEST_F(WindowFixture, ToolbarPositionsKeysAndKinds) {
  rpg_01& w = Window();
  for (int p = 1; p <= kToolbar1Buttons; ++p) {
    EXPECT_EQ(w.Toolbar1Button(p).Key, kToolbar1Keys[p - 1]) << p;
    EXPECT_EQ(w.Toolbar1Button(p).Action->objectName().toStdString(), kToolbar1Keys[p - 1]);
  }
  for (int p = 1; p <= kToolbar5Buttons; ++p) EXPECT_EQ(w.Toolbar5Button(p).Key, kToolbar5Keys[p - 1]) << p;
  EXPECT_EQ(w.Toolbar1->actions().size(), kToolbar1Buttons);
  EXPECT_EQ(w.Toolbar5->actions().size(), kToolbar5Buttons);
  // Positions outside 1 to 38 give a slot with a null action instead of failing, checked just
  // below and just above the range.
  EXPECT_EQ(w.Toolbar1Button(0).Action, nullptr);
  EXPECT_EQ(w.Toolbar1Button(39).Action, nullptr);

  for (int p : {6, 12, 16, 20, 26, 29, 36}) EXPECT_TRUE(w.Toolbar1Button(p).Action->isSeparator()) << p;
  for (int p : {13, 14, 15, 32, 33}) EXPECT_TRUE(w.Toolbar1Button(p).Action->isCheckable()) << p;
  for (int p : {5, 13, 21}) EXPECT_TRUE(w.Toolbar5Button(p).Action->isChecked()) << p;
  EXPECT_FALSE(w.Toolbar5Button(6).Action->isChecked());

  // Drop-down entries also count from 1. With three entries, `Entry(3)` is the last and `Entry(4)`
  // gives null.
  const ToolbarSlot& save = w.Toolbar1Button(22);
  ASSERT_EQ(save.Entries.size(), 3u);
  EXPECT_EQ(save.Entry(2)->objectName(), "savetemplate");
  EXPECT_EQ(save.Entry(3)->objectName(), "savetemplateas");
  EXPECT_EQ(save.Entry(4), nullptr);
  EXPECT_EQ(ToCp1252(save.Entry(1)->text()), Lang(164));
  EXPECT_EQ(ToCp1252(w.Toolbar1Button(19).Entry(1)->text()), Lang(437));
  EXPECT_EQ(ToCp1252(w.Toolbar1Button(21).Entry(2)->text()), Lang(324));
  EXPECT_EQ(w.Toolbar5Button(24).Entry(3)->objectName(), "withkexeditor");
}

TEST_F(WindowFixture, TextsComeFromTheLanguageTable) {
  rpg_01& w = Window();
  ASSERT_FALSE(Lang(171).empty());
  EXPECT_EQ(ToCp1252(w.Toolbar1Button(1).Action->toolTip()), Lang(171));
  EXPECT_EQ(ToCp1252(w.Toolbar1Button(27).Action->toolTip()), Lang(322));
  EXPECT_EQ(ToCp1252(w.CSize->toolTip()), Lang(178));
  // Some buttons share one text: the two colour buttons have the same tip, and "fixedver" reads
  // the same on both toolbars.
  EXPECT_EQ(w.Toolbar5Button(7).Action->toolTip(), w.Toolbar5Button(9).Action->toolTip());
  EXPECT_EQ(w.Toolbar1Button(13).Action->toolTip(), w.Toolbar5Button(1).Action->toolTip());
  EXPECT_EQ(ToCp1252(w.MenuEntry("go_topage")->text()), Lang(173));
  EXPECT_EQ(ToCp1252(w.MenuEntry("menu_exit")->text()), Lang(398));
  EXPECT_EQ(ToCp1252(w.MenuEntry("menu_file")->text()), Lang(388));
  EXPECT_EQ(w.MenuEntry("menu_openreport")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  // An unknown menu name gives null, so a mistyped name in a test shows up as a null pointer and
  // not as some other entry.
  EXPECT_EQ(w.MenuEntry("nonsense"), nullptr);
}

TEST_F(WindowFixture, CreationHidesTheMainFreezeButtonsAndTheLowerBars) {
  rpg_01& w = Window();
  for (int p : {13, 14, 15, 16}) EXPECT_FALSE(w.Toolbar1Button(p).Action->isVisible()) << p;
  for (int p : {1, 2, 3}) EXPECT_TRUE(w.Toolbar5Button(p).Action->isVisible()) << p;
  // The window is never shown in this test, so `isVisible()` would be false for all its widgets.
  // `isHidden()` tells whether the widget itself was hidden. Actions keep their own visible flag,
  // which is why the buttons above can be asked directly.
  EXPECT_TRUE(w.Toolbar3->isHidden());
  EXPECT_TRUE(w.Toolbar4->isHidden());
  EXPECT_FALSE(w.Toolbar2->isHidden());
  EXPECT_EQ(ctx.bars.SectionBarHeight, 0);
  EXPECT_EQ(ctx.bars.TemplateBarHeight, 0);
  EXPECT_EQ(ctx.annotations.MarkerStrokeLeft, 100000);
  // No logo file in the data folder: no logo and no message.
  w.ApplyViewerOptions();
  EXPECT_TRUE(w.dist16->isHidden());
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(WindowFixture, LogoFromTheDataFolderShowsOutsideDesignMode) {
  QImage logo(16, 16, QImage::Format_RGB32);
  logo.fill(Qt::red);
  // The picture has to be on disk before `ApplyViewerOptions` runs, since that call is what
  // decides whether `dist16` appears.
  ASSERT_TRUE(logo.save(PathToQt(ctx.folders.DataFolder + "/distsml.bmp"), "BMP"));
  Window().ApplyViewerOptions();
  EXPECT_FALSE(Window().dist16->isHidden());
}

TEST_F(WindowFixture, ViewerOptionsHideButtonsMenusAndSetAutoSave) {
  BarHeights bars;
  // Parsing here only fills `ctx.options`. The heights go to a local variable and no window is
  // passed, so buttons and menus change only when `ApplyViewerOptions` is called further down.
  ParseViewerOptions("/OSXWRD", ctx.options, bars);
  rpg_01& w = Window();
  w.ApplyViewerOptions();
  for (int p : {21, 22, 23, 24, 27, 36, 1, 2, 3, 4, 5, 6})
    EXPECT_FALSE(w.Toolbar1Button(p).Action->isVisible()) << p;
  EXPECT_TRUE(w.Toolbar1Button(25).Action->isVisible());
  for (const char* menu : {"menu_openreport", "menu_openaddress", "menu_savereportas",
                           "menu_export", "menu_reloadreport", "reloadreport", "go_firstpage",
                           "go_lastpage", "ratuta"})
    EXPECT_FALSE(w.MenuEntry(menu)->isVisible()) << menu;
  QAction* autoSave = w.Toolbar5Button(kAutoSavePosition).Action;
  EXPECT_FALSE(autoSave->isChecked());
  EXPECT_EQ(ToCp1252(autoSave->toolTip()), Lang(410));
  EXPECT_EQ(ctx.options.AutoSave, 0);

  // Pressing AUTOSAVE switches saving on, and the next load keeps it on.
  autoSave->trigger();
  // The button writes its state back to `ctx.options`. The second `ApplyViewerOptions` reads it
  // from there, so the user's choice outlasts the option string that had switched saving off.
  EXPECT_EQ(ctx.options.AutoSave, 1);
  w.ApplyViewerOptions();
  EXPECT_TRUE(autoSave->isChecked());
  EXPECT_EQ(ToCp1252(autoSave->toolTip()), Lang(409));
  EXPECT_EQ(ctx.options.AutoSave, 1);
}

TEST_F(WindowFixture, OptionsThatHideBarsAtOnce) {
  rpg_01& w = Window();
  // Passing the window as the last argument lets the parser hide the bars immediately, with no
  // call to `ApplyViewerOptions`. It also sets the heights in `ctx.bars` to zero, which the later
  // layout needs to place the page at the very top.
  ParseViewerOptions("/TUBA", ctx.options, ctx.bars, &w);
  EXPECT_TRUE(w.Toolbar1->isHidden());
  EXPECT_TRUE(w.Toolbar5->isHidden());
  EXPECT_TRUE(w.Toolbar2->isHidden());
  EXPECT_TRUE(w.StatusBar1->isHidden());
  EXPECT_TRUE(w.VScroll1->isHidden());
  EXPECT_EQ(ctx.bars.MainToolbarHeight + ctx.bars.AnnotationBarHeight + ctx.bars.AddressBarHeight, 0);

  // The resize keeps the status bar hidden and the page directly at the top.
  engine.Load(report);
  w.LoadReport(report);
  w.Form_Resize();
  EXPECT_TRUE(w.StatusBar1->isHidden());
  EXPECT_FALSE(w.VScroll1->isVisible());
  EXPECT_EQ(w.p1->y(), 0);
}

TEST_F(WindowFixture, ReportPermissionsEnableButtonsAndMenus) {
  ReportPermissions perms;
  perms.PrintAllowed = "N";
  engine.SetPermissions(perms);
  // With a single page there is nowhere to turn to, and buttons 1 to 5 are disabled. The later
  // load has three pages and stands on page 1, so button 4 must be enabled again.
  engine.SetPageCount(1);
  rpg_01& w = Window();
  w.LoadReport(report);
  for (int p = 1; p <= 5; ++p) EXPECT_FALSE(w.Toolbar1Button(p).Action->isEnabled()) << p;
  EXPECT_FALSE(w.Toolbar1Button(17).Action->isEnabled());
  EXPECT_FALSE(w.MenuEntry("menu_printreport")->isEnabled());
  EXPECT_TRUE(w.Toolbar1Button(19).Action->isEnabled());
  EXPECT_TRUE(w.Toolbar1Button(33).Action->isChecked());

  // A permissive report after a restrictive one enables again.
  engine.SetPermissions({});
  engine.SetPageCount(3);
  w.LoadReport(report);
  EXPECT_TRUE(w.Toolbar1Button(17).Action->isEnabled());
  EXPECT_TRUE(w.Toolbar1Button(4).Action->isEnabled());
}

TEST_F(WindowFixture, LoadShowsPageOneOrTheStartPanel) {
  rpg_01& w = Window();
  // `isVisible()` is true only when all parents are shown too, so the checks on `p1` need the
  // window on screen.
  w.show();
  // A report that cannot be loaded leaves the start panel, the general title and `kNoReportFile`
  // as the current file. The second load then has to undo all of that.
  w.LoadReport(dir / "missing.kex");
  EXPECT_TRUE(w.StartPanelShown());
  EXPECT_EQ(ctx.CurrentReportFile, kNoReportFile);
  EXPECT_EQ(ToCp1252(w.windowTitle()), Lang(140));
  EXPECT_EQ(ToCp1252(w.Label1->text()), Lang(359));
  EXPECT_FALSE(w.p1->isVisible());

  w.LoadReport(report);
  EXPECT_FALSE(w.StartPanelShown());
  EXPECT_TRUE(w.p1->isVisible());
  EXPECT_EQ(engine.CurrentPage(), 1);
  EXPECT_EQ(Status(), Lang(151) + " 1 " + Lang(152) + " 5");
  EXPECT_EQ(w.windowTitle(), "report.kex");
  EXPECT_EQ(w.CSize->currentText(), "100 %");
  EXPECT_EQ(w.CSize->count(), 9);
  EXPECT_FALSE(w.p1->Image().isNull());
  w.hide();
}

TEST_F(WindowFixture, PageTurnsDrawAndScrollToTheTop) {
  rpg_01& w = Window();
  w.LoadReport(report);
  // Moves the bar away from the top first, so that the zero read after the page turn shows a real
  // reset.
  w.VScroll1->setValue(150);
  w.GoToNextPage();
  EXPECT_EQ(engine.CurrentPage(), 2);
  EXPECT_EQ(w.VScroll1->value(), 0);
  EXPECT_EQ(Status(), Lang(151) + " 2 " + Lang(152) + " 5");

  w.GoToLastPage();
  EXPECT_EQ(engine.CurrentPage(), 5);
  // Counts drawings from here. The two calls on the last page add none. Afterwards the first jump
  // to page 1 adds one, the step back from page 1 adds none, and the second jump to page 1 adds
  // one more, which makes `drawn + 2`.
  const size_t drawn = engine.DrawnPages().size();
  w.GoToNextPage();
  w.GoToLastPage();
  EXPECT_EQ(engine.DrawnPages().size(), drawn);  // on the last page nothing is drawn

  w.GoToFirstPage();
  w.GoToPreviousPage();
  EXPECT_EQ(engine.CurrentPage(), 1);
  w.GoToFirstPage();
  EXPECT_EQ(engine.DrawnPages().back(), 1);
  EXPECT_EQ(engine.DrawnPages().size(), drawn + 2);  // first page redraws page 1
}

// Odd pages are red over their middle, even pages white there.
class StripedEngine : public BlankReportEngine {
 public:
  using BlankReportEngine::BlankReportEngine;
  // Draws the blank page first and the red box over it, leaving a margin of 1000 units scaled by
  // the zoom. The colour value has red in its low byte, so 0x0000FF is pure red, not blue.
  // Neighbouring pages thus differ at the centre, and a stale picture is noticed.
  bool DrawPage(int32_t page, double zoom, Surface& s) override {
    if (!BlankReportEngine::DrawPage(page, zoom, s)) return false;
    if (page % 2 == 1) {
      s.ForeColor = 0x0000FF;
      s.FilledBox(1000 * zoom, 1000 * zoom, s.ScaleWidth() - 1000 * zoom, s.ScaleHeight() - 1000 * zoom);
    }
    return true;
  }
};

TEST(PageTurnPicture, EachTurnShowsTheNewPageAloneWithTheBarsOnTop) {
  kextest::TempDir dir;
  ViewerContext ctx;
  kextest::PrepareContext(ctx, dir);
  const std::string report = dir / "report.kex";
  kextest::WriteFile(report, "[HEADER]\r\n[DATA]\r\nline\r\n");
  StripedEngine engine(6);
  kextest::WatchedBoxes boxes;
  RecordingBusyPointer busy;
  rpg_01 w(ctx, engine, boxes, busy);
  w.resize(1000, 700);
  w.show();
  w.LoadReport(report);
  QApplication::processEvents();
  ASSERT_TRUE(w.VScroll1->isVisible());

  // A widget made over the page later (as a note is) stays under the bars.
  auto* late = new QWidget(w.PageAreaWidget);
  late->setGeometry(w.VScroll1->geometry());
  late->show();

  const QPoint inPage(w.p1->width() / 2, 150);  // inside the red part, left of the bar
  const QPoint onBar = w.VScroll1->rect().center();
  // Takes the window's pixels as they appear on screen, so overlapping widgets count. Grabbing one
  // widget alone would not tell what covers it.
  auto screen = [&] { return w.screen()->grabWindow(w.winId()).toImage(); };
  auto shownAt = [&](const QImage& image, QWidget* widget, QPoint at) {
    // The screenshot is in device pixels while widget positions are logical. At a ratio of 2, the
    // point (100, 150) is read at (200, 300).
    return image.pixelColor(widget->mapTo(&w, at) * image.devicePixelRatio()).rgb();
  };
  for (int32_t page = 2; page <= 5; ++page) {
    w.GoToNextPage();
    QApplication::processEvents();
    ASSERT_EQ(engine.CurrentPage(), page);
    const QRgb expected = page % 2 == 1 ? qRgb(255, 0, 0) : qRgb(255, 255, 255);
    // Checks the stored picture first and the screen afterwards, which separates a page drawn
    // wrongly from a page drawn well but covered or not repainted.
    EXPECT_EQ(w.p1->Image().pixel(w.p1->Image().rect().center()), expected) << "page " << page;
    const QImage shown = screen();
    EXPECT_EQ(shownAt(shown, w.p1, inPage), expected) << "page " << page;
    EXPECT_EQ(shownAt(shown, w.VScroll1, onBar), w.VScroll1->grab().toImage().pixelColor(onBar).rgb())
        << "page " << page;
  }
  // Qt keeps child widgets in stacking order, with the topmost last, so a higher index here means
  // nearer to the viewer. Children that are not widgets are left out.
  std::vector<QObject*> stacked;
  for (QObject* child : w.PageAreaWidget->children())
    if (child->isWidgetType()) stacked.push_back(child);
  auto level = [&](QObject* widget) { return std::find(stacked.begin(), stacked.end(), widget) - stacked.begin(); };
  for (QObject* below : {static_cast<QObject*>(w.p1), static_cast<QObject*>(w.pboth), static_cast<QObject*>(late)})
    for (QObject* bar : {w.VScroll1, w.HScroll1}) EXPECT_GT(level(bar), level(below));
  EXPECT_GT(level(w.phor), level(w.p1));
}

TEST_F(WindowFixture, GoToPageByNumber) {
  rpg_01& w = Window();
  w.LoadReport(report);
  // A number past the end but within `MaxPages` is brought back to the last page with a message:
  // 40 becomes 5. Numbers below zero or above `MaxPages`, tried further down, are dropped with no
  // message and no drawing.
  w.GoToPageNumber(40);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, Lang(167) + " 5");
  EXPECT_EQ(boxes.shown[0].title, Lang(140));
  EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Information);
  EXPECT_EQ(engine.CurrentPage(), 5);

  w.GoToPageNumber(3);
  EXPECT_EQ(engine.CurrentPage(), 3);
  const size_t drawn = engine.DrawnPages().size();
  w.GoToPageNumber(-2);
  w.GoToPageNumber(ctx.folders.MaxPages + 1);
  EXPECT_EQ(engine.DrawnPages().size(), drawn);
  EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(WindowFixture, GoToPageWindow) {
  rpg_01& w = Window();
  w.LoadReport(report);
  OnModal<gotopage>([this](gotopage& d) {
    EXPECT_EQ(ToCp1252(d.windowTitle()), Lang(120));
    EXPECT_EQ(ctx.flags.ActivateGuard, 1);
    // The leading digits count, so "4th" goes to page 4. Key code 13 is Enter and 27 is Escape.
    d.Text1->setText("4th");
    d.Text1_KeyPress(13);
  });
  // Zero is the value that opens the page window. The call returns once the queued step has closed
  // it, and the guard must be back at 0 by then.
  w.GoToPageNumber(0);
  EXPECT_EQ(engine.CurrentPage(), 4);
  EXPECT_EQ(ctx.flags.ActivateGuard, 0);
  EXPECT_EQ(ctx.flags.SearchRequested, 0);  // nothing left to swallow a later load

  // Escape, or a fraction, redraws the page shown.
  for (const char* typed : {"", "2.5"}) {
    // Read anew on each pass, because every round adds exactly one drawing, of the page already
    // shown.
    const size_t drawn = engine.DrawnPages().size();
    OnModal<gotopage>([typed](gotopage& d) {
      d.Text1->setText(typed);
      d.Text1_KeyPress(*typed ? 13 : 27);
    });
    w.GoToPageNumber(0);
    EXPECT_EQ(engine.CurrentPage(), 4) << typed;
    EXPECT_EQ(engine.DrawnPages().size(), drawn + 1) << typed;
  }
}

TEST_F(WindowFixture, ZoomStepsResizeThePictureAndRestoreTheStatus) {
  rpg_01& w = Window();
  w.LoadReport(report);
  const QString status = w.StatusText();
  const int height = w.p1->height();
  // Set to 1 beforehand so that the 0 found after `Lupas` is known to come from that call.
  ctx.flags.ExecEnabled = 1;
  w.Lupas(kZoomIn);
  EXPECT_EQ(w.CSize->currentText(), "120 %");
  EXPECT_DOUBLE_EQ(ctx.ZoomFactor, 1.2);
  // The picture height is a whole number of pixels, so scaling by 1.2 can miss the exact product
  // by rounding.
  EXPECT_NEAR(w.p1->height(), height * 1.2, 1.5);
  EXPECT_EQ(w.StatusText(), status);
  EXPECT_EQ(ctx.flags.ExecEnabled, 0);

  // Choosing "50 %" in the box.
  w.CSize->setCurrentIndex(1);
  // The handler is called directly after the index is set, so the test does not depend on which
  // signal a change made in code sends.
  w.CSize_Click();
  EXPECT_DOUBLE_EQ(ctx.ZoomFactor, 0.5);
  EXPECT_EQ(w.CSize->currentText(), "50 %");

  // At the top of the ladder nothing is drawn again.
  ctx.ZoomFactor = 3;
  // `kZoomApply` takes over the factor just written to `ctx`. The drawings are counted after it,
  // so only the refused step beyond 300 % is measured.
  w.Lupas(kZoomApply);
  const size_t drawn = engine.DrawnPages().size();
  w.Lupas(kZoomIn);
  EXPECT_EQ(engine.DrawnPages().size(), drawn);
  EXPECT_EQ(w.CSize->currentText(), "300 %");
}

TEST_F(WindowFixture, APictureTooLargeForTheZoomFallsBackTo100) {
  engine.SetGeometry({200000, 11906, 0, 1});  // fits at 100 %, not at 300 %
  rpg_01& w = Window();
  w.LoadReport(report);
  // Loading at 100 % must raise no message, so the single box counted below belongs to the zoom.
  ASSERT_TRUE(boxes.shown.empty());
  ctx.ZoomFactor = 3;
  w.Lupas(kZoomApply);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, Lang(kZoomFailedMessage));
  EXPECT_DOUBLE_EQ(ctx.ZoomFactor, 1);
  EXPECT_EQ(w.CSize->currentText(), "100 %");
  EXPECT_FALSE(w.p1->Image().isNull());
}

TEST_F(WindowFixture, LayoutPlacesTheWidgetsAndScrollingMovesThePage) {
  rpg_01& w = Window();
  w.show();
  w.LoadReport(report);
  w.Form_Resize();
  const PageArea& area = w.Area();
  EXPECT_TRUE(w.VScroll1->isVisible());
  EXPECT_FALSE(w.HScroll1->isVisible());
  // Layout values are kept in units of 15 to a pixel: a `Left` of 150 puts the widget at x 10.
  EXPECT_EQ(w.p1->x(), static_cast<int>(std::lround(area.p1.Left / 15)));
  EXPECT_EQ(w.VScroll1->maximum(), 200);
  EXPECT_EQ(w.VScroll1->singleStep(), 1);

  std::vector<double> moves;
  // Connected after the load and the resize, so the list holds only the moves that scrolling
  // causes.
  QObject::connect(&w, &rpg_01::PageMoved, [&](double, double dy) { moves.push_back(dy); });
  const int top = w.p1->y();
  w.VScroll1->setValue(100);
  EXPECT_LT(w.p1->y(), top);
  ASSERT_EQ(moves.size(), 1u);
  // The signal reports the move in the same units of 15 to a pixel, negative when the page goes
  // up: 4 pixels up is about -60. The tolerance of 15 allows one pixel of rounding.
  EXPECT_NEAR(moves[0], (w.p1->y() - top) * 15.0, 15);
  EXPECT_EQ(w.VScroll1->property("Tag").toString().toStdString(), area.VScroll1.Tag);

  // While the hand tool pans, the bar moves nothing.
  ctx.flags.PanInProgress = 1;
  const int y = w.p1->y();
  w.VScroll1->setValue(150);
  EXPECT_EQ(w.p1->y(), y);
  w.hide();
}

TEST_F(WindowFixture, AboutBox) {
  rpg_01& w = Window();
  OnModal<frmSplash>([this](frmSplash& about) {
    EXPECT_EQ(ctx.flags.ActivateGuard, 1);
    EXPECT_EQ(ToCp1252(about.windowTitle()), Lang(191));
    EXPECT_EQ(ToCp1252(about.statuslabel->text()), Lang(284));
    EXPECT_EQ(ToCp1252(about.Command2->text()), Lang(105));
    EXPECT_TRUE(about.Command2->isVisibleTo(&about));
    EXPECT_TRUE(about.Command5->isVisibleTo(&about));
    EXPECT_EQ(about.Command5->text(), "Updates");
    // The notice and where the program keeps its files fill the frame, and
    // the box ends under it.
    EXPECT_TRUE(about.Frame1->geometry().contains(about.statuslabel->geometry()));
    EXPECT_TRUE(about.Frame1->geometry().contains(about.detailslabel->geometry()));
    EXPECT_TRUE(about.detailslabel->text().contains(QString::fromStdString(ctx.folders.DataFolder)));
    EXPECT_LE(about.height() - about.Frame1->geometry().bottom(), 10);
    // Closing the box here is what lets `ShowAbout` return and put the guard back to 0.
    about.Command2->click();
  });
  w.ShowAbout();
  EXPECT_EQ(ctx.flags.ActivateGuard, 0);

  // As the start-up form (guard not 1) it prepares nothing and does not close.
  frmSplash splash(ctx, boxes);
  splash.Form_Load();
  EXPECT_FALSE(splash.Command2->isVisibleTo(&splash));
  splash.Command2_Click();
  EXPECT_EQ(splash.result(), QDialog::Rejected);
}

TEST_F(WindowFixture, UpdaterMissingIsToldAndChangesNothing) {
  // With the guard at 1 the form loads as the About box, the state in which it is prepared for
  // use.
  ctx.flags.ActivateGuard = 1;
  frmSplash about(ctx, boxes);
  about.Form_Load();
  about.Command5_Click();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_NE(boxes.shown[0].text.find(kUpdaterProgram), std::string::npos);
}

TEST_F(WindowFixture, ExitRoutineRunsOnceWhicheverWayOut) {
  // A recognisable value for the exit routine to write, so the saved file can be told by its
  // content.
  ctx.files.notes.FontName = "Arial";
  rpg_01& w = Window();
  w.show();
  w.Form_Terminate();
  EXPECT_TRUE(ctx.exitDone);
  const std::string comments = ctx.folders.DataFolder + "/COMMENTS.INI";
  EXPECT_NE(kextest::ReadFile(comments).find("Arial"), std::string::npos);
  ::unlink(comments.c_str());
  // The file was deleted just before, so a second full run would create it again. `ctx.exitDone`,
  // set by the first run, is the mark that the work is done.
  RunExitRoutine(ctx, boxes);  // main's own call after the event loop
  EXPECT_FALSE(kextest::Exists(comments));
}

TEST(OpenDialogFilter, LanguageTextToQtFilters) {
  // Names and patterns alternate between bars. Semicolons become spaces, "*.*" becomes "*", and
  // the pairs are joined with ";;" as Qt expects. A text without a bar passes through unchanged,
  // and a name with an empty pattern keeps empty brackets.
  EXPECT_EQ(OpenDialogFilter("Kex reports|*.kex;*.kdn|All files|*.*"),
            "Kex reports (*.kex *.kdn);;All files (*)");
  EXPECT_EQ(OpenDialogFilter("Reports (*.kex)"), "Reports (*.kex)");
  EXPECT_EQ(OpenDialogFilter("Odd|"), "Odd ()");
}
