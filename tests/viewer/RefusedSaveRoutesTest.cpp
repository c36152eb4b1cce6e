// Reports whose marks save is refused, drawn from a seed: group headings
// on pages of their own, pages laid out from footer lines, a report on the
// web, a read-only or locked file, one in a read-only folder, one another
// program replaced; each left
// by every way out of the window (Ctrl+Q, the window's close, the Exit
// menu, a reload, Save As) and every answer its box offers. Whatever the
// answer, the user's file is as it was (or, saved, shows what the window
// showed), no box speaks of a work file, and a copy kept reads back as the
// window showed it, but for the marks its box named as left out.
#include <linux/fs.h>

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
#include "support/UsersFile.h"

using namespace kex;
using namespace kextest;

namespace {

// Seeds run by every test run; KEX_REFUSED_SAVE_SEEDS=FIRST[,COUNT] runs others.
constexpr uint32_t kSeeds = 30;

enum class Shape { Groups, InnerFooter, Plain };
enum class Keeper { Nothing, ReadOnly, Locked, Replaced, Web, ReadOnlyFolder };
enum class Route { CtrlQ, Close, ExitMenu, Reload, SaveAs };
constexpr const char* kShapeNames[] = {"group headings", "inner footer", "plain pages"};
constexpr const char* kKeeperNames[] = {"a file",          "a read-only file", "a locked file",
                                        "a replaced file", "the web",          "a read-only folder"};
constexpr const char* kRouteNames[] = {"Ctrl+Q", "the window's close", "the Exit menu", "a reload", "Save As"};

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

struct Case {
  Shape shape;
  Keeper keeper;
  Route route;
  int choice;
  std::string text;
  std::vector<std::pair<int32_t, bool>> marks;  // page, and a marker stroke (else a check mark)
  std::string Label(uint32_t seed) const {
    return "seed " + std::to_string(seed) + ": " + kShapeNames[static_cast<int>(shape)] + " in " +
           kKeeperNames[static_cast<int>(keeper)] + ", left by " + kRouteNames[static_cast<int>(route)] +
           ", button " + std::to_string(choice + 1);
  }
};

Case Draw(uint32_t seed) {
  std::mt19937 rng(seed * 2654435761u + 17);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Case c;
  c.shape = static_cast<Shape>(pick(0, 2));
  // Every keeper and every route meets every other over the fixed seeds.
  c.keeper = static_cast<Keeper>(seed % 6);
  c.route = static_cast<Route>((seed / 6 + seed) % 5);
  c.choice = pick(0, 2);
  const int spacing = 240;
  const int rowsPerPage = pick(2, 5);
  std::string& t = c.text;
  t = "MAXY=" + std::to_string(rowsPerPage * spacing) + "\r\nSPACING=240\r\n";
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
    t = TwoPageReport();
  }
  for (int m = 0, count = pick(1, 3); m < count; ++m) c.marks.push_back({pick(1, 8), pick(0, 3) == 0});
  return c;
}

// The files of `folder` and their bytes, leaving out folders (the viewer's own among them).
std::map<std::string, std::string> FilesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : FolderNames(folder))
    if (!std::filesystem::is_directory(folder + "/" + name)) files[name] = ReadFile(folder + "/" + name);
  return files;
}

struct RefusedSaveRoutes : CanvasWindow {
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
  // "" when the seed's case goes as it should, else what went wrong.
  std::string Run(uint32_t seed);

  ChoosingBoxes choosing;
  std::string outcome;  // how the last case ended, to count
  TempDir site;
  std::unique_ptr<LoopbackServer> server;
};

std::string RefusedSaveRoutes::Run(uint32_t seed) {
  const Case c = Draw(seed);
  outcome = "?";
  std::string fault;
  auto fail = [&](const std::string& what) { fault += what + "\n"; };
  // A folder of its own, which may be made read-only.
  const std::string folder = dir / ("in" + std::to_string(seed));
  ::mkdir(folder.c_str(), 0755);
  const std::string file = c.keeper == Keeper::Web ? site / ("web" + std::to_string(seed) + ".kex")
                                                   : folder + "/r" + std::to_string(seed) + ".kex";
  // The files of the report's folder and of the one a save dialog is answered in.
  auto filesNow = [&] {
    std::map<std::string, std::string> files = FilesIn(dir.path()), inFolder = FilesIn(folder);
    files.merge(inFolder);
    return files;
  };
  WriteFile(file, c.text);
  const std::string address = c.keeper == Keeper::Web ? Site().url("/web" + std::to_string(seed) + ".kex") : file;
  choosing.choice = c.choice;
  choosing.shown.clear();
  rpg_01& w = OpenChoosing(address);
  if (!engine->HasReport()) return "the report does not load";
  const int32_t pages = w.PageCount();
  for (const auto& [page, stroke] : c.marks) {
    w.GoToPageNumber(1 + (page - 1) % pages);
    if (stroke) {
      Tool(kMarkerButton);
      Stroke({50, 120}, {180, 120});
    } else {
      Tool(kCheckButton);
      Click({200, 100});
    }
  }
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
  // A save dialog, of Save As or of the web's copy, is answered with a new
  // name without an extension, whenever one shows.
  bool dialogShown = false;
  QTimer dialogs;
  dialogs.setInterval(2);
  QObject::connect(&dialogs, &QTimer::timeout, [&dialogShown, chosen] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) return;
    dialogShown = true;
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
    case Route::Reload: w.RunViewerCommand("ZULCMDREFRESH"); break;
    case Route::SaveAs: w.MenuEntry("menu_savereportas")->trigger(); break;
  }
  dialogs.stop();
  if (c.route == Route::SaveAs && !dialogShown) fail("Save As showed no save dialog");
  const std::vector<ScriptedMessageBoxes::Shown> boxes = choosing.shown;
  const bool ending = w.ProgramEnding();
  const bool changed = w.AnnotationsChanged();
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

  if (c.route == Route::SaveAs) {
    // Save As never touches the report; a pack it writes shows the report.
    if (reportChanged || ending) fail("Save As changed the report or ended the viewer");
    if (made.empty()) {
      outcome = "Save As refused";
      if (boxes.size() != 1 || boxes[0].text.rfind(ctx.language(477), 0) != 0)
        fail("Save As wrote nothing and did not say why in one box");
      return fault;
    }
    if (made[0] != LastField(chosen, "/") + ".kex") fail("Save As wrote " + made[0]);
    if (!boxes.empty()) fail("Save As showed a box: " + boxes[0].text);
  } else {
    const bool back = c.route == Route::Reload ? changed : !ending;
    if (boxes.empty()) {
      // Saved without a question: only into a report that may take it.
      if (c.keeper != Keeper::Nothing) return fault + "saved with no question into " + kKeeperNames[static_cast<int>(c.keeper)];
      if (back) fail("nothing was asked and the viewer did not go on");
      if (!made.empty()) fail("a file was made: " + made[0]);
      if (IsPackFile(file) != kIsPackFile) return fault + "the report was not saved";
      outcome = "saved into the report";
      window.reset();
      engine.reset();
      OpenChoosing(file);
      const ShownReport read = Shown();
      if (read.Pages != shown.Pages || read.Marks != shown.Marks) fail("the saved report does not show what the window did");
      return fault;
    }
    const auto& asked = boxes[0];
    if (asked.buttons != BoxButtons::YesNoCancel && asked.buttons != BoxButtons::OkCancel)
      return fault + "the first box asks nothing: " + asked.text;
    if (reportChanged && !(c.keeper == Keeper::Replaced && after[reportName] == theirs))
      fail("the refused save changed the report");
    // No copy can be made beside a report in a read-only folder.
    if (c.keeper == Keeper::ReadOnlyFolder && asked.buttons == BoxButtons::YesNoCancel &&
        asked.text.find(ctx.language(414)) == std::string::npos)
      fail("the box offers no copy under a name the user chooses: " + asked.text);
    const BoxAnswer answer = choosing.Choose(asked.buttons);
    outcome = asked.buttons == BoxButtons::OkCancel ? "no copy offered, " : "a copy offered, ";
    if (answer == BoxAnswer::Cancel) {
      outcome += "back";
      if (!back || !made.empty()) fail("Cancel did not go back to the report as it was");
      return fault;
    }
    if (answer != BoxAnswer::Yes) {
      outcome += "gone on without the marks";
      if (back || !made.empty()) fail("the answer that goes on without the marks did not");
      return fault;
    }
    if (back || made.size() != 1) return fault + "Yes kept no copy, or did not go on";
  }
  // The copy: it shows every page as the window did, and every mark but
  // those its box named as left out.
  const std::string copy = FileExists(folder + "/" + made[0]) == 1 ? folder + "/" + made[0] : dir / made[0];
  if (IsPackFile(copy) != kIsPackFile) return fault + made[0] + " is not a pack";
  std::multiset<std::string> named;
  if (!boxes.empty()) named = NamedAsLeftOut(boxes[0].text, ctx.language(415));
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
  if (c.route == Route::SaveAs) outcome = "Save As written";
  else outcome += lost.empty() ? "kept whole" : "kept, marks left out";
  if (lost != named) fail("the copy lost marks its box did not name");
  return fault;
}

}  // namespace

TEST_F(RefusedSaveRoutes, EveryWayOutKeepsTheFileAndOffersOnlyACopyThatShowsTheReport) {
  const auto [first, count, chosen] = kextest::SeedsOf("KEX_REFUSED_SAVE_SEEDS", 0, kSeeds);
  std::map<std::string, int> outcomes;
  for (uint32_t seed = first; seed < first + count; ++seed) {
    const Case c = Draw(seed);
    const std::string fault = Run(seed);
    EXPECT_TRUE(fault.empty()) << c.Label(seed) << ":\n" << fault << "--- report\n" << c.text;
    ++outcomes[kKeeperNames[static_cast<int>(c.keeper)] + std::string(": ") + outcome];
  }
  for (const auto& [what, n] : outcomes) RecordProperty(what, n);
}
