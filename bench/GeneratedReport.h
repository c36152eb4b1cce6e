#pragma once
// The generated reports the benchmarks share, in any shape a report takes:
// section headings, a header block on every page, character sets of one or
// two bytes a character, few or many command blocks a line choosing among
// few or many fonts, lines of any length up to the line limit, a
// plain-text listing, lines spread over included files, a spacing line a
// page, every line on one page; and any size, counted in lines or in bytes.
// bench/kexgen writes them for bench/peers.sh, which names its shapes in
// this header's spelling ("sections=50,headers=1").
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kexbench {

struct ReportShape {
  int64_t lines = 0;        // data lines; with `bytes`, the least
  int64_t bytes = 0;        // when set, lines go on until the report holds this many bytes
  int pageLines = 60;       // a page break ends every this many lines; 0: none
  int pageLinesMost = 0;    // when above pageLines, each page draws its lines from pageLines..this
  int sectionEvery = 0;     // a section heading before every this many lines
  int headerEveryPage = 0;  // each page names a header block of its own (2: a footer block too)
  std::vector<int> charsets;     // each line chooses one of these in turns
  bool wideText = false;    // under a two-byte set, text in its two-byte characters
  int blocks = 6;           // command blocks a line, 2..14 (6: the ledger's)
  int fonts = 1;            // font states a line's blocks choose among
  int length = 0;           // characters a line, filled out with words (0: as it comes, ~66)
  bool listing = false;     // plain text, no commands: a listing
  int includes = 0;         // lines spread over this many included files
  bool spacingEveryPage = false;  // each page begins with a spacing line of its own
  bool onePage = false;     // no line ends its line: every line on page 1
  bool headerText = false; // each page's own header block holds text of its own
  bool charsetInLine = false;  // each column of a line chooses the next of the charsets
  int footer = 1;           // the footer block: 0 none, 1 one line, 2 two lines mixing sizes and faces
  int header = 1;           // the header block: 0 none, 1 one line, 2 two lines mixing sizes and faces
};

// The largest line a report may hold.
constexpr int kLineLimit = 1000;

// "sections=50,headers=1,charsets=128/134,wide=1,blocks=12,fonts=12,
// length=1000,listing=1,includes=50,spacing=1,onepage=1,pagelines=60,
// footer=2,header=2,headertext=1,midline=1";
// "drawn=SEED" draws every value from its whole range. False, said in
// `error`, for a word it does not know.
inline bool ParseShape(const std::string& text, ReportShape& shape, std::string& error);

// The words ParseShape reads back as `shape`, every value named: what a
// drawn shape drew.
inline std::string ShapeWords(const ReportShape& shape) {
  std::string charsets;
  for (int c : shape.charsets) charsets += (charsets.empty() ? "" : "/") + std::to_string(c);
  std::string words = "pagelines=" + std::to_string(shape.pageLines) +
                      (shape.pageLinesMost > shape.pageLines ? "/" + std::to_string(shape.pageLinesMost) : "") +
                      ",sections=" + std::to_string(shape.sectionEvery) +
                      ",headers=" + std::to_string(shape.headerEveryPage) + ",blocks=" + std::to_string(shape.blocks) +
                      ",fonts=" + std::to_string(shape.fonts) + ",length=" + std::to_string(shape.length) +
                      ",listing=" + std::to_string(shape.listing) + ",includes=" + std::to_string(shape.includes) +
                      ",spacing=" + std::to_string(shape.spacingEveryPage) + ",onepage=" + std::to_string(shape.onePage) +
                      ",wide=" + std::to_string(shape.wideText) + ",footer=" + std::to_string(shape.footer) +
                      ",header=" + std::to_string(shape.header) + ",headertext=" + std::to_string(shape.headerText) +
                      ",midline=" + std::to_string(shape.charsetInLine);
  if (!charsets.empty()) words += ",charsets=" + charsets;
  return words;
}

// What GenerateShape wrote: the data lines and the pages they make.
struct GeneratedFacts {
  int64_t lines = 0;
  int64_t pages = 0;
  int64_t bytes = 0;
};

namespace detail {

// Faces the fonts are drawn from: fontconfig maps each on an installed face.
constexpr const char* kFaces[] = {"Arial", "Times New Roman", "Courier New", "Tahoma", "Verdana", "Georgia"};
constexpr int kSizes[] = {7, 8, 9, 10, 11, 12, 14, 16};

// Font state k of a line's blocks: face, size and the four styles.
inline std::string FontCommand(int k) {
  if (k == 0) return "S=9";
  std::string c = "F=" + std::string(kFaces[k % 6]) + ";S=" + std::to_string(kSizes[(k / 6 + k) % 8]);
  c += ";B=" + std::to_string(k & 1) + ";I=" + std::to_string((k >> 1) & 1);
  c += ";U=" + std::to_string((k >> 2) & 1) + ";ST=" + std::to_string((k >> 3) & 1);
  return c;
}

// Words of one character of a two-byte set (both bytes above 0x80, as each
// of these sets writes its letters), then a blank.
inline std::string WideWord(int charset) {
  switch (charset) {
    case 128: return "\x82\xa0\x82\xa2\x82\xa4 ";  // Japanese
    case 129: return "\xb0\xa1\xb0\xa2\xb0\xa3 ";  // Korean
    case 134: return "\xc4\xe3\xba\xc3\xca\xc0 ";  // Simplified Chinese
    case 136: return "\xa4\x40\xa4\x41\xa4\x42 ";  // Traditional Chinese
    default: return "\xe1\xe2\xe3 ";               // one-byte letters above 0x80
  }
}

inline bool TwoByte(int charset) { return charset == 128 || charset == 129 || charset == 134 || charset == 136; }

inline std::string Filler(int charset, bool wide, size_t n) {
  static const std::string words = "and so on, the words of a long line of notes, ";
  const std::string word = wide && TwoByte(charset) ? WideWord(charset) : words;
  std::string out;
  while (out.size() < n) out += word;
  out.resize(n);
  // A two-byte character is never cut in half.
  if (wide && TwoByte(charset) && (n % word.size()) % 2 == 1) out.back() = ' ';
  return out;
}

}  // namespace detail

inline bool ParseShape(const std::string& text, ReportShape& shape, std::string& error) {
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (item.empty() || item == "ledger") continue;
    const size_t eq = item.find('=');
    const std::string key = item.substr(0, eq), value = eq == std::string::npos ? "1" : item.substr(eq + 1);
    const long n = std::strtol(value.c_str(), nullptr, 10);
    if (key == "drawn") {
      // Every value from its range; lines and size stay the caller's.
      std::mt19937 g(static_cast<unsigned>(n));
      auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
      static const int sets[] = {0, 0, 161, 238, 204, 162, 177, 178, 128, 129, 134, 136};
      shape.pageLines = draw(0, 3) == 0 ? 0 : draw(10, 120);
      shape.pageLinesMost = shape.pageLines > 0 && draw(0, 1) == 0 ? shape.pageLines + draw(1, 60) : 0;
      shape.sectionEvery = draw(0, 2) == 0 ? 0 : draw(1, 200);
      shape.headerEveryPage = draw(0, 2) == 0 ? draw(1, 2) : 0;
      shape.charsets.clear();
      for (int c = draw(0, 3); c > 0; --c) shape.charsets.push_back(sets[draw(0, 11)]);
      shape.wideText = draw(0, 1) == 1;
      shape.blocks = draw(2, 14);
      shape.fonts = draw(1, 64);
      shape.length = draw(0, 3) == 0 ? 0 : draw(40, kLineLimit);
      shape.listing = draw(0, 7) == 0;
      shape.spacingEveryPage = draw(0, 3) == 0;
      shape.footer = draw(0, 2);
      shape.header = draw(0, 2);
      shape.headerText = draw(0, 1) == 1;
      shape.charsetInLine = draw(0, 1) == 1;
    } else if (key == "sections") shape.sectionEvery = static_cast<int>(n);
    else if (key == "headers") shape.headerEveryPage = std::clamp(static_cast<int>(n), 0, 2);
    else if (key == "charsets") {
      shape.charsets.clear();
      std::stringstream sets(value);
      for (std::string s; std::getline(sets, s, '/');) shape.charsets.push_back(std::stoi(s));
    } else if (key == "wide") shape.wideText = n != 0;
    else if (key == "blocks") shape.blocks = std::clamp(static_cast<int>(n), 2, 14);
    else if (key == "fonts") shape.fonts = std::max(1, static_cast<int>(n));
    else if (key == "length") shape.length = std::clamp(static_cast<int>(n), 0, kLineLimit);
    else if (key == "listing") shape.listing = n != 0;
    else if (key == "includes") shape.includes = std::max(0, static_cast<int>(n));
    else if (key == "spacing") shape.spacingEveryPage = n != 0;
    else if (key == "onepage") shape.onePage = n != 0;
    else if (key == "pagelines") {
      shape.pageLines = std::max(0, static_cast<int>(n));
      const size_t most = value.find('/');
      shape.pageLinesMost = most == std::string::npos ? 0 : std::max(0, std::stoi(value.substr(most + 1)));
    }
    else if (key == "headertext") shape.headerText = n != 0;
    else if (key == "midline") shape.charsetInLine = n != 0;
    else if (key == "footer") shape.footer = std::clamp(static_cast<int>(n), 0, 2);
    else if (key == "header") shape.header = std::clamp(static_cast<int>(n), 0, 2);
    else {
      error = "unknown shape word: " + item;
      return false;
    }
  }
  return true;
}

// Writes the report of `shape` at `path` (a listing is plain text; the
// includes go to PATH.parts/). Product i is written on data line i, so a
// find for "Product N" hits line N.
inline GeneratedFacts GenerateShape(const std::string& path, const ReportShape& shape) {
  GeneratedFacts facts;
  std::ofstream main(path, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  main.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  // Blocks of two lines mix sizes, faces and styles within a line, the
  // page's number and count among them.
  static const std::string headers[] = {
      "", "{S=10;B=1}{100}Region{3000}Product{7000}Units{9000}Revenue{\\N}\r\n",
      "{F=Georgia;S=16;B=1}{100}Sales{F=Arial;S=8;B=0}{7000}as of the month's end{\\N}\r\n"
      "{S=10;B=1}{100}Region{S=12;I=1}{3000}Product{S=7;I=0}{7000}Units{F=Courier New;S=11}{9000}Revenue{\\N}\r\n"};
  static const std::string footers[] = {
      "", "{S=8}{100}Page @@pag of @@ofpag{\\N}\r\n",
      "{S=8}{100}Page {S=12;B=1}@@pag{S=8;B=0} of {F=Times New Roman;S=10}@@ofpag{\\N}\r\n"
      "{F=Verdana;S=14;I=1}{100}Totals{F=Arial;S=6;I=0}{5000}carried forward{S=9;U=1}{9000}over{\\N}\r\n"};
  const std::string& header = headers[std::clamp(shape.header, 0, 2)];
  if (!shape.listing) {
    main << "REPORT_TITLE=Benchmark\r\nPAPERSIZE=A4\r\nSPACING=200\r\n";
    // A report begins its blocks with a header, of no lines at the least.
    main << "[HEADER]\r\n" << header;
    if (shape.footer > 0) main << "[FOOTER]\r\n" << footers[std::clamp(shape.footer, 0, 2)];
    main << "[DATA]\r\n";
  }
  std::ofstream part;
  std::ostream* out = &main;
  const std::string parts = path + ".parts";
  const int64_t perPart = shape.includes > 0 ? std::max<int64_t>(1, (shape.lines + shape.includes - 1) / shape.includes) : 0;
  int64_t written = 0;  // bytes of the lines
  int pageLine = 0;     // lines on the page so far
  int pageLength = shape.pageLines;  // lines of the page being written
  int64_t pagesBegun = 0;
  std::mt19937 pageDraw(static_cast<unsigned>(shape.pageLines * 1000 + shape.pageLinesMost));
  std::string line;
  for (int64_t i = 1; shape.bytes > 0 ? written < shape.bytes || i <= shape.lines : i <= shape.lines; ++i) {
    if (perPart > 0 && (i - 1) % perPart == 0) {
      if (i == 1) std::system(("mkdir -p '" + parts + "'").c_str());
      char name[32];
      std::snprintf(name, sizeof name, "/part%02lld.kex", static_cast<long long>((i - 1) / perPart + 1));
      if (part.is_open()) part.close();
      part.open(parts + name, std::ios::binary);
      main << "{COPY=" << parts << name << "}\r\n";
      out = &part;
    }
    if (pageLine == 0) {
      ++pagesBegun;
      if (shape.pageLinesMost > shape.pageLines)
        pageLength = std::uniform_int_distribution<int>(shape.pageLines, shape.pageLinesMost)(pageDraw);
    }
    line.clear();
    const int charset = shape.charsets.empty() ? 0 : shape.charsets[static_cast<size_t>(i) % shape.charsets.size()];
    if (!shape.listing) {
      if (pageLine == 0) {
        std::string own = header;
        // The page's first product named, say.
        if (const size_t at = own.find("Product"); shape.headerText && at != std::string::npos)
          own.insert(at + 7, " " + std::to_string(i) + " on");
        if (shape.headerEveryPage && i > 1)
          line += "[HEADER]\r\n" + own +
                  (shape.headerEveryPage == 2 && shape.footer > 0 ? "[FOOTER]\r\n" + footers[std::clamp(shape.footer, 0, 2)] : "") +
                  "[DATA]\r\n";
        if (shape.spacingEveryPage) line += pagesBegun % 2 == 0 ? "{SPACING=200}\r\n" : "{SPACING=220}\r\n";
      }
      if (shape.sectionEvery > 0 && (i - 1) % shape.sectionEvery == 0)
        line += ":Section " + std::to_string((i - 1) / shape.sectionEvery + 1) + "\r\n";
    }
    const size_t begins = line.size();
    int tailSet = charset;  // the set the line ends in
    const std::string fields[] = {"Region " + std::to_string(i % 17), "Product " + std::to_string(i),
                                  std::to_string(i * 7 % 1000), std::to_string(i * 13 % 100000) + ".00"};
    if (shape.listing) {
      line += fields[0] + "   " + fields[1] + "   " + fields[2] + "   " + fields[3];
    } else {
      if (!shape.charsets.empty()) line += "{CS=" + std::to_string(charset) + "}";
      // The ledger's font, four columns each after a block choosing its
      // place, and the line's end: six blocks. More choose a font of the
      // line's fonts before and after a column's run; fewer leave columns out.
      static const char* columns[] = {"{100}", "{3000}", "{7000}", "{9000}"};
      const int styleBlocks = std::max(0, shape.blocks - 6);
      auto font = [&](int k) { return "{" + detail::FontCommand(shape.fonts > 1 ? k % shape.fonts : 0) + "}"; };
      line += font(static_cast<int>(i % 1000003));
      for (int c = 0; c < 4; ++c) {
        // Sets changing inside the line: each column in the next.
        const int set = shape.charsetInLine && !shape.charsets.empty()
                            ? shape.charsets[static_cast<size_t>(i + c) % shape.charsets.size()]
                            : charset;
        if (shape.charsetInLine && c > 0 && !shape.charsets.empty()) line += "{CS=" + std::to_string(set) + "}";
        if (c < styleBlocks) line += font(static_cast<int>(i % 1000003) + c + 1);
        if (c < shape.blocks - 2) line += columns[c];
        else if (c > 0) line += "   ";
        line += fields[c];
        tailSet = set;
        if (shape.wideText && detail::TwoByte(set)) line += " " + detail::WideWord(set);
        if (c + 4 < styleBlocks) line += font(static_cast<int>(i % 1000003) + c + 5);
      }
    }
    // A header block ends the page before it: a page break there as well
    // would leave a page of nothing between them.
    const bool breaks = pageLength > 0 && pageLine + 1 == pageLength && !shape.headerEveryPage;
    const std::string end = shape.listing || shape.onePage ? "" : (breaks ? "{\\N}{\\NP}" : "{\\N}");
    const size_t used = line.size() - begins + end.size();
    if (shape.length > 0 && used < static_cast<size_t>(shape.length))
      line += " " + detail::Filler(tailSet, shape.wideText, static_cast<size_t>(shape.length) - used - 1);
    line += end + "\r\n";
    *out << line;
    written += static_cast<int64_t>(line.size());
    facts.lines = i;
    pageLine = pageLength > 0 ? (pageLine + 1) % pageLength : 1;
  }
  facts.bytes = written;
  facts.pages = shape.onePage ? 1 : shape.pageLines > 0 ? pagesBegun : 0;
  return facts;
}

// The ledger: a header, a footer and `lines` body lines, a page break
// every 60 lines. `charsets`: each line first chooses a character set,
// Greek and Western in turns. `spacings`: each page begins with a spacing
// line of its own, two spacings in turns.
inline std::string GenerateReport(const std::string& path, int lines, bool charsets = false, bool spacings = false) {
  ReportShape shape;
  shape.lines = lines;
  if (charsets) shape.charsets = {0, 161};
  shape.spacingEveryPage = spacings;
  GenerateShape(path, shape);
  return path;
}

}  // namespace kexbench
