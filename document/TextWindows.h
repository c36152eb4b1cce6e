#pragma once
// A work file's text read through a few small windows, for the line store
// that reads its records from the text.
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/TextFile.h"

namespace kex {

// The line of `text` at `at`, ended as LineReader ends lines; `next` is
// where the line after it begins.
inline std::string_view LineOfText(std::string_view text, size_t at, size_t& next) {
  const char* begin = text.data() + at;
  const size_t rest = text.size() - at;
  const size_t n = static_cast<size_t>(FindEitherByte(begin, begin + rest, '\r', '\n') - begin);
  next = at + n;
  if (next < text.size()) {
    const char c = text[next++];
    if (c == '\r' && next < text.size() && text[next] == '\n') ++next;
  }
  return std::string_view(begin, n);
}

// Lines of a text kept in memory as a pass over it went by, each with its
// CR LF: a walk that reads such a line (pagination's measured lines and
// the lines after them) then reads nothing of the file. Lines next to each
// other in the text stand together. Their room, and the index of them at
// its top, is taken in large pages: touching many small fresh pages costs
// more than reading the file again.
class HeldLines {
 public:
  HeldLines() = default;
  ~HeldLines() {
    if (mapped_) ::munmap(mapped_, mappedSize_);
  }
  HeldLines(HeldLines&& o) noexcept { *this = std::move(o); }
  HeldLines& operator=(HeldLines&& o) noexcept {
    std::swap(mapped_, o.mapped_);
    std::swap(mappedSize_, o.mappedSize_);
    std::swap(room_, o.room_);
    std::swap(roomSize_, o.roomSize_);
    std::swap(used_, o.used_);
    std::swap(runs_, o.runs_);
    std::swap(full_, o.full_);
    return *this;
  }

  // The text is about `bytes` long, before the first Add: a short text's
  // lines and index take a room of small pages its size can never fill,
  // not two large pages to clear.
  void Expect(size_t bytes) {
    // A line held takes at most its bytes and an index entry for every two of them.
    const size_t most = bytes / 2 * (2 + sizeof(Run)) + sizeof(Run) + 4096;
    if (!room_ && most < kRoom) roomSize_ = most / 4096 * 4096;
  }
  // The line at byte `at` of the text, ended there by CR LF, after those
  // held before; false once its room is spent.
  bool Add(size_t at, std::string_view line) {
    if (full_ || (runs_ > 0 && at < RunOf(runs_ - 1).at + RunOf(runs_ - 1).size)) return false;
    if (!room_ && !Map()) return false;
    const size_t size = line.size() + 2;
    const bool joins = runs_ > 0 && RunOf(runs_ - 1).at + RunOf(runs_ - 1).size == at;
    if (used_ + size + (runs_ + 1) * sizeof(Run) > roomSize_) {
      full_ = true;
      return false;
    }
    std::memcpy(room_ + used_, line.data(), line.size());
    std::memcpy(room_ + used_ + line.size(), "\r\n", 2);
    if (joins) {
      RunOf(runs_ - 1).size += static_cast<uint32_t>(size);
    } else {
      ++runs_;
      RunOf(runs_ - 1) = {at, static_cast<uint32_t>(used_), static_cast<uint32_t>(size)};
    }
    used_ += size;
    return true;
  }
  // The held text from byte `at` to the end of its run, `at` the start
  // of a line held; empty when none.
  std::string_view From(size_t at) const {
    // The last run beginning at or before `at`.
    size_t low = 0, high = runs_;
    while (low < high) {
      const size_t mid = (low + high) / 2;
      if (RunOf(mid).at <= at) low = mid + 1;
      else high = mid;
    }
    if (low == 0) return {};
    const Run& r = RunOf(low - 1);
    if (at >= r.at + r.size) return {};
    return std::string_view(room_ + r.offset + (at - r.at), r.size - (at - r.at));
  }

 private:
  // At most two large pages: the index at the top shares the second with the lines.
  static constexpr size_t kRoom = size_t(4) << 20, kLargePage = size_t(2) << 20;
  struct Run {
    size_t at;
    uint32_t offset, size;
  };
  bool Map() {
    // A full room in whole large pages: one that began inside one would take small ones there.
    const bool large = roomSize_ == kRoom;
    mappedSize_ = large ? kRoom + kLargePage : roomSize_;
    void* mapped = ::mmap(nullptr, mappedSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
      full_ = true;
      return false;
    }
    mapped_ = static_cast<char*>(mapped);
    room_ = mapped_;
    if (large) {
      room_ += (kLargePage - reinterpret_cast<uintptr_t>(mapped_) % kLargePage) % kLargePage;
      (void)::madvise(room_, kRoom, MADV_HUGEPAGE);
    }
    return true;
  }
  // Run k stands k + 1 places below the top of the room.
  Run& RunOf(size_t k) const { return reinterpret_cast<Run*>(room_ + roomSize_)[-1 - static_cast<ptrdiff_t>(k)]; }
  char* mapped_ = nullptr;
  size_t mappedSize_ = 0;
  char* room_ = nullptr;
  size_t roomSize_ = kRoom;
  size_t used_ = 0, runs_ = 0;
  bool full_ = false;
};

// A file's text read through a few small windows. The walks of a load go
// forwards with short jumps back to header and footer blocks; reading a
// window again costs far less than touching fresh memory for the whole text.
class TextWindows {
 public:
  TextWindows(int fd, size_t size) : fd_(fd), size_(size) {}
  ~TextWindows() { ::close(fd_); }
  TextWindows(const TextWindows&) = delete;
  TextWindows& operator=(const TextWindows&) = delete;

  size_t Size() const { return size_; }
  // Lines of the text already in memory, read from there rather than the file.
  void Hold(HeldLines lines) { held_ = std::move(lines); }
  bool Failed() const { return failed_; }
  // The line at `at` as LineOfText finds it, `next` where the one after it
  // begins; a line over the report line limit may come back cut short. The
  // text stays readable while the next few lines are read.
  std::string_view LineAt(size_t at, size_t& next) {
    std::string_view line;
    // Mostly the line after the last one, in the same window.
    if (last_ && LineInRun(std::string_view(last_->bytes.get(), last_->length), last_->start, at, line, next))
      return line;
    for (Window& w : windows_) {
      if (!w.bytes || at < w.start || at >= w.start + w.length) continue;
      if (Find(w, at, line, next)) return line;
    }
    const std::string_view held = held_.From(at);
    if (!held.empty() && LineInRun(held, at, at, line, next)) return line;
    Window& w = Load(at);
    if (!Find(w, at, line, next)) {
      // Longer than a window: far over the limit, so cut where the window ends.
      line = std::string_view(w.bytes.get(), w.length);
      next = at + w.length;
    }
    return line;
  }

  // The text from `at` on, as far as one window holds it: the window that
  // holds `at` already, unless `fresh`, else one read from `at`. `start`
  // receives where the run begins in the text.
  std::string_view Run(size_t at, bool fresh, size_t& start) {
    if (!fresh) {
      for (Window& w : windows_) {
        if (!w.bytes || at < w.start || at >= w.start + w.length) continue;
        w.used = ++clock_;
        start = w.start;
        return std::string_view(w.bytes.get(), w.length);
      }
      const std::string_view held = held_.From(at);
      if (!held.empty()) {
        start = at;
        return held;
      }
    }
    Window& w = Load(at);
    w.used = ++clock_;
    start = w.start;
    return std::string_view(w.bytes.get(), w.length);
  }

  // The line at `at` of a run beginning at `start`, when the run holds all
  // of it and its end; `next` is where the line after it begins.
  bool LineInRun(std::string_view run, size_t start, size_t at, std::string_view& line, size_t& next) const {
    if (at < start || at >= start + run.size()) return false;
    const size_t from = at - start;
    size_t after = 0;
    line = LineOfText(run, from, after);
    const bool atFileEnd = start + run.size() >= size_;
    // The end must lie inside the run, with the byte after a CR seen.
    const size_t end = from + line.size();
    if (!atFileEnd && (end >= run.size() || (run[end] == '\r' && end + 1 >= run.size()))) return false;
    next = start + after;
    return true;
  }

 private:
  static constexpr size_t kWindowBytes = 64 * 1024;
  struct Window {
    size_t start = 0, length = 0;
    uint64_t used = 0;
    std::unique_ptr<char[]> bytes;
  };
  // The oldest window, filled from `at`.
  Window& Load(size_t at) {
    Window& w = Oldest();
    // A small text takes windows of its own size.
    if (!w.bytes) w.bytes.reset(new char[std::min(kWindowBytes, size_)]);
    w.start = at;
    w.length = 0;
    const size_t want = std::min(kWindowBytes, size_ - at);
    while (w.length < want) {
      const ssize_t n = ::pread(fd_, w.bytes.get() + w.length, want - w.length, static_cast<off_t>(at + w.length));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = true;
        break;
      }
      w.length += static_cast<size_t>(n);
    }
    return w;
  }
  // The line at `at` when the window holds all of it and its end.
  bool Find(Window& w, size_t at, std::string_view& line, size_t& next) {
    if (!LineInRun(std::string_view(w.bytes.get(), w.length), w.start, at, line, next)) return false;
    w.used = ++clock_;
    last_ = &w;
    return true;
  }
  Window& Oldest() {
    Window* oldest = &windows_[0];
    for (Window& w : windows_)
      if (w.used < oldest->used) oldest = &w;
    return *oldest;
  }
  int fd_;
  size_t size_;
  bool failed_ = false;
  uint64_t clock_ = 0;
  Window windows_[4];
  HeldLines held_;
  Window* last_ = nullptr;  // where LineAt last found a line
};

}  // namespace kex
