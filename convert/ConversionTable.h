#pragma once
// Character conversion tables (.cnv): pairs of byte sequences; applying a
// table replaces every occurrence of each pair's find sequence by its
// replacement, pair after pair, over a whole file.
#include <string>
#include <vector>

#include "interp/InterpreterContext.h"

namespace kex {

class Downloader;
struct ConversionContext;
struct Folders;

constexpr int kMaxConversionPairs = 255;
constexpr int kMaxCodesPerSide = 200;
// Language entry telling that a table cannot be loaded.
constexpr int kTextTableNotLoaded = 271;

struct ConversionPair {
  std::string Find;     // never empty
  std::string Replace;  // may be empty
};

struct ConversionTable {
  std::vector<ConversionPair> Pairs;  // in file order, at most kMaxConversionPairs
};

// Fills `table` afresh from the .cnv file. False with `why` set on the first
// fault (file missing or empty, a code that is no number from 0 to 255, a
// side of more than 200 codes, a 256th pair); the pairs read before it stay.
bool LoadConversionTable(const std::string& path, ConversionTable& table, std::string& why);

// The pairs applied to a stream of bytes given in pieces of any size: the
// result is the same as applying each pair in turn to the whole text, every
// occurrence converted once, wherever the pieces are cut.
class TableConverter {
 public:
  explicit TableConverter(const ConversionTable& table);
  // Converts `piece` and appends what is final to `out`; bytes that may
  // still begin a find sequence wait for the next piece.
  void Feed(std::string_view piece, std::string& out);
  // The end of the stream: appends everything still held back.
  void Finish(std::string& out);

 private:
  struct Stage {
    const ConversionPair* pair;
    std::string carry;
  };
  std::vector<Stage> stages_;
  std::string a_, b_;
};

// Loads the table at `tablePath` and rewrites `file` in place with it,
// through a temporary file renamed over it. A table that cannot be loaded
// is reported in the report error box (entry 271) and the file is still
// rewritten with the pairs that loaded, possibly none. The file names its
// table no more: the CONVERSION lines of its settings block become comments.
// False with `error` set only when the file itself cannot be converted; it
// is then unchanged. With `tableNote` given, the table's fault is put there
// instead of the box, for a caller that tells it its own way. `shownTable`,
// when given, names the table in what is said (the address it was fetched
// from, not its copy); `written`, the table as the report names it, for
// what is said of a missing one (SaidMissing).
bool ApplyConversionTable(const std::string& file, const std::string& tablePath,
                          const ReportErrorBoxes& errors, std::string& error, std::string* tableNote = nullptr,
                          const std::string& shownTable = {}, const std::string& written = {});

// The local table file a reference names: an existing file as named; a
// path as named, there or not; a bare name is a table of the data folder
// (DataFolderTable); a web address is downloaded afresh into the work folder's cache. A download that
// fails gives the empty path and `why`, so the load that follows reports it.
std::string ResolveConversionTable(std::string reference, const Folders& folders,
                                   Downloader& downloader, std::string* why = nullptr);

// Copies `source` into a new time-named file of the work folder named with
// `extension`, converted with the table at `tablePath` (`fetchError`: why a
// web table could not be fetched, "" when it was). Table faults are
// reported as ApplyConversionTable reports them; false with `error` set when
// the copy cannot be made. The copy's path goes to `copy`.
bool ConvertIntoWorkCopy(const std::string& source, const std::string& extension,
                         const std::string& tablePath, const std::string& fetchError,
                         ConversionContext& ctx, std::string& copy, std::string& error,
                         const std::string& shownTable = {});

// How what is said names a table: the address a fetched one came from
// (without its password), else "" for the file itself.
std::string ShownTableName(std::string reference);

// The same with the table `reference` names, found as ResolveConversionTable
// finds it.
bool ConvertIntoWorkCopyBy(const std::string& source, const std::string& extension,
                           const std::string& reference, ConversionContext& ctx, std::string& copy,
                           std::string& error);

}  // namespace kex
