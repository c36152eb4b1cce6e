// What an output is read back by before it replaces the user's file: a PDF
// document's table of objects and page tree, a workbook's XML part, read in
// blocks of a size the input's first byte chooses. Whatever the bytes, each
// answers, and a part said whole has no element left open.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "output/XmlPartReader.h"
#include "platform/PdfReadBack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const int fd = ::memfd_create("readback", 0);
  if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, input.data(), input.size(), 0) != static_cast<ssize_t>(size))
    std::abort();
  kex::PdfPagesProblem(fd, static_cast<int64_t>(size), 1);

  const size_t block = input.empty() ? 1 : 1 + static_cast<unsigned char>(input[0]) % 64;
  kex::XmlPartReader reader({"row", "c"});
  for (size_t at = 0; at < input.size(); at += block)
    if (!reader.Add(input.substr(at, block))) break;
  const std::string why = reader.Finish();
  if (why.empty() && input.find('<') == std::string_view::npos) {
    std::fprintf(stderr, "a part without an element said whole\n");
    std::abort();
  }
  return 0;
}
