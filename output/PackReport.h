#pragma once
// Packing a report with the pictures and sounds its command blocks name
// (PIC= and SND=), so it opens on another machine: every reference is
// rewritten to the name the file is stored under in the pack.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/OutputContext.h"
#include "platform/Clock.h"
#include "platform/FileReplacement.h"

namespace kex {

// Distinct references one pack holds at most; further ones are rewritten
// but their files are not stored.
constexpr size_t kMaxPackResources = 2500;
// A referenced file larger than this is not stored.
constexpr int64_t kMaxPackResourceBytes = int64_t(64) << 20;
constexpr const char* kWebDestinationText = ": a web address cannot be written to";
constexpr const char* kPackErrorTitle = "Error";

struct PackReference {
  std::string SourceText;  // as written in the report, without its ending character
  std::string Flattened;   // "\", ":" and "/" made "_", trimmed
  bool Sound = false;      // SND=; else a picture (PIC=)
};

// The line with every PIC= and SND= reference inside a command block
// rewritten: the keyword upper-cased, "$" in front unless there is one, and
// "\", ":" and "/" made "_". The references met are appended to `found`.
std::string RewritePackLine(const std::string& line, char openDelimiter, char closeDelimiter,
                            std::vector<PackReference>& found);

// True when `bytes` begin as a sound file of a kind a report plays (wave,
// MIDI, MP3, Ogg, FLAC, AIFF, AU, Windows Media). Pictures are judged by
// decoding them.
bool LooksLikeSound(std::string_view bytes);

struct PackOptions {
  std::string WorkFolder;   // the rewritten report is written here
  std::string CacheFolder;  // copies of web resources
  std::string LastFolder;   // relative names are also looked for here
  char OpenDelimiter = '{';
  char CloseDelimiter = '}';
  std::string ShiftKey;  // of the container headers
  LocalDateTime Now;     // names the rewritten report
  // When not empty, only files inside these folders are stored: a report
  // from the web may carry only what was downloaded for it.
  std::vector<std::string> ConfineTo;
  // The files the pack is made from, which it may not replace.
  SourceFiles Sources;
  // The file the destination must still be: a pack over the report shown
  // leaves a report another program wrote since as it is.
  std::optional<FileIdentity> Replaces;
  // Told how much of the report the pack has read and written; none when
  // null. Stopped at any step, it leaves the destination and no work file.
  ProgressSink* Progress = nullptr;
};

enum class PackStatus {
  Packed,
  WebDestination,
  Refused,  // the destination is a file the pack is made from; `error` says which
  CannotCreate,
  CannotReadSource,
  Cancelled,  // the user stopped it; the destination is as it was
};

struct PackResult {
  PackStatus status = PackStatus::Packed;
  std::string error;
  std::vector<std::string> Stored;   // stored names of the files packed, in order
  std::vector<std::string> Missing;  // references whose file was not stored
  std::string RewrittenReport;       // the work file holding the rewritten report
  FileIdentity Placed;               // the pack, once written
};

// Packs `source` into a pack file at exactly `destination` (replaced only
// once the whole pack is written). Relative references are looked for in
// `baseFolder` (ReportBaseFolder, or the shown report's ResourceFolder: a
// local folder, or the folder of a web report, whose files are then taken
// from the cache), then in LastFolder. Only regular files
// reached without following a symbolic link from there are stored, PIC=
// files only when they decode as pictures and SND= files only when they
// begin as sounds; those and files that are missing, unreadable, too large
// or outside ConfineTo are left out and listed in Missing.
PackResult PackReport(const std::string& source, const std::string& destination,
                      const std::string& baseFolder, const PackOptions& options);

// The pack options for the shown report.
PackOptions ShownReportPackOptions(OutputContext& ctx);

// Every pack leaves its rewritten report in the work folder; of the
// window's packs, only the last one's stays, so a viewer that saves often
// keeps one. Told of each of the window's packs as it ends.
void KeepOnlyLastRewrittenReport(const PackResult& result);

// The shown report with its marks, packed into `destination`; the failures
// are said in message boxes. The marks still count as changed: only the
// caller knows whether the pack was their save.
OutputStatus PackShownReport(OutputContext& ctx, const std::string& destination,
                             PackResult* result = nullptr);

// Shows the box for a failed pack.
void ShowPackFailure(OutputContext& ctx, const PackResult& result);
// What a box says of a pack that could not be written for `cause` (which
// names the file and the system's reason; empty when unknown).
std::string PackNotWrittenText(const LanguageTable& language, const std::string& cause);
// Why a pack failed, in one line for a box that says more: the file and
// what keeps it from being written.
std::string PackFailureCause(OutputContext& ctx, const PackResult& result);

}  // namespace kex
