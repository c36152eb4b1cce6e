#pragma once
// How a print program tells whoever started it how far it got: the variable
// kPrintProgressVariable of its environment names a file its starter made,
// which the program keeps rewriting with the number of pages it has begun.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kex {

// The starter's side: runs `program` with `args` to its end as
// RunProgramToEnd does, with a file of `workFolder` for its count of pages;
// `meanwhile` gets the count (0 until a page is begun) about every 100 ms
// while the program runs, and once more when it has ended. A program that
// begins no page for `timeoutSeconds` (0: no limit) is stopped. Without
// such a file the program runs all the same, and is stopped
// `timeoutSeconds` after it started. `environment` goes to the program as
// RunProgramToEnd's does.
int RunCountingPages(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workFolder, const std::function<void(int64_t pagesBegun)>& meanwhile,
                     int timeoutSeconds, std::string* errorOutput, std::string* error = nullptr,
                     std::vector<std::string> environment = {});

// The program's side: what keeps the count in the file the variable names;
// nothing when it names none.
std::function<void(int64_t pagesBegun)> PageCountKeeper();

}  // namespace kex
