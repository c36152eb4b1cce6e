#pragma once
// Rewriting a file the user keeps, as careful editors do: the new content is
// written into an unnamed file in the folder of the file's real target (a
// symbolic link stays a link) and takes the old file's place only once it is
// complete, with the old file's permission bits and, where the process may
// set them, its owner and group. A process that dies on the way leaves
// nothing behind; a file the user may not write is not replaced.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileIdentity.h"
#include "platform/SourceFiles.h"

namespace kex {

// A folder of our own (the work folder's Temp) in which an existing file's
// new content is named for the moment before it replaces the file, when
// both lie on one file system: a process killed in that moment leaves the
// name to the folder's clean-up, not beside the user's file. Unset, or on
// another file system, the name is a hidden one beside the file.
void SetReplacementStandInFolder(const std::string& folder);

// Why `path` may not be rewritten, naming the file; the empty text when it
// may. Symbolic links are followed to their last target first. With
// `sources`, a file among them is refused as well.
std::string ReplaceRefusal(const std::string& path, const SourceFiles* sources = nullptr);

// The closing words of a refusal that leaves the user's file untouched.
constexpr std::string_view kLeftAsItIs = "; it was left as it is";

// A cause told in a box whose own words already say the file was left as it
// was: each paragraph (parts joined by two CRs) without the closing words
// above, and ended as a sentence.
std::string CauseAfterFileLeftSaid(std::string_view cause);

// A name beside `path` for a copy of it with its marks that names no file
// yet: "NAME with marks.EXT", then "NAME with marks 2.EXT" and on.
std::string FreeNameBeside(const std::string& path);

// The file a write to `path` lands in: the last target of a chain of
// symbolic links, or `path` itself. False for a chain that loops.
bool ResolveWriteTarget(const std::string& path, std::string& target);

class FileReplacement {
 public:
  // `sources`: the files the work reads, which the target may not be. Kept
  // with every file read while this is open, and asked again at Commit.
  explicit FileReplacement(const std::string& path, const SourceFiles* sources = nullptr);
  ~FileReplacement();  // what was not committed is dropped
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // Why it could not be opened, written or put in place.
  const std::string& Error() const { return error_; }
  // The file replaced: the path given, or the target its link names.
  const std::string& Target() const { return target_; }
  // False where the file system has no unnamed files and a hidden named
  // one stands in (removed on every failure, but not if the process dies).
  bool Unnamed() const { return unnamed_; }

  // Whether a write failed: nothing written since reaches the target.
  bool Failed() const { return failed_; }

  bool Write(std::string_view bytes);
  // Of every byte written so far, while no write failed.
  const ContentHash& Written() const {
    HashBuffered();
    return written_;
  }
  // The line and CR LF.
  bool WriteLine(std::string_view line);
  // All of the file `source`, a block at a time: what another writer
  // finished elsewhere.
  bool WriteContentOf(const std::string& source);
  // What the content must be, told by reading it back apart from its
  // writer: given a descriptor to read it by (pread) and its size, the
  // check answers why it is not what was asked, or "". Run when the
  // content is prepared, after every byte was read back as written.
  using ContentCheck = std::function<std::string(int fd, int64_t size)>;
  void CheckContent(ContentCheck check) { check_ = std::move(check); }

  // Puts the written content in the target's place; false (target
  // untouched, Error set) when anything failed on the way or the content
  // read back is not what was written, or fails its check.
  bool Commit();
  // Commit in two steps, for work that replaces several files or none:
  // Prepare puts every byte on the disk and checks the target is still no
  // source; Place then only links the content into the target's place.
  bool Prepare();
  bool Place();
  // Drops what was written.
  void Discard();
  // What is put in place is a work file of this process, made here: it
  // goes with the process however it ends, as CreateProcessFile's do.
  void GoesWithProcess() { goesWithProcess_ = true; }
  // The content takes the target's name only where nothing stands yet:
  // Place fails with EEXIST ("File exists") where a file is there.
  void NewNameOnly() { exclusive_ = true; }

  // The file the target must still be when the content takes its place: a
  // file changed or put there since `was` was read is left as it is.
  void ExpectTarget(const FileIdentity& was) { expected_ = was; }
  // After Place: the file now at the target, the content written.
  const std::optional<FileIdentity>& Placed() const { return placed_; }

 private:
  bool Flush();
  // The bytes are hashed as they leave the buffer, many lines at once: a
  // line at a time, the hash's own keeping of a part block costs more.
  void HashBuffered() const;
  bool Fail(int error);
  bool ReadBack();
  bool LinkIntoPlace();

  std::string given_;  // the path as the caller named it
  std::string target_;
  std::string folder_;
  std::optional<SourceFiles> sources_;
  std::optional<SourceRecording> recording_;
  std::string named_;  // the named stand-in when the system has no unnamed files
  std::string buffer_;
  std::string error_;
  int fd_ = -1;
  bool unnamed_ = false;
  bool existed_ = false;
  unsigned mode_ = 0;
  unsigned owner_ = 0, group_ = 0;
  bool failed_ = false;
  bool prepared_ = false;
  bool goesWithProcess_ = false;
  bool exclusive_ = false;
  mutable ContentHash written_;
  mutable size_t hashed_ = 0;  // bytes of buffer_ in written_
  ContentCheck check_;
  std::optional<FileIdentity> expected_;
  std::optional<FileIdentity> ready_;  // the content once prepared
  std::optional<FileIdentity> placed_;
};

// `bytes` as the whole new content of `path`, through a FileReplacement.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                         const SourceFiles* sources = nullptr);

// The content of the file `source` as the whole new content of `path`.
bool ReplaceFileWithContentOf(const std::string& path, const std::string& source, std::string* error = nullptr,
                              const SourceFiles* sources = nullptr);

// A private, empty file in one of our own folders, for a writer that needs
// a name to write to (another program, a library) before its work goes to
// the user's file through a FileReplacement. Removed when this goes; the
// folder's own clean-up takes it when the process dies.
class ScratchFile {
 public:
  // `name` is the pattern of the file's name; a random suffix keeps it apart.
  ScratchFile(const std::string& folder, const std::string& name);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  bool Made() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  // Why it could not be made, naming the folder.
  const std::string& Error() const { return error_; }

 private:
  std::string path_;
  std::string error_;
};

// Gives the whole, checked file `from` the name `to`, where nothing stands
// there yet; `from` goes. False with errno set (EEXIST: the name is taken).
bool MoveToNewName(const std::string& from, const std::string& to);

// Eight random letters and digits for names of temporary files.
std::string RandomNameSuffix();

// Creates `path` for writing; fails when anything exists there already,
// including a symbolic link. Returns the descriptor or -1 (errno set).
int OpenNewFile(const std::string& path, unsigned mode = 0600);

// Creates a new file beside `target` (same folder, so a rename over the
// target is atomic) and gives its path. Returns the descriptor or -1.
int OpenTempBeside(const std::string& target, std::string& tempPath, unsigned mode = 0600);

}  // namespace kex
