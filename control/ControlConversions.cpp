#include "control/ControlConversions.h"

#include "common/TextFile.h"
#include "control/ControlProcess.h"
#include "control/Kex.h"
#include "convert/TextToReport.h"
#include "interp/ReportErrors.h"
#include "platform/FileReplacement.h"
#include "platform/MessageBoxes.h"

namespace kex {

ControlConversions::ControlConversions(ControlProcess& p, const std::string& shown)
    : ctx_(p.Dirs, p.Net, p.Boxes, p.Language, showInterpreterErrors_, p.Time, ui_,
           ConversionHost::Control) {
  // Said as the report's own table is: in a box where one can be shown, else a note.
  ctx_.TellTableFault = [&p, shown](const std::string& text) {
    p.Tell(shown.empty() ? text : shown + ": " + text, kProgramTitle, BoxIcon::Exclamation);
  };
}

std::string EmptyListingText(ControlProcess& p, const std::string& listing, const std::string& shown) {
  const LineReader in(listing, kMaxTextLineBytes, kLineReaderBlock, kAnySize);
  return in.IsOpen() && in.Size() == 0 ? shown + ": " + p.Language(kTextEmptyInput) : std::string();
}

void Kex::TxtToKex(Variant& FILE_TXT, Variant& FILE_KEX, Variant& KexConversion, Variant& KexOrientation,
                   Variant& KexPaperLength, Variant& KexPaperWidth, Variant& KexFontName,
                   Variant& KexFontSize) {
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
  } catch (const std::exception& e) {
    FailWith(e, "TxtToKex");
  }
}

}  // namespace kex
