#include "platform/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

namespace {
// The lanes taking `blocks` blocks of 32 words, each lane one word of
// every block, low byte first: one product a word, so that each word
// changes its lane one to one. Lanes apart keep the products of a block
// from waiting on each other.
void HashBlocks(uint64_t* lanes, const char* bytes, size_t blocks) {
  for (size_t b = 0; b < blocks; ++b, bytes += 256) {
    for (size_t k = 0; k < 32; ++k) {
      uint64_t word = 0;
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes + 8 * k, 8);
      } else {
        for (int i = 7; i >= 0; --i) word = (word << 8) | static_cast<unsigned char>(bytes[8 * k + static_cast<size_t>(i)]);
      }
      lanes[k] = Rotate((lanes[k] ^ word) * kMultiplier, 31);
    }
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same lanes, eight to a register, where the processor has it.
typedef uint64_t Words8 __attribute__((vector_size(64)));
__attribute__((target("avx512f,avx512dq"))) void HashBlocksWide(uint64_t* lanes, const char* bytes, size_t blocks) {
  Words8 l[4];
  std::memcpy(l, lanes, sizeof l);
  for (size_t b = 0; b < blocks; ++b, bytes += 256) {
    for (int r = 0; r < 4; ++r) {
      Words8 word;
      std::memcpy(&word, bytes + 64 * r, 64);
      const Words8 m = (l[r] ^ word) * kMultiplier;
      l[r] = (m << 31) | (m >> 33);
    }
  }
  std::memcpy(lanes, l, sizeof l);
}
const bool kWideLanes = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}();
#endif
}  // namespace

ContentHash::ContentHash() {
  // Each lane begins apart from the others.
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  for (uint64_t& lane : lanes_) lane = seed = Rotate(seed * kMultiplier, 31) ^ kFinal;
}

void ContentHash::Blocks(const char* bytes, size_t blocks) {
  static_assert(kLanes == 32 && kBlock == 256);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (kWideLanes) return HashBlocksWide(lanes_, bytes, blocks);
#endif
  HashBlocks(lanes_, bytes, blocks);
}

void ContentHash::Add(std::string_view bytes) {
  if (bytes.empty()) return;  // may hold no pointer at all
  length_ += bytes.size();
  const char* at = bytes.data();
  size_t left = bytes.size();
  if (pendingBytes_ != 0) {
    const size_t take = std::min<size_t>(left, kBlock - pendingBytes_);
    std::memcpy(pending_ + pendingBytes_, at, take);
    pendingBytes_ += static_cast<unsigned>(take);
    at += take;
    left -= take;
    if (pendingBytes_ < kBlock) return;
    Blocks(pending_, 1);
    pendingBytes_ = 0;
  }
  Blocks(at, left / kBlock);
  at += left / kBlock * kBlock;
  left %= kBlock;
  if (left != 0) std::memcpy(pending_, at, left);
  pendingBytes_ = static_cast<unsigned>(left);
}

uint64_t ContentHash::Value() const {
  uint64_t h = length_ * kMultiplier;
  for (size_t k = 0; k < kLanes; ++k) h = Rotate(h ^ (lanes_[k] * kMultiplier), 31) * kFinal;
  // The bytes of an unfinished block, each in its place, zeros after it:
  // its length, in length_, tells them from zeros read.
  for (unsigned i = 0; i < pendingBytes_; i += 8) {
    uint64_t word = 0;
    for (unsigned j = std::min(pendingBytes_, i + 8); j > i; --j) word = (word << 8) | static_cast<unsigned char>(pending_[j - 1]);
    h = Rotate(h ^ (word * kMultiplier), 29) * kFinal;
  }
  h ^= h >> 31;
  h *= kFinal;
  return h ^ (h >> 29);
}

namespace {
thread_local ReadIdentity* watching = nullptr;
}  // namespace

ReadIdentity::ReadIdentity(const std::string& path) : outer_(watching) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    named_ = true;
    device_ = static_cast<uint64_t>(st.st_dev);
    inode_ = static_cast<uint64_t>(st.st_ino);
  }
  watching = this;
}

ReadIdentity::~ReadIdentity() { watching = outer_; }

bool ReadIdentity::Watching() { return watching != nullptr; }

bool ReadIdentity::Watched(uint64_t device, uint64_t inode) {
  for (const ReadIdentity* w = watching; w; w = w->outer_)
    if (w->named_ && w->device_ == device && w->inode_ == inode) return true;
  return false;
}

void ReadIdentity::Read(const FileIdentity& id) {
  for (ReadIdentity* w = watching; w; w = w->outer_)
    if (w->named_ && w->device_ == id.Device && w->inode_ == id.Inode) w->read_ = id;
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
