/*
 * Keeps lists of the files a job reads and words the refusal when an output would land on one of
 * them. NoteFileRead adds a path to each standing recording, whichever thread began it, unless the
 * reading thread is marked as reading settings. Recordings and marks are shared by the whole
 * process under one mutex.
 */
#include "platform/SourceFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <thread>

#include "platform/FileLookup.h"

namespace kex {

namespace {

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::mutex recordingMutex;
std::vector<SourceFiles*> recordings;
// The threads reading the program's own settings, once for each reading.
std::vector<std::thread::id> settingsReaders;

}  // namespace

SourceFiles::SourceFiles(std::initializer_list<std::string> paths) {
  for (const std::string& path : paths) Add(path);
}

void SourceFiles::Add(const std::string& path) {
  if (path.empty()) return;
  std::string found = FindFileAnyCase(path);
  // Made absolute at once, so a later change of folder does not point the entry elsewhere; if
  // getcwd fails, the relative path is kept.
  if (found.front() != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd)) found = std::string(cwd) + "/" + found;
  }
  // A picture drawn on every page is one source.
  if (std::find(paths_.begin(), paths_.end(), found) == paths_.end()) paths_.push_back(std::move(found));
}

void SourceFiles::AddAll(const SourceFiles& other) {
  for (const std::string& path : other.paths_)
    if (std::find(paths_.begin(), paths_.end(), path) == paths_.end()) paths_.push_back(path);
}

void SourceFiles::Remove(const std::string& path) {
  struct stat left;
  if (path.empty() || ::stat(FindFileAnyCase(path).c_str(), &left) != 0) return;
  // Several entries may go: two hard links to one file are two paths with one inode.
  std::erase_if(paths_, [&](const std::string& source) {
    struct stat st;
    return ::stat(source.c_str(), &st) == 0 && st.st_dev == left.st_dev && st.st_ino == left.st_ino;
  });
}

std::string SourceFiles::Refusal(const std::string& target) const {
  struct stat st;
  if (paths_.empty() || ::stat(target.c_str(), &st) != 0) return {};
  return Refusal(target, st.st_dev, st.st_ino);
}

std::string SourceFiles::Refusal(const std::string& target, unsigned long device, unsigned long inode) const {
  for (const std::string& source : paths_) {
    struct stat st;
    // Each source is looked up afresh, so one deleted since it was added matches nothing.
    if (::stat(source.c_str(), &st) != 0 || st.st_dev != device || st.st_ino != inode) continue;
    // Named once when the user named the source itself.
    if (source == target || BaseOf(source) == BaseOf(target))
      return target + ": the output cannot take the place of the file it is made from; it was left as it is";
    return target + ": the same file as " + source + ", which the output is made from; it was left as it is";
  }
  return {};
}

SourceRecording::SourceRecording(SourceFiles& into) : into_(into) {
  std::lock_guard lock(recordingMutex);
  recordings.push_back(&into_);
}

SourceRecording::~SourceRecording() {
  std::lock_guard lock(recordingMutex);
  // Searched from the back, so of nested recordings into one list the newest entry goes;
  // std::next(at).base() is the forward iterator to that same element.
  const auto at = std::find(recordings.rbegin(), recordings.rend(), &into_);
  if (at != recordings.rend()) recordings.erase(std::next(at).base());
}

SettingsReading::SettingsReading() {
  std::lock_guard lock(recordingMutex);
  settingsReaders.push_back(std::this_thread::get_id());
}

SettingsReading::~SettingsReading() {
  std::lock_guard lock(recordingMutex);
  // Takes out one mark, so a thread with two nested readings stays marked until both end. The
  // object must end in the thread that made it, whose id is looked for here.
  settingsReaders.erase(std::find(settingsReaders.begin(), settingsReaders.end(), std::this_thread::get_id()));
}

void NoteFileRead(const std::string& path) {
  std::lock_guard lock(recordingMutex);
  if (std::find(settingsReaders.begin(), settingsReaders.end(), std::this_thread::get_id()) != settingsReaders.end())
    return;
  // Add runs under the lock, so two reading threads do not change a list at once.
  for (SourceFiles* sources : recordings) sources->Add(path);
}

}  // namespace kex
