#include "annot/AnnotatedReport.h"
#include "annot/NoteTextForm.h"

#include <algorithm>
#include <climits>
#include <cmath>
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

namespace {

constexpr const char* kCrLf = "\r\n";

// Written numbers round halves away from zero.
std::string Number(double v) {
  if (!std::isfinite(v)) return "0";
  return std::to_string(std::llround(std::clamp(v, -9.0e15, 9.0e15)));
}

// A position of 0 goes out signed: the reader takes a plain 0 for "where
// the pass stands".
std::string Position(double v) {
  const std::string text = Number(v);
  return text == "0" ? "+0" : text;
}

std::string Components(const std::string& colourText) {
  const int32_t c = ColourFromText(colourText);
  return std::to_string(c & 0xFF) + "," + std::to_string((c >> 8) & 0xFF) + "," +
         std::to_string((c >> 16) & 0xFF);
}

// A font name that keeps its fields and its block whole.
std::string SafeFontName(std::string_view name, char close) {
  std::string out;
  for (char c : name.substr(0, kMaxWrittenFontName)) {
    if (c == ',' || c == ';' || c == '"' || c == '\r' || c == '\n' || c == close) continue;
    out += c;
  }
  return out;
}

// Exactly what the measure pass reads back as a mark: a command it would not
// read is no mark to clear.
bool IsMarkCommand(std::string_view command) { return AnnotationCommandOf(command).has_value(); }

// Where `open` or `close` first stands in `line` from `from`; npos when
// nowhere. Searched for together, as every line of a save is.
size_t FirstDelimiter(std::string_view line, char open, char close, size_t from = 0) {
  if (from >= line.size()) return std::string_view::npos;
  const char* const end = line.data() + line.size();
  const char* const at = FindEitherByte(line.data() + from, end, open, close);
  return at == end ? std::string_view::npos : static_cast<size_t>(at - line.data());
}

// The place in `line` where a block carried into it from the lines before
// ends: the passes carry it to the first delimiter that closes it, taking
// in a block opened before that whole. npos while it stays open.
size_t CarriedBlockEnd(std::string_view line, char open, char close) {
  const size_t first = FirstDelimiter(line, open, close);
  if (first == std::string_view::npos || line[first] == close) return first;
  return line.find(close, first + 1);
}

// Where the block left open at the end of `line` begins: npos when none.
size_t OpenBlockStart(std::string_view line, char open, char close) {
  // The first open delimiter after the last close one.
  if (open != close) {
    const size_t closed = line.rfind(close);
    return line.find(open, closed == std::string_view::npos ? 0 : closed + 1);
  }
  size_t start = std::string_view::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    if (start == std::string_view::npos && line[i] == open) start = i;
    else if (line[i] == close) start = std::string_view::npos;
  }
  return start;
}

// Whether a block is open at the end of a report line the passes read,
// `carried` telling whether one was open where it began.
bool BlockOpenAfter(std::string_view line, char open, char close, bool carried) {
  // Most lines open no block and are carried none.
  if (!carried && line.find(open) == std::string_view::npos) return false;
  const ReportLineKind kind = ClassifyReportLine(TrimmedView(line));
  // A bracketed line is read as a block holding a new line: it closes one
  // carried into it.
  if (kind == ReportLineKind::Bracketed) return false;
  if (kind != ReportLineKind::Ordinary) return carried;
  size_t from = 0;
  if (carried) {
    const size_t end = CarriedBlockEnd(line, open, close);
    if (end == std::string_view::npos) return true;
    from = end + 1;
  }
  return OpenBlockStart(line.substr(from), open, close) != std::string_view::npos;
}

// The commands of one line's part of a block split over lines that are no
// marks, as a block of their own ("" when none): a block that goes for its
// mark keeps them. The command the line's end cuts is left out: the first
// of the part that closes the block (`closing`), else the last.
std::string OtherCommandsOfSplitBlock(std::string_view inner, bool closing, char open, char close) {
  std::vector<std::string_view> commands;
  for (size_t start = 0;;) {
    const size_t semicolon = inner.find(';', start);
    commands.push_back(inner.substr(start, semicolon == std::string_view::npos ? semicolon : semicolon - start));
    if (semicolon == std::string_view::npos) break;
    start = semicolon + 1;
  }
  if (closing) commands.erase(commands.begin());
  else commands.pop_back();
  std::string kept;
  for (std::string_view c : commands) {
    const std::string_view command = TrimmedView(c);
    if (command.empty() || AnnotationCommandOf(command)) continue;
    kept += (kept.empty() ? "" : ";") + std::string(command);
  }
  return kept.empty() ? kept : open + kept + close;
}

// `taken`, from its open delimiter on, a block that a block carried into
// its line takes in whole, without the marks read there: every command but
// the first, which that delimiter begins, so that it is no mark.
std::string WithoutMarksTakenIn(std::string_view taken) {
  size_t semicolon = taken.find(';');
  std::string kept(taken.substr(0, semicolon));
  while (semicolon != std::string_view::npos) {
    const size_t next = taken.find(';', semicolon + 1);
    const std::string_view command =
        taken.substr(semicolon + 1, next == std::string_view::npos ? next : next - semicolon - 1);
    if (!AnnotationCommandOf(TrimmedView(command))) kept += ";" + std::string(command);
    semicolon = next;
  }
  return kept;
}

// `taken` as WithoutMarksTakenIn keeps it, its first command gone too when
// a mark: the lines read outside the carried block read that one as a mark,
// and both readings run the commands kept.
std::string WithoutAnyMarkTakenIn(std::string_view taken) {
  std::string kept = WithoutMarksTakenIn(taken);
  const size_t semicolon = kept.find(';');
  const size_t length = semicolon == std::string::npos ? semicolon : semicolon - 1;
  if (AnnotationCommandOf(TrimmedView(std::string_view(kept).substr(1, length)))) kept.erase(1, semicolon);
  return kept;
}

// Whether a mark command's word stands anywhere in `line`, in any case:
// only such a line may hold a mark.
bool HoldsMarkWord(std::string_view line) {
  auto at = [&](size_t i, std::string_view rest) {
    if (line.size() - i < rest.size()) return false;
    for (size_t k = 0; k < rest.size(); ++k) {
      const char c = line[i + k];
      if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) != rest[k]) return false;
    }
    return true;
  };
  for (size_t i = 0; i < line.size(); ++i) {
    switch (line[i]) {
      case 'Y': case 'y': case 'T': case 't':
        if (at(i + 1, "NOTE")) return true;
        break;
      case 'M': case 'm':
        if (at(i + 1, "ARKER")) return true;
        break;
      case 'C': case 'c':
        if (at(i + 1, "HECK")) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

// `line` without its empty blocks: an open delimiter met outside a block
// right before a close delimiter. Inside a block an open delimiter is a
// character of a command, and goes nowhere.
std::string WithoutEmptyBlocks(std::string_view line, char open, char close) {
  // Without the two delimiters side by side no block is empty.
  const char empty[] = {open, close};
  if (line.find(std::string_view(empty, 2)) == std::string_view::npos) return std::string(line);
  std::string out;
  out.reserve(line.size());
  size_t from = 0;  // what is kept and not yet taken, up to the next empty block
  bool in = false;
  for (size_t i = FirstDelimiter(line, open, close); i != std::string_view::npos;
       i = FirstDelimiter(line, open, close, i)) {
    const char c = line[i];
    if (!in && c == open && i + 1 < line.size() && line[i + 1] == close) {
      out.append(line.substr(from, i - from));
      from = i += 2;
      continue;
    }
    if (!in && c == open) in = true;
    else if (c == close) in = false;
    ++i;
  }
  out.append(line.substr(from));
  return out;
}

bool IsMarkerLine(std::string_view line) { return SectionMarkerOf(line) != SectionMarker::None; }

// `line` as the copy holds it, its saved marks cleared exactly where the
// passes read them. `inBlock` tells whether they carry a block into the
// line, and is left telling whether they carry one out of it; `dropped`,
// whether that block held a mark and went from the line before (what it
// takes of this line goes with it). A block left open on the line that
// ends a page is never read: the next page opens with its own. In a footer,
// which pages read after headers that leave no block open too, a block the
// carried block takes in keeps only its commands that are no mark: closing
// the block where it did, read alike by either.
std::string WithoutReadMarks(std::string_view line, char open, char close, bool endsPage, bool& inBlock,
                             bool& dropped, bool footer = false) {
  const bool carriedIn = inBlock;
  inBlock = BlockOpenAfter(line, open, close, carriedIn);
  std::string head;
  if (carriedIn) {
    // What stands before its first delimiter is none of its commands.
    const size_t first = FirstDelimiter(line, open, close);
    const size_t end = CarriedBlockEnd(line, open, close);
    // A block it takes in whole adds its commands, marks among them.
    const bool takesBlock = !dropped && !footer && first != std::string_view::npos && line[first] == open;
    if (end == std::string_view::npos) {
      if (takesBlock) return std::string(line.substr(0, first)) + WithoutMarksTakenIn(line.substr(first));
      return std::string(dropped ? line.substr(0, first) : line);
    }
    // The tail of a mark split over lines that the closing delimiter ends
    // is drawn as it stands: with the mark's first part gone it closes
    // nothing, and stays.
    head = dropped && line[first] == open ? line.substr(0, first) : line.substr(0, end + 1);
    if (takesBlock)
      head = std::string(line.substr(0, first)) + WithoutMarksTakenIn(line.substr(first, end - first)) + close;
    if (!dropped && footer && line[first] == open &&
        BlockHoldsSavedMark(line.substr(first, end - first + 1), open, close))
      head = std::string(line.substr(0, first)) + WithoutAnyMarkTakenIn(line.substr(first, end - first)) + close;
    if (dropped && line[first] == open)
      head += OtherCommandsOfSplitBlock(line.substr(first + 1, end - first - 1), true, open, close);
    line.remove_prefix(end + 1);
  }
  dropped = false;
  std::string_view unread;
  if (endsPage) {
    const size_t start = OpenBlockStart(line, open, close);
    if (start != std::string_view::npos) {
      unread = line.substr(start);
      line = line.substr(0, start);
    }
  }
  // A mark is a command of a block: a line opening none holds none.
  const bool marks = line.find(open) != std::string_view::npos && HoldsMarkWord(line);
  // The common line: nothing carried in or left open, no mark.
  if (head.empty() && unread.empty() && !marks) return WithoutEmptyBlocks(line, open, close);
  const std::string rest = marks ? StripAnnotationCommands(line, open, close, &dropped) : std::string(line);
  return head + WithoutEmptyBlocks(rest, open, close) + std::string(unread);
}

}  // namespace

std::optional<NoteBytes> NoteTextBytes(std::u32string_view typed, int32_t charset, char open, char close) {
  // The sets tried after the note's own: Western, then the other alphabets,
  // then the two-byte sets, which hold Greek and Cyrillic letters too.
  static constexpr int32_t kSets[] = {0, 238, 204, 161, 162, 186, 177, 178, 163, 222, 128, 134, 136, 129};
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
  auto in = [&](int32_t set) -> std::optional<NoteBytes> {
    const int codePage = CodePageOfCharset(set);
    std::optional<std::string> bytes = EncodeCodePageExactly(typed, codePage);
    // A set may write a letter as bytes that read back as another ("\u00a3"
    // as the wide pound sign): only bytes that read back as typed do.
    if (!bytes || !keepsCommandsWhole(*bytes, codePage) || DecodeCodePage(*bytes, codePage) != typed)
      return std::nullopt;
    return NoteBytes{std::move(*bytes), set};
  };
  if (std::optional<NoteBytes> own = in(charset)) return own;
  for (int32_t set : kSets)
    if (set != charset)
      if (std::optional<NoteBytes> other = in(set)) return other;
  return std::nullopt;
}

std::string FormatAnnotationCommands(const AnnotationEntry& e, char open, char close, double lineSpacing,
                                     int boxesCharset) {
  std::string out;
  auto command = [&](const std::string& text) {
    if (!out.empty()) out += kCrLf;
    out += open;
    out += text;
    out += close;
  };
  auto flag = [](bool b) { return b ? std::string("1") : std::string("0"); };
  // Readers that know no such field take the fields before it as ever.
  const bool note = e.Kind == kYellowNoteKind || e.Kind == kTextNoteKind;
  const NoteTextPieces text =
      note ? NoteTextInPieces(e.Text, e.Kind == kYellowNoteKind, open, close, CodePageOfCharset(e.Charset))
           : NoteTextPieces{};
  std::string charset = e.Charset != 0 || boxesCharset != 0 || text.Escaped ? "," + std::to_string(e.Charset) : "";
  if (text.Escaped) charset += std::string(",") + kEscapedNoteText;
  if (e.Kind == kCheckKind) {
    const int n = CheckPictureNumber(e.Text);
    command("Check=" + Position(e.X) + "," + Position(e.Y) + "," + (n ? std::to_string(n) : std::string()));
  } else if (e.Kind == kMarkerKind) {
    command("Marker=" + Position(e.X) + "," + Position(e.Y - lineSpacing / 2) + "," + Number(e.Width) + "," +
            std::to_string(PaletteNumberOf(ColourFromText(e.BackColour))));
  } else if (e.Kind == kYellowNoteKind) {
    command("YNoteColor=" + Components(e.ForeColour) + "," + Components(e.BackColour));
    for (const std::string& piece : text.Pieces) command("YnoteText=" + piece);
    command("YNote=" + Position(e.X) + "," + Position(e.Y) + "," + Number(e.Width) + "," + Number(e.Height) + "," +
            SafeFontName(e.FontName, close) + "," + Number(e.FontSize) + "," + flag(e.Bold) + "," +
            flag(e.Italic) + charset);
  } else if (e.Kind == kTextNoteKind) {
    command("TNoteColor=" + Components(e.ForeColour) + "," + Components(e.BackColour));
    for (const std::string& piece : text.Pieces) command("TnoteText=" + piece);
    command("TNote=" + Position(e.X) + "," + Position(e.Y) + "," + SafeFontName(e.FontName, close) + "," +
            Number(e.FontSize) + "," + flag(e.Bold) + "," + flag(e.Italic) + charset);
  }
  return out;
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
    hash_.Add(kept);
    hash_.Add(kCrLf);
    size_ += static_cast<int64_t>(kept.size()) + 2;
    if (file_) file_->WriteLine(kept);
  }
  CopyDigest Digest() const { return {size_, hash_.Value()}; }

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

// The command lines of `page`'s marks in `table`, joined by CR LF.
std::string MarksText(const AnnotationTable& table, int32_t page, char open, char close, double spacing,
                      int boxesCharset) {
  std::string text;
  for (int32_t i = 1; i <= table.LastSlot(); ++i) {
    const AnnotationEntry& e = table.Slot(i);
    if (!e.InUse() || e.Page != page) continue;
    const std::string commands = FormatAnnotationCommands(e, open, close, spacing, boxesCharset);
    if (!commands.empty()) text += (text.empty() ? "" : kCrLf) + commands;
  }
  return text;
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

bool WriteCopy(ReportSession& s, const std::string& currentReportFile, const AnnotationTable& table, CopyLines& out,
               std::string& error, CopyForm* form = nullptr) {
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

  // One line cleared of its read marks, the carried block moved past it.
  auto clearLine = [&](std::string& line, int32_t record, bool& inBlock, bool& dropped, bool inFooter) {
    // A line no page reads holds no mark read, and carries no block.
    if (!readsMarks(record)) return;
    // The passes look into the blocks of ordinary lines only.
    const ReportLineKind kind = ClassifyReportLine(TrimmedView(line));
    if (kind == ReportLineKind::Ordinary) {
      const bool endsPage = pageLastRecords.count(record) != 0;
      line = TrimBlanks(WithoutReadMarks(line, open, close, endsPage, inBlock, dropped, inFooter));
      // What is left of a line of text stays one: not a marker, a section
      // heading or a bracketed line.
      if (!line.empty() && ClassifyReportLine(line) != ReportLineKind::Ordinary) line = std::string{open, close} + line;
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
    while (body.Next(b)) {
      const SectionMarker marker = SectionMarkerOf(b.text);
      if (header > 0 && marker != SectionMarker::None) headerLeaves[header] = {inBlock, dropped}, header = 0;
      if (marker == SectionMarker::Header) {
        header = b.record;
        inBlock = dropped = false;
      } else if (header > 0) {
        clearLine(b.text, b.record, inBlock, dropped, false);
      }
      while (p <= pageCount && b.record > pageEnd(p)) ++p;
      if (p <= pageCount && b.record > entry(index.PageStartIndex, p) && b.data) pageOfFirstLine.emplace(b.record, p++);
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
  for (int32_t i = 1; i <= table.LastSlot(); ++i)
    if (table.Slot(i).InUse()) marked.insert(table.Slot(i).Page);
  const std::vector<bool> blocks = RecordsOfBlocks(s);
  const int32_t lastLine = s.Store.RecordCount() - 1;
  for (int32_t p : marked) {
    if (p < 1 || p > pageCount) continue;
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
    return MarksText(table, page, open, close, spacing, boxesCharset);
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
    if (freeLine < 0) closeBefore.insert(at);
    fallbackBefore[at].push_back(p);
    placed.insert(p);
  };
  auto writeLine = [&](const BodyLine& b) {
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
      for (const BodyLine& h : held) writeLine(h);
      held.clear();
    };
    while (body.Next(b)) {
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
  for (int32_t i = 1; i <= table.LastSlot(); ++i) {
    const AnnotationEntry& e = table.Slot(i);
    if (e.InUse() && e.Page >= 1 && !placed.count(e.Page)) rest.insert(e.Page);
  }
  if (!rest.empty()) {
    // Marks in a header or footer block would be read on every page.
    if (lastMarker != SectionMarker::Data) out.Write("[DATA]");
    for (int32_t p : rest) writeMarks(p, index.EndSpacing);
  }
  if (form) {
    form->Plain = plain;
    form->Open = open;
    form->Close = close;
  }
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
  if (!WriteCopy(s, currentReportFile, table, out, result.error, &result.form)) return result;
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
