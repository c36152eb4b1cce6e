// Barcodes drawn by the real programs read back by zbarimg as the data they
// carry: pages pictured by kexsnap at several zooms, and the PDF of kex2pdf
// rasterised by pdftoppm. The data are random valid values from a fixed seed.
#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>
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
