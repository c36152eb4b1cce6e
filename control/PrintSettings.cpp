/*
 * Fills the control's print settings from two INI files and turns one listing kind's share of them
 * into the profile the text converters take. Loading writes over settings the caller already
 * holds, so what an earlier load left shows through wherever a key yields nothing. PrintReport
 * loads before it converts a listing, so ConversionProfile, which reads no file itself, sees the
 * values of that call.
 */
#include "control/PrintSettings.h"

#include <sys/stat.h>

#include <optional>

#include "common/Numbers.h"
#include "common/Settings.h"
#include "platform/FileLookup.h"
#include "platform/SourceFiles.h"

namespace kex {
namespace {

// The loaders below walk this list, so a kind left out of it would keep an unfilled profile. Each
// value also indexes the three-entry Profiles array.
constexpr TextInputKind kKinds[] = {TextInputKind::Txt, TextInputKind::Lst, TextInputKind::Prn};

// A settings file that is empty reads like a missing one: every key keeps
// its value.
std::optional<std::string> Read(const std::string& file, const std::string& key) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return std::nullopt;
  return ReadSettingValue(file, key);
}

}  // namespace

void LoadPrintSettings(const std::string& dataFolder, ControlPrintSettings& s) {
  SettingsReading own;
  const std::string ini = FindFileAnyCase(dataFolder + "/KEX.INI");
  // The key is the kind's prefix joined to the suffix, and the member pointer lets one loop fill
  // the same field in all three profiles.
  auto text = [&](const char* suffix, std::string ControlTextProfile::*field) {
    for (TextInputKind kind : kKinds)
      if (auto v = Read(ini, std::string(TextInputPrefix(kind)) + suffix)) s.Profile(kind).*field = *v;
  };
  // TXT and LST keep a margin as written, PRN as a whole number when it is one.
  auto margin = [&](const char* suffix, std::string ControlTextProfile::*field,
                    int32_t ControlTextProfile::*whole) {
    for (TextInputKind kind : kKinds) {
      auto v = Read(ini, std::string(TextInputPrefix(kind)) + suffix);
      if (!v) continue;
      if (kind != TextInputKind::Prn) {
        s.Profile(kind).*field = *v;
      } else if (auto n = Whole32FromText(*v)) {
        s.Profile(kind).*whole = *n;
        s.Profile(kind).*field = std::to_string(*n);
      }
    }
  };
  text("PRINTER", &ControlTextProfile::Printer);
  text("CONVERSION", &ControlTextProfile::Conversion);
  margin("TOP_MARGIN", &ControlTextProfile::TopMargin, &ControlTextProfile::WholeTopMargin);
  margin("LEFT_MARGIN", &ControlTextProfile::LeftMargin, &ControlTextProfile::WholeLeftMargin);
  margin("BOTTOM_MARGIN", &ControlTextProfile::BottomMargin, &ControlTextProfile::WholeBottomMargin);
  text("ORIENTATION", &ControlTextProfile::Orientation);
  text("FONTBOLD", &ControlTextProfile::FontBold);
  text("FONTUNDERLINE", &ControlTextProfile::FontUnderline);
  // Only the first character counts, so "Yes" is held as "Y"; an empty value becomes a blank,
  // since the field stands for one character.
  for (TextInputKind kind : kKinds)
    if (auto v = Read(ini, std::string(TextInputPrefix(kind)) + "FONTITALIC"))
      s.Profile(kind).FontItalic = v->empty() ? " " : v->substr(0, 1);
  text("LENGTH", &ControlTextProfile::Length);
  text("WIDTH", &ControlTextProfile::Width);
  text("FONTNAME", &ControlTextProfile::FontName);
  text("FONTSIZE", &ControlTextProfile::FontSize);

  if (auto v = Read(ini, "DEFAULT_PAPERSIZE")) s.DefaultPaperSize = *v;
  // Tested even when the key was not read, so a first load gets the default too; a non-empty size
  // from an earlier load stays.
  if (s.DefaultPaperSize.empty()) s.DefaultPaperSize = kControlDefaultPaperSize;
  if (auto v = Read(ini, "KTPVER")) s.KtpVersion = *v;
  if (s.KtpVersion.empty()) s.KtpVersion = kControlDefaultKtpVersion;
  auto maxY = Read(ini, "MAXYDEFAULT");
  // Unlike the keys above, this one forgets its earlier value: after a load that gave "700", a
  // load that cannot read the key sets "500".
  s.MaxYDefault = maxY && !maxY->empty() ? *maxY : kControlDefaultMaxYDefault;

  const std::string ad = FindFileAnyCase(dataFolder + "/ADSETTINGS.INI");
  struct stat st;
  // Leaving here keeps both values of an earlier load, so this has to stay the last step.
  if (::stat(ad.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (auto v = Read(ad, "PICZMZ")) s.PICZMZ = *v;
  if (auto v = Read(ad, "BOXZMZ")) s.BOXZMZ = *v;
}

TextInputProfile ConversionProfile(const ControlPrintSettings& settings, TextInputKind kind) {
  const ControlTextProfile& c = settings.Profile(kind);
  TextInputProfile p;
  p.Prefix = TextInputPrefix(kind);
  p.Printer = c.Printer;
  p.Conversion = c.Conversion;
  p.Orientation = c.Orientation;
  p.Length = c.Length;
  p.Width = c.Width;
  p.FontName = c.FontName;
  p.FontSize = c.FontSize;
  p.FontBold = c.FontBold;
  p.FontUnderline = c.FontUnderline;
  // A profile whose italic key was never read is still empty here, and the converters get a blank
  // instead.
  p.FontItalic = c.FontItalic.empty() ? " " : c.FontItalic;
  if (kind == TextInputKind::Prn) {
    p.LeftMargin = c.WholeLeftMargin;
    p.TopMargin = c.WholeTopMargin;
    p.BottomMargin = c.WholeBottomMargin;
  } else {
    p.LeftMargin = ToWhole32(NumberFromText(c.LeftMargin));
    p.TopMargin = ToWhole32(NumberFromText(c.TopMargin));
    p.BottomMargin = ToWhole32(NumberFromText(c.BottomMargin));
  }
  return p;
}

}  // namespace kex
