#include "printinterp/PaperHost.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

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
  // Written in a report, a name is the web's only with a scheme.
  std::string address = name;
  if (ClassifyNameInReport(address) == kWebAddress) {
    std::string copy = FetchPicture(address);
    if (copy.empty()) return std::nullopt;
    return copy;
  }
  std::string found = FindFileAnyCase(ToLocalSeparators(name));
  // A missing one shaped like a host's address says how to have it fetched.
  if (FileExists(found) == 0) {
    const std::string missing = address + ": " + std::strerror(ENOENT);
    if (std::string said = SaidMissing(missing, address); said != missing) NotePicture(said);
  }
  return found;
}

void PaperHost::RunViewerCommand(const std::string& target) {
  // The window's own commands (a section heading asks for the section bar)
  // mean nothing on paper; any other target is a program or a document.
  if (StartsWithNoCase(target, "KEXCMD") || StartsWithNoCase(target, "ZULCMD")) return;
  LaunchExecTarget(target);
}

void PaperHost::ChartPictureDone(const std::string& file) { ::unlink(file.c_str()); }

}  // namespace kex
