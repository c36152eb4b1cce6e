// Build tool: enciphers the plain language sources into KEX.LNG.
// Source lines: language letter, three-digit entry number, one separator
// character, the text. Blank lines and lines beginning "#" are skipped.
// Several sources are joined in the order given; an entry given twice for
// the same language is an error.
#include <cstdio>
#include <set>
#include <string>

#include "common/LanguageTable.h"
#include "common/ProgramOptions.h"
#include "common/Shift.h"
#include "common/TextFile.h"

namespace {
constexpr const char* kUsage = "usage: kexlng SOURCE... KEX.LNG\n";
constexpr const char* kHelp =
    "Enciphers plain language sources into the viewer's language file.\n"
    "A source line is a language letter, a three-digit entry number, one\n"
    "separator and the text; blank lines and lines beginning # are skipped.\n"
    "  -h, --help    show this text and end\n"
    "  --version     show the version and end\n";
}  // namespace

int main(int argc, char** argv) {
  switch (kex::FindStandardOption({argv + 1, argv + argc})) {
    case kex::StandardOption::Help: std::printf("%s%s", kUsage, kHelp); return 0;
    case kex::StandardOption::Version: std::puts(kex::VersionLine("kexlng").c_str()); return 0;
    case kex::StandardOption::None: break;
  }
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string key = kex::AssembleBuiltInShiftKey();
  std::string out;
  std::set<std::string> seen;
  int index = 0;
  for (int a = 1; a < argc - 1; ++a) {
    kex::LineReader reader(argv[a]);
    if (!reader.IsOpen()) {
      std::fprintf(stderr, "kexlng: %s\n", reader.Error().c_str());
      return 1;
    }
    std::string line;
    int sourceLine = 0;
    while (reader.Next(line)) {
      ++sourceLine;
      if (reader.TooLong()) {
        std::fprintf(stderr, "%s:%d: line too long\n", argv[a], sourceLine);
        return 1;
      }
      if (line.empty() || line[0] == '#') continue;
      auto digit = [&](size_t i) { return line[i] >= '0' && line[i] <= '9'; };
      if (line.size() < 5 || !digit(1) || !digit(2) || !digit(3)) {
        std::fprintf(stderr, "%s:%d: not a language line\n", argv[a], sourceLine);
        return 1;
      }
      if (!seen.insert(line.substr(0, 4)).second) {
        std::fprintf(stderr, "%s:%d: entry %s given twice\n", argv[a], sourceLine,
                     line.substr(0, 4).c_str());
        return 1;
      }
      std::string stored;
      try {
        stored = kex::EncipherLanguageLine(line, index, key);
        // The loader trims stored lines and never shifts blanks: every line
        // must come back exactly.
        std::string k = key;
        for (int i = 0; i < index % static_cast<int>(key.size()); ++i) k = kex::RotateKeyLeft(k);
        if (kex::UnscrambleText(kex::TrimBlanks(stored), k) != line) throw std::invalid_argument("");
      } catch (const std::exception&) {
        std::fprintf(stderr, "%s:%d: cannot be enciphered (a trailing blank, or a blank separator before an empty text)\n",
                     argv[a], sourceLine);
        return 1;
      }
      out += stored;
      out += "\r\n";
      ++index;
    }
    // A source read only in part would leave entries out unseen.
    if (reader.Failed()) {
      std::fprintf(stderr, "kexlng: %s\n", reader.Error().c_str());
      return 1;
    }
  }
  // The last line tells a reader the file was not cut short.
  out += kex::EncipherLanguageLine(kex::kLanguageEndLine, index, key) + "\r\n";
  std::string error;
  if (!kex::WriteFileAtomically(argv[argc - 1], out, &error)) {
    std::fprintf(stderr, "kexlng: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
