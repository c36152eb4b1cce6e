#pragma once
// The three folders of a run and the page limit.
#include <cstdint>
#include <string>

namespace kex {

constexpr int32_t kDefaultMaxPages = 20000;
// Upper bound for MAXPAGES: the page tables are sized by it.
constexpr int32_t kMaxPagesCeiling = 2000000;

struct Folders {
  std::string ProgramFolder;  // the running executable's folder
  std::string DataFolder;     // settings files
  std::string WorkFolder;     // work files of a run
  int32_t MaxPages = kDefaultMaxPages;
};

// The folder of the running executable.
std::string ProgramFolderOfExecutable();

// $PROGRAMDATA/Kex when PROGRAMDATA is set, else $XDG_CONFIG_HOME/kex, else
// ~/.config/kex.
std::string DataFolder();

// A "Kex" folder inside WINTMPDIR of ADSETTINGS.INI when set, else inside
// $TEMP (up to its first ";"), else DefaultWorkFolder.
std::string WorkFolder(const std::string& dataFolder);

// The work folder when none is named: $XDG_CACHE_HOME/kex, else
// ~/.cache/kex. A copy of every report shown is written there: the runtime
// folder is most often a small one in memory. Without a home,
// $XDG_RUNTIME_DIR/kex, else /tmp/kex-<uid>.
std::string DefaultWorkFolder();

// MAXPAGES of maxpages.dat as a whole number; 20000 without the file or a
// usable value; kept within 1..kMaxPagesCeiling.
int32_t MaxPages(const std::string& dataFolder);

// All of the above for the running program.
Folders ComputeFolders();

enum class FolderOwner { Viewer, Control };

// Makes the work folder (mode 0700) with Temp, E-Queue, E-Queue-in and Cache,
// and for the viewer the data folder. A folder whose name differs only in
// letter case counts as existing. False with a message when a folder cannot
// be made, or the work folder is a symbolic link or belongs to another user.
// The process takes its lock file there (StartProcessFiles), which first
// clears away the work files of programs that no longer run.
bool CreateWorkFolders(const Folders& folders, FolderOwner owner, std::string* error);

// The path of a subfolder of the work folder as it exists (any letter case).
std::string WorkSubfolder(const Folders& folders, const std::string& name);

}  // namespace kex
