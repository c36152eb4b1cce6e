#include "control/ControlConversions.h"

#include "control/ControlProcess.h"
#include "control/Kex.h"
#include "convert/TextToReport.h"
#include "platform/FileReplacement.h"

namespace kex {

ControlConversions::ControlConversions(ControlProcess& p)
    : ctx_(p.Dirs, p.Net, p.Boxes, p.Language, showInterpreterErrors_, p.Time, ui_,
           ConversionHost::Control) {}

void Kex::TxtToKex(Variant& FILE_TXT, Variant& FILE_KEX, Variant& KexConversion, Variant& KexOrientation,
                   Variant& KexPaperLength, Variant& KexPaperWidth, Variant& KexFontName,
                   Variant& KexFontSize) {
  CallNotes notes(*this);
  lastError_.clear();
  try {
    ControlConversions conversions(process_);
    std::string input = FILE_TXT.Text();
    // The listing is never written over by the report made of it.
    if (const std::string same = SourceFiles{input}.Refusal(FILE_KEX.Text()); !same.empty()) return Fail(same);
    std::string error;
    const bool written = kex::TxtToKex(input, FILE_KEX.Text(), KexConversion.Text(), KexOrientation.Text(),
                                       KexPaperLength.Text(), KexPaperWidth.Text(), KexFontName.Text(),
                                       KexFontSize.Text(), conversions.Context(), error);
    if (input != FILE_TXT.Text()) FILE_TXT = input;
    if (!written) Fail(error);
  } catch (const std::exception& e) {
    FailWith(e, "TxtToKex");
  }
}

}  // namespace kex
