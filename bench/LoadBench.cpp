// Whole-report timings on a generated 200,000-line report: reading the file
// (the floor any viewer pays), loading it to page 1 shown (line store written,
// whole report paginated), and drawing a page far inside it.
#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "common/Folders.h"
#include "tools/SnapSession.h"

namespace {
double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

std::string Generate(int lines) {
  std::string path = "/tmp/kex-bench-200k.kex";
  std::ofstream out(path, std::ios::binary);
  out << "REPORT_TITLE=Benchmark\r\nPAPERSIZE=A4\r\nSPACING=200\r\n[HEADER]\r\n"
         "{S=10;B=1}{100}Region{3000}Product{7000}Units{9000}Revenue{\\N}\r\n"
         "[FOOTER]\r\n{S=8}{100}Page @@pag of @@ofpag{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= lines; ++i) {
    out << "{S=9}{100}Region " << (i % 17) << "{3000}Product " << i << "{7000}" << (i * 7 % 1000)
        << "{9000}" << (i * 13 % 100000) << ".00{\\N}";
    if (i % 60 == 0) out << "{\\NP}";
    out << "\r\n";
  }
  return path;
}
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const std::string path = Generate(200000);

  auto t = std::chrono::steady_clock::now();
  {
    std::ifstream in(path, std::ios::binary);
    std::string buf(1 << 16, '\0');
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
    }
  }
  const double readFile = Seconds(t);

  double load = 1e9, page = 1e9;
  int32_t pages = 0;
  for (int round = 0; round < 3; ++round) {
    kextest::SnapSession snap(kex::ProgramFolderOfExecutable());
    t = std::chrono::steady_clock::now();
    if (snap.Load(path) != kex::ActivationOutcome::Loaded) {
      std::fprintf(stderr, "the report was not loaded\n");
      return 1;
    }
    load = std::min(load, Seconds(t));
    pages = snap.session.PageCount();
    for (int i = 0; i < 5; ++i) {
      t = std::chrono::steady_clock::now();
      snap.DrawPage(3000, 1);
      page = std::min(page, Seconds(t));
    }
  }
  std::printf("200,000-line report, %d pages\n", pages);
  std::printf("  read the file:          %8.1f ms\n", readFile * 1e3);
  std::printf("  load to page 1 shown:   %8.1f ms  (%.0f x reading the file)\n", load * 1e3, load / readFile);
  std::printf("  draw page 3000:         %8.2f ms\n", page * 1e3);
  std::remove(path.c_str());
  return 0;
}
