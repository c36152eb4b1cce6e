/*
 * Checks a written PDF by following its own pointers: from the tail to the cross-reference table,
 * from there to each object in use, then from the trailer through the catalog down the page tree.
 * The table must be read first, as it fills the offsets and the trailer text that the later steps
 * look things up in. Checks that return a string give "" for success and otherwise the cause,
 * which is passed up unchanged. Where a reading step returns false instead, the cause is in
 * `error_`.
 */
#include "platform/PdfReadBack.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace kex {
namespace {

// The end of a file: "startxref", its offset and "%%EOF" lie within it.
constexpr int64_t kTailBytes = 1024;
// The dictionaries read (catalog, page tree, pages) are mostly short: they
// are read this much at first, and more, doubling, while no end is met (a
// flat page tree lists every page of a long print).
constexpr int64_t kDictionaryBytes = 4 * 1024;
// A page tree deeper than this is taken for a loop.
constexpr int kMaxTreeDepth = 64;

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool IsDelimiter(char c) { return IsSpace(c) || std::strchr("()<>[]{}/%", c) != nullptr; }

void SkipSpace(std::string_view s, size_t& i) {
  while (i < s.size() && IsSpace(s[i])) ++i;
}

// Leading zeros are plain decimal here: "0000000017" gives 17. A negative number, one too large
// for 64 bits or no digits at all gives nullopt, with `i` moved past the white space only.
std::optional<int64_t> NumberAt(std::string_view s, size_t& i) {
  SkipSpace(s, i);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(s.data() + i, s.data() + s.size(), value);
  if (error != std::errc() || value < 0) return std::nullopt;
  i = static_cast<size_t>(end - s.data());
  return value;
}

bool WordAt(std::string_view s, size_t& i, std::string_view word) {
  SkipSpace(s, i);
  if (s.substr(i, word.size()) != word) return false;
  // The word must end here: "R" matches in "12 0 R]" but not in "12 0 Rx".
  if (i + word.size() < s.size() && !IsDelimiter(s[i + word.size()])) return false;
  i += word.size();
  return true;
}

// Where the value of the dictionary key `key` ("/Type") begins; npos when
// the key is not there.
size_t ValueOf(std::string_view dict, std::string_view key) {
  for (size_t at = dict.find(key); at != std::string_view::npos; at = dict.find(key, at + 1)) {
    const size_t end = at + key.size();
    // A longer name that starts with the key is passed over, so "/Type" does not stop at "/Type0".
    // A key that ends the text has no value and is not found.
    if (end < dict.size() && IsDelimiter(dict[end])) return end;
  }
  return std::string_view::npos;
}

// The object number of an indirect reference "N G R" at `i`.
std::optional<int64_t> ReferenceAt(std::string_view s, size_t& i) {
  const std::optional<int64_t> number = NumberAt(s, i);
  // The generation must be there but its value is not used. On failure `i` may already be past a
  // part of the reference, so callers give up rather than try something else there.
  if (!number || !NumberAt(s, i) || !WordAt(s, i, "R")) return std::nullopt;
  return number;
}

std::string NameAt(std::string_view s, size_t i) {
  SkipSpace(s, i);
  if (i >= s.size() || s[i] != '/') return {};
  size_t end = i + 1;
  while (end < s.size() && !IsDelimiter(s[end])) ++end;
  return std::string(s.substr(i + 1, end - i - 1));
}

class PdfFile {
 public:
  PdfFile(int fd, int64_t size) : fd_(fd), size_(size) {}

  // Why the document is not whole; its page count in `pages` when it is.
  std::string Pages(int64_t& pages) {
    std::string tail;
    const int64_t from = size_ > kTailBytes ? size_ - kTailBytes : 0;
    if (!Read(from, size_ - from, tail)) return error_;
    // The last "startxref" counts, and the end mark must follow it; an end mark before it proves
    // nothing.
    const size_t start = tail.rfind("startxref");
    if (start == std::string::npos || tail.find("%%EOF", start) == std::string::npos)
      return "it ends before the document does";
    // 9 is the length of "startxref".
    size_t i = start + 9;
    const std::optional<int64_t> xref = NumberAt(tail, i);
    if (!xref || *xref >= size_) return "its table of objects cannot be found";
    std::string why = ReadTable(*xref);
    if (!why.empty()) return why;
    // Object 0 is left out: in a PDF it heads the list of free entries and has no body.
    for (size_t n = 1; n < offsets_.size(); ++n) {
      if (offsets_[n] < 0) continue;
      why = CheckHeader(static_cast<int64_t>(n));
      if (!why.empty()) return why;
    }
    size_t r = ValueOf(trailer_, "/Root");
    const std::optional<int64_t> root = r == std::string_view::npos ? std::nullopt : ReferenceAt(trailer_, r);
    if (!root) return "it names no document catalog";
    std::string catalog;
    if (!Dictionary(*root, catalog)) return error_;
    size_t p = ValueOf(catalog, "/Pages");
    const std::optional<int64_t> tree = p == std::string_view::npos ? std::nullopt : ReferenceAt(catalog, p);
    if (!tree) return "its catalog names no pages";
    pages = 0;
    std::set<int64_t> seen;
    return Walk(*tree, 0, seen, pages);
  }

 private:
  bool Read(int64_t at, int64_t length, std::string& out) {
    // `out` ends up shorter than `length` when the file ends early. That is no error here: the
    // caller's own search for a word or number then fails.
    out.resize(static_cast<size_t>(length));
    int64_t got = 0;
    while (got < length) {
      const ssize_t n = ::pread(fd_, out.data() + got, static_cast<size_t>(length - got), at + got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error_ = std::string("it cannot be read (") + std::strerror(errno) + ")";
        return false;
      }
      if (n == 0) break;
      got += n;
    }
    out.resize(static_cast<size_t>(got));
    return true;
  }

  // The cross-reference table at `at` and the trailer after it.
  std::string ReadTable(int64_t at) {
    std::string text;
    if (!Read(at, size_ - at, text)) return error_;
    size_t i = 0;
    if (!WordAt(text, i, "xref")) return "its table of objects is not where it says";
    for (;;) {
      // Tried on a copy of the position, as a word other than "trailer" means that another section
      // of entries starts here.
      size_t section = i;
      if (WordAt(text, section, "trailer")) {
        const size_t end = text.find("startxref", section);
        trailer_ = text.substr(section, end == std::string::npos ? std::string::npos : end - section);
        break;
      }
      const std::optional<int64_t> first = NumberAt(text, i);
      // Together the bounds keep the table to `size_` slots at most, so a damaged count cannot ask
      // for more memory than the file's size accounts for.
      const std::optional<int64_t> count = NumberAt(text, i);
      // Each bound apart: their sum may pass what a number holds.
      if (!first || !count || *first > size_ || *count > size_ - *first) return "its table of objects is damaged";
      // Numbers between sections stay -1: sections "0 3" and "5 2" give seven slots, with 3 and 4
      // not in use.
      if (offsets_.size() < static_cast<size_t>(*first + *count)) offsets_.resize(static_cast<size_t>(*first + *count), -1);
      for (int64_t n = *first; n < *first + *count; ++n) {
        const std::optional<int64_t> offset = NumberAt(text, i);
        const std::optional<int64_t> generation = NumberAt(text, i);
        SkipSpace(text, i);
        if (!offset || !generation || i >= text.size() || (text[i] != 'n' && text[i] != 'f'))
          return "its table of objects is damaged";
        const bool used = text[i++] == 'n';
        if (used && *offset >= size_) return "it lists object " + std::to_string(n) + " past its end";
        // "0000000017 00000 n" stores 17; an entry marked "f" stores -1, whatever its offset says.
        offsets_[static_cast<size_t>(n)] = used ? *offset : -1;
      }
    }
    return {};
  }

  std::string CheckHeader(int64_t n) {
    std::string head;
    // 48 bytes hold a header such as "12 0 obj" with room to spare; near the end of the file fewer
    // come back.
    if (!Read(offsets_[static_cast<size_t>(n)], 48, head)) return error_;
    size_t i = 0;
    const std::optional<int64_t> number = NumberAt(head, i);
    if (number != n || !NumberAt(head, i) || !WordAt(head, i, "obj"))
      return "object " + std::to_string(n) + " is not where its table says";
    return {};
  }

  // The text of object `n` up to its end or its stream.
  bool Dictionary(int64_t n, std::string& dict) {
    // The sign is tested first, as a negative number cast to size_t would become a huge index.
    if (n <= 0 || static_cast<size_t>(n) >= offsets_.size() || offsets_[static_cast<size_t>(n)] < 0) {
      error_ = "it refers to object " + std::to_string(n) + ", which it does not hold";
      return false;
    }
    const int64_t at = offsets_[static_cast<size_t>(n)];
    // Each round reads again from the object's start, so an end word split by the previous limit
    // is found whole. An object of 10000 bytes takes reads of 4096, 8192 and up to 16384 bytes.
    for (int64_t length = kDictionaryBytes;; length *= 2) {
      const int64_t take = std::min(length, size_ - at);
      if (!Read(at, take, dict)) return false;
      // npos is the largest size_t, so the smaller result is the nearer word, or npos when neither
      // is there.
      const size_t end = std::min(dict.find("endobj"), dict.find("stream"));
      if (end != std::string::npos) {
        dict.resize(end);
        return true;
      }
      if (take == size_ - at) break;
    }
    error_ = "object " + std::to_string(n) + " has no end";
    return false;
  }

  // Counts the pages below the page tree node `n`.
  std::string Walk(int64_t n, int depth, std::set<int64_t>& seen, int64_t& pages) {
    // `seen` is shared by the whole walk, so a node listed twice is refused even in separate
    // branches, and no page is counted twice.
    if (depth > kMaxTreeDepth || !seen.insert(n).second) return "its page tree loops";
    std::string dict;
    if (!Dictionary(n, dict)) return error_;
    const size_t type = ValueOf(dict, "/Type");
    const std::string name = type == std::string_view::npos ? std::string() : NameAt(dict, type);
    if (name == "Page") {
      ++pages;
      return {};
    }
    if (name != "Pages") return "object " + std::to_string(n) + " of its page tree is no page";
    size_t k = ValueOf(dict, "/Kids");
    SkipSpace(dict, k);
    // A missing key leaves `k` at npos, which SkipSpace does not move; it must be ruled out before
    // `dict[k]` is read.
    if (k == std::string::npos || k >= dict.size() || dict[k] != '[') return "object " + std::to_string(n) + " lists no pages";
    ++k;
    const int64_t before = pages;
    for (;;) {
      SkipSpace(dict, k);
      if (k >= dict.size()) return "object " + std::to_string(n) + " ends in its list of pages";
      if (dict[k] == ']') break;
      const std::optional<int64_t> kid = ReferenceAt(dict, k);
      if (!kid) return "object " + std::to_string(n) + " lists pages it does not refer to";
      std::string why = Walk(*kid, depth + 1, seen, pages);
      if (!why.empty()) return why;
    }
    size_t c = ValueOf(dict, "/Count");
    const std::optional<int64_t> count = c == std::string_view::npos ? std::nullopt : NumberAt(dict, c);
    // `pages` runs on over the whole tree, so the difference is what lies below this node: with
    // kids holding 3 and 2 pages, its count must be 5. A missing count is unequal to any number
    // and fails too.
    if (count != pages - before)
      return "its page tree counts " + (count ? std::to_string(*count) : std::string("no")) + " pages and holds " +
             std::to_string(pages - before);
    return {};
  }

  // Borrowed: the caller opens and closes it, and pread leaves its file position alone.
  int fd_;
  int64_t size_;
  std::vector<int64_t> offsets_;  // by object number; -1: not in use
  std::string trailer_;
  std::string error_;
};

}  // namespace

std::string PdfPagesProblem(int fd, int64_t size, int64_t pages) {
  PdfFile file(fd, size);
  int64_t found = 0;
  const std::string why = file.Pages(found);
  // The count is compared only once the document is whole, as a walk that stopped early leaves a
  // partial count in `found`.
  if (!why.empty()) return "read back, the PDF is not whole: " + why;
  if (found != pages)
    return "read back, the PDF holds " + std::to_string(found) + (found == 1 ? " page" : " pages") + " of the " +
           std::to_string(pages) + " printed";
  return {};
}

}  // namespace kex
