// Build tool: enciphers the plain language source into KEX.LNG.
// Source lines: language letter, three-digit entry number, one separator
// character, the text. Blank lines and lines beginning "#" are skipped.
#include <cstdio>
#include <string>

#include "common/LanguageTable.h"
#include "common/Shift.h"
#include "common/TextFile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kexlng SOURCE KEX.LNG\n");
    return 2;
  }
  kex::LineReader reader(argv[1]);
  if (!reader.IsOpen()) {
    std::fprintf(stderr, "kexlng: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string key = kex::AssembleBuiltInShiftKey();
  std::string out, line;
  int index = 0, sourceLine = 0;
  while (reader.Next(line)) {
    ++sourceLine;
    if (line.empty() || line[0] == '#') continue;
    if (line.size() < 5 || line[1] < '0' || line[1] > '9' || line[2] < '0' || line[2] > '9' ||
        line[3] < '0' || line[3] > '9') {
      std::fprintf(stderr, "%s:%d: not a language line\n", argv[1], sourceLine);
      return 1;
    }
    std::string stored;
    try {
      stored = kex::EncipherLanguageLine(line, index, key);
      // The loader trims stored lines and leaves blanks alone: every line
      // must come back exactly.
      std::string k = key;
      for (int i = 0; i < index % static_cast<int>(key.size()); ++i) k = kex::RotateKeyLeft(k);
      if (kex::UnscrambleText(kex::TrimBlanks(stored), k) != line) throw std::invalid_argument("");
    } catch (const std::exception&) {
      std::fprintf(stderr, "%s:%d: text cannot be enciphered (trailing blank or unusual character)\n",
                   argv[1], sourceLine);
      return 1;
    }
    out += stored;
    out += "\r\n";
    ++index;
  }
  std::string error;
  if (!kex::WriteFileAtomically(argv[2], out, &error)) {
    std::fprintf(stderr, "kexlng: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
