// The user's edits of the marks against a plain model of what the user made:
// a seeded sequence of actions in the window (every mark kind placed on any
// page and place in every colour, by its tool, the menus or a key held,
// letters of every script typed, pasted and deleted at either end of a note,
// long runs among them, notes moved, sized, coloured and given fonts, marks
// deleted by every way and cleared, undo and redo from the bar and the
// menus, hide and show, page turns, zoom, save and reload with autosave on
// and off, every answer to the question and Cancel in the save's box, exit
// and open again). After every action the window's marks are the model's;
// after a save and reload too, letter for letter, or the save said it could
// not keep them and Cancel kept every mark.
#include <iconv.h>

#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <optional>
#include <random>
#include <sstream>

#include "CanvasWindowFixture.h"
#include "annot/AnnotationTexts.h"
#include "annot/MarkedReportGenerator.h"
#include "common/Numbers.h"
#include "platform/CodePage.h"
#include "support/PropertySeeds.h"
#include "viewer/ViewerOptionEffects.h"
#include "viewer/WorkBox.h"
#include "viewer/Zoom.h"
#include "viewer/commands/CommandTexts.h"

using namespace kex;
using namespace kextest;

namespace {

// 400 seeds in 8 shards; make test runs the first two of each.
constexpr SeedPlan kEditSeeds{8, 50, 2};
constexpr int kActionsPerSeed = 36;
constexpr int kCheckColourButton = 9;
constexpr int kSeeOrNotButton = 13;
constexpr int kHandButton = 5;

// A mark as the user made it: notes' texts as typed (line breaks "\n").
struct Mark {
  std::string kind;
  int32_t page = 0, x = 0, y = 0, width = 0, height = 0;
  QString text;
  std::string fore, back, font;
  int32_t size = 0;
  bool bold = false, italic = false;
  auto Key() const {
    return std::tie(page, kind, y, x, width, height, text, fore, back, font, size, bold, italic);
  }
  bool operator==(const Mark& o) const { return Key() == o.Key(); }
  bool operator<(const Mark& o) const { return Key() < o.Key(); }
};

std::string Describe(const Mark& m) {
  std::ostringstream s;
  s << m.kind << " p" << m.page << " (" << m.x << "," << m.y << " " << m.width << "x" << m.height << ")";
  if (m.kind == kYellowNoteKind || m.kind == kTextNoteKind)
    s << " \"" << m.text.toStdString() << "\" " << m.font << " " << m.size << (m.bold ? " bold" : "")
      << (m.italic ? " italic" : "") << " fore " << m.fore << " back " << m.back;
  else
    s << " " << m.fore << "/" << m.back << " " << m.text.toStdString();
  return s.str();
}

std::string Describe(const std::vector<Mark>& marks) {
  std::string out;
  for (const Mark& m : marks) out += "\n    " + Describe(m);
  return out.empty() ? " none" : out;
}

// What the window keeps of an entry, the way the model writes it. A text
// note's width follows its text, which the model holds.
Mark FromEntry(const AnnotationEntry& e) {
  Mark m;
  m.kind = e.Kind;
  m.page = e.Page;
  m.x = e.X;
  m.y = e.Y;
  m.width = e.Kind == kTextNoteKind ? 0 : e.Width;
  m.height = e.Height;
  m.fore = e.ForeColour;
  m.back = e.BackColour;
  if (e.Kind == kYellowNoteKind || e.Kind == kTextNoteKind) {
    const std::u32string letters = DecodeCodePage(e.Text, CodePageOfCharset(e.Charset));
    m.text = QString::fromUcs4(letters.data(), static_cast<qsizetype>(letters.size()));
    m.text.replace("\r\n", "\n");
    m.font = e.FontName;
    m.size = e.FontSize;
    m.bold = e.Bold;
    m.italic = e.Italic;
  } else if (e.Kind == kCheckKind) {
    m.text = QString::fromStdString(e.Text);  // its picture
  }
  return m;
}

// Letters a note can keep: every one of them in one of the code pages a
// report names, written in bytes that read back as typed and that no
// command's delimiter can cut. Asked of iconv, not of the viewer's tables.
bool Keepable(const QString& text) {
  static const char* const kPages[] = {"CP1252", "CP1250", "CP1251", "CP1253", "CP1254", "CP1257", "CP1255",
                                       "CP1256", "CP1258", "CP874",  "CP932",  "CP936",  "CP950",  "CP949"};
  const QByteArray utf8 = text.toUtf8();
  for (const char* page : kPages) {
    iconv_t to = iconv_open(page, "UTF-8");
    if (to == reinterpret_cast<iconv_t>(-1)) continue;
    bool ok = true;
    const bool wide = std::string_view(page).size() == 5 && page[2] == '9';
    for (char32_t c : text.toUcs4()) {
      const QByteArray letter = QString::fromUcs4(&c, 1).toUtf8();
      char in[8], out[8];
      std::memcpy(in, letter.data(), static_cast<size_t>(letter.size()));
      char* ip = in;
      char* op = out;
      size_t il = static_cast<size_t>(letter.size()), ol = sizeof out;
      iconv(to, nullptr, nullptr, nullptr, nullptr);
      // Converters that wait for a combining mark give what they hold at the flush.
      if (iconv(to, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 ||
          iconv(to, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) {
        ok = false;
        break;
      }
      const std::string bytes(out, static_cast<size_t>(op - out));
      // Back again as the same letter, alone.
      iconv_t back = iconv_open("UTF-8", page);
      char* bp = const_cast<char*>(bytes.data());
      char again[8];
      char* ap = again;
      size_t bl = bytes.size(), al = sizeof again;
      const bool read = iconv(back, &bp, &bl, &ap, &al) != static_cast<size_t>(-1) && bl == 0 &&
                        iconv(back, nullptr, nullptr, &ap, &al) != static_cast<size_t>(-1) &&
                        QByteArray(again, static_cast<qsizetype>(ap - again)) == letter;
      iconv_close(back);
      const bool cut = bytes.size() > 1 && wide &&
                       bytes.find_first_of(std::string("{};\r\n", 5)) != std::string::npos;
      if (!read || cut || (bytes.size() == 1 && c >= 0x80 && (bytes[0] == '}' || bytes[0] == ';'))) {
        ok = false;
        break;
      }
    }
    iconv_close(to);
    if (ok) return true;
  }
  return false;
}

// Letters of every script, the format's delimiters and escape, other signs,
// blanks and a letter no code page holds.
const char* const kScripts[] = {"abcXYZ019", "{};%", "<>=\"'(),%", "   ", "éüßñ€", "ąčőž", "жщЁы", "αβΩά", "ğış", "שלום",
                                "سلام", "ėųā", "đơư", "กขค", "日本語", "中文", "한국", "😀"};

// The report the user marks, of any shape: the plain one, one whose pages
// the save may count otherwise (a header with the page number filling the
// page, breaks, footers, a COMMON line, groups whose headings stand on
// pages of their own, the page's size by any of its keys), or one of the
// round trip's, which holds marks saved before.
std::string ReportOf(std::mt19937& rng, const kextest::TempDir& dir) {
  auto draw = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  switch (draw(5)) {
    case 0: return TwoPageReport(2400 + 400 * draw(8));
    case 1: {
      const GeneratedReport g = GenerateMarkedReport(static_cast<uint32_t>(rng()));
      for (const auto& [name, bytes] : g.files) {
        std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
        kextest::WriteFile(dir / name, bytes);
      }
      return g.text;
    }
    default: break;
  }
  std::string r = "REPORT_TITLE=Shapes\r\n";
  switch (draw(4)) {
    case 0: r += "PAGELENGTH=" + std::to_string(1500 + 300 * draw(10)) + "\r\nPAGEWIDTH=8000\r\n"; break;
    case 1: r += "PAGELENGHT=" + std::to_string(1800 + 300 * draw(6)) + "\r\nPAGELENGTH=9000\r\nPAGEWIDHT=8500\r\n"; break;
    case 2: r += "PAPERSIZE=" + std::string(draw(2) ? "A6" : "A5") + "\r\n"; break;
    default: r += "PAGELENGTH=2400\r\nPAGEWIDTH=9000\r\nORIENTATION=2\r\n"; break;
  }
  r += "SPACING=" + std::to_string(240 + 80 * draw(3)) + "\r\n";
  if (draw(3) == 0) r += "MAXY=" + std::to_string(720 + 240 * draw(6)) + "\r\n";
  if (draw(3) == 0) r += "COMMON={S=7}Copy @@pag{\\N}\r\n";
  r += "[HEADER]\r\n{S=" + std::to_string(draw(3) == 0 ? 40 : 10) + "}Header @@pag of @@ofpag{\\N}\r\n";
  if (draw(2)) r += "[FOOTER]\r\nFoot @@pag{\\N}\r\n";
  r += "[DATA]\r\n";
  const int groups = 1 + draw(4);
  for (int g = 1; g <= groups; ++g) {
    if (g > 1 && draw(2)) r += "[HEADER]\r\n{B=Y}Group " + std::to_string(g) + " @@pag{B=N;\\N}\r\n[DATA]\r\n";
    for (int i = 1, n = 1 + draw(9); i <= n; ++i) r += "{S=9}{300}Row " + std::to_string(g) + "." + std::to_string(i) + "{\\N}\r\n";
    if (draw(3) == 0) r += "{\\NP}\r\n";
  }
  return r;
}

class EditModel : public CanvasWindow, public testing::WithParamInterface<unsigned> {
 protected:
  std::mt19937 rng;
  std::vector<std::string> log;  // the actions so far
  std::vector<Mark> marks;       // what the user has made
  std::vector<std::vector<Mark>> steps;
  size_t at = 0;
  bool hidden = false;
  int refusals = 0;
  std::vector<Mark> saved;  // what the report holds
  // The colours the user chose for new markers and check marks since the
  // report was read, 0 for none.
  int markerSwatch = 0, checkSwatch = 0;
  unsigned seed_ = 0;

  int Draw(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  bool Chance(int percent) { return Draw(100) < percent; }

  std::vector<Mark> Shown() {
    std::vector<Mark> out;
    for (const AnnotationEntry& e : Used()) out.push_back(FromEntry(e));
    std::sort(out.begin(), out.end());
    return out;
  }
  void Edited() {
    std::sort(marks.begin(), marks.end());
    if (marks == steps[at]) return;
    steps.resize(at + 1);
    steps.push_back(marks);
    ++at;
  }
  void Reloaded() {
    std::sort(marks.begin(), marks.end());
    steps = {marks};
    at = 0;
    saved = marks;
    markerSwatch = checkSwatch = 0;
  }
  std::string Trail() const {
    std::string t;
    for (const std::string& a : log) t += "\n  " + a;
    return t;
  }
  void Check(const std::string& when) {
    std::sort(marks.begin(), marks.end());
    const std::vector<Mark> shown = Shown();
    ASSERT_EQ(shown, marks) << "seed " << seed_ << " after " << when << "\n  window:" << Describe(shown)
                            << "\n  model:" << Describe(marks) << "\n  actions:" << Trail();
    // The page shows the notes of its page, with their texts, unless hidden.
    std::vector<QString> onPage, controls;
    for (const Mark& m : marks)
      if (!hidden && m.page == engine->CurrentPage() && m.kind == kYellowNoteKind) onPage.push_back(m.text);
    for (int k = 1; k <= kMaxYellowNotesOnPage; ++k)
      if (window->commentbox(k) && window->commentbox(k)->isVisible())
        controls.push_back(window->commentbox(k)->textocommentbox->toPlainText());
    std::sort(onPage.begin(), onPage.end());
    std::sort(controls.begin(), controls.end());
    ASSERT_EQ(controls, onPage) << "seed " << seed_ << " after " << when << Trail();
    QAction* undo = window->Toolbar5Button(kUndoButton).Action;
    QAction* redo = window->Toolbar5Button(kRedoButton).Action;
    ASSERT_EQ(undo->isEnabled(), at > 0) << "seed " << seed_ << " after " << when << Trail();
    ASSERT_EQ(redo->isEnabled(), at + 1 < steps.size()) << "seed " << seed_ << " after " << when << Trail();
  }

  // The one mark the last action added, taken into the model as the window placed it.
  void TakeNew(const std::vector<Mark>& before, std::string_view kind, QString text = {}) {
    std::vector<Mark> now = Shown(), added;
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added));
    ASSERT_EQ(added.size(), 1u) << "seed " << seed_ << Trail() << Describe(added);
    EXPECT_EQ(added[0].kind, kind);
    EXPECT_EQ(added[0].page, engine->CurrentPage());
    if (kind == kYellowNoteKind || kind == kTextNoteKind) EXPECT_EQ(added[0].text, text) << Trail();
    if (kind == kMarkerKind && markerSwatch)
      EXPECT_EQ(added[0].fore, ColourText(PaletteColour(markerSwatch))) << "seed " << seed_ << Trail();
    if (kind == kCheckKind && checkSwatch)
      EXPECT_TRUE(added[0].text.toStdString().ends_with(CheckPictureName(checkSwatch)))
          << "seed " << seed_ << " " << Describe(added[0]) << Trail();
    marks.push_back(added[0]);
  }
  // The model's mark `m` became `changed` in the window.
  void TakeChanged(const Mark& m, const std::function<void(Mark&)>& expected, const std::function<bool(const Mark&, const Mark&)>& near) {
    auto it = std::find(marks.begin(), marks.end(), m);
    ASSERT_NE(it, marks.end());
    Mark want = m;
    expected(want);
    std::vector<Mark> others = marks;
    others.erase(others.begin() + (it - marks.begin()));
    std::sort(others.begin(), others.end());
    std::vector<Mark> now = Shown(), changed;
    std::set_difference(now.begin(), now.end(), others.begin(), others.end(), std::back_inserter(changed));
    ASSERT_EQ(changed.size(), 1u) << "seed " << seed_ << Trail() << Describe(changed);
    ASSERT_TRUE(near(changed[0], want)) << "seed " << seed_ << " window " << Describe(changed[0]) << " model "
                                        << Describe(want) << Trail();
    *it = changed[0];
  }

  QPoint AnyPlace() { return {Draw(std::max(1, window->p1->width())), Draw(std::max(1, window->p1->height()))}; }

  // Marks of the page shown, of these kinds.
  std::vector<Mark> OnPage(std::initializer_list<std::string_view> kinds) {
    std::vector<Mark> out;
    for (const Mark& m : marks)
      if (m.page == engine->CurrentPage() && std::find(kinds.begin(), kinds.end(), m.kind) != kinds.end())
        out.push_back(m);
    return out;
  }
  // A note of the page shown, when it has one and the marks show.
  std::optional<Mark> AnyNote() {
    const std::vector<Mark> notes = OnPage({kYellowNoteKind, kTextNoteKind});
    if (notes.empty() || hidden) return std::nullopt;
    return notes[static_cast<size_t>(Draw(static_cast<int>(notes.size())))];
  }
  // The slot of the window's entry for `m`, and the control the page gives it.
  int32_t SlotOf(const Mark& m) {
    for (int32_t i = 1; i <= Canvas().Table.LastSlot(); ++i)
      if (Canvas().Table.Slot(i).InUse() && FromEntry(Canvas().Table.Slot(i)) == m) return i;
    return 0;
  }
  QWidget* ControlOf(const Mark& m) {
    const int32_t slot = SlotOf(m);
    const int limit = m.kind == kYellowNoteKind ? kMaxYellowNotesOnPage : kMaxTextNotesOnPage;
    for (int n = 1; n <= limit; ++n) {
      if (Canvas().Table.FindAnnotation(m.page, n, m.kind) != slot) continue;
      if (m.kind == kYellowNoteKind) return window->commentbox(n) ? window->commentbox(n)->textocommentbox : nullptr;
      return window->TextNote(n);
    }
    return nullptr;
  }
  // The window is active again once a dialog over it has gone, as a window
  // manager makes it.
  void Activate() {
    if (window->isActiveWindow()) return;
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  // Ctrl and a letter, as a keyboard sends it: the control character as its text.
  static void Chord(QWidget* w, Qt::Key key) {
    const QString text(QChar(key - Qt::Key_A + 1));
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier, text);
    QApplication::sendEvent(w, &release);
  }
  void Focus(QWidget* w) {
    ASSERT_NE(w, nullptr) << Trail();
    Activate();
    w->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(w->hasFocus()) << "seed " << seed_ << ": the note takes no focus" << Trail();
  }
  void Leave() {
    Activate();
    window->p1->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
  }

  // Letters as a user types or pastes them; a long run, at times, crosses
  // the lengths a saved line holds, with blanks among its letters.
  QString Letters(bool longRun = false) {
    QString out;
    const int scripts = Chance(20) ? 2 : 1;
    for (int s = 0; s < scripts; ++s) {
      const QList<uint> pool = QString::fromUtf8(kScripts[Draw(std::size(kScripts))]).toUcs4();
      const int n = longRun ? 150 + Draw(600) : Draw(7);
      const int blanks = longRun ? 1 + Draw(40) : 0;  // one letter in this many is a blank
      for (int i = 0; i < n; ++i) {
        if (blanks && Draw(blanks) == 0) out += ' ';
        else out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&pool[Draw(pool.size())]), 1);
      }
    }
    if (Chance(25)) out.prepend(QString(Draw(3) + 1, ' '));
    if (Chance(25)) out.append(QString(Draw(3) + 1, ' '));
    return out;
  }

  // --- the actions ----------------------------------------------------------------
  // A tool as the user picks it: its button, the page's menu or the Edit menu.
  void PickTool(int button, const char* pageMenu, const char* editMenu) {
    const bool offered = window->Toolbar5Button(button).Action->isEnabled();
    const int route = offered ? Draw(3) : 1 + Draw(2);
    if (route == 0) Tool(button);
    else window->MenuEntry(route == 1 ? pageMenu : editMenu)->trigger();
  }
  void Press(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers keys) {
    Send(type, at, button, buttons, keys);
  }
  // A mark placed by its tool from the bar or a menu, or by a key held;
  // while the marks are hidden the bar offers no tool, and none of the
  // other ways may make a mark unseen.
  void Place(std::string_view kind) {
    const std::vector<Mark> before = Shown();
    const QPoint p = AnyPlace();
    const bool offered = window->Toolbar5Button(kind == kTextNoteKind ? kTextNoteButton : kCheckButton).Action->isEnabled();
    // A marker or a check mark also comes from the hand with Shift or Ctrl held.
    const bool held = (kind == kMarkerKind || kind == kCheckKind) && (!offered || Chance(25));
    log.push_back("place " + std::string(kind) + (held ? " with a key held" : "") + (offered ? "" : ", marks hidden") +
                  " at " + std::to_string(p.x()) + "," + std::to_string(p.y()) + " on page " +
                  std::to_string(engine->CurrentPage()));
    if (held) Tool(kHandButton);
    if (kind == kMarkerKind) {
      if (!held) PickTool(kMarkerButton, "use_marker", "menu_marker");
      // Either way along the line, a little up or down as a hand goes.
      const int width = window->p1->width();
      int to = std::clamp(p.x() + (Chance(30) ? -1 : 1) * (1 + Draw(200)), 0, width - 1);
      if (to == p.x()) to = p.x() + (p.x() + 1 < width ? 1 : -1);
      const QPoint end(to, p.y() + Draw(5) - 2);
      const Qt::KeyboardModifiers keys = held ? Qt::ShiftModifier : Qt::NoModifier;
      Press(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, keys);
      for (int i = 0; i <= 4; ++i) Press(QEvent::MouseMove, p + (end - p) * i / 4, Qt::NoButton, Qt::LeftButton, keys);
      Press(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton, keys);
      Press(QEvent::MouseMove, end + QPoint(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    } else {
      if (kind == kCheckKind && !held) PickTool(kCheckButton, "use_check", "menu_check");
      if (kind == kYellowNoteKind) PickTool(kYellowNoteButton, "use_yellownote", "menu_yellownote");
      if (kind == kTextNoteKind) PickTool(kTextNoteButton, "use_textnote", "menu_textnote");
      Click(p, held ? Qt::ControlModifier : Qt::NoModifier);
      Leave();
    }
    if (!offered) {
      ASSERT_EQ(Shown(), before) << "seed " << seed_ << ": a mark made unseen" << Trail();
      return;
    }
    TakeNew(before, kind);
    Edited();
  }
  // A colour for new markers or check marks, from the swatches.
  void ToolColour() {
    const bool marker = Chance(50);
    const int swatch = 1 + Draw(5);
    QAction* button = window->Toolbar5Button(marker ? kMarkerColourButton : kCheckColourButton).Action;
    if (!button->isEnabled()) return;
    log.push_back(std::string(marker ? "marker" : "check mark") + " colour " + std::to_string(swatch));
    QTimer::singleShot(0, [swatch] {
      if (auto* dialog = qobject_cast<changecolors*>(QApplication::activeModalWidget())) dialog->ChooseSwatch(swatch);
    });
    button->trigger();
    (marker ? markerSwatch : checkSwatch) = swatch;
  }
  void Type() {
    const std::optional<Mark> note = AnyNote();
    if (!note) return;
    const Mark m = *note;
    QWidget* control = ControlOf(m);
    ASSERT_NE(control, nullptr) << Describe(m) << Trail();
    const bool yellow = m.kind == kYellowNoteKind;
    Focus(control);
    // At the note's end or its start.
    const bool atStart = Chance(30);
    QTest::keyClick(control, atStart ? Qt::Key_Home : Qt::Key_End, yellow ? Qt::ControlModifier : Qt::NoModifier);
    QString head, tail = m.text;  // the text before the cursor, and after it
    if (!atStart) std::swap(head, tail);
    auto keep = [&](const QString& letters) {
      if (!Keepable(head + letters + tail)) return false;
      head += letters;
      return true;
    };
    const size_t told = boxes.shown.size();
    int refused = 0;
    const int how = Draw(4);
    std::string what;
    if (how == 0) {  // typed key by key
      const QString letters = Letters();
      what = "type \"" + letters.toStdString() + "\"";
      for (char32_t c : letters.toUcs4()) {
        const QString key = QString::fromUcs4(&c, 1);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
        QApplication::sendEvent(control, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, key);
        QApplication::sendEvent(control, &release);
        if (!yellow && head.size() + tail.size() + key.size() > kMaxTextNoteLength) continue;  // the box is full
        if (!keep(key)) ++refused;
      }
    } else if (how == 1) {  // pasted, several lines at times, long at times
      QString pasted = Letters(Chance(12));
      if (Chance(40)) pasted += "\n" + Letters();
      what = "paste \"" + pasted.toStdString() + "\"";
      QGuiApplication::clipboard()->setText(pasted);
      Chord(control, Qt::Key_V);
      QString kept = yellow ? pasted : QString(pasted).replace('\n', ' ');
      // A text note takes what its box holds of it.
      if (!yellow) kept.truncate(std::max<qsizetype>(0, kMaxTextNoteLength - head.size() - tail.size()));
      if (!kept.isEmpty() && !keep(kept)) ++refused;
    } else if (how == 2) {  // letters taken back, before the cursor or after it
      const int n = Draw(4) + 1;
      what = (atStart ? "delete x" : "backspace x") + std::to_string(n);
      for (int i = 0; i < n; ++i) QTest::keyClick(control, atStart ? Qt::Key_Delete : Qt::Key_Backspace);
      if (atStart) tail.remove(0, n);
      else head.chop(std::min<qsizetype>(n, head.size()));
    } else {  // a new line, or everything deleted
      if (yellow && Chance(50)) {
        what = "return";
        QTest::keyClick(control, Qt::Key_Return);
        head += "\n";
      } else {
        what = "select all, delete";
        Chord(control, Qt::Key_A);
        QTest::keyClick(control, Qt::Key_Delete);
        head.clear();
        tail.clear();
      }
    }
    log.push_back(what + (atStart ? " at the start of " : " into ") + Describe(m));
    Leave();
    EXPECT_EQ(static_cast<int>(boxes.shown.size() - told), refused) << "seed " << seed_ << Trail();
    refusals += refused;
    const QString text = head + tail;
    TakeChanged(m, [&](Mark& w) { w.text = text; }, [](const Mark& a, const Mark& b) { return a == b; });
    Edited();
  }
  void MoveOrSize() {
    const std::optional<Mark> note = AnyNote();
    if (!note) return;
    const Mark m = *note;
    QWidget* control = ControlOf(m);
    ASSERT_NE(control, nullptr);
    // A step, or far: across the page's edge, or down to the smallest size.
    const int far = Chance(25) ? 8 : 1;
    const QPoint by((Draw(301) - 150) * far, (Draw(201) - 100) * far);
    const bool size = m.kind == kYellowNoteKind && Chance(50);
    log.push_back(std::string(size ? "size " : "move ") + Describe(m) + " by " + std::to_string(by.x()) + "," +
                  std::to_string(by.y()));
    Focus(control);
    if (m.kind == kTextNoteKind) {
      Drag(window->findChild<DotWidget*>("DotMoveTextNote"), by);
    } else if (size) {
      Drag(window->findChild<DotWidget*>("Dott"), by);
    } else {
      Drag(static_cast<YellowNoteFrame*>(control->parentWidget())->labelcommentbox, by);
    }
    Leave();
    // Where it went is the window's to say (on the page, grips within their
    // limits); nothing else of the mark changes.
    TakeChanged(
        m, [](Mark&) {},
        [size](const Mark& a, const Mark& b) {
          Mark x = a;
          if (size) x.width = b.width, x.height = b.height;
          else x.x = b.x, x.y = b.y;
          return x == b;
        });
    Edited();
  }
  void Colour() {
    const std::optional<Mark> note = AnyNote();
    if (!note) return;
    const Mark m = *note;
    Focus(ControlOf(m));
    const bool background = Chance(50);
    const QColor colour(Draw(256), Draw(256), Draw(256));
    const bool cancel = Chance(15);
    log.push_back(std::string(background ? "background " : "font colour ") + colour.name().toStdString() +
                  (cancel ? " cancelled" : "") + " of " + Describe(m));
    QTimer::singleShot(0, [colour, cancel] {
      auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      dialog->setCurrentColor(colour);
      if (cancel) dialog->reject();
      else dialog->accept();
    });
    window->MenuEntry(background ? "backgroundcolor" : "menufontcolor")->trigger();
    Leave();
    TakeChanged(
        m,
        [&](Mark& w) {
          if (!cancel) (background ? w.back : w.fore) = std::to_string(ColourNumber(colour));
        },
        [](const Mark& a, const Mark& b) { return a == b; });
    Edited();
  }
  void Font() {
    const std::optional<Mark> note = AnyNote();
    if (!note) return;
    const Mark m = *note;
    Focus(ControlOf(m));
    const QStringList families = QFontDatabase::families();
    QFont wanted(families.isEmpty() ? QString("Sans") : families[Draw(static_cast<int>(families.size()))]);
    wanted.setPointSize(6 + Draw(30));
    wanted.setBold(Chance(50));
    wanted.setItalic(Chance(50));
    auto chosen = std::make_shared<QFont>();
    QTimer::singleShot(0, [wanted, chosen] {
      auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      dialog->setCurrentFont(wanted);
      *chosen = dialog->currentFont();
      dialog->accept();
    });
    window->MenuEntry("notesfonts")->trigger();
    log.push_back("font " + chosen->family().toStdString() + " " + std::to_string(chosen->pointSizeF()) + " of " +
                  Describe(m));
    Leave();
    TakeChanged(
        m,
        [&](Mark& w) {
          w.font = ToCp1252(chosen->family());
          w.size = ToWhole32(chosen->pointSizeF());
          w.bold = chosen->bold();
          w.italic = chosen->italic();
        },
        [](const Mark& a, const Mark& b) { return a == b; });
    Edited();
  }
  void Delete() {
    if (hidden) return;
    const std::vector<Mark> here = OnPage({kCheckKind, kMarkerKind, kYellowNoteKind, kTextNoteKind});
    if (here.empty()) return;
    const Mark m = here[static_cast<size_t>(Draw(static_cast<int>(here.size())))];
    log.push_back("delete " + Describe(m));
    Mark gone = m;
    if (m.kind == kYellowNoteKind || m.kind == kTextNoteKind) {
      Focus(ControlOf(m));
      window->MenuEntry("deletenote")->trigger();
    } else {
      // The hand picks the mark under the click, the selection shows which,
      // and the Delete key or the mark's menu takes it; the eraser takes
      // the mark it is clicked on.
      const int way = Draw(3);
      log.back() += way == 0 ? " by the Delete key" : way == 1 ? " from its menu" : " with the eraser";
      Tool(way == 2 ? kEraserButton : kHandButton);
      const double z = Canvas().Zoom();
      const double y = m.kind == kCheckKind ? m.y + 20 : m.y;
      const QPoint on(static_cast<int>((m.x + m.width / 2.0) * z / 15), static_cast<int>(y * z / 15));
      std::vector<Mark> before = Shown();
      if (way == 2) {
        Click(on);
        // Put down again, before it takes a note the user clicks into.
        Tool(kHandButton);
        std::vector<Mark> now = Shown(), taken;
        std::set_difference(before.begin(), before.end(), now.begin(), now.end(), std::back_inserter(taken));
        if (taken.empty()) {
          log.back() += ": nothing under it";
          return;
        }
        ASSERT_EQ(taken.size(), 1u) << "seed " << seed_ << Trail() << Describe(taken);
        gone = taken[0];
      } else {
        Click(on);
        const int32_t selected = Canvas().Table.CurrentAnnotation;
        if (selected == 0) {
          log.back() += ": nothing selected";
          return;
        }
        gone = FromEntry(Canvas().Table.Slot(selected));
        if (way == 0) QTest::keyClick(window->p1, Qt::Key_Delete);
        else window->MenuEntry("deletemark")->trigger();
      }
    }
    Leave();
    auto it = std::find(marks.begin(), marks.end(), gone);
    ASSERT_NE(it, marks.end()) << Describe(gone) << Trail();
    marks.erase(it);
    Edited();
  }
  void Clear() {
    log.push_back("delete all");
    boxes.answers.push_back(BoxAnswer::Yes);
    window->Toolbar5Button(kDeleteAllButton).Action->trigger();
    boxes.answers.clear();
    marks.clear();
    Edited();
  }
  void UndoOrRedo(bool undo) {
    // From the bar, the page's menu or the Edit menu: each is enabled as the bar is.
    const int route = Draw(3);
    QAction* a = route == 0   ? window->Toolbar5Button(undo ? kUndoButton : kRedoButton).Action
                 : route == 1 ? window->MenuEntry(undo ? "undochanges" : "redochanges")
                              : window->MenuEntry(undo ? "menu_undo" : "menu_redo");
    ASSERT_EQ(a->isEnabled(), undo ? at > 0 : at + 1 < steps.size()) << "seed " << seed_ << Trail();
    if (!a->isEnabled()) return;
    log.push_back(std::string(undo ? "undo" : "redo") + (route == 0 ? "" : route == 1 ? " (page menu)" : " (Edit menu)"));
    a->trigger();
    at = undo ? at - 1 : at + 1;
    marks = steps[at];
  }
  void HideOrShow() {
    // Hidden from the bar or from a mark's menu; shown from the bar.
    const bool menu = !hidden && Chance(30);
    log.push_back(hidden ? "show marks" : menu ? "hide marks (menu)" : "hide marks");
    if (menu) window->MenuEntry("hidemarks")->trigger();
    else window->Toolbar5Button(kSeeOrNotButton).Action->trigger();
    hidden = !hidden;
  }
  void AutoSaveOnOrOff() {
    QAction* a = window->Toolbar5Button(kAutoSavePosition).Action;
    if (!a->isEnabled()) return;
    log.push_back(a->isChecked() ? "autosave off" : "autosave on");
    a->trigger();
  }
  void Turn() {
    const int32_t page = 1 + Draw(std::max(1, window->PageCount()));
    log.push_back("page " + std::to_string(page));
    window->GoToPageNumber(page);
  }
  void Zoom() {
    // A step in or out, or any zoom of the box.
    const int way = Draw(3);
    if (way == 2) {
      window->CSize->setCurrentIndex(Draw(window->CSize->count()));
      log.push_back("zoom " + window->CSize->currentText().toStdString());
      window->CSize_Click();
      return;
    }
    log.push_back(way == 0 ? "zoom in" : "zoom out");
    window->Lupas(way == 0 ? kZoomIn : kZoomOut);
  }
  // The marks saved and the report read again: by the reload button or by
  // exit and a new start; asked first when autosave is off, answered Yes,
  // No or Cancel; Cancel pressed in the save's box at times.
  void SaveAndReload() {
    const bool autoSave = window->Toolbar5Button(kAutoSavePosition).Action->isChecked();
    const BoxAnswer answer = autoSave ? BoxAnswer::Yes : std::vector{BoxAnswer::Yes, BoxAnswer::No, BoxAnswer::Cancel}[Draw(3)];
    const bool exit = Chance(30);
    const int stopAt = Chance(25) ? Draw(1000) : -1;  // the bar's thousandths
    // There the user presses Cancel, or turns the page or zooms at the window behind the box.
    static const char* const kAtBar[] = {"Cancel in the save box", "Page Down", "Page Up", "+", "-"};
    const int atBar = Chance(50) ? 0 : 1 + Draw(4);
    log.push_back(std::string(exit ? "exit and open again" : "save and reload") +
                  (autoSave ? "" : answer == BoxAnswer::Yes ? ", asked: yes" : answer == BoxAnswer::No ? ", asked: no" : ", asked: cancel") +
                  (stopAt >= 0 ? std::string(", ") + kAtBar[atBar] + " at " + std::to_string(stopAt) : std::string()));
    const size_t told = boxes.shown.size();
    boxes.answers.assign(4, BoxAnswer::Cancel);
    if (!autoSave) boxes.answers.front() = answer;
    bool stopped = false;
    QMetaObject::Connection watching;
    if (stopAt >= 0)
      watching = QObject::connect(window->Progressbar1, &QProgressBar::valueChanged, [&](int value) {
        auto* box = window->findChild<WorkBox*>("SaveBox");
        if (stopped || !box || value < stopAt) return;
        stopped = true;
        QWindow* page = window->windowHandle();
        switch (atBar) {
          case 0:
            QTest::mouseClick(box->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              box->Stop->mapTo(box, box->Stop->rect().center()));
            break;
          case 1: QTest::keyClick(page, Qt::Key_PageDown); break;
          case 2: QTest::keyClick(page, Qt::Key_PageUp); break;
          case 3: QTest::keyClick(page, Qt::Key_Plus, Qt::NoModifier); break;
          default: QTest::keyClick(page, Qt::Key_Minus); break;
        }
      });
    bool ended = false;
    if (exit) ended = window->ExitViewer();
    else window->RunViewerCommand("ZULCMDREFRESH");
    QObject::disconnect(watching);
    boxes.answers.clear();
    const std::string question = ctx.language(commandtext::kSaveMarksQuestion);
    bool asked = false, cancelled = false;
    std::string said;
    for (size_t i = told; i < boxes.shown.size(); ++i) {
      const auto& box = boxes.shown[i];
      if (box.text == question) asked = true;
      else if (box.text == annottext::kSaveCancelled) cancelled = true;
      // A refusal offers a copy (Yes, No, Cancel) or none (OK, Cancel).
      else if (box.buttons == BoxButtons::YesNoCancel || box.buttons == BoxButtons::OkCancel) said += box.text + " | ";
    }
    if (exit && ended) {
      window.reset();
      engine.reset();
      Open();
    }
    // Whether the marks show after a reload is the visibility button's to say.
    hidden = !window->Toolbar5Button(kSeeOrNotButton).Action->isChecked();
    if (asked) log.back() += ": asked";
    if (asked && answer == BoxAnswer::Cancel) {
      log.back() += ", stayed";
      EXPECT_FALSE(ended) << "seed " << seed_ << Trail();
      return;
    }
    if (cancelled) {
      // The save stopped: every mark stays, unsaved.
      log.back() += ": the save was cancelled";
      EXPECT_FALSE(ended) << "seed " << seed_ << Trail();
      return;
    }
    if (!said.empty()) {
      // Refused: the box says why, and Cancel keeps every mark.
      log.back() += ": refused: " + said;
      std::printf("seed %u: save refused: %s\n", seed_, said.c_str());
      return;
    }
    if (exit) EXPECT_TRUE(ended) << "seed " << seed_ << Trail();
    // Not saved when the user said no; nothing is lost unasked.
    if (asked && answer == BoxAnswer::No) marks = saved;
    Reloaded();
  }
  void Act() {
    const bool tools = window->Toolbar5Button(kCheckButton).Action->isEnabled();
    switch (Draw(19)) {
      case 0: if (tools || Chance(30)) Place(kCheckKind); break;
      case 1: if (tools || Chance(30)) Place(kMarkerKind); break;
      case 2: if (tools || Chance(30)) Place(kYellowNoteKind); break;
      case 3: Place(kTextNoteKind); break;
      case 4: case 5: case 6: Type(); break;
      case 7: MoveOrSize(); break;
      case 8: Colour(); break;
      case 9: Font(); break;
      case 10: Delete(); break;
      case 11: if (Chance(30)) Clear(); break;
      case 12: UndoOrRedo(true); break;
      case 13: UndoOrRedo(false); break;
      case 14: HideOrShow(); break;
      case 15: if (Chance(50)) Turn(); else Zoom(); break;
      case 16: if (Chance(40)) SaveAndReload(); break;
      case 17: ToolColour(); break;
      case 18: if (Chance(30)) AutoSaveOnOrOff(); break;
    }
  }
};

}  // namespace

TEST_P(EditModel, TheWindowKeepsWhatTheUserMade) {
  std::vector<unsigned> seeds = ShardSeeds(kEditSeeds, GetParam());
  // KEX_EDIT_SEEDS=FIRST[,COUNT] runs those seeds in shard 0 alone, to look into one.
  if (const auto [first, count, chosen] = SeedsOf("KEX_EDIT_SEEDS", 0, 0); chosen) {
    if (GetParam() != 0) GTEST_SKIP();
    seeds.clear();
    for (unsigned seed = first; seed < first + count; ++seed) seeds.push_back(seed);
  }
  for (unsigned seed : seeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    rng.seed(seed);
    seed_ = seed;
    const std::string text = ReportOf(rng, dir);
    kextest::WriteFile(report, text);
    Open();
    log.clear();
    log.push_back("open\n" + text);
    // Marks saved in the report before are the user's too.
    marks = Shown();
    hidden = false;
    Reloaded();
    for (int i = 0; i < kActionsPerSeed && !HasFatalFailure(); ++i) {
      Act();
      if (!log.empty()) Check(log.back());
    }
    window.reset();
    engine.reset();
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, EditModel, testing::Range(0u, kEditSeeds.shards));
