// Every way out of a report the user has marked, drawn from a seed: reports
// of three shapes (group headings on pages of their own, pages laid out from
// footer lines, plain pages) kept anywhere (a plain file, a read-only or
// locked one, one another program replaced, one on the web, one in a
// read-only folder), that allow saving or forbid it, with autosave on or
// off; check marks, marker strokes and typed notes on any page; left by
// every way out of the report (Ctrl+Q, the window's close, the Exit menu and
// button, Escape, the report's own exit command, a reload, another report
// typed into the address bar, Save As) with every answer its boxes offer.
// No mark ever goes without the user having been asked in a box that offers
// Cancel, and Cancel goes back to the report with every mark. The user's
// file is as it was or, saved, shows what the window showed; a report that
// forbids saving is never written; no box speaks of a work file; a copy kept
// reads back as the window showed it, but for the marks its box named as
// left out; a save dialog opens where a file can be written.
#include <linux/fs.h>

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>

#include "CanvasWindowFixture.h"
#include "annot/LeftOutMarks.h"
#include "common/Fields.h"
#include "common/Paths.h"
#include "annot/SavedCopyCheck.h"
#include "net/LoopbackServer.h"
#include "support/PropertySeeds.h"
#include "support/UsersFile.h"

using namespace kex;
using namespace kextest;

namespace {

// Seeds 1 to 54 meet every keeper with every way out once, each way out
// with saving forbidden and with autosave on and off; make test runs them
// all, make fuzz sweeps on.
constexpr SeedPlan kWayOutSeeds{6, 9, 9};

enum class Shape { Groups, InnerFooter, Plain };
enum class Keeper { Nothing, ReadOnly, Locked, Replaced, Web, ReadOnlyFolder };
enum class Route { CtrlQ, Close, ExitMenu, ExitButton, Escape, ReportCommand, Reload, OtherReport, SaveAs };
enum class Mark { Check, Stroke, YellowNote, TextNote };
constexpr const char* kShapeNames[] = {"group headings", "inner footer", "plain pages"};
constexpr const char* kKeeperNames[] = {"a file",          "a read-only file", "a locked file",
                                        "a replaced file", "the web",          "a read-only folder"};
constexpr const char* kRouteNames[] = {"Ctrl+Q",         "the window's close",
                                       "the Exit menu",  "the exit button",
                                       "Escape",         "the report's exit command",
                                       "a reload",       "another report typed into the address bar",
                                       "Save As"};
constexpr int kKeepers = 6, kRoutes = 9;
constexpr int kExitButton = 37;
constexpr int kMarksNotKept = 449, kSaveQuestion = 386, kCopyRefused = 477,
              kCopyNamed = 414, kLeftOut = 415;

// Answers every question with its `choice`-th button (counted round its
// buttons), every box that only tells with OK.
class ChoosingBoxes : public MessageBoxes {
 public:
  int choice = 0;
  std::vector<ScriptedMessageBoxes::Shown> shown;
  BoxAnswer Show(const std::string& text, const std::string& title, BoxIcon icon, BoxButtons buttons) override {
    return Show(text, title, icon, buttons, FirstButton(buttons));
  }
  BoxAnswer Show(const std::string& text, const std::string& title, BoxIcon icon, BoxButtons buttons,
                 BoxAnswer defaultAnswer) override {
    kextest::CheckMainWindows("while the box \"" + text.substr(0, 80) + "\" is up");
    shown.push_back({text, title, icon, buttons, defaultAnswer});
    return Choose(buttons);
  }
  BoxAnswer Choose(BoxButtons buttons) const {
    std::vector<BoxAnswer> offered;
    switch (buttons) {
      case BoxButtons::Ok: offered = {BoxAnswer::Ok}; break;
      case BoxButtons::OkCancel: offered = {BoxAnswer::Ok, BoxAnswer::Cancel}; break;
      case BoxButtons::YesNo: offered = {BoxAnswer::Yes, BoxAnswer::No}; break;
      case BoxButtons::YesNoCancel: offered = {BoxAnswer::Yes, BoxAnswer::No, BoxAnswer::Cancel}; break;
      case BoxButtons::RetryCancel: offered = {BoxAnswer::Retry, BoxAnswer::Cancel}; break;
    }
    return offered[static_cast<size_t>(choice) % offered.size()];
  }
};

bool OffersCancel(BoxButtons buttons) {
  return buttons == BoxButtons::OkCancel || buttons == BoxButtons::YesNoCancel || buttons == BoxButtons::RetryCancel;
}

struct Case {
  Shape shape;
  Keeper keeper;
  Route route;
  int choice;
  bool forbidden;  // SAVE_ALLOWED=N
  int autoSave;
  std::string text;
  std::vector<std::pair<int32_t, Mark>> marks;  // page, kind
  std::string Label(uint32_t seed) const {
    return "seed " + std::to_string(seed) + ": " + kShapeNames[static_cast<int>(shape)] + " in " +
           kKeeperNames[static_cast<int>(keeper)] + (forbidden ? ", saving forbidden" : "") +
           (autoSave ? ", autosave" : "") + ", left by " + kRouteNames[static_cast<int>(route)] + ", button " +
           std::to_string(choice + 1);
  }
};

Case DrawCase(uint32_t seed) {
  std::mt19937 rng(seed * 2654435761u + 17);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Case c;
  c.shape = static_cast<Shape>(pick(0, 2));
  const uint32_t i = seed - 1;
  c.keeper = static_cast<Keeper>(i % kKeepers);
  c.route = static_cast<Route>((i / kKeepers + i) % kRoutes);
  c.forbidden = (i / 4) % 5 == 0;
  c.autoSave = static_cast<int>((i / 5) % 2);
  c.choice = pick(0, 2);
  const int spacing = 240;
  const int rowsPerPage = pick(2, 5);
  std::string& t = c.text;
  t = (c.forbidden ? "SAVE_ALLOWED=N\r\n" : "") + std::string("MAXY=") + std::to_string(rowsPerPage * spacing) +
      "\r\nSPACING=240\r\n";
  if (c.shape == Shape::Groups) {
    for (int g = 1, groups = pick(2, 5); g <= groups; ++g) {
      t += "[HEADER]\r\n{S=9}{300}{B=Y}Group head " + std::to_string(g) + "{B=N;\\N}\r\n[DATA]\r\n";
      // Rows that fill their pages exactly leave the next heading alone on a page.
      const int rows = pick(0, 1) ? rowsPerPage : pick(1, 2 * rowsPerPage);
      for (int r = 1; r <= rows; ++r)
        t += "{S=9}{300}Row " + std::to_string(g) + "." + std::to_string(r) + "{\\N}\r\n";
    }
  } else if (c.shape == Shape::InnerFooter) {
    t += "[HEADER]\r\n{S=9}{300}Head{\\N}\r\n[DATA]\r\n";
    for (int r = 1, rows = pick(1, 3 * rowsPerPage); r <= rows; ++r) t += "{S=9}{300}Row " + std::to_string(r) + "{\\N}\r\n";
    t += "[FOOTER]\r\n";
    for (int f = 1, feet = pick(1, 2 * rowsPerPage + 1); f <= feet; ++f)
      t += "{S=9}{300}Group foot " + std::to_string(f) + "{\\N}\r\n";
    t += "[DATA]\r\n";
    for (int r = 1, rows = pick(1, 4); r <= rows; ++r) t += "{S=9}{300}Later row " + std::to_string(r) + "{\\N}\r\n";
  } else {
    t = (c.forbidden ? "SAVE_ALLOWED=N\r\n" : "") + TwoPageReport();
  }
  for (int m = 0, count = pick(1, 4); m < count; ++m) c.marks.push_back({pick(1, 8), static_cast<Mark>(pick(0, 3))});
  return c;
}

// The files of `folder` and their bytes, leaving out folders (the viewer's own among them).
std::map<std::string, std::string> FilesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : FolderNames(folder))
    if (!std::filesystem::is_directory(folder + "/" + name)) files[name] = ReadFile(folder + "/" + name);
  return files;
}

struct MarksWayOut : CanvasWindow, testing::WithParamInterface<unsigned> {
  // A window of its own over `choosing` boxes, the report at `address` in it.
  rpg_01& OpenChoosing(const std::string& address) {
    window.reset();
    engine.reset();
    answering = &choosing;
    return Open(address);
  }
  // What the window shows now.
  ShownReport Shown() { return WhatIsShown(*engine->Session(), window->Canvas()->Table); }
  LoopbackServer& Site() {
    if (!server) {
      ::mkdir((ctx.folders.WorkFolder + "/Cache").c_str(), 0700);
      server = std::make_unique<LoopbackServer>("http", site.path());
    }
    return *server;
  }
  // Each mark of the case made with its tool on its page, a note typed into
  // as it takes the focus. A page takes one yellow note and two text notes;
  // further ones become check marks.
  void MakeMarks(const Case& c, uint32_t seed) {
    rpg_01& w = *window;
    const int32_t pages = w.PageCount();
    std::map<int32_t, int> yellow, text;
    for (auto [page, kind] : c.marks) {
      const int32_t p = 1 + (page - 1) % pages;
      w.GoToPageNumber(p);
      if (kind == Mark::YellowNote && yellow[p] == 1) kind = Mark::Check;
      if (kind == Mark::TextNote && text[p] == 2) kind = Mark::Check;
      switch (kind) {
        case Mark::Check:
          Tool(kCheckButton);
          Click({200, 100});
          break;
        case Mark::Stroke:
          Tool(kMarkerButton);
          Stroke({50, 120}, {180, 120});
          break;
        case Mark::YellowNote:
          ++yellow[p];
          Tool(kYellowNoteButton);
          Click({300, 150});
          TypeIntoNewNote("Call " + QString::number(seed));
          break;
        case Mark::TextNote:
          Tool(kTextNoteButton);
          Click({60, 250 + 40 * text[p]++});
          TypeIntoNewNote("ok " + QString::number(page));
          break;
      }
      w.p1->setFocus();  // leaving a note records it
      QApplication::processEvents();
    }
  }
  // Letters typed into the note just placed, which has the focus.
  void TypeIntoNewNote(const QString& text) {
    QWidget* note = QApplication::focusWidget();
    if (note && note != window->p1) TypeInto(note, text);
  }
  // "" when the seed's case goes as it should, else what went wrong.
  std::string Run(uint32_t seed);

  ChoosingBoxes choosing;
  std::string outcome;  // how the last case ended, to count
  std::string said;     // the boxes the way out showed
  TempDir site;
  std::unique_ptr<LoopbackServer> server;
};

std::string MarksWayOut::Run(uint32_t seed) {
  const Case c = DrawCase(seed);
  outcome = "?";
  std::string fault;
  auto fail = [&](const std::string& what) { fault += what + "\n"; };
  // A folder of its own, which may be made read-only.
  const std::string folder = dir / ("in" + std::to_string(seed));
  ::mkdir(folder.c_str(), 0755);
  const std::string file = c.keeper == Keeper::Web ? site / ("web" + std::to_string(seed) + ".kex")
                                                   : folder + "/r" + std::to_string(seed) + ".kex";
  const std::string other = dir / ("other" + std::to_string(seed) + ".kex");
  // The files of the report's folder and of the one a save dialog is answered in.
  auto filesNow = [&] {
    std::map<std::string, std::string> files = FilesIn(dir.path()), inFolder = FilesIn(folder);
    files.merge(inFolder);
    return files;
  };
  WriteFile(file, c.text);
  WriteFile(other, TwoPageReport());
  const std::string address = c.keeper == Keeper::Web ? Site().url("/web" + std::to_string(seed) + ".kex") : file;
  choosing.choice = c.choice;
  choosing.shown.clear();
  // As the start-up switch sets it; every load applies it.
  ctx.options.AutoSaveOff = c.autoSave ? 0 : 1;
  ctx.files.settings.EscExits = "Y";
  rpg_01& w = OpenChoosing(address);
  if (!engine->HasReport()) return "the report does not load";
  MakeMarks(c, seed);
  if (!w.AnnotationsChanged()) return "no mark was made";
  const ShownReport shown = Shown();
  std::string theirs = c.text;
  switch (c.keeper) {
    case Keeper::ReadOnly: ::chmod(file.c_str(), 0444); break;
    case Keeper::Locked:
      if (!SetFileAttribute(file, FS_IMMUTABLE_FL, true)) ::chmod(file.c_str(), 0444);
      break;
    case Keeper::Replaced:
      theirs = c.text + "{S=9}{300}Written again{\\N}\r\n";
      WriteFile(file + ".new", theirs);
      ::rename((file + ".new").c_str(), file.c_str());
      break;
    case Keeper::ReadOnlyFolder:
      // Bits alone do not stop a process run as root.
      ::chmod(folder.c_str(), 0555);
      SetFileAttribute(folder, FS_IMMUTABLE_FL, true);
      break;
    case Keeper::Nothing:
    case Keeper::Web: break;
  }
  const auto before = filesNow();
  const std::string chosen = dir / ("chosen" + std::to_string(seed));
  // A save dialog, of Save As or of a copy, opens where a file can be
  // written, and is answered with a new name without an extension.
  bool dialogShown = false;
  std::string dialogFolder;
  QTimer dialogs;
  dialogs.setInterval(2);
  QObject::connect(&dialogs, &QTimer::timeout, [&dialogShown, &dialogFolder, chosen] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) return;
    dialogShown = true;
    dialogFolder = PathFromQt(d->directory().absolutePath());
    d->selectNameFilter(d->nameFilters().at(0));
    d->selectFile(PathToQt(chosen));
    static_cast<QDialog*>(d)->accept();
  });
  dialogs.start();
  choosing.shown.clear();
  switch (c.route) {
    case Route::CtrlQ: QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier); break;
    case Route::Close: w.close(); break;
    case Route::ExitMenu: w.MenuEntry("menu_exit")->trigger(); break;
    case Route::ExitButton: w.Toolbar1Button(kExitButton).Action->trigger(); break;
    case Route::Escape: QTest::keyClick(w.p1, Qt::Key_Escape); break;
    case Route::ReportCommand: w.RunViewerCommand("KEXCMDEXITVIEWER", CommandOrigin::Automatic); break;
    case Route::Reload: w.RunViewerCommand("ZULCMDREFRESH"); break;
    case Route::OtherReport:
      w.comboaddress->setEditText(PathToQt(other));
      emit w.comboaddress->lineEdit()->returnPressed();
      break;
    case Route::SaveAs: w.MenuEntry("menu_savereportas")->trigger(); break;
  }
  // A report that forbids saving offers no Save As.
  const bool saveAsOffered = w.MenuEntry("menu_savereportas")->isEnabled();
  dialogs.stop();
  if (dialogShown && ::access(dialogFolder.c_str(), W_OK | X_OK) != 0)
    fail("the save dialog opened in a folder that takes no file: " + dialogFolder);
  const std::vector<ScriptedMessageBoxes::Shown> boxes = choosing.shown;
  said.clear();
  for (const auto& box : boxes) said += "--- box\n" + box.text + "\n";
  const bool ending = w.ProgramEnding();
  const bool changed = w.AnnotationsChanged();
  // Back at the report with the marks still unsaved.
  const bool back = !ending && changed && engine->HasReport() && w.ReportAddress() == address;
  if (back && Shown().Marks != shown.Marks) fail("back at the report, its marks are not those the user made");
  SetFileAttribute(file, FS_IMMUTABLE_FL, false);
  ::chmod(file.c_str(), 0644);
  SetFileAttribute(folder, FS_IMMUTABLE_FL, false);
  ::chmod(folder.c_str(), 0755);
  auto after = filesNow();

  for (const auto& box : boxes) {
    if (box.text.find("Saved,") != std::string::npos) fail("a box says \"Saved,\": " + box.text);
    if (box.text.find(ctx.folders.WorkFolder) != std::string::npos) fail("a box names a work file: " + box.text);
  }
  if (c.keeper == Keeper::Web && ReadFile(file) != c.text) fail("the report on the web changed");

  // The new file a save may make: the copy beside, or the file chosen.
  std::vector<std::string> made;
  for (const auto& [name, bytes] : after)
    if (!before.count(name)) made.push_back(name);
  const std::string reportName = LastField(file, "/");
  const bool reportChanged = c.keeper != Keeper::Web && after[reportName] != before.at(reportName);
  for (const auto& [name, bytes] : before)
    if (name != reportName && after[name] != bytes) fail(name + " changed");
  if (made.size() > 1) fail("more than one file was made");

  // A report that forbids saving is never written, and says so in one box.
  if (c.forbidden) {
    if (reportChanged || !made.empty()) fail("a report that forbids saving was written");
    if (c.route == Route::SaveAs) {
      if (saveAsOffered || !boxes.empty()) fail("a report that forbids saving offers Save As");
    } else if (boxes.size() != 1 || boxes[0].text != ctx.language(kMarksNotKept)) {
      fail("the marks of a report that forbids saving were not told of in one box");
    }
    if (c.route == Route::SaveAs && dialogShown) fail("Save As of a report that forbids saving asked for a name");
  }
  // No copy can be made beside a report in a read-only folder: the
  // refusal offers one under a name the user chooses.
  for (const auto& box : boxes)
    if (c.keeper == Keeper::ReadOnlyFolder && box.buttons == BoxButtons::YesNoCancel &&
        box.text.rfind(ctx.language(kCopyRefused), 0) == 0 && box.text.find(ctx.language(kCopyNamed)) == std::string::npos)
      fail("the box offers no copy under a name the user chooses: " + box.text);

  // Asked in a box that offers Cancel, and given another answer.
  bool let = false, cancelled = false;
  for (const auto& box : boxes) {
    if (!OffersCancel(box.buttons)) continue;
    if (box.defaultAnswer != BoxAnswer::Cancel && box.text != ctx.language(kSaveQuestion))
      fail("Enter does not go back in the box: " + box.text);
    (choosing.Choose(box.buttons) == BoxAnswer::Cancel ? cancelled : let) = true;
  }

  if (c.route == Route::SaveAs) {
    // Save As never touches the report, nor leaves it; a pack it writes shows the report.
    if (reportChanged || ending) fail("Save As changed the report or ended the viewer");
    if (!back) fail("Save As left the marks");
    if (made.empty()) {
      outcome = c.forbidden ? "Save As not offered" : "Save As refused";
      if (!c.forbidden && (boxes.size() != 1 || boxes[0].text.rfind(ctx.language(kCopyRefused), 0) != 0))
        fail("Save As wrote nothing and did not say why in one box");
      if (!c.forbidden && !dialogShown) fail("Save As showed no save dialog");
      return fault;
    }
    if (made[0] != LastField(chosen, "/") + ".kex") fail("Save As wrote " + made[0]);
    if (!boxes.empty()) fail("Save As showed a box: " + boxes[0].text);
    outcome = "Save As written";
  } else if (back) {
    outcome = "back";
    if (boxes.empty()) fail("the way out did nothing and said nothing");
    if (reportChanged || !made.empty()) fail("back at the report, a file was written");
    return fault;
  } else if (reportChanged) {
    // Saved into the report: only one that may take it, without a question
    // only under autosave.
    outcome = "saved into the report";
    if (c.forbidden || c.keeper != Keeper::Nothing)
      return fault + "saved into " + kKeeperNames[static_cast<int>(c.keeper)];
    if (c.autoSave ? !boxes.empty() : (boxes.empty() || boxes[0].text != ctx.language(kSaveQuestion)))
      fail("saved, asked " + (boxes.empty() ? std::string("nothing") : boxes[0].text));
    if (!made.empty()) fail("a file was made: " + made[0]);
    if (IsPackFile(file) != kIsPackFile) return fault + "the report changed but holds no marks";
    window.reset();
    engine.reset();
    OpenChoosing(file);
    const ShownReport read = Shown();
    if (read.Pages != shown.Pages || read.Marks != shown.Marks) fail("the saved report does not show what the window did");
    return fault;
  } else if (made.empty()) {
    // Gone on without the marks: only when the user let them go.
    outcome = c.forbidden ? "told, gone on without the marks" : "asked, gone on without the marks";
    if (!let) fail("the marks went without a word");
    return fault;
  } else {
    outcome = "a copy kept";
    if (c.keeper == Keeper::Nothing || c.forbidden) fail("a copy was made of a report that takes its marks or none");
  }
  // The copy: it shows every page as the window did, and every mark but
  // those its box named as left out.
  const std::string copy = FileExists(folder + "/" + made[0]) == 1 ? folder + "/" + made[0] : dir / made[0];
  if (IsPackFile(copy) != kIsPackFile) return fault + made[0] + " is not a pack";
  std::multiset<std::string> named;
  for (const auto& box : boxes)
    if (named.empty()) named = NamedAsLeftOut(box.text, ctx.language(kLeftOut));
  window.reset();
  engine.reset();
  OpenChoosing(copy);
  const ShownReport read = Shown();
  if (read.Pages != shown.Pages) fail("the copy's pages are not the window's");
  std::vector<ShownMark> rest = read.Marks;
  std::multiset<std::string> lost;
  for (const ShownMark& m : shown.Marks) {
    auto same = std::find(rest.begin(), rest.end(), m);
    if (same != rest.end()) rest.erase(same);
    else lost.insert(KindAndPage(m.Kind, m.Page));
  }
  if (!rest.empty()) fail("the copy holds a mark the window did not show");
  if (!lost.empty()) outcome += ", marks left out";
  if (lost != named) fail("the copy lost marks its box did not name");
  return fault;
}

}  // namespace

TEST_P(MarksWayOut, NoMarkGoesUnaskedAndEveryWayOutKeepsTheUsersFile) {
  // KEX_MARKS_WAY_OUT_SEEDS=FIRST[,COUNT] runs those seeds in shard 0 alone.
  std::map<std::string, int> outcomes;
  for (unsigned seed : ShardSeedsOr("KEX_MARKS_WAY_OUT_SEEDS", kWayOutSeeds, GetParam())) {
    const Case c = DrawCase(seed);
    const std::string fault = Run(seed);
    EXPECT_TRUE(fault.empty()) << c.Label(seed) << ":\n" << fault << said << "--- report\n" << c.text;
    ++outcomes[kKeeperNames[static_cast<int>(c.keeper)] + std::string(": ") + outcome];
  }
  for (const auto& [what, n] : outcomes) RecordProperty(what, n);
}

INSTANTIATE_TEST_SUITE_P(Shards, MarksWayOut, testing::Range(0u, kWayOutSeeds.shards));
