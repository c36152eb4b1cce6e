#pragma once
// Output files are written beside their target and put in its place only
// when complete: a failed or cancelled export leaves the file that was there
// untouched, and a replaced file keeps its link, mode, owner and group.
#include "platform/FileReplacement.h"

namespace kex {

using AtomicOutputFile = FileReplacement;

}  // namespace kex
