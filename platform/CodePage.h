#pragma once
// The code pages of the font character sets a report may choose. Text stays
// bytes everywhere; the bytes of a run are read as characters in the code
// page of the font it is drawn with — where it is drawn, put in capitals or
// searched.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kex {

constexpr int kWesternCodePage = 1252;

// The code page of a platform character-set number (204 Cyrillic: 1251,
// 128 Japanese: 932, ...). The Western set, the symbol set and numbers with
// no code page of their own read as 1252.
int CodePageOfCharset(int charset);

// Japanese, Chinese and Korean: a character may take two bytes.
bool IsDoubleByteCodePage(int codePage);
// Bytes the character at `at` takes: 2 for a lead byte followed by a byte
// that may follow it in the code page, else 1; 0 at the end.
size_t CharacterLength(std::string_view text, size_t at, int codePage);
// As CharacterLength in a report line cut at the delimiters `open` and
// `close`: a delimiter is never the second byte of a character.
size_t LineCharacterLength(std::string_view line, size_t at, int codePage, char open, char close);

// The characters of a single-byte code page, byte by byte; nullptr for the
// double-byte ones. A byte the code page leaves undefined stands for the
// control character of its own number.
const std::array<char32_t, 256>* SingleByteCharacters(int codePage);

// Bytes as Unicode; bytes that make no character become U+FFFD.
std::u32string DecodeCodePage(std::string_view bytes, int codePage);
// The one character `character` (bytes of one, as CharacterLength takes
// them) reads as; U+FFFD when it reads as none or as more than one.
char32_t DecodeCharacter(std::string_view character, int codePage);
// Unicode as bytes; a character the code page lacks becomes "?".
std::string EncodeCodePage(std::u32string_view text, int codePage);
// Unicode as bytes; nothing when the code page lacks one of the characters.
std::optional<std::string> EncodeCodePageExactly(std::u32string_view text, int codePage);
// As EncodeCodePageExactly, a character the code page lacks written in its
// other case where the code page has that: a text looked for in either case.
std::optional<std::string> EncodeCodePageAnyCase(std::u32string_view text, int codePage);
// UTF-8 text (what the desktop gives, such as regional date forms) as bytes;
// characters the code page lacks become "?".
std::string Utf8ToCodePage(std::string_view utf8, int codePage);

// Text that may name files: Windows-1252 (language and report text) around
// paths, which keep the file system's bytes, UTF-8. What is valid UTF-8 of
// two bytes or more reads as UTF-8, every other byte in Windows-1252; such
// pairs are next to never met in Windows-1252 prose.
std::u32string DecodeTextNamingFiles(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);
// UTF-8 as Unicode; a byte that starts no character becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view utf8);

// Letter case as a reader of the code page sees it: accented, Greek and
// Cyrillic letters change too; a letter whose other case the code page
// lacks stays as it is. A two-byte character is never taken apart.
std::string UpperInCodePage(std::string text, int codePage);
std::string LowerInCodePage(std::string text, int codePage);
// A capital at the start and after every blank or ".", small letters elsewhere.
std::string ProperCaseInCodePage(std::string text, int codePage);
// The capital of each byte of a single-byte code page; nullptr for the
// double-byte ones.
const std::array<unsigned char, 256>* CapitalBytes(int codePage);

// The letter a character is compared as when letter case does not count:
// the capital of its small letter, by Unicode's simple case (so a capital
// a code page lacks is found as its small letter).
char32_t CapitalOf(char32_t c);

// How single-byte text is found as it is drawn: each byte stands for the
// first byte drawn as the same character (SingleByteCharacters, bytes the
// code page leaves undefined as they are drawn), or, with `anyCase`, as a
// character of the same capital. nullptr for the double-byte code pages.
const std::array<unsigned char, 256>* DrawnClasses(int codePage, bool anyCase);
// `text` as the bytes of single-byte `codePage` DrawnClasses folds it to;
// nothing when a character is drawn by no byte of it (in any case, with
// `anyCase`), or for a double-byte code page.
std::optional<std::string> EncodeAsDrawn(std::u32string_view text, int codePage, bool anyCase);

// A search for one text in single-byte text, the bytes of both first put
// through `fold` (capitals, for a search that ignores letter case; null:
// bytes as they are). It skips ahead on a byte that cannot end the text, as
// find passes over whole reports.
class FoldedSearch {
 public:
  FoldedSearch(std::string_view needle, const std::array<unsigned char, 256>* fold);
  // Where the text first stands in `text`; npos when nowhere.
  size_t In(std::string_view text) const;
  const std::string& Needle() const { return needle_; }
  // Whether `other` finds the text in the same places of any text: the
  // same bytes stand for each of its characters.
  bool FindsAlike(const FoldedSearch& other) const;

 private:
  size_t SkipSearch(std::string_view text, size_t from) const;
  std::array<unsigned char, 256> fold_;
  std::string needle_;  // folded
  std::array<size_t, 256> skip_;
  // The bytes that fold to the needle's first and to its last byte, when
  // few enough to look for sixteen places at a time (else none).
  std::string firstBytes_, lastBytes_;
};

// Searches for one text written in several single-byte code pages, run
// over the same text at once: where any of them first finds it. Searches
// finding the text alike count once.
class AnyOfSearches {
 public:
  void Add(const FoldedSearch& search);
  // Where the first of the searches finds the text in `text`; npos when
  // none does (always, with none added).
  size_t In(std::string_view text) const;
  bool Empty() const { return searches_.empty(); }

 private:
  std::vector<const FoldedSearch*> searches_;
  size_t longest_ = 0;  // needle
};

// Where `needle` first stands in `text` as whole characters (never from the
// second byte of a two-byte character); npos when nowhere.
size_t FindInCodePage(std::string_view text, std::string_view needle, int codePage);

}  // namespace kex
