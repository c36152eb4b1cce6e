/*
 * Sorts the program's arguments into one report address and one switch word, then picks the first
 * report and applies the switches. ReadCommandLine tests each argument as a report link, then as a
 * switch word, and takes what is left as an address. The file system has a say in this: a word
 * such as "/EL" is read as switches or as a path depending on what exists when it is asked.
 */
#include "common/CommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include "common/Fields.h"
#include "common/Paths.h"
#include "common/StartupOptions.h"
#include "common/TextFile.h"
#include "platform/FileLookup.h"

namespace kex {
namespace {
// Folders count as well as files; a symbolic link whose target is gone does not, since stat
// follows it.
bool NamesExistingPath(std::string_view text) {
  if (text.empty()) return false;
  struct stat st;
  return ::stat(FindFileAnyCase(std::string(text)).c_str(), &st) == 0;
}

bool IsOptionCharacter(char c, bool inGeometry) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '&': case '~': case ':': case ',': case '-': case '+':
      return true;
    case '.':
      return inGeometry;  // a fraction in the window geometry
    default:
      return false;
  }
}

std::string CurrentFolder() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// The file-name part of a local path: after the last "/" or "\".
std::string_view FileNamePart(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// A "viewkexreport:" link carries the address and the switches in one text,
// a blank (or %20) between them.
void ReadReportLink(std::string_view link, CommandLine& line) {
  // The caller has checked the prefix. Decoding comes before the search for a blank, so
  // "viewkexreport:/data/a.kex%20/EL" splits into "/data/a.kex" and "/EL", if no path "/EL"
  // exists.
  std::string text = TrimBlanks(PercentDecode(link.substr(kReportLinkPrefix.size())));
  size_t lastBlank = text.rfind(' ');
  if (lastBlank != std::string::npos && IsSwitchWord(std::string_view(text).substr(lastBlank + 1))) {
    line.SwitchWord = Upper(TrimBlanks(std::string_view(text).substr(lastBlank + 1)));
    text.resize(lastBlank);
  } else if (IsSwitchWord(text)) {
    line.SwitchWord = Upper(TrimBlanks(text));
    text.clear();
  }
  // An address from an earlier argument stays, whereas a switch word in the link has already
  // replaced an earlier one.
  if (line.ReportAddress.empty()) line.ReportAddress = ReportAddressFrom(text);
}
}  // namespace

bool IsSwitchWord(std::string_view arg) {
  std::string word = TrimBlanks(arg);
  if (word.empty() || word[0] != '/') return false;
  size_t i = word.find_first_not_of('/');
  if (i == std::string::npos) return false;  // "/" itself is the root folder
  bool inGeometry = false;
  // A dot passes only after a colon: "/:0.5,0" can be switches, "/report.kex" cannot.
  for (; i < word.size(); ++i) {
    if (word[i] == ':') inGeometry = true;
    if (!IsOptionCharacter(word[i], inGeometry)) return false;
  }
  // "/home" is made of option characters too, so only the lookup tells it from switches.
  return !NamesExistingPath(word);
}

std::string ReportAddressFrom(std::string text) {
  // "?" stands for a blank where the caller could not pass one; a web
  // address keeps its query, and a path that exists is taken as written.
  if (!HasWebScheme(TrimBlanks(text)) && !NamesExistingPath(text))
    for (char& c : text)
      if (c == '?') c = ' ';
  std::string address = text;
  int kind = ClassifyAddress(address);
  if (kind == kWebAddress) address = TrimBlanks(NthField(address, 1, " "));
  if (address.empty()) return {};
  // A local path needs the dot in its file name, so "/data.old/sales" becomes
  // "/data.old/sales.kex". In a web address a dot anywhere is enough, the host's included.
  std::string_view named = kind == kWebAddress ? std::string_view(address) : FileNamePart(address);
  if (named.find('.') == std::string_view::npos) address += kReportExtension;
  if (address == kReportExtension) return {};
  return address;
}

CommandLine ReadCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  // Arguments of nothing but blanks count as none, so they too lead to the current folder being
  // reported.
  for (const std::string& arg : args)
    if (!TrimBlanks(arg).empty()) line.Empty = false;
  if (line.Empty) {
    line.LastFolder = CurrentFolder();
    return line;
  }
  for (const std::string& arg : args) {
    std::string trimmed = TrimBlanks(arg);
    if (trimmed.empty()) continue;
    // Tested first, because a link would otherwise be taken for an ordinary address and its
    // switches never split off.
    if (StartsWithNoCase(trimmed, kReportLinkPrefix)) {
      ReadReportLink(trimmed, line);
    } else if (IsSwitchWord(trimmed)) {
      line.SwitchWord = Upper(trimmed);  // the last switch word counts
    } else if (line.ReportAddress.empty()) {
      line.ReportAddress = ReportAddressFrom(trimmed);
    }
  }
  return line;
}

std::string FirstReportFile(const std::string& reportAddress, const std::string& openAtStart,
                            const std::string& dataFolder) {
  if (!reportAddress.empty()) return reportAddress;
  if (!openAtStart.empty() && openAtStart.find_first_of("/\\") == std::string::npos)
    return dataFolder + "/" + openAtStart;
  return openAtStart;
}

void ApplyStartupSwitches(const std::string& switchWord, std::string& defaultArguments,
                          StartupOptions& options, BarHeights& bars, OptionWindow* window) {
  if (!switchWord.empty() && switchWord[0] == '/') {
    ParseViewerOptions(switchWord, options, bars, window);
  } else if (!defaultArguments.empty()) {
    // Changes the caller's string, so the added "/" is still there after the return.
    if (defaultArguments[0] != '/') defaultArguments = "/" + defaultArguments;
    ParseViewerOptions(defaultArguments, options, bars, window);
  }
  // Runs after either parse, and also when both words are empty, so a StartNormal set by the
  // caller beforehand counts too.
  if (options.StartNormal == 1) options.MainWindowState = kWindowNormal;
}

}  // namespace kex
