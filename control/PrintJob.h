#pragma once
// The print job of the control: the report prepared for printing, its line
// store, the page tables pagination fills and the report's print settings.
// It lives in the process state and stays until the next job replaces it.
#include <cstdint>
#include <string>
#include <vector>

#include "document/LineStore.h"
#include "document/Sections.h"

namespace kex {

struct ControlProcess;

struct PrintJob {
  explicit PrintJob(ControlProcess& process) : Process(process) {}
  ControlProcess& Process;

  LineStore Store;
  std::vector<int32_t> PageStartIndex;  // entries 1..MaxPages
  SectionTable Sections;
};

}  // namespace kex
