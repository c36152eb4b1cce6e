/*
 * Holds one table of Code 39 patterns and serves it in two notations. The drawing lookup folds
 * small letters to capitals and adds "#"; the width-symbol lookup takes characters as they are, so
 * its caller must supply capitals. The carry test is built on the drawing lookup.
 */
#include "barcode/Code39.h"

#include <array>
#include <string>

namespace kex {

namespace {

struct Code39Entry {
  char c;
  const char* pattern;
};

// Wide elements marked "4" (bar) and "2" (space); three wide in nine.
constexpr std::array<Code39Entry, 44> kCode39Table = {{
    {'0', "313241413"}, {'1', "413231314"}, {'2', "314231314"}, {'3', "414231313"},
    {'4', "313241314"}, {'5', "413241313"}, {'6', "314241313"}, {'7', "313231414"},
    {'8', "413231413"}, {'9', "314231413"}, {'A', "413132314"}, {'B', "314132314"},
    {'C', "414132313"}, {'D', "313142314"}, {'E', "413142313"}, {'F', "314142313"},
    {'G', "313132414"}, {'H', "413132413"}, {'I', "314132413"}, {'J', "313142413"},
    {'K', "413131324"}, {'L', "314131324"}, {'M', "414131323"}, {'N', "313141324"},
    {'O', "413141323"}, {'P', "314141323"}, {'Q', "313131424"}, {'R', "413131423"},
    {'S', "314131423"}, {'T', "313141423"}, {'U', "423131314"}, {'V', "324131314"},
    {'W', "424131313"}, {'X', "323141314"}, {'Y', "423141313"}, {'Z', "324141313"},
    {'-', "323131414"}, {'.', "423131413"}, {' ', "324131413"}, {'$', "323232313"},
    {'/', "323231323"}, {'+', "323132323"}, {'%', "313232323"}, {'*', "323141413"},
}};

// Matches exactly, with no folding of case; an empty view means the character has no pattern.
std::string_view Lookup(unsigned char c) {
  for (const auto& e : kCode39Table)
    if (static_cast<unsigned char>(e.c) == c) return e.pattern;
  return {};
}

}  // namespace

std::string_view Code39DrawPattern(unsigned char c) {
  if (c == '#') return "3231414131";
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  return Lookup(c);
}

// Both excluded characters do have draw patterns, so the test for an empty pattern alone would let
// them through.
bool Code39CarriesCharacter(unsigned char c) {
  return c != '*' && c != '#' && !Code39DrawPattern(c).empty();
}

// The table holds "*" too, so it has to be refused first. "0" goes from "313241413" to
// "1A1C3A3A1".
std::string Code39WidthSymbols(unsigned char c) {
  if (c == '*') return {};
  std::string out;
  for (char d : Lookup(c)) {
    switch (d) {
      case '3': out += '1'; break;
      case '4': out += '3'; break;
      case '1': out += 'A'; break;
      case '2': out += 'C'; break;
    }
  }
  return out;
}

}  // namespace kex
