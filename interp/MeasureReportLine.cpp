#include "interp/MeasureReportLine.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <string>
#include <vector>

#ifdef __SSE2__
#include <immintrin.h>
#endif

#include "common/Numbers.h"
#include "common/TextFile.h"
#include "interp/CommandBlock.h"
#include "interp/DrawCommand.h"
#include "interp/ReportLineKind.h"
#include "platform/CodePage.h"

namespace kex {

namespace {

// The bytes a word of a command the measure pass acts on begins with.
constexpr auto kLayoutWordStarts = [] {
  std::array<bool, 256> starts{};
  for (const char c : std::string_view("\\SPTXYMCsptxymc")) starts[static_cast<unsigned char>(c)] = true;
  return starts;
}();
bool StartsLayoutWord(char c) { return kLayoutWordStarts[static_cast<unsigned char>(c)]; }

// Whether a word of a command this pass acts on may begin `text`, in any
// case (a few more pass, never fewer: "Topaz" passes for TOP).
bool BeginsLayoutWord(std::string_view text, bool annotations) {
  switch (UpperAscii(text.front())) {
    case '\\': {
      // A line move (\N, \NP, \P).
      const char next = text.size() > 1 ? UpperAscii(text[1]) : '\0';
      return next == 'N' || next == 'P';
    }
    case 'S':
      return StartsWithUpper(text, "SPACING") || StartsWithUpper(text, "SUBSECTIONHEIGHT");
    case 'P':
      return StartsWithUpper(text, "PAGE");
    case 'T':
      return StartsWithUpper(text, "TOP") || (annotations && StartsWithUpper(text, "TNOTE"));  // TNOTETEXT, TNOTECOLOR
    case 'X':
      return StartsWithUpper(text, "XY");
    case 'Y':
      return annotations && StartsWithUpper(text, "YNOTE");
    case 'M':
      return annotations && StartsWithUpper(text, "MARKER");
    case 'C':
      return StartsWithUpper(text, "CS=") || StartsWithUpper(text, "CHARSET=") ||
             (annotations && StartsWithUpper(text, "CHECK"));
    default:
      return false;
  }
}

// The second letters of those words, by their first in capitals: bit i for
// letter "A" + i. A quick filter before BeginsLayoutWord.
constexpr auto kSecondLetters = [] {
  std::array<uint32_t, 256> second{};
  for (const std::string_view word : {"\\N", "\\P", "SP", "SU", "PA", "TO", "TN", "XY", "YN", "MA", "CS", "CH"})
    second[static_cast<unsigned char>(word[0])] |= uint32_t{1} << (word[1] - 'A');
  return second;
}();
bool MayBeginLayoutWord(char first, char second) {
  const unsigned letter = static_cast<unsigned char>(UpperAscii(second)) - 'A';
  return letter < 26 && (kSecondLetters[static_cast<unsigned char>(UpperAscii(first))] >> letter & 1);
}

// Whether the block holds a word of a command this pass acts on, anywhere
// and in any case. Only a filter: a font named "Topaz" passes too, and its
// commands are then ignored one by one. Never true of a block with no byte
// StartsLayoutWord.
bool HoldsLayoutWord(std::string_view block, bool annotations) {
  // Most bytes passed over by a look-up.
  for (size_t i = 0; i < block.size(); ++i)
    if (StartsLayoutWord(block[i]) && BeginsLayoutWord(block.substr(i), annotations)) return true;
  return false;
}

// The value of a KEY=value command: the text between the first and the
// second "=".
std::string_view SecondField(std::string_view command) {
  const size_t eq = command.find('=');
  if (eq == std::string_view::npos) return {};
  const std::string_view rest = command.substr(eq + 1);
  return rest.substr(0, rest.find('='));
}

struct AnnotationPrefix {
  std::string_view prefix;
  AnnotationCommandKind kind;
};
constexpr AnnotationPrefix kAnnotationPrefixes[] = {
    {"CHECK", AnnotationCommandKind::Check},
    {"YNOTETEXT", AnnotationCommandKind::YNoteText},
    {"TNOTETEXT", AnnotationCommandKind::TNoteText},
    {"YNOTECOLOR", AnnotationCommandKind::YNoteColor},
    {"TNOTECOLOR", AnnotationCommandKind::TNoteColor},
    {"TNOTE=", AnnotationCommandKind::TNote},
    {"YNOTE=", AnnotationCommandKind::YNote},
    {"MARKER", AnnotationCommandKind::Marker},
};
// The letters the marks' words begin with: any other command is none.
constexpr auto kMarkWordStarts = [] {
  std::array<bool, 256> starts{};
  for (const AnnotationPrefix& a : kAnnotationPrefixes) starts[static_cast<unsigned char>(a.prefix.front())] = true;
  return starts;
}();

// Saved marks are read while annotations are read, and not while the last
// page of a report already counted is measured again.
bool ReadsMarksOnThisPage(const PageNumbering& pages) {
  return !pages.PageCount || *pages.PageCount == 1 || *pages.PageCount != pages.CurrentPage;
}

// Where the character set changes on a line: from byte `at` on, text is
// read in `charset`.
struct CharsetChange {
  size_t at;
  int charset;
};

// The first set bit at or after `from` of the masks of `words` words; npos
// when none.
size_t NextBit(const uint64_t* masks, size_t words, size_t from) {
  size_t k = from / 64;
  if (k >= words) return std::string_view::npos;
  uint64_t hits = masks[k] & (~uint64_t{0} << (from % 64));
  while (hits == 0) {
    if (++k == words) return std::string_view::npos;
    hits = masks[k];
  }
  return k * 64 + static_cast<size_t>(__builtin_ctzll(hits));
}
// The last set bit at or before `at`; npos when none.
size_t PreviousBit(const uint64_t* masks, size_t at) {
  for (size_t k = at / 64 + 1; k-- > 0;) {
    uint64_t hits = masks[k];
    if (k == at / 64) hits &= ~uint64_t{0} >> (63 - at % 64);
    if (hits) return k * 64 + 63 - static_cast<size_t>(__builtin_clzll(hits));
  }
  return std::string_view::npos;
}

// Where the delimiters of a line stand, and the bytes a layout word may
// begin with, as bit masks made in one pass over the line: its blocks are
// found, and most are judged, without a look at each byte.
class LineBytes {
 public:
  LineBytes(std::string_view text, char open, char close) {
    words_ = (text.size() + 63) / 64;
    uint64_t* room = held_;
    if (words_ > kHeld) {
      more_.resize(4 * words_);
      room = more_.data();
    }
    delimiters_ = room;
    closes_ = room + words_;
    starts_ = room + 2 * words_;
    insides_ = room + 3 * words_;
    for (size_t k = 0; k < 3 * words_; ++k) room[k] = 0;
    const size_t n = text.size();
    const char* data = text.data();
#ifdef __SSE2__
    const __m128i vOpen = _mm_set1_epi8(open), vClose = _mm_set1_epi8(close);
    // Every byte StartsLayoutWord, in either case, lies in "C".."\" or
    // "c".."|": one range once bit 5 is set. The delimiters are left out
    // unless they are such a byte themselves.
    const __m128i lower = _mm_set1_epi8(0x20), first = _mm_set1_epi8('c'), span = _mm_set1_epi8('|' - 'c');
    const __m128i keepOpen = _mm_set1_epi8(StartsLayoutWord(open) ? 0 : -1);
    const __m128i keepClose = _mm_set1_epi8(StartsLayoutWord(close) ? 0 : -1);
    // The masks of sixteen bytes; `drop` of them already seen, `keep`
    // those of the line.
    auto piece = [&](const char* at, unsigned drop, unsigned keep, unsigned& d, unsigned& c, unsigned& w) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i isOpen = _mm_cmpeq_epi8(v, vOpen), isClose = _mm_cmpeq_epi8(v, vClose);
      const __m128i offset = _mm_sub_epi8(_mm_or_si128(v, lower), first);
      const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset);
      const __m128i starts = _mm_andnot_si128(
          _mm_or_si128(_mm_and_si128(isOpen, keepOpen), _mm_and_si128(isClose, keepClose)), inRange);
      d = (static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(isOpen, isClose))) >> drop) & keep;
      c = (static_cast<unsigned>(_mm_movemask_epi8(isClose)) >> drop) & keep;
      w = (static_cast<unsigned>(_mm_movemask_epi8(starts)) >> drop) & keep;
    };
    const size_t whole = n / 16 * 16;
    for (size_t k = 0; k * 64 < whole; ++k) {
      uint64_t d = 0, c = 0, w = 0;
      for (size_t at = k * 64; at < whole && at < k * 64 + 64; at += 16) {
        unsigned pd, pc, pw;
        piece(data + at, 0, 0xFFFFu, pd, pc, pw);
        d |= static_cast<uint64_t>(pd) << (at % 64);
        c |= static_cast<uint64_t>(pc) << (at % 64);
        w |= static_cast<uint64_t>(pw) << (at % 64);
      }
      delimiters_[k] = d;
      closes_[k] = c;
      starts_[k] = w;
    }
    if (whole < n) {
      // The last bytes: read as the line's last sixteen, those seen before
      // shifted out, or copied out of a line shorter than that.
      char shortLine[16] = {};
      const char* at = data + n - 16;
      unsigned drop = static_cast<unsigned>(16 - (n - whole));
      if (n < 16) {
        std::memcpy(shortLine, data, n);
        at = shortLine;
        drop = 0;
      }
      unsigned pd, pc, pw;
      piece(at, drop, (1u << (n - whole)) - 1, pd, pc, pw);
      const size_t k = whole / 64, shift = whole % 64;
      delimiters_[k] |= static_cast<uint64_t>(pd) << shift;
      closes_[k] |= static_cast<uint64_t>(pc) << shift;
      starts_[k] |= static_cast<uint64_t>(pw) << shift;
    }
#else
    for (size_t i = 0; i < n; ++i) {
      const uint64_t bit = uint64_t{1} << (i % 64);
      if (data[i] == close) closes_[i / 64] |= bit;
      if (data[i] == open || data[i] == close) delimiters_[i / 64] |= bit;
      if (StartsLayoutWord(data[i])) starts_[i / 64] |= bit;
    }
#endif
  }
  LineBytes(const LineBytes&) = delete;
  LineBytes& operator=(const LineBytes&) = delete;

  // Mask word k: bit i for byte 64 k + i.
  size_t Words() const { return words_; }
  uint64_t Delimiters(size_t k) const { return delimiters_[k]; }
  uint64_t Closes(size_t k) const { return closes_[k]; }
  // The first delimiter of either kind from `from` on; npos when none.
  size_t NextDelimiter(size_t from) const { return Next(delimiters_, from); }
  size_t NextClose(size_t from) const { return Next(closes_, from); }
  // Whether from `from` on every open delimiter opens a block and every
  // close closes one, as in most lines, reading from outside any block.
  // Then the bytes inside blocks are known at once, and Candidate,
  // OpenBefore and OpenAtEnd serve.
  bool Alternate(size_t from) {
    uint64_t carry = 0;  // all ones while a block is open
    for (size_t k = from / 64; k < words_; ++k) {
      const uint64_t delimiters = delimiters_[k] & (k == from / 64 ? ~uint64_t{0} << (from % 64) : ~uint64_t{0});
      const uint64_t closes = closes_[k] & delimiters;
      // Bit i: inside a block after byte i, the delimiters before it
      // counted in turn.
      uint64_t inside = delimiters;
      for (unsigned shift = 1; shift < 64; shift *= 2) inside ^= inside << shift;
      inside ^= carry;
      if ((delimiters & ~closes & ~inside) != 0 || (closes & inside) != 0) return false;
      insides_[k] = inside | closes;
      carry = inside >> 63 ? ~uint64_t{0} : 0;
    }
    from_ = from;
    return true;
  }
  // The first byte from `from` on, inside a block, that may begin a
  // layout word (a few more pass, never fewer); npos when none.
  size_t Candidate(size_t from) const {
    from = std::max(from, from_);
    for (size_t k = from / 64; k < words_; ++k) {
      uint64_t hits = starts_[k] & insides_[k];
      if (k == from / 64) hits &= ~uint64_t{0} << (from % 64);
      if (hits) return k * 64 + static_cast<size_t>(__builtin_ctzll(hits));
    }
    return std::string_view::npos;
  }
  // The open delimiter of the block holding byte `at`.
  size_t OpenBefore(size_t at) const {
    for (size_t k = at / 64 + 1; k-- > from_ / 64;) {
      uint64_t opens = delimiters_[k] & ~closes_[k];
      if (k == at / 64) opens &= ~uint64_t{0} >> (63 - at % 64);
      if (opens) return k * 64 + 63 - static_cast<size_t>(__builtin_clzll(opens));
    }
    return std::string_view::npos;
  }
  // The open delimiter of a block left open at the end; npos when none.
  size_t OpenAtEnd() const {
    for (size_t k = words_; k-- > from_ / 64;) {
      uint64_t delimiters = delimiters_[k];
      if (k == from_ / 64) delimiters &= ~uint64_t{0} << (from_ % 64);
      if (!delimiters) continue;
      const unsigned last = 63 - static_cast<unsigned>(__builtin_clzll(delimiters));
      return (closes_[k] >> last) & 1 ? std::string_view::npos : k * 64 + last;
    }
    return std::string_view::npos;
  }
  // Whether a layout word may begin in bytes from..to (a few more pass,
  // never fewer).
  bool MayHoldWord(size_t from, size_t to) const {
    const size_t k = from / 64;
    if (k == to / 64) return (starts_[k] >> (from % 64)) & (~uint64_t{0} >> (63 - (to - from)));
    const size_t next = Next(starts_, from);
    return next <= to;
  }

 private:
  static constexpr size_t kHeld = 16;  // words of each mask held in place: a report line of 1000 bytes

  size_t Next(const uint64_t* masks, size_t from) const { return NextBit(masks, words_, from); }

  size_t words_;
  uint64_t held_[4 * kHeld];
  std::vector<uint64_t> more_;
  uint64_t* delimiters_;
  uint64_t* closes_;
  uint64_t* starts_;
  uint64_t* insides_;  // by Alternate: the bytes of the blocks
  size_t from_ = 0;    // where Alternate began
};

// Asked at each line: the character sets looked up once.
const std::array<bool, 256> kDoubleByteCharsets = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<size_t>(c)] = IsDoubleByteCodePage(CodePageOfCharset(c));
  return table;
}();
inline bool IsDoubleByteCharset(int charset) {
  if (charset >= 0 && charset < 256) return kDoubleByteCharsets[static_cast<size_t>(charset)];
  return IsDoubleByteCodePage(CodePageOfCharset(charset));
}

// The masks of a common line, one word for each 64 bytes: where its
// delimiters and ";" stand, and the bytes a command's word may begin with
// (blanks too, which may stand before it).
constexpr size_t kCommonWords = 4;  // the longest common line: 256 bytes
struct LineMasks {
  uint64_t opens[kCommonWords], closes[kCommonWords], semicolons[kCommonWords], words[kCommonWords];
};

// The commands of a common line's blocks, one mask word at a time, while
// its delimiters take turns.
class CommandStarts {
 public:
  // The bytes of word k of `m` a command begins at; false when the
  // delimiters do not take turns there.
  bool Of(const LineMasks& m, size_t k, uint64_t& commands) {
    const uint64_t o = m.opens[k], c = m.closes[k];
    // Bit i: inside a block after byte i. Where opens and closes take
    // turns, each block's bits are its close less its open; the edges of
    // the bits tell whether they did.
    const uint64_t inside = c - o - open_;
    if ((inside ^ (inside << 1 | open_)) != (o | c) || (o & ~inside) != 0 || (c & inside) != 0) return false;
    open_ = inside >> 63;
    const uint64_t cuts = o | m.semicolons[k];
    commands = ((cuts << 1) | cut_) & inside & m.words[k] & ~o;
    cut_ = cuts >> 63;
    return true;
  }
  // A block is left open after the words read.
  bool Open() const { return open_ != 0; }

 private:
  uint64_t open_ = 0;  // 1 while a block is open
  uint64_t cut_ = 0;   // a command begins at the first byte of the next word
};

// Calls `word(at, k, drop)` for each 64 bytes of `text`, whose mask words
// are to be shifted right by `drop`: a line's last bytes are read as its
// last 64, those seen before shifted out, or copied out of a line shorter
// than that with zeros after them. Every read is whole, and no byte past
// the line sets a bit (the delimiters are no zeros).
template <class Word>
void ForEachWordOf(std::string_view text, Word&& word) {
  const size_t n = text.size();
  if (n < 64) {
    alignas(64) char copy[64] = {};
    std::memcpy(copy, text.data(), n);
    word(copy, 0, 0);
    return;
  }
  const size_t whole = n / 64;
  for (size_t k = 0; k < whole; ++k) word(text.data() + 64 * k, k, 0);
  if (const size_t rest = n % 64) word(text.data() + n - 64, whole, 64 - rest);
}

#ifdef __SSE2__
// From a register: _mm_set1_epi8 of a variable may go through memory, and
// a load of four bytes after a store of one waits for it.
__m128i Broadcast(char c) {
  return _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>(static_cast<unsigned char>(c) * 0x01010101u)), 0);
}
#endif

void MaskLine(std::string_view text, char open, char close, LineMasks& m) {
#ifdef __SSE2__
  const __m128i vOpen = Broadcast(open), vClose = Broadcast(close);
  ForEachWordOf(text, [&](const char* at, size_t k, unsigned drop) {
    uint64_t o = 0, c = 0, semicolons = 0, words = 0;
    for (unsigned piece = 0; piece < 4; ++piece) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * piece));
      // Every byte StartsLayoutWord, in either case, lies in "C".."\" or
      // "c".."|": one range once bit 5 is set.
      const __m128i offset = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('c'));
      const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8('|' - 'c')), offset);
      const auto bits = [&](__m128i bytes) {
        return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(bytes))} << (16 * piece);
      };
      o |= bits(_mm_cmpeq_epi8(v, vOpen));
      c |= bits(_mm_cmpeq_epi8(v, vClose));
      semicolons |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(';')));
      words |= bits(_mm_or_si128(inRange, _mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
    }
    m.opens[k] = o >> drop;
    m.closes[k] = c >> drop;
    m.semicolons[k] = semicolons >> drop;
    m.words[k] = words >> drop;
  });
#else
  ForEachWordOf(text, [&](const char* at, size_t k, unsigned drop) {
    m.opens[k] = m.closes[k] = m.semicolons[k] = m.words[k] = 0;
    for (unsigned i = drop; i < 64; ++i) {
      m.opens[k] |= uint64_t{at[i] == open} << (i - drop);
      m.closes[k] |= uint64_t{at[i] == close} << (i - drop);
      m.semicolons[k] |= uint64_t{at[i] == ';'} << (i - drop);
      m.words[k] |= uint64_t{at[i] == ' ' || StartsLayoutWord(at[i])} << (i - drop);
    }
  });
#endif
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same 32 bytes at a time, on processors that can. No lambdas: they
// would not be compiled for the wider registers.
__attribute__((target("avx2"))) void MaskLineWide(std::string_view text, char open, char close, LineMasks& m) {
  const __m256i vOpen = _mm256_broadcastb_epi8(_mm_cvtsi32_si128(static_cast<unsigned char>(open)));
  const __m256i vClose = _mm256_broadcastb_epi8(_mm_cvtsi32_si128(static_cast<unsigned char>(close)));
  const __m256i vSemicolon = _mm256_set1_epi8(';'), vBlank = _mm256_set1_epi8(' ');
  const __m256i lower = _mm256_set1_epi8(0x20), first = _mm256_set1_epi8('c'), span = _mm256_set1_epi8('|' - 'c');
  const size_t n = text.size();
  alignas(64) char copy[64];
  const size_t words = (n + 63) / 64;
  for (size_t k = 0; k < words; ++k) {
    // As ForEachWordOf reads them.
    const char* at = text.data() + 64 * k;
    unsigned drop = 0;
    if (n < 64) {
      std::memset(copy, 0, sizeof copy);
      std::memcpy(copy, text.data(), n);
      at = copy;
    } else if (64 * k + 64 > n) {
      at = text.data() + n - 64;
      drop = static_cast<unsigned>(64 * k + 64 - n);
    }
    uint64_t bits[4] = {};
    for (unsigned half = 0; half < 2; ++half) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 * half));
      const __m256i offset = _mm256_sub_epi8(_mm256_or_si256(v, lower), first);
      const __m256i inRange = _mm256_cmpeq_epi8(_mm256_min_epu8(offset, span), offset);
      const __m256i found[4] = {_mm256_cmpeq_epi8(v, vOpen), _mm256_cmpeq_epi8(v, vClose),
                                _mm256_cmpeq_epi8(v, vSemicolon),
                                _mm256_or_si256(inRange, _mm256_cmpeq_epi8(v, vBlank))};
      for (unsigned i = 0; i < 4; ++i)
        bits[i] |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(found[i]))} << (32 * half);
    }
    m.opens[k] = bits[0] >> drop;
    m.closes[k] = bits[1] >> drop;
    m.semicolons[k] = bits[2] >> drop;
    m.words[k] = bits[3] >> drop;
  }
}
const bool kWideRegisters = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
bool HasWideRegisters() { return kWideRegisters; }
#else
void MaskLineWide(std::string_view text, char open, char close, LineMasks& m) { MaskLine(text, open, close, m); }
bool HasWideRegisters() { return false; }
#endif

// Delimiters of lines that take the general way: those that can be part of
// a command's word or its cut, and the zeros a common line is read with.
constexpr auto kNoCommonDelimiter = [] {
  std::array<bool, 256> no = kLayoutWordStarts;
  for (const char c : {' ', ';', '\0'}) no[static_cast<unsigned char>(c)] = true;
  return no;
}();

// Collects the blocks of a line as the draw pass does and runs each block
// as it closes. A block left open at the end of a line carries on into the
// next line, with the blank the draw pass puts after every line.
class BlockScan {
 public:
  // `changes`, when given, receives the places where a block changed the
  // character set.
  explicit BlockScan(InterpreterContext& ctx, BlockReading reading, std::vector<CharsetChange>* changes = nullptr)
      : ctx_(ctx), layout_(ctx.Layout), block_(ctx.Layout.CommandBlockText),
        open_(ctx.Layout.OpenDelimiter), close_(ctx.Layout.CloseDelimiter),
        annotations_(ctx.ReadingAnnotations == 1), changes_(changes), charset_(ctx.Layout.MeasureCharset),
        // Delimiters that can be no part of a command's word or its cut.
        common_(reading != BlockReading::General && open_ != close_ && !kNoCommonDelimiter[static_cast<unsigned char>(open_)] &&
                !kNoCommonDelimiter[static_cast<unsigned char>(close_)]),
        wide_(reading == BlockReading::Common && HasWideRegisters()),
        doubleByteOf_(ctx.Layout.MeasureCharset), doubleByte_(IsDoubleByteCharset(doubleByteOf_)) {}

  void Scan(std::string_view text) {
    if (!ScanCommon(text)) ScanGeneral(text);
  }

  // The line as any is.
  void ScanGeneral(std::string_view text) {
    if (open_ == close_ || open_ == ' ' || close_ == ' ' || DoubleByte()) {
      ScanEachCharacter(text, 0);
      return;
    }
    // Delimiters looked up, not every character: this runs for every line
    // of a report at each load.
    LineBytes bytes(text, open_, close_);
    constexpr size_t npos = std::string_view::npos;
    size_t pos = 0;
    if (!block_.empty()) {
      // The block carried from the line before ends at the first delimiter
      // that closes it; a block opened first is taken in whole.
      const size_t first = bytes.NextDelimiter(0);
      if (first == npos) return;
      size_t close = first;
      if (text[first] != close_) {
        close = bytes.NextClose(first + 1);
        if (close == npos) {
          block_.append(text.substr(first));
          block_ += ' ';
          return;
        }
        block_.append(text.substr(first, close - first + 1));
      } else {
        block_ += close_;
      }
      RunCollected(close + 1);
      pos = close + 1;
      // Two-byte text hides delimiters in its characters: read on one
      // character at a time.
      if (DoubleByte()) {
        ScanEachCharacter(text.substr(pos), pos);
        return;
      }
    }
    // Outside any block from `pos`. Where the delimiters take turns, only
    // the blocks holding a byte a layout word may begin with are found.
    if (bytes.Alternate(pos)) {
      for (size_t word = bytes.Candidate(pos); word != npos; word = bytes.Candidate(pos)) {
        const size_t open = bytes.OpenBefore(word), close = bytes.NextClose(word);
        if (close == npos) break;
        pos = close + 1;
        if (!RunIfWord(text.substr(open, close - open + 1), pos, word - open)) continue;
        if (DoubleByte()) {
          ScanEachCharacter(text.substr(pos), pos);
          return;
        }
      }
      if (const size_t open = bytes.OpenAtEnd(); open != npos) {
        block_.append(text.substr(open));
        block_ += ' ';
      }
      return;
    }
    // Else the delimiters one by one: a close there closes nothing, and
    // only a block with a byte a layout word may begin with is looked into.
    size_t open = npos;
    for (size_t k = pos / 64; k < bytes.Words(); ++k) {
      uint64_t delimiters = bytes.Delimiters(k);
      if (k == pos / 64) delimiters &= ~uint64_t{0} << (pos % 64);
      const uint64_t closes = bytes.Closes(k);
      for (; delimiters != 0; delimiters &= delimiters - 1) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctzll(delimiters));
        const bool isClose = (closes >> bit) & 1;
        if (open == npos) {
          if (!isClose) open = k * 64 + bit;
          continue;
        }
        if (!isClose) continue;
        const size_t close = k * 64 + bit, from = open;
        open = npos;
        if (!bytes.MayHoldWord(from, close) || !RunIfWord(text.substr(from, close - from + 1), close + 1)) continue;
        if (DoubleByte()) {
          ScanEachCharacter(text.substr(close + 1), close + 1);
          return;
        }
      }
    }
    if (open != npos) {
      block_.append(text.substr(open));
      block_ += ' ';
    }
  }

 private:
  // The line as most are: no block carried in, delimiters taking turns,
  // one-byte text, at most 256 bytes. Only the commands whose word may be
  // one of this pass are looked at, a lone new line or page break at once.
  // False, with nothing done, for any other line.
  bool ScanCommon(std::string_view text) {
    const size_t n = text.size();
    if (!common_ || !block_.empty() || n == 0 || n > 64 * kCommonWords || DoubleByte()) return false;
    LineMasks m;
    if (wide_) MaskLineWide(text, open_, close_, m);
    else MaskLine(text, open_, close_, m);
    const size_t words = (n + 63) / 64;
    uint64_t commands[kCommonWords];
    CommandStarts starts;
    for (size_t k = 0; k < words; ++k)
      if (!starts.Of(m, k, commands[k])) return false;
    const uint64_t* opens = m.opens;
    const uint64_t* closes = m.closes;
    if (!CommandsOfCommonLine(text, words, opens, closes, commands)) return true;
    if (starts.Open()) {
      block_.append(text.substr(PreviousBit(opens, n - 1)));
      block_ += ' ';
    }
    return true;
  }
  // Runs the blocks of a common line whose commands may be of this pass;
  // false when the rest of the line was read as two-byte text.
  bool CommandsOfCommonLine(std::string_view text, size_t words, const uint64_t* opens, const uint64_t* closes,
                            const uint64_t* commands) {
    const size_t n = text.size();
    const char* data = text.data();
    size_t k = 0;
    uint64_t hits = commands[0];
    while (true) {
      while (hits == 0) {
        if (++k == words) return true;
        hits = commands[k];
      }
      const size_t at = k * 64 + static_cast<size_t>(__builtin_ctzll(hits));
      hits &= hits - 1;
      size_t word = at;
      while (word < n && data[word] == ' ') ++word;
      if (word == n) return true;  // in a block left open
      if (word + 1 == n || !MayBeginLayoutWord(data[word], data[word + 1])) continue;
      const size_t close = NextBit(closes, words, word);
      // A block left open is read with the next line.
      if (close == std::string_view::npos) return true;
      if (data[word] == '\\' && data[word - 1] == open_ && UpperAscii(data[word + 1]) == 'N' &&
          (close == word + 2 || (close == word + 3 && UpperAscii(data[word + 2]) == 'P'))) {
        if (close == word + 2) MoveToNextLine(layout_);
        else layout_.CurrentY = kPageFullY;
        NoteCharset(close + 1);
      } else if (BeginsLayoutWord(text.substr(word, close - word), annotations_)) {
        const size_t first = PreviousBit(opens, at);
        RunBlock(text.substr(first, close + 1 - first), close + 1);
        if (DoubleByte()) {
          ScanEachCharacter(text.substr(close + 1), close + 1);
          return false;
        }
      } else {
        continue;
      }
      // The block is done: on after its close.
      if (close / 64 != k) {
        k = close / 64;
        hits = commands[k];
      }
      hits &= ~uint64_t{0} << (close % 64);
    }
  }

  int CodePage() const { return CodePageOfCharset(layout_.MeasureCharset); }
  // Asked at every block: known until the character set changes.
  bool DoubleByte() {
    if (layout_.MeasureCharset != doubleByteOf_) {
      doubleByteOf_ = layout_.MeasureCharset;
      doubleByte_ = IsDoubleByteCharset(doubleByteOf_);
    }
    return doubleByte_;
  }

  // The rules one character at a time, for delimiters that are alike or
  // blanks, and for two-byte text; `base` is where `text` stands in the line.
  void ScanEachCharacter(std::string_view text, size_t base) {
    bool inBlock = false;
    auto character = [&](char ch, size_t end) {
      if (inBlock && ch != open_ && ch != close_) block_ += ch;
      if (ch == open_) {
        inBlock = true;
        block_ += ch;
      }
      if (ch == close_) {
        inBlock = false;
        block_ += ch;
        RunCollected(end);
      }
    };
    for (size_t i = 0; i < text.size();) {
      const size_t length =
          static_cast<unsigned char>(text[i]) >= 0x80 ? CharacterLength(text, i, CodePage()) : 1;
      if (length == 2) {
        if (inBlock) block_.append(text.substr(i, length));
      } else {
        character(text[i], base + i + 1);
      }
      i += length;
    }
    character(' ', base + text.size());
  }

  void NoteCharset(size_t end) {
    if (changes_ && layout_.MeasureCharset != charset_) changes_->push_back({end, layout_.MeasureCharset});
    charset_ = layout_.MeasureCharset;
  }

  // `end`: where the block ended in the line.
  void RunCollected(size_t end) {
    // The commands are carried out once the block is cut, as its text goes.
    const std::string block = std::move(block_);
    block_.clear();
    RunIfWord(block, end);
  }

  // A block that is dropped uncut unless it holds a word of this pass
  // (false then); no word begins before byte `from` of it. Its commands
  // are carried out as they are cut: nothing reads them after.
  bool RunIfWord(std::string_view block, size_t end, size_t from = 0) {
    // A block of one new-line command ends most lines of a report.
    if (EqualsUpper(TrimmedView(BlockInner(block, open_, close_)), "\\N")) {
      MoveToNextLine(layout_);
      NoteCharset(end);
      return true;
    }
    if (!HoldsLayoutWord(block.substr(from), annotations_)) return false;
    RunBlock(block, end);
    return true;
  }
  void RunBlock(std::string_view block, size_t end) {
    ForEachBlockCommand(block, open_, close_, [&](std::string_view command) { ApplyLayoutCommand(ctx_, command); });
    NoteCharset(end);
  }

  InterpreterContext& ctx_;
  LayoutState& layout_;
  std::string& block_;
  const char open_;
  const char close_;
  const bool annotations_;
  std::vector<CharsetChange>* changes_;
  int charset_;
  const bool common_;       // ScanCommon may serve
  const bool wide_;         // and read the line 32 bytes at a time
  int doubleByteOf_;  // the character set doubleByte_ is of
  bool doubleByte_;
};

// Whether the line holds the find text, each stretch of it read in the
// character set in force there.
bool HoldsSearchText(const SearchState& search, std::string_view line, int charset,
                     const std::vector<CharsetChange>& changes) {
  const std::string_view trimmed = TrimmedView(line);
  const size_t begin = static_cast<size_t>(trimmed.data() - line.data());
  const size_t end = begin + trimmed.size();
  size_t from = begin;
  for (const CharsetChange& change : changes) {
    const size_t to = std::clamp(change.at, from, end);
    if (to > from && search.Matches(line.substr(from, to - from), charset)) return true;
    from = to;
    charset = change.charset;
  }
  return end > from && search.Matches(line.substr(from, end - from), charset);
}

}  // namespace

void ApplyLayoutCommand(InterpreterContext& ctx, std::string_view command) {
  if (command.empty()) return;
  LayoutState& l = ctx.Layout;
  const char word = UpperAscii(command.front());
  if (ctx.ReadingAnnotations == 1 && kMarkWordStarts[static_cast<unsigned char>(word)]) {
    for (const AnnotationPrefix& a : kAnnotationPrefixes) {
      if (!StartsWithUpper(command, a.prefix)) continue;
      if (ReadsMarksOnThisPage(ctx.Pages)) ctx.Host->ReadAnnotationCommand(a.kind, std::string(command));
      return;
    }
  }
  // The words of this pass begin with different letters, so the first one
  // tells which it can be.
  switch (word) {
    case 'S':
      if (StartsWithUpper(command, "SUBSECTIONHEIGHT=")) {
        KeepTogether(l, NumberFromText(SecondField(command)));
      } else if (StartsWithUpper(command, "SPACING=")) {
        // The key whole, as the draw pass takes it: "SPACINGX=1" or
        // "SPACING =1" are no spacing there, so they are none here either.
        SetLineSpacing(l, NumberFromText(SecondField(command)));
      }
      break;
    case 'P':
      if (StartsWithUpper(command, "PAGE=")) {
        PageNumbering& pages = ctx.Pages;
        // A page beyond the label table has no label to set.
        if (pages.CurrentPage >= 0 && static_cast<size_t>(pages.CurrentPage) < pages.PageLabels.size())
          pages.PageLabels[static_cast<size_t>(pages.CurrentPage)] =
              NumberToText(NumberFromText(SecondField(command)));
      }
      break;
    case '\\':
      if (EqualsUpper(command, "\\NP")) {
        l.CurrentY = kPageFullY;
      } else if (EqualsUpper(command, "\\P")) {
        MoveToPreviousLine(l);
      } else if (EqualsUpper(command, "\\N")) {
        MoveToNextLine(l);
      }
      break;
    case 'C':
      // The key whole, as the draw pass takes it.
      if (StartsWithUpper(command, "CS=") || StartsWithUpper(command, "CHARSET=")) {
        if (std::optional<int> charset = CharsetFromValue(SecondField(command))) l.MeasureCharset = *charset;
      }
      break;
    case 'T':
      if (EqualsUpper(command, "TOPOFPAGE") || EqualsUpper(command, "TOP")) l.CurrentY = 0;
      break;
    case 'X':
      if (StartsWithUpper(command, "XY=")) {
        // Only the y counts here, and only where the draw pass takes it too.
        const std::string_view value = SecondField(command);
        const size_t comma = value.find(',');
        if (comma == std::string_view::npos) break;
        const std::string_view yField = value.substr(comma + 1);
        const double y = NumberFromText(yField.substr(0, yField.find(',')));
        if (IsYPosition(y)) l.CurrentY = y;
      }
      break;
    default:
      break;
  }
}

bool PassOverLine(InterpreterContext& ctx, ReportLineKind kind, std::string& line) {
  switch (kind) {
    case ReportLineKind::Blank:
    case ReportLineKind::EndOfSection:
    case ReportLineKind::SectionMarker:
      return true;
    case ReportLineKind::SectionHeading:
      ctx.Host->AddSection(line);
      ctx.Host->RunViewerCommand("ZULCMDSECTIONBAR=1");
      return true;
    case ReportLineKind::Bracketed:
    case ReportLineKind::Ordinary:
      break;
  }
  return false;
}

void MeasureReportLine(InterpreterContext& ctx, BlockReading reading) {
  LayoutState& layout = ctx.Layout;
  std::string& line = layout.CurrentLine;
  const ReportLineKind kind = ClassifyReportLine(line);
  if (PassOverLine(ctx, kind, line)) return;
  PassGuard guard(layout);
  SearchState& search = ctx.Search;
  const bool searching = !search.SearchText.empty();
  if (kind == ReportLineKind::Bracketed) {
    if (searching && search.Matches(TrimmedView(line), layout.MeasureCharset)) search.CountHit();
    // Drawn as a block holding only the new-line command: measured as one.
    const char newLine[] = {layout.OpenDelimiter, '\\', 'n', layout.CloseDelimiter};
    BlockScan(ctx, reading).Scan(std::string_view(newLine, sizeof newLine));
    return;
  }
  if (!searching) {
    BlockScan(ctx, reading).Scan(line);
    return;
  }
  // The line is searched once its blocks have told where the character set
  // changes; a command may replace CurrentLine meanwhile.
  const std::string scanned = line;
  const int charset = layout.MeasureCharset;
  std::vector<CharsetChange> changes;
  BlockScan(ctx, reading, &changes).Scan(scanned);
  if (HoldsSearchText(search, scanned, charset, changes)) search.CountHit();
}

bool MeasureMovesOnlyTheLayout(std::string_view line, char open, char close) {
  // A section heading is registered; page labels and marks are handed on.
  if (!line.empty() && line.front() == ':') return false;
  // Commands stand in blocks, which run from an open delimiter to the next
  // close; two-byte text may hide delimiters, and alike ones are read
  // otherwise: then the whole line is looked at.
  const bool whole = open == close || std::any_of(line.begin(), line.end(), [](char c) {
                       return static_cast<unsigned char>(c) >= 0x80;
                     });
  bool inside = whole;
  for (size_t i = 0; i < line.size(); ++i) {
    if (!whole && (inside ? line[i] == close : line[i] == open)) {
      inside = !inside;
      continue;
    }
    if (!inside) continue;
    const std::string_view rest = line.substr(i);
    switch (UpperAscii(line[i])) {
      case 'P':
        if (StartsWithUpper(rest, "PAGE")) return false;
        break;
      case 'C':
        if (StartsWithUpper(rest, "CHECK")) return false;
        break;
      case 'T':
      case 'Y':
        if (StartsWithUpper(rest.substr(1), "NOTE")) return false;
        break;
      case 'M':
        if (StartsWithUpper(rest, "MARKER")) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

bool MeasureOrdinaryLine(InterpreterContext& ctx, std::string_view line) {
  // Anything but an ordinary line, trimmed, as ClassifyReportLine tells it,
  // and a line the find text is looked for in.
  if (line.empty() || line.front() == ' ' || line.back() == ' ' || line.front() == ':' || line.front() == '[' ||
      EqualsUpper(line, "END_OF_FILE") || !ctx.Search.SearchText.empty())
    return false;
  PassGuard guard(ctx.Layout);
  BlockScan(ctx, BlockReading::Common).Scan(line);
  return true;
}

bool IsPlainNewLine(std::string_view line, char open, char close) {
  const size_t n = line.size();
  // An ordinary line, as MeasureOrdinaryLine takes it, that the common way reads.
  if (n == 0 || n > 64 * kCommonWords || line.front() == ' ' || line.back() == ' ' || line.front() == ':' ||
      line.front() == '[' || EqualsUpper(line, "END_OF_FILE") || open == close ||
      kNoCommonDelimiter[static_cast<unsigned char>(open)] || kNoCommonDelimiter[static_cast<unsigned char>(close)])
    return false;
  LineMasks m;
  if (HasWideRegisters()) MaskLineWide(line, open, close, m);
  else MaskLine(line, open, close, m);
  const size_t words = (n + 63) / 64;
  CommandStarts starts;
  bool newLine = false;
  for (size_t k = 0; k < words; ++k) {
    uint64_t commands;
    if (!starts.Of(m, k, commands)) return false;
    for (; commands != 0; commands &= commands - 1) {
      const size_t at = k * 64 + static_cast<size_t>(__builtin_ctzll(commands));
      size_t word = at;
      while (word < n && line[word] == ' ') ++word;
      if (word + 1 >= n || !MayBeginLayoutWord(line[word], line[word + 1])) continue;
      // The one block of a lone new line; any other word of this pass, read
      // past its block's end too, makes the line no such line.
      if (word == at && line[at - 1] == open && line[at] == '\\' && UpperAscii(line[at + 1]) == 'N' &&
          at + 2 < n && line[at + 2] == close && !newLine) {
        newLine = true;
        continue;
      }
      if (BeginsLayoutWord(line.substr(word), true)) return false;
    }
  }
  return newLine && !starts.Open();
}

bool MeasuresPlainNewLines(const InterpreterContext& ctx) {
  return ctx.Layout.CommandBlockText.empty() && ctx.Search.SearchText.empty() &&
         !IsDoubleByteCharset(ctx.Layout.MeasureCharset);
}

}  // namespace kex
