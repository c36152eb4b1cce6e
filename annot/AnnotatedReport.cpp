#include "annot/AnnotatedReport.h"
#include "annot/CarriedBlocks.h"
#include "annot/MarkFields.h"
#include "annot/NoteTextForm.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "common/LanguageTable.h"
#include "common/Numbers.h"
#include "common/TextFile.h"
#include "document/Includes.h"
#include "document/LineStore.h"
#include "document/Paging.h"
#include "document/ReportSession.h"
#include "interp/CommandBlock.h"
#include "interp/MeasureReportLine.h"
#include "interp/ReportLineKind.h"
#include "platform/CodePage.h"
#include "platform/FileIdentity.h"
#include "platform/FileReplacement.h"
#include "platform/ProcessFiles.h"

namespace kex {

using namespace carried;

namespace {

constexpr const char* kCrLf = "\r\n";

// The text colour and background of a note as six components, red, green
// and blue of each.
std::vector<int32_t> Components(const std::string& fore, const std::string& back) {
  std::vector<int32_t> out;
  for (const std::string* colour : {&fore, &back}) {
    const int32_t c = ColourFromText(*colour);
    out.insert(out.end(), {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF});
  }
  return out;
}

bool IsMarkerLine(std::string_view line) { return SectionMarkerOf(line) != SectionMarker::None; }

}  // namespace

std::string SafeFontName(std::string_view name, char close) {
  std::string out;
  for (char c : name.substr(0, kMaxWrittenFontName)) {
    if (c == ',' || c == ';' || c == '"' || c == '\r' || c == '\n' || c == close) continue;
    out += c;
  }
  return out;
}

std::optional<NoteBytes> NoteTextBytes(std::u32string_view typed, int32_t charset, char open, char close) {
  // The sets tried after the note's own: Western, then the other alphabets,
  // then the two-byte sets, which hold Greek and Cyrillic letters too.
  static constexpr int32_t kSets[] = {0, 238, 204, 161, 162, 186, 177, 178, 163, 222, 128, 134, 136, 129};
  // Sets are tried first as their plain form keeps the letters and a
  // field can name them under the delimiters; then as a field names them;
  // then any that holds the letters (its notes cannot be saved here).
  int strictness = 2;
  auto keepsCommandsWhole = [&](std::string_view bytes, int codePage) {
    for (size_t i = 0; i < bytes.size();) {
      const size_t length = std::max<size_t>(CharacterLength(bytes, i, codePage), 1);
      for (size_t k = i; k < i + length; ++k) {
        const char b = bytes[k];
        // A letter's byte that ends a block or a command would cut the note.
        const bool cuts = b == close || b == ';' || (length > 1 && (b == open || b == '\r' || b == '\n'));
        if (cuts && (length > 1 || static_cast<unsigned char>(b) >= 0x80)) return false;
      }
      i += length;
    }
    return true;
  };
  auto named = [&](int32_t set) {
    return SpelledNumber(set, close, [set](const std::string& t) { return WholeFieldValue(TrimBlanks(t)) == set; })
        .has_value();
  };
  auto in = [&](int32_t set) -> std::optional<NoteBytes> {
    const int codePage = CodePageOfCharset(set);
    std::optional<std::string> bytes = EncodeCodePageExactly(typed, codePage);
    // A set may write a letter as bytes that read back as another ("\u00a3"
    // as the wide pound sign): only bytes that read back as typed do.
    if (!bytes || DecodeCodePage(*bytes, codePage) != typed || (strictness >= 1 && !named(set)) ||
        (strictness >= 2 && !keepsCommandsWhole(*bytes, codePage)))
      return std::nullopt;
    return NoteBytes{std::move(*bytes), set};
  };
  for (; strictness >= 0; --strictness) {
    if (std::optional<NoteBytes> own = in(charset)) return own;
    for (int32_t set : kSets)
      if (set != charset)
        if (std::optional<NoteBytes> other = in(set)) return other;
  }
  return std::nullopt;
}

std::optional<std::string> AnnotationCommandsOf(const AnnotationEntry& e, char open, char close, double lineSpacing,
                                                int boxesCharset, size_t longestPiece, AnnotationEntry* asRead) {
  // One byte for both delimiters opens and closes an empty block at once:
  // no block holds a command.
  if (open == close) return std::nullopt;
  AnnotationEntry read = e;
  std::string out;
  bool spelled = true;
  // Each part of a command as the reader takes it back; a part no spelling
  // carries leaves the mark unwritten.
  auto part = [&](const std::optional<std::string>& text) {
    spelled = spelled && text.has_value();
    return text.value_or(std::string());
  };
  auto command = [&](std::string_view word, const std::string& rest) {
    const std::string text = part(SpelledWord(word, close)) + rest;
    // Fields are parted by ",": a close delimiter there ends the block.
    if (text.find_first_of(std::string{close, ';'}) != std::string::npos) part(std::nullopt);
    if (!out.empty()) out += kCrLf;
    out += open;
    out += text;
    out += close;
  };
  auto number = [&](double value, const std::function<bool(const std::string&)>& readsAs) {
    return part(SpelledNumber(value, close, readsAs));
  };
  // A place or a size in twips, `field` of the entry read back. A value no
  // spelling carries goes as the nearest within half a screen dot that one
  // does, `spelling(v)` spelling v.
  auto twips = [&](int32_t& field, const std::function<std::optional<std::string>(int32_t)>& spelling) {
    const int32_t v = field;
    for (int32_t away = 0; away <= kTwipsWithinDot; ++away)
      for (int32_t moved : {v - away, v + away})
        if (std::optional<std::string> text = spelling(moved)) {
          field = moved;
          return *text;
        }
    return part(std::nullopt);
  };
  // A position a mark stands at; 0 goes out signed, as a plain 0 is "where
  // the pass stands".
  auto position = [&](int32_t& field) {
    return twips(field, [&](int32_t v) {
      return SpelledNumber(v, close,
                           [v](const std::string& t) { return !MeansCurrentPosition(t) && WholeFieldValue(t) == v; });
    });
  };
  // A size, a font size or a colour component, read as the nearest whole number.
  auto whole = [&](int32_t v) {
    return SpelledNumber(v, close, [v](const std::string& t) { return WholeValue(NumberFromText(t)) == v; });
  };
  auto size = [&](int32_t& field) { return twips(field, whole); };
  auto amount = [&](int32_t v) { return part(whole(v)); };
  // "0" or nothing is false, anything else true.
  auto flag = [&](bool b) {
    using Texts = std::initializer_list<const char*>;
    for (const char* text : b ? Texts{"1", "-1", "2", "Y"} : Texts{"0", ""})
      if (std::string_view(text).find(close) == std::string_view::npos) return std::string(text);
    return part(std::nullopt);
  };
  // A digit 1 to 5; `otherwise` may go as an empty field.
  auto digit = [&](int n, int otherwise) {
    const std::string text = n >= 1 && n <= 5 ? std::to_string(n) : std::string();
    if (text.find(close) == std::string::npos) return text;
    return n == otherwise ? std::string() : part(std::nullopt);
  };
  auto colours = [&](const AnnotationEntry& note) {
    std::string text;
    for (int32_t c : Components(note.ForeColour, note.BackColour)) text += (text.empty() ? "" : ",") + amount(c);
    return text;
  };
  // Readers that know no such field take the fields before it as ever.
  const bool note = e.Kind == kYellowNoteKind || e.Kind == kTextNoteKind;
  const NoteTextPieces text = note ? NoteTextInPieces(e.Text, e.Kind == kYellowNoteKind, open, close,
                                                      CodePageOfCharset(e.Charset), longestPiece)
                                   : NoteTextPieces{};
  std::string charset;
  if (e.Charset != 0 || boxesCharset != 0 || text.Escaped) {
    const int32_t set = e.Charset;
    charset = "," + number(set, [set](const std::string& t) { return WholeFieldValue(TrimBlanks(t)) == set; });
  }
  if (text.Escaped) charset += "," + text.Escape.Field();
  // A note's left edge is read as a whole number, 0 as ever.
  auto noteLeft = [&](int32_t& field) {
    return twips(field, [&](int32_t v) {
      return SpelledNumber(v, close, [v](const std::string& t) { return WholeFieldValue(t) == v; });
    });
  };
  if (e.Kind == kCheckKind) {
    const std::string x = position(read.X), y = position(read.Y);
    command("Check=", x + "," + y + "," + digit(CheckPictureNumber(e.Text), 3));
  } else if (e.Kind == kMarkerKind) {
    const std::string x = position(read.X);
    // The band's top, half the spacing in force above the marker's middle.
    const std::string top = twips(read.Y, [&](int32_t y) {
      return SpelledNumber(y - lineSpacing / 2, close, [y, lineSpacing](const std::string& t) {
        return !MeansCurrentPosition(t) && WholeNumberFromText(t) &&
               WholeValue(NumberFromText(t) + lineSpacing / 2) == y;
      });
    });
    const std::string width = size(read.Width);
    command("Marker=", x + "," + top + "," + width + "," + digit(PaletteNumberOf(ColourFromText(e.BackColour)), 1));
  } else if (e.Kind == kYellowNoteKind) {
    command("YNoteColor=", colours(e));
    for (const std::string& piece : text.Pieces) command("YnoteText=", piece);
    const std::string x = noteLeft(read.X), y = position(read.Y), width = size(read.Width), height = size(read.Height);
    command("YNote=", x + "," + y + "," + width + "," + height + "," + SafeFontName(e.FontName, close) + "," +
                          amount(e.FontSize) + "," + flag(e.Bold) + "," + flag(e.Italic) + charset);
  } else if (e.Kind == kTextNoteKind) {
    command("TNoteColor=", colours(e));
    for (const std::string& piece : text.Pieces) command("TnoteText=", piece);
    const std::string x = noteLeft(read.X), y = position(read.Y);
    command("TNote=", x + "," + y + "," + SafeFontName(e.FontName, close) + "," + amount(e.FontSize) + "," +
                          flag(e.Bold) + "," + flag(e.Italic) + charset);
  }
  if (!spelled) return std::nullopt;
  if (asRead) *asRead = read;
  return out;
}

std::string FormatAnnotationCommands(const AnnotationEntry& e, char open, char close, double lineSpacing,
                                     int boxesCharset) {
  return AnnotationCommandsOf(e, open, close, lineSpacing, boxesCharset).value_or(std::string());
}

std::string StripAnnotationCommands(std::string_view line, char open, char close, bool* leftOpen) {
  std::string out;
  size_t pos = 0;
  while (pos < line.size()) {
    const size_t start = line.find(open, pos);
    if (start == std::string_view::npos) {
      out.append(line.substr(pos));
      break;
    }
    out.append(line.substr(pos, start - pos));
    const size_t end = line.find(close, start + 1);
    if (end == std::string_view::npos) {
      // A block left open goes on into the next line, where it closes and
      // its marks are read: one holding a mark goes from here on, another
      // stays as it is.
      const std::string rest(line.substr(start));
      if (BlockHoldsSavedMark(rest + close, open, close)) {
        out += OtherCommandsOfSplitBlock(line.substr(start + 1), false, open, close);
        if (leftOpen) *leftOpen = true;
      } else {
        out.append(rest);
      }
      break;
    }
    const std::string_view block = line.substr(start, end - start + 1);
    CommandSlots args;
    int count = 0;
    SplitCommandBlock(block, open, close, args, count);
    if (!BlockHoldsSavedMark(block, open, close)) {
      out.append(block);
    } else {
      out += open;
      for (int i = 1; i <= count; ++i) {
        const std::string& c = args[static_cast<size_t>(i)];
        if (IsMarkCommand(c)) continue;
        if (i > 1) out += ';';
        out += c;
      }
      out += close;
    }
    pos = end + 1;
  }
  if (out == std::string{open, close}) out.clear();
  return out;
}

namespace {

// Where the copy's lines go, each trimmed, none blank, ended by CR LF: into
// the file being written, when there is one, and into a digest of them.
class CopyLines {
 public:
  explicit CopyLines(FileReplacement* file = nullptr) : file_(file) {}
  void Write(std::string_view line) {
    const std::string_view kept = TrimmedView(line);
    if (kept.empty()) return;
    size_ += static_cast<int64_t>(kept.size()) + 2;
    // The file hashes what it writes: the same bytes are not hashed twice.
    if (file_) {
      file_->WriteLine(kept);
      return;
    }
    hash_.Add(kept);
    hash_.Add(kCrLf);
  }
  // Lines as Write writes them, each ended by CR LF, taken at once.
  void WriteLines(std::string_view lines) {
    size_ += static_cast<int64_t>(lines.size());
    if (file_) file_->Write(lines);
    else hash_.Add(lines);
  }
  CopyDigest Digest() const { return {size_, (file_ ? file_->Written() : hash_).Value()}; }

 private:
  FileReplacement* file_;
  ContentHash hash_;
  int64_t size_ = 0;
};

// A line of the body: its first record and its text.
struct BodyLine {
  int32_t record = 0;
  std::string text;
  bool data = false;  // a non-empty line of a [DATA] part
};

// Reads the body of the store, line after line, as the report holds it: a
// trailing page break pagination took from the store stays. The store
// ends in an END_OF_FILE of its own; one of the report's stays with the
// lines after it.
class BodyReader {
 public:
  explicit BodyReader(ReportSession& s) : s_(s), last_(s.Store.RecordCount() - 1) {
    if (s_.Progress) s_.Progress->Start({}, last_);
  }
  bool Next(BodyLine& b) {
    if (r_ > last_ || WorkStopped(s_)) return false;
    b.record = r_;
    s_.Store.ReadLine(r_, b.text);
    if (b.record == s_.Pages.PageBreakRemoved.Record) b.text = s_.Pages.PageBreakRemoved.Line;
    const SectionMarker marker = SectionMarkerOf(b.text);
    if (marker != SectionMarker::None) section_ = marker;
    b.data = marker == SectionMarker::None && section_ == SectionMarker::Data && !b.text.empty();
    ++r_;
    // What was read leaves memory as the walk goes on.
    s_.Store.ReleaseWalked(r_);
    if (s_.Progress) s_.Progress->Advance(r_);
    return true;
  }

  // Passes over the lines from the next one on as the store's text holds
  // them, a line of one record each and no marker, while `passes(line,
  // record, crLf)` takes each (`crLf`: the text ends it in CR LF), up to
  // record `stop`: `run` hears of the text of the lines passed, in
  // stretches. The lines a walk need not read one at a time go by at the
  // cost of their bytes. How many were passed.
  template <class Passes, class Run>
  int32_t PassLines(int32_t stop, Passes&& passes, Run&& run) {
    const LineStore& store = s_.Store;
    if (!store.HoldsText() || r_ > last_ || WorkStopped(s_)) return 0;
    stop = std::min({stop, last_ + 1, store.FirstTextChangedFrom(r_)});
    // A page break pagination took away is read back as the report holds it.
    if (const int32_t removed = s_.Pages.PageBreakRemoved.Record; removed >= r_) stop = std::min(stop, removed);
    const int32_t from = r_;
    int32_t r = r_;
    size_t bytes = 0;
    // The bar moves, and a stop is heard, at least every thousandth of the walk.
    const int32_t step = std::max(1, last_ / 1024);
    int32_t tick = r + step;
    store.ForEachTextRun(from, [&](std::string_view text) {
      while (!text.empty()) {
        bool ticked = false;
        const size_t taken = TakeLfLines(text, [&](const char* b, const char* e) {
          if (r == tick) return !(ticked = true);
          const std::string_view line(b, static_cast<size_t>(e - b));
          if (r >= stop || line.size() > kRecordTextLength || MayBeMarker(line) || !passes(line, r, *e == '\r'))
            return false;
          ++r;
          return true;
        });
        if (taken > 0) run(text.substr(0, taken));
        bytes += taken;
        text.remove_prefix(taken);
        if (!ticked) return text.empty();
        tick += step;
        if (s_.Progress) s_.Progress->Advance(r);
        if (WorkStopped(s_)) return false;
      }
      return true;
    });
    if (r == from) return 0;
    s_.Store.TookTextLines(from, r - from, bytes);
    r_ = r;
    s_.Store.ReleaseWalked(r_);
    if (s_.Progress) s_.Progress->Advance(r_);
    return r - from;
  }
  // The lines read are those of a [DATA] part.
  bool InData() const { return section_ == SectionMarker::Data; }
  // The record the next line begins at.
  int32_t NextRecord() const { return r_; }

 private:
  ReportSession& s_;
  const int32_t last_;
  int32_t r_ = 1;
  SectionMarker section_ = SectionMarker::None;
};

// The settings block as the loader copied it beside `currentReportFile`, up
// to the first marker line, where the line store begins.
bool ReadSettings(const std::string& currentReportFile, std::vector<std::string>& settings, std::string& error) {
  const std::string settingsCopy = currentReportFile + kSettingsCopySuffix;
  LineReader reader(settingsCopy);
  if (!reader.IsOpen()) {
    error = settingsCopy + ": cannot be read.";
    return false;
  }
  std::string line;
  while (reader.Next(line) && !IsMarkerLine(line)) settings.push_back(line);
  if (reader.Failed()) {
    error = settingsCopy + ": read error.";
    return false;
  }
  return true;
}

// Column variables first, with the values the table holds now: those the
// loader read from the lines before the first marker, which come first
// in the table. One on a line after the marker stays where it stands,
// which may be a line of the page.
void WriteSettings(ReportSession& s, const std::vector<std::string>& settings, CopyLines& out) {
  int fromSettings = 0;
  for (const std::string& line : settings) {
    const std::string trimmed = TrimBlanks(line);
    fromSettings += !trimmed.empty() && (trimmed[0] == '$' || trimmed[0] == '@');
  }
  for (int i = 1; i <= std::min(fromSettings, kMaxReportVariables); ++i) {
    const ReportVariable& v = s.Interp.Variables.Slots[static_cast<size_t>(i)];
    if (!v.Name.empty() && v.Name[0] == '$') out.Write(TrimBlanks(v.Name) + "=" + TrimBlanks(v.Value));
  }
  for (const std::string& line : settings) {
    const std::string trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed[0] != '$') out.Write(AsIncludedText(line, s.Interp.Layout.OpenDelimiter));
  }
}

// Where marks are written otherwise than the window shows them.
struct MarksAsWritten {
  std::set<int32_t> unwritten;                // slots
  std::map<int32_t, AnnotationEntry> moved;  // by slot, as read back
  // Of `slot`, formatted to `asRead`.
  void Formatted(int32_t slot, const AnnotationEntry& shown, const std::optional<std::string>& commands,
                 const AnnotationEntry& asRead) {
    if (!commands) unwritten.insert(slot);
    else if (asRead.X != shown.X || asRead.Y != shown.Y || asRead.Width != shown.Width || asRead.Height != shown.Height)
      moved[slot] = asRead;
  }
};

// The command lines of `page`'s marks in `table`, joined by CR LF; those
// written otherwise are told to `written`.
std::string MarksText(const AnnotationTable& table, int32_t page, char open, char close, double spacing,
                      int boxesCharset, MarksAsWritten* written = nullptr) {
  std::string text;
  for (int32_t i = 1; i <= table.LastSlot(); ++i) {
    const AnnotationEntry& e = table.Slot(i);
    if (!e.InUse() || e.Page != page) continue;
    AnnotationEntry asRead;
    const std::optional<std::string> commands =
        AnnotationCommandsOf(e, open, close, spacing, boxesCharset, kMaxNotePieceLength, &asRead);
    if (written) written->Formatted(i, e, commands, asRead);
    if (commands && !commands->empty()) text += (text.empty() ? "" : kCrLf) + *commands;
  }
  return text;
}

// Whether a line of nothing but marks would be read as something else
// than a line of blocks under these delimiters: a section heading, a
// bracketed line.
bool MarkLinesReadAsOther(char open, char close) {
  return ClassifyReportLine(std::string(1, open) + "Check=" + close) != ReportLineKind::Ordinary;
}

// Where marks go within the line of text `line` as a copy writes it, where
// every line of marks would be misread: before its first block, or at its
// end when it opens none. npos for a line that begins with a block, whose
// commands would run before the marks, or that marks would make a line of
// another kind.
size_t InlineMarksPlace(std::string_view line, char open) {
  if (line.empty() || line.front() == open || ClassifyReportLine(line) != ReportLineKind::Ordinary)
    return std::string_view::npos;
  return std::min(line.find(open), line.size());
}

// Whether a save keeps `line` as it stands whatever block the lines before
// it leave open: no mark in it, and every block it opens closed on it, its
// first before any close delimiter (a block carried in ends there).
bool KeptInEveryBlock(std::string_view line, char open, char close) {
  if (IsIncludeLine(line, open)) return false;
  const size_t first = FirstDelimiter(line, open, close);
  if (first == std::string_view::npos) return true;
  const char empty[] = {open, close};
  if (open == close || line[first] != open || line.find(std::string_view(empty, 2)) != std::string_view::npos ||
      OpenBlockStart(line, open, close) != std::string_view::npos)
    return false;
  return !HoldsMarkWord(line) || StripAnnotationCommands(line, open, close) == line;
}

// Whether a save writes the line of the report's text `line` as it stands,
// no block carried into it: trimmed and not blank, no include line, every
// block it opens closed on it and none empty, its first delimiter an open
// one, no mark word. KeptInEveryBlock holds of it, and clearing it of its
// read marks leaves it and the block carried out as they were.
bool PassesAsItStands(std::string_view line, char open, char close) {
  if (line.empty() || line.front() == ' ' || line.back() == ' ' || open == close || IsIncludeLine(line, open))
    return false;
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const char* last = nullptr;
  for (const char* d = FindEitherByte(begin, end, open, close); d != end; d = FindEitherByte(d + 1, end, open, close)) {
    // A close one first, or an empty block.
    if (*d == close && (!last || d[-1] == open)) return false;
    last = d;
  }
  return (!last || *last == close) && !HoldsMarkWord(line);
}

// Lines a copy keeps as they stand, by record, and the marks it writes
// elsewhere when some are (none: all of them).
struct KeptLines {
  std::vector<bool> lines;
  std::optional<AnnotationTable> table;
};

KeptLines FootersPagesBeginIn(ReportSession& s, const std::vector<bool>& blocks, const AnnotationTable& table) {
  KeptLines kept;
  const PageIndex& index = s.Pages;
  auto ofBlock = [&](int32_t r) { return r >= 0 && static_cast<size_t>(r) < blocks.size() && blocks[static_cast<size_t>(r)]; };
  std::vector<std::pair<int32_t, int32_t>> footers;  // first and last record of each footer's lines
  for (int32_t p = 1; p <= s.Interp.Pages.PageCount.value_or(1); ++p) {
    const size_t at = static_cast<size_t>(p);
    if (at >= index.PageStartIndex.size() || at >= index.PageFooterStart.size()) break;
    const int32_t first = index.PageStartIndex[at] + 1, footer = index.PageFooterStart[at];
    if (footer <= 0 || first <= footer || !ofBlock(first)) continue;
    int32_t last = footer;
    while (ofBlock(last + 1)) ++last;
    if (first <= last && (footers.empty() || footers.back().first != footer + 1)) footers.emplace_back(footer + 1, last);
  }
  for (const auto& [first, last] : footers) {
    bool holdsMarks = false;
    for (int32_t i = 1; i <= table.LastSlot() && !holdsMarks; ++i)
      holdsMarks = table.Slot(i).InUse() && table.Slot(i).ReadAt.record >= first && table.Slot(i).ReadAt.record <= last;
    if (!holdsMarks) continue;
    if (!kept.table) kept.table = table, kept.lines.assign(blocks.size(), false);
    for (int32_t r = first; r <= last; ++r) kept.lines[static_cast<size_t>(r)] = true;
    for (int32_t i = 1; i <= kept.table->LastSlot(); ++i)
      if (const int32_t r = kept.table->Slot(i).ReadAt.record; kept.table->Slot(i).InUse() && r >= first && r <= last)
        kept.table->Free(i);
  }
  return kept;
}

// The marks a line of text takes within it, and whose they are.
struct InlineMarks {
  std::string Text;
  std::vector<int32_t> Slots;
};

// Places the marks of `page` within its lines `places`, in the order of
// their slots, each line up to the line length: a mark whose commands do
// not all fit in the lines left after those before it goes to `unwritten`
// (a note's text read without its note would go to the next one).
void PlanInlineMarks(ReportSession& s, const AnnotationTable& marks, int32_t page,
                     const std::vector<MarkLinePlace>& places, int boxesCharset, std::map<int32_t, InlineMarks>& at,
                     MarksAsWritten& written) {
  const char open = s.Interp.Layout.OpenDelimiter, close = s.Interp.Layout.CloseDelimiter;
  // Each line as the copy will hold it, near enough: its marks cleared.
  struct Room {
    int32_t record;
    double spacing;
    size_t left;
  };
  std::vector<Room> rooms;
  const int32_t lastLine = s.Store.RecordCount() - 1;
  for (const MarkLinePlace& p : places) {
    if (p.Record > lastLine || s.Store.Record(p.Record - 1).Continue) continue;
    int32_t r = p.Record;
    std::string line;
    s.Store.ReadLine(r, line);
    line = TrimBlanks(WithoutEmptyBlocks(StripAnnotationCommands(line, open, close), open, close));
    if (InlineMarksPlace(line, open) != std::string::npos && line.size() < kMaxReportLineLength)
      rooms.push_back({p.Record, p.Spacing, kMaxReportLineLength - line.size()});
  }
  size_t first = 0;  // the line the marks before ended on
  for (int32_t i = 1; i <= marks.LastSlot(); ++i) {
    const AnnotationEntry& e = marks.Slot(i);
    if (!e.InUse() || e.Page != page) continue;
    std::vector<size_t> left;
    for (const Room& r : rooms) left.push_back(r.left);
    std::vector<std::pair<size_t, std::string>> taken;  // line, block
    bool fits = true;
    AnnotationEntry asRead;
    std::optional<std::string> commands;
    for (size_t line = first, block = 0;;) {
      // A marker's band top depends on the spacing of the line it is in.
      if (line < rooms.size())
        commands = AnnotationCommandsOf(e, open, close, rooms[line].spacing, boxesCharset, kNotePieceLength, &asRead);
      else
        commands.reset();
      if (!commands) {
        fits = false;
        break;
      }
      const std::vector<std::string> blocks = TextLines(*commands);
      if (block >= blocks.size()) break;
      if (blocks[block].size() > left[line]) {
        ++line;
        continue;
      }
      left[line] -= blocks[block].size();
      taken.emplace_back(line, blocks[block++]);
    }
    written.Formatted(i, e, commands, asRead);
    if (!fits) {
      written.unwritten.insert(i);
      continue;
    }
    for (const auto& [line, text] : taken) {
      InlineMarks& marksIn = at[rooms[line].record];
      marksIn.Text += text;
      if (marksIn.Slots.empty() || marksIn.Slots.back() != i) marksIn.Slots.push_back(i);
      rooms[line].left = left[line];
      first = line;
    }
  }
}

bool WriteCopy(ReportSession& s, const std::string& currentReportFile, const AnnotationTable& table, CopyLines& out,
               std::string& error, CopyForm* form = nullptr, MarksAsWritten* marksWritten = nullptr) {
  const LayoutState& layout = s.Interp.Layout;
  const char open = layout.OpenDelimiter, close = layout.CloseDelimiter;
  const int boxesCharset = s.Interp.Language ? s.Interp.Language->ActiveCharset : 0;

  std::vector<std::string> settings;
  if (!ReadSettings(currentReportFile, settings, error)) return false;
  if (!s.Store.IsOpen()) {
    error = "No report is loaded.";
    return false;
  }

  const std::vector<bool> readForMarks = RecordsReadForMarks(s);
  auto readsMarks = [&](int32_t record) {
    return record >= 0 && static_cast<size_t>(record) < readForMarks.size() && readForMarks[static_cast<size_t>(record)];
  };
  const int32_t pageCount = s.Interp.Pages.PageCount.value_or(1);
  const PageIndex& index = s.Pages;
  auto entry = [](const auto& v, int32_t p) {
    return p >= 0 && static_cast<size_t>(p) < v.size() ? v[static_cast<size_t>(p)] : 0;
  };
  // The records of page p's own lines: after `start`, up to `end`.
  auto pageEnd = [&](int32_t p) {
    const int32_t start = entry(index.PageStartIndex, p);
    const int32_t end = entry(index.PageEndRecord, p);
    return end > start ? end : p < pageCount ? entry(index.PageStartIndex, p + 1) : INT32_MAX;
  };
  std::set<int32_t> pageLastRecords;  // after which another page begins
  for (int32_t p = 2; p <= pageCount; ++p) pageLastRecords.insert(entry(index.PageStartIndex, p));

  // A footer a page begins inside has no line of that page's own for marks:
  // one put among its lines is read on every page it serves. Such a footer
  // holding marks stays as it stands, and the marks read from it are not
  // written again.
  const std::vector<bool> blocks = RecordsOfBlocks(s);
  const KeptLines kept = FootersPagesBeginIn(s, blocks, table);
  auto keptAsItStands = [&](int32_t record) {
    return record >= 0 && static_cast<size_t>(record) < kept.lines.size() && kept.lines[static_cast<size_t>(record)];
  };
  const AnnotationTable& marks = kept.table ? *kept.table : table;

  // One line cleared of its read marks, the carried block moved past it.
  auto clearLine = [&](std::string& line, int32_t record, bool& inBlock, bool& dropped, bool inFooter) {
    // A line no page reads holds no mark read, and carries no block; where
    // one byte opens and closes every block, no line holds any.
    if (!readsMarks(record) || keptAsItStands(record) || open == close) return;
    // The passes look into the blocks of ordinary lines only.
    const ReportLineKind kind = ClassifyReportLine(TrimmedView(line));
    if (kind == ReportLineKind::Ordinary) {
      const bool endsPage = pageLastRecords.count(record) != 0;
      line = TrimBlanks(WithoutReadMarks(line, open, close, endsPage, inBlock, dropped, inFooter));
      // What is left of a line of text stays one: not a marker, a section
      // heading or a bracketed line. Where an empty block first leaves it
      // bracketed still, the block its mark left open stays open for what
      // closed it, holding a remark in the mark's place.
      if (!line.empty() && ClassifyReportLine(line) != ReportLineKind::Ordinary) {
        if (ClassifyReportLine(std::string{open, close} + line) == ReportLineKind::Ordinary) {
          line = std::string{open, close} + line;
        } else if (dropped) {
          line += std::string(1, open) + "REM=";
          dropped = false;
        }
      }
    } else if (kind == ReportLineKind::Bracketed) {
      // Its new line closes the block carried in, and goes with a mark
      // that block held.
      if (inBlock && dropped) line.clear();
      inBlock = dropped = false;
    }
  };

  // A first walk over the body, which keeps no line: the first line of
  // data of each page, and the block each header leaves open, by its
  // marker's record (none for no header).
  std::map<int32_t, int32_t> pageOfFirstLine;  // record -> page
  std::map<int32_t, std::pair<bool, bool>> headerLeaves{{0, {false, false}}};
  {
    BodyReader body(s);
    BodyLine b;
    int32_t p = 1, header = 0;
    bool inBlock = false, dropped = false;
    auto firstOfPage = [&](int32_t record, bool data) {
      while (p <= pageCount && record > pageEnd(p)) ++p;
      if (p <= pageCount && record > entry(index.PageStartIndex, p) && data) pageOfFirstLine.emplace(record, p++);
    };
    // Lines outside a header are read for where pages begin alone.
    auto passes = [&](std::string_view line, int32_t record, bool) {
      if (header > 0) return false;
      firstOfPage(record, body.InData() && !TrimmedView(line).empty());
      return true;
    };
    for (;;) {
      body.PassLines(INT32_MAX, passes, [](std::string_view) {});
      if (!body.Next(b)) break;
      const SectionMarker marker = SectionMarkerOf(b.text);
      if (header > 0 && marker != SectionMarker::None) headerLeaves[header] = {inBlock, dropped}, header = 0;
      if (marker == SectionMarker::Header) {
        header = b.record;
        inBlock = dropped = false;
      } else if (header > 0) {
        clearLine(b.text, b.record, inBlock, dropped, false);
      }
      firstOfPage(b.record, b.data);
    }
    if (header > 0) headerLeaves[header] = {inBlock, dropped};
  }
  // A footer is read after the header of its pages, which may stand after
  // it: where all its pages' headers leave the same, the footer is cleared
  // with that.
  std::map<int32_t, std::optional<std::pair<bool, bool>>> footerCarries;  // by marker record
  for (int32_t p = 1; p <= pageCount; ++p) {
    if (entry(index.PageStartIndex, p) + 1 > s.Store.RecordCount()) continue;
    const int32_t footer = entry(index.PageFooterStart, p);
    const auto leaves = headerLeaves.find(entry(index.PageHeaderStart, p));
    if (footer <= 0) continue;
    const auto state = leaves != headerLeaves.end() ? std::optional(leaves->second) : std::nullopt;
    if (auto [at, added] = footerCarries.emplace(footer, state); !added && at->second != state) at->second.reset();
  }

  // Where each page's marks go: on lines of their own where the passes
  // read them on that page, no block open and the spacing known.
  std::map<int32_t, std::vector<std::pair<int32_t, double>>> pagesBefore;  // line record -> pages, spacing
  std::set<int32_t> marked;  // pages with marks
  std::set<int32_t> placed;
  for (int32_t i = 1; i <= marks.LastSlot(); ++i)
    if (marks.Slot(i).InUse()) marked.insert(marks.Slot(i).Page);
  const int32_t lastLine = s.Store.RecordCount() - 1;
  // Where a line of marks would be misread, each page's marks go within its
  // lines of text, as many as a line holds, in order; what finds no room
  // is not written.
  const bool inlineMarks = MarkLinesReadAsOther(open, close);
  std::map<int32_t, InlineMarks> inlineAt;  // by line record
  MarksAsWritten written;
  std::set<int32_t>& unwritten = written.unwritten;
  if (inlineMarks) {
    for (int32_t p : marked) {
      if (p < 1 || p > pageCount) continue;
      PlanInlineMarks(s, marks, p, InlineMarkPlacesOf(s, p, blocks), boxesCharset, inlineAt, written);
      placed.insert(p);
    }
    for (int32_t i = 1; i <= marks.LastSlot(); ++i)
      if (marks.Slot(i).InUse() && (marks.Slot(i).Page < 1 || marks.Slot(i).Page > pageCount)) unwritten.insert(i);
  }
  for (int32_t p : marked) {
    if (inlineMarks || p < 1 || p > pageCount) continue;
    const MarkLinePlace place = MarkLinePlaceOf(s, p, blocks);
    // Before the store's own end: after the report's last line.
    const bool atEnd = place.Record > 0 && place.Record >= s.Store.RecordCount();
    const bool found = place.Record > 0 && place.Record <= lastLine && !s.Store.Record(place.Record - 1).Continue;
    if (found || atEnd) {
      pagesBefore[atEnd ? INT32_MAX : place.Record].emplace_back(p, place.Spacing);
      placed.insert(p);
    }
  }
  // The pages with no such place, a block open over all their lines: their
  // lines are held until the page ends, to find where its marks go.
  std::vector<int32_t> unplaced;
  for (int32_t p : marked)
    if (p >= 1 && p <= pageCount && !placed.count(p)) unplaced.push_back(p);

  // A marker's band top is its centre less half the spacing the reader will
  // add back where it meets the command, whatever the lines around set.
  auto marksOf = [&](int32_t page, double spacing) {
    return MarksText(marks, page, open, close, spacing, boxesCharset, &written);
  };

  // Lines other than a page's marks before its place make the copy one only
  // its save written again tells of.
  bool plain = open != close;
  auto writeMarks = [&](int32_t page, double spacing, bool atPlace = false) {
    const std::string text = marksOf(page, spacing);
    plain = plain && atPlace;
    if (form) form->PageMarks[page] = text;
    for (const std::string& line : TextLines(text)) out.Write(line);
  };
  auto marksOnOneLine = [&](int32_t page) {
    std::string text = marksOf(page, entry(index.PageMarkSpacing, page));
    for (size_t at = text.find(kCrLf); at != std::string::npos; at = text.find(kCrLf, at))
      text.erase(at, std::string_view(kCrLf).size());
    return text;
  };

  WriteSettings(s, settings, out);
  if (form) form->Settings = out.Digest();

  // A page without a place of its own: its marks go where the block open
  // over its lines is closed before them and opened again after them, or
  // after the line that closes it; the check of the copy tells whether they
  // are read back there.
  std::map<int32_t, std::vector<int32_t>> fallbackBefore;  // line record -> pages
  std::map<int32_t, std::vector<int32_t>> pagesAfter;      // on the line's end
  std::set<int32_t> closeBefore;                           // line records
  auto placeOnPage = [&](int32_t p, const std::vector<BodyLine>& lines) {
    bool carried = entry(index.PageOpensInBlock, p) == 1;
    int32_t first = -1, freeLine = -1, freeData = -1, closing = -1;
    for (const BodyLine& b : lines) {
      if (first < 0) first = b.record;
      if (!carried && freeLine < 0) freeLine = b.record;
      if (!b.data) continue;
      if (!carried) {
        freeData = b.record;
        break;
      }
      carried = BlockOpenAfter(b.text, open, close, carried);
      if (!carried && closing < 0 && freeLine < 0) closing = b.record;
    }
    if (first < 0) return;
    // The carried block closes on the page's last line: its commands run
    // there, after that line's text, so the marks follow it on that line
    // rather than close the block early.
    if (freeLine < 0 && closing >= 0) {
      pagesAfter[closing].push_back(p);
      placed.insert(p);
      return;
    }
    const int32_t at = freeData >= 0 ? freeData : freeLine >= 0 ? freeLine : first;
    // A page of no line of data, whose lines are those of a footer taller
    // than a page: a mark among them would be read on every page they serve.
    if (at >= 0 && static_cast<size_t>(at) < blocks.size() && blocks[static_cast<size_t>(at)]) {
      for (int32_t i = 1; i <= marks.LastSlot(); ++i)
        if (marks.Slot(i).InUse() && marks.Slot(i).Page == p) unwritten.insert(i);
      placed.insert(p);
      return;
    }
    if (freeLine < 0) closeBefore.insert(at);
    fallbackBefore[at].push_back(p);
    placed.insert(p);
  };
  auto writeLine = [&](BodyLine& b) {
    if (auto marksIn = inlineAt.find(b.record); marksIn != inlineAt.end()) {
      // Planned on the line as the report holds it; the line as cleared of
      // its marks takes them as well, or they go unwritten.
      const size_t at = InlineMarksPlace(b.text, open);
      if (at != std::string::npos && b.text.size() + marksIn->second.Text.size() <= kMaxReportLineLength)
        b.text.insert(at, marksIn->second.Text);
      else
        unwritten.insert(marksIn->second.Slots.begin(), marksIn->second.Slots.end());
      plain = false;
    }
    const bool closed = closeBefore.count(b.record) != 0;
    if (closed) out.Write(std::string{open, ';', close});
    plain = plain && !closed;
    if (auto pages = pagesBefore.find(b.record); pages != pagesBefore.end())
      for (const auto& [p, spacing] : pages->second) writeMarks(p, spacing, true);
    if (auto pages = fallbackBefore.find(b.record); pages != fallbackBefore.end())
      for (int32_t p : pages->second) writeMarks(p, entry(index.PageMarkSpacing, p));
    // The page's lines were read inside the block: opened again after the
    // marks, it takes them in as before, and none is read as a mark.
    if (closed && SectionMarkerOf(b.text) != SectionMarker::Header) out.Write(std::string{open});
    if (b.text.empty()) return;
    plain = plain && KeptInEveryBlock(b.text, open, close);
    if (auto after = pagesAfter.find(b.record); after != pagesAfter.end()) {
      plain = false;
      std::string withMarks = b.text;
      for (int32_t p : after->second) withMarks += marksOnOneLine(p);
      out.Write(withMarks);
    } else {
      out.Write(b.text);
    }
  };

  // Each line as the copy holds it, its marks cleared where the passes read
  // them. The block they carry from line to line, as pagination measures a
  // page: none where a header begins; into a footer, what its header left,
  // while the lines of data around a footer among them, which the page walk
  // passes over, carry theirs past it; into the first line of data a page
  // walks, what pagination found there.
  SectionMarker lastMarker = SectionMarker::None;
  {
    BodyReader body(s);
    BodyLine b;
    bool inBlock = false, dropped = false;
    bool headerInBlock = false, headerDropped = false, inHeader = false;
    bool dataInBlock = false, dataDropped = false, inFooter = false;
    size_t nextUnplaced = 0;
    std::vector<BodyLine> held;  // the lines of the page whose marks wait for a place
    auto release = [&] {
      placeOnPage(unplaced[nextUnplaced++], held);
      for (BodyLine& h : held) writeLine(h);
      held.clear();
    };
    // Up to the next line a page's data begins at, marks go before or a
    // page waiting for a place holds, the lines that a save keeps as they
    // stand are written as the text holds them.
    auto nextFrom = [](const auto& byRecord, int32_t r) {
      const auto at = byRecord.lower_bound(r);
      return at == byRecord.end() ? INT32_MAX : at->first;
    };
    auto passes = [&](std::string_view line, int32_t, bool crLf) { return crLf && PassesAsItStands(line, open, close); };
    auto write = [&](std::string_view lines) { out.WriteLines(lines); };
    for (;;) {
      if (!inBlock && !dropped) {
        const int32_t r = body.NextRecord();
        int32_t stop = std::min({nextFrom(pageOfFirstLine, r), nextFrom(pagesBefore, r), nextFrom(inlineAt, r)});
        if (nextUnplaced < unplaced.size()) {
          const int32_t waits = unplaced[nextUnplaced];
          stop = std::min(stop, std::min(entry(index.PageStartIndex, waits), pageEnd(waits)) + 1);
        }
        body.PassLines(stop, passes, write);
      }
      if (!body.Next(b)) break;
      std::string& line = b.text;
      const SectionMarker marker = SectionMarkerOf(line);
      if (inHeader && marker != SectionMarker::None) {
        headerInBlock = inBlock, headerDropped = dropped;
        inHeader = false;
      }
      if (inFooter && marker != SectionMarker::None && marker != SectionMarker::Footer) {
        inBlock = dataInBlock, dropped = dataDropped;
        inFooter = false;
      }
      if (marker == SectionMarker::Header) {
        inBlock = dropped = false;
        inHeader = true;
      } else if (marker == SectionMarker::Footer) {
        if (!inFooter) dataInBlock = inBlock, dataDropped = dropped;
        inBlock = headerInBlock, dropped = headerDropped;
        if (auto carries = footerCarries.find(b.record); carries != footerCarries.end() && carries->second)
          std::tie(inBlock, dropped) = *carries->second;
        inFooter = true;
      }
      if (auto page = pageOfFirstLine.find(b.record); page != pageOfFirstLine.end()) {
        // The block a header or footer leaves open: one with a mark went there.
        inBlock = entry(index.PageOpensInBlock, page->second) != 0;
        dropped = entry(index.PageOpensInBlock, page->second) == 2;
      }
      clearLine(line, b.record, inBlock, dropped, inFooter);
      // The copy holds the includes' lines: an include line among them was
      // text there and stays text. Lines are read back trimmed.
      if (IsIncludeLine(line, open)) line = AsIncludedText(line, open);
      // Most lines stand trimmed already: they are kept, not copied.
      if (const std::string_view kept = TrimmedView(line); kept.size() != line.size()) line = std::string(kept);
      b.data = b.data && !line.empty();
      if (SectionMarkerOf(line) != SectionMarker::None) lastMarker = SectionMarkerOf(line);

      while (nextUnplaced < unplaced.size() && b.record > pageEnd(unplaced[nextUnplaced])) release();
      const bool holding =
          nextUnplaced < unplaced.size() && b.record > entry(index.PageStartIndex, unplaced[nextUnplaced]);
      if (holding) held.push_back(std::move(b));
      else writeLine(b);
    }
    while (nextUnplaced < unplaced.size()) release();
  }
  if (auto pages = pagesBefore.find(INT32_MAX); pages != pagesBefore.end())
    for (const auto& [p, spacing] : pages->second) writeMarks(p, spacing);
  // Marks of pages whose data pagination never reached: at the end, where
  // the copy's last page takes them.
  std::set<int32_t> rest;
  for (int32_t i = 1; i <= marks.LastSlot(); ++i) {
    const AnnotationEntry& e = marks.Slot(i);
    if (e.InUse() && e.Page >= 1 && !placed.count(e.Page)) rest.insert(e.Page);
  }
  if (inlineMarks) rest.clear();
  if (!rest.empty()) {
    // Marks in a header or footer block would be read on every page.
    if (lastMarker != SectionMarker::Data) out.Write("[DATA]");
    for (int32_t p : rest) writeMarks(p, index.EndSpacing);
  }
  if (form) {
    form->Plain = plain && unwritten.empty() && written.moved.empty();
    form->Open = open;
    form->Close = close;
  }
  if (marksWritten) *marksWritten = std::move(written);
  return true;
}

}  // namespace

bool WorkStopped(const ReportSession& session) { return session.Progress && session.Progress->Stopped(); }

AnnotatedCopyResult WriteAnnotatedCopy(ReportSession& s, const std::string& currentReportFile,
                                       const AnnotationTable& table) {
  AnnotatedCopyResult result;
  result.path = currentReportFile + kAnnotatedCopySuffix;
  FileReplacement file(result.path);
  CopyLines out(&file);
  MarksAsWritten written;
  if (!WriteCopy(s, currentReportFile, table, out, result.error, &result.form, &written)) return result;
  result.unwritten.assign(written.unwritten.begin(), written.unwritten.end());
  result.moved = std::move(written.moved);
  // A copy the walk was stopped in is cut short: it goes unwritten.
  if (WorkStopped(s)) {
    result.cancelled = true;
    return result;
  }
  if (!file.Commit()) {
    result.error = file.Error().empty() ? result.path + ": cannot be written." : file.Error();
    return result;
  }
  NoteProcessFile(result.path);
  result.digest = out.Digest();
  result.ok = true;
  return result;
}

std::optional<CopyDigest> AnnotatedCopyDigest(ReportSession& s, const std::string& currentReportFile,
                                              const AnnotationTable& table) {
  CopyLines out;
  std::string error;
  if (!WriteCopy(s, currentReportFile, table, out, error)) return std::nullopt;
  return out.Digest();
}

std::string PageMarksText(const AnnotationTable& table, int32_t page, char open, char close, double spacing,
                          int boxesCharset) {
  return MarksText(table, page, open, close, spacing, boxesCharset);
}

bool NamesAMark(std::string_view line) { return HoldsMarkWord(line); }

std::optional<CopyDigest> SettingsDigest(ReportSession& s, const std::string& currentReportFile) {
  std::vector<std::string> settings;
  std::string error;
  if (!ReadSettings(currentReportFile, settings, error)) return std::nullopt;
  CopyLines out;
  WriteSettings(s, settings, out);
  return out.Digest();
}

}  // namespace kex
