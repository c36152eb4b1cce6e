/*
 * Finds the folders a run uses, then makes them. ComputeFolders settles the data folder first,
 * because the work folder and the page limit can both come from files in it; it creates nothing.
 * CreateWorkFolders takes that result, checks the work folder before using it, makes its
 * subfolders, and then passes it on to the file-replacement and process-file code.
 */
#include "common/Folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/Settings.h"
#include "platform/FileLookup.h"
#include "platform/FileReplacement.h"
#include "platform/ProcessFiles.h"

namespace kex {
namespace {
// An unset variable and an empty one read alike, so callers need just one test.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// stat follows symbolic links, so a link to a folder counts as one here.
bool IsFolder(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates `path` and any missing parents.
bool MakeFolders(const std::string& path, mode_t mode) {
  if (path.empty() || IsFolder(path)) return true;
  size_t slash = path.find_last_of('/');
  // Only the last folder gets `mode`; missing parents are made 0755. For "/a/b/c" the calls go
  // down to "/a", whose slash at position 0 ends the recursion.
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), 0755))
    return false;
  // Another process may make the folder between the check and mkdir; that is success, but a plain
  // file of the same name is not.
  return ::mkdir(path.c_str(), mode) == 0 || (errno == EEXIST && IsFolder(path));
}
}  // namespace

std::string ProgramFolderOfExecutable() {
  char buf[4096];
  // readlink writes no closing null, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string exe(buf, static_cast<size_t>(n));
  std::string folder = FolderPart(exe);
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.empty() ? "." : folder;
}

std::string DataFolder() {
  std::string programData = Env("PROGRAMDATA");
  if (!programData.empty()) return ToLocalSeparators(programData) + "/Kex";
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty()) {
    std::string home = Env("HOME");
    // With HOME unset too, the result is /tmp/.config/kex.
    config = (home.empty() ? std::string("/tmp") : home) + "/.config";
  }
  return config + "/kex";
}

std::string WorkFolder(const std::string& dataFolder) {
  std::string ini = dataFolder + "/ADSETTINGS.INI";
  if (FileExists(ini)) {
    std::string dir = ReadSettingValue(ini, "WINTMPDIR").value_or("");
    // Our own folder inside it, so the exit clean-up never empties a folder
    // of the user's.
    if (!dir.empty()) return ToLocalSeparators(dir) + "/Kex";
  }
  std::string temp = Env("TEMP");
  if (!temp.empty()) {
    // "/a;/b" gives "/a/Kex". With ";/b" nothing is left before the semicolon, and the default
    // folder is used.
    size_t semi = temp.find(';');
    if (semi != std::string::npos) temp.resize(semi);
    if (!temp.empty()) return ToLocalSeparators(temp) + "/Kex";
  }
  return DefaultWorkFolder();
}

std::string DefaultWorkFolder() {
  // A relative folder in these is no folder at all.
  auto absolute = [](const std::string& folder) { return !folder.empty() && folder[0] == '/'; };
  const std::string cache = Env("XDG_CACHE_HOME");
  if (absolute(cache)) return cache + "/kex";
  const std::string home = Env("HOME");
  if (absolute(home)) return home + "/.cache/kex";
  const std::string runtime = Env("XDG_RUNTIME_DIR");
  if (absolute(runtime)) return runtime + "/kex";
  // The user id keeps the folders of several users apart in the shared /tmp.
  return "/tmp/kex-" + std::to_string(::getuid());
}

int32_t MaxPages(const std::string& dataFolder) {
  std::string file = dataFolder + "/maxpages.dat";
  if (!FileExists(file)) return kDefaultMaxPages;
  auto value = Whole32FromText(ReadSettingValue(file, "MAXPAGES").value_or(""));
  // "abc" and "0" both give 20000, while "5000000" is cut to 2000000 below.
  if (!value || *value < 1) return kDefaultMaxPages;
  return *value > kMaxPagesCeiling ? kMaxPagesCeiling : *value;
}

Folders ComputeFolders() {
  Folders f;
  f.ProgramFolder = ProgramFolderOfExecutable();
  f.DataFolder = DataFolder();
  f.WorkFolder = WorkFolder(f.DataFolder);
  f.MaxPages = MaxPages(f.DataFolder);
  return f;
}

std::string WorkSubfolder(const Folders& folders, const std::string& name) {
  return FindFileAnyCase(folders.WorkFolder + "/" + name);
}

bool CreateWorkFolders(const Folders& folders, FolderOwner owner, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    return false;
  };
  const std::string& work = folders.WorkFolder;
  std::string parent = FolderPart(work);
  // The closing slash is cut off first. With it, MakeFolders would take the folder itself for a
  // parent and make it 0755 instead of 0700.
  if (!parent.empty() && parent != "/" && !MakeFolders(parent.substr(0, parent.size() - 1), 0700))
    return fail("Cannot create the folder " + parent + ": " + std::strerror(errno));
  // An existing entry passes for now; the checks below decide whether it can be used.
  if (::mkdir(work.c_str(), 0700) != 0 && errno != EEXIST)
    return fail("Cannot create the work folder " + work + ": " + std::strerror(errno));
  struct stat st;
  // lstat describes the entry itself. stat would describe a link's target, and the link test below
  // could not work.
  if (::lstat(work.c_str(), &st) != 0) return fail("Cannot use the work folder " + work);
  if (S_ISLNK(st.st_mode))
    return fail("The work folder " + work + " is a symbolic link; kex will not use it.");
  if (!S_ISDIR(st.st_mode)) return fail("The work folder " + work + " is not a folder.");
  if (st.st_uid != ::getuid())
    return fail("The work folder " + work + " belongs to another user; kex will not use it.");
  // mkdir's mode has no effect on a folder that was already there, so group and other access is
  // taken away here.
  if ((st.st_mode & 0077) != 0) ::chmod(work.c_str(), 0700);
  for (const char* sub : {"Temp", "E-Queue", "E-Queue-in", "Cache"}) {
    std::string path = WorkSubfolder(folders, sub);
    if (IsFolder(path)) continue;
    if (::mkdir((work + "/" + sub).c_str(), 0700) != 0 && errno != EEXIST)
      return fail("Cannot create the folder " + work + "/" + sub + ": " + std::strerror(errno));
  }
  // A replaced file's new content is named there, never beside the user's file.
  SetReplacementStandInFolder(WorkSubfolder(folders, "Temp"));
  // What this process makes there goes with it, and what ended ones left goes now.
  StartProcessFiles(work);
  // The process files are already started by now, so a failure here comes with the work folder
  // made and in use.
  if (owner == FolderOwner::Viewer && !MakeFolders(folders.DataFolder, 0755))
    return fail("Cannot create the data folder " + folders.DataFolder + ": " + std::strerror(errno));
  return true;
}

}  // namespace kex
