#pragma once
// Reports holding a text split across command blocks of every kind, with
// values from the whole range each command takes, and what a reader of
// the page sees of it, told by the rules of the page, not by the code: the
// text after a block stands joined to the text before it unless the block
// moves where the next text stands (a column, a TAB of a pixel or more, an
// XY, a line move, a circle in the line), stands between them (a barcode)
// or turns the runs after it right or centred; a run is drawn without its outer blanks unless trimming is
// off; page words print their number between two blanks where the text
// before them ended, unless the region is hidden; a field code prints its
// value in its run. Find goes to the page that shows the text whole, and
// highlights every run and printed word of it.
#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace kextest {

struct ShownCase {
  std::string report;
  std::string line;    // the line holding the text, for messages
  std::string needle;  // as typed
  int matchCase = 0;
  int32_t page = 0;  // the page find goes to; 0 when no page shows the text
  // What is drawn highlighted there, in order: the runs as drawn (without
  // their outer blanks when trimming is on) and the page words as printed.
  std::vector<std::string> highlighted;
};

namespace shown {

// Letters no other line of the reports holds.
inline const std::string kNeedleLetters = "qwzjkvbmgyQWZJKVBMGY0123456789";
constexpr int kLines = 40, kLinesAPage = 5;

// How a row of blocks leaves the text around it.
enum class Effect {
  None, Upper, Lower, FirstUp, CaseOff, TrimOff, TrimOn, AlignAside, AlignLeft, PrintsPage, HidesPage,
  FillsPage,     // the line's next move goes past the page's end
  StillLineMove  // a move to the next line by nothing: where the page is not full yet
};

struct Blocks {
  std::string text;
  bool joined = true;  // the text after it stands where the text before it ended
  Effect effect = Effect::None;
};

inline std::string Pick(std::mt19937& rng, const std::vector<std::string>& from) {
  return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
}
inline int Between(std::mt19937& rng, int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); }

// A quarter point size anywhere in the range the page takes, or one it refuses.
inline std::string Size(std::mt19937& rng) {
  if (Between(rng, 0, 5) == 0) return Pick(rng, {"0", "-3", "3000", "abc", ""});
  return std::to_string(Between(rng, 1, 288) * 0.25);
}

// One row of blocks between two parts of the text, of any kind.
inline Blocks AnyBlocks(std::mt19937& rng) {
  const auto tab = [&]() -> Blocks {
    const std::string special = Pick(rng, {"0", "1", "-1", "14", "-14", "15", "-15", "16", "7.5", "abc", "", "1e9"});
    const std::string v = Between(rng, 0, 1) ? special : std::to_string(Between(rng, -3000, 3000));
    const double n = std::atof(v.c_str());
    // A move no page can take is refused: nothing moves.
    return {"{TAB=" + v + "}", std::abs(n) < 15 || std::abs(n) > 1e8};
  };
  const auto xy = [&]() -> Blocks {
    const std::string x = Pick(rng, {"0", "-5", "1", "1440", "", "$X", "1e9"});
    const std::string y = Pick(rng, {"0", "", "-3", "7", "5000", "1e9"});
    const double nx = x == "$X" ? 0 : std::atof(x.c_str()), ny = std::atof(y.c_str());
    const bool moves = (nx > 0 && nx <= 1e8) || (ny > 0 && ny <= 1e8);
    return {"{XY=" + x + "," + y + "}", !moves};
  };
  const std::string bar = Pick(rng, {"B39", "BAR", "B128B", "BEAN128", "EAN13", "B2OF5INT", "B128C"});
  const std::vector<Blocks> kinds = {
      {"{B=" + Pick(rng, {"1", "0", "Y", "N", "", "TRUE", "x"}) + "}"},
      {"{U=" + Pick(rng, {"1", "0", "Y", "n"}) + "}"},
      {"{I=" + Pick(rng, {"1", "0", "y", "maybe"}) + "}"},
      {"{ST=" + Pick(rng, {"1", "0", "Y", "Z"}) + "}"},
      {"{F=" + Pick(rng, {"Arial", "Times New Roman", "Courier", "", "NoSuchFace"}) + "}"},
      {"{S=" + Size(rng) + "}"},
      {"{C=" + Pick(rng, {"0", "12", "15", "16", "-1", "0,0,255", "255,128", "300,0,0", "abc"}) + "}"},
      {"{CS=" + Pick(rng, {"0", "161", "204", "238", "128", "300", "x"}) + "}"},
      {"{CHARSET=0}"},
      {"{W=" + Pick(rng, {"0", "3", "0.2", "2000"}) + "}"},
      {"{B=1;C=12;S=" + Size(rng) + ";U=1}"},
      {"{B=1}{I=1}"},
      {"{}"},
      {"{ ; }"},
      tab(),
      xy(),
      {"{" + Pick(rng, {"1440", "0", "$X", "2.5cm"}) + "}", false},
      {"{" + Pick(rng, {"00", "-5", "+0", "0.0"}) + "}"},  // no positions: unknown words
      {"{\\N}", false},
      {"{\\P}", false},
      {"{SPACING=0;\\N}", true, Effect::StillLineMove},
      {"{" + Pick(rng, {"TOP", "TopOfPage"}) + "}", false},
      {"{\\NP}", true, Effect::FillsPage},
      {"{SUBSECTIONHEIGHT=" + Pick(rng, {"0", "100"}) + "}"},
      {"{SUBSECTIONHEIGHT=100000}", true, Effect::FillsPage},
      {"{LINE=100,2000}"},
      {"{BOX=100,100,500,300}"},
      {"{BOXF=100,100,500,300}"},
      {"{XYLINE=100,100,900,100}"},
      {"{ANYLINE=100,100,300,300}"},
      {"{CIRCLE=0,0,50}", false},
      {"{CIRCLE=500,500,50}"},
      {"{CIRC=0,0,100}", false},
      {"{CIRC=500,500,100}"},
      {"{PIC=nowhere.png,0,0,100,100}"},
      {"{LINK=http://example.com/a?b=c}"},
      {"{" + Pick(rng, {"NOLINK", "ENDLINK", "REM=note", "TEXT=x", "NUM=3", "SND=x.wav", "ANG=90", "VERT", "VERTBAR",
                        "FOO=1", "ZORK", "E", "T", "PRINT", "FORMAT="}) +
       "}"},
      {"{" + bar + ";NOBAR}"},
      {"{" + bar + "}12{NOBAR}", false},  // a symbol between the two texts
      {"{UPPER=" + Pick(rng, {"Y", "1", "S"}) + "}", true, Effect::Upper},
      {"{LOWER=Y}", true, Effect::Lower},
      {"{FUP=1}", true, Effect::FirstUp},
      {"{UPPER=N;LOWER=;FUP=no}", true, Effect::CaseOff},
      {"{TR=" + Pick(rng, {"N", "0"}) + "}", true, Effect::TrimOff},
      {"{TRIM=" + Pick(rng, {"Y", "1", ""}) + "}", true, Effect::TrimOn},
      {"{A=" + Pick(rng, {"R", "r", "C", "c"}) + "}", true, Effect::AlignAside},
      {"{A=" + Pick(rng, {"L", "l", "", "X", " R", "RR"}) + "}", true, Effect::AlignLeft},
  };
  return kinds[std::uniform_int_distribution<size_t>(0, kinds.size() - 1)(rng)];
}

// A page word between two parts: printed where the text before it ended,
// unless in a region hidden (when hidden regions are not shown).
inline Blocks PageWordBlocks(std::mt19937& rng, bool hiddenShown) {
  const std::string word = Pick(rng, {"PAG", "pag", "PAGAUX", "PAGAUX_R"});
  switch (Between(rng, 0, 3)) {
    case 0: return {"{" + word + "}", true, Effect::PrintsPage};
    case 1: return {"{B=1;" + word + "}", true, Effect::PrintsPage};
    case 2: return {"{" + word + ";I=1}{C=3}", true, Effect::PrintsPage};
    default:
      if (hiddenShown) return {"{NOPRINT;" + word + ";PRINT}", true, Effect::PrintsPage};
      return {"{NOPRINT;" + word + ";PRINT}", false, Effect::HidesPage};
  }
}

inline char UpperOf(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
inline char LowerOf(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// One case: a text of the letters above, split at one to three places, on
// a line of page 2 to 8 of a report of forty lines, five a page; letter
// case kept in some with `matchCaseToo`; `hiddenShown` as the viewer's
// option to show hidden regions.
inline ShownCase MakeCase(uint32_t seed, bool matchCaseToo = true, bool hiddenShown = true) {
  std::mt19937 rng(seed);
  ShownCase c;
  c.matchCase = matchCaseToo && Between(rng, 0, 4) == 0 ? 1 : 0;
  const int at = Between(rng, 7, kLines - 3);  // the line, from 1
  const int32_t page = (at - 1) / kLinesAPage + 1;
  const bool pageWord = Between(rng, 0, 5) == 0;
  const bool fieldCode = !pageWord && Between(rng, 0, 7) == 0;
  // The text, with a blank or two among its letters.
  std::string text;
  const int length = Between(rng, 3, 9);
  for (int i = 0; i < length; ++i)
    text += (i > 0 && i + 1 < length && Between(rng, 0, 5) == 0) ? ' ' : kNeedleLetters[static_cast<size_t>(
                                                                               Between(rng, 0, static_cast<int>(kNeedleLetters.size()) - 1))];
  // Split at one to three places into parts, and what stands between them.
  std::vector<size_t> cuts;
  const int splits = Between(rng, 1, 3);
  for (int i = 0; i < splits; ++i) cuts.push_back(static_cast<size_t>(Between(rng, 1, length - 1)));
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t cut : cuts) {
    parts.push_back(text.substr(from, cut - from));
    from = cut;
  }
  parts.push_back(text.substr(from));
  std::vector<Blocks> between;
  for (size_t i = 0; i + 1 < parts.size(); ++i) between.push_back(AnyBlocks(rng));
  // A page number in the text: printed by a word between two parts, or by
  // a field code in a part.
  const std::string number = std::to_string(page);
  std::string needle = text;
  if (pageWord) {
    const size_t k = static_cast<size_t>(Between(rng, 0, static_cast<int>(between.size()) - 1));
    between[k] = PageWordBlocks(rng, hiddenShown);
    size_t split = 0;
    for (size_t i = 0; i <= k; ++i) split += parts[i].size();
    needle = text.substr(0, split) + " " + number + " " + text.substr(split);
  } else if (fieldCode) {
    const size_t k = static_cast<size_t>(Between(rng, 0, static_cast<int>(parts.size()) - 1));
    size_t split = 0;
    for (size_t i = 0; i < k; ++i) split += parts[i].size();
    split += parts[k].size() / 2;
    const size_t inPart = parts[k].size() / 2;
    parts[k].insert(inPart, "@@pag");
    needle = text.substr(0, split) + number + text.substr(split);
  }
  const bool trimOffAtStart = Between(rng, 0, 4) == 0;
  const std::string before = Pick(rng, {"Line ", "Line", " ", ""}), after = Pick(rng, {" of text", "", "  "});

  // The line as written.
  std::string line = trimOffAtStart ? "{TR=N}" : "";
  line += before;
  for (size_t i = 0; i < parts.size(); ++i) {
    line += parts[i];
    if (i < between.size()) line += between[i].text;
  }
  line += after + "{\\N}";
  c.line = line;

  // What the page shows: texts joined where nothing set them apart, each of
  // the pieces drawn.
  struct Piece {
    std::string drawn;
    size_t group;
  };
  std::vector<Piece> pieces;
  std::vector<std::string> groups(1);
  std::vector<std::vector<size_t>> owner(1);  // piece of each character of a group
  bool trim = !trimOffAtStart, apart = true, aside = false, full = false;
  Effect caseFilter = Effect::None;
  auto add = [&](std::string drawn) {
    if (apart || aside) {
      if (!groups.back().empty()) {
        groups.emplace_back();
        owner.emplace_back();
      }
    }
    apart = false;
    pieces.push_back({drawn, groups.size() - 1});
    groups.back() += drawn;
    owner.back().resize(groups.back().size(), pieces.size() - 1);
  };
  auto run = [&](std::string t) {
    const size_t code = t.find("@@pag");
    if (code != std::string::npos) t.replace(code, 5, number);
    if (caseFilter == Effect::Upper)
      for (char& ch : t) ch = UpperOf(ch);
    if (caseFilter == Effect::Lower)
      for (char& ch : t) ch = LowerOf(ch);
    if (caseFilter == Effect::FirstUp)
      for (size_t i = 0; i < t.size(); ++i) t[i] = (i == 0 || t[i - 1] == ' ' || t[i - 1] == '.') ? UpperOf(t[i]) : LowerOf(t[i]);
    if (trim) {
      const size_t b = t.find_first_not_of(' ');
      t = b == std::string::npos ? "" : t.substr(b, t.find_last_not_of(' ') - b + 1);
    }
    if (!t.empty()) {
      const bool wasAside = aside;
      add(t);
      aside = wasAside;
    }
  };
  for (size_t i = 0; i < parts.size(); ++i) {
    run((i == 0 ? before : "") + parts[i] + (i + 1 == parts.size() ? after : ""));
    if (i >= between.size()) break;
    const Blocks& b = between[i];
    switch (b.effect) {
      case Effect::Upper: case Effect::Lower: case Effect::FirstUp: caseFilter = b.effect; break;
      case Effect::CaseOff: caseFilter = Effect::None; break;
      case Effect::TrimOff: trim = false; break;
      case Effect::TrimOn: trim = true; break;
      case Effect::AlignAside: aside = true; break;
      case Effect::AlignLeft: aside = false; break;
      case Effect::PrintsPage: {
        const bool wasAside = aside;
        aside = false;  // a printed word stands where the text before it ended
        add(" " + number + " ");
        aside = wasAside;
        break;
      }
      case Effect::FillsPage: full = true; break;
      case Effect::StillLineMove: apart = apart || full; break;
      case Effect::HidesPage:
      case Effect::None:
        break;
    }
    if (!b.joined) apart = true;
  }
  c.needle = needle;
  // Where the needle stands in what is shown: the pieces it touches.
  auto same = [&](char a, char b) { return c.matchCase == 1 ? a == b : UpperOf(a) == UpperOf(b); };
  std::vector<bool> touched(pieces.size(), false);
  bool found = false;
  for (size_t g = 0; g < groups.size(); ++g) {
    const std::string& shownText = groups[g];
    for (size_t p = 0; p + needle.size() <= shownText.size(); ++p) {
      bool all = true;
      for (size_t k = 0; k < needle.size() && all; ++k) all = same(shownText[p + k], needle[k]);
      if (!all) continue;
      found = true;
      for (size_t k = 0; k < needle.size(); ++k) touched[owner[g][p + k]] = true;
    }
  }
  c.page = found ? page : 0;
  for (size_t i = 0; i < pieces.size(); ++i)
    if (touched[i]) c.highlighted.push_back(pieces[i].drawn);

  c.report = "REPORT_TITLE=Shown text\r\nSPACING=200\r\n[HEADER]\r\nHEAD{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= kLines; ++i)
    c.report += (i == at ? line : std::string("Line of text{\\N}")) + (i % kLinesAPage == 0 ? "{\\NP}" : "") + "\r\n";
  return c;
}

}  // namespace shown
}  // namespace kextest
