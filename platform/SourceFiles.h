#pragma once
#include <initializer_list>
#include <string>
#include <vector>

namespace kex {

// The files a piece of work reads (a report, its original, its template or
// data file, its includes, tables, pictures, sounds): none of its output may
// take the place of any of them. A file is known by its device and inode
// when the output is about to be written, so a hard or symbolic link or
// another spelling of its path is the same file; a target that does not
// exist yet is none of them.
class SourceFiles {
 public:
  SourceFiles() = default;
  SourceFiles(std::initializer_list<std::string> paths);
  // A relative path counts from the current folder as it is now, a name in
  // another letter case as the file it finds; an empty one is left out, and
  // one naming no file here (a web address) is never the target.
  void Add(const std::string& path);

  // Every file of `other`.
  void AddAll(const SourceFiles& other);
  void Clear() { paths_.clear(); }
  // Leaves out the file `path` names, under whatever name it was added.
  void Remove(const std::string& path);

  // Why an output at `target` may not be written: the source it is,
  // naming both; empty when it is none of them.
  std::string Refusal(const std::string& target) const;
  // The same, for a target whose status is `device` and `inode`.
  std::string Refusal(const std::string& target, unsigned long device, unsigned long inode) const;

 private:
  std::vector<std::string> paths_;
};

// While one stands, every file opened for reading by the routines that
// read the work's files (OpenInputFile, pictures, files packed) is added to
// `into`, and to every recording standing around it: what a job reads is
// its source, whatever kind of file it is and however it was named.
class SourceRecording {
 public:
  explicit SourceRecording(SourceFiles& into);
  ~SourceRecording();
  SourceRecording(const SourceRecording&) = delete;
  SourceRecording& operator=(const SourceRecording&) = delete;

 private:
  SourceFiles& into_;
};

// While one stands in a thread, what that thread reads is the program's own
// settings, not a source of the work: an output may take their place.
class SettingsReading {
 public:
  SettingsReading();
  ~SettingsReading();
  SettingsReading(const SettingsReading&) = delete;
  SettingsReading& operator=(const SettingsReading&) = delete;
};

// `path` was just opened for reading: a source of the work being recorded.
void NoteFileRead(const std::string& path);

}  // namespace kex
