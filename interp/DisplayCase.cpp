/*
 * Changes the case of single-byte Windows-1252 text, one byte for one byte, so lengths stay the
 * same. Two private mappings do the work, and the public functions apply them to a character, a
 * whole string or word by word.
 */
#include "interp/DisplayCase.h"

namespace kex {

namespace {

unsigned char ToUpper1252(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  // 0xF7 is the division sign in the middle of the accented letters and has no capital.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 0x9A: return 0x8A;  // s caron
    case 0x9C: return 0x8C;  // oe
    case 0x9E: return 0x8E;  // z caron
    case 0xFF: return 0x9F;  // y diaeresis
    default: return c;
  }
}

unsigned char ToLower1252(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
  }
}

}  // namespace

char DisplayUpperChar(char c) { return static_cast<char>(ToUpper1252(static_cast<unsigned char>(c))); }

std::string DisplayUpper(std::string text) {
  for (char& c : text) c = static_cast<char>(ToUpper1252(static_cast<unsigned char>(c)));
  return text;
}

std::string DisplayLower(std::string text) {
  for (char& c : text) c = static_cast<char>(ToLower1252(static_cast<unsigned char>(c)));
  return text;
}

// A word's first byte uses up the capital even if it is no letter: "j.r. SMITH" gives "J.R.
// Smith", "1ST" gives "1st".
std::string DisplayProperCase(std::string text) {
  bool startOfWord = true;
  for (char& c : text) {
    auto u = static_cast<unsigned char>(c);
    bool separator = c == ' ' || c == '.';
    c = static_cast<char>(startOfWord ? ToUpper1252(u) : ToLower1252(u));
    startOfWord = separator;
  }
  return text;
}

}  // namespace kex
