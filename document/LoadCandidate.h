#pragma once
// What the report loader's files share of a load on its way in. Not for use
// outside document/.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/LineStore.h"
#include "document/ReportCopy.h"
#include "document/ReportLoader.h"
#include "document/ReportSettings.h"

namespace kex {

// What went wrong, told above the detail that names the file and the cause.
constexpr int kTextCannotDownload = 450;
constexpr int kTextCannotMerge = 451;
constexpr int kTextCannotConvert = 452;
constexpr int kTextCannotRead = 453;
constexpr int kTextCannotPrepare = 454;

// A report on its way in: everything a load finds out before it commits.
struct ReportLoader::Candidate : ReportWorkCopy {
  std::string file;       // the local file being worked on
  std::string written;    // the report's name as it came, before it was made absolute
  bool webOrigin = false;
  std::string settingsCopy;
  std::vector<std::string> settingsLines;  // the first lines of its settings block
  TextFit textFit;  // of a converted listing
  bool fromPack = false;  // a pack under a data or text file's name was unpacked
  bool derived = false;   // merged or converted from the file the user named
  std::string packFolder;  // where a pack's entries were extracted
  std::vector<std::string> made;  // folders packs were taken out into
  std::optional<FileRead> userFile;  // the local file the address names, before it is read
};

}  // namespace kex
