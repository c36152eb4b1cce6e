// PrintReport: what KexFileName (or an expert-mode string) names becomes a
// local report file, downloaded, unpacked, merged or converted, which the
// print driver prints.
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

#include "common/Fields.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "control/ControlConversions.h"
#include "control/ControlProcess.h"
#include "control/Kex.h"
#include "control/PrintDriver.h"
#include "control/ReportKinds.h"
#include "convert/KdnMerge.h"
#include "convert/KtpMerge.h"
#include "convert/TextToReport.h"
#include "document/DownloadCache.h"
#include "document/PackContainer.h"
#include "document/PackFile.h"
#include "output/PrintOptions.h"
#include "platform/FileLookup.h"
#include "platform/FileWrites.h"
#include "platform/InputFile.h"
#include "platform/MessageBoxes.h"

namespace kex {
namespace {

constexpr const char* kExpertModeMarker = "#EXPERTMODE";
constexpr size_t kExpertModeMarkerLength = 11;
constexpr const char* kNotAReport =
    "not a report: reports (.kex), listings (.txt, .lst, .prn) and data files (.kdn, .ktp) can be printed";
constexpr const char* kNoReportNamed =
    "No report was named: KexFileName (or the report field of the print arguments) is empty; nothing was printed.";

}  // namespace

bool IsExpertModeString(const std::string& text) {
  return Upper(TrimBlanks(text)).substr(0, kExpertModeMarkerLength) == kExpertModeMarker;
}

namespace {

// Puts the host's file name back however the call ends.
class RestoreFileName {
 public:
  explicit RestoreFileName(Variant& name) : name_(name), entry_(name) {}
  // Moved back: nothing to allocate, whatever memory is left.
  ~RestoreFileName() { name_ = std::move(entry_); }

 private:
  Variant& name_;
  Variant entry_;
};

// The report a pack holds, taken out as the window takes it; the folders
// made go with the call. `folder` is where the pack's other entries lie.
std::optional<std::string> UnpackReport(ControlProcess& p, const std::string& pack, const std::string& shown,
                                        std::string& folder, std::string& error) {
  PackedReport packed;
  if (!OpenPackedReport(pack, shown, WorkSubfolder(p.Dirs, "Temp"), AssembleBuiltInShiftKey(), packed, &error))
    return std::nullopt;
  for (const std::string& made : packed.made) p.Request.MadeFolders.push_back(made);
  folder = packed.entriesFolder;
  return packed.report;
}

// Where a kind stands in the order the window takes data files and listings
// in (after a report, which is none of them).
int KindRow(InputKind kind) {
  switch (kind) {
    case InputKind::Ktp: return 1;
    case InputKind::Kdn: return 2;
    case InputKind::Txt: return 3;
    case InputKind::Lst: return 4;
    case InputKind::Prn: return 5;
    default: return 0;
  }
}

TextInputKind TextKindOf(InputKind kind) {
  return kind == InputKind::Txt ? TextInputKind::Txt : kind == InputKind::Lst ? TextInputKind::Lst : TextInputKind::Prn;
}

}  // namespace

void Kex::PrintReport(int16_t& PromptForPrinter, int16_t& Refreshreport, int16_t& PrintNoPrint) {
  FileSizeSignalHeld held;
  ControlProcess& p = process_;
  PrintRequest& r = p.Request;
  CallNotes notes(*this);
  BeginCall();
  RestoreFileName restore(KexFileName);
  try {
    CallWorkFiles made(r);
    r.TrimFlag = 'Y';
    r.ShowNonPrinting = PrintNoPrint;
    r.RefreshDownloads = Refreshreport;
    r.AllowReportPrograms = AllowReportPrograms;
    r.Confined = false;
    r.Derived = false;
    std::string name = KexFileName.Text();
    p.Options.PrintOutcome = 0;
    p.Dirs.WorkFolder = ControlWorkFolder();
    r.Sources = SourceFiles();
    // Whatever the call reads, from the report to the last picture drawn.
    SourceRecording recording(r.Sources);
    std::string error;
    if (!CreateWorkFolders(p.Dirs, FolderOwner::Control, &error)) return Fail(error);
    if (PrintToPdf.empty()) {
      p.Printer.SetPdfTarget(std::nullopt);
    } else {
      // Said before anything is printed: the PDF writer itself only fails.
      const std::string refusal = PdfTargetRefusal(PrintToPdf);
      if (!refusal.empty()) return Fail(refusal);
      p.Printer.SetPdfTarget(PdfTarget{PrintToPdf, &r.Sources});
    }

    // Each call prints with what it was given: the fields of an earlier
    // expert-mode string, and its print marks, are not this call's.
    std::string pictureFolder;
    r.Expert = ExpertFields();
    p.Options.PrintMarks = "1";
    if (IsExpertModeString(ViewerArguments)) {
      const std::string& a = ViewerArguments;
      ExpertFields& e = r.Expert;
      e.ExpertModeText = a;
      name = NthField(a, 2, "|");
      e.ExpertPrinter = NthField(a, 3, "|");
      e.ExpertPageRange = NthField(a, 4, "|");
      e.ExpertCopiesText = NthField(a, 5, "|");
      if (!TrimBlanks(e.ExpertCopiesText).empty())
        e.ExpertCopies = CopiesFromText(e.ExpertCopiesText).value_or(std::nan(""));
      e.ExpertCollate = NumberFromText(NthField(a, 6, "|"));
      e.ExpertEvenPages = NumberFromText(NthField(a, 7, "|"));
      e.ExpertOddPages = NumberFromText(NthField(a, 8, "|"));
      e.ExpertSection = NthField(a, 9, "|");
      e.ExpertZoom = NthField(a, 10, "|");
      pictureFolder = NthField(a, 11, "|");
      p.Options.PrintMarks = NthField(a, 12, "|");
      PromptForPrinter = 0;
    }
    // A file:// or ~ address, or a relative path, is the absolute path it
    // names from here on.
    const std::string written = name;
    if (std::string given = name; ClassifyAddress(given) == kLocalAddress) {
      std::string refused;
      name = AbsolutePathOfAddress(name, &refused);
      if (!refused.empty()) {
        Response = kResponseNotFound;
        lastError_ = refused;
        return;
      }
    }
    // The file of the print string is the one whose folder relative names
    // (templates, includes, pictures) count from.
    r.CurrentReportFile = name;
    r.ReportAddress = name;
    if (name.empty()) {
      Response = kResponseNoFileName;
      lastError_ = kNoReportNamed;
      return;
    }
    // Pictures named without a folder: the folder the arguments give, else
    // the one of the report of this call.
    r.PictureBaseFolder = pictureFolder.empty() ? FolderPart(name) : pictureFolder;

    std::string address = name;
    if (ClassifyAddress(address) == kWebAddress) {
      // The report itself is fetched anew on every call.
      CacheFetch got;
      if (!FetchIntoCache(p.Net, WorkSubfolder(p.Dirs, "Cache"), address, true, got))
        return Fail(got.download.error.empty() ? RedactAddress(address) + ": the report cannot be fetched."
                                               : got.download.error);
      r.ReportAddress = address;
      r.Confined = true;
      name = got.path;
    } else {
      name = FindFileAnyCase(name);
    }
    r.Sources.Add(name);
    r.PromptForPrinter = PromptForPrinter;

    // Whatever stops the file being read is said in the one set of words
    // every reader uses: a device, a pipe, a folder. A report opens at any size.
    const std::string unreadable = InputFileRefusal(name, kAnySize);
    const InputKind kind = PrintKindOf(name);
    if (kind == InputKind::None) {
      Response = kResponseUnknownKind;
      lastError_ = !unreadable.empty() && FileExists(name) == 1 ? unreadable : name + ": " + kNotAReport;
      return;
    }
    if (FileExists(name) != 1) {
      Response = kResponseNotFound;
      lastError_ = SaidMissing(unreadable.empty() ? name + ": No such file or directory" : unreadable, written);
      return;
    }
    if (!unreadable.empty()) return Fail(unreadable);
    // Failures name a web file by its address, not by its copy in the cache.
    const std::string shown =
        !p.ShownReportName.empty() ? p.ShownReportName : r.Confined ? RedactAddress(r.ReportAddress) : name;
    ControlConversions conversions(p, shown);
    ConversionContext& ctx = conversions.Context();
    const std::string callFolder = MakeCallFolder(p, error);
    if (callFolder.empty()) return Fail(error);
    const MergeRequest request{r.ReportAddress, Refreshreport != 0};
    std::string templateUsed;
    LoadPrintSettings(p.Dirs.DataFolder, p.PrintSettings);
    // As the window reads it: a pack under a data file's or a listing's name
    // is taken out, not merged or converted, and what it held goes on through
    // the kinds after that one; the report it comes to, as a report named,
    // is the one a pack or container holds when it is one.
    std::string file = name;
    InputKind row = kind;
    while (row != InputKind::Report && IsPackFile(file) == kIsPackFile) {
      std::string entry;
      if (!OpenPackFile(file, WorkSubfolder(p.Dirs, "Temp"), entry, &error, shown)) return Fail(error);
      r.MadeFolders.push_back(entry.substr(0, entry.rfind('/')));
      file = entry;
      const InputKind next = PrintKindOf(file);
      row = KindRow(next) > KindRow(row) ? next : InputKind::Report;
    }
    std::string report = file;
    if (row == InputKind::Report) {
      std::string folder;
      auto unpacked = UnpackReport(p, file, shown, folder, error);
      if (!unpacked) return Fail(error);
      report = *unpacked;
      if (pictureFolder.empty() && !folder.empty()) r.PictureBaseFolder = folder;
    }
    if (report != name) {
      r.CurrentReportFile = report;
      r.Confined = true;
    }
    const std::string target = ConvertedReportPath(callFolder, file);
    // A file taken out of a pack is named in messages as the pack and its entry.
    const std::string fromPack = file != name ? file : std::string();
    switch (row) {
      case InputKind::Report:
        break;
      case InputKind::Kdn:
        if (!MergeVariablesIntoTemplate(file, target, request, ctx, templateUsed, error))
          return Fail(error.empty() ? shown + ": cannot be merged." : NamedInPack(error, fromPack, shown));
        report = target;
        break;
      case InputKind::Ktp:
        if (!MergeRecordsIntoTemplate(file, target, "", request, ctx, templateUsed, error))
          return Fail(error.empty() ? shown + ": cannot be merged." : NamedInPack(error, fromPack, shown));
        report = target;
        break;
      case InputKind::Txt:
      case InputKind::Lst:
      case InputKind::Prn: {
        if (std::string empty = EmptyListingText(p, file, shown); !empty.empty()) {
          // A listing without a line prints nothing.
          p.Tell(p.Language(kTextEmptyInput), p.Language(kTextEmptyInputTitle), BoxIcon::Critical);
          Response = kResponseNothingPrinted;
          lastError_ = empty;
          return;
        }
        const TextInputProfile profile = ConversionProfile(p.PrintSettings, TextKindOf(row));
        if (!ConvertTextByProfile(file, target, profile, ctx, error))
          return Fail(error.empty() ? shown + ": cannot be converted." : NamedInPack(error, fromPack, shown));
        report = target;
        break;
      }
      case InputKind::None:
        break;
    }
    r.Derived = row != InputKind::Report;
    r.Sources.Add(report);
    r.Sources.Add(templateUsed);
    // Refused before a page is drawn; the pages of a later job are checked
    // again, with the includes read by then, before they replace a file.
    if (!PrintToPdf.empty()) {
      const std::string same = r.Sources.Refusal(PrintToPdf);
      if (!same.empty()) return Fail(same);
    }
    switch (PrintReportFile(p, report)) {
      case PrintStatus::Printed:
        Response = p.Options.PrintOutcome;
        break;
      case PrintStatus::NothingPrinted:
        Response = kResponseNothingPrinted;
        lastError_ = p.Job().Error;
        break;
      case PrintStatus::Cancelled:
        Response = kResponseCancelled;
        lastError_ = shown + ": the print dialog was cancelled: nothing was printed.";
        break;
      case PrintStatus::Failed:
        Fail(p.Job().Error);
        break;
    }
  } catch (...) {
    // Nothing of a job a failure cut short goes to the printer.
    p.Printer.KillDoc();
    FailWithCurrent("PrintReport");
  }
}

}  // namespace kex
