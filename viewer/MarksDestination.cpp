#include "viewer/MarksDestination.h"

#include "common/Fields.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "document/PackFile.h"
#include "platform/FileLookup.h"

namespace kex {
namespace {

bool EndsWith(const std::string& upper, const char* suffix) {
  const std::string s(suffix);
  return upper.size() >= s.size() && upper.compare(upper.size() - s.size(), s.size(), s) == 0;
}

}  // namespace

bool IsConvertedInput(const std::string& address) {
  const std::string upper = Upper(TrimBlanks(address));
  for (const char* e : {".TXT", ".TX", ".LST", ".LS", ".PRN", ".PR", ".KDN", ".KN"})
    if (EndsWith(upper, e)) return true;
  // A data file of this kind may also be a packed report, which is the
  // report itself.
  if (EndsWith(upper, ".KTP") || EndsWith(upper, ".KP")) return IsPackFile(TrimBlanks(address)) != kIsPackFile;
  return false;
}

MarksDestination MarksDestinationFor(const std::string& address) {
  std::string classified = address;
  if (TrimBlanks(address).empty() || ClassifyAddress(classified) == kWebAddress)
    return {MarksPlace::Refused, ""};
  const std::string path = TrimBlanks(address);
  // The report's own file, in the letters it has on disk.
  if (!IsConvertedInput(path)) return {MarksPlace::InPlace, FindFileAnyCase(path)};
  const std::string folder = FolderPart(path);
  std::string name = path.substr(folder.size());
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return {MarksPlace::Beside, folder + name + kBesideExtension};
}

}  // namespace kex
