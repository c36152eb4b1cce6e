#include "platform/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/ScopedFd.h"

namespace kex {

namespace {

constexpr uint64_t kMultiplier = 0xBF58476D1CE4E5B9ull;
constexpr uint64_t kFinal = 0x94D049BB133111EBull;
constexpr size_t kReadBlock = size_t(256) << 10;

uint64_t Rotate(uint64_t v, int by) { return (v << by) | (v >> (64 - by)); }

}  // namespace

void ContentHash::Mix(uint64_t word) {
  state_ = Rotate(state_ ^ (word * kMultiplier), 29) * kFinal;
}

void ContentHash::Add(std::string_view bytes) {
  length_ += bytes.size();
  size_t i = 0;
  while (pendingBytes_ != 0 && i < bytes.size()) {
    pending_ |= uint64_t(static_cast<unsigned char>(bytes[i++])) << (8 * pendingBytes_);
    if (++pendingBytes_ == 8) {
      Mix(pending_);
      pending_ = 0;
      pendingBytes_ = 0;
    }
  }
  for (; i + 8 <= bytes.size(); i += 8) {
    // Words are taken low byte first, as the pieces between calls are.
    uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&word, bytes.data() + i, 8);
    } else {
      for (int k = 7; k >= 0; --k) word = (word << 8) | static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
    }
    Mix(word);
  }
  for (; i < bytes.size(); ++i) {
    pending_ |= uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * pendingBytes_);
    ++pendingBytes_;
  }
}

uint64_t ContentHash::Value() const {
  uint64_t h = state_;
  if (pendingBytes_ != 0) h = Rotate(h ^ (pending_ * kMultiplier), 29) * kFinal;
  h ^= length_ * kMultiplier;
  h ^= h >> 31;
  h *= kFinal;
  return h ^ (h >> 29);
}

std::optional<FileIdentity> IdentityOfFile(const std::string& path, std::string* error) {
  auto fail = [&](int e) -> std::optional<FileIdentity> {
    if (error) *error = path + ": " + std::strerror(e);
    return std::nullopt;
  };
  // Not through the input routines: what is read here is no source of a job.
  // Nothing but a regular file is read; a pipe would wait for a writer.
  ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return fail(errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) {
    if (error) *error = path + ": is no regular file";
    return std::nullopt;
  }
  ContentHash hash;
  std::unique_ptr<char[]> block(new char[kReadBlock]);
  for (;;) {
    const ssize_t n = ::read(fd.get(), block.get(), kReadBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    if (n == 0) break;
    hash.Add(std::string_view(block.get(), static_cast<size_t>(n)));
  }
  if (::fstat(fd.get(), &st) != 0) return fail(errno);
  FileIdentity id;
  id.Device = static_cast<uint64_t>(st.st_dev);
  id.Inode = static_cast<uint64_t>(st.st_ino);
  id.Size = static_cast<int64_t>(st.st_size);
  id.Content = hash.Value();
  return id;
}

std::string IdentityDifference(const FileIdentity& was, const FileIdentity& now) {
  if (was.Size == now.Size && was.Content == now.Content) return {};
  if (was.Device != now.Device || was.Inode != now.Inode) return "another file has taken its place";
  if (was.Size != now.Size)
    return "its size changed from " + std::to_string(was.Size) + " to " + std::to_string(now.Size) + " bytes";
  return "its content changed";
}

}  // namespace kex
