#include "control/Kex.h"

#include <dirent.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <vector>

#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "control/ControlProcess.h"
#include "platform/FileLookup.h"
#include "platform/FileWrites.h"
#include "platform/Processes.h"

namespace kex {
namespace {

constexpr const char* kViewerProgram = "kex";
constexpr const char* kMemoryShort =
    "memory ran short; the call was given up, and every file it was writing was left as it was.";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A text that is a number as a whole: sign, digits with one ".", an
// exponent; or &H hexadecimal, &O octal digits.
bool IsWholeNumberText(const std::string& t) {
  size_t i = 0;
  if (t.size() > 2 && t[0] == '&' && (t[1] == 'H' || t[1] == 'h' || t[1] == 'O' || t[1] == 'o')) {
    const bool hex = t[1] == 'H' || t[1] == 'h';
    for (i = 2; i < t.size(); ++i)
      if (!(hex ? std::isxdigit(static_cast<unsigned char>(t[i])) != 0 : (t[i] >= '0' && t[i] <= '7')))
        return false;
    return true;
  }
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  bool digits = false;
  while (i < t.size() && IsDigit(t[i])) ++i, digits = true;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, digits = true;
  }
  if (!digits) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    bool exponent = false;
    while (i < t.size() && IsDigit(t[i])) ++i, exponent = true;
    if (!exponent) return false;
  }
  return i == t.size();
}

bool HasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// Why the file at `path` cannot be deleted as a report; "" when it can be
// tried.
std::string NotAFileToDelete(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return path + ": is a folder, not a file";
  if (!S_ISREG(st.st_mode)) return path + ": is not a regular file";
  return {};
}

bool Unlink(const std::string& file, std::string& error) {
  if (::unlink(file.c_str()) == 0) return true;
  error = file + ": " + std::strerror(errno);
  return false;
}

// Deletes `pattern` (a file name, or one holding "*" and "?") in its folder:
// only plain files directly inside it, names compared without regard to
// case. False with `error` naming the file and the cause when nothing
// matched or a deletion failed.
bool DeleteMatchingFiles(const std::string& path, std::string& error) {
  const std::string local = ToLocalSeparators(path);
  std::string folder = FolderPart(local);
  const std::string name = local.substr(folder.size());
  if (local.empty()) {
    error = "No file was named: KexFileName is empty; nothing was deleted.";
    return false;
  }
  if (name.empty()) {
    error = path + ": names a folder, not a file; nothing was deleted.";
    return false;
  }
  if (!HasWildcard(name)) {
    const std::string file = FindFileAnyCase(local);
    error = NotAFileToDelete(file);
    return error.empty() && Unlink(file, error);
  }
  if (folder.empty()) folder = "./";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    error = folder + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> matches;
  while (dirent* entry = ::readdir(dir)) {
    const std::string entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    if (::fnmatch(name.c_str(), entryName.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0)
      matches.push_back(folder + entryName);
  }
  ::closedir(dir);
  bool ok = false;
  for (const std::string& file : matches) {
    if (!NotAFileToDelete(file).empty()) continue;
    if (!Unlink(file, error)) return false;
    ok = true;
  }
  if (!ok) error = path + ": no file matches the name; nothing was deleted.";
  return ok;
}

}  // namespace

std::string Variant::Text() const {
  if (const auto* text = std::get_if<std::string>(&value_)) return *text;
  if (const auto* number = std::get_if<double>(&value_)) return NumberToText(*number);
  return {};
}

bool Variant::ToNumber(double& number) const {
  if (const auto* n = std::get_if<double>(&value_)) {
    number = *n;
    return true;
  }
  if (IsEmpty()) {
    number = 0;
    return true;
  }
  const std::string text = TrimBlanks(std::get<std::string>(value_));
  if (!IsWholeNumberText(text)) return false;
  number = NumberFromText(text);
  return true;
}

double Variant::LeadingNumber() const {
  if (const auto* n = std::get_if<double>(&value_)) return *n;
  return NumberFromText(Text());
}

Kex::Kex() : process_(ControlProcess::Shared()) { Initialize(); }

Kex::Kex(ControlProcess& process) : process_(process) { Initialize(); }

Kex::~Kex() = default;

void Kex::Initialize() try {
  // A write past the host's file-size limit fails as a write; the host's
  // own handling of the signal stays as it is.
  FileSizeSignalHeld held;
  const std::string error = InitializeControlProcess(process_);
  if (!error.empty()) Fail(error);
} catch (...) {
  FailWithCurrent("Kex");
}

void Kex::BeginCall() {
  Response = kResponseDone;
  lastError_.clear();
}

void Kex::Fail(const std::string& why) {
  Response = kResponseFailed;
  lastError_ = why;
}

void Kex::FailWithCurrent(const char* call) noexcept {
  Response = kResponseFailed;
  try {
    try {
      throw;
    } catch (const BoxNotShown& box) {
      // It carries the message the user would have read.
      lastError_ = box.what();
    } catch (const std::bad_alloc&) {
      lastError_ = std::string(call) + ": " + kMemoryShort;
    } catch (const std::exception& failure) {
      lastError_ = std::string(call) + ": " + failure.what();
    } catch (...) {
      lastError_ = std::string(call) + ": it failed for a cause it could not name; the call was given up.";
    }
  } catch (...) {
    // No memory even for the words: the room the text had is enough for these.
    lastError_.clear();
    lastError_.append(kMemoryShort, std::min(std::strlen(kMemoryShort), lastError_.capacity()));
  }
}

Kex::CallNotes::CallNotes(Kex& kex) : kex_(kex) {
  ControlProcess& p = kex_.process_;
  p.ClearNotes();
  if (!p.LanguageNote.empty()) p.Notes.push_back(std::move(p.LanguageNote));
  p.LanguageNote.clear();
}

Kex::CallNotes::~CallNotes() {
  ControlProcess& p = kex_.process_;
  std::string& said = kex_.lastError_;
  // Without the memory for them, the notes that do not fit are left out.
  try {
    const std::string error = said;
    for (const std::string& note : p.Notes) {
      // A box the call ended on says what its error says already, or that
      // and no more.
      if (error.find(note) != std::string::npos || (!error.empty() && note.find(error) != std::string::npos)) continue;
      if (!said.empty()) said += '\n';
      said += note;
    }
    if (p.NotesLeftOut > 0) said += "\n... and " + std::to_string(p.NotesLeftOut) + " more notes.";
  } catch (...) {
  }
  p.ClearNotes();
}

void Kex::ViewKexReport() try {
  BeginCall();
  std::string options;
  if (!ViewerArguments.empty()) {
    options = "/" + ViewerArguments;
  } else {
    if (EditionEnabled == 1) options += "E";
    if (DirButtons == 0) options += "D";
    if (SizeButtons == 0) options += "Z";
    if (PrintButtons == 0) options += "P";
    if (SendByEMailButton == 0) options += "M";
    if (OpenButton == 0) options += "O";
    if (SaveButton == 0) options += "S";
    if (ExportButton == 0) options += "X";
    if (FindButtons == 0) options += "F";
  }
  if (!options.empty()) options = "/" + options;
  // The report and the options each as one argument, never through a shell.
  std::vector<std::string> args;
  const std::string report = KexFileName.Text();
  if (!report.empty()) args.push_back(report);
  if (!options.empty()) args.push_back(options);
  StartProgram(FindFileAnyCase(process_.Dirs.ProgramFolder + "/" + kViewerProgram), args);
} catch (...) {
  FailWithCurrent("ViewKexReport");
}

void Kex::KillReport() try {
  BeginCall();
  if (!DeleteMatchingFiles(KexFileName.Text(), lastError_)) Response = kResponseDeleteFailed;
} catch (...) {
  FailWithCurrent("KillReport");
}

}  // namespace kex
