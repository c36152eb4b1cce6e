#pragma once
// A PDF file read back apart from the engine that wrote it: its cross-
// reference table, every object it lists, and its page tree, so a file cut
// short or missing pages is told before it takes the place of the user's.
#include <cstdint>
#include <string>

namespace kex {

// Why the PDF of `size` bytes open on `fd` (read with pread) is not a whole
// document of `pages` pages, in words for the user; "" when it is.
std::string PdfPagesProblem(int fd, int64_t size, int64_t pages);

}  // namespace kex
