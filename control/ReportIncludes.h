#pragma once
// Include lines: a line that begins with the open delimiter and "COPY=" is
// replaced by the lines of the file it names. The control's own expansion:
// an include counts only in the first column (or after blanks, when packing),
// an empty file adds nothing and the error line is the caller's; the viewer's
// loader trims every line and marks an empty include.
#include <string>

namespace kex {

class Downloader;

struct IncludeRules {
  char OpenDelimiter = '{';
  char CloseDelimiter = '}';
  // Include lines may start after blanks; else only in the first column.
  bool Indented = false;
  // The line written where an include cannot be read.
  std::string ErrorLine;
  // Relative names are looked for in the report's folder first.
  std::string ReportFolder;
  // Web addresses are fetched into the cache folder; null: not fetched.
  Downloader* Net = nullptr;
  std::string CacheFolder;
  // A report from the web or out of a pack: it may not pull in files of
  // this machine, only names without a folder beside it, or web addresses.
  bool Confined = false;
  // The web folder a confined report came from; its relative names are
  // fetched from there.
  std::string WebBase;
};

// The error line of a failed include: the delimiters around "100", the
// message text, the delimiters around "\N".
std::string IncludeErrorLine(char open, char close, const std::string& message);

// Writes `source` to `target` with every include line replaced (included
// files are not searched for includes). False with `error` set when the
// source cannot be read or the target not written.
bool ExpandIncludes(const std::string& source, const std::string& target, const IncludeRules& rules,
                    std::string& error);

// Whether `source` holds an include line. False also when it cannot be
// read, with `error` set.
bool HasIncludeLine(const std::string& source, const IncludeRules& rules, std::string& error);

}  // namespace kex
