#include "control/ControlConversions.h"

#include "common/Paths.h"
#include "common/TextFile.h"
#include "control/ControlProcess.h"
#include "control/Kex.h"
#include "control/PrintDriver.h"
#include "convert/ConversionTable.h"
#include "convert/TextToReport.h"
#include "document/ReportCopy.h"
#include "interp/ReportErrors.h"
#include "platform/FileLookup.h"
#include "platform/FileWrites.h"
#include "platform/FileReplacement.h"
#include "platform/MessageBoxes.h"
#include "platform/net/SafeFiles.h"

namespace kex {

ControlConversions::ControlConversions(ControlProcess& p, const std::string& shown)
    : ctx_(p.Dirs, p.Net, p.Boxes, p.Language, showInterpreterErrors_, p.Time, ui_,
           ConversionHost::Control) {
  // Said as the report's own table is: in a box where one can be shown, else a note.
  ctx_.TellTableFault = [&p, shown](const std::string& text) {
    p.Tell(shown.empty() ? text : shown + ": " + text, kProgramTitle, BoxIcon::Exclamation);
  };
}

bool ConvertControlCopy(ControlProcess& p, ReportWorkCopy& copy, const std::string& local, std::string& error,
                        std::string* tableUsed) {
  auto named = [&p](const std::string& text) { return p.NoteReport + ": " + text; };
  char silent = 'N';
  bool notFetched = false;
  const CopyConversion converted = ConvertReportCopy(
      copy,
      [&](const std::string& name, std::string& why) {
        std::string table = ControlConversionTable(p, name, FolderPart(local), why), address = name;
        notFetched = table.empty() && ClassifyNameInReport(address) == kWebAddress;
        if (tableUsed) *tableUsed = table;
        return table;
      },
      [&](const std::string& file, const std::string& table, std::string& why) {
        // A table that cannot be loaded leaves the report as it is; the
        // host is told, in a box where one can be shown, else a note.
        std::string tableNote;
        if (!ApplyConversionTable(file, table, ReportErrorBoxes{p.Boxes, p.Language, silent}, why, &tableNote,
                                  ShownTableName(copy.conversion), copy.conversion))
          return false;
        if (!tableNote.empty()) p.Tell(named(tableNote), kProgramTitle, BoxIcon::Exclamation);
        return true;
      },
      error);
  // A table that cannot be fetched is one that cannot be loaded: the report
  // stands as it is, as the window shows it, and the host is told.
  if (converted == CopyConversion::NoTable && notFetched) {
    p.Tell(named(EntryWithName(p.Language(kTextTableNotLoaded), error + ".")), kProgramTitle, BoxIcon::Exclamation);
    error.clear();
    return true;
  }
  return converted != CopyConversion::NoTable && converted != CopyConversion::Failed;
}

std::string EmptyListingText(ControlProcess& p, const std::string& listing, const std::string& shown) {
  const LineReader in(listing, kMaxTextLineBytes, kLineReaderBlock, kAnySize);
  return in.IsOpen() && in.Size() == 0 ? shown + ": " + p.Language(kTextEmptyInput) : std::string();
}

void Kex::TxtToKex(Variant& FILE_TXT, Variant& FILE_KEX, Variant& KexConversion, Variant& KexOrientation,
                   Variant& KexPaperLength, Variant& KexPaperWidth, Variant& KexFontName,
                   Variant& KexFontSize) {
  FileSizeSignalHeld held;
  CallNotes notes(*this);
  BeginCall();
  try {
    const std::string given = FILE_TXT.Text();
    ControlConversions conversions(process_, given);
    std::string input = given;
    if (given.empty()) return Fail("No listing was named: FILE_TXT is empty; nothing was written.");
    if (FILE_KEX.Text().empty()) return Fail(given + ": no name was given for the report (FILE_KEX is empty); nothing was written.");
    // The listing is never written over by the report made of it.
    if (const std::string same = SourceFiles{input}.Refusal(FILE_KEX.Text()); !same.empty()) return Fail(same);
    std::string error;
    const std::string empty = EmptyListingText(process_, input, given);
    const bool written = kex::TxtToKex(input, FILE_KEX.Text(), KexConversion.Text(), KexOrientation.Text(),
                                       KexPaperLength.Text(), KexPaperWidth.Text(), KexFontName.Text(),
                                       KexFontSize.Text(), conversions.Context(), error);
    if (input != given) FILE_TXT = input;
    if (!written) return Fail(error);
    // The box of a listing without lines, naming it.
    if (!empty.empty()) lastError_ = empty;
  } catch (...) {
    FailWithCurrent("TxtToKex");
  }
}

}  // namespace kex
