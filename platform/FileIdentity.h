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
class ContentHash {
 public:
  void Add(std::string_view bytes);
  uint64_t Value() const;

 private:
  void Mix(uint64_t word);
  uint64_t state_ = 0x9E3779B97F4A7C15ull;
  uint64_t length_ = 0;
  uint64_t pending_ = 0;  // bytes of an unfinished word, low first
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

// In plain words how the file `now` differs from the one `was`: its place
// taken by another file, its size, its content; "" when it holds the same
// bytes, also as another file put back under the name: replacing it then
// undoes nothing.
std::string IdentityDifference(const FileIdentity& was, const FileIdentity& now);

}  // namespace kex
