#pragma once
// One report round the window's save: loaded, given a new mark with the
// window's tools, saved over itself as the window saves at exit, loaded
// again and saved once more. The second load must show the pages the first
// showed with the marks it showed, the second save must write the bytes the
// first wrote, and a save refused must leave the file as it was.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "annot/AnnotFixture.h"
#include "annot/AnnotationTexts.h"
#include "common/Numbers.h"
#include "annot/LeftOutMarks.h"
#include "document/PackContainer.h"
#include "document/PackFile.h"
#include "document/WorkFileUse.h"
#include "output/PackReport.h"
#include "platform/CodePage.h"

namespace kextest {

// Letters a note may be typed in: one alphabet each, which some character
// set of the format holds whole, then mixtures and letters that may have
// none.
struct NoteLetters {
  const char* name;
  std::u32string letters;
  bool oneSet;  // a single character set holds every one of them
};
inline const std::vector<NoteLetters>& NoteAlphabets() {
  static const std::vector<NoteLetters> kAlphabets = {
      {"Latin-1", U"abcxyz\u00e9\u00e8\u00fc\u00f1\u00df\u00c5\u00e6", true},
      {"Greek", U"\u03b1\u03b2\u03b3\u03b4\u03ad\u03c9\u0391\u03a9", true},
      {"Cyrillic", U"\u0430\u0431\u0434\u0451\u044f\u0416\u042f", true},
      {"Turkish", U"\u011f\u015f\u0131\u0130\u00e7\u00f6", true},
      {"Baltic", U"\u0105\u010d\u0117\u012f\u0161\u0173\u016b\u017e", true},
      {"Japanese", U"\u65e5\u672c\u8a9e\u3042\u30ab", true},
      {"Hebrew", U"\u05e9\u05dc\u05d5\u05dd", true},
      {"Arabic", U"\u0633\u0644\u0627\u0645", true},
      {"Thai", U"\u0e01\u0e02\u0e04", true},
      {"Vietnamese", U"\u0111\u01a1\u01b0", true},
      {"Chinese", U"\u4e2d\u6587", true},
      {"Korean", U"\ud55c\uad6d", true},
      {"Greek and French", U"\u03b1\u03b2\u00e9\u00e8", false},
      {"emoji", U"\U0001F600\U0001F680", false},
      {"Cyrillic, Chinese and emoji", U"\u0434\u4e2d\U0001F600", false},
      {"a pound sign, Cyrillic and Japanese", U"\u00a3\u0430\u3042", false},
  };
  return kAlphabets;
}

// A note's text from its whole range: nothing, blanks alone or at either
// end of a line, letters of `letters` with every sign of the keyboard and
// the report's own delimiters (`delimiters`, as typed) among them, lines
// longer than a command holds, and for a yellow note several lines.
inline std::u32string TypedText(std::mt19937& random, const std::u32string& letters, bool lines,
                                const std::u32string& delimiters = U"") {
  static const std::u32string kKeyboard = U"{}<>;%,=()\"' \t!#$&*+-./:?@[\\]^_`|~0123456789";
  const std::u32string kSigns = kKeyboard + delimiters;
  std::u32string t;
  if (random() % 8 == 0) return t;
  auto blanks = [&] { return std::u32string(1 + random() % 3, U' '); };
  for (uint32_t line = 0, count = lines && random() % 3 == 0 ? 2 + random() % 3 : 1; line < count; ++line) {
    if (line > 0) t += U"\r\n";
    if (random() % 4 == 0) t += blanks();
    const uint32_t length = random() % 5 == 0 ? 300 + random() % 900 : random() % 16;
    for (uint32_t n = 0; n < length; ++n)
      t += random() % 4 == 0 ? kSigns[random() % kSigns.size()] : letters[random() % letters.size()];
    if (random() % 3 == 0) t += blanks();
  }
  return t;
}

// Where on the page a mark is made, across and down: anywhere in the
// middle of the page, at any twip of it or on a screen dot, or at an edge.
enum class Along { Middle, Twip, Dot, Start, End };

// A mark made on a page as a user makes it.
struct NewMark {
  enum Kind { Check, MarkerStroke, YellowNote, TextNote } kind = Check;
  int32_t page = 1;  // counted round again from page 1 past the last page
  double x = 1000, y = 1000;
  Along across = Along::Middle, down = Along::Middle;  // how x and y are taken
  double length = 1000;  // of a marker stroke
  std::u32string typed = U"new note";  // a note's text as the user types it
  bool oneSet = true;
  // Another program writes a new report in the file's place before the
  // save: 0 none, 1 over the file itself, 2 renamed over it, 3 over the
  // file itself and as long as it was (the first mark's alone counts).
  int replaced = 0;

  // The marks of `seed`: the first in the middle of a page, as the round
  // trip always made one, and up to seven more of any kind at any place.
  // `delimiters`: the report's, as a note may have them typed.
  static std::vector<NewMark> OfSeed(uint32_t seed, const std::u32string& delimiters = U"") {
    std::mt19937 random(seed ^ 0x5bd1e995u);
    std::vector<NewMark> marks;
    const uint32_t count = random() % 3 == 0 ? 1 : 2 + random() % 7;
    for (uint32_t i = 0; i < count; ++i) {
      NewMark m;
      m.page = 1 + static_cast<int32_t>(random() % 1000);
      m.x = 200 + random() % 7000;
      m.y = 200 + random() % 1800;
      m.kind = static_cast<Kind>(random() % 4);
      m.length = 300 + random() % 2000;
      const NoteLetters& a = NoteAlphabets()[random() % NoteAlphabets().size()];
      m.typed = TypedText(random, a.letters, m.kind == YellowNote, delimiters);
      m.oneSet = a.oneSet;
      m.replaced = i == 0 && random() % 8 == 0 ? 1 + static_cast<int>(random() % 3) : 0;
      if (i > 0) {
        static constexpr Along kAlong[] = {Along::Middle, Along::Twip,  Along::Twip,
                                           Along::Dot,    Along::Start, Along::End};
        m.across = kAlong[random() % 6];
        m.down = kAlong[random() % 6];
        const double x = random() % 100000, y = random() % 100000;
        if (m.across != Along::Middle) m.x = x;
        if (m.down != Along::Middle) m.y = y;
      }
      marks.push_back(std::move(m));
    }
    return marks;
  }
  std::string Describe() const {
    static const char* const kNames[] = {"a check mark", "a marker stroke", "a yellow note", "a text note"};
    std::ostringstream out;
    out << kNames[kind] << " on page " << page << " at " << x << "," << y;
    if (kind == MarkerStroke) out << ", " << length << " long";
    if (kind == YellowNote || kind == TextNote) out << ", typed \"" << kex::EncodeUtf8(typed) << "\"";
    static const char* const kReplaced[] = {"", ", the file written over", ", a new file renamed over it",
                                            ", the file written over with as many bytes"};
    out << kReplaced[replaced];
    return out.str();
  }
};

// Where `m` is made on a page `width` by `length` twips: its place along
// each edge as it was drawn.
inline NewMark Placed(NewMark m, double width, double length) {
  auto along = [](Along a, double drawn, double size) {
    const double span = std::max(size, 1.0);
    switch (a) {
      case Along::Middle: return drawn;
      case Along::Twip: return std::fmod(drawn, span);
      case Along::Dot: return 15 * std::floor(std::fmod(drawn, span) / 15);
      case Along::Start: return 0.0;
      case Along::End: return size;
    }
    return drawn;
  };
  m.x = along(m.across, m.x, width);
  m.y = along(m.down, m.y, length);
  return m;
}

// A note's text as the user reads it back.
inline std::u32string NoteLettersOf(const kex::AnnotationEntry& e) {
  return kex::DecodeCodePage(e.Text, kex::CodePageOfCharset(e.Charset));
}

// What a user sees of the report: each page's text runs where they stand,
// and the marks.
struct SeenReport {
  std::vector<std::vector<std::string>> pages;
  std::vector<kex::AnnotationEntry> marks;
};

inline SeenReport Seen(AnnotFixture& f) {
  SeenReport s;
  for (int32_t page = 1; page <= f.session.PageCount(); ++page) {
    f.surface.Clear();
    f.ShowPage(page);
    std::vector<std::string> texts;
    for (const kex::SurfaceCall& c : f.surface.CallsOf(kex::SurfaceCallKind::Print)) {
      std::ostringstream run;
      run << c.state.CurrentX << "," << c.state.CurrentY << " " << c.text;
      texts.push_back(run.str());
    }
    s.pages.push_back(std::move(texts));
  }
  for (const kex::AnnotationEntry& e : f.Used()) s.marks.push_back(AsSeen(e, f.session.Interp.Layout.CloseDelimiter));
  s.marks = SortedMarks(s.marks);
  return s;
}

// Bytes a person can read in a failure message.
inline std::string Visible(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') out += "<CR>";
    else if (c == '\n') out += "<LF>\n";
    else if (static_cast<unsigned char>(c) >= 0x80 || c < ' ') out += "\\x" + std::to_string(static_cast<unsigned char>(c));
    else out += c;
  }
  return out;
}

// The first difference between what two loads show, "" when none.
inline std::string SeenDifference(const SeenReport& before, const SeenReport& after) {
  std::ostringstream out;
  if (before.pages.size() != after.pages.size())
    out << "pages: " << before.pages.size() << " became " << after.pages.size() << "\n";
  for (size_t p = 0; p < std::min(before.pages.size(), after.pages.size()); ++p) {
    if (before.pages[p] == after.pages[p]) continue;
    const auto& a = before.pages[p];
    const auto& b = after.pages[p];
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    out << "page " << p + 1 << ", text run " << i + 1 << ": \"" << (i < a.size() ? a[i] : "(none)")
        << "\" became \"" << (i < b.size() ? b[i] : "(none)") << "\"\n";
    break;
  }
  if (before.marks != after.marks) {
    out << "marks before:\n";
    for (const auto& m : before.marks) {
      out << "  ";
      kex::PrintTo(m, &out);
      out << "\n";
    }
    out << "marks after:\n";
    for (const auto& m : after.marks) {
      out << "  ";
      kex::PrintTo(m, &out);
      out << "\n";
    }
  }
  return out.str();
}

// Makes `m` on its page with the window's tools; what it made.
inline std::string MakeMark(AnnotFixture& f, NewMark m) {
  m.page = 1 + (std::max(m.page, 1) - 1) % std::max(f.session.PageCount(), 1);
  m = Placed(m, f.session.Interp.Layout.PageWidth, f.session.Interp.Layout.PageLength);
  f.ShowPage(m.page);
  // Painted on the recording surface a marker costs a look at every call
  // before it for each of its points: marks are drawn only while one is made.
  f.surface.Clear();
  f.canvas.Table.AnnotationsVisible = 1;
  kex::PageCanvas& c = f.canvas;
  const size_t before = f.Used().size();
  switch (m.kind) {
    case NewMark::Check:
      c.MouseUp(kex::kLeftButton, kex::kCtrlKey, m.x, m.y);
      break;
    case NewMark::MarkerStroke:
      c.ChooseTool(kex::kMarkerTool, kex::ToolSource::Toolbar);
      c.MouseMove(kex::kLeftButton, 0, m.x, m.y);
      c.MouseMove(kex::kLeftButton, 0, m.x + m.length, m.y);
      c.MouseMove(0, 0, m.x + m.length, m.y);
      c.ChooseTool(kex::kHandTool, kex::ToolSource::Toolbar);
      break;
    case NewMark::YellowNote:
      c.ChooseTool(kex::kYellowNoteTool, kex::ToolSource::Toolbar);
      c.MouseUp(kex::kLeftButton, 0, m.x, m.y);
      if (f.Used().size() > before) c.YellowNoteTextChanged(f.view.newNote.ControlIndex, kex::EncodeUtf8(m.typed));
      break;
    case NewMark::TextNote:
      c.ChooseTool(kex::kTextNoteTool, kex::ToolSource::Toolbar);
      c.MouseUp(kex::kLeftButton, 0, m.x, m.y);
      if (f.Used().size() > before) c.TextNoteTextChanged(f.Used().back().ControlIndex, kex::EncodeUtf8(m.typed));
      c.ChooseTool(kex::kHandTool, kex::ToolSource::Toolbar);
      break;
  }
  f.canvas.Table.AnnotationsVisible = 0;
  return m.Describe();
}

// The report a save wrote: a pack's report as the loader takes it out; the
// entry holding it is named after the work file it was packed from.
inline std::string SavedReport(AnnotFixture& f, const std::string& path) {
  const std::string folder = f.dir / "unpacked";
  ::mkdir(folder.c_str(), 0700);
  std::string container;
  std::vector<kex::PackEntry> entries;
  if (kex::IsPackFile(path) != kex::kIsPackFile || !kex::OpenPackFile(path, folder, container) ||
      !kex::ReadPackContainer(container, f.language.BuiltInShiftKey, entries) || entries.empty())
    return "(no pack) " + ReadFile(path);
  return ReadFile(container).substr(static_cast<size_t>(entries[0].offset), static_cast<size_t>(entries[0].length));
}

// The window's save at exit over `report`; what it wrote there in `saved`.
// "" when saved, else why not: then the report must be as it was. Boxes
// the save showed though it went through go to `told`. A save the check
// refused, which left the report as it was and offered the copy beside it,
// sets `refusal` to its cause.
inline std::string SaveAtExit(AnnotFixture& f, FixturePacker& packer, const std::string& report, std::string& saved,
                              std::string& told, std::string* refusal = nullptr) {
  const std::string was = ReadFile(report);
  f.boxes.shown.clear();
  // Asked whether to keep the marks in a copy beside the report: no.
  f.boxes.answers.assign(4, kex::BoxAnswer::No);
  f.canvas.Table.AnnotationsChanged = 1;
  const bool done = f.canvas.WriteAnnotatedReport(f.loader.CurrentReportFile, report, "", true, &packer);
  f.boxes.answers.clear();
  told.clear();
  for (const auto& box : f.boxes.shown) told += " [" + box.text + "]";
  saved = ReadFile(report);
  if (done) return "";
  // A copy beside it offered, or none, said so, when no copy can keep the marks.
  const std::string& asked = f.boxes.shown.empty() ? told : f.boxes.shown[0].text;
  const bool offered = f.boxes.shown.size() == 1 && asked.rfind("<477>\r\r", 0) == 0 &&
                       ((f.boxes.shown[0].buttons == kex::BoxButtons::YesNoCancel && asked.ends_with("<478>")) ||
                        (f.boxes.shown[0].buttons == kex::BoxButtons::OkCancel && asked.ends_with("<416>")));
  if (refusal && offered && saved == was && f.canvas.Table.AnnotationsChanged == 1) {
    *refusal = f.boxes.shown[0].text;
    return "";
  }
  return "the save was refused (" + packer.error + ")" + told +
         (saved == was ? std::string() : "\nand the refused save CHANGED THE FILE") +
         (offered ? std::string() : "\nwithout offering the copy beside the report");
}

// Yes to the copy a refused save offers beside `report`: "" when it was
// kept there, the report left as it was, and read back it shows every page
// as `before` and every mark but those the box named as left out.
inline std::string KeptBeside(AnnotFixture& f, FixturePacker& packer, const std::string& report,
                              const std::string& asked, const SeenReport& before) {
  const std::string was = ReadFile(report);
  f.boxes.shown.clear();
  f.boxes.answers = {kex::BoxAnswer::Yes, kex::BoxAnswer::Ok};
  f.canvas.Table.AnnotationsChanged = 1;
  packer.destinations.clear();
  const bool kept = f.canvas.WriteAnnotatedReport(f.loader.CurrentReportFile, report, "", true, &packer);
  f.boxes.answers.clear();
  std::string told;
  for (const auto& box : f.boxes.shown) told += " [" + box.text + "]";
  if (!kept || packer.destinations.empty()) return "Yes kept no copy beside the report:" + told;
  if (ReadFile(report) != was) return "keeping the copy beside CHANGED THE REPORT";
  const std::string beside = packer.destinations.back();
  if (f.LoadFile(beside) != kex::ActivationOutcome::Loaded) return "the copy beside does not load";
  const SeenReport copy = Seen(f);
  SeenReport expected = before;
  std::multiset<std::string> leftOut;
  expected.marks.clear();
  std::vector<kex::AnnotationEntry> rest = copy.marks;
  for (const kex::AnnotationEntry& m : before.marks) {
    auto same = std::find(rest.begin(), rest.end(), m);
    if (same != rest.end()) {
      rest.erase(same);
      expected.marks.push_back(m);
    } else {
      leftOut.insert(KindAndPage(m.Kind, m.Page));
    }
  }
  std::string differs = SeenDifference(expected, copy);
  if (leftOut != NamedAsLeftOut(asked)) {
    differs += "marks left out:";
    for (const std::string& m : leftOut) differs += " [" + m + "]";
    differs += "; the box named:";
    for (const std::string& m : NamedAsLeftOut(asked)) differs += " [" + m + "]";
    differs += "\n";
  }
  return differs.empty() ? "" : "the copy kept beside the report does not show what the window showed:\n" + differs;
}

// Whether a field can name some number a reader rounds to `whole`, with
// up to `away` twips of leeway, without the byte `close`: written in
// decimals (one place at most, which readers round half to even), or as a
// whole number not below 0 in hexadecimal or octal. `half` is added by the
// reader before rounding (a marker's half spacing).
inline bool SpellableNear(int64_t whole, int away, double half, char close) {
  auto free = [close](const std::string& t) { return t.find(close) == std::string::npos; };
  for (int64_t target = whole - away; target <= whole + away; ++target) {
    for (int64_t tenths = static_cast<int64_t>(std::floor((target - half - 0.5) * 10)) - 1;
         tenths <= static_cast<int64_t>(std::ceil((target - half + 0.5) * 10)) + 1; ++tenths) {
      const double v = static_cast<double>(tenths) / 10;
      if (kex::RoundHalfEven(v + half) != target) continue;
      char text[64];
      std::snprintf(text, sizeof text, "%.1f", v);
      std::string decimal = text;
      if (free(decimal) || (tenths % 10 == 0 && free(decimal.substr(0, decimal.size() - 2)))) return true;
      if (std::abs(tenths) < 10 && free(decimal.substr(decimal[0] == '-' ? 2 : 1))) return true;  // ".5"
      if (tenths % 10 != 0 || tenths < 0) continue;
      std::snprintf(text, sizeof text, "%llX %llx %llo", static_cast<long long>(tenths / 10),
                    static_cast<long long>(tenths / 10), static_cast<long long>(tenths / 10));
      std::istringstream forms(text);
      for (std::string form; forms >> form;)
        if (free(form)) return true;
    }
  }
  return false;
}

// Whether page `page` of the report shown in `f` holds no line of data of
// its own: each of the lines pagination gave it stands in a header or
// footer part, or is a marker or blank.
inline bool NoLineOfItsOwn(AnnotFixture& f, int32_t page) {
  const kex::PageIndex& index = f.session.Pages;
  if (page < 1 || static_cast<size_t>(page) >= index.PageStartIndex.size()) return false;
  const int32_t start = index.PageStartIndex[static_cast<size_t>(page)];
  auto entry = [](const std::vector<int32_t>& v, int32_t p) {
    return p >= 0 && static_cast<size_t>(p) < v.size() ? v[static_cast<size_t>(p)] : 0;
  };
  int32_t end = entry(index.PageEndRecord, page);
  if (end <= start) end = entry(index.PageStartIndex, page + 1);
  if (end <= start) end = f.session.Store.RecordCount();
  std::string part = "[DATA]";
  for (int32_t r = 1; r <= end && r <= f.session.Store.RecordCount(); ++r) {
    const int32_t first = r;
    std::string line;
    f.session.Store.ReadLine(r, line);
    std::string upper = kex::Upper(kex::TrimBlanks(line));
    if (upper == "[HEADER]" || upper == "[FOOTER]" || upper == "[DATA]") part = upper;
    else if (first > start && part == "[DATA]" && !upper.empty() && upper != "END_OF_FILE") return false;
  }
  return true;
}

// Why the report shown in `f` can hold no command of the mark `e`, by
// what its fields need and its delimiters forbid: "" when it can. Told
// apart from the writer's own reasons, so a mark it leaves out for
// another is a fault.
inline std::string CannotHold(AnnotFixture& f, const kex::AnnotationEntry& e, const std::vector<double>& spacings) {
  const char open = f.session.Interp.Layout.OpenDelimiter, close = f.session.Interp.Layout.CloseDelimiter;
  // One byte for both opens and closes an empty block at once.
  if (open == close) return "one byte opens and closes every block";
  // Every mark's command is a word, "=" and fields parted by ",".
  if (close == '=' || close == ',') return "the close delimiter parts every mark's command";
  // A check picture's number and a marker's colour are one digit each,
  // the third picture and the first colour also none.
  if (e.Kind == kex::kCheckKind && close == '0' + kex::CheckPictureNumber(e.Text) && close != '3')
    return "the close delimiter is the digit of the check picture";
  if (e.Kind == kex::kMarkerKind && close == '0' + kex::PaletteNumberOf(kex::ColourFromText(e.BackColour)) &&
      close != '1')
    return "the close delimiter is the digit of the marker's colour";
  // A marker's band top lies half a spacing above it, the spacing in force
  // where it is read: one of `spacings`, else the report's.
  std::vector<double> halves{0};
  if (e.Kind == kex::kMarkerKind) {
    halves = {f.session.Interp.Layout.DefaultSpacing / 2};
    for (double spacing : spacings) halves.push_back(spacing / 2);
  }
  // Only "-" writes a number below 0, and digits only in decimals.
  const bool digit = close >= '0' && close <= '9';
  // Held where every spacing that may be in force lets it be written.
  auto spellable = [&](int64_t whole, int away, const std::vector<double>& by) {
    return std::all_of(by.begin(), by.end(), [&](double half) {
      const bool negative = whole + away - half < 0;
      return !(negative && close == '-') && (!digit || SpellableNear(whole, away, half, close));
    });
  };
  const int dot = kex::kTwipsWithinDot;
  if (!spellable(e.X, dot, {0}) || !spellable(e.Y, dot, halves))
    return "no number near its place is written without the close delimiter";
  if (e.Kind == kex::kYellowNoteKind && (!spellable(e.Width, dot, {0}) || !spellable(e.Height, dot, {0})))
    return "no number near its size is written without the close delimiter";
  const bool note = e.Kind == kex::kYellowNoteKind || e.Kind == kex::kTextNoteKind;
  if (note && e.Charset != 0 && !spellable(e.Charset, 0, {0}))
    return "its letters' character set has no number written without the close delimiter";
  // A page all of whose lines are those of a footer taller than a page:
  // a mark among them would be read on every page they serve.
  if (NoLineOfItsOwn(f, e.Page)) return "its page has no line of data of its own";
  // A line of nothing but marks would be read as a section heading or a
  // bracketed line: marks stand within the page's lines of text, as many
  // as the line length leaves room for.
  if (open == ':' || (open == '[' && close == ']')) return "no room within the lines of text of its page";
  return "";
}

// The marks of `before` that `after` lacks, each named in the box `told`
// and held back for a cause CannotHold gives; "" when so, else what is
// wrong. `causes` hears of each cause.
inline std::string LeftOutRightly(AnnotFixture& f, const std::vector<kex::AnnotationEntry>& lost,
                                  const std::string& told, const std::vector<double>& spacings,
                                  std::vector<std::string>& causes) {
  std::multiset<std::string> named = NamedAsLeftOut(told, kex::annottext::kMarksLeftOut), gone;
  for (const kex::AnnotationEntry& m : lost) {
    gone.insert(KindAndPage(m.Kind, m.Page));
    const std::string cause = CannotHold(f, m, spacings);
    std::ostringstream mark;
    kex::PrintTo(m, &mark);
    if (cause.empty()) return "the save left out a mark the report can hold: " + mark.str();
    causes.push_back(cause);
  }
  if (named != gone) return "the box did not name the marks left out:" + told;
  return "";
}

// "" when `text` (with `files` beside it, relative to the test folder) and
// `marks` go round as they should, else what went wrong. A first save the
// check refuses, the report left as it was and the copy offered beside it,
// goes round too: `refusal` (when given) then holds its cause. A save that
// goes without marks the report cannot hold names them: `leftOut` hears
// why each could not be held. `spacings`: those the report's lines may set.
inline std::string MarksRoundTrip(const std::string& text, const std::vector<std::pair<std::string, std::string>>& files,
                                  const std::vector<NewMark>& marks, std::string* refusal = nullptr,
                                  std::vector<std::string>* leftOut = nullptr,
                                  const std::vector<double>& spacings = {}) {
  AnnotFixture f;
  FixturePacker packer(f);
  for (const auto& [name, bytes] : files) WriteFile(f.dir / name, bytes);
  const std::string report = f.dir / "r.kex";
  f.canvas.Table.AnnotationsVisible = 0;
  if (f.Load(text) != kex::ActivationOutcome::Loaded) return "the report does not load";
  std::string made = marks.empty() ? "no new mark" : "";
  for (const NewMark& mark : marks) {
    const int32_t slotsBefore = f.canvas.Table.LastSlot();
    f.boxes.shown.clear();
    const std::string one = MakeMark(f, mark);
    made += (made.empty() ? "" : "; ") + one;
    // A note keeps every letter typed, or says before anything is lost that
    // it cannot, and keeps its text as it was.
    for (int32_t i = slotsBefore + 1; i <= f.canvas.Table.LastSlot(); ++i) {
      const kex::AnnotationEntry& e = f.canvas.Table.Slot(i);
      if (e.Kind != kex::kYellowNoteKind && e.Kind != kex::kTextNoteKind) continue;
      bool told = false;
      for (const auto& box : f.boxes.shown) told = told || box.text.rfind("<480>", 0) == 0;
      const bool kept = NoteLettersOf(e) == mark.typed;
      if (kept == told || (!kept && !e.Text.empty()) || (!kept && mark.oneSet))
        return "after " + made + ": the note holds \"" + kex::EncodeUtf8(NoteLettersOf(e)) + "\"" +
               (told ? " and the user was told its letters could not be kept" : " and the user was told nothing");
    }
  }
  if (!marks.empty() && marks.front().replaced) {
    const int replaced = marks.front().replaced;
    // Another program's new report in its place: the save leaves it be.
    std::string theirs = text + "Written again{\\N}\r\n";
    if (replaced == 3) {
      theirs = text;
      const size_t letter = theirs.find_first_of("abcdefghijklmnopqrstuvwxyz");
      if (letter == std::string::npos) theirs.back() = theirs.back() == '\n' ? '\r' : '\n';
      else theirs[letter] = static_cast<char>(theirs[letter] - 'a' + 'A');
    }
    if (replaced == 2) {
      WriteFile(report + ".new", theirs);
      ::rename((report + ".new").c_str(), report.c_str());
    } else {
      WriteFile(report, theirs);
    }
    std::string saved, told, cause;
    if (std::string refused = SaveAtExit(f, packer, report, saved, told, &cause); !refused.empty())
      return "after " + made + ": " + refused;
    if (saved != theirs) return "after " + made + ": the save wrote over the report another program wrote";
    if (cause.find("changed by another program") == std::string::npos)
      return "after " + made + ": the save over another program's report was not refused for it:" + told;
    if (refusal) *refusal = cause;
    return "";
  }
  const SeenReport before = Seen(f);
  // The copy with its marks the save packs over the report, to be read in
  // a failure message.
  auto copy = [&f] { return Visible(ReadFile(f.loader.CurrentReportFile + kex::kAnnotatedCopySuffix)); };
  std::string first, second, told;
  std::string refusedWithCause;
  if (std::string refused = SaveAtExit(f, packer, report, first, told, &refusedWithCause); !refused.empty())
    return "after " + made + ": " + refused + "\n--- report\n" + Visible(text) + "\n--- copy\n" + copy();
  if (!refusedWithCause.empty()) {
    if (refusal) *refusal = refusedWithCause;
    if (ReadFile(report) != text) return "after " + made + ": the refused save changed the report";
    if (!refusedWithCause.ends_with("<478>")) return "";
    const std::string beside = KeptBeside(f, packer, report, refusedWithCause, before);
    return beside.empty() ? "" : "after " + made + ": " + beside + "--- report\n" + Visible(text) + "\n--- box\n" +
                                     refusedWithCause;
  }
  const std::string firstCopy = copy();
  const std::string firstReport = SavedReport(f, report);
  // A box after a save that went through names the marks it could not
  // write, alone.
  std::string leftOutBox;
  if (f.boxes.shown.size() == 1 && f.boxes.shown[0].text.rfind(kex::annottext::kMarksLeftOut, 0) == 0) {
    leftOutBox = f.boxes.shown[0].text;
    leftOutBox.pop_back();  // its closing "."
    told.clear();
  }
  std::string differs = told.empty() ? "" : "the save showed boxes:" + told + "\n";
  if (f.LoadFile(report) != kex::ActivationOutcome::Loaded) {
    differs = "the saved report does not load\n";
  } else {
    SeenReport expected = before;
    const SeenReport after = Seen(f);
    // A mark no spelling of whose place or size a field of its command can
    // carry under a digit for the close delimiter comes back within half
    // a screen dot of it.
    const char close = f.session.Interp.Layout.CloseDelimiter;
    if (close >= '0' && close <= '9') expected.marks = WithinADot(expected.marks, after.marks);
    if (!leftOutBox.empty()) {
      std::vector<kex::AnnotationEntry> lost;
      std::set_difference(expected.marks.begin(), expected.marks.end(), after.marks.begin(), after.marks.end(),
                          std::back_inserter(lost), kextest::MarkBefore);
      std::vector<std::string> causes;
      if (std::string wrong = LeftOutRightly(f, lost, leftOutBox + ".\r\r", spacings, causes); !wrong.empty())
        differs += wrong + "\n";
      if (leftOut) *leftOut = causes;
      std::vector<kex::AnnotationEntry> kept;
      std::set_difference(expected.marks.begin(), expected.marks.end(), lost.begin(), lost.end(),
                          std::back_inserter(kept), kextest::MarkBefore);
      expected.marks = kept;
    }
    differs += SeenDifference(expected, after);
    if (std::string refused = SaveAtExit(f, packer, report, second, told); !refused.empty())
      differs += "the second save: " + refused + "\n";
    else if (!told.empty())
      differs += "the second save showed boxes:" + told + "\n";
    if (SavedReport(f, report) != firstReport) differs += "the second save writes other bytes; its copy:\n" + copy() + "\n";
  }
  if (differs.empty()) return "";
  return "after " + made + ":\n" + differs + "--- report\n" + Visible(text) + "\n--- first copy\n" + firstCopy;
}

}  // namespace kextest
