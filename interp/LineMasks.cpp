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

}  // namespace kex
