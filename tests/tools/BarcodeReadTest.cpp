// Barcodes drawn by the real programs read back by zbarimg as the data they
// carry: pages pictured by kexsnap at several zooms, and the PDF of kex2pdf
// rasterised by pdftoppm. The data are random valid values from a fixed seed.
#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "barcode/BarcodeTestSupport.h"
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

namespace {

struct Symbol {
  std::string word;  // the report's barcode word
  std::string text;  // the run
  std::string read;  // what zbarimg answers
};

class RandomSymbols {
 public:
  // Three symbols of each kind whose report word is among `words`.
  std::vector<Symbol> Make(const std::vector<std::string>& words) {
    std::vector<Symbol> symbols;
    for (int round = 0; round < 3; ++round) {
      for (Symbol s : {Ean13(Digits(12)), Ean13("0" + Digits(11)), Ean8(), Code39(), Code32(), Code128B(),
                       Code128C(), Code128A(), Interleaved()}) {
        if (std::find(words.begin(), words.end(), s.word) != words.end()) symbols.push_back(std::move(s));
      }
    }
    return symbols;
  }

 private:
  size_t Below(size_t n) { return static_cast<size_t>(rng_() % n); }
  std::string Pick(std::string_view from, size_t count) {
    std::string out;
    while (out.size() < count) out += from[Below(from.size())];
    return out;
  }
  std::string Digits(size_t count) { return Pick("0123456789", count); }

  // Weights 1 and 3 from the right, the check digit's own place having 1.
  static char CheckDigit(const std::string& digits) {
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) sum += (digits[digits.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
  }
  // A UPC-A symbol is the EAN-13 of its number with a leading 0.
  static Symbol Ean13(const std::string& digits) { return {"EAN13", digits, "EAN-13:" + digits + CheckDigit(digits)}; }
  Symbol Ean8() {
    std::string digits = Digits(7);
    digits += CheckDigit(digits);
    return {"EAN8", digits, "EAN-8:" + digits};
  }
  Symbol Code39() {
    constexpr std::string_view inner = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
    const std::string text = Pick(inner.substr(0, 36), 1) + Pick(inner, 2 + Below(5)) + Pick(inner.substr(0, 36), 1);
    return {"BAR", text, "CODE-39:" + text};
  }
  // Nine digits read as one number, drawn in Code 39 as six base-32 digits.
  Symbol Code32() {
    const std::string digits = Digits(9);
    unsigned long n = std::stoul(digits);
    std::string base32;
    for (int i = 0; i < 6; ++i, n /= 32) base32.insert(0, 1, "0123456789BCDFGHJKLMNPQRSTUVWXYZ"[n % 32]);
    return {"B32", digits, "CODE-39:" + base32};
  }
  Symbol Code128B() {
    std::string printable;
    for (char c = '!'; c <= '~'; ++c)
      if (c != '{' && c != '}' && c != '\\' && c != '@') printable += c;  // commands and field codes
    const std::string text = Pick(printable, 3 + Below(8));
    return {"B128B", text, "CODE-128:" + text};
  }
  Symbol Code128C() {
    const std::string digits = Digits(2 * (2 + Below(5)));
    return {"B128C", digits, "CODE-128:" + digits};
  }
  // Capitals alone begin the automatic symbol in subset A.
  Symbol Code128A() {
    const std::string text = Pick("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 3 + Below(6));
    return {"BEAN128", text, "CODE-128:" + text};
  }
  Symbol Interleaved() {
    const std::string digits = Digits(2 * (3 + Below(4)));
    return {"B2OF5INT", digits, "I2/5:" + digits};
  }

  std::mt19937 rng_{20240519};
};

const std::vector<std::string> kAllWords = {"EAN13", "EAN8", "BAR", "B32", "B128B", "B128C", "BEAN128", "B2OF5INT"};

std::vector<std::string> AllBut(const std::vector<std::string>& left) {
  std::vector<std::string> words;
  for (const auto& w : kAllWords)
    if (std::find(left.begin(), left.end(), w) == left.end()) words.push_back(w);
  return words;
}

// One symbol a line, an inch from the left edge, well apart from the next.
std::string ReportOf(const std::vector<Symbol>& symbols, const std::string& barWidth) {
  std::string report = "SPACING=1000\r\n[HEADER]\r\n[DATA]\r\n";
  for (const Symbol& s : symbols)
    report += "{1440;BARWIDTH=" + barWidth + ";BARHEIGHT=600;" + s.word + "}" + s.text + "{\\N}\r\n";
  return report;
}

std::vector<std::string> ReadsOf(const std::vector<Symbol>& symbols) {
  std::vector<std::string> reads;
  for (const Symbol& s : symbols) reads.push_back(s.read);
  std::sort(reads.begin(), reads.end());
  return reads;
}

// What zbarimg reads from the pictures, sorted.
std::vector<std::string> Scan(const std::vector<std::string>& pictures) {
  std::vector<std::string> argv = {"zbarimg", "--quiet"};
  argv.insert(argv.end(), pictures.begin(), pictures.end());
  const std::string out = kextest::RunTool(argv).value_or("");
  std::vector<std::string> reads;
  for (size_t at = 0; at < out.size();) {
    const size_t end = std::min(out.find('\n', at), out.size());
    if (end > at) reads.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  std::sort(reads.begin(), reads.end());
  return reads;
}

kextest::ProgramRun RunProgramIn(const kextest::TempDir& dir, const std::string& program, const std::vector<std::string>& args) {
  return kextest::RunProgram(program, args, {{"QT_QPA_PLATFORM", "offscreen"}, {"HOME", dir.path()}}, dir.path(), kextest::kHangSeconds);
}

// Every page of the report as kexsnap pictures it at `zoom`.
std::vector<std::string> SnapAllPages(const kextest::TempDir& dir, const std::string& report, const std::string& zoom) {
  std::vector<std::string> pictures;
  for (int page = 1;; ++page) {
    const std::string picture = dir / ("page" + std::to_string(page) + ".png");
    if (RunProgramIn(dir, "kexsnap", {report, std::to_string(page), zoom, picture}).exitCode != 0) break;
    pictures.push_back(picture);
  }
  return pictures;
}

void RequireTools() {
  for (const char* tool : {"zbarimg", "pdftoppm"})
    if (!kextest::ToolInstalled(tool)) GTEST_FAIL() << tool << " is missing: run scripts/install-deps.sh";
}

}  // namespace

// Each module, bar and space covers its own span on the page picture, so
// the symbol reads as its own data (a bar a pixel too wide read as another
// valid number). A symbology is left out where its narrowest element falls
// below what zbar reads on a pixel grid: Code 39's narrow bar of 20 twips at
// 100 % (1.3 pixels), the whole-twip Code 128 module of 34 twips at 75 %.
TEST(BarcodeRead, SymbolsOnThePagePictureReadAsTheirData) {
  RequireTools();
  struct Case {
    const char* zoom;
    const char* barWidth;
    std::vector<std::string> words;
  } cases[] = {
      {"1", "2", AllBut({"BAR"})},
      {"1", "3", kAllWords},
      {"1.5", "2", kAllWords},
      {"0.75", "3", AllBut({"B128B", "B128C", "BEAN128"})},
  };
  RandomSymbols random;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("zoom ") + c.zoom + ", BARWIDTH=" + c.barWidth);
    kextest::TempDir dir;
    const std::vector<Symbol> symbols = random.Make(c.words);
    kextest::WriteFile(dir / "symbols.kex", ReportOf(symbols, c.barWidth));
    const std::vector<std::string> pictures = SnapAllPages(dir, dir / "symbols.kex", c.zoom);
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(Scan(pictures), ReadsOf(symbols));
  }
}

// Turned symbols run up (90) or down (180) from their start, bars to the right.
TEST(BarcodeRead, TurnedSymbolsOnThePagePictureRead) {
  RequireTools();
  RandomSymbols random;
  std::vector<Symbol> shown;
  for (const Symbol& s : random.Make({"EAN13", "B128B", "B2OF5INT"}))
    if (std::none_of(shown.begin(), shown.end(), [&](const Symbol& t) { return t.word == s.word; })) shown.push_back(s);
  ASSERT_EQ(shown.size(), 3u);
  for (const char* angle : {"90", "180"}) {
    SCOPED_TRACE(angle);
    kextest::TempDir dir;
    // Side by side on one line, with room above it for the symbols that run up.
    std::string report = "SPACING=1000\r\n[HEADER]\r\n[DATA]\r\n";
    for (int i = 0; i < 6; ++i) report += "{\\N}\r\n";
    for (size_t i = 0; i < shown.size(); ++i)
      report += "{" + std::to_string(1440 + 2000 * i) + ";ANG=" + angle + ";BARWIDTH=2;BARHEIGHT=800;" +
                shown[i].word + "}" + shown[i].text;
    report += "{\\N}\r\n";
    kextest::WriteFile(dir / "turned.kex", report);
    EXPECT_EQ(Scan(SnapAllPages(dir, dir / "turned.kex", "1")), ReadsOf(shown));
  }
}

// The printed page: the PDF of kex2pdf, rasterised at a low and a usual
// printer resolution.
TEST(BarcodeRead, SymbolsOnPaperReadAsTheirData) {
  RequireTools();
  struct Case {
    const char* barWidth;
    const char* dpi;
  } cases[] = {{"2", "150"}, {"1", "300"}};
  RandomSymbols random;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("BARWIDTH=") + c.barWidth + " at " + c.dpi + " dpi");
    kextest::TempDir dir;
    const std::vector<Symbol> symbols = random.Make(kAllWords);
    kextest::WriteFile(dir / "symbols.kex", ReportOf(symbols, c.barWidth));
    const kextest::ProgramRun pdf = RunProgramIn(dir, "kex2pdf", {dir / "symbols.kex" + ", " + dir / "symbols.pdf"});
    ASSERT_EQ(pdf.exitCode, 0) << pdf.err;
    ASSERT_TRUE(kextest::RunTool({"pdftoppm", "-r", c.dpi, "-png", dir / "symbols.pdf", dir / "paper"}));
    std::vector<std::string> pictures;
    if (DIR* d = ::opendir(dir.path().c_str())) {
      while (dirent* e = ::readdir(d))
        if (std::string(e->d_name).rfind("paper", 0) == 0) pictures.push_back(dir / e->d_name);
      ::closedir(d);
    }
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(Scan(pictures), ReadsOf(symbols));
  }
}

namespace {

// A run of a barcode kind, its data drawn from the whole byte range and
// lengths, and what the rules of its symbology say of it: drawn and read
// as `read` ("" when no reader is sure to read it so: a check digit given
// wrong, a start character inside, a kind zbar does not read), or said.
struct GeneratedRun {
  std::string word, data;
  bool drawn = true, said = false;
  std::string read;
};

// Words as the reports write them, and the one a note names them by.
std::string NamedWord(const std::string& word) {
  if (word == "BAR") return "B39";
  if (word == "BEAN13") return "EAN13";
  if (word == "BEAN8") return "EAN8";
  return word;
}

GeneratedRun MakeRun(std::mt19937& rng) {
  static const std::vector<std::string> kWords = {"BAR",    "B39",    "B32",      "B128B",    "BEAN128",
                                                  "BEAN128N", "B128C", "EAN13",    "BEAN13",   "EAN8",
                                                  "BEAN8",  "B2OF5BAR", "B2OF5INT", "B2OF5IND"};
  auto below = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  GeneratedRun r;
  r.word = kWords[below(kWords.size())];
  // Lengths the kinds take more often than the rest of 0..16, and now and
  // then a long run, to 40, which the kinds of any length take too.
  const size_t lengths[] = {8, 9, 12, 13};
  const size_t length = below(3) == 0 ? lengths[below(4)] : below(6) == 0 ? 17 + below(24) : below(17);
  const int pool = static_cast<int>(below(4));
  for (size_t i = 0; i < length; ++i) {
    char c;
    if (pool <= 1) {
      c = static_cast<char>('0' + below(10));
    } else if (pool == 2) {
      c = static_cast<char>(' ' + below(95));
    } else {
      c = static_cast<char>(1 + below(255));
    }
    // Not the report's syntax: a block's opening, a line's end, a field code.
    if (c == '{' || c == '\n' || c == '\r' || c == '@') c = 'x';
    r.data += c;
  }
  const size_t b = r.data.find_first_not_of(' ');
  const std::string t = b == std::string::npos ? "" : r.data.substr(b, r.data.find_last_not_of(' ') - b + 1);
  auto all = [&](auto&& in) { return std::all_of(t.begin(), t.end(), in); };
  auto digits = [&] { return all([](char c) { return c >= '0' && c <= '9'; }); };
  const std::string w = NamedWord(r.word);
  bool carries = true;
  bool wrongCheck = false;  // drawn as written, and said
  if (t.empty()) {
    r.drawn = false;  // an empty run draws nothing and says nothing
    return r;
  }
  // Weights 3 and 1 from the right of the digits before the check digit.
  auto checkOf = [](const std::string& d) {
    int sum = 0;
    for (size_t i = 0; i < d.size(); ++i) sum += (d[d.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
  };
  if (w == "B39") {
    carries = all([](char c) {
      return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
             std::string_view(" -.$/+%").find(c) != std::string_view::npos;
    });
    std::string upper = t;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (carries) r.read = "CODE-39:" + upper;
  } else if (w == "B32") {
    carries = digits() && t.size() == 9;
    if (carries) {
      // Every second digit doubled, its digits summed: a wrong last digit is said.
      int sum = 0;
      for (size_t i = 0; i < 8; ++i) {
        const int d = (t[i] - '0') * (i % 2 == 0 ? 1 : 2);
        sum += d / 10 + d % 10;
      }
      wrongCheck = t[8] != static_cast<char>('0' + sum % 10);
      unsigned long n = std::stoul(t);
      std::string base32;
      for (int i = 0; i < 6; ++i, n /= 32) base32.insert(0, 1, "0123456789BCDFGHJKLMNPQRSTUVWXYZ"[n % 32]);
      r.read = "CODE-39:" + base32;
    }
  } else if (w == "B128B") {
    carries = all([](char c) { return static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) <= 127; });
    if (carries && t.find('\x7F') == std::string::npos) r.read = "CODE-128:" + t;
  } else if (w == "BEAN128" || w == "BEAN128N") {
    std::string kept;
    for (char c : t)
      if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) kept += c;
    carries = !kept.empty();
    if (carries && t.find('(') == std::string::npos) r.read = "CODE-128:" + kept;
  } else if (w == "B128C") {
    carries = digits();
    if (carries) r.read = "CODE-128:" + (t.size() % 2 ? "0" + t : t);
  } else if (w == "EAN13") {
    carries = digits() && (t.size() == 12 || t.size() == 13);
    if (carries && t.size() == 12) r.read = "EAN-13:" + t + checkOf(t);
    if (carries && t.size() == 13 && checkOf(t.substr(0, 12)) == t[12]) r.read = "EAN-13:" + t;
    wrongCheck = carries && t.size() == 13 && checkOf(t.substr(0, 12)) != t[12];
  } else if (w == "EAN8") {
    carries = digits() && t.size() == 8;
    if (carries && checkOf(t.substr(0, 7)) == t[7]) r.read = "EAN-8:" + t;
    wrongCheck = carries && checkOf(t.substr(0, 7)) != t[7];
  } else if (w == "B2OF5INT") {
    carries = digits() && t.size() % 2 == 0;
    if (carries && t.size() >= 6) r.read = "I2/5:" + t;
  } else {
    carries = digits();  // the 2 of 5 kinds zbar does not read
  }
  r.drawn = carries;
  r.said = !carries || wrongCheck;
  return r;
}

// The reads of one page picture.
std::vector<std::string> ScanOne(const std::string& picture) { return Scan({picture}); }

}  // namespace

// Runs of every barcode kind, their data from the whole byte range and
// lengths, one a page, through kexsnap and kex2pdf: a run its kind can
// carry is drawn and reads as its data; one it cannot shows no symbol and
// is said, naming the kind. KEX_BARCODE_SEEDS=FIRST[,COUNT] runs others.
TEST(BarcodeRead, GeneratedRunsAreDrawnAsTheirDataOrSaid) {
  RequireTools();
  const kextest::Seeds seeds = kextest::SeedsOf("KEX_BARCODE_SEEDS", 1, 3);
  for (uint32_t seed = seeds.first; seed < seeds.first + seeds.count; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::vector<GeneratedRun> runs;
    // Wide enough for the longest symbol.
    std::string report = "PAGEWIDTH=40000\r\nPAGELENGTH=4000\r\nSPACING=1000\r\n[HEADER]\r\n[DATA]\r\n";
    for (int i = 0; i < 14; ++i) {
      runs.push_back(MakeRun(rng));
      report += "{1440;BARWIDTH=3;BARHEIGHT=600;" + runs.back().word + "}" + runs.back().data + "{NOBAR}{\\N}{\\NP}\r\n";
    }
    kextest::TempDir dir;
    kextest::WriteFile(dir / "runs.kex", report);
    const kextest::ProgramRun pdf = RunProgramIn(dir, "kex2pdf", {dir / "runs.kex", dir / "runs.pdf"});
    ASSERT_EQ(pdf.exitCode, 0) << pdf.err;
    ASSERT_TRUE(kextest::RunTool({"pdftoppm", "-r", "200", "-png", dir / "runs.pdf", dir / "paper"}));
    for (size_t i = 0; i < runs.size(); ++i) {
      const GeneratedRun& r = runs[i];
      SCOPED_TRACE(r.word + " \"" + r.data + "\"");
      // Said, naming the kind and the run as the page takes it (without its
      // outer blanks): on standard error of both programs.
      const size_t b = r.data.find_first_not_of(' ');
      const std::string trimmed = b == std::string::npos ? "" : r.data.substr(b, r.data.find_last_not_of(' ') - b + 1);
      const std::string named = NamedWord(r.word) + " \"" + trimmed + "\"";
      EXPECT_EQ(pdf.err.find(named) != std::string::npos, r.said) << pdf.err;
      // One page a run: the PDF's page and the window's picture of it.
      char name[32];
      std::snprintf(name, sizeof name, "paper-%02zu.png", i + 1);
      const std::vector<std::string> paper = ScanOne(dir / name);
      const std::string picture = dir / ("snap" + std::to_string(i + 1) + ".png");
      const kextest::ProgramRun snap =
          RunProgramIn(dir, "kexsnap", {dir / "runs.kex", std::to_string(i + 1), "1", picture});
      ASSERT_EQ(snap.exitCode, 0) << snap.err;
      EXPECT_EQ(snap.err.find(named) != std::string::npos, r.said) << snap.err;
      const std::vector<std::string> screen = ScanOne(picture);
      if (!r.drawn) {
        EXPECT_EQ(paper, std::vector<std::string>{});
        EXPECT_EQ(screen, std::vector<std::string>{});
      } else if (!r.read.empty()) {
        EXPECT_EQ(paper, std::vector<std::string>{r.read});
        EXPECT_EQ(screen, std::vector<std::string>{r.read});
      }
    }
  }
}
