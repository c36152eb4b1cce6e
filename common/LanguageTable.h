#pragma once
// User-interface texts by number, from the enciphered language file KEX.LNG.
#include <array>
#include <string>
#include <string_view>

namespace kex {

constexpr int kLanguageEntries = 501;  // entries 0..500
constexpr const char* kLanguageFileName = "KEX.LNG";
// Shown when the language file cannot be used; the table is not there to ask.
constexpr const char* kLanguageErrorText =
    "Kex.lng file doesn't exist or is corrupted. Program won't start.";
constexpr const char* kLanguageErrorTitle = "Error loading";
// The last line of a language file as the build writes it: a file without
// it was cut short. No language is written with its first character.
constexpr const char* kLanguageEndLine = "~END";

struct KeyPieces {
  std::array<char, 10> piece{};
};

// Sets the ten one-digit pieces from which the built-in key is assembled.
void SetKeyPieces(KeyPieces& pieces);
// The seven-digit key of the language file and the pack container headers,
// assembled from the pieces in a fixed order.
std::string AssembleBuiltInShiftKey();

struct LanguageTable {
  std::array<std::string, kLanguageEntries> entries;
  std::string BuiltInShiftKey;
  std::string ActiveLanguage = "E";
  int ActiveCharset = 0;
  // The language asked for when the file holds no line of it at all: the
  // table then holds the English texts. Empty when it was found.
  std::string MissingLanguage;
  // Not 0: the file ends without its end line, cut short after this many
  // lines; the entries it did not reach are empty.
  int CutAfterLine = 0;

  // Entry n, or the empty text outside 0..500.
  const std::string& operator()(int n) const;
};

// A message about something named: the entry, ": " and the name. An entry
// that ends in a colon or a full stop of its own gives it up for the ": ".
std::string EntryWithName(std::string entry, std::string_view name);

// Fills `table` from `ProgramFolder`/KEX.LNG for table.ActiveLanguage; a
// language of which the file has no line takes the English texts, and
// MissingLanguage says so.
// False on any failure (missing or empty file, entry above 500, a plain line
// shorter than five characters, a code leaving 0..255); the entries filled
// before the failing line stay.
bool LoadLanguageFile(const std::string& programFolder, LanguageTable& table,
                      std::string* error = nullptr);

// What is said of a language file cut short, as `file` names it, in
// English: the table may not hold the text.
std::string LanguageCutText(const LanguageTable& table, const std::string& file);

// One plain line "L" + three digits + separator + text, enciphered for line
// `index` (from 0) of the file; what the build tool writes.
std::string EncipherLanguageLine(const std::string& plain, int index, const std::string& key);

}  // namespace kex
