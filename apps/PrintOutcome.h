#pragma once
// How the print program and the PDF converter tell why a print of the
// control did not give what was asked: the file and the cause.
#include <cstdio>
#include <string>

#include "common/Paths.h"
#include "control/Kex.h"

namespace kexapp {

// `source` is the report the call named.
inline std::string PrintFailure(const kex::Kex& control, const std::string& source) {
  std::string why = control.LastError();
  double response = 0;
  control.Response.ToNumber(response);
  if (why.empty()) {
    switch (static_cast<int>(response)) {
      case kex::kResponseUnknownKind:
        why = "not a report: reports (.kex), listings (.txt, .lst, .prn) and data files (.kdn, .ktp) "
              "can be printed";
        break;
      case kex::kResponseNotFound: why = "no such file"; break;
      case kex::kResponseNoFileName: return "no report was named";
      case kex::kResponseCancelled: why = "the print was cancelled"; break;
      case kex::kResponseDone: why = "nothing was printed"; break;
      default: why = "the print ended with response " + control.Response.Text(); break;
    }
  }
  // A cause that names no file is the report's; a target that cannot be
  // written is named in its own text.
  const std::string& target = control.PrintToPdf;
  const bool namesTarget =
      why.rfind("cannot write ", 0) == 0 || (!target.empty() && why.find(target) != std::string::npos);
  // A relative name is said as the path it names.
  const bool namesSource = why.find(source) != std::string::npos ||
                           why.find(kex::AbsolutePathOfAddress(source)) != std::string::npos;
  if (!source.empty() && !namesSource && !namesTarget) why = source + ": " + why;
  return why;
}

// Writes `text` to standard error, each of its lines after the program's
// name: the cause of a failure, and the notes of a job, which may have left
// values out and still counts as done.
inline void WriteLines(const char* program, const std::string& text) {
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::fprintf(stderr, "%s: %s\n", program, text.substr(from, end - from).c_str());
    from = end + 1;
  }
}

}  // namespace kexapp
