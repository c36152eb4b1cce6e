#pragma once
// The viewer's settings from the KEY=value files of the data folder: KEX.INI
// (written only by the configuration program), activelang and ADSETTINGS.INI.
// WINTMPDIR and MAXPAGES live in Folders, the language choice in
// LanguageTable. Every lookup reads the file anew; a file that cannot be
// read leaves the setting as it was.
#include <array>
#include <cstdint>
#include <string>

#include "common/Settings.h"

namespace kex {

class MessageBoxes;
struct ConnectionState;
struct LanguageTable;

constexpr const char* kViewerSettingsFile = "KEX.INI";
constexpr const char* kActiveLanguageFile = "activelang";
constexpr const char* kAdSettingsFile = "ADSETTINGS.INI";

constexpr const char* kDefaultSearchUpdates = "Y";
constexpr const char* kDefaultMaxYDefault = "500";
constexpr const char* kDefaultKtpVersion = "2";
// The editor of last resort: the desktop's handler for the file.
constexpr const char* kFallbackEditor = "xdg-open";

// How one plain-text input kind is turned into a report.
struct TextInputProfile {
  std::string Printer;
  std::string Conversion;   // character conversion table
  std::string Orientation;  // "LANDSCAPE" (any case, blanks around) or portrait
  std::string Length;
  std::string Width;
  std::string FontName;
  std::string FontSize;
  std::string FontBold;
  std::string FontUnderline;
  std::string FontItalic = " ";  // one character; a blank for an empty value
  int32_t LeftMargin = 0;        // whole millimetres
  int32_t TopMargin = 0;
  int32_t BottomMargin = 0;
  std::string Prefix;  // of its keys, "TXT_", "LST_" or "PRN_": notes name a value by its key

  bool IsLandscape() const;
};

enum class TextInputKind { Txt = 0, Lst = 1, Prn = 2 };
// "TXT_", "LST_" or "PRN_".
const char* TextInputPrefix(TextInputKind kind);

struct ViewerSettings {
  std::string SearchUpdates;       // SEARCHUPDATES, start-up only; "Y" when empty
  std::string MailMessageText;     // E_MAIL_MSG
  std::string MailMessageTextPdf;  // E_MAIL_MSGPDF
  std::string KdnPrinter;          // KDN_PRINTER
  std::array<TextInputProfile, 3> TextInputProfiles;  // by TextInputKind
  std::string ConnectionFileSetting;  // CNX_FILE
  std::string ConnectionCheckEvery;   // CHECK_EVERY
  int FitPage = 0;                    // FITPAGE, reload only
  std::string DefaultEditor;          // DEFAULT_EDITOR, see ResolveDefaultEditor
  std::string DefaultArguments;       // DEFAULT_ARGUMENTS, start-up only
  std::string CsvDelimiter;           // DELIMITER_CHAR, start-up only
  std::string KtpVersion;             // KTPVER, reload only; "2" when empty
  std::string UseKeyboard;            // USE_KEYBOARD
  std::string EscExits;               // ESC_EXITS
  std::string EscPrompts = " ";       // ESC_PROMPTS: its first character, a blank when empty
  std::string OpenAtStart;            // OPEN
  std::string MaxYDefault;            // MAXYDEFAULT in twips; "500" when empty or unreadable
  std::string MailAsPdf;              // SENDINPDF, reload only: "Y" or "N"
  std::string DefaultPaperSize;       // DEFAULT_PAPERSIZE
  std::string PICZMZ;                 // ADSETTINGS.INI: exactly "Y" counts
  std::string BOXZMZ;

  TextInputProfile& Profile(TextInputKind kind) {
    return TextInputProfiles[static_cast<size_t>(kind)];
  }
  const TextInputProfile& Profile(TextInputKind kind) const {
    return TextInputProfiles[static_cast<size_t>(kind)];
  }
};

// The editor program: DEFAULT_EDITOR when it names one, else $VISUAL, else
// $EDITOR, else xdg-open. The Windows editor "notepad" that older settings
// name counts as none.
std::string ResolveDefaultEditor(const std::string& configured);

// Reads the three TXT_/LST_/PRN_ groups of `kexIni`, field by field.
void ReadTextInputProfiles(const SettingsFile& kexIni, std::array<TextInputProfile, 3>& profiles);

// ACTIVELANG ("E" when empty) and ACTIVECHARSET (its leading number) of
// activelang into the language table's choice; the texts are not reloaded.
void ReadActiveLanguage(const std::string& dataFolder, LanguageTable& language);

// The start-up reading of KEX.INI.
void ReadViewerSettings(const std::string& dataFolder, ViewerSettings& settings);

// PICZMZ and BOXZMZ of ADSETTINGS.INI, when the file exists.
void ReadDrawingFlags(const std::string& dataFolder, ViewerSettings& settings);

// SENDINPDF upper-cased: "Y" only when it says so and a PDF converter is
// there, else "N". The loader takes it afresh at every load.
std::string ReadMailAsPdf(const std::string& dataFolder, bool pdfConverterFound);

// Reads the settings again after the configuration program has ended:
// activelang, KEX.INI (without SEARCHUPDATES, DEFAULT_ARGUMENTS and
// DELIMITER_CHAR), the connection file with five fields, and the drawing
// flags. A configured connection file that cannot be opened is told in a
// message box; the viewer goes on with the fields it had.
void ReloadViewerSettings(const std::string& dataFolder, ViewerSettings& settings,
                          LanguageTable& language, ConnectionState& connection,
                          bool pdfConverterFound, MessageBoxes& boxes);

}  // namespace kex
