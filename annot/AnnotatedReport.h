#pragma once
// Marks written into a copy of the report as commands, each in a block on a
// line of its own at the start of its page's data, where the pagination of
// the copy reads them back onto the same page.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "annot/AnnotationTable.h"
#include "annot/NoteTextForm.h"
#include "document/WorkFileUse.h"

namespace kex {

class ReportSession;

// Font names are written at most this long.
constexpr size_t kMaxWrittenFontName = 200;

// A note's font name as written: at most that long, without the letters
// that would end its field, its command or its block (`close`).
std::string SafeFontName(std::string_view name, char close);

// The command lines of one mark, joined by CR LF, without a line end after
// the last; "" for a free slot, an unknown kind or a mark the delimiters
// leave no spelling for (AnnotationCommandsOf). A marker's band top is
// its Y less half of `lineSpacing`. A note names the character set of its
// text after its font's fields unless both it and `boxesCharset` (the set
// a note that names none is read in) are the Western set.
std::string FormatAnnotationCommands(const AnnotationEntry& entry, char open, char close,
                                     double lineSpacing, int boxesCharset = 0);
// A place or size no spelling carries goes this many twips away at most,
// within half a screen dot.
constexpr int32_t kTwipsWithinDot = 7;

// The same, spelled so that no field holds a byte that would cut its block
// under `close` (a case, a sign, tenths, hexadecimal, an escape of the
// note's text); none when some field has no such spelling. A place or size
// that has none goes as the nearest within kTwipsWithinDot that has one:
// `asRead` (when given) receives the entry as the copy's reader takes it
// back. A text note's plain pieces are at most `longestPiece` bytes.
std::optional<std::string> AnnotationCommandsOf(const AnnotationEntry& entry, char open, char close,
                                                double lineSpacing, int boxesCharset = 0,
                                                size_t longestPiece = kMaxNotePieceLength,
                                                AnnotationEntry* asRead = nullptr);

// A note's text as typed (Unicode) in bytes of a character set a report
// can name: `charset` when it holds every letter, else the first set that
// does; in either, bytes that keep the note's commands whole between the
// delimiters. Nothing when no such set holds all the letters together.
struct NoteBytes {
  std::string Text;
  int32_t Charset = 0;
};
std::optional<NoteBytes> NoteTextBytes(std::u32string_view typed, int32_t charset, char open, char close);

// `line` without the mark commands of its blocks. A block that holds none is
// kept byte for byte; a line left with nothing but one empty block becomes
// empty. A block left open at the end of the line, which the passes read on
// into the next line, goes whole when it holds a mark, and `leftOpen` (when
// given) is set: what closes it on a later line goes with it. Another block
// left open stays.
std::string StripAnnotationCommands(std::string_view line, char open, char close, bool* leftOpen = nullptr);

// What a copy holds, told by its length and a hash of its bytes.
struct CopyDigest {
  int64_t Size = 0;
  uint64_t Hash = 0;
  bool operator==(const CopyDigest&) const = default;
};

// What a copy's save needs to know to tell, without writing the copy again,
// that the copy read back saves to itself byte for byte.
struct CopyForm {
  // Every line but the marks' is one the save keeps as it stands, whatever
  // block the lines before it leave open, and each page's marks went on
  // lines of their own before the line their place names.
  bool Plain = false;
  char Open = 0, Close = 0;
  CopyDigest Settings;                        // of the lines before the body
  std::map<int32_t, std::string> PageMarks;  // each page's mark lines, joined by CR LF
};

struct AnnotatedCopyResult {
  bool ok = false;
  std::string path;   // the copy, `currentReportFile` + "wm2"
  std::string error;  // why it was not written, or why the check refused it
  // Written, but read back it does not show what the report shows: it may
  // replace no file of the report's.
  bool refused = false;
  // Refused: whether the copy at `path` may be kept beside the report. It
  // shows every page as the window does, and every mark but those
  // `leftOut` names ("the check mark on page 2"), which it has no place for.
  // Passed (`ok`): the marks the report's delimiters leave no way to write,
  // which the copy goes without.
  bool keepable = false;
  std::vector<std::string> leftOut;
  CopyDigest digest;  // of the copy written
  CopyForm form;      // of the copy written
  // The slots of the marks the copy was written without: the report's
  // delimiters leave no way to write them where they are read on their
  // page.
  std::vector<int32_t> unwritten;
  // The marks whose place or size no spelling carries, written within
  // half a screen dot of it: by slot, as the copy's reader takes them.
  std::map<int32_t, AnnotationEntry> moved;
  // Stopped by the user: no copy was kept, and nothing was replaced.
  bool cancelled = false;
};

// Whether the user asked the work `session` does to stop.
bool WorkStopped(const ReportSession& session);

// Writes the report shown in `session` (its settings copy `currentReportFile`
// + "$" and its line store) with the marks of `table` into
// `currentReportFile` + "wm2", through a temporary file: a failure leaves the
// copy written before as it was. The page of every mark is the page
// pagination gave it.
AnnotatedCopyResult WriteAnnotatedCopy(ReportSession& session, const std::string& currentReportFile,
                                       const AnnotationTable& table);

// What WriteAnnotatedCopy would write, without writing it; nothing when the
// copy cannot be made.
std::optional<CopyDigest> AnnotatedCopyDigest(ReportSession& session, const std::string& currentReportFile,
                                              const AnnotationTable& table);

// Whether the copy `written`, read back into `s` with the marks `table`,
// holds its marks where its own save would write them, each page's as
// that save formats them: then, with the same settings (SettingsDigest),
// that save writes it byte for byte.
bool MarksStandWhereTheirSaveWritesThem(ReportSession& s, const AnnotationTable& table, const CopyForm& written);

// The command lines of `page`'s marks in `table`, joined by CR LF, as a
// copy holds them where `spacing` is in force.
std::string PageMarksText(const AnnotationTable& table, int32_t page, char open, char close, double spacing,
                          int boxesCharset);

// Whether a mark command's word stands anywhere in `line`, in any case:
// only such a line may hold a mark.
bool NamesAMark(std::string_view line);

// What a copy of the report shown in `s` holds before its body: its
// settings, as WriteAnnotatedCopy writes them now.
std::optional<CopyDigest> SettingsDigest(ReportSession& s, const std::string& currentReportFile);

}  // namespace kex
