#include "printinterp/PaperHost.h"

#include <unistd.h>

#include <array>

#include "common/Paths.h"
#include "common/TextFile.h"
#include "platform/FileLookup.h"

namespace kex {

std::optional<std::string> PaperHost::PictureFile(const std::string& file) {
  if (file.find_first_not_of(' ') == std::string::npos) return std::nullopt;
  std::string name = file;
  if (ClassifyPath(name) == kRelativePath) {
    // The current folder first (no folder), then the program's and the pictures'.
    const std::array<const std::string*, 3> folders = {nullptr, &ProgramFolder, &PictureBaseFolder};
    for (const std::string* folder : folders) {
      if (folder && folder->empty()) continue;
      const std::string candidate = folder ? *folder + "/" + file : file;
      if (FileExists(ToLocalSeparators(candidate))) {
        name = candidate;
        break;
      }
    }
  }
  std::string address = name;
  if (ClassifyAddress(address, AddressRule::Control) == kWebAddress) {
    std::string copy = FetchPicture(address);
    if (copy.empty()) return std::nullopt;
    return copy;
  }
  return FindFileAnyCase(ToLocalSeparators(name));
}

void PaperHost::RunViewerCommand(const std::string& target) {
  // The window's own commands (a section heading asks for the section bar)
  // mean nothing on paper; any other target is a program or a document.
  if (StartsWithNoCase(target, "KEXCMD") || StartsWithNoCase(target, "ZULCMD")) return;
  LaunchExecTarget(target);
}

void PaperHost::ChartPictureDone(const std::string& file) { ::unlink(file.c_str()); }

}  // namespace kex
