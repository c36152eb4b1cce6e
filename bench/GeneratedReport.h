#pragma once
// The generated report the whole-report benchmarks share: a header, a
// footer and `lines` body lines, a page break every 60 lines.
#include <fstream>
#include <string>

namespace kexbench {

// `charsets`: each line first chooses a character set, Greek and Western in
// turns, as bench/peers.sh's "charsets" shape. `spacings`: each page begins
// with a spacing line of its own, two spacings in turns, as its "spacing" shape.
inline std::string GenerateReport(const std::string& path, int lines, bool charsets = false, bool spacings = false) {
  std::ofstream out(path, std::ios::binary);
  out << "REPORT_TITLE=Benchmark\r\nPAPERSIZE=A4\r\nSPACING=200\r\n[HEADER]\r\n"
         "{S=10;B=1}{100}Region{3000}Product{7000}Units{9000}Revenue{\\N}\r\n"
         "[FOOTER]\r\n{S=8}{100}Page @@pag of @@ofpag{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= lines; ++i) {
    if (spacings && i % 60 == 1) out << "{SPACING=" << (i / 60 % 2 ? 200 : 220) << "}\r\n";
    if (charsets) out << (i % 2 ? "{CS=161}" : "{CHARSET=0}");
    out << "{S=9}{100}Region " << (i % 17) << "{3000}Product " << i << "{7000}" << (i * 7 % 1000)
        << "{9000}" << (i * 13 % 100000) << ".00{\\N}";
    if (i % 60 == 0) out << "{\\NP}";
    out << "\r\n";
  }
  return path;
}

}  // namespace kexbench
