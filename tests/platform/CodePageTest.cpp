// Code pages of the font character sets: bytes read as the letters a reader
// of that code page sees, in capitals and small letters, and found whole.
#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/qt/Encoding.h"

using namespace kex;

namespace {

// "日本" in Shift-JIS: the second byte of 本 is "{".
const std::string kNihon = "\x93\xFA\x96\x7B";

TEST(CodePage, EachCharacterSetReadsInItsCodePage) {
  struct Case {
    int charset;
    int codePage;
    std::string bytes;
    std::u32string text;
  };
  const std::vector<Case> cases = {
      {0, 1252, "\xC0\xC1\xC2\x80", U"ÀÁÂ€"},
      {204, 1251, "\xC0\xC1\xC2", U"АБВ"},
      {161, 1253, "\xC1\xC2\xC3", U"ΑΒΓ"},
      {238, 1250, "\x8A\xE8", U"Šč"},
      {162, 1254, "\xD0\xFE", U"Ğş"},
      {186, 1257, "\xC0\xE0", U"Ąą"},
      {177, 1255, "\xE0\xE1", U"אב"},
      {178, 1256, "\xC7\xC8", U"اب"},
      {222, 874, "\xA1\xA2", U"กข"},
      {163, 1258, "\xC3", U"Ă"},
      {128, 932, kNihon + "A", U"日本A"},
      {134, 936, "\xD6\xD0", U"中"},
      {129, 949, "\xC7\xD1", U"한"},
      {136, 950, "\xA4\xA4", U"中"},
      // The symbol set and numbers of no code page read as Western.
      {2, 1252, "\xC0", U"À"},
      {77, 1252, "\xC0", U"À"},
      {255, 1252, "\xC0", U"À"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    EXPECT_EQ(CodePageOfCharset(c.charset), c.codePage);
    EXPECT_EQ(DecodeCodePage(c.bytes, c.codePage), c.text);
    EXPECT_EQ(EncodeCodePage(c.text, c.codePage), c.bytes);
    const QString shown = FromCharset(c.bytes, c.charset);
    EXPECT_EQ(shown, QString::fromUcs4(c.text.data(), static_cast<qsizetype>(c.text.size())));
    EXPECT_EQ(ToCharset(shown, c.charset), c.bytes);
  }
}

TEST(CodePage, BytesThatMakeNoCharacterAndCharactersAPageLacks) {
  // A Western hole stands for the control character of its number, as before.
  EXPECT_EQ(DecodeCodePage("\x81", 1252), U"\u0081");
  // A lead byte cut off at the end of a run is no character.
  EXPECT_EQ(DecodeCodePage("A\x93", 932), U"A\uFFFD");
  EXPECT_EQ(EncodeCodePage(U"АБВ", 1252), "???");
  EXPECT_EQ(EncodeCodePageExactly(U"АБВ", 1252), std::nullopt);
  EXPECT_EQ(EncodeCodePageExactly(U"Ω", 1251), std::nullopt);
  EXPECT_EQ(EncodeCodePageExactly(U"Ω", 1253), "\xD9");
  EXPECT_EQ(Utf8ToCodePage("5. M\xC3\xA4rz 2026", 1252), "5. M\xE4rz 2026");
  EXPECT_EQ(Utf8ToCodePage("5 \xD0\xBC\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0", 1251), "5 \xEC\xE0\xF0\xF2\xE0");
  EXPECT_EQ(Utf8ToCodePage("M\xC3\xA4rz", 1251), "M?rz");
  EXPECT_EQ(Utf8ToCodePage("\xFF", 1252), "?");
}

// Windows-1252 text naming a file in UTF-8: each part reads as itself, and
// only well-formed UTF-8 of two bytes or more counts as UTF-8.
TEST(CodePage, TextNamingFilesReadsEachPartInItsOwnEncoding) {
  struct Case {
    std::string bytes;
    std::u32string chars;
  } cases[] = {
      {"plain", U"plain"},
      {"Caf\xE9 \x80: /r/M\xC3\xA4rz.kex", U"Café €: /r/März.kex"},
      {"/r/\xD0\x96\xE2\x82\xAC\xF0\x9F\x93\x84", U"/r/Ж€📄"},
      {"\xC3\x28 \xC0\x80 \xE0\x80\x80 \xED\xA0\x80 \xF4\x90\x80\x80 \xC3", U"Ã( À€ à€€ í\u00A0€ ô\u0090€€ Ã"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeTextNamingFiles(c.bytes), c.chars) << c.bytes;
    EXPECT_EQ(FromTextNamingFiles(c.bytes), QString::fromUcs4(c.chars.data(), static_cast<qsizetype>(c.chars.size())));
    const std::string utf8 = EncodeUtf8(c.chars);
    EXPECT_EQ(DecodeTextNamingFiles(utf8), c.chars) << c.bytes;  // a second reading changes nothing
  }
  EXPECT_EQ(EncodeUtf8(U"aé€😀"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

// Two-byte text reads a character at a time as the C library's converter
// reads each, for every pair of bytes and for long runs of any bytes: the
// characters a report repeats are decoded once and kept. A pair whose
// first byte the converter refuses reads as U+FFFD, its second byte
// beginning the next character; a pair it steps over refused is one U+FFFD.
TEST(CodePage, TwoByteTextReadsAsTheConverterReadsEachCharacter) {
  auto converted = [](const std::string& bytes, int codePage) {
    std::u32string out;
    for (size_t i = 0; i < bytes.size();) {
      const size_t length = CharacterLength(bytes, i, codePage);
      iconv_t cd = iconv_open("UTF-32LE", ("CP" + std::to_string(codePage)).c_str());
      char* in = const_cast<char*>(bytes.data() + i);
      size_t left = length;
      char32_t buffer[8];
      char* o = reinterpret_cast<char*>(buffer);
      size_t room = sizeof buffer;
      const size_t r = iconv(cd, &in, &left, &o, &room);
      iconv_close(cd);
      const size_t made = static_cast<size_t>(o - reinterpret_cast<char*>(buffer)) / 4;
      if (r != static_cast<size_t>(-1)) {
        out.append(buffer, made);
        i += length;
      } else {
        out += U'\uFFFD';
        i += left == length ? 1 : length;
      }
    }
    return out;
  };
  std::mt19937 random(7);
  for (int codePage : {932, 936, 949, 950}) {
    SCOPED_TRACE(codePage);
    // Twice each: the second reading is the one kept.
    for (int round = 0; round < 2; ++round)
      for (int pair = 0; pair < 0x10000; ++pair) {
        const std::string bytes{'A', static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF), 'B'};
        ASSERT_EQ(DecodeCodePage(bytes, codePage), converted(bytes, codePage)) << pair;
      }
    for (int run = 0; run < 300; ++run) {
      std::string bytes(std::uniform_int_distribution<size_t>(0, 60)(random), ' ');
      for (char& b : bytes) b = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
      ASSERT_EQ(DecodeCodePage(bytes, codePage), converted(bytes, codePage));
    }
  }
}

TEST(CodePage, TwoByteCharactersStayWhole) {
  EXPECT_EQ(CharacterLength(kNihon, 0, 932), 2u);
  EXPECT_EQ(CharacterLength(kNihon, 2, 932), 2u);
  EXPECT_EQ(CharacterLength(kNihon, 2, 1252), 1u);
  // In Korean "{" may not follow a lead byte.
  EXPECT_EQ(CharacterLength("\xC7{", 0, 949), 1u);
  EXPECT_EQ(CharacterLength("\x93", 0, 932), 1u);
  // In a report line a delimiter is never a second byte.
  EXPECT_EQ(LineCharacterLength(kNihon, 2, 932, '{', '}'), 1u);
  EXPECT_EQ(LineCharacterLength(kNihon, 2, 932, '<', '>'), 2u);
  EXPECT_EQ(LineCharacterLength("\x81@", 0, 932, '@', '~'), 1u);
  EXPECT_EQ(FindInCodePage(kNihon, "{", 932), std::string::npos);
  EXPECT_EQ(FindInCodePage(kNihon, "{", 1252), 3u);
  EXPECT_EQ(FindInCodePage(kNihon + "{", "{", 932), 4u);
  EXPECT_EQ(FindInCodePage("\x81\x40\x40", "\x40", 932), 2u);
}

TEST(CodePage, LetterCaseAsAReaderOfTheCodePageSeesIt) {
  struct Case {
    int codePage;
    std::string text, upper, lower, proper;
  };
  const std::vector<Case> cases = {
      {1252, "a\xF1o \xE9T\xC9 \xFF\xF7\xDF", "A\xD1O \xC9T\xC9 \x9F\xF7\xDF", "a\xF1o \xE9t\xE9 \xFF\xF7\xDF",
       "A\xF1o \xC9t\xE9 \x9F\xF7\xDF"},
      // Cyrillic ч and я, which Western rules would turn into other signs.
      {1251, "\xE0\xF7\xFF.\xC0\xD7", "\xC0\xD7\xDF.\xC0\xD7", "\xE0\xF7\xFF.\xE0\xF7", "\xC0\xF7\xFF.\xC0\xF7"},
      // Greek final sigma has the capital sigma.
      {1253, "\xE1\xF2 \xC1", "\xC1\xD3 \xC1", "\xE1\xF2 \xE1", "\xC1\xF2 \xC1"},
      // Japanese: a byte after a lead byte is no letter; full-width letters change.
      {932, "\x83\x41\x83\x61 a\x82\x81", "\x83\x41\x83\x61 A\x82\x60", "\x83\x41\x83\x61 a\x82\x81",
       "\x83\x41\x83\x61 A\x82\x81"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(UpperInCodePage(c.text, c.codePage), c.upper);
    EXPECT_EQ(LowerInCodePage(c.text, c.codePage), c.lower);
    EXPECT_EQ(ProperCaseInCodePage(c.text, c.codePage), c.proper);
  }
}

}  // namespace

// The search find passes whole reports through, skipping ahead on bytes that
// cannot end the text: every place it may stand, and near misses.
TEST(CodePage, FoldedSearchFindsTheFirstPlace) {
  const auto* capitals = CapitalBytes(1252);
  ASSERT_NE(capitals, nullptr);
  struct Case {
    std::string_view text, needle;
    bool fold;
    size_t at;
  };
  constexpr size_t none = std::string_view::npos;
  const Case cases[] = {
      {"Product 99", "product 99", true, 0},
      {"xx Product 99", "PRODUCT 99", true, 3},
      {"Product 9", "product 99", true, none},       // the text ends first
      {"aaab", "aab", true, 1},                      // a repeated start
      {"abcabd", "abd", false, 3},                   // the last byte matches first
      {"\xC9t\xE9", "\xE9T\xC9", true, 0},           // accented capitals
      {"\xC9t\xE9", "\xE9T\xC9", false, none},       // letter case kept
      {"Product", "product", false, none},
      {"a needle", "needle", false, 2},              // at the very end
      {"needle needle", "needle", false, 0},
      {"ne", "needle", true, none},                  // longer than the text
      {"anything", "", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.needle));
    EXPECT_EQ(FoldedSearch(c.needle, c.fold ? capitals : nullptr).In(c.text), c.at);
  }
}

// Two searches find a text in the same places when the same bytes stand
// for each of its characters: then a report changing between their code
// pages can be searched as one text.
TEST(CodePage, FoldedSearchesAlikeWhereTheSameBytesStandForTheText) {
  struct Case {
    int a, b;
    std::string_view needleA, needleB;
    bool fold, alike;
  };
  const Case cases[] = {
      {1252, 1251, "Product 9", "Product 9", true, true},
      {1252, 1253, "Product 9", "Product 9", true, true},
      {1252, 1254, "line", "line", true, false},  // dotless i folds to I there
      {1252, 1254, "line", "line", false, true},
      {1252, 1251, "\xFF", "\xFF", true, false},  // ÿ here, я there
      {1252, 1252, "line", "lines", true, false},
      {1252, 1252, "line", "lane", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + "/" + std::to_string(c.b) + " " + std::string(c.needleA));
    const FoldedSearch a(c.needleA, c.fold ? CapitalBytes(c.a) : nullptr), b(c.needleB, c.fold ? CapitalBytes(c.b) : nullptr);
    EXPECT_EQ(a.FindsAlike(b), c.alike);
    EXPECT_EQ(b.FindsAlike(a), c.alike);
  }
}

// Over long texts the search weighs many places at once: the text is found
// at every place around those steps, past near misses, in the code pages
// whose letters fold from one, two or three bytes.
TEST(CodePage, FoldedSearchFindsTheFirstPlaceInLongTexts) {
  struct Case {
    int codePage;
    std::string needle;  // as typed
    std::string written;  // as the text holds it
    std::string nearMiss;
  };
  const Case cases[] = {
      {1252, "Product 999970", "PRODUCT 999970", "Product 999960"},
      {1252, "p", "P", "q"},
      {1252, "\xE9t\xC9", "\xC9T\xE9", "\xC9T\xE8"},
      {1251, "\xE0\xE1\xE2", "\xC0\xC1\xC2", "\xC0\xC1\xC3"},
      {1254, "Ii", "\xFDi", "\xFDj"},  // three bytes fold to I
      {1252, "a  z", "A  Z", "a  y"},
      {1252, "\x9F\x8A", "\xFF\x9A", "\xFF\x9B"},  // both cases apart by more than 0x20
  };
  for (const Case& c : cases) {
    for (bool fold : {true, false}) {
      const auto* capitals = fold ? CapitalBytes(c.codePage) : nullptr;
      const FoldedSearch search(c.needle, capitals);
      // Folded alike, the slow way.
      auto first = [&](const std::string& text) {
        auto f = [&](char b) { return capitals ? (*capitals)[static_cast<unsigned char>(b)] : static_cast<unsigned char>(b); };
        for (size_t at = 0; at + c.needle.size() <= text.size(); ++at) {
          size_t k = 0;
          while (k < c.needle.size() && f(text[at + k]) == f(c.needle[k])) ++k;
          if (k == c.needle.size()) return at;
        }
        return std::string_view::npos;
      };
      ASSERT_EQ(first(c.written), fold ? 0u : std::string_view::npos) << c.needle;
      for (size_t at = 0; at < 70; ++at) {
        for (size_t after : {0, 1, 17}) {
          std::string text(at, '.');
          for (size_t m = 0; m + c.nearMiss.size() <= at; m += c.nearMiss.size() + 3) text.replace(m, c.nearMiss.size(), c.nearMiss);
          text += c.written + std::string(after, '-');
          SCOPED_TRACE(c.needle + " at " + std::to_string(at) + "+" + std::to_string(after) + (fold ? "" : ", case kept"));
          ASSERT_EQ(search.In(text), first(text));
          text.resize(text.size() - after - 1);
          ASSERT_EQ(search.In(text), first(text));
        }
      }
    }
  }
}

// One text written in several code pages, looked for in a long text at
// once: found where the first of them stands, wherever that is (around the
// stretches the text is read in, spanning two of them), each form folded
// as its own code page folds.
TEST(CodePage, AnyOfSearchesFindsTheFirstOfThemAll) {
  const FoldedSearch western("x\xF8y", CapitalBytes(1252)), baltic("x\xB8y", CapitalBytes(1257));
  constexpr size_t none = std::string_view::npos;
  EXPECT_EQ(AnyOfSearches().In("x\xF8y"), none);
  for (size_t at : {size_t{0}, size_t{5}, size_t{32766}, size_t{32767}, size_t{32768}, size_t{70000}}) {
    for (const std::string& form : {std::string("X\xD8Y"), std::string("x\xA8Y")}) {
      SCOPED_TRACE(std::to_string(at) + (form[1] == '\xD8' ? " Western" : " Baltic"));
      std::string text(at + 100000, '.');
      text.replace(at, 3, form);
      // The other form further on: only the first counts.
      text.replace(at + 40000, 3, form[1] == '\xD8' ? "x\xB8y" : "x\xF8y");
      AnyOfSearches both;
      both.Add(western);
      both.Add(baltic);
      EXPECT_EQ(both.In(text), at);
      EXPECT_EQ(both.In(std::string_view(text).substr(0, at + 2)), none);  // cut before its end
      AnyOfSearches one;
      one.Add(form[1] == '\xD8' ? western : baltic);
      EXPECT_EQ(one.In(text), at);
    }
  }
  // The same bytes folded otherwise: a Turkish dotless i is a small I.
  const FoldedSearch westernLine("line", CapitalBytes(1252)), turkishLine("line", CapitalBytes(1254));
  AnyOfSearches lines, westernOnly;
  for (AnyOfSearches* s : {&lines, &westernOnly}) s->Add(westernLine), s->Add(westernLine);
  lines.Add(turkishLine);
  EXPECT_EQ(lines.In("..L\xFDNE"), 2u);
  EXPECT_EQ(lines.In("..LINE"), 2u);
  EXPECT_EQ(westernOnly.In("..L\xFDNE"), none);
}
