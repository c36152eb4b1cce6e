/*
 * Sorts names into input kinds by their upper-cased ending and names the report a conversion
 * writes. PrintKindOf tries two endings of its own and then falls back to PackKindOf, so an ending
 * added there becomes printable as well.
 */
#include "control/ReportKinds.h"

#include "common/TextFile.h"
#include "platform/FileLookup.h"

namespace kex {
namespace {

bool EndsWith(const std::string& upper, const char* ending) { return upper.ends_with(ending); }

}  // namespace

InputKind PackKindOf(const std::string& name) {
  const std::string u = Upper(name);
  if (EndsWith(u, ".KEX")) return InputKind::Report;
  if (EndsWith(u, ".KDN")) return InputKind::Kdn;
  if (EndsWith(u, ".KTP")) return InputKind::Ktp;
  if (EndsWith(u, ".TXT")) return InputKind::Txt;
  if (EndsWith(u, ".LST")) return InputKind::Lst;
  if (EndsWith(u, ".PRN")) return InputKind::Prn;
  return InputKind::None;
}

InputKind PrintKindOf(const std::string& name) {
  const std::string u = Upper(name);
  if (EndsWith(u, ".$$1") || EndsWith(u, ".$$1WM2")) return InputKind::Report;
  return PackKindOf(name);
}

// With work folder "/w", "in/Data.ktp" gives "/w/Data.ktp.KEX"; a name without a slash is taken
// whole.
std::string ConvertedReportPath(const std::string& workFolder, const std::string& input) {
  const std::string local = ToLocalSeparators(input);
  const size_t slash = local.rfind('/');
  return workFolder + "/" + (slash == std::string::npos ? local : local.substr(slash + 1)) + ".KEX";
}

}  // namespace kex
