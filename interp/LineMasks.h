#pragma once
// The bytes of a report line the measure pass looks at, as bit masks made
// many bytes at a time: where its delimiters stand, where its commands
// begin, and which bytes may begin a word of a command the pass acts on.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "interp/ReportLineKind.h"

#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace kex {

// The bytes a word of a command the measure pass acts on begins with.
inline constexpr auto kLayoutWordStarts = [] {
  std::array<bool, 256> starts{};
  for (const char c : std::string_view("\\SPTXYMCsptxymc")) starts[static_cast<unsigned char>(c)] = true;
  return starts;
}();
inline bool StartsLayoutWord(char c) { return kLayoutWordStarts[static_cast<unsigned char>(c)]; }

// The first set bit at or after `from` of the masks of `words` words; npos
// when none.
inline size_t NextBit(const uint64_t* masks, size_t words, size_t from) {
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
inline size_t PreviousBit(const uint64_t* masks, size_t at) {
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

// The masks of a common line, one word for each 64 bytes: where its
// delimiters and ";" stand, and the bytes a command's word may begin with
// (blanks too, which may stand before it).
inline constexpr size_t kCommonWords = 4;  // the longest common line: 256 bytes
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

// The masks of 64 bytes of a text: line ends, a mark byte, those of
// LineMasks, and the bytes a lone new line and a command's word are told
// by. A line's LineMasks are cut out of its blocks' (CutLineMasks) with no
// second look at its bytes.
struct BlockMasks {
  uint64_t lfs, crs, marks;
  uint64_t opens, closes, semicolons, words;
  uint64_t blanks, backslashes, ens, letters;  // "N" in either case; ASCII letters
  uint64_t esses, effs;                        // "S" and "F" in either case: the size and font keys
};
// Fills out[0..blocks) for text[0 .. 64 × blocks).
void MaskBlocks(const char* text, size_t blocks, char open, char close, char mark, BlockMasks* out);
// The same with registers of a given width, where the processor has them.
enum class MaskWidth { Narrow, Wide, Widest };
bool CanMaskBlocksWith(MaskWidth width);
void MaskBlocksWith(MaskWidth width, const char* text, size_t blocks, char open, char close, char mark,
                    BlockMasks* out);

// The LineMasks of the `n` bytes from byte `at` of the blocks `b` (n at most
// 64 × kCommonWords, every block they touch in `b`), as MaskLine gives them.
inline void CutLineMasks(const BlockMasks* b, size_t at, size_t n, LineMasks& m) {
  const size_t words = (n + 63) / 64, lastBlock = (at + n - 1) / 64;
  for (size_t k = 0; k < words; ++k) {
    const size_t j = at / 64 + k;
    const unsigned r = at % 64;
    uint64_t o = b[j].opens >> r, c = b[j].closes >> r, s = b[j].semicolons >> r, w = b[j].words >> r;
    if (r != 0 && j < lastBlock) {
      o |= b[j + 1].opens << (64 - r);
      c |= b[j + 1].closes << (64 - r);
      s |= b[j + 1].semicolons << (64 - r);
      w |= b[j + 1].words << (64 - r);
    }
    m.opens[k] = o;
    m.closes[k] = c;
    m.semicolons[k] = s;
    m.words[k] = w;
  }
  // None of the bytes after the line.
  if (const size_t rest = n % 64) {
    const uint64_t keep = ~uint64_t{0} >> (64 - rest);
    m.opens[words - 1] &= keep;
    m.closes[words - 1] &= keep;
    m.semicolons[words - 1] &= keep;
    m.words[words - 1] &= keep;
  }
}

// Fills `m` for `text`, a line of at most 64 × kCommonWords bytes; MaskLineWide
// reads 32 bytes at a time and serves only where HasWideRegisters.
void MaskLine(std::string_view text, char open, char close, LineMasks& m);
void MaskLineWide(std::string_view text, char open, char close, LineMasks& m);
bool HasWideRegisters();

// Delimiters of lines that take the general way: those that can be part of
// a command's word or its cut, and the zeros a common line is read with.
inline constexpr auto kNoCommonDelimiter = [] {
  std::array<bool, 256> no = kLayoutWordStarts;
  for (const char c : {' ', ';', '\0'}) no[static_cast<unsigned char>(c)] = true;
  return no;
}();

// Delimiters the common way reads lines under.
inline bool CommonDelimiters(char open, char close) {
  return open != close && !kNoCommonDelimiter[static_cast<unsigned char>(open)] &&
         !kNoCommonDelimiter[static_cast<unsigned char>(close)];
}
// An ordinary line, as MeasureOrdinaryLine takes it, short enough for the
// common way.
inline bool CommonLine(std::string_view line) {
  const size_t n = line.size();
  return n != 0 && n <= 64 * kCommonWords && line.front() != ' ' && line.back() != ' ' && line.front() != ':' &&
         line.front() != '[' && !EqualsUpper(line, "END_OF_FILE");
}

}  // namespace kex
