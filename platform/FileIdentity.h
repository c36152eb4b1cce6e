#pragma once
// Which file a name stood for when it was read, so that a file written over
// later is known to be still that one: other programs rewrite reports in
// place or put a new file under the same name, and a save over either would
// undo their work.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kex {

// A hash of a byte stream, the same whichever pieces it is given in. Tells
// a changed file from the one read; no defence against a chosen collision.
// 32 words at a time, each into a lane of its own: a load hashes the
// report as it reads it, at a small part of the cost of the read.
class ContentHash {
 public:
  ContentHash();
  void Add(std::string_view bytes);
  uint64_t Value() const;

 private:
  static constexpr size_t kLanes = 32, kBlock = 8 * kLanes;
  void Blocks(const char* bytes, size_t blocks);
  uint64_t lanes_[kLanes];
  uint64_t length_ = 0;
  char pending_[kBlock];  // bytes of an unfinished block
  unsigned pendingBytes_ = 0;
};

struct FileIdentity {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  uint64_t Content = 0;  // ContentHash of its bytes
  // Its time is no part of it: a file written again with the same bytes is
  // still the one read, and times are too coarse to tell two writes apart.
  bool operator==(const FileIdentity&) const = default;
};

// The regular file `path` names now (symbolic links followed), its bytes
// read whole. Nothing, with the cause in `error`, when no such file can be
// read. A file that changes while it is read gives the status it has after.
std::optional<FileIdentity> IdentityOfFile(const std::string& path, std::string* error = nullptr);

// While one stands in a thread, the regular file `path` names when it is
// made is watched: a reader that reads that file from its first byte to its
// last (LineReader) tells the file's identity as it read it. A load learns
// what the file it read held from the read it makes, without reading it
// again.
class ReadIdentity {
 public:
  explicit ReadIdentity(const std::string& path);
  ~ReadIdentity();
  ReadIdentity(const ReadIdentity&) = delete;
  ReadIdentity& operator=(const ReadIdentity&) = delete;
  // The file as its last whole read found it; nothing when none was made.
  const std::optional<FileIdentity>& Identity() const { return read_; }

  // For readers. Whether any file is watched in this thread now: mostly
  // none, and a reader then looks no further.
  static bool Watching();
  // Whether the file of this device and inode is.
  static bool Watched(uint64_t device, uint64_t inode);
  // A whole read of the file, from its first byte, ended: it held what
  // `id` tells.
  static void Read(const FileIdentity& id);

 private:
  uint64_t device_ = 0, inode_ = 0;
  bool named_ = false;  // `path` named a regular file
  std::optional<FileIdentity> read_;
  ReadIdentity* outer_;
};

// In plain words how the file `now` differs from the one `was`: its place
// taken by another file, its size, its content; "" when it holds the same
// bytes, also as another file put back under the name: replacing it then
// undoes nothing.
std::string IdentityDifference(const FileIdentity& was, const FileIdentity& now);

}  // namespace kex
