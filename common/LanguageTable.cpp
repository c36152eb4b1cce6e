/*
 * Loads the enciphered interface texts into a table by entry number, and enciphers single lines
 * the same way. Each line has its own key, the built-in one rotated left once for every line
 * before it, so reader and writer must count lines alike. While loading, the English texts are
 * collected beside those of the active language, to stand in for empty texts or for a language the
 * file lacks.
 */
#include "common/LanguageTable.h"

#include <stdexcept>

#include "common/Numbers.h"
#include "common/Shift.h"
#include "common/TextFile.h"

namespace kex {

void SetKeyPieces(KeyPieces& pieces) {
  // Digits only from 0 and 3: a larger digit d would turn the characters
  // code 32 + d ("!" to ")") into blanks, which the shift leaves alone.
  const char digits[10] = {'3', '0', '3', '3', '0', '0', '3', '3', '0', '3'};
  for (int i = 0; i < 10; ++i) pieces.piece[static_cast<size_t>(i)] = digits[i];
}

// Pieces 2, 3 and 8 are not used. A change to the order or to a used piece changes the key with
// which LoadLanguageFile starts, and existing files no longer match it.
std::string AssembleBuiltInShiftKey() {
  KeyPieces p;
  SetKeyPieces(p);
  constexpr int order[7] = {6, 1, 9, 4, 0, 7, 5};
  std::string key;
  for (int i : order) key += p.piece[static_cast<size_t>(i)];
  return key;
}

const std::string& LanguageTable::operator()(int n) const {
  // Static, so that the returned reference outlives the call.
  static const std::string empty;
  if (n < 0 || n >= kLanguageEntries) return empty;
  return entries[static_cast<size_t>(n)];
}

std::string EntryWithName(std::string entry, std::string_view name) {
  while (!entry.empty() && entry.back() == ' ') entry.pop_back();
  if (name.empty()) return entry;
  if (entry.empty()) return std::string(name);
  // "Not found." with "a.txt" becomes "Not found: a.txt"; an entry ending in ".." or "..." keeps
  // its dots.
  if (entry.back() == ':' || (entry.back() == '.' && !entry.ends_with(".."))) entry.pop_back();
  entry += ": ";
  entry.append(name);
  return entry;
}

std::string LanguageCutText(const LanguageTable& table, const std::string& file) {
  return file + ": the language file ends after its line " + std::to_string(table.CutAfterLine) +
         ", before its last: the texts it did not reach are empty. Installing the program again mends it.";
}

std::string EncipherLanguageLine(const std::string& plain, int index, const std::string& key) {
  std::string k = key;
  for (int i = 0; i < index % static_cast<int>(key.size()); ++i) k = RotateKeyLeft(k);
  return ScrambleText(plain, k);
}

bool LoadLanguageFile(const std::string& programFolder, LanguageTable& table, std::string* error) {
  table.BuiltInShiftKey = AssembleBuiltInShiftKey();
  std::string key = table.BuiltInShiftKey;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  LineReader reader(programFolder + "/" + kLanguageFileName);
  if (!reader.IsOpen()) return fail("cannot open the language file");
  std::string stored;
  std::string fallback;
  int lineNo = 0;
  table.MissingLanguage.clear();
  table.CutAfterLine = 0;
  bool activeMet = false, ended = false;
  // The English texts by entry, for a language the file does not hold.
  std::array<std::string, kLanguageEntries> english;
  while (reader.Next(stored)) {
    ++lineNo;
    std::string plain;
    try {
      plain = UnscrambleText(TrimBlanks(stored), key);
    } catch (const std::exception&) {
      return fail("line " + std::to_string(lineNo) + " cannot be deciphered");
    }
    // Done before any line is skipped, so that empty lines and other languages count too, as
    // `index` does in EncipherLanguageLine.
    key = RotateKeyLeft(key);
    if (plain == kLanguageEndLine) ended = true;
    if (plain.empty() || plain == kLanguageEndLine) continue;
    const bool isFallback = plain[0] == 'E';
    // An ActiveLanguage that is not exactly one character matches no line and ends with the
    // English texts.
    const bool isActive = table.ActiveLanguage.size() == 1 && plain[0] == table.ActiveLanguage[0];
    if (!isFallback && !isActive) continue;
    if (plain.size() < 5) return fail("line " + std::to_string(lineNo) + " is too short");
    // In "E012=Open" the entry is 12 and the text "Open". A line of just five characters has an
    // empty text.
    std::string text = plain.substr(5);
    // This is the last English text read, whatever its number, so an English line has to stand
    // before the translations that fall back on it.
    if (isFallback) fallback = text;
    // The three characters may read as any number ("3e9"): range first,
    // then the conversion.
    const double n = NumberFromText(plain.substr(1, 3));
    const bool inRange = n >= 0 && n < kLanguageEntries;
    if (isFallback && inRange) english[static_cast<size_t>(n)] = text;
    if (!isActive) continue;
    // An English line out of range fails the load only when English is the active language.
    if (!inRange) return fail("entry number outside 0 to 500 on line " + std::to_string(lineNo));
    activeMet = true;
    table.entries[static_cast<size_t>(n)] = text.empty() ? fallback : text;
  }
  if (reader.Failed()) return fail("read error");
  if (lineNo == 0) return fail("the language file is empty");
  if (!ended) table.CutAfterLine = lineNo;
  // A single line of the active language prevents this; entries it lacks are then not filled from
  // English.
  if (!activeMet) {
    table.entries = english;
    table.MissingLanguage = table.ActiveLanguage;
  }
  return true;
}

}  // namespace kex
