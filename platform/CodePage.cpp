#include "platform/CodePage.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif
#endif

namespace kex {

namespace {

// Windows-1252 characters of 0x80..0x9F; 0 where the code page has a hole.
constexpr char16_t kWesternHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr int kSingleByteCodePages[] = {1252, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258, 874};
constexpr size_t kSingleByteCount = std::size(kSingleByteCodePages);
constexpr char32_t kReplacement = 0xFFFD;

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

std::string IconvName(int codePage) { return "CP" + std::to_string(codePage); }

class Converter {
 public:
  Converter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (cd_ != kNoConverter) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t Get() const { return cd_; }

 private:
  iconv_t cd_;
};

// One converter a direction and code page for each thread (a converter
// keeps state while it works), reset for every use.
iconv_t ConverterFor(int codePage, bool toUnicode) {
  thread_local std::map<std::pair<int, bool>, std::unique_ptr<Converter>> open;
  std::unique_ptr<Converter>& slot = open[{codePage, toUnicode}];
  if (!slot) {
    const std::string name = IconvName(codePage);
    slot = toUnicode ? std::make_unique<Converter>("UTF-32LE", name)
                     : std::make_unique<Converter>(name, "UTF-32LE");
  }
  if (slot->Get() != kNoConverter) iconv(slot->Get(), nullptr, nullptr, nullptr, nullptr);
  return slot->Get();
}

char32_t FromLittleEndian(const unsigned char* p) {
  return static_cast<char32_t>(p[0]) | static_cast<char32_t>(p[1]) << 8 |
         static_cast<char32_t>(p[2]) << 16 | static_cast<char32_t>(p[3]) << 24;
}

// Bytes through iconv into `out`; false when the code page has no converter.
// A byte that starts no character becomes U+FFFD and the rest goes on.
bool DecodeWithIconv(std::string_view bytes, int codePage, std::u32string& out) {
  iconv_t cd = ConverterFor(codePage, true);
  if (cd == kNoConverter) return false;
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  unsigned char buffer[1024];
  auto take = [&](char* end) {
    for (auto* p = buffer; p + 4 <= reinterpret_cast<unsigned char*>(end); p += 4) out += FromLittleEndian(p);
  };
  while (true) {
    char* o = reinterpret_cast<char*>(buffer);
    size_t oLeft = sizeof buffer;
    // With the input used up, what the converter holds back comes out.
    const bool flush = inLeft == 0;
    const size_t r = flush ? iconv(cd, nullptr, nullptr, &o, &oLeft) : iconv(cd, &in, &inLeft, &o, &oLeft);
    const int error = errno;
    take(o);
    if (r != static_cast<size_t>(-1)) {
      if (flush) return true;
      continue;
    }
    if (error == E2BIG) continue;
    if (flush) return true;
    // EILSEQ or EINVAL: a byte that is no character, or a character cut
    // off. The converter may step over a pair it refuses (Korean A2 E8).
    out += kReplacement;
    if (inLeft > 0) {
      ++in;
      --inLeft;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
}

// Unicode through iconv; a character the code page lacks becomes `missing`,
// or ends the conversion when there is none. nullopt without a converter or
// after a missing character.
std::optional<std::string> EncodeWithIconv(std::u32string_view text, int codePage, std::optional<char> missing) {
  iconv_t cd = ConverterFor(codePage, false);
  if (cd == kNoConverter) return std::nullopt;
  std::string units;
  units.reserve(text.size() * 4);
  for (char32_t c : text)
    for (int k = 0; k < 4; ++k) units += static_cast<char>((c >> (8 * k)) & 0xFF);
  std::string out;
  char* in = units.data();
  size_t inLeft = units.size();
  char buffer[1024];
  while (true) {
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    const bool flush = inLeft == 0;
    const size_t r = flush ? iconv(cd, nullptr, nullptr, &o, &oLeft) : iconv(cd, &in, &inLeft, &o, &oLeft);
    const int error = errno;
    out.append(buffer, static_cast<size_t>(o - buffer));
    if (r != static_cast<size_t>(-1)) {
      if (flush) return out;
      continue;
    }
    if (error == E2BIG) continue;
    if (flush || !missing || inLeft < 4) return std::nullopt;
    out += *missing;
    in += 4;
    inLeft -= 4;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
}

// Letter case of the whole Unicode range through the C library's UTF-8
// character classes, whatever locale the program runs in.
locale_t CaseLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

char32_t UpperOf(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 32 : c;
  if (locale_t l = CaseLocale()) return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), l));
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  return c;
}

char32_t LowerOf(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  if (locale_t l = CaseLocale()) return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l));
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

struct SingleBytePage {
  std::array<char32_t, 256> chars{};
  std::array<bool, 256> defined{};
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 256> lower{};
  // DrawnClasses: exactly, and in any case.
  std::array<unsigned char, 256> drawn{}, drawnAnyCase{};
};

// Each byte as the first byte drawn as a character of the same key.
template <class Key>
void BuildClasses(const SingleBytePage& page, std::array<unsigned char, 256>& classes, Key key) {
  std::map<char32_t, unsigned char> first;
  for (int b = 0; b < 256; ++b) {
    const auto it = first.emplace(key(page.chars[b]), static_cast<unsigned char>(b)).first;
    classes[b] = it->second;
  }
}

void BuildCase(SingleBytePage& page) {
  std::map<char32_t, unsigned char> byteOf;
  for (int b = 255; b >= 0; --b)
    if (page.defined[b]) byteOf[page.chars[b]] = static_cast<unsigned char>(b);
  for (int b = 0; b < 256; ++b) {
    page.upper[b] = page.lower[b] = static_cast<unsigned char>(b);
    if (!page.defined[b]) continue;
    if (auto it = byteOf.find(UpperOf(page.chars[b])); it != byteOf.end()) page.upper[b] = it->second;
    if (auto it = byteOf.find(LowerOf(page.chars[b])); it != byteOf.end()) page.lower[b] = it->second;
  }
}

void BuildWestern(SingleBytePage& page) {
  for (int b = 0; b < 256; ++b) {
    page.chars[b] = static_cast<char32_t>(b);
    page.defined[b] = true;
    if (b >= 0x80 && b <= 0x9F) {
      page.defined[b] = kWesternHigh[b - 0x80] != 0;
      if (page.defined[b]) page.chars[b] = kWesternHigh[b - 0x80];
    }
  }
}

// False when the C library cannot convert the code page.
bool BuildFromIconv(SingleBytePage& page, int codePage) {
  if (ConverterFor(codePage, true) == kNoConverter) return false;
  for (int b = 0; b < 256; ++b) {
    page.chars[b] = static_cast<char32_t>(b);
    page.defined[b] = b < 0x80;
    if (b < 0x80) continue;
    const char byte = static_cast<char>(b);
    std::u32string one;
    DecodeWithIconv(std::string_view(&byte, 1), codePage, one);
    if (one.size() == 1 && one[0] != kReplacement) {
      page.chars[b] = one[0];
      page.defined[b] = true;
    }
  }
  return true;
}

const SingleBytePage* PageOf(int codePage) {
  static std::array<SingleBytePage, kSingleByteCount> pages;
  static std::array<std::once_flag, kSingleByteCount> built;
  for (size_t i = 0; i < kSingleByteCount; ++i) {
    if (kSingleByteCodePages[i] != codePage) continue;
    std::call_once(built[i], [&] {
      SingleBytePage& page = pages[i];
      if (codePage == kWesternCodePage || !BuildFromIconv(page, codePage)) BuildWestern(page);
      BuildCase(page);
      BuildClasses(page, page.drawn, [](char32_t c) { return c; });
      BuildClasses(page, page.drawnAnyCase, [](char32_t c) { return UpperOf(LowerOf(c)); });
    });
    return &pages[i];
  }
  return nullptr;
}

bool IsTrailByte(int codePage, unsigned char b) {
  switch (codePage) {
    case 932: return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
    case 936: return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
    case 949: return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE);
    case 950: return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE);
    default: return false;
  }
}

bool IsLeadByte(int codePage, unsigned char b) {
  switch (codePage) {
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950: return b >= 0x81 && b <= 0xFE;
    default: return false;
  }
}

// The other case of one two-byte character, or the character as it is.
std::string OtherCase(std::string_view character, int codePage, bool upper) {
  const std::u32string u = DecodeCodePage(character, codePage);
  if (u.size() != 1) return std::string(character);
  const char32_t changed = upper ? UpperOf(u[0]) : LowerOf(u[0]);
  if (changed == u[0]) return std::string(character);
  return EncodeCodePageExactly(std::u32string_view(&changed, 1), codePage).value_or(std::string(character));
}

// Character by character for the double-byte code pages; `upper(afterBreak)`
// says which case a character takes, `afterBreak` being true at the start
// and after a blank or ".".
template <class ChooseUpper>
std::string ChangeCase(std::string_view text, int codePage, ChooseUpper upper) {
  std::string out;
  out.reserve(text.size());
  bool afterBreak = true;
  for (size_t i = 0; i < text.size();) {
    const size_t length = CharacterLength(text, i, codePage);
    const std::string_view character = text.substr(i, length);
    const bool up = upper(afterBreak);
    if (length == 1) {
      const auto b = static_cast<unsigned char>(character[0]);
      out += b < 0x80 ? static_cast<char>(up ? UpperOf(b) : LowerOf(b)) : character[0];
    } else {
      out += OtherCase(character, codePage, up);
    }
    afterBreak = length == 1 && (character[0] == ' ' || character[0] == '.');
    i += length;
  }
  return out;
}

}  // namespace

int CodePageOfCharset(int charset) {
  switch (charset) {
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    default: return kWesternCodePage;
  }
}

bool IsDoubleByteCodePage(int codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

size_t CharacterLength(std::string_view text, size_t at, int codePage) {
  if (at >= text.size()) return 0;
  if (at + 1 < text.size() && IsLeadByte(codePage, static_cast<unsigned char>(text[at])) &&
      IsTrailByte(codePage, static_cast<unsigned char>(text[at + 1])))
    return 2;
  return 1;
}

size_t LineCharacterLength(std::string_view line, size_t at, int codePage, char open, char close) {
  const size_t length = CharacterLength(line, at, codePage);
  return length == 2 && (line[at + 1] == open || line[at + 1] == close) ? 1 : length;
}

const std::array<char32_t, 256>* SingleByteCharacters(int codePage) {
  const SingleBytePage* page = PageOf(codePage);
  return page ? &page->chars : nullptr;
}

namespace {

// What the characters of a two-byte code page decode to, each character
// (one byte, or a lead and a trail byte) once: the converter is asked for
// a character the first time it is met, and reports repeat their letters.
// A pair the code page leaves unassigned reads as the converter reads it:
// U+FFFD for its first byte, and the second byte begins the next character.
class TwoByteCharacters {
 public:
  explicit TwoByteCharacters(int codePage) : codePage_(codePage), pairs_(size_t{1} << 16, kUnasked) {
    singles_.fill(kUnasked);
  }
  // Appends what the character `c` (CharacterLength bytes) decodes to;
  // the bytes of it read.
  size_t Append(std::string_view c, std::u32string& out) {
    char32_t& known = c.size() == 2 ? pairs_[static_cast<unsigned char>(c[0]) << 8 | static_cast<unsigned char>(c[1])]
                                    : singles_[static_cast<unsigned char>(c[0])];
    if (known == kUnasked) {
      std::u32string one;
      DecodeWithIconv(c, codePage_, one);
      known = one.size() == 1                          ? one[0]
              : c.size() == 2 && one[0] == kReplacement ? kFirstRefused
                                                        : kNotOne;
    }
    if (known == kFirstRefused) {
      out += kReplacement;
      return 1;
    }
    if (known == kNotOne) DecodeWithIconv(c, codePage_, out);
    else out += known;
    return c.size();
  }

 private:
  static constexpr char32_t kUnasked = 0xFFFFFFFF, kNotOne = 0xFFFFFFFE, kFirstRefused = 0xFFFFFFFD;
  int codePage_;
  std::vector<char32_t> pairs_;
  std::array<char32_t, 256> singles_{};
};

// The characters of `codePage`, for this thread (a converter keeps state
// while it works); null for a code page the converter cannot read.
TwoByteCharacters* TwoByteCharactersOf(int codePage) {
  thread_local std::map<int, std::unique_ptr<TwoByteCharacters>> known;
  // Text is read a character at a time, mostly in one code page.
  thread_local int lastPage = -1;
  thread_local TwoByteCharacters* last = nullptr;
  if (codePage == lastPage && last) return last;
  std::unique_ptr<TwoByteCharacters>& slot = known[codePage];
  if (!slot && ConverterFor(codePage, true) != kNoConverter) slot = std::make_unique<TwoByteCharacters>(codePage);
  lastPage = codePage;
  last = slot.get();
  return last;
}

}  // namespace

std::u32string DecodeCodePage(std::string_view bytes, int codePage) {
  std::u32string out;
  if (const SingleBytePage* page = PageOf(codePage)) {
    out.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) out[i] = page->chars[static_cast<unsigned char>(bytes[i])];
    return out;
  }
  out.reserve(bytes.size());
  // The converter reads these code pages a character at a time, ASCII as
  // it stands: one character at a time, each decoded once, reads alike.
  if (IsDoubleByteCodePage(codePage)) {
    if (TwoByteCharacters* chars = TwoByteCharactersOf(codePage)) {
      for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
          out += b;
          ++i;
          continue;
        }
        i += chars->Append(bytes.substr(i, CharacterLength(bytes, i, codePage)), out);
      }
      return out;
    }
  }
  if (!DecodeWithIconv(bytes, codePage, out)) return DecodeCodePage(bytes, kWesternCodePage);
  return out;
}

char32_t DecodeCharacter(std::string_view character, int codePage) {
  if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80 && IsDoubleByteCodePage(codePage))
    return static_cast<unsigned char>(character[0]);
  // One character of two bytes, as DecodeCodePage reads it, without the
  // text around it.
  if (character.size() == 2 && IsDoubleByteCodePage(codePage) && CharacterLength(character, 0, codePage) == 2) {
    if (TwoByteCharacters* chars = TwoByteCharactersOf(codePage)) {
      std::u32string one;
      chars->Append(character, one);
      return one.size() == 1 ? one[0] : char32_t{0xFFFD};
    }
  }
  const std::u32string one = DecodeCodePage(character, codePage);
  return one.size() == 1 ? one[0] : char32_t{0xFFFD};
}

std::optional<std::string> EncodeCodePageExactly(std::u32string_view text, int codePage) {
  if (codePage != kWesternCodePage && (PageOf(codePage) || IsDoubleByteCodePage(codePage))) {
    if (auto out = EncodeWithIconv(text, codePage, std::nullopt)) return out;
    if (ConverterFor(codePage, false) != kNoConverter) return std::nullopt;
  }
  const SingleBytePage& western = *PageOf(kWesternCodePage);
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    bool found = false;
    for (int b = 0x80; b < 0xA0 && !found; ++b) {
      if (western.defined[b] && western.chars[b] == c) {
        out += static_cast<char>(b);
        found = true;
      }
    }
    if (!found) return std::nullopt;
  }
  return out;
}

std::optional<std::string> EncodeCodePageAnyCase(std::u32string_view text, int codePage) {
  if (auto whole = EncodeCodePageExactly(text, codePage)) return whole;
  std::string out;
  for (char32_t c : text) {
    std::optional<std::string> one;
    for (char32_t form : {c, UpperOf(c), LowerOf(c)})
      if (!one) one = EncodeCodePageExactly(std::u32string_view(&form, 1), codePage);
    if (!one) return std::nullopt;
    out += *one;
  }
  return out;
}

std::string EncodeCodePage(std::u32string_view text, int codePage) {
  if (codePage != kWesternCodePage && (PageOf(codePage) || IsDoubleByteCodePage(codePage))) {
    if (auto out = EncodeWithIconv(text, codePage, '?')) return *out;
  }
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) out += EncodeCodePageExactly(std::u32string_view(&c, 1), kWesternCodePage).value_or("?");
  return out;
}

std::string Utf8ToCodePage(std::string_view utf8, int codePage) {
  bool ascii = true;
  for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(utf8);
  return EncodeCodePage(DecodeUtf8(utf8), codePage);
}

const std::array<unsigned char, 256>* CapitalBytes(int codePage) {
  const SingleBytePage* page = PageOf(codePage);
  return page ? &page->upper : nullptr;
}

char32_t CapitalOf(char32_t c) { return UpperOf(LowerOf(c)); }

const std::array<unsigned char, 256>* DrawnClasses(int codePage, bool anyCase) {
  const SingleBytePage* page = PageOf(codePage);
  if (!page) return nullptr;
  return anyCase ? &page->drawnAnyCase : &page->drawn;
}

std::optional<std::string> EncodeAsDrawn(std::u32string_view text, int codePage, bool anyCase) {
  const SingleBytePage* page = PageOf(codePage);
  if (!page) return std::nullopt;
  const std::array<unsigned char, 256>& classes = anyCase ? page->drawnAnyCase : page->drawn;
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    const char32_t key = anyCase ? UpperOf(LowerOf(c)) : c;
    int found = -1;
    for (int b = 0; b < 256 && found < 0; ++b)
      if ((anyCase ? UpperOf(LowerOf(page->chars[b])) : page->chars[b]) == key) found = classes[b];
    if (found < 0) return std::nullopt;
    out += static_cast<char>(found);
  }
  return out;
}

std::string UpperInCodePage(std::string text, int codePage) {
  if (const SingleBytePage* page = PageOf(codePage)) {
    for (char& c : text) c = static_cast<char>(page->upper[static_cast<unsigned char>(c)]);
    return text;
  }
  return ChangeCase(text, codePage, [](bool) { return true; });
}

std::string LowerInCodePage(std::string text, int codePage) {
  if (const SingleBytePage* page = PageOf(codePage)) {
    for (char& c : text) c = static_cast<char>(page->lower[static_cast<unsigned char>(c)]);
    return text;
  }
  return ChangeCase(text, codePage, [](bool) { return false; });
}

std::string ProperCaseInCodePage(std::string text, int codePage) {
  if (const SingleBytePage* page = PageOf(codePage)) {
    bool afterBreak = true;
    for (char& c : text) {
      const auto b = static_cast<unsigned char>(c);
      c = static_cast<char>(afterBreak ? page->upper[b] : page->lower[b]);
      afterBreak = b == ' ' || b == '.';
    }
    return text;
  }
  return ChangeCase(text, codePage, [](bool afterBreak) { return afterBreak; });
}

size_t FindInCodePage(std::string_view text, std::string_view needle, int codePage) {
  if (!IsDoubleByteCodePage(codePage)) return text.find(needle);
  size_t boundary = 0;
  for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) {
    while (boundary < at) boundary += CharacterLength(text, boundary, codePage);
    if (boundary == at) return at;
  }
  return std::string_view::npos;
}

FoldedSearch::FoldedSearch(std::string_view needle, const std::array<unsigned char, 256>* fold)
    : needle_(needle) {
  if (fold) {
    fold_ = *fold;
  } else {
    for (size_t b = 0; b < fold_.size(); ++b) fold_[b] = static_cast<unsigned char>(b);
  }
  for (char& c : needle_) c = static_cast<char>(fold_[static_cast<unsigned char>(c)]);
  const size_t n = needle_.size();
  skip_.fill(n == 0 ? 1 : n);
  for (size_t k = 0; k + 1 < n; ++k) skip_[static_cast<unsigned char>(needle_[k])] = n - 1 - k;
  if (n == 0) return;
  for (size_t b = 0; b < fold_.size(); ++b) {
    if (fold_[b] == static_cast<unsigned char>(needle_.front())) firstBytes_ += static_cast<char>(b);
    if (fold_[b] == static_cast<unsigned char>(needle_.back())) lastBytes_ += static_cast<char>(b);
  }
  auto few = [](const std::string& bytes) { return !bytes.empty() && bytes.size() <= 3; };
  if (!few(firstBytes_) || !few(lastBytes_)) firstBytes_.clear(), lastBytes_.clear();
}

bool FoldedSearch::FindsAlike(const FoldedSearch& other) const {
  if (needle_.size() != other.needle_.size()) return false;
  for (size_t k = 0; k < needle_.size(); ++k) {
    const auto mine = static_cast<unsigned char>(needle_[k]), theirs = static_cast<unsigned char>(other.needle_[k]);
    for (size_t b = 0; b < fold_.size(); ++b)
      if ((fold_[b] == mine) != (other.fold_[b] == theirs)) return false;
  }
  return true;
}

void AnyOfSearches::Add(const FoldedSearch& search) {
  for (const FoldedSearch* s : searches_)
    if (s->FindsAlike(search)) return;
  searches_.push_back(&search);
  longest_ = std::max(longest_, search.Needle().size());
}

size_t AnyOfSearches::In(std::string_view text) const {
  if (searches_.size() <= 1) return searches_.empty() ? std::string_view::npos : searches_.front()->In(text);
  // A stretch at a time, each search over it while it is in the cache; a
  // text begun in one stretch may end in the next.
  constexpr size_t kStretch = size_t{1} << 15;
  for (size_t at = 0; at < text.size(); at += kStretch) {
    const std::string_view part = text.substr(at, kStretch + (longest_ ? longest_ - 1 : 0));
    size_t first = std::string_view::npos;
    for (const FoldedSearch* s : searches_) {
      // Past the first already found nothing counts.
      const size_t hit = s->In(part.substr(0, first == std::string_view::npos ? part.size() : first + longest_));
      first = std::min(first, hit);
    }
    if (first != std::string_view::npos) return at + first;
  }
  return std::string_view::npos;
}

#ifdef __SSE2__
namespace {
// Which of sixteen bytes are one of up to three. One byte, or two that
// differ only in 0x20 (most letters in both cases), take one compare.
struct AnyOfBytes {
  explicit AnyOfBytes(const std::string& bytes) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    pair = bytes.size() == 1 || (bytes.size() == 2 && (first ^ static_cast<unsigned char>(bytes[1])) == 0x20);
    const char same = static_cast<char>(bytes.size() == 2 ? 0x20 : 0);
    fold = _mm_set1_epi8(pair ? same : 0);
    a = _mm_set1_epi8(static_cast<char>(pair ? (first | same) : first));
    b = _mm_set1_epi8(bytes[bytes.size() > 1 ? 1 : 0]);
    c = _mm_set1_epi8(bytes[bytes.size() > 2 ? 2 : 0]);
  }
  template <bool Pair>
  __m128i In(__m128i x) const {
    if (Pair) return _mm_cmpeq_epi8(_mm_or_si128(x, fold), a);
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, a), _mm_cmpeq_epi8(x, b)), _mm_cmpeq_epi8(x, c));
  }
  bool pair;
  __m128i fold, a, b, c;
};

// The first place from `i` on, 16 places at a time while the text lasts,
// whose first and last bytes fold right and the rest compare whole; npos
// when none, `i` then where the places left begin.
template <bool Pairs>
size_t WeighPlaces(const unsigned char* t, size_t size, const std::string& needle,
                   const std::array<unsigned char, 256>& fold, const AnyOfBytes& f, const AnyOfBytes& l, size_t& i) {
  const size_t n = needle.size();
  const auto* w = reinterpret_cast<const unsigned char*>(needle.data());
  for (; i + n - 1 + 16 <= size; i += 16) {
    const __m128i fa = f.In<Pairs>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)));
    const __m128i lb = l.In<Pairs>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + n - 1)));
    for (unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(fa, lb))); m; m &= m - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(m));
      size_t k = 1;
      while (k + 1 < n && fold[t[at + k]] == w[k]) ++k;
      if (k + 1 >= n) return at;
    }
  }
  return std::string_view::npos;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// WeighPlaces 32 places at a time, on processors that can. The bytes to
// look for are one, a pair apart in 0x20 (`fold` then 0x20), or up to three.
template <bool Pairs>
__attribute__((target("avx2"))) size_t WeighPlacesWide(const unsigned char* t, size_t size, const std::string& needle,
                                                     const std::array<unsigned char, 256>& fold, const char* f,
                                                     const char* l, char fFold, char lFold, size_t& i) {
  const size_t n = needle.size();
  const auto* w = reinterpret_cast<const unsigned char*>(needle.data());
  const __m256i fo = _mm256_set1_epi8(fFold), fa = _mm256_set1_epi8(f[0]), fb = _mm256_set1_epi8(f[1]),
                fc = _mm256_set1_epi8(f[2]);
  const __m256i lo = _mm256_set1_epi8(lFold), la = _mm256_set1_epi8(l[0]), lb = _mm256_set1_epi8(l[1]),
                lc = _mm256_set1_epi8(l[2]);
  for (; i + n - 1 + 32 <= size; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + n - 1));
    __m256i both;
    if (Pairs) {
      both = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(x, fo), fa), _mm256_cmpeq_epi8(_mm256_or_si256(y, lo), la));
    } else {
      both = _mm256_and_si256(
          _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, fa), _mm256_cmpeq_epi8(x, fb)), _mm256_cmpeq_epi8(x, fc)),
          _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(y, la), _mm256_cmpeq_epi8(y, lb)), _mm256_cmpeq_epi8(y, lc)));
    }
    for (unsigned m = static_cast<unsigned>(_mm256_movemask_epi8(both)); m; m &= m - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(m));
      size_t k = 1;
      while (k + 1 < n && fold[t[at + k]] == w[k]) ++k;
      if (k + 1 >= n) return at;
    }
  }
  return std::string_view::npos;
}

bool HasWideSearch() {
  static const bool wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return wide;
}

// The bytes of AnyOfBytes as WeighPlacesWide takes them.
struct WideBytes {
  explicit WideBytes(const std::string& bytes) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    pair = bytes.size() == 1 || (bytes.size() == 2 && (first ^ static_cast<unsigned char>(bytes[1])) == 0x20);
    fold = static_cast<char>(bytes.size() == 2 && pair ? 0x20 : 0);
    for (size_t k = 0; k < 3; ++k) b[k] = bytes[k < bytes.size() ? k : 0];
    if (pair) b[0] = static_cast<char>(first | static_cast<unsigned char>(fold));
  }
  bool pair;
  char fold;
  char b[3];
};
#endif
}  // namespace
#endif

size_t FoldedSearch::In(std::string_view text) const {
  const size_t n = needle_.size();
  if (n == 0) return 0;
  if (n > text.size()) return std::string_view::npos;
  size_t i = 0;
#ifdef __SSE2__
  // A place whose first and last bytes both fold right is rare in running
  // text: sixteen places are weighed at once and only those compared whole.
  if (!firstBytes_.empty()) {
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (HasWideSearch()) {
      const WideBytes wf(firstBytes_), wl(lastBytes_);
      const size_t at = wf.pair && wl.pair
                            ? WeighPlacesWide<true>(t, text.size(), needle_, fold_, wf.b, wl.b, wf.fold, wl.fold, i)
                            : WeighPlacesWide<false>(t, text.size(), needle_, fold_, wf.b, wl.b, wf.fold, wl.fold, i);
      if (at != std::string_view::npos) return at;
    }
#endif
    const AnyOfBytes f(firstBytes_), l(lastBytes_);
    const size_t at = f.pair && l.pair ? WeighPlaces<true>(t, text.size(), needle_, fold_, f, l, i)
                                       : WeighPlaces<false>(t, text.size(), needle_, fold_, f, l, i);
    if (at != std::string_view::npos) return at;
  }
#endif
  return SkipSearch(text, i);
}

size_t FoldedSearch::SkipSearch(std::string_view text, size_t from) const {
  const size_t n = needle_.size();
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const auto* w = reinterpret_cast<const unsigned char*>(needle_.data());
  const unsigned char last = w[n - 1];
  for (size_t i = from; i + n <= text.size();) {
    const unsigned char c = fold_[t[i + n - 1]];
    if (c == last) {
      size_t k = 0;
      while (k + 1 < n && fold_[t[i + k]] == w[k]) ++k;
      if (k + 1 == n) return i;
    }
    i += skip_[c];
  }
  return std::string_view::npos;
}

}  // namespace kex
