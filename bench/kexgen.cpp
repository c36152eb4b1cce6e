// kexgen SHAPE LINES OUT [BYTES]: writes a generated report (GeneratedReport.h)
// of LINES data lines, or on to BYTES bytes, in SHAPE ("ledger",
// "sections=50,headers=1", "drawn=7", ...), and says on standard output how
// many lines and pages it wrote, what it is, a report or a plain-text
// listing, and every value of its shape: "lines N pages P bytes B kind
// kex|txt shape WORDS".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "GeneratedReport.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: kexgen SHAPE LINES OUT [BYTES]\n");
    return 2;
  }
  kexbench::ReportShape shape;
  std::string error;
  if (!kexbench::ParseShape(argv[1], shape, error)) {
    std::fprintf(stderr, "kexgen: %s\n", error.c_str());
    return 2;
  }
  shape.lines = std::strtoll(argv[2], nullptr, 10);
  if (argc == 5) shape.bytes = std::strtoll(argv[4], nullptr, 10);
  const kexbench::GeneratedFacts facts = kexbench::GenerateShape(argv[3], shape);
  std::printf("lines %lld pages %lld bytes %lld kind %s shape %s\n", static_cast<long long>(facts.lines),
              static_cast<long long>(facts.pages), static_cast<long long>(facts.bytes), shape.listing ? "txt" : "kex",
              kexbench::ShapeWords(shape).c_str());
  return 0;
}
