/*
 * Fills the viewer's settings and the active language from files in the data folder. The small
 * Read helpers store a value only when its key has one, so a field otherwise keeps what the caller
 * or an earlier read left in it; a few settings fall back to a fixed default instead.
 * ReadViewerSettings and ReloadViewerSettings share helpers, but each reads some keys the other
 * leaves out. The reload also reads the connection file named by the settings it has just read,
 * and tells the user when that file cannot be opened.
 */
#include "common/ViewerSettings.h"

#include <cstdlib>

#include "common/LanguageTable.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/Settings.h"
#include "common/SideFiles.h"
#include "common/TextFile.h"
#include "platform/SourceFiles.h"

namespace kex {
namespace {
// Looks `key` up; a file that cannot be read leaves `target` alone.
void Read(const SettingsFile& file, const char* key, std::string& target) {
  // An empty value is still a value and overwrites the target, so a setting that must not be empty
  // needs DefaultWhenEmpty or a similar step afterwards.
  if (auto value = file.Value(key)) target = *value;
}

void ReadFirstCharacter(const SettingsFile& file, const char* key, std::string& target) {
  // "Yes" is stored as "Y" and an empty value as one blank, so a key that is present never leaves
  // the target empty.
  if (auto value = file.Value(key)) target = value->empty() ? " " : value->substr(0, 1);
}

void ReadWhole(const SettingsFile& file, const std::string& key, int32_t& target) {
  if (auto value = file.Value(key)) target = ToWhole32(NumberFromText(*value));
}

void DefaultWhenEmpty(std::string& value, const char* fallback) {
  // Run after Read, this covers both an empty value in the file and a missing key whose field was
  // empty already.
  if (value.empty()) value = fallback;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  // getenv gives null for an unset variable, which must not reach the string constructor. Unset
  // and empty look the same to the caller.
  return v ? std::string(v) : std::string();
}

std::string KexIni(const std::string& dataFolder) { return dataFolder + "/" + kViewerSettingsFile; }

// Read at start-up and on reload alike, in the order the settings file is read.
void ReadMailAndProfiles(const SettingsFile& ini, ViewerSettings& s) {
  Read(ini, "E_MAIL_MSG", s.MailMessageText);
  Read(ini, "E_MAIL_MSGPDF", s.MailMessageTextPdf);
  Read(ini, "KDN_PRINTER", s.KdnPrinter);
  ReadTextInputProfiles(ini, s.TextInputProfiles);
  // The reload passes this and the next setting to ReadConnectionFile, so they have to be read
  // before that call.
  Read(ini, "CNX_FILE", s.ConnectionFileSetting);
  Read(ini, "CHECK_EVERY", s.ConnectionCheckEvery);
}

void ReadMaxYDefault(const SettingsFile& ini, ViewerSettings& s) {
  auto value = ini.Value("MAXYDEFAULT");
  // Unlike Read, this does not keep the earlier value: removing the key and reloading brings the
  // default back.
  s.MaxYDefault = value && !value->empty() ? *value : kDefaultMaxYDefault;
}
}  // namespace

// Case and outer spaces do not matter, so " Landscape " counts; any other text, an empty one
// included, does not.
bool TextInputProfile::IsLandscape() const { return Upper(TrimBlanks(Orientation)) == "LANDSCAPE"; }

const char* TextInputPrefix(TextInputKind kind) {
  switch (kind) {
    case TextInputKind::Txt: return "TXT_";
    case TextInputKind::Lst: return "LST_";
    case TextInputKind::Prn: return "PRN_";
  }
  // Reached only by a value that is none of the three enumerators.
  return "TXT_";
}

std::string ResolveDefaultEditor(const std::string& configured) {
  std::string lower = Lower(TrimBlanks(configured));
  // Notepad, in any case of letters, is treated like no setting at all: "Notepad.exe" leads on to
  // VISUAL, then EDITOR, then the fallback. Any other setting is returned as it was written, outer
  // spaces included.
  if (!lower.empty() && lower != "notepad" && lower != "notepad.exe") return configured;
  for (const char* variable : {"VISUAL", "EDITOR"}) {
    std::string editor = TrimBlanks(Env(variable));
    if (!editor.empty()) return editor;
  }
  return kFallbackEditor;
}

void ReadTextInputProfiles(const SettingsFile& ini, std::array<TextInputProfile, 3>& profiles) {
  constexpr TextInputKind kinds[] = {TextInputKind::Txt, TextInputKind::Lst, TextInputKind::Prn};
  auto each = [&](auto&& read) {
    // The kind's number is the index into the profiles, so the three enumerators must stay within
    // 0 to 2.
    for (TextInputKind kind : kinds) read(std::string(TextInputPrefix(kind)), profiles[static_cast<size_t>(kind)]);
  };
  // Set whatever the file holds, so that each profile knows its prefix even when it has no keys
  // there.
  each([](const std::string& prefix, TextInputProfile& p) { p.Prefix = prefix; });
  auto text = [&](const char* suffix, std::string TextInputProfile::*field) {
    // One setting is read for all three kinds before the next: TXT_PRINTER, LST_PRINTER,
    // PRN_PRINTER, then TXT_CONVERSION and so on.
    each([&](const std::string& prefix, TextInputProfile& p) {
      if (auto value = ini.Value(prefix + suffix)) p.*field = *value;
    });
  };
  auto whole = [&](const char* suffix, int32_t TextInputProfile::*field) {
    each([&](const std::string& prefix, TextInputProfile& p) { ReadWhole(ini, prefix + suffix, p.*field); });
  };
  text("PRINTER", &TextInputProfile::Printer);
  text("CONVERSION", &TextInputProfile::Conversion);
  text("ORIENTATION", &TextInputProfile::Orientation);
  text("LENGTH", &TextInputProfile::Length);
  text("WIDTH", &TextInputProfile::Width);
  text("FONTNAME", &TextInputProfile::FontName);
  text("FONTSIZE", &TextInputProfile::FontSize);
  text("FONTBOLD", &TextInputProfile::FontBold);
  text("FONTUNDERLINE", &TextInputProfile::FontUnderline);
  each([&](const std::string& prefix, TextInputProfile& p) {
    // Only the first character of this setting is kept, while FONTBOLD and FONTUNDERLINE keep
    // their whole text. The joined key is a temporary that lives until the call returns, so
    // passing its c_str() is enough.
    ReadFirstCharacter(ini, (prefix + "FONTITALIC").c_str(), p.FontItalic);
  });
  whole("LEFT_MARGIN", &TextInputProfile::LeftMargin);
  whole("TOP_MARGIN", &TextInputProfile::TopMargin);
  whole("BOTTOM_MARGIN", &TextInputProfile::BottomMargin);
}

void ReadActiveLanguage(const std::string& dataFolder, LanguageTable& language) {
  SettingsReading own;
  const SettingsFile file(dataFolder + "/" + kActiveLanguageFile);
  Read(file, "ACTIVELANG", language.ActiveLanguage);
  // The language is never left empty, while a missing ACTIVECHARSET keeps the number already
  // there.
  if (language.ActiveLanguage.empty()) language.ActiveLanguage = "E";
  if (auto value = file.Value("ACTIVECHARSET"))
    language.ActiveCharset = ToWhole32(NumberFromText(*value));
}

void ReadViewerSettings(const std::string& dataFolder, ViewerSettings& s) {
  SettingsReading own;
  const SettingsFile ini(KexIni(dataFolder));
  Read(ini, "SEARCHUPDATES", s.SearchUpdates);
  DefaultWhenEmpty(s.SearchUpdates, kDefaultSearchUpdates);
  ReadMailAndProfiles(ini, s);
  Read(ini, "DEFAULT_EDITOR", s.DefaultEditor);
  // This key, DELIMITER_CHAR and SEARCHUPDATES are not read by ReloadViewerSettings, so a reload
  // leaves their fields alone.
  Read(ini, "DEFAULT_ARGUMENTS", s.DefaultArguments);
  Read(ini, "DELIMITER_CHAR", s.CsvDelimiter);
  // Has to follow the read of DEFAULT_EDITOR, as it replaces the configured text with the editor
  // to use.
  s.DefaultEditor = ResolveDefaultEditor(s.DefaultEditor);
  Read(ini, "USE_KEYBOARD", s.UseKeyboard);
  Read(ini, "ESC_EXITS", s.EscExits);
  ReadFirstCharacter(ini, "ESC_PROMPTS", s.EscPrompts);
  Read(ini, "OPEN", s.OpenAtStart);
  ReadMaxYDefault(ini, s);
  Read(ini, "DEFAULT_PAPERSIZE", s.DefaultPaperSize);
}

void ReadDrawingFlags(const std::string& dataFolder, ViewerSettings& s) {
  SettingsReading own;
  const std::string path = dataFolder + "/" + kAdSettingsFile;
  // Without the file both flags keep their values.
  if (!FileExists(path)) return;
  const SettingsFile file(path);
  Read(file, "PICZMZ", s.PICZMZ);
  Read(file, "BOXZMZ", s.BOXZMZ);
}

namespace {
std::string MailAsPdfOf(const SettingsFile& ini, bool pdfConverterFound) {
  auto value = ini.Value("SENDINPDF");
  // Gives "Y" only when the setting is "Y" or "y" and a converter was found. A missing key gives
  // "N" and does not keep the earlier choice.
  return value && Upper(*value) == "Y" && pdfConverterFound ? "Y" : "N";
}
}  // namespace

std::string ReadMailAsPdf(const std::string& dataFolder, bool pdfConverterFound) {
  SettingsReading own;
  return MailAsPdfOf(SettingsFile(KexIni(dataFolder)), pdfConverterFound);
}

void ReloadViewerSettings(const std::string& dataFolder, ViewerSettings& s, LanguageTable& language,
                          ConnectionState& connection, bool pdfConverterFound, MessageBoxes& boxes) {
  // The language comes first, because a connection failure further down is shown with it.
  ReadActiveLanguage(dataFolder, language);

  const SettingsFile ini(KexIni(dataFolder));
  ReadMailAndProfiles(ini, s);
  auto fitPage = ini.Value("FITPAGE");
  // A missing FITPAGE turns the setting off, where the plain reads around it would keep the old
  // value.
  s.FitPage = fitPage && Upper(TrimBlanks(*fitPage)) == "Y" ? 1 : 0;
  Read(ini, "DEFAULT_EDITOR", s.DefaultEditor);
  // When the key is missing, the field still holds the editor resolved earlier. Unless that is
  // Notepad or empty it comes back unchanged, and VISUAL and EDITOR are not asked again.
  s.DefaultEditor = ResolveDefaultEditor(s.DefaultEditor);
  Read(ini, "KTPVER", s.KtpVersion);
  DefaultWhenEmpty(s.KtpVersion, kDefaultKtpVersion);
  Read(ini, "USE_KEYBOARD", s.UseKeyboard);
  Read(ini, "ESC_EXITS", s.EscExits);
  ReadFirstCharacter(ini, "ESC_PROMPTS", s.EscPrompts);
  Read(ini, "OPEN", s.OpenAtStart);
  ReadMaxYDefault(ini, s);
  s.MailAsPdf = MailAsPdfOf(ini, pdfConverterFound);
  Read(ini, "DEFAULT_PAPERSIZE", s.DefaultPaperSize);

  // A connection file that went missing is told, but the viewer stays up
  // with the fields it had: ending here would lose the user's unsaved marks.
  if (ReadConnectionFile(s.ConnectionCheckEvery, s.ConnectionFileSetting, kReloadConnectionFields,
                         connection) == ConnectionRead::CannotOpen)
    ShowConnectionFailure(s.ConnectionFileSetting, language, boxes);

  // Reached whether or not the connection file could be opened, since the failure above does not
  // return early.
  ReadDrawingFlags(dataFolder, s);
}

}  // namespace kex
