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

// The place in `line` where a block carried into it from the lines before
// ends: the passes carry it to the first delimiter that closes it, taking
// in a block opened before that whole. npos while it stays open.
size_t CarriedBlockEnd(std::string_view line, char open, char close) {
  const size_t first = line.find_first_of(std::string{open, close});
  if (first == std::string_view::npos || line[first] == close) return first;
  return line.find(close, first + 1);
}

// Where the block left open at the end of `line` begins: npos when none.
size_t OpenBlockStart(std::string_view line, char open, char close) {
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

bool HoldsMarkWord(std::string_view line) {
  const std::string upper = Upper(std::string(line));
  for (const char* word : {"YNOTE", "TNOTE", "MARKER", "CHECK"})
    if (upper.find(word) != std::string::npos) return true;
  return false;
}

// `line` without its empty blocks: an open delimiter met outside a block
// right before a close delimiter. Inside a block an open delimiter is a
// character of a command, and goes nowhere.
std::string WithoutEmptyBlocks(std::string_view line, char open, char close) {
  std::string out;
  bool in = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (!in && c == open && i + 1 < line.size() && line[i + 1] == close) {
      ++i;
      continue;
    }
    if (!in && c == open) in = true;
    else if (c == close) in = false;
    out += c;
  }
  return out;
}

bool IsMarkerLine(std::string_view line) { return SectionMarkerOf(line) != SectionMarker::None; }

// `line` as the copy holds it, its saved marks cleared exactly where the
// passes read them. `inBlock` tells whether they carry a block into the
// line, and is left telling whether they carry one out of it; `dropped`,
// whether that block held a mark and went from the line before (what it
// takes of this line goes with it). A block left open on the line that
// ends a page is never read: the next page opens with its own. In a footer,
// which pages read after headers that leave no block open too, a mark the
// carried block takes in is left as an empty block: closing the block where
// it did, read as nothing by either.
std::string WithoutReadMarks(std::string_view line, char open, char close, bool endsPage, bool& inBlock,
                             bool& dropped, bool footer = false) {
  const bool carriedIn = inBlock;
  inBlock = BlockOpenAfter(line, open, close, carriedIn);
  std::string head;
  if (carriedIn) {
    // What the carried block takes in was read with it, not as marks.
    const size_t first = line.find_first_of(std::string{open, close});
    const size_t end = CarriedBlockEnd(line, open, close);
    if (end == std::string_view::npos) return std::string(dropped ? line.substr(0, first) : line);
    // The tail of a mark split over lines that the closing delimiter ends
    // is drawn as it stands: with the mark's first part gone it closes
    // nothing, and stays.
    head = dropped && line[first] == open ? line.substr(0, first) : line.substr(0, end + 1);
    if (!dropped && footer && line[first] == open &&
        BlockHoldsSavedMark(line.substr(first, end - first + 1), open, close))
      head = std::string(line.substr(0, first)) + open + close;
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
  const std::string rest = HoldsMarkWord(line) ? StripAnnotationCommands(line, open, close, &dropped) : std::string(line);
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

AnnotatedCopyResult WriteAnnotatedCopy(ReportSession& s, const std::string& currentReportFile,
                                       const AnnotationTable& table) {
  AnnotatedCopyResult result;
  result.path = currentReportFile + kAnnotatedCopySuffix;
  const LayoutState& layout = s.Interp.Layout;
  const char open = layout.OpenDelimiter, close = layout.CloseDelimiter;
  const int boxesCharset = s.Interp.Language ? s.Interp.Language->ActiveCharset : 0;

  // The settings block as the loader copied it, up to the first marker line,
  // where the line store begins.
  std::vector<std::string> settings;
  {
    const std::string settingsCopy = currentReportFile + kSettingsCopySuffix;
    LineReader reader(settingsCopy);
    if (!reader.IsOpen()) {
      result.error = settingsCopy + ": cannot be read.";
      return result;
    }
    std::string line;
    while (reader.Next(line) && !IsMarkerLine(line)) settings.push_back(line);
    if (reader.Failed()) {
      result.error = settingsCopy + ": read error.";
      return result;
    }
  }
  if (!s.Store.IsOpen()) {
    result.error = "No report is loaded.";
    return result;
  }

  // The body: each line with its first record and the section it stands
  // in, as the report holds it: a trailing page break pagination took from
  // the store stays.
  struct BodyLine {
    int32_t record;
    std::string text;  // as the passes read it, cleared of marks below
    bool data;         // a non-empty line of a [DATA] part
  };
  std::vector<BodyLine> body;
  {
    SectionMarker section = SectionMarker::None;
    int32_t r = 1;
    std::string line;
    // The store ends in an END_OF_FILE of its own; one of the report's
    // stays with the lines after it.
    const int32_t last = s.Store.RecordCount() - 1;
    while (r <= last) {
      const int32_t at = r;
      s.Store.ReadLine(r, line);
      if (at == s.Pages.PageBreakRemoved.Record) line = s.Pages.PageBreakRemoved.Line;
      const SectionMarker marker = SectionMarkerOf(line);
      if (marker != SectionMarker::None) section = marker;
      body.push_back({at, line, marker == SectionMarker::None && section == SectionMarker::Data && !line.empty()});
      ++r;
    }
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

  // Each line as the copy holds it, its marks cleared where the passes read
  // them. The block they carry from line to line, as pagination measures a
  // page: none where a header begins; into a footer, what its header left,
  // while the lines of data around a footer among them, which the page walk
  // passes over, carry theirs past it; into the first line of data a page
  // walks, what pagination found there.
  // The records of page p's own lines: after `start`, up to `end`.
  auto pageEnd = [&](int32_t p) {
    const int32_t start = entry(index.PageStartIndex, p);
    const int32_t end = entry(index.PageEndRecord, p);
    return end > start ? end : p < pageCount ? entry(index.PageStartIndex, p + 1) : INT32_MAX;
  };
  std::map<size_t, int32_t> pageOfFirstLine;
  std::set<int32_t> pageLastRecords;  // after which another page begins
  for (int32_t p = 2; p <= pageCount; ++p) pageLastRecords.insert(entry(index.PageStartIndex, p));
  for (int32_t p = 1; p <= pageCount; ++p) {
    const int32_t start = entry(index.PageStartIndex, p), end = pageEnd(p);
    for (size_t i = 0; i < body.size() && body[i].record <= end; ++i)
      if (body[i].record > start && body[i].data) {
        pageOfFirstLine.emplace(i, p);
        break;
      }
  }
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
  // The block each header leaves open, by its marker's record (none for
  // no header). A footer is read after the header of its pages, which may
  // stand after it: where all its pages' headers leave the same, the footer
  // is cleared with that.
  std::map<int32_t, std::pair<bool, bool>> headerLeaves{{0, {false, false}}};
  for (size_t i = 0; i < body.size(); ++i) {
    if (SectionMarkerOf(body[i].text) != SectionMarker::Header) continue;
    bool inBlock = false, dropped = false;
    for (size_t j = i + 1; j < body.size() && SectionMarkerOf(body[j].text) == SectionMarker::None; ++j) {
      std::string line = body[j].text;
      clearLine(line, body[j].record, inBlock, dropped, false);
    }
    headerLeaves[body[i].record] = {inBlock, dropped};
  }
  std::map<int32_t, std::optional<std::pair<bool, bool>>> footerCarries;  // by marker record
  for (int32_t p = 1; p <= pageCount; ++p) {
    const int32_t first = entry(index.PageStartIndex, p) + 1;
    if (first > s.Store.RecordCount()) continue;
    const WorkRecord r = s.Store.Record(first);
    const auto leaves = headerLeaves.find(r.HeaderStart);
    if (r.FooterStart <= 0) continue;
    const auto state = leaves != headerLeaves.end() ? std::optional(leaves->second) : std::nullopt;
    if (auto [at, added] = footerCarries.emplace(r.FooterStart, state); !added && at->second != state)
      at->second.reset();
  }
  {
    bool inBlock = false, dropped = false;
    bool headerInBlock = false, headerDropped = false, inHeader = false;
    bool dataInBlock = false, dataDropped = false, inFooter = false;
    for (size_t i = 0; i < body.size(); ++i) {
      std::string& line = body[i].text;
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
        if (auto carries = footerCarries.find(body[i].record); carries != footerCarries.end() && carries->second)
          std::tie(inBlock, dropped) = *carries->second;
        inFooter = true;
      }
      if (auto page = pageOfFirstLine.find(i); page != pageOfFirstLine.end()) {
        // The block a header or footer leaves open: one with a mark went there.
        inBlock = entry(index.PageOpensInBlock, page->second) != 0;
        dropped = entry(index.PageOpensInBlock, page->second) == 2;
      }
      clearLine(line, body[i].record, inBlock, dropped, inFooter);
      // The copy holds the includes' lines: an include line among them was
      // text there and stays text. Lines are read back trimmed.
      line = TrimBlanks(AsIncludedText(line, open));
      body[i].data = body[i].data && !line.empty();
    }
  }

  // Where each page's marks go: on lines of their own where the passes
  // read them on that page, no block open and the spacing known.
  std::map<int32_t, size_t> lineOfRecord;
  for (size_t i = 0; i < body.size(); ++i) lineOfRecord.emplace(body[i].record, i);
  std::map<size_t, std::vector<std::pair<int32_t, double>>> pagesBefore;  // line index -> pages, spacing
  std::set<int32_t> marked;  // pages with marks
  std::map<int32_t, bool> placed;
  for (int32_t i = 1; i <= table.LastSlot(); ++i)
    if (table.Slot(i).InUse()) marked.insert(table.Slot(i).Page);
  const std::vector<bool> blocks = RecordsOfBlocks(s);
  for (int32_t p : marked) {
    if (p < 1 || p > pageCount) continue;
    const MarkLinePlace place = MarkLinePlaceOf(s, p, blocks);
    const auto at = lineOfRecord.find(place.Record);
    // Before the store's own end: after the report's last line.
    const bool atEnd = place.Record > 0 && place.Record >= s.Store.RecordCount();
    if (place.Record > 0 && (at != lineOfRecord.end() || atEnd)) {
      pagesBefore[atEnd ? body.size() : at->second].emplace_back(p, place.Spacing);
      placed[p] = true;
    }
  }
  // A page with no such place, a block open over all its lines: its marks
  // go where that block is closed before them and opened again after them,
  // or after the line that closes it; the check of the copy tells whether
  // they are read back there.
  std::map<int32_t, std::vector<int32_t>> fallbackBefore;  // line index -> pages
  std::map<int32_t, std::vector<int32_t>> pagesAfter;      // on the line's end
  std::set<int32_t> closeBefore;                           // line indexes
  for (int32_t p = 1; p <= pageCount; ++p) {
    if (placed.count(p) || !marked.count(p)) continue;
    const int32_t start = entry(index.PageStartIndex, p), end = pageEnd(p);
    bool carried = entry(index.PageOpensInBlock, p) == 1;
    int32_t first = -1, freeLine = -1, freeData = -1, closing = -1;
    for (size_t i = 0; i < body.size() && freeData < 0; ++i) {
      if (body[i].record <= start) continue;
      if (body[i].record > end) break;
      const int32_t at = static_cast<int32_t>(i);
      if (first < 0) first = at;
      if (!carried && freeLine < 0) freeLine = at;
      if (!body[i].data) continue;
      if (!carried) freeData = at;
      carried = BlockOpenAfter(body[i].text, open, close, carried);
      if (!carried && closing < 0 && freeLine < 0) closing = at;
    }
    if (first < 0) continue;
    // The carried block closes on the page's last line: its commands run
    // there, after that line's text, so the marks follow it on that line
    // rather than close the block early.
    if (freeLine < 0 && closing >= 0 && marked.count(p)) {
      pagesAfter[closing].push_back(p);
      placed[p] = true;
      continue;
    }
    const int32_t at = freeData >= 0 ? freeData : freeLine >= 0 ? freeLine : first;
    if (freeLine < 0 && marked.count(p)) closeBefore.insert(at);
    fallbackBefore[at].push_back(p);
    placed[p] = true;
  }

  // The copy takes the form a pack keeps of it, each line trimmed and no
  // line blank: the copy the check reads back is the report that replaces
  // the user's, packed or not.
  std::string out;
  auto write = [&](std::string_view line) {
    const std::string kept = TrimBlanks(std::string(line));
    if (kept.empty()) return;
    out += kept;
    out += kCrLf;
  };
  // A marker's band top is its centre less half the spacing the reader will
  // add back where it meets the command, whatever the lines around set.
  auto marksOf = [&](int32_t page, double spacing) {
    std::string text;
    for (int32_t i = 1; i <= table.LastSlot(); ++i) {
      const AnnotationEntry& e = table.Slot(i);
      if (!e.InUse() || e.Page != page) continue;
      const std::string commands = FormatAnnotationCommands(e, open, close, spacing, boxesCharset);
      if (!commands.empty()) text += (text.empty() ? "" : kCrLf) + commands;
    }
    return text;
  };
  auto writeMarks = [&](int32_t page, double spacing) {
    const std::string text = marksOf(page, spacing);
    if (!text.empty()) write(text);
  };
  auto marksOnOneLine = [&](int32_t page) {
    std::string text = marksOf(page, entry(index.PageMarkSpacing, page));
    for (size_t at = text.find(kCrLf); at != std::string::npos; at = text.find(kCrLf, at))
      text.erase(at, std::string_view(kCrLf).size());
    return text;
  };


  // Column variables first, with the values the table holds now: those the
  // loader read from the lines before the first marker, which come first
  // in the table. One on a line after the marker stays where it stands,
  // which may be a line of the page.
  int fromSettings = 0;
  for (const std::string& line : settings) {
    const std::string trimmed = TrimBlanks(line);
    fromSettings += !trimmed.empty() && (trimmed[0] == '$' || trimmed[0] == '@');
  }
  for (int i = 1; i <= std::min(fromSettings, kMaxReportVariables); ++i) {
    const ReportVariable& v = s.Interp.Variables.Slots[static_cast<size_t>(i)];
    if (!v.Name.empty() && v.Name[0] == '$') write(TrimBlanks(v.Name) + "=" + TrimBlanks(v.Value));
  }
  std::vector<std::string> kept;
  for (const std::string& line : settings) {
    const std::string trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed[0] != '$') kept.push_back(AsIncludedText(line, open));
  }
  for (const std::string& line : kept) write(line);
  for (size_t i = 0; i < body.size(); ++i) {
    const bool closed = closeBefore.count(static_cast<int32_t>(i)) != 0;
    if (closed) write(std::string{open, ';', close});
    if (auto pages = pagesBefore.find(i); pages != pagesBefore.end())
      for (const auto& [p, spacing] : pages->second) writeMarks(p, spacing);
    if (auto pages = fallbackBefore.find(static_cast<int32_t>(i)); pages != fallbackBefore.end())
      for (int32_t p : pages->second) writeMarks(p, entry(index.PageMarkSpacing, p));
    const std::string& line = body[i].text;
    // The page's lines were read inside the block: opened again after the
    // marks, it takes them in as before, and none is read as a mark.
    if (closed && SectionMarkerOf(line) != SectionMarker::Header) write(std::string{open});
    if (line.empty()) continue;
    if (auto after = pagesAfter.find(static_cast<int32_t>(i)); after != pagesAfter.end()) {
      std::string withMarks = line;
      for (int32_t p : after->second) withMarks += marksOnOneLine(p);
      write(withMarks);
    } else {
      write(line);
    }
  }
  if (auto pages = pagesBefore.find(body.size()); pages != pagesBefore.end())
    for (const auto& [p, spacing] : pages->second) writeMarks(p, spacing);
  // Marks of pages whose data pagination never reached: at the end, where
  // the copy's last page takes them.
  std::vector<int32_t> rest;
  for (int32_t i = 1; i <= table.LastSlot(); ++i) {
    const AnnotationEntry& e = table.Slot(i);
    if (e.InUse() && e.Page >= 1 && !placed.count(e.Page)) rest.push_back(e.Page);
  }
  std::sort(rest.begin(), rest.end());
  rest.erase(std::unique(rest.begin(), rest.end()), rest.end());
  if (!rest.empty()) {
    // Marks in a header or footer block would be read on every page.
    SectionMarker last = SectionMarker::None;
    for (const BodyLine& b : body)
      if (SectionMarkerOf(b.text) != SectionMarker::None) last = SectionMarkerOf(b.text);
    if (last != SectionMarker::Data) write("[DATA]");
    for (int32_t p : rest) writeMarks(p, index.EndSpacing);
  }

  if (!WriteFileAtomically(result.path, out, &result.error)) {
    if (result.error.empty()) result.error = result.path + ": cannot be written.";
    return result;
  }
  NoteProcessFile(result.path);
  result.ok = true;
  return result;
}

}  // namespace kex
