#pragma once
// A workbook read back apart from the library that wrote it: its zip
// archive whole (every entry's checksum), every XML part well-formed to its
// end, and each worksheet holding the rows and cells written into it.
#include <cstdint>
#include <string>
#include <vector>

namespace kex {

// What was written into one worksheet: the rows that hold a cell, and the cells.
struct SheetCounts {
  int64_t Rows = 0;
  int64_t Cells = 0;
};

// Why the workbook open on `fd` is not the one written (`sheets`, in
// order), in words for the user; "" when it is.
std::string WorkbookProblem(int fd, const std::vector<SheetCounts>& sheets);

}  // namespace kex
