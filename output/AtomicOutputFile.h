#pragma once
// Output files are written beside their target and put in its place only
// when complete: a failed or cancelled export leaves the file that was there
// untouched, and a replaced file keeps its link, mode, owner and group. An
// output never takes the place of a file it is made from.
#include "platform/FileReplacement.h"

namespace kex {

class AtomicOutputFile : public FileReplacement {
 public:
  AtomicOutputFile(const std::string& target, const SourceFiles& sources) : FileReplacement(target, &sources) {}
};

}  // namespace kex
