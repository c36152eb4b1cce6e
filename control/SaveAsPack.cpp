// Packing a report with the pictures and sounds it names, after turning
// a data file or a listing into a report first.
#include <unistd.h>

#include <cstdio>

#include "common/Paths.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "control/ControlConversions.h"
#include "control/ControlProcess.h"
#include "control/Kex.h"
#include "control/PrintDriver.h"
#include "control/ReportKinds.h"
#include "convert/KdnMerge.h"
#include "convert/KtpMerge.h"
#include "convert/TextToReport.h"
#include "document/PackFile.h"
#include "output/PackReport.h"
#include "platform/Clock.h"
#include "platform/FileLookup.h"
#include "platform/FileWrites.h"
#include "platform/MessageBoxes.h"
#include "platform/net/SafeFiles.h"

namespace kex {
namespace {

constexpr const char* kPackFailedTitle = "Error";
constexpr const char* kNotPackable =
    "not a kind that can be packed: reports (.kex), listings (.txt, .lst, .prn) and data files (.kdn, .ktp) can be";

char Delimiter(const std::string& report, const char* key, char fallback) {
  const std::string value = ReadSettingValue(report, key).value_or("");
  return value.empty() ? fallback : value[0];
}

}  // namespace

void Kex::SaveAsPack(Variant& NameOfPackedFile) {
  FileSizeSignalHeld held;
  CallNotes notes(*this);
  BeginCall();
  try {
    PackNow(NameOfPackedFile);
  } catch (...) {
    FailWithCurrent("SaveAsPack");
  }
}

void Kex::PackNow(Variant& NameOfPackedFile) {
  ControlProcess& p = process_;
  CallWorkFiles made(p.Request);
  p.Dirs.DataFolder = DataFolder();
  p.Dirs.WorkFolder = ControlWorkFolder();
  std::string input = KexFileName.Text();
  // A file:// or ~ address, or a relative path, is the absolute path it names.
  if (std::string given = input; ClassifyAddress(given) == kLocalAddress) {
    std::string refused;
    input = AbsolutePathOfAddress(input, &refused);
    if (!refused.empty()) return Fail(refused);
  }
  p.Request.CurrentReportFile = input;
  // A name without a web scheme is a file here, a relative one from the
  // current folder, however much it looks like a host name.
  std::string target = NameOfPackedFile.Text();
  if (!target.empty() && !HasWebScheme(target)) target = AbsolutePathOfAddress(target);
  if (input.empty()) {
    Response = kResponseNoFileName;
    lastError_ = "No report was named: KexFileName is empty; nothing was packed.";
    return;
  }
  const InputKind kind = PackKindOf(input);
  if (kind == InputKind::None) {
    Response = kResponseNotPackable;
    lastError_ = input + ": " + kNotPackable;
    return;
  }
  // A pack is a file of this machine with a name of its own.
  if (target.empty()) return Fail("No name was given for the pack: nothing was written.");
  if (HasWebScheme(target)) return Fail(target + ": a pack is written into a file here, not to a web address.");
  for (const std::string& name : {ToLocalSeparators(NameOfPackedFile.Text()), target}) {
    const std::string leaf = name.substr(name.rfind('/') + 1);
    if (leaf.empty() || leaf == "." || leaf == "..")
      return Fail(NameOfPackedFile.Text() + ": names a folder, not a file: nothing was written.");
  }
  const std::string local = FindFileAnyCase(ToLocalSeparators(input));
  // What the pack is made from is never written over by it.
  SourceFiles sources{local};
  if (IsPackFile(local) == kIsPackFile) {
    std::string error;
    if (!ReplaceFileWithContentOf(target, local, &error, &sources)) return Fail(error);
    Response = kResponseAlreadyPacked;
    return;
  }
  std::string destination = target;
  const bool named = !Upper(destination).ends_with(".KEX");
  if (named) destination += ".Kex";
  // A step on the way that fails is said of the pack, with its cause: a
  // work file it names is gone when the call ends.
  const auto failPack = [&](const std::string& why) {
    Fail(why.find(destination) != std::string::npos ? why : destination + ": the pack cannot be made: " + why);
  };
  std::string error;
  p.FolderError.clear();
  if (!CreateWorkFolders(p.Dirs, FolderOwner::Control, &error)) return failPack(error);

  // Data files and listings become a report in the work folder first.
  ControlConversions conversions(p, input);
  ConversionContext& ctx = conversions.Context();
  const std::string callFolder = MakeCallFolder(p, error);
  if (callFolder.empty()) return failPack(error);
  const std::string converted = ConvertedReportPath(callFolder, input);
  std::string report = local;
  bool ok = true;
  std::string templateUsed;
  const MergeRequest request{input, true};
  switch (kind) {
    case InputKind::Txt:
    case InputKind::Lst:
    case InputKind::Prn: {
      LoadPrintSettings(p.Dirs.DataFolder, p.PrintSettings);
      // Packed all the same, with the box's words naming the listing.
      if (const std::string empty = EmptyListingText(p, local, input); !empty.empty()) p.Note(empty);
      const TextInputKind textKind = kind == InputKind::Txt   ? TextInputKind::Txt
                                     : kind == InputKind::Lst ? TextInputKind::Lst
                                                              : TextInputKind::Prn;
      ok = ConvertTextByProfile(local, converted, ConversionProfile(p.PrintSettings, textKind), ctx, error);
      report = converted;
      break;
    }
    case InputKind::Ktp:
      ok = MergeRecordsIntoTemplate(local, converted, "", request, ctx, templateUsed, error);
      report = converted;
      break;
    case InputKind::Kdn:
      ok = MergeVariablesIntoTemplate(local, converted, request, ctx, templateUsed, error);
      report = converted;
      break;
    default:
      break;
  }
  if (!ok) return failPack(error.empty() ? input + ": cannot be turned into a report." : error);
  p.Request.CurrentReportFile = report;
  sources.Add(templateUsed);

  IncludeNames names;
  names.ReportFolder = FolderPart(local);
  // The caller's own report is never rewritten: its expansion is a work copy.
  ReportWorkCopy copy;
  ReportCopyRules rules = ControlCopyRules(p, names, (report == local ? converted : report) + ".2");
  rules.NestedIncludesAsText = true;
  if (WriteReportCopy(report, rules, copy, error) != ReportCopyFailure::None) return failPack(error);
  // A report no reader opens is not packed, nor its lines past the copy's end.
  if (copy.longLine > 0) return Fail(LongLineRefusal(p, copy, input, report != local));
  for (const std::string& included : copy.included) sources.Add(included);
  NoteUnreadIncludes(p, input, copy);
  // The pack holds the text as read through the report's table, as the
  // window's pack does: a table of this machine is not there where the
  // pack is opened. The table is one of the pack's files too.
  p.NoteReport = input;
  std::string table;
  if (!ConvertControlCopy(p, copy, local, error, &table)) return failPack(error);
  sources.Add(table);
  std::string packed = copy.expanded;
  if (report != local && ::rename(packed.c_str(), report.c_str()) == 0) packed = report;
  const char open = Delimiter(packed, "OPEN", '{'), close = Delimiter(packed, "CLOSE", '}');

  PackOptions options;
  options.WorkFolder = p.Dirs.WorkFolder;
  options.CacheFolder = WorkSubfolder(p.Dirs, "Cache");
  options.OpenDelimiter = open;
  options.CloseDelimiter = close;
  options.ShiftKey = AssembleBuiltInShiftKey();
  options.Now = p.Time.Now();
  options.Sources = sources;
  const PackResult result = PackReport(packed, destination, ReportBaseFolder(input), options);
  if (!result.RewrittenReport.empty()) p.Request.MadeFiles.push_back(result.RewrittenReport);
  if (result.status != PackStatus::Packed) {
    // A pack refused its place names the file it would replace, no folder.
    if (result.status != PackStatus::Refused)
      p.Tell(PackNotWrittenText(p.Language, result.error), kPackFailedTitle, BoxIcon::Critical);
    return Fail(result.error.empty() ? destination + ": the pack cannot be written." : result.error);
  }
  // The caller's variable names the file written.
  if (named) NameOfPackedFile = NameOfPackedFile.Text() + ".Kex";
  if (!result.Missing.empty()) {
    lastError_ = "Not in the pack:";
    for (const std::string& name : result.Missing) lastError_ += " " + name;
  }
}

}  // namespace kex
