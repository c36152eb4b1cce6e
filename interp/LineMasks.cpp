/*
 * Turns the bytes of report text into bit masks in which bit i of word k stands for byte 64 k + i.
 * Lines go through MaskLine or MaskLineWide, which deal with a tail shorter than 64 bytes; whole
 * 64-byte blocks go through MaskBlocks, which hands them to the narrow, AVX2 or AVX-512 way. The
 * processor is asked once what it can do, and the wide ways may run only after that answer. The
 * block ways must agree bit for bit, so a change to one belongs in the others as well.
 */
#include "interp/LineMasks.h"

namespace kex {

namespace {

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
    // An empty view may hold a null pointer, which memcpy must not be given even for no bytes. The
    // word is still made from the zeros, so an empty line clears word 0.
    if (n) std::memcpy(copy, text.data(), n);
    word(copy, 0, 0);
    return;
  }
  const size_t whole = n / 64;
  for (size_t k = 0; k < whole; ++k) word(text.data() + 64 * k, k, 0);
  // A line of 100 bytes has one whole word and 36 bytes over: the read starts at byte 36 and drop
  // is 28, so byte 64 lands on bit 0 and the top 28 bits come out zero.
  if (const size_t rest = n % 64) word(text.data() + n - 64, whole, 64 - rest);
}

#ifdef __SSE2__
// From a register: _mm_set1_epi8 of a variable may go through memory, and
// a load of four bytes after a store of one waits for it.
__m128i Broadcast(char c) {
  // The product repeats the byte four times, 0x7B giving 0x7B7B7B7B, and the shuffle repeats those
  // four across the register. Without the unsigned cast a byte from 0x80 up would be negative and
  // spoil the pattern.
  return _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>(static_cast<unsigned char>(c) * 0x01010101u)), 0);
}
#endif

}  // namespace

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
      // SSE2 has no unsigned byte comparison, but min(offset, span) equals offset just when offset
      // <= span, here 25. "M" becomes 0x6D, offset 10, and passes; "0" stays 0x30, wraps round to
      // 205 and fails.
      const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8('|' - 'c')), offset);
      const auto bits = [&](__m128i bytes) {
        // Widened to 64 bits before the shift, since the fourth piece moves up by 48.
        return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(bytes))} << (16 * piece);
      };
      o |= bits(_mm_cmpeq_epi8(v, vOpen));
      c |= bits(_mm_cmpeq_epi8(v, vClose));
      semicolons |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(';')));
      // The range takes in "{" too, so an open delimiter can set a bit here; CommandStarts::Of
      // masks the opens out again.
      words |= bits(_mm_or_si128(inRange, _mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
    }
    m.opens[k] = o >> drop;
    m.closes[k] = c >> drop;
    m.semicolons[k] = semicolons >> drop;
    m.words[k] = words >> drop;
  });
#else
  ForEachWordOf(text, [&](const char* at, size_t k, unsigned drop) {
    // The loop below only adds bits, so the words must start at zero.
    m.opens[k] = m.closes[k] = m.semicolons[k] = m.words[k] = 0;
    for (unsigned i = drop; i < 64; ++i) {
      m.opens[k] |= uint64_t{at[i] == open} << (i - drop);
      m.closes[k] |= uint64_t{at[i] == close} << (i - drop);
      m.semicolons[k] |= uint64_t{at[i] == ';'} << (i - drop);
      // Tests the exact set of bytes, so it sets fewer bits than the range test of the SSE2 way:
      // "d" passes there and not here. Users of the mask must take a set bit as a maybe.
      m.words[k] |= uint64_t{at[i] == ' ' || StartsLayoutWord(at[i])} << (i - drop);
    }
  });
#endif
}

namespace {
// Looks at one byte at a time and needs no special registers. It uses the same "c".."|" range as
// the wide ways, not StartsLayoutWord, so that the masks come out equal whichever way ran.
BlockMasks NarrowBlock(const char* at, char open, char close, char mark) {
  BlockMasks b{};
  for (unsigned i = 0; i < 64; ++i) {
    const char c = at[i];
    // Setting bit 5 folds "A".."Z" onto "a".."z" and the backslash onto "|". Being unsigned, bytes
    // from 0x80 up stay above both ranges.
    const unsigned char lower = static_cast<unsigned char>(c | 0x20);
    const auto set = [i](uint64_t& mask, bool is) { mask |= uint64_t{is} << i; };
    set(b.lfs, c == '\n');
    set(b.crs, c == '\r');
    set(b.marks, c == mark);
    set(b.opens, c == open);
    set(b.closes, c == close);
    set(b.semicolons, c == ';');
    set(b.words, c == ' ' || (lower >= 'c' && lower <= '|'));
    set(b.blanks, c == ' ');
    set(b.backslashes, c == '\\');
    set(b.ens, lower == 'n');
    set(b.letters, lower >= 'a' && lower <= 'z');
    set(b.esses, lower == 's');
    set(b.effs, lower == 'f');
  }
  return b;
}
}  // namespace

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same 32 or 64 bytes at a time, on processors that can. No lambdas:
// they would not be compiled for the wider registers.
namespace {
// The bytes to compare with, each repeated over a register, made once per call and used for every
// block. `first` with `span`, and `a` with `z`, are a start and a width for WideIn: `z` holds 'z'
// - 'a', not the letter.
struct WideBytes {
  __m256i open, close, semicolon, blank, lower, first, span, lf, cr, mark, backslash, en, a, z, es, ef;
};
__attribute__((target("avx2"))) inline __m256i WideBroadcast(char c) {
  return _mm256_broadcastb_epi8(_mm_cvtsi32_si128(static_cast<unsigned char>(c)));
}
__attribute__((target("avx2"))) inline WideBytes WideBytesOf(char open, char close, char mark) {
  // Filled by position, so the order here must follow the order of the fields in WideBytes.
  return {WideBroadcast(open),    WideBroadcast(close),   _mm256_set1_epi8(';'),      _mm256_set1_epi8(' '),
          _mm256_set1_epi8(0x20), _mm256_set1_epi8('c'),  _mm256_set1_epi8('|' - 'c'), _mm256_set1_epi8('\n'),
          _mm256_set1_epi8('\r'), WideBroadcast(mark),    _mm256_set1_epi8('\\'),     _mm256_set1_epi8('n'),
          _mm256_set1_epi8('a'),  _mm256_set1_epi8('z' - 'a'), _mm256_set1_epi8('s'),      _mm256_set1_epi8('f')};
}
__attribute__((target("avx2"))) inline uint64_t WideBits(__m256i low, __m256i high) {
  // movemask returns a signed int, negative when byte 31 matches. Widened without the uint32_t
  // cast it would set all the upper 32 bits.
  return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(low))} |
         uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high))} << 32;
}
// `v` points to two registers, the lower 32 bytes first; they become bits 0..31 and 32..63.
__attribute__((target("avx2"))) inline uint64_t WideIs(const __m256i* v, __m256i byte) {
  return WideBits(_mm256_cmpeq_epi8(v[0], byte), _mm256_cmpeq_epi8(v[1], byte));
}
// Bytes whose value less `first` is at most `span`.
__attribute__((target("avx2"))) inline uint64_t WideIn(const __m256i* v, __m256i first, __m256i span) {
  __m256i in[2];
  for (unsigned h = 0; h < 2; ++h) {
    const __m256i offset = _mm256_sub_epi8(v[h], first);
    in[h] = _mm256_cmpeq_epi8(_mm256_min_epu8(offset, span), offset);
  }
  return WideBits(in[0], in[1]);
}
// The masks of the 64 bytes at `at`; those a caller leaves unread cost nothing.
__attribute__((target("avx2"))) inline BlockMasks WideBlock(const char* at, const WideBytes& x) {
  const __m256i v[2] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32))};
  // Bit 5 set: every byte StartsLayoutWord, in either case, lies in
  // "c".."|", and letters in "a".."z".
  const __m256i lower[2] = {_mm256_or_si256(v[0], x.lower), _mm256_or_si256(v[1], x.lower)};
  BlockMasks b;
  b.lfs = WideIs(v, x.lf);
  b.crs = WideIs(v, x.cr);
  b.marks = WideIs(v, x.mark);
  b.opens = WideIs(v, x.open);
  b.closes = WideIs(v, x.close);
  b.semicolons = WideIs(v, x.semicolon);
  // Must be set before `words`, which reads it: `b` starts out uninitialised.
  b.blanks = WideIs(v, x.blank);
  b.words = WideIn(lower, x.first, x.span) | b.blanks;
  b.backslashes = WideIs(v, x.backslash);
  b.ens = WideIs(lower, x.en);
  b.letters = WideIn(lower, x.a, x.z);
  b.esses = WideIs(lower, x.es);
  b.effs = WideIs(lower, x.ef);
  return b;
}
__attribute__((target("avx2"))) void MaskBlocksWide(const char* text, size_t blocks, char open, char close, char mark,
                                                    BlockMasks* out) {
  const WideBytes x = WideBytesOf(open, close, mark);
  for (size_t j = 0; j < blocks; ++j) out[j] = WideBlock(text + 64 * j, x);
}
// Here a comparison yields the 64-bit mask itself, and an unsigned "at most" exists, so neither
// the joining of halves nor the min step is needed.
__attribute__((target("avx512bw"))) void MaskBlocksWidest(const char* text, size_t blocks, char open, char close,
                                                          char mark, BlockMasks* out) {
  const __m512i vOpen = _mm512_set1_epi8(open), vClose = _mm512_set1_epi8(close), vMark = _mm512_set1_epi8(mark);
  const __m512i vLf = _mm512_set1_epi8('\n'), vCr = _mm512_set1_epi8('\r'), vSemicolon = _mm512_set1_epi8(';');
  const __m512i vBlank = _mm512_set1_epi8(' '), vBackslash = _mm512_set1_epi8('\\'), vEn = _mm512_set1_epi8('n');
  const __m512i vLower = _mm512_set1_epi8(0x20), vFirst = _mm512_set1_epi8('c'), vSpan = _mm512_set1_epi8('|' - 'c');
  const __m512i vA = _mm512_set1_epi8('a'), vZ = _mm512_set1_epi8('z' - 'a');
  const __m512i vEs = _mm512_set1_epi8('s'), vEf = _mm512_set1_epi8('f');
  for (size_t j = 0; j < blocks; ++j) {
    const __m512i v = _mm512_loadu_si512(text + 64 * j);
    const __m512i lower = _mm512_or_si512(v, vLower);
    BlockMasks& b = out[j];
    b.lfs = _mm512_cmpeq_epi8_mask(v, vLf);
    b.crs = _mm512_cmpeq_epi8_mask(v, vCr);
    b.marks = _mm512_cmpeq_epi8_mask(v, vMark);
    b.opens = _mm512_cmpeq_epi8_mask(v, vOpen);
    b.closes = _mm512_cmpeq_epi8_mask(v, vClose);
    b.semicolons = _mm512_cmpeq_epi8_mask(v, vSemicolon);
    b.blanks = _mm512_cmpeq_epi8_mask(v, vBlank);
    // The subtraction wraps, so a byte below "c" becomes a large unsigned value and fails the test
    // against the span.
    b.words = _mm512_cmple_epu8_mask(_mm512_sub_epi8(lower, vFirst), vSpan) | b.blanks;
    b.backslashes = _mm512_cmpeq_epi8_mask(v, vBackslash);
    b.ens = _mm512_cmpeq_epi8_mask(lower, vEn);
    b.letters = _mm512_cmple_epu8_mask(_mm512_sub_epi8(lower, vA), vZ);
    b.esses = _mm512_cmpeq_epi8_mask(lower, vEs);
    b.effs = _mm512_cmpeq_epi8_mask(lower, vEf);
  }
}
}  // namespace

__attribute__((target("avx2"))) void MaskLineWide(std::string_view text, char open, char close, LineMasks& m) {
  // The mark's mask is not read here, so the byte given for it makes no difference.
  const WideBytes x = WideBytesOf(open, close, '\n');
  const size_t n = text.size();
  alignas(64) char copy[64];
  // Only these words of `m` are written; later ones keep what they held, so a reader must stop at
  // the line's own count.
  const size_t words = (n + 63) / 64;
  for (size_t k = 0; k < words; ++k) {
    // As ForEachWordOf reads them.
    const char* at = text.data() + 64 * k;
    unsigned drop = 0;
    if (n < 64) {
      std::memset(copy, 0, sizeof copy);
      if (n) std::memcpy(copy, text.data(), n);
      at = copy;
    } else if (64 * k + 64 > n) {
      // With 130 bytes the third word is read from byte 66 and drop is 62, which leaves bytes 128
      // and 129 as bits 0 and 1. Reading from byte 128 would run past the end of the line.
      at = text.data() + n - 64;
      drop = static_cast<unsigned>(64 * k + 64 - n);
    }
    const BlockMasks b = WideBlock(at, x);
    m.opens[k] = b.opens >> drop;
    m.closes[k] = b.closes >> drop;
    m.semicolons[k] = b.semicolons >> drop;
    m.words[k] = b.words >> drop;
  }
}
// Set during static initialisation and false until then, so code run by an earlier initialiser is
// told that there are no wide registers.
const bool kWideRegisters = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
// Stands after kWideRegisters because it reads it, and initialisation follows the order in the
// file. Widest therefore implies Wide.
const bool kWidestRegisters = kWideRegisters && __builtin_cpu_supports("avx512bw") != 0;
bool HasWideRegisters() { return kWideRegisters; }
#else
// Forwards to MaskLine, so a call made without asking HasWideRegisters still works on these
// platforms.
void MaskLineWide(std::string_view text, char open, char close, LineMasks& m) { MaskLine(text, open, close, m); }
bool HasWideRegisters() { return false; }
#endif

bool CanMaskBlocksWith(MaskWidth width) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (width == MaskWidth::Wide) return kWideRegisters;
  if (width == MaskWidth::Widest) return kWidestRegisters;
#endif
  return width == MaskWidth::Narrow;
}

// Does not check the width: on x86-64 one that CanMaskBlocksWith refuses would run instructions
// the processor lacks. Elsewhere each width takes the narrow way. `text` must hold 64 × blocks
// readable bytes, as no way handles a tail.
void MaskBlocksWith(MaskWidth width, const char* text, size_t blocks, char open, char close, char mark,
                    BlockMasks* out) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (width == MaskWidth::Widest) return MaskBlocksWidest(text, blocks, open, close, mark, out);
  if (width == MaskWidth::Wide) return MaskBlocksWide(text, blocks, open, close, mark, out);
#endif
  for (size_t j = 0; j < blocks; ++j) out[j] = NarrowBlock(text + 64 * j, open, close, mark);
}

void MaskBlocks(const char* text, size_t blocks, char open, char close, char mark, BlockMasks* out) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // Chosen at the first call and kept. A call made before the two flags are set would settle on
  // Narrow for good, which costs speed but gives the same masks.
  static const MaskWidth best = kWidestRegisters ? MaskWidth::Widest : kWideRegisters ? MaskWidth::Wide : MaskWidth::Narrow;
#else
  static const MaskWidth best = MaskWidth::Narrow;
#endif
  MaskBlocksWith(best, text, blocks, open, close, mark, out);
}

}  // namespace kex
