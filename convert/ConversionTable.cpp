#include "convert/ConversionTable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "common/Fields.h"
#include "common/Folders.h"
#include "common/LanguageTable.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "convert/ConversionContext.h"
#include "convert/WorkFiles.h"
#include "document/DownloadCache.h"
#include "interp/ReportErrors.h"
#include "platform/Clock.h"
#include "platform/FileLookup.h"
#include "platform/InputFile.h"
#include "platform/ProcessFiles.h"
#include "platform/net/Downloader.h"

namespace kex {

namespace {

constexpr size_t kPieceBytes = 1 << 16;

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// One side of a pair: codes 0..255 separated by ","; no text at all stands
// for the byte 0.
bool ParseSide(std::string_view side, std::string& bytes, std::string& why) {
  bytes.clear();
  if (side.empty()) {
    bytes.push_back('\0');
    return true;
  }
  size_t start = 0;
  while (true) {
    size_t comma = side.find(',', start);
    std::string code = TrimBlanks(side.substr(start, comma == std::string_view::npos ? comma : comma - start));
    auto value = AllDigits(code) ? WholeNumberFromText(code) : std::nullopt;
    if (!value || *value > 255) {
      why = "\"" + ShownBytes(code) + "\" is no character code from 0 to 255";
      return false;
    }
    if (static_cast<int>(bytes.size()) == kMaxCodesPerSide) {
      why = "a side holds more than " + std::to_string(kMaxCodesPerSide) + " codes";
      return false;
    }
    bytes.push_back(static_cast<char>(static_cast<unsigned char>(*value)));
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

// Appends `text` to `out` up to its last match of `find`, every match
// replaced; gives the position after that match (0 when there is none).
size_t ReplaceMatches(const std::string& text, const std::string& find, const std::string& replace,
                      std::string& out) {
  size_t pos = 0;
  while (true) {
    const size_t hit = text.find(find, pos);
    if (hit == std::string::npos) return pos;
    out.append(text, pos, hit - pos);
    out += replace;
    pos = hit + find.size();
  }
}

}  // namespace

bool LoadConversionTable(const std::string& path, ConversionTable& table, std::string& why) {
  table.Pairs.clear();
  LineReader reader(path);
  // The reader's cause, in the words every reader of the system uses; the
  // file is named by the caller.
  auto cause = [&](const char* fallback) {
    std::string said = reader.Error();
    if (said.starts_with(path + ": ")) said.erase(0, path.size() + 2);
    return said.empty() ? std::string(fallback) : said;
  };
  if (!reader.IsOpen()) {
    why = cause("the table file cannot be opened");
    return false;
  }
  if (reader.Size() == 0) {
    why = "the table file is empty";
    return false;
  }
  std::string raw;
  int line = 0;
  while (reader.Next(raw)) {
    ++line;
    std::string text = TrimBlanks(raw);
    if (!text.empty() && text[0] == '#') continue;
    if (static_cast<int>(table.Pairs.size()) == kMaxConversionPairs) {
      why = "more than " + std::to_string(kMaxConversionPairs) + " pairs";
      return false;
    }
    size_t eq = text.find('=');
    std::string_view whole(text);
    std::string_view findSide = whole.substr(0, eq);
    std::string_view replaceSide;
    if (eq != std::string::npos) {
      size_t second = text.find('=', eq + 1);
      replaceSide = whole.substr(eq + 1, second == std::string::npos ? second : second - eq - 1);
    }
    ConversionPair pair;
    std::string sideWhy;
    if (!ParseSide(findSide, pair.Find, sideWhy) || !ParseSide(replaceSide, pair.Replace, sideWhy)) {
      why = "line " + std::to_string(line) + ": " + sideWhy;
      return false;
    }
    table.Pairs.push_back(std::move(pair));
  }
  if (reader.Failed()) {
    why = cause("the table file cannot be read");
    return false;
  }
  return true;
}

TableConverter::TableConverter(const ConversionTable& table) {
  for (const auto& pair : table.Pairs) stages_.push_back({&pair, {}});
}

void TableConverter::Feed(std::string_view piece, std::string& out) {
  // Each pair works on the output of the pairs before it. A stage keeps back
  // the bytes at its end that may begin its find sequence, and nothing it
  // has written is ever searched by it again.
  a_.assign(piece);
  for (Stage& stage : stages_) {
    const std::string& find = stage.pair->Find;
    std::string& text = stage.carry;
    text += a_;
    b_.clear();
    const size_t pos = ReplaceMatches(text, find, stage.pair->Replace, b_);
    size_t keep = find.size() - 1;
    size_t safe = text.size() > keep ? text.size() - keep : 0;
    if (safe < pos) safe = pos;
    b_.append(text, pos, safe - pos);
    text.erase(0, safe);
    a_.swap(b_);
  }
  out += a_;
}

void TableConverter::Finish(std::string& out) {
  // At the end each stage converts all it still holds, followed by what the
  // stages before it gave up at their end.
  a_.clear();
  for (Stage& stage : stages_) {
    std::string text = std::move(stage.carry);
    stage.carry.clear();
    text += a_;
    b_.clear();
    const size_t pos = ReplaceMatches(text, stage.pair->Find, stage.pair->Replace, b_);
    b_.append(text, pos, std::string::npos);
    a_.swap(b_);
  }
  out += a_;
}

namespace {

// Reads `source` through `table` and hands the converted bytes to `put`
// (false when they cannot be written); `ready` is asked once the source is
// open. False with `error` set when the source cannot be read or `ready`
// fails; a failing `put` leaves `error` to its caller.
template <class Ready, class Put>
bool ConvertThrough(const std::string& source, const ConversionTable& table, std::string& error, Ready ready,
                    Put put) {
  // A regular file only: a FIFO or device would hold the read for ever.
  std::string why;
  const int in = OpenInputFileAnyCase(source, nullptr, &why);
  if (in < 0) {
    error = why.empty() ? source + ": cannot be read." : why;
    return false;
  }
  if (!ready()) {
    ::close(in);
    return false;
  }
  // A small file, as most listings are, takes a buffer of its size: under a
  // large one the allocation costs more than the conversion.
  size_t piece = kPieceBytes;
  struct stat st;
  if (::fstat(in, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<uint64_t>(st.st_size) < kPieceBytes)
    piece = static_cast<size_t>(st.st_size) + 1;
  TableConverter converter(table);
  std::string buffer(piece, '\0'), converted;
  bool readOk = true, written = true;
  while (written) {
    const ssize_t n = ::read(in, buffer.data(), piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      readOk = n == 0;
      break;
    }
    converted.clear();
    converter.Feed(std::string_view(buffer.data(), static_cast<size_t>(n)), converted);
    written = put(std::string_view(converted));
  }
  ::close(in);
  if (!written) return false;
  if (!readOk) {
    error = source + ": read error.";
    return false;
  }
  converted.clear();
  converter.Finish(converted);
  return put(std::string_view(converted));
}

}  // namespace

namespace {
// Loads the table, telling the user when it cannot be loaded completely.
void LoadOrReport(const std::string& tablePath, const std::string& shownTable, const std::string& fetchError,
                  ConversionTable& table, const ReportErrorBoxes& errors, std::string* note = nullptr,
                  const std::string& written = {}) {
  std::string why = fetchError;
  if (!why.empty() || !LoadConversionTable(tablePath, table, why)) {
    why = SaidMissing(why, written);
    const std::string& shown = shownTable.empty() ? tablePath : shownTable;
    std::string name = tablePath.empty() ? std::string() : shown + ": ";
    std::string text = EntryWithName(errors.Language(kTextTableNotLoaded), name + why + ".");
    if (note) *note = std::move(text);
    else ShowReportError(errors, text);
  }
}

// Whoever opens a converted copy would apply its table again: as the copy
// is written, the CONVERSION lines of its settings block (up to the first
// "[HEADER]", as far as any reader looks for one) become comments.
class SpentConversionLines {
 public:
  void Feed(std::string_view bytes, std::string& out) {
    while (!bytes.empty() && !passed_) {
      const size_t end = bytes.find_first_of("\r\n");
      line_.append(bytes.substr(0, end));
      if (end == std::string_view::npos) return;
      EndLine(out);
      out += bytes[end];
      bytes.remove_prefix(end + 1);
    }
    out.append(bytes);
  }
  void Finish(std::string& out) {
    if (!passed_) EndLine(out);
  }
  // Past the settings block: the rest goes through as it is.
  bool Passed() const { return passed_; }

 private:
  void EndLine(std::string& out) {
    if (MatchSettingLine(line_, "CONVERSION")) out += '#';
    passed_ = Upper(TrimBlanks(line_)) == "[HEADER]";
    out += line_;
    line_.clear();
  }
  bool passed_ = false;
  std::string line_;  // the settings line read so far
};

}  // namespace

bool ApplyConversionTable(const std::string& file, const std::string& tablePath,
                          const ReportErrorBoxes& errors, std::string& error, std::string* tableNote,
                          const std::string& shownTable, const std::string& written) {
  ConversionTable table;
  LoadOrReport(tablePath, shownTable, {}, table, errors, tableNote, written);
  const std::string path = FindFileAnyCase(file);
  std::optional<AtomicLineWriter> out;
  auto ready = [&] {
    out.emplace(path);
    if (out->IsOpen()) return true;
    error = out->Error();
    return false;
  };
  SpentConversionLines settings;
  std::string kept;
  auto put = [&](std::string_view bytes) {
    if (settings.Passed()) {
      out->Bytes(bytes);
      return true;
    }
    kept.clear();
    settings.Feed(bytes, kept);
    out->Bytes(kept);
    return true;
  };
  if (!ConvertThrough(path, table, error, ready, put)) return false;
  kept.clear();
  settings.Finish(kept);
  out->Bytes(kept);
  return out->Commit(error);
}

bool ConvertIntoWorkCopy(const std::string& source, const std::string& extension,
                         const std::string& tablePath, const std::string& fetchError,
                         ConversionContext& ctx, std::string& copy, std::string& error,
                         const std::string& shownTable) {
  const int fd = OpenTimedWorkFile(ctx.Dirs.WorkFolder, "", extension, ctx.Time.Now(), copy);
  if (fd < 0) {
    error = ctx.Dirs.WorkFolder + ": the work folder cannot be written.";
    return false;
  }
  ConversionTable table;
  std::string note;
  LoadOrReport(tablePath, shownTable, fetchError, table, ctx.ErrorBoxes(), ctx.TellTableFault ? &note : nullptr);
  if (!note.empty()) ctx.TellTableFault(note);
  // The copy is a new file of this process alone, made empty and unlinked
  // on failure: it is written where it stands, with no replacement.
  WorkFileWriter out(fd, copy);
  auto put = [&](std::string_view bytes) {
    if (out.Write(bytes)) return true;
    error = out.Error();
    return false;
  };
  if (ConvertThrough(source, table, error, [] { return true; }, put)) {
    if (out.Finish()) return true;
    error = out.Error();
  }
  ::unlink(copy.c_str());
  return false;
}

bool ConvertIntoWorkCopyBy(const std::string& source, const std::string& extension,
                           const std::string& reference, ConversionContext& ctx, std::string& copy,
                           std::string& error) {
  std::string fetchError;
  const std::string table = ResolveConversionTable(reference, ctx.Dirs, ctx.Net, &fetchError);
  return ConvertIntoWorkCopy(source, extension, table, fetchError, ctx, copy, error, ShownTableName(reference));
}

std::string ShownTableName(std::string reference) {
  if (ClassifyNameInReport(reference) == kLocalAddress) return {};
  return RedactAddress(reference);
}

std::string ResolveConversionTable(std::string reference, const Folders& folders,
                                   Downloader& downloader, std::string* why) {
  if (ClassifyNameInReport(reference) == kLocalAddress) {
    std::string local = ToLocalSeparators(reference);
    if (std::string found = ExistingFileAnyCase(local); !found.empty()) return found;
    // A path is the table it names, there or not: the load says why it
    // cannot be read. Only a bare name is a table of the data folder.
    if (!IsBareFileName(local)) return local;
    return DataFolderTable(folders.DataFolder, local);
  }
  CacheFetch fetch;
  if (FetchIntoCache(downloader, WorkSubfolder(folders, "Cache"), reference, true, fetch)) return fetch.path;
  if (why) *why = fetch.download.error.empty() ? RedactAddress(reference) + " cannot be fetched" : fetch.download.error;
  return {};
}

}  // namespace kex
