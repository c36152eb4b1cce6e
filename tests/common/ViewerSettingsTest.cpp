/*
 * Writes KEX.INI, activelang and adsettings.ini into temporary folders and checks what the readers
 * make of them. Two paths lead into the same ViewerSettings: the start-up reading, and a later
 * reload that takes some keys anew, leaves others at their start-up values and also refreshes the
 * language and the connection. Much of the checking is about which value survives when a key is
 * empty, a file is missing or a reload finds something different. The editor setting depends on
 * environment variables as well, so the tests built on Fixture pin those.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/LanguageTable.h"
#include "common/SideFiles.h"
#include "common/ViewerSettings.h"
#include "platform/MessageBoxes.h"
#include "support/TestSupport.h"

using namespace kex;
using kextest::EnvGuard;
using kextest::TempDir;
using kextest::WriteFile;

namespace {
using Getter = std::function<std::string(const ViewerSettings&)>;

const TextInputProfile& Txt(const ViewerSettings& s) { return s.Profile(TextInputKind::Txt); }
const TextInputProfile& Lst(const ViewerSettings& s) { return s.Profile(TextInputKind::Lst); }
const TextInputProfile& Prn(const ViewerSettings& s) { return s.Profile(TextInputKind::Prn); }

// The getter returns text even for numeric settings, so that one comparison serves the whole
// table.
struct SettingCase {
  const char* line;  // as written in KEX.INI
  Getter get;
  const char* afterStart;  // value after the start-up reading
};

// Every start-up key of KEX.INI, with the value it gives.
const std::vector<SettingCase>& StartupCases() {
  // Margins are rounded with halves going to the even number, so 12.5 gives 12 and 13.5 gives 14,
  // and text that is no number gives 0. Flags such as TXT_FONTITALIC keep just the first
  // character, turning "Yes" into "Y", but do not change its case: ESC_EXITS=y stays "y".
  static const std::vector<SettingCase> cases = {
      {"SEARCHUPDATES=n", [](auto& s) { return s.SearchUpdates; }, "n"},
      {"E_MAIL_MSG=Report attached", [](auto& s) { return s.MailMessageText; }, "Report attached"},
      {"E_MAIL_MSGPDF=PDF attached", [](auto& s) { return s.MailMessageTextPdf; }, "PDF attached"},
      {"KDN_PRINTER=Office", [](auto& s) { return s.KdnPrinter; }, "Office"},
      {"TXT_PRINTER=p1", [](auto& s) { return Txt(s).Printer; }, "p1"},
      {"LST_CONVERSION=dos.cnv", [](auto& s) { return Lst(s).Conversion; }, "dos.cnv"},
      {"PRN_ORIENTATION= landscape ", [](auto& s) { return Prn(s).Orientation; }, "landscape"},
      {"TXT_LENGTH=16838", [](auto& s) { return Txt(s).Length; }, "16838"},
      {"LST_WIDTH=11906", [](auto& s) { return Lst(s).Width; }, "11906"},
      {"PRN_FONTNAME=Courier New", [](auto& s) { return Prn(s).FontName; }, "Courier New"},
      {"TXT_FONTSIZE=9.5", [](auto& s) { return Txt(s).FontSize; }, "9.5"},
      {"LST_FONTBOLD=Y", [](auto& s) { return Lst(s).FontBold; }, "Y"},
      {"PRN_FONTUNDERLINE=N", [](auto& s) { return Prn(s).FontUnderline; }, "N"},
      {"TXT_FONTITALIC=Yes", [](auto& s) { return Txt(s).FontItalic; }, "Y"},
      {"LST_LEFT_MARGIN=12.5", [](auto& s) { return std::to_string(Lst(s).LeftMargin); }, "12"},
      {"PRN_TOP_MARGIN=13.5", [](auto& s) { return std::to_string(Prn(s).TopMargin); }, "14"},
      {"TXT_BOTTOM_MARGIN=mm", [](auto& s) { return std::to_string(Txt(s).BottomMargin); }, "0"},
      {"CNX_FILE=xx/tmp/site", [](auto& s) { return s.ConnectionFileSetting; }, "xx/tmp/site"},
      {"CHECK_EVERY=0", [](auto& s) { return s.ConnectionCheckEvery; }, "0"},
      {"DEFAULT_EDITOR=kate", [](auto& s) { return s.DefaultEditor; }, "kate"},
      {"DEFAULT_ARGUMENTS=EL", [](auto& s) { return s.DefaultArguments; }, "EL"},
      {"DELIMITER_CHAR=;", [](auto& s) { return s.CsvDelimiter; }, ";"},
      {"USE_KEYBOARD=Y", [](auto& s) { return s.UseKeyboard; }, "Y"},
      {"ESC_EXITS=y", [](auto& s) { return s.EscExits; }, "y"},
      {"ESC_PROMPTS=Yes", [](auto& s) { return s.EscPrompts; }, "Y"},
      {"OPEN=start.kex", [](auto& s) { return s.OpenAtStart; }, "start.kex"},
      {"MAXYDEFAULT=0", [](auto& s) { return s.MaxYDefault; }, "0"},
      {"DEFAULT_PAPERSIZE=Letter", [](auto& s) { return s.DefaultPaperSize; }, "Letter"},
      // Keys read only by a reload stay as they were at start-up.
      {"FITPAGE=Y", [](auto& s) { return std::to_string(s.FitPage); }, "0"},
      {"KTPVER=1", [](auto& s) { return s.KtpVersion; }, ""},
      {"SENDINPDF=Y", [](auto& s) { return s.MailAsPdf; }, ""},
  };
  return cases;
}

// Holds VISUAL and EDITOR unset for the length of a test. Otherwise the environment of whoever
// runs the tests would decide DefaultEditor, and "xdg-open" could not be expected.
struct Fixture {
  TempDir dir;
  std::string ini() const { return dir / "KEX.INI"; }
  EnvGuard visual{"VISUAL", std::nullopt};
  EnvGuard editor{"EDITOR", std::nullopt};
};
}  // namespace

TEST(ViewerSettings, EveryStartupKeyIsRead) {
  Fixture f;
  std::string content;
  // All keys go into one file, so a key taken for another shows up as a wrong value. E_MAIL_MSG
  // and E_MAIL_MSGPDF, for example, share their beginning.
  for (const auto& c : StartupCases()) content += std::string(c.line) + "\r\n";
  WriteFile(f.ini(), content);
  ViewerSettings s;
  ReadViewerSettings(f.dir.path(), s);
  for (const auto& c : StartupCases()) EXPECT_EQ(c.get(s), c.afterStart) << c.line;
}

TEST(ViewerSettings, MissingOrMalformedFileGivesTheDefaults) {
  Fixture f;
  // The line starting with "#" must not switch SEARCHUPDATES to N, and an empty MAXYDEFAULT must
  // give 500, not an empty text.
  std::string garbage = "no equals sign here\n= =\n\t\x01\xff\x80 junk\n#SEARCHUPDATES=N\nMAXYDEFAULT=\n";
  // The first pass runs without a file and the second with the garbage; both must end in the same
  // defaults.
  for (bool present : {false, true}) {
    if (present) WriteFile(f.ini(), garbage);
    ViewerSettings s;
    ReadViewerSettings(f.dir.path(), s);
    EXPECT_EQ(s.SearchUpdates, "Y");
    EXPECT_EQ(s.DefaultEditor, "xdg-open");
    EXPECT_EQ(s.MaxYDefault, "500");
    // One-character flags that are not set hold a blank, unlike text settings such as OpenAtStart,
    // which are empty.
    EXPECT_EQ(s.EscPrompts, " ");
    EXPECT_EQ(s.OpenAtStart, "");
    EXPECT_EQ(s.DefaultArguments, "");
    EXPECT_EQ(Txt(s).LeftMargin, 0);
    EXPECT_EQ(Txt(s).FontItalic, " ");
    EXPECT_EQ(s.FitPage, 0);
  }
}

TEST(ViewerSettings, EditorFollowsTheDesktopWhenNoneIsConfigured) {
  Fixture f;
  // The order of choice is the configured editor, then VISUAL, then EDITOR, then xdg-open. Notepad
  // counts as not configured, with or without .EXE and in either case.
  struct Case {
    const char* configured;
    std::optional<std::string> visual, editor;
    const char* expected;
  } cases[] = {
      {"", std::nullopt, std::nullopt, "xdg-open"},
      {"", "gvim", "nano", "gvim"},
      {"", std::nullopt, "nano", "nano"},
      {"notepad", std::nullopt, "nano", "nano"},  // the Windows editor means nothing here
      {"NOTEPAD.EXE", std::nullopt, std::nullopt, "xdg-open"},
      {"mousepad", "gvim", "nano", "mousepad"},
  };
  for (const auto& c : cases) {
    // These guards lie on top of those in the fixture and last for one round, so a variable set
    // for one case does not reach the next.
    EnvGuard v("VISUAL", c.visual), e("EDITOR", c.editor);
    WriteFile(f.ini(), std::string("DEFAULT_EDITOR=") + c.configured + "\n");
    ViewerSettings s;
    ReadViewerSettings(f.dir.path(), s);
    EXPECT_EQ(s.DefaultEditor, c.expected) << c.configured;
  }
}

TEST(ViewerSettings, ProfileOrientation) {
  TextInputProfile p;
  for (const char* o : {"LANDSCAPE", " landscape ", "Landscape"}) {
    p.Orientation = o;
    EXPECT_TRUE(p.IsLandscape()) << o;
  }
  // Trimming takes off blanks but not tabs, and the whole word has to match, so "LANDSCAPE2" is
  // not landscape.
  for (const char* o : {"", "PORTRAIT", "LANDSCAPE2", "\tLANDSCAPE"}) {
    p.Orientation = o;
    EXPECT_FALSE(p.IsLandscape()) << o;
  }
}

TEST(ViewerSettings, ActiveLanguageAndCharset) {
  TempDir dir;
  LanguageTable missing;
  ReadActiveLanguage(dir.path(), missing);
  EXPECT_EQ(missing.ActiveLanguage, "E");
  EXPECT_EQ(missing.ActiveCharset, 0);

  // Only the number at the start of the charset value is used: "161 greek" gives 161.
  WriteFile(dir / "activelang", "ACTIVELANG=D\r\nACTIVECHARSET=161 greek\r\n");
  LanguageTable set;
  ReadActiveLanguage(dir.path(), set);
  EXPECT_EQ(set.ActiveLanguage, "D");
  EXPECT_EQ(set.ActiveCharset, 161);

  // Reads into the table that already holds D and 161. An absent language key and a charset that
  // is no number must go back to E and 0 and not keep the earlier values.
  WriteFile(dir / "activelang", "ACTIVECHARSET=none\r\n");
  ReadActiveLanguage(dir.path(), set);
  EXPECT_EQ(set.ActiveLanguage, "E");
  EXPECT_EQ(set.ActiveCharset, 0);
}

TEST(ViewerSettings, DrawingFlagsOnlyFromAnExistingAdSettingsFile) {
  TempDir dir;
  ViewerSettings s;
  // Without the file the flag stays empty; no default is put in.
  ReadDrawingFlags(dir.path(), s);
  EXPECT_EQ(s.PICZMZ, "");
  WriteFile(dir / "adsettings.ini", "PICZMZ=Y\nBOXZMZ=y\nWINTMPDIR=/somewhere\n");
  ReadDrawingFlags(dir.path(), s);
  EXPECT_EQ(s.PICZMZ, "Y");
  EXPECT_EQ(s.BOXZMZ, "y");
}

TEST(ViewerSettings, ReloadReadsTheReloadKeysAndKeepsTheStartupOnes) {
  Fixture f;
  // The start-up state. The second file below changes the start-up keys too, so that a reload
  // wrongly taking one of them would be noticed.
  WriteFile(f.ini(),
            "SEARCHUPDATES=Y\nDEFAULT_ARGUMENTS=/E\nDELIMITER_CHAR=,\nFITPAGE=n\nSENDINPDF=y\n");
  ViewerSettings s;
  ReadViewerSettings(f.dir.path(), s);
  LanguageTable language;
  language.entries[5] = "old text";
  ConnectionState connection;
  ScriptedMessageBoxes boxes;

  WriteFile(f.ini(),
            "SEARCHUPDATES=N\nDEFAULT_ARGUMENTS=/Z\nDELIMITER_CHAR=;\nFITPAGE= y \nSENDINPDF=y\n"
            "KTPVER=\nESC_PROMPTS=\nOPEN=other.kex\nTXT_LEFT_MARGIN=7\n");
  WriteFile(f.dir / "activelang", "ACTIVELANG=F\n");
  ReloadViewerSettings(f.dir.path(), s, language, connection, /*pdfConverterFound=*/true, boxes);
  EXPECT_EQ(s.SearchUpdates, "Y");
  EXPECT_EQ(s.DefaultArguments, "/E");
  EXPECT_EQ(s.CsvDelimiter, ",");
  // The blanks around " y " are trimmed and the lower-case letter is accepted, so the page is
  // fitted.
  EXPECT_EQ(s.FitPage, 1);
  EXPECT_EQ(s.MailAsPdf, "Y");
  // The key is there but empty, which gives "2". With no file at all the earlier value is kept, as
  // the next test shows.
  EXPECT_EQ(s.KtpVersion, "2");
  EXPECT_EQ(s.EscPrompts, " ");
  EXPECT_EQ(s.OpenAtStart, "other.kex");
  EXPECT_EQ(Txt(s).LeftMargin, 7);
  EXPECT_EQ(language.ActiveLanguage, "F");
  EXPECT_EQ(language(5), "old text");  // texts change at the next start only
  EXPECT_TRUE(boxes.shown.empty());

  // The file is unchanged and still asks for PDF; only the missing converter turns the setting to
  // "N".
  ReloadViewerSettings(f.dir.path(), s, language, connection, /*pdfConverterFound=*/false, boxes);
  EXPECT_EQ(s.MailAsPdf, "N");
}

// After the file is gone, FitPage, MailAsPdf and MaxYDefault fall back to 0, "N" and "500", while
// the other settings checked keep what the first reload read. Resetting those as well would lose a
// user's fonts and margins for the rest of the session.
TEST(ViewerSettings, ReloadWithoutTheFileChangesOnlyTheFallbackSettings) {
  Fixture f;
  WriteFile(f.ini(),
            "FITPAGE=Y\nSENDINPDF=Y\nMAXYDEFAULT=300\nKTPVER=1\nOPEN=a.kex\nDEFAULT_EDITOR=kate\n"
            "PRN_FONTNAME=Courier\nPRN_LEFT_MARGIN=9\n");
  ViewerSettings s;
  LanguageTable language;
  ConnectionState connection;
  ScriptedMessageBoxes boxes;
  ReloadViewerSettings(f.dir.path(), s, language, connection, true, boxes);
  EXPECT_EQ(s.FitPage, 1);
  EXPECT_EQ(s.MaxYDefault, "300");

  std::remove(f.ini().c_str());
  ReloadViewerSettings(f.dir.path(), s, language, connection, true, boxes);
  EXPECT_EQ(s.FitPage, 0);
  EXPECT_EQ(s.MailAsPdf, "N");
  EXPECT_EQ(s.MaxYDefault, "500");
  EXPECT_EQ(s.KtpVersion, "1");
  EXPECT_EQ(s.OpenAtStart, "a.kex");
  EXPECT_EQ(s.DefaultEditor, "kate");
  EXPECT_EQ(Prn(s).FontName, "Courier");
  EXPECT_EQ(Prn(s).LeftMargin, 9);
}

TEST(ViewerSettings, ReloadTellsOfAMissingConnectionFileAndGoesOn) {
  Fixture f;
  WriteFile(f.ini(), "CHECK_EVERY=5\nCNX_FILE=xx" + (f.dir / "gone") + "\n");
  ViewerSettings s;
  LanguageTable language;
  language.entries[92] = "Title";
  language.entries[117] = "Cannot open";
  language.entries[118] = "Check it.";
  ConnectionState connection;
  // Preset as if an earlier load had succeeded, to show that a failing reload keeps the fields and
  // the loaded mark.
  connection.ConnectionFields[0] = "kept";
  connection.ConnectionLoaded = 1;
  ScriptedMessageBoxes boxes;
  ReloadViewerSettings(f.dir.path(), s, language, connection, false, boxes);
  ASSERT_EQ(boxes.shown.size(), 1u);
  // The text is entry 117, a blank, the setting with its leading "xx", a CR and entry 118.
  EXPECT_EQ(boxes.shown[0].text, "Cannot open xx" + (f.dir / "gone") + "\rCheck it.");
  EXPECT_EQ(boxes.shown[0].title, "Title");
  EXPECT_EQ(boxes.shown[0].icon, BoxIcon::Critical);
  EXPECT_EQ(connection.ConnectionFields[0], "kept");
  EXPECT_EQ(connection.ConnectionLoaded, 1);
}

TEST(ViewerSettings, MailAsPdfRule) {
  TempDir dir;
  // The whole value has to be the letter: "yes" gives "N" here, although ESC_PROMPTS=Yes is cut to
  // "Y" elsewhere. Asking for PDF is also not enough without a converter.
  struct Case {
    const char* content;
    bool converter;
    const char* expected;
  } cases[] = {
      {"SENDINPDF=y\n", true, "Y"},
      {"SENDINPDF=y\n", false, "N"},
      {"SENDINPDF=yes\n", true, "N"},
      {"SENDINPDF=\n", true, "N"},
      {nullptr, true, "N"},  // no KEX.INI
  };
  for (const auto& c : cases) {
    // Clears the file of the round before, so that the nullptr case really runs without a KEX.INI.
    std::remove((dir / "KEX.INI").c_str());
    if (c.content) WriteFile(dir / "KEX.INI", c.content);
    EXPECT_EQ(ReadMailAsPdf(dir.path(), c.converter), c.expected) << (c.content ? c.content : "none");
  }
}
