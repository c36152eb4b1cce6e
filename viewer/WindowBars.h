#pragma once
// The bars of the main window: the main and the annotation toolbar (buttons
// addressed by position), the zoom box, the address, section and template
// bars, the status bar with its progress bar, and the menus by name (the
// page's pop-up menu and the never shown menu bar whose entries are the
// shortcuts), and which buttons a report enables. What a click does is the
// window's: the bars only say which control was used.
#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "document/LineStore.h"
#include "viewer/ButtonEnabling.h"
#include "viewer/WindowServices.h"
#include "viewer/commands/ViewerCommandTarget.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace kex {

class ClickLabel;
struct ViewerOptionEffects;

// One position of a toolbar.
struct ToolbarSlot {
  std::string Key;
  QAction* Action = nullptr;
  QMenu* Menu = nullptr;                 // drop-down buttons
  std::vector<QAction*> Entries;         // the drop-down's entries, position 1 first
  QAction* Entry(int position) const;    // nullptr outside 1..Entries.size()
};

// The three kinds of freezing, each with a button on both toolbars.
enum class FreezeKind { Rows, Columns, Both };

// The status bar's height in pixels: exactly what the layout allows for it.
constexpr int kStatusBarPx = 26;
// The progress bar moves in thousandths.
constexpr int kProgressSteps = 1000;
// Pagination's page status is shown at most this often, in milliseconds.
constexpr int kPageStatusRepaintMs = 100;
// The annotation toolbar's edit button and the main toolbar's save button.
constexpr int kEditButtonPosition = 24;
// The edit button's entry that opens the template in the report editor.
constexpr int kReportEditorEntry = 3;
constexpr int kSaveButtonPosition = 22;

class WindowBars : public QObject, public ProgressSink {
 public:
  explicit WindowBars(const WindowServices& services);

  // What the bars' own controls were used for; the window wires them.
  std::function<void(const std::string& key)> OnToolbar1Click;
  std::function<void(const std::string& key)> OnToolbar1MenuClick;
  std::function<void(const std::string& key, bool checked)> OnToolbar5Click;
  // An entry of the edit button's drop-down, from 1.
  std::function<void(int entry)> OnEditEntry;
  std::function<void()> OnZoomChosen;      // a step picked in the zoom box
  std::function<void()> OnAddressEntered;  // Enter in the address box
  std::function<void()> OnSectionChosen;
  std::function<void(int index)> OnTemplateChosen;
  std::function<void()> OnLogoClicked;
  std::function<void()> OnPageNotesAsked;  // the status bar's list of the page's notes

  // Toolbar positions from 1; a position outside the toolbar gives an empty slot.
  const ToolbarSlot& Toolbar1Button(int position) const;
  const ToolbarSlot& Toolbar5Button(int position) const;
  // A menu entry of the window by its name (menu_..., go_..., use_...); nullptr if none.
  QAction* MenuEntry(const std::string& name) const;
  // Adds an entry (a separator for `text` -1) known by `name` from then on.
  QAction* AddMenuEntry(QMenu* menu, const char* name, int text);

  // Heights in twips: the address bar, the annotation toolbar, and all bars
  // shown above the page area.
  double Toolbar2HeightTwips() const;
  double Toolbar5HeightTwips() const;
  double AreaTopTwips() const;
  // The bar's own height while shown: for Toolbars the annotation toolbar's.
  int32_t BarOwnHeight(ViewerBar bar) const;
  // Every bar but the scroll bars, which belong to the page area.
  void SetBarVisible(ViewerBar bar, bool visible);
  // The logo, the coordinates box and the combos where the layout put them.
  void Place(const PageArea& area);

  // The zoom box: the nine steps showing `zoom`, or only the text of `zoom`.
  void FillZoomBox(double zoom);
  void ShowZoom(double zoom);
  // The zoom the box's text stands for.
  double ZoomBoxValue() const;

  // Paging buttons by the page count, the rest by the report's permissions.
  void EnableReportButtons(const ButtonEnablingInput& input);
  // The option flags applied to buttons, menus, the logo and the zoom box.
  void ApplyOptionEffects(const ViewerOptionEffects& effects, double windowWidthTwips);

  // The freeze buttons: all released; pressed as a report's settings say;
  // whether one of `kind` is down, and releasing the other kinds.
  void ReleaseFreezeButtons();
  void SetFreezeButtons(bool rows, bool columns);
  bool FreezeButtonDown(FreezeKind kind) const;
  void ReleaseOtherFreezeButtons(FreezeKind kind);

  // The first status panel: a text shown at once, and pagination's page
  // status, painted now and then while pagination does not yield.
  void SetStatus(const std::string& text);
  void SetPageStatus(const std::string& text);
  // The button of the list of the page's notes: how many the page shown has (0 hides it).
  void ShowPageNotesCount(size_t count);

  // The progress bar beside the status, for work that does not yield (a
  // load, an export, a save): it shows the caption (its percentage when
  // empty) while a report is shown and the status bar wanted, and is
  // painted by hand whenever it moves a hundredth. A maximum below 1 has no
  // end known: the bar only moves to and fro while the window's events run.
  void Start(const std::string& caption, int64_t maximum) override;
  void Advance(int64_t value) override;
  void Finish() override;

  // Toolbars and bars.
  QToolBar* Toolbar1 = nullptr;  // main toolbar
  QToolBar* Toolbar5 = nullptr;  // annotation toolbar
  QToolBar* Toolbar2 = nullptr;  // address bar
  QToolBar* Toolbar3 = nullptr;  // section bar
  QToolBar* Toolbar4 = nullptr;  // template bar
  QStatusBar* StatusBar1 = nullptr;
  QLabel* StatusPanel1 = nullptr;
  QLabel* StatusPanel2 = nullptr;
  QToolButton* PageNotes = nullptr;  // opens the list of the page's notes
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

  // Menus: the page's pop-up menu and the never shown menu bar.
  QMenu* contextmenu3 = nullptr;
  QMenu* menu_file = nullptr;
  QMenu* menu_edit = nullptr;
  QMenu* menu_help = nullptr;

 private:
  void BuildToolbars();
  void BuildBars();
  void BuildMenus();
  void SetTexts();

  const WindowServices services_;
  std::vector<ToolbarSlot> toolbar1_;
  std::vector<ToolbarSlot> toolbar5_;
  std::map<std::string, QAction*> menuEntries_;
  bool hasLogo_ = false;
  QElapsedTimer statusShown_;
  int64_t progressMaximum_ = 1;
  int progressStep_ = 0;
};

}  // namespace kex
