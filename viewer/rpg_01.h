#pragma once
// The viewer's main window: the toolbars (buttons addressed by position),
// the address, section and template bars, the status bar, the zoom box and
// the page area with the page picture, its scroll bars and their covers.
// The window lays itself out in twips, zooms and turns pages; the report
// itself comes from a ReportEngine.
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/StartupOptions.h"
#include "viewer/WindowLayout.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QScrollBar;
class QStatusBar;
class QToolBar;

namespace kex {

class BusyPointer;
class ClickLabel;
class MessageBoxes;
class PagePicture;
class ReportEngine;
struct ViewerContext;

// One position of a toolbar.
struct ToolbarSlot {
  std::string Key;
  QAction* Action = nullptr;
  QMenu* Menu = nullptr;                 // drop-down buttons
  std::vector<QAction*> Entries;         // the drop-down's entries, position 1 first
  QAction* Entry(int position) const;    // nullptr outside 1..Entries.size()
};

// The open dialog's filter from its language text, written as
// "Reports|*.kex;*.kdn|All files|*.*".
QString OpenDialogFilter(const std::string& text);

class rpg_01 : public QMainWindow, public OptionWindow {
  Q_OBJECT
 public:
  rpg_01(ViewerContext& context, ReportEngine& engine, MessageBoxes& boxes, BusyPointer& busy,
         QWidget* parent = nullptr);
  ~rpg_01() override;

  // Toolbar positions from 1; a position outside the toolbar gives an empty slot.
  const ToolbarSlot& Toolbar1Button(int position) const;
  const ToolbarSlot& Toolbar5Button(int position) const;
  // A menu entry of the window by its name (menu_..., go_..., use_...); nullptr if none.
  QAction* MenuEntry(const std::string& name) const;

  // Heights of the address and the annotation toolbar, in twips.
  double Toolbar2HeightTwips() const;
  double Toolbar5HeightTwips() const;

  // OptionWindow: what some start-up options do to the window at once.
  void HideStatusBar() override;
  void HideToolbars() override;
  void HideAddressBar() override;
  void HideSectionBar() override;
  void HideScrollBars() override;
  void PlaceWindow(const WindowRect& geometry) override;

  // Shows the window in state 0 normal, 1 minimised, 2 maximised.
  void ShowInState(int state);

  // The option flags applied to buttons, menus and the window.
  void ApplyViewerOptions();
  // Paging buttons by the page count, the rest by the report's permissions.
  void EnableReportButtons();
  // Releases the three freeze buttons of the main toolbar.
  void ReleaseFreezeButtons();

  // Layout.
  void Form_Resize();
  void LayoutMainWindow();
  void UpdateScrollBars();
  void HScroll1_Change();
  void VScroll1_Change();
  const PageArea& Area() const { return area_; }
  WindowFacts Facts() const;

  // Zoom: 1 in, 2 out, anything else applies the zoom in force.
  void Lupas(int operation);
  void CSize_Click();
  // Fills the zoom box with its nine steps and shows "100 %".
  void FillZoomBox();

  // Page navigation.
  void GoToFirstPage();
  void GoToPreviousPage();
  void GoToNextPage();
  void GoToLastPage();
  // 0 asks with the go-to-page window.
  void GoToPageNumber(int32_t page);

  // Asks for a file with the open dialog when `address` is empty, then loads it.
  void OpenReport(std::string address);
  // Loads `file` as CurrentReportFile and shows its first page, or the start
  // panel when there is nothing to show.
  void LoadReport(const std::string& file);
  void ShowStartPanel();
  void HideStartPanel();
  bool StartPanelShown() const;

  // The About box.
  void ShowAbout();
  // The one way out: the exit routine, then the window closes.
  void Form_Terminate();

  // Viewer commands go here; without an interpreter installed only the
  // words this window's own options need are known.
  void RunViewerCommand(const std::string& command);
  void SetViewerCommandRunner(std::function<void(const std::string&)> runner) {
    commandRunner_ = std::move(runner);
  }

  // The text of the first status panel.
  QString StatusText() const;

  // Toolbars and bars.
  QToolBar* Toolbar1 = nullptr;  // main toolbar
  QToolBar* Toolbar5 = nullptr;  // annotation toolbar
  QToolBar* Toolbar2 = nullptr;  // address bar
  QToolBar* Toolbar3 = nullptr;  // section bar
  QToolBar* Toolbar4 = nullptr;  // template bar
  QStatusBar* StatusBar1 = nullptr;
  QLabel* StatusPanel1 = nullptr;
  QLabel* StatusPanel2 = nullptr;
  QProgressBar* Progressbar1 = nullptr;
  QComboBox* CSize = nullptr;
  QLabel* reportlabel = nullptr;
  QComboBox* comboaddress = nullptr;
  QLabel* sectionlabel = nullptr;
  QComboBox* Combosection = nullptr;
  QLabel* templatelabel = nullptr;
  QComboBox* Combotemplate = nullptr;
  ClickLabel* dist16 = nullptr;
  QLineEdit* textxy = nullptr;

  // The page area.
  QWidget* PageAreaWidget = nullptr;
  PagePicture* p1 = nullptr;
  PagePicture* phor = nullptr;
  PagePicture* pver = nullptr;
  PagePicture* pboth = nullptr;
  QScrollBar* HScroll1 = nullptr;
  QScrollBar* VScroll1 = nullptr;
  QWidget* tapita = nullptr;
  QWidget* tapaver = nullptr;
  QWidget* TapaHor = nullptr;
  QFrame* Shape = nullptr;
  ClickLabel* Label1 = nullptr;
  ClickLabel* Label2 = nullptr;
  ClickLabel* Label3 = nullptr;

  // Menus: the page's pop-up menu and the never shown menu bar.
  QMenu* contextmenu3 = nullptr;
  QMenu* menu_file = nullptr;
  QMenu* menu_edit = nullptr;
  QMenu* menu_help = nullptr;

  // Frozen rows and columns of the page in unzoomed twips; 0 = off.
  double FrozenRows = 0;
  double FrozenColumns = 0;

 signals:
  // The page picture moved by this many twips: yellow notes follow it.
  void PageMoved(double dxTwips, double dyTwips);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Form_Load();
  void BuildToolbars();
  void BuildBars();
  void BuildPageArea();
  void BuildMenus();
  void SetTexts();
  QAction* AddMenuEntry(QMenu* menu, const char* name, int text);

  void Toolbar1_ButtonClick(const std::string& key);
  void Toolbar1_ButtonMenuClick(const std::string& key);
  void Toolbar5_ButtonClick(const std::string& key, bool checked);
  void comboaddress_KeyPress();
  void MarkStartLabel(ClickLabel* label);

  void SetToolbar1Visible(std::initializer_list<int> positions, bool visible);
  bool RunBuiltInCommand(const std::string& command);

  // The page shown, drawn again at the zoom in force; false when the
  // picture cannot take its size.
  bool DrawCurrentPage();
  bool DrawPageAt(int32_t page);
  // Sizes, places and shows the page picture for the zoom in force; a size
  // the picture cannot take falls back to 100 %.
  void SizePictureAtZoom();
  void FinishPageTurn();
  void ShowPageTurn(int32_t page);
  double AreaTopTwips() const;
  void ApplyArea();
  void Relayout(LayoutMode mode);
  void AnnouncePageMove(const PageMove& moved);
  void SizePicturePlain();
  double MeasuredTextRunWidth() const;
  std::string AskReportFile();

  ViewerContext& ctx_;
  ReportEngine& engine_;
  MessageBoxes& boxes_;
  BusyPointer& busy_;
  PageArea area_;
  std::vector<ToolbarSlot> toolbar1_;
  std::vector<ToolbarSlot> toolbar5_;
  std::map<std::string, QAction*> menuEntries_;
  std::function<void(const std::string&)> commandRunner_;
  bool hasLogo_ = false;
  bool inLayout_ = false;
  bool fixedSizeAsked_ = false;
};

}  // namespace kex
