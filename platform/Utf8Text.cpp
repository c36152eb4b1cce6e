/*
 * Converts between byte strings and UTF-32 text. DecodeTextNamingFiles walks the bytes, hands each
 * strict multi-byte sequence found by Utf8SequenceAt to DecodeUtf8 and looks up each remaining
 * byte in the single-byte table, ASCII included. EncodeUtf8 goes the other way.
 */
#include "platform/CodePage.h"

#include <array>
#include <string>
#include <string_view>

// UTF-8, and text naming files: bytes that read as UTF-8 are taken so,
// every other byte as Windows-1252.
namespace kex {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

namespace {

// The length of the UTF-8 character of two or more bytes at `at`, by the
// strict rules (no overlong forms, no surrogates, nothing past U+10FFFF);
// 0 when none begins there.
size_t Utf8SequenceAt(std::string_view s, size_t at) {
  // Reading past the end gives 0, which lies in none of the ranges asked for below, so a sequence
  // cut short by the end of the text fails by itself.
  auto byte = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  auto follows = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) { return byte(i) >= lo && byte(i) <= hi; };
  const unsigned b = byte(at);
  if (b >= 0xC2 && b <= 0xDF) return follows(at + 1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    // The second byte carries the strict limits: E0 80 80 would be overlong and ED A0 80 the
    // surrogate U+D800, so both give 0.
    const bool second = b == 0xE0 ? follows(at + 1, 0xA0) : b == 0xED ? follows(at + 1, 0x80, 0x9F) : follows(at + 1);
    return second && follows(at + 2) ? 3 : 0;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    // Likewise F0 80 80 80 is overlong, and F4 90 80 80 would be U+110000.
    const bool second = b == 0xF0 ? follows(at + 1, 0x90) : b == 0xF4 ? follows(at + 1, 0x80, 0x8F) : follows(at + 1);
    return second && follows(at + 2) && follows(at + 3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

std::u32string DecodeTextNamingFiles(std::string_view text) {
  const std::array<char32_t, 256>& western = *SingleByteCharacters(kWesternCodePage);
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (const size_t n = Utf8SequenceAt(text, i)) {
      out += DecodeUtf8(text.substr(i, n));
      i += n;
    } else {
      out += western[static_cast<unsigned char>(text[i++])];
    }
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    // Surrogates have no UTF-8 form, so U+D800 is written as EF BF BD.
    if (c >= 0xD800 && c <= 0xDFFF) c = kReplacement;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Four bits, then two groups of six: U+20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // The mask strips the length bits from the lead byte: for E2, 0x3F >> 2 is 0x0F, which leaves
    // 2.
    char32_t c = extra > 0 ? (b & (0x3F >> extra)) : b;
    bool valid = extra >= 0 && i + static_cast<size_t>(extra) < s.size();
    for (int k = 1; valid && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      valid = (next & 0xC0) == 0x80;
      c = c << 6 | (next & 0x3F);
    }
    // A bad byte costs one replacement character and one step, so decoding resumes at the very
    // next byte: C3 41 gives U+FFFD and then A.
    if (!valid) {
      out += kReplacement;
      ++i;
      continue;
    }
    out += c;
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

}  // namespace kex
