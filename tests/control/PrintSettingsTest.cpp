// The print and conversion settings, read anew before every print.
#include <gtest/gtest.h>

#include "control/PrintSettings.h"
#include "support/TestSupport.h"

namespace {

using kex::ControlPrintSettings;
using kex::TextInputKind;

// The folder is empty, so each value checked comes from the struct's initial state or from the
// loader's own fallbacks.
TEST(PrintSettings, WithoutSettingsFilesOnlyTheThreeDefaultsAreSet) {
  kextest::TempDir dir;
  ControlPrintSettings s;
  kex::LoadPrintSettings(dir.path(), s);
  for (const auto& p : s.Profiles) {
    EXPECT_EQ(p.Printer, "");
    EXPECT_EQ(p.FontItalic, "");
    EXPECT_EQ(p.LeftMargin, "");
    EXPECT_EQ(p.WholeLeftMargin, 0);
  }
  EXPECT_EQ(s.DefaultPaperSize, "A4");
  EXPECT_EQ(s.KtpVersion, "2");
  EXPECT_EQ(s.MaxYDefault, "500");
}

// Margins differ by kind: Prn keeps a rounded number, so 720.6 becomes 721, while Txt keeps the
// text as written, even "abc".
TEST(PrintSettings, ProfilesKeepTheirKindsRules) {
  kextest::TempDir dir;
  kextest::WriteFile(dir / "KEX.INI",
                     "TXT_PRINTER=Office\r\nPRN_LEFT_MARGIN=720.6\r\nPRN_TOP_MARGIN=abc\r\n"
                     "TXT_LEFT_MARGIN=abc\r\nTXT_FONTITALIC=Yes\r\nLST_FONTITALIC=\r\n"
                     "DEFAULT_PAPERSIZE=\r\nMAXYDEFAULT=300\r\nKTPVER=1\r\nLST_FONTNAME=Courier New\r\n");
  ControlPrintSettings s;
  // Set before the load, so that a top margin of "abc" can be seen to leave the old number
  // standing.
  s.Profile(TextInputKind::Prn).WholeTopMargin = 17;
  kex::LoadPrintSettings(dir.path(), s);
  EXPECT_EQ(s.Profile(TextInputKind::Txt).Printer, "Office");
  EXPECT_EQ(s.Profile(TextInputKind::Prn).WholeLeftMargin, 721);
  EXPECT_EQ(s.Profile(TextInputKind::Prn).WholeTopMargin, 17);  // not a number: kept
  EXPECT_EQ(s.Profile(TextInputKind::Txt).LeftMargin, "abc");
  EXPECT_EQ(s.Profile(TextInputKind::Txt).FontItalic, "Y");
  EXPECT_EQ(s.Profile(TextInputKind::Lst).FontItalic, " ");
  EXPECT_EQ(s.Profile(TextInputKind::Lst).FontName, "Courier New");
  // An empty paper size counts as not set and gives the default, unlike the empty LST_FONTITALIC
  // above, which becomes a blank.
  EXPECT_EQ(s.DefaultPaperSize, "A4");
  EXPECT_EQ(s.MaxYDefault, "300");
  EXPECT_EQ(s.KtpVersion, "1");

  // The profile the converters take: text margins by their leading number.
  kextest::WriteFile(dir / "KEX.INI", "TXT_LEFT_MARGIN=12.4mm\r\nTXT_FONTITALIC=\r\n");
  // The same struct is loaded again on purpose: Office, 300 and 1 from the first file must not
  // survive.
  kex::LoadPrintSettings(dir.path(), s);
  const kex::TextInputProfile p = kex::ConversionProfile(s, TextInputKind::Txt);
  // Reading stops at the "m", and 12.4 becomes the whole number 12.
  EXPECT_EQ(p.LeftMargin, 12);
  EXPECT_EQ(p.FontItalic, " ");
  // A key that has gone reads empty; the defaults come back.
  EXPECT_EQ(s.Profile(TextInputKind::Txt).Printer, "");
  EXPECT_EQ(s.MaxYDefault, "500");
  EXPECT_EQ(s.KtpVersion, "2");
}

TEST(PrintSettings, OnlyTheFirst200LinesAreSearched) {
  kextest::TempDir dir;
  std::string ini;
  for (int i = 0; i < 200; ++i) ini += "# filler\r\n";
  ini += "TXT_PRINTER=late\r\n";
  kextest::WriteFile(dir / "KEX.INI", ini);
  ControlPrintSettings s;
  // With an old value in place, the empty result shows that a key out of reach is cleared like a
  // missing one.
  s.Profile(TextInputKind::Txt).Printer = "before";
  kex::LoadPrintSettings(dir.path(), s);
  EXPECT_EQ(s.Profile(TextInputKind::Txt).Printer, "");
}

TEST(PrintSettings, AFileThatGoesLeavesItsValues) {
  kextest::TempDir dir;
  kextest::WriteFile(dir / "KEX.INI", "TXT_PRINTER=Office\r\n");
  kextest::WriteFile(dir / "ADSETTINGS.INI", "PICZMZ=Y\r\nBOXZMZ=N\r\n");
  ControlPrintSettings s;
  kex::LoadPrintSettings(dir.path(), s);
  EXPECT_EQ(s.PICZMZ, "Y");
  EXPECT_EQ(s.BOXZMZ, "N");
  ::unlink((dir / "ADSETTINGS.INI").c_str());
  kextest::WriteFile(dir / "KEX.INI", "");  // an empty file reads like none
  // One file is now gone and the other empty. Neither clears anything, whereas a key missing from
  // a file with content reads empty.
  kex::LoadPrintSettings(dir.path(), s);
  EXPECT_EQ(s.PICZMZ, "Y");
  EXPECT_EQ(s.BOXZMZ, "N");
  EXPECT_EQ(s.Profile(TextInputKind::Txt).Printer, "Office");
}

}  // namespace
