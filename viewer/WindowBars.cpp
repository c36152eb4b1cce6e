/*
 * Builds the rows of bars at the top of the main window, the status bar and the menus, and then
 * changes their state on request. The constructor creates the toolbars, the bars and the menus in
 * that order and gives the buttons their texts last, because the texts go into tables the builders
 * fill. User input leaves through the On... callbacks, which are tested when the control is used,
 * so the window can set them after construction. State comes in through methods that find a button
 * by its position from 1 in toolbar1_ or toolbar5_, or a menu entry by its name in menuEntries_.
 * Layout figures are in twips and widget sizes in pixels, so values are converted wherever the two
 * meet. Work that does not return to the event loop still shows its status and progress, because
 * those methods repaint by hand.
 */
#include "viewer/WindowBars.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <algorithm>

#include "common/Folders.h"
#include "platform/FileLookup.h"
#include "platform/qt/Encoding.h"
#include "platform/qt/QtFiles.h"
#include "viewer/ApplicationIcon.h"
#include "viewer/CanvasWidgets.h"
#include "viewer/PagePicture.h"
#include "viewer/StatusNotes.h"
#include "viewer/ToolbarLayout.h"
#include "viewer/ViewerContext.h"
#include "viewer/ViewerOptionEffects.h"
#include "viewer/Zoom.h"

namespace kex {
namespace {
// Heights of the bars in pixels; the main toolbar and the status bar take
// exactly what the layout allows for them.
constexpr int kMainToolbarPx = 24;
constexpr int kAnnotationToolbarPx = 24;
constexpr int kAddressBarPx = 26;
constexpr int kIconPx = 16;
constexpr int kPlaceholderPx = 8;
// In twips, unlike the pixel sizes above: PixelExtent turns it into the box's width, and
// ApplyOptionEffects subtracts it from the window's width before converting.
constexpr double kTextxyWidthTwips = 1200;
// The combos of the address, section and template bars are never narrower.
constexpr int kBarComboMinPx = 120;
// The progress bar of the status bar, unless its caption needs more.
constexpr int kProgressBarWidth = 200;
// The button of the list of the page's notes.
constexpr int kPageNotesText = 459;
// The status panel's share of the status bar against the second panel's one.
constexpr int kStatusPanel1Stretch = 4;

// The freeze buttons: columns, rows, both, on the main and the annotation toolbar.
constexpr int kFreezeColumns1 = 13, kFreezeRows1 = 14, kFreezeBoth1 = 15;
constexpr int kFreezeColumns5 = 1, kFreezeRows5 = 2, kFreezeBoth5 = 3;

// The language table's entries are in code page 1252, so a caption has to be converted here before
// Qt gets it.
QString Text(const ViewerContext& ctx, int entry) { return FromCp1252(ctx.language(entry)); }

// Positions, from 1, of one freezing kind's button on Toolbar1 (Main) and on Toolbar5
// (Annotation).
struct FreezeButtons {
  int Main, Annotation;
};
// Pairs the two toolbars' buttons of one kind: Rows gives {14, 2}, Columns {13, 1}. Both leaves
// the switch and takes the last return, {15, 3}.
FreezeButtons FreezeButtonsOf(FreezeKind kind) {
  switch (kind) {
    case FreezeKind::Rows:
      return {kFreezeRows1, kFreezeRows5};
    case FreezeKind::Columns:
      return {kFreezeColumns1, kFreezeColumns5};
    case FreezeKind::Both:
      break;
  }
  return {kFreezeBoth1, kFreezeBoth5};
}

}  // namespace

// Positions count from 1, so position 1 reads Entries[0]. A button without a drop-down has no
// entries and gives nullptr for any position.
QAction* ToolbarSlot::Entry(int position) const {
  if (position < 1 || position > static_cast<int>(Entries.size())) return nullptr;
  return Entries[static_cast<size_t>(position - 1)];
}

// The order matters: comboaddress and dist16 exist only once the builders have run, and SetTexts
// walks the tables BuildToolbars fills. The callbacks are still empty here, so nothing done in the
// constructor can reach the window through them.
WindowBars::WindowBars(const WindowServices& services) : services_(services) {
  ViewerContext& ctx = services_.ctx;
  BuildToolbars();
  BuildBars();
  BuildMenus();

  for (const std::string& address : services_.engine.AddressHistory())
    comboaddress->addItem(PathToQt(address));
  // The first item added to an empty combo becomes the current one and its text enters the edit
  // line; this clears it again, so the box starts blank with the history in its list.
  comboaddress->setEditText(QString());

  // A picture that cannot be read gives a null pixmap. hasLogo_ remembers that, so that
  // ApplyOptionEffects does not show an empty logo box.
  const QPixmap logo =
      QPixmap::fromImage(ReadImageFile(FindFileAnyCase(ctx.folders.DataFolder + "/" + kLogoPictureFile)));
  hasLogo_ = !logo.isNull();
  if (hasLogo_) {
    dist16->setPixmap(logo);
    dist16->resize(logo.size());
  }
  dist16->hide();

  // The section and template bars start hidden, and the heights shared through ctx.bars are set to
  // 0 with them so that both agree.
  Toolbar3->hide();
  ctx.bars.SectionBarHeight = 0;
  Toolbar4->hide();
  ctx.bars.TemplateBarHeight = 0;

  // Has to come after the builders, since it pairs the button definitions with the filled tables
  // index by index.
  SetTexts();
  for (int position : Toolbar1HiddenAtStart()) Toolbar1Button(position).Action->setVisible(false);

}

// Creates Toolbar1 and Toolbar5 from their definition tables and fills toolbar1_ and toolbar5_.
// CSize is made before the buttons because fill puts it into the main toolbar's zoom placeholder.
// The logo and the coordinates box come last, as plain children of the toolbars.
void WindowBars::BuildToolbars() {
  QMainWindow& window = services_.window;
  auto makeBar = [&](const char* name, int heightPx) {
    auto* bar = new QToolBar(&window);
    bar->setObjectName(name);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setFixedHeight(heightPx);
    bar->setIconSize(QSize(kIconPx, kIconPx));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Keeps the bar out of the main window's own pop-up list of toolbars, where the user could
    // otherwise switch it off without the layout knowing.
    bar->toggleViewAction()->setVisible(false);
    return bar;
  };
  Toolbar1 = makeBar("Toolbar1", kMainToolbarPx);
  window.addToolBar(Qt::TopToolBarArea, Toolbar1);
  // Starts a new row, so the annotation toolbar lies below the main one and not beside it.
  window.addToolBarBreak();
  Toolbar5 = makeBar("Toolbar5", kAnnotationToolbarPx);
  window.addToolBar(Qt::TopToolBarArea, Toolbar5);

  CSize = new QComboBox;
  CSize->setObjectName("CSize");
  // Editable so that setEditText can show a zoom that is not among the listed steps; read-only, on
  // the next line, so that the user cannot type into it.
  CSize->setEditable(true);
  CSize->lineEdit()->setReadOnly(true);  // only a choice from the list changes it
  CSize->setFixedSize(PixelExtent(kZoomPlaceholderWidth), kMainToolbarPx - 4);
  // activated comes only from a choice by the user, so FillZoomBox and ShowZoom do not set off
  // OnZoomChosen.
  connect(CSize, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
    if (OnZoomChosen) OnZoomChosen();
  });

  const std::string icons = services_.ctx.folders.ProgramFolder + "/icons/";
  // ThemeIcon has to point to a string, since its first character is read; an empty one means the
  // button uses its own picture file.
  auto iconFor = [&](const ButtonDef& def) {
    std::string file = def.Key;
    // Keys that begin with changecolor share one picture: changecolor2, for example, reads
    // changecolor.png.
    if (file.rfind("changecolor", 0) == 0) file = "changecolor";
    // Ours is read only where the theme has none.
    if (*def.ThemeIcon && QIcon::hasThemeIcon(def.ThemeIcon)) return QIcon::fromTheme(def.ThemeIcon);
    return OwnIcon(icons + file + ".png");
  };

  // Turns a definition table into actions on the bar and slots in the table. One slot is stored
  // for each definition, separators and placeholders included, so definition i stays at position i
  // + 1 in the bar, the table and the layout constants alike.
  auto fill = [&](QToolBar* bar, const auto& defs, std::vector<ToolbarSlot>& table, bool main) {
    table.clear();
    for (size_t i = 0; i < defs.size(); ++i) {
      const ButtonDef& def = defs[i];
      const int position = static_cast<int>(i) + 1;
      ToolbarSlot slot;
      slot.Key = def.Key;
      if (def.Kind == ButtonKind::Separator) {
        slot.Action = bar->addSeparator();
      } else if (def.Kind == ButtonKind::Placeholder) {
        QWidget* space;
        // The main toolbar's placeholder at this position carries the zoom box; the margins are
        // zeroed so that the box fits the bar's height. Other placeholders are gaps of 8 pixels.
        if (main && position == kZoomPlaceholderPosition) {
          space = new QWidget;
          auto* holder = new QHBoxLayout(space);
          holder->setContentsMargins(0, 0, 0, 0);
          holder->addWidget(CSize);
        } else {
          space = new QWidget;
          space->setFixedWidth(kPlaceholderPx);
        }
        // The widget action takes ownership of the widget and gives the slot an action, so a
        // placeholder can be hidden by position like a button.
        auto* action = new QWidgetAction(bar);
        action->setDefaultWidget(space);
        bar->addAction(action);
        slot.Action = action;
      } else {
        auto* action = new QAction(bar);
        if (def.Picture) action->setIcon(iconFor(def));
        // setCheckable goes before setChecked, because a checked state has no effect on an action
        // that is not checkable.
        action->setCheckable(def.Kind == ButtonKind::Check);
        action->setChecked(def.Down);
        bar->addAction(action);
        if (def.Kind == ButtonKind::DropDown) {
          slot.Menu = new QMenu(bar);
          for (const MenuEntryDef& entry : def.Entries) {
            QAction* e = slot.Menu->addAction(QString());
            e->setObjectName(entry.Key);
            slot.Entries.push_back(e);
            // A copy of the key for the lambda to keep, as the click comes long after this loop.
            std::string key = entry.Key;
            // Taken after the push, so the first entry gets 1, the same count ToolbarSlot::Entry
            // uses. Main toolbar entries report their key; on the annotation toolbar only the edit
            // button's entries are connected, and they report this number.
            const int number = static_cast<int>(slot.Entries.size());
            if (main)
              connect(e, &QAction::triggered, this, [this, key] {
                if (OnToolbar1MenuClick) OnToolbar1MenuClick(key);
              });
            else if (position == kEditButtonPosition)
              connect(e, &QAction::triggered, this, [this, number] {
                if (OnEditEntry) OnEditEntry(number);
              });
          }
          action->setMenu(slot.Menu);
          // The bar creates its button when the action is added, so it can be found only now. With
          // MenuButtonPopup a click on the button still triggers its own action, and only the
          // arrow opens the menu.
          if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
        // The clicks use triggered and not toggled: setChecked from code does not emit triggered,
        // so pressing or releasing a button through this class does not call the window back. The
        // annotation toolbar also passes the state the button has after the click.
        std::string key = def.Key;
        if (main)
          connect(action, &QAction::triggered, this, [this, key] {
            if (OnToolbar1Click) OnToolbar1Click(key);
          });
        else
          connect(action, &QAction::triggered, this, [this, key](bool checked) {
            if (OnToolbar5Click) OnToolbar5Click(key, checked);
          });
        slot.Action = action;
      }
      slot.Action->setObjectName(def.Key);
      // The action carries its position from 1, the same number Toolbar1Button and Toolbar5Button
      // take.
      slot.Action->setData(position);
      table.push_back(std::move(slot));
    }
  };
  fill(Toolbar1, Toolbar1Buttons(), toolbar1_, true);
  fill(Toolbar5, Toolbar5Buttons(), toolbar5_, false);

  // A child of the toolbar but not added to it, so the toolbar's layout leaves it alone and Place
  // can move it freely.
  dist16 = new ClickLabel(Toolbar1);
  dist16->setObjectName("dist16");
  dist16->resize(kIconPx, kIconPx);
  connect(dist16, &ClickLabel::clicked, this, [this] {
    if (OnLogoClicked) OnLogoClicked();
  });

  // Placed by hand like the logo. It stays hidden until ApplyOptionEffects shows it, and Place
  // skips it while it is hidden.
  textxy = new QLineEdit(Toolbar5);
  textxy->setObjectName("textxy");
  textxy->setReadOnly(true);
  textxy->setAlignment(Qt::AlignRight);
  QFont small("Arial");
  small.setPointSizeF(6.75);
  small.setBold(true);
  textxy->setFont(small);
  // 24 - 6 = 18 pixels high; moved to y = 3, it leaves 3 pixels above and below within the bar.
  textxy->resize(PixelExtent(kTextxyWidthTwips), kAnnotationToolbarPx - 6);
  textxy->hide();
}

// Creates the address, section and template bars, each on a row of its own, and then the status
// bar. The rows stack in the order of the makeBar calls, below the two toolbars already added.
void WindowBars::BuildBars() {
  QMainWindow& window = services_.window;
  auto makeBar = [&](const char* name) {
    auto* bar = new QToolBar(&window);
    bar->setObjectName(name);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setFixedHeight(kAddressBarPx);
    bar->toggleViewAction()->setVisible(false);
    window.addToolBarBreak();
    window.addToolBar(Qt::TopToolBarArea, bar);
    return bar;
  };
  const std::string icons = services_.ctx.folders.ProgramFolder + "/icons/";
  auto barLabel = [&](QToolBar* bar, const char* name) {
    auto* label = new QLabel(bar);
    label->setObjectName(name);
    // The object name also names the picture: reportlabel shows reportlabel.png from the icons
    // folder.
    label->setPixmap(OwnIcon(icons + name + ".png").pixmap(kIconPx, kIconPx));
    label->setContentsMargins(4, 0, 4, 0);
    bar->addWidget(label);
    return label;
  };
  auto barCombo = [&](QToolBar* bar, const char* name, bool editable) {
    auto* combo = new QComboBox(bar);
    combo->setObjectName(name);
    combo->setEditable(editable);
    // Without this, Enter would add the typed text to the list by itself; what becomes of an
    // entered address is left to OnAddressEntered.
    if (editable) combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setFixedHeight(kAddressBarPx - 4);
    // The combo takes the bar's room up to the width the layout gives it,
    // so the bar never pushes it into its overflow menu.
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    combo->setMinimumWidth(kBarComboMinPx);
    bar->addWidget(combo);
    return combo;
  };
  Toolbar2 = makeBar("Toolbar2");
  reportlabel = barLabel(Toolbar2, "reportlabel");
  comboaddress = barCombo(Toolbar2, "comboaddress", true);
  connect(comboaddress->lineEdit(), &QLineEdit::returnPressed, this, [this] {
    if (OnAddressEntered) OnAddressEntered();
  });
  Toolbar3 = makeBar("Toolbar3");
  sectionlabel = barLabel(Toolbar3, "sectionlabel");
  Combosection = barCombo(Toolbar3, "Combosection", false);
  // Like the zoom box, the section and template combos report only the user's choice, so code may
  // fill them or change their selection without a callback.
  connect(Combosection, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
    if (OnSectionChosen) OnSectionChosen();
  });
  Toolbar4 = makeBar("Toolbar4");
  templatelabel = barLabel(Toolbar4, "templatelabel");
  Combotemplate = barCombo(Toolbar4, "Combotemplate", false);
  connect(Combotemplate, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    if (OnTemplateChosen) OnTemplateChosen(index);
  });

  StatusBar1 = new QStatusBar(&window);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setFixedHeight(kStatusBarPx);
  StatusBar1->setSizeGripEnabled(false);
  // The status may quote a report's line or name a long path: it shows what fits.
  StatusPanel1 = new StatusLine(StatusBar1);
  StatusPanel1->setObjectName("StatusPanel1");
  StatusPanel2 = new StatusLine(StatusBar1);
  StatusPanel2->setObjectName("StatusPanel2");
  Progressbar1 = new QProgressBar(StatusBar1);
  Progressbar1->setObjectName("Progressbar1");
  // Only a starting limit: Start sets the minimum and maximum width again for each caption.
  Progressbar1->setMaximumWidth(kProgressBarWidth);
  Progressbar1->hide();
  PageNotes = new QToolButton(StatusBar1);
  PageNotes->setObjectName("PageNotes");
  PageNotes->setAutoRaise(true);
  // Without focus, a click here does not take the keyboard away from the page.
  PageNotes->setFocusPolicy(Qt::NoFocus);
  PageNotes->hide();
  connect(PageNotes, &QToolButton::clicked, this, [this] {
    if (OnPageNotesAsked) OnPageNotesAsked();
  });
  // Neither panel asks for room: the first, the status, has the most of the bar.
  StatusBar1->addWidget(StatusPanel1, kStatusPanel1Stretch);
  // Stretch 4 against 1: of 1000 pixels left beside the permanent widgets, the first panel gets
  // about 800 and this one 200.
  StatusBar1->addWidget(StatusPanel2, 1);
  StatusBar1->addPermanentWidget(PageNotes);
  StatusBar1->addPermanentWidget(Progressbar1);
  window.setStatusBar(StatusBar1);
}

// A negative text makes a separator, which is registered under its name too, so MenuEntry can find
// it. Names have to be unique across all menus: a second entry with the same name takes over the
// map entry, and the first can no longer be found by name.
QAction* WindowBars::AddMenuEntry(QMenu* menu, const char* name, int text) {
  QAction* a = text < 0 ? menu->addSeparator() : menu->addAction(QString());
  a->setObjectName(name);
  if (text >= 0) a->setText(Text(services_.ctx, text));
  menuEntries_[name] = a;
  return a;
}

// Fills the pop-up menu and the three menus of shortcuts. Numbers are entries of the language
// table, and -1 stands for a separator. Names differ between the pop-up and the menus even where
// the text is the same, as with reloadreport and menu_reloadreport, since both share one map.
void WindowBars::BuildMenus() {
  QMainWindow& window = services_.window;
  contextmenu3 = new QMenu(&window);
  contextmenu3->setObjectName("contextmenu3");
  AddMenuEntry(contextmenu3, "go_firstpage", 171);
  AddMenuEntry(contextmenu3, "go_previouspage", 172);
  AddMenuEntry(contextmenu3, "go_topage", 173);
  AddMenuEntry(contextmenu3, "go_nextpage", 174);
  AddMenuEntry(contextmenu3, "go_lastpage", 175);
  AddMenuEntry(contextmenu3, "ratuta", -1);
  AddMenuEntry(contextmenu3, "reloadreport", 396);
  // Undo and redo start disabled in the pop-up menu; the actions with the same texts in menu_edit
  // start enabled.
  AddMenuEntry(contextmenu3, "undochanges", 399)->setEnabled(false);
  AddMenuEntry(contextmenu3, "redochanges", 400)->setEnabled(false);
  AddMenuEntry(contextmenu3, "findtexts", 401);
  AddMenuEntry(contextmenu3, "findagain", 402);
  AddMenuEntry(contextmenu3, "printme", 397);
  AddMenuEntry(contextmenu3, "ratuuu", -1);
  AddMenuEntry(contextmenu3, "use_hand", 404);
  AddMenuEntry(contextmenu3, "use_marker", 405);
  AddMenuEntry(contextmenu3, "use_check", 406);
  AddMenuEntry(contextmenu3, "use_yellownote", 407);
  AddMenuEntry(contextmenu3, "use_textnote", 408);

  // The menu bar is never shown: its entries are the window's shortcuts.
  auto menu = [&](const char* name, int title) {
    auto* m = new QMenu(Text(services_.ctx, title), &window);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    // Registers the whole menu under its own name, so a name such as menu_file leads MenuEntry to
    // the menu itself and not to one of its entries.
    menuEntries_[name] = m->menuAction();
    return m;
  };
  auto entry = [&](QMenu* m, const char* name, int text, QKeySequence keys = {}) {
    QAction* a = AddMenuEntry(m, name, text);
    if (!keys.isEmpty()) {
      a->setShortcut(keys);
      a->setShortcutContext(Qt::WindowShortcut);
      // A shortcut works only through a widget the action belongs to. The menus are not on screen,
      // so the action is added to the window as well; without this the keys would do nothing.
      window.addAction(a);
    }
    return a;
  };
  menu_file = menu("menu_file", 388);
  entry(menu_file, "menu_openreport", 391, QKeySequence(Qt::CTRL | Qt::Key_O));
  entry(menu_file, "menu_openaddress", 392);
  entry(menu_file, "menu_savereportas", 393, QKeySequence(Qt::CTRL | Qt::Key_S));
  entry(menu_file, "menu_export", 394);
  entry(menu_file, "menu_send", 395, QKeySequence(Qt::CTRL | Qt::Key_M));
  entry(menu_file, "menu_reloadreport", 396, QKeySequence(Qt::Key_F5));
  entry(menu_file, "menu_raya2", -1);
  entry(menu_file, "menu_printreport", 397, QKeySequence(Qt::CTRL | Qt::Key_P));
  entry(menu_file, "menu_exit", 398, QKeySequence(Qt::CTRL | Qt::Key_Q));
  menu_edit = menu("menu_edit", 389);
  entry(menu_edit, "menu_undo", 399, QKeySequence(Qt::CTRL | Qt::Key_Z));
  entry(menu_edit, "menu_redo", 400, QKeySequence(Qt::CTRL | Qt::Key_Y));
  entry(menu_edit, "menu_findtext", 401, QKeySequence(Qt::CTRL | Qt::Key_F));
  entry(menu_edit, "menu_findagain", 402, QKeySequence(Qt::Key_F3));
  entry(menu_edit, "menu_hand", 404);
  entry(menu_edit, "menu_marker", 405);
  entry(menu_edit, "menu_check", 406);
  entry(menu_edit, "menu_yellownote", 407);
  entry(menu_edit, "menu_textnote", 408);
  menu_help = menu("menu_help", 390);
  entry(menu_help, "menu_helpcontents", 403);
  entry(menu_help, "menu_about", 191);
}

// Writes the tooltips, button texts and drop-down texts from the language table. Definition i is
// matched with slot i, so each table has to come from the same definitions. A negative text number
// leaves that text unset.
void WindowBars::SetTexts() {
  const ViewerContext& ctx = services_.ctx;
  auto setTooltips = [&](const auto& defs, std::vector<ToolbarSlot>& table) {
    for (size_t i = 0; i < defs.size(); ++i) {
      const ButtonDef& def = defs[i];
      QAction* a = table[i].Action;
      if (def.Tooltip >= 0) a->setToolTip(Text(ctx, def.Tooltip));
      // A toolbar set to icons only still shows the text of an action that has no icon. So a
      // button without a picture gets its tooltip as its caption, or its key when it has no
      // tooltip.
      if (!def.Picture && def.Kind != ButtonKind::Separator && def.Kind != ButtonKind::Placeholder)
        a->setText(def.Tooltip >= 0 ? Text(ctx, def.Tooltip) : QString::fromLatin1(def.Key));
      for (size_t e = 0; e < def.Entries.size(); ++e)
        if (def.Entries[e].Text >= 0) table[i].Entries[e]->setText(Text(ctx, def.Entries[e].Text));
    }
  };
  setTooltips(Toolbar1Buttons(), toolbar1_);
  setTooltips(Toolbar5Buttons(), toolbar5_);
  CSize->setToolTip(Text(ctx, kZoomBoxTooltip));
}

// --- positions, heights and visibility ------------------------------------------

const ToolbarSlot& WindowBars::Toolbar1Button(int position) const {
  // One shared empty slot answers for positions outside the toolbar. Its Action is null, so a
  // caller that cannot be sure of the position has to test it.
  static const ToolbarSlot none;
  if (position < 1 || position > static_cast<int>(toolbar1_.size())) return none;
  return toolbar1_[static_cast<size_t>(position - 1)];
}

const ToolbarSlot& WindowBars::Toolbar5Button(int position) const {
  static const ToolbarSlot none;
  if (position < 1 || position > static_cast<int>(toolbar5_.size())) return none;
  return toolbar5_[static_cast<size_t>(position - 1)];
}

// Uses find and not the index operator, so asking for an unknown name does not add an empty entry.
QAction* WindowBars::MenuEntry(const std::string& name) const {
  auto it = menuEntries_.find(name);
  return it == menuEntries_.end() ? nullptr : it->second;
}

double WindowBars::Toolbar2HeightTwips() const { return Toolbar2->height() * kTwipsPerPixel; }
double WindowBars::Toolbar5HeightTwips() const { return Toolbar5->height() * kTwipsPerPixel; }

// Sums the bars not hidden by themselves. isHidden is used because isVisible is also false while
// the window is not on screen, which would give 0. With both toolbars and the address bar up, the
// sum is 24 + 24 + 26 = 74 pixels, converted to twips.
double WindowBars::AreaTopTwips() const {
  double top = 0;
  for (const QToolBar* bar : {Toolbar1, Toolbar5, Toolbar2, Toolbar3, Toolbar4})
    if (!bar->isHidden()) top += bar->height();
  return top * kTwipsPerPixel;
}

// Does not look at whether the bar is shown, so a caller can learn the height of a hidden bar. The
// status bar and the scroll bars give 0, and a fraction of a twip is cut off.
int32_t WindowBars::BarOwnHeight(ViewerBar bar) const {
  const QToolBar* own = bar == ViewerBar::Toolbars     ? Toolbar5
                        : bar == ViewerBar::AddressBar  ? Toolbar2
                        : bar == ViewerBar::SectionBar  ? Toolbar3
                        : bar == ViewerBar::TemplateBar ? Toolbar4
                                                        : nullptr;
  if (!own) return 0;
  // A bar never shown yet has not been laid out: its fixed height counts.
  const int px = own->minimumHeight() > 0 ? own->minimumHeight() : own->height();
  return static_cast<int32_t>(px * kTwipsPerPixel);
}

// Changes only the widgets; the heights in ctx.bars are not updated here. Toolbars switches the
// main and the annotation toolbar together.
void WindowBars::SetBarVisible(ViewerBar bar, bool visible) {
  switch (bar) {
    case ViewerBar::StatusBar:
      StatusBar1->setVisible(visible);
      break;
    case ViewerBar::ScrollBars:
      break;
    case ViewerBar::Toolbars:
      Toolbar1->setVisible(visible);
      Toolbar5->setVisible(visible);
      break;
    case ViewerBar::AddressBar:
      Toolbar2->setVisible(visible);
      break;
    case ViewerBar::SectionBar:
      Toolbar3->setVisible(visible);
      break;
    case ViewerBar::TemplateBar:
      Toolbar4->setVisible(visible);
      break;
  }
}

// Applies a finished layout: positions and widths come in twips and are converted here. It has to
// be called again whenever the layout changes, because dist16 and textxy are not moved by their
// toolbars.
void WindowBars::Place(const PageArea& area) {
  // Centres the logo in the bar's height: a picture 16 pixels high gets y = (24 - 16) / 2 = 4.
  dist16->move(Pixels(area.dist16Left), (kMainToolbarPx - dist16->height()) / 2);
  if (!textxy->isHidden()) textxy->move(Pixels(area.textxyLeft), 3);
  // Keeps the maximum from falling below the combo's minimum width: if the layout leaves 50
  // pixels, the limit is still 120.
  comboaddress->setMaximumWidth(std::max(kBarComboMinPx, PixelExtent(area.comboaddressWidth)));
  Combosection->setMaximumWidth(std::max(kBarComboMinPx, PixelExtent(area.CombosectionWidth)));
  Combotemplate->setMaximumWidth(std::max(kBarComboMinPx, PixelExtent(area.CombotemplateWidth)));
}

// --- zoom box, enabling and options ----------------------------------------------

void WindowBars::FillZoomBox(double zoom) {
  // Clearing and filling change the current item several times; the blocker keeps the combo's
  // signals for these steps from going out.
  QSignalBlocker quiet(CSize);
  CSize->clear();
  CSize->setEditText("100 %");
  for (const std::string& item : ZoomBoxItems()) CSize->addItem(QString::fromStdString(item));
  // Has to come after the items, since the first one added becomes current and overwrites the
  // text.
  CSize->setEditText(QString::fromStdString(ZoomBoxText(zoom)));
}

// Changes only the text, leaving the list and its chosen item as they are; a zoom between two
// steps can be shown this way.
void WindowBars::ShowZoom(double zoom) { CSize->setEditText(QString::fromStdString(ZoomBoxText(zoom))); }

// Reads the text in the box and not the index of the chosen item, so it also works for a zoom set
// by ShowZoom.
double WindowBars::ZoomBoxValue() const { return ZoomFromBoxText(ToCp1252(CSize->currentText())); }

void WindowBars::EnableReportButtons(const ButtonEnablingInput& input) {
  for (const ControlChange& c : ReportButtonChanges(input)) {
    // Stays null when the position or name is unknown, and also for the zoom box, which is handled
    // directly; the test below then skips the change.
    QAction* a = nullptr;
    if (c.Kind == ControlKind::Toolbar1) a = Toolbar1Button(c.Position).Action;
    else if (c.Kind == ControlKind::Toolbar5) a = Toolbar5Button(c.Position).Action;
    else if (c.Kind == ControlKind::Menu) a = MenuEntry(c.Menu);
    else if (c.Kind == ControlKind::ZoomBox) CSize->setEnabled(c.On);
    if (!a) continue;
    // One change sets one property: with Pressed, On is the checked state, otherwise it is the
    // enabled state.
    if (c.Pressed) a->setChecked(c.On);
    else a->setEnabled(c.On);
  }
}

// Buttons and menu entries are only hidden here, so a later call with shorter lists does not bring
// any of them back. Unknown positions and names are passed over.
void WindowBars::ApplyOptionEffects(const ViewerOptionEffects& e, double windowWidthTwips) {
  if (e.ShowCoordinates) {
    // Place skips the box while it is hidden, so it needs a position before it first appears. A
    // window 15000 twips wide puts its left edge at 15000 - 1200 - 400 = 13400 twips.
    textxy->move(Pixels(windowWidthTwips - kTextxyWidthTwips - 400), 3);
    textxy->show();
  }
  if (e.ShowLogo && hasLogo_) dist16->show();
  for (int p : e.HideToolbar5)
    if (QAction* a = Toolbar5Button(p).Action) a->setVisible(false);
  for (int p : e.HideToolbar1)
    if (QAction* a = Toolbar1Button(p).Action) a->setVisible(false);
  for (const std::string& name : e.HideMenus)
    if (QAction* a = MenuEntry(name)) a->setVisible(false);
  // Used without a null test, so the annotation toolbar has to have a button at kAutoSavePosition.
  // Setting its state from code does not call OnToolbar5Click.
  QAction* autoSave = Toolbar5Button(kAutoSavePosition).Action;
  autoSave->setChecked(e.AutoSaveDown);
  autoSave->setToolTip(Text(services_.ctx, e.AutoSaveTooltip));
}

// --- freeze buttons ---------------------------------------------------------------

void WindowBars::ReleaseFreezeButtons() {
  // Works on the main toolbar's buttons 13, 14 and 15.
  for (int p : {kFreezeColumns1, kFreezeRows1, kFreezeBoth1}) Toolbar1Button(p).Action->setChecked(false);
}

// Leaves at most one of the three main toolbar buttons down: rows and columns together press only
// 15, rows alone 14, columns alone 13, and neither releases all three.
void WindowBars::SetFreezeButtons(bool rows, bool columns) {
  auto press = [&](int position, bool down) { Toolbar1Button(position).Action->setChecked(down); };
  press(kFreezeBoth1, rows && columns);
  press(kFreezeRows1, rows && !columns);
  press(kFreezeColumns1, columns && !rows);
}

// The two toolbars' buttons are not kept in step, so a kind counts as on when either of its
// buttons is down.
bool WindowBars::FreezeButtonDown(FreezeKind kind) const {
  const FreezeButtons own = FreezeButtonsOf(kind);
  return Toolbar1Button(own.Main).Action->isChecked() || Toolbar5Button(own.Annotation).Action->isChecked();
}

// Makes the kinds exclusive across both toolbars. For Rows it releases 13 and 15 on the main
// toolbar and 1 and 3 on the annotation toolbar, leaving both Rows buttons as they are.
void WindowBars::ReleaseOtherFreezeButtons(FreezeKind kind) {
  for (FreezeKind other : {FreezeKind::Columns, FreezeKind::Rows, FreezeKind::Both}) {
    if (other == kind) continue;
    const FreezeButtons buttons = FreezeButtonsOf(other);
    Toolbar1Button(buttons.Main).Action->setChecked(false);
    Toolbar5Button(buttons.Annotation).Action->setChecked(false);
  }
}

// --- status -------------------------------------------------------------------------

void WindowBars::SetStatus(const std::string& text) {
  // Status texts may name the file or address being read.
  StatusPanel1->setText(FromTextNamingFiles(text));
  // Paints at once. An ordinary update would wait for the event loop, which may not run before the
  // work named here is over.
  StatusPanel1->repaint();
}

// The text is set on each call, but painting by hand is held to once in kPageStatusRepaintMs.
// Calls at 0, 40 and 110 ms paint at 0 and 110; the text of the second may never be seen. The
// timer is not valid before the first call, so that one paints.
void WindowBars::SetPageStatus(const std::string& text) {
  StatusPanel1->setText(FromCp1252(text));
  // Pagination does not yield: the status is painted now and then by hand.
  if (!statusShown_.isValid() || statusShown_.elapsed() >= kPageStatusRepaintMs) {
    StatusPanel1->repaint();
    statusShown_.restart();
  }
}

void WindowBars::ShowPageNotesCount(size_t count) {
  PageNotes->setVisible(count > 0);
  if (count > 0) PageNotes->setText(Text(services_.ctx, kPageNotesText) + " (" + QString::number(count) + ")");
}

// --- progress ------------------------------------------------------------------------

void WindowBars::Start(const std::string& caption, int64_t maximum) {
  const ViewerContext& ctx = services_.ctx;
  // Only the visibility depends on this. The range and the step are set up in any case, so Advance
  // may be called whether or not the bar is shown.
  const bool shown = ctx.CurrentReportFile != kNoReportFile && ctx.options.NoStatusBar != 1;
  progressMaximum_ = maximum;
  // Lies outside the range Advance computes, so the first call moves the bar even at step 0: 0 /
  // 10 = 0 differs from -1000 / 10 = -100.
  progressStep_ = -kProgressSteps;
  // A range of 0 to 0 is Qt's way of showing a busy bar with no known end.
  Progressbar1->setRange(0, maximum > 0 ? kProgressSteps : 0);
  Progressbar1->setValue(0);
  const QString format = caption.empty() ? QStringLiteral("%p%") : FromCp1252(caption);
  Progressbar1->setFormat(format);
  // Wide enough for its caption whole at 100 %, on one line, with the
  // room the bar's frame takes: the status bar gives a bar no more than it asks.
  QString longest = format;
  // Writes out the caption as it looks at its widest: the default format %p% becomes 100%.
  longest.replace(QStringLiteral("%p"), QStringLiteral("100")).replace(QStringLiteral("%%"), QStringLiteral("%"));
  const QFontMetrics metrics = Progressbar1->fontMetrics();
  // Two font heights are added for the frame. A caption of 180 pixels in a font 15 high asks for
  // 210, which becomes both minimum and maximum; one that asks for 110 may still grow to 200.
  const int wanted = metrics.horizontalAdvance(longest) + 2 * metrics.height();
  Progressbar1->setMinimumWidth(wanted);
  Progressbar1->setMaximumWidth(std::max(kProgressBarWidth, wanted));
  Progressbar1->setVisible(shown);
  if (shown) Progressbar1->repaint();
}

// Scales the value to thousandths and moves only when the hundredth changes. With a maximum of
// 2500, 630 gives 252 and sets the bar to 250; 640 gives 256 and is skipped; 650 gives 260 and
// moves it. Values outside 0 to the maximum are clamped first, so the bar cannot pass its end.
void WindowBars::Advance(int64_t value) {
  // Without a known end there is nothing to scale by; this also keeps the division below from
  // dividing by zero.
  if (progressMaximum_ < 1) return;
  const int step =
      static_cast<int>(std::clamp<int64_t>(value, 0, progressMaximum_) * kProgressSteps / progressMaximum_);
  // A move for every hundredth, by whole hundredths: the work does not
  // yield, and the bar repaints itself at once, once, for each.
  if (step / 10 == progressStep_ / 10) return;
  progressStep_ = step;
  Progressbar1->setValue(step / 10 * 10);
}

// Leaves the maximum and the last step as they are; the next Start sets both anew.
void WindowBars::Finish() { Progressbar1->hide(); }

}  // namespace kex
