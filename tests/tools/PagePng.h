#pragma once
// Writes a page picture as PNG. Qt's writer tries every row filter on every
// row and packs at zlib's default level, which took longer than loading and
// drawing a page; unfiltered rows at zlib's fastest level make a file of
// the same pixels, as small to within a few kilobytes for a page of text.
// Most rows of a page repeat the row above (the blank between lines): a
// run of them goes in a deflate block of its own, copies of the row above,
// which takes no packing time and less room than zlib makes of it; zlib
// packs the rest.
// The file takes its target's place only when complete, as every file a
// user keeps does.
#include <QBuffer>
#include <QImage>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileReplacement.h"

namespace kextest {

namespace detail {

inline void PutBigEndian32(unsigned char* at, uint32_t value) {
  at[0] = static_cast<unsigned char>(value >> 24);
  at[1] = static_cast<unsigned char>(value >> 16);
  at[2] = static_cast<unsigned char>(value >> 8);
  at[3] = static_cast<unsigned char>(value);
}

inline bool Put(kex::FileReplacement& file, const unsigned char* data, size_t size) {
  return file.Write(std::string_view(reinterpret_cast<const char*>(data), size));
}

inline bool PutChunk(kex::FileReplacement& file, const char* type, const unsigned char* data, uint32_t size) {
  unsigned char head[8];
  PutBigEndian32(head, size);
  std::copy(type, type + 4, head + 4);
  uLong crc = crc32(0, head + 4, 4);
  if (size > 0) crc = crc32(crc, data, size);
  unsigned char tail[4];
  PutBigEndian32(tail, static_cast<uint32_t>(crc));
  return Put(file, head, 8) && (size == 0 || Put(file, data, size)) && Put(file, tail, 4);
}

// Deflate's bits, least significant first.
class BitWriter {
 public:
  explicit BitWriter(std::vector<unsigned char>& out) : out_(out) {}
  void Put(uint32_t bits, int count) {
    acc_ |= static_cast<uint64_t>(bits) << filled_;
    filled_ += count;
    while (filled_ >= 8) {
      out_.push_back(static_cast<unsigned char>(acc_));
      acc_ >>= 8;
      filled_ -= 8;
    }
  }
  // A Huffman code, sent from its first bit.
  void PutCode(uint32_t code, int length) {
    uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
    Put(reversed, length);
  }
  void PadToByte() {
    if (filled_ > 0) Put(0, 8 - filled_);
  }

 private:
  std::vector<unsigned char>& out_;
  uint64_t acc_ = 0;
  int filled_ = 0;
};

// Canonical Huffman codes of the given code lengths (deflate's rule).
template <size_t N>
std::array<uint32_t, N> CodesOfLengths(const std::array<uint8_t, N>& lengths) {
  uint32_t count[16] = {}, next[16] = {};
  for (uint8_t l : lengths) ++count[l];
  count[0] = 0;
  for (int bits = 1; bits < 16; ++bits) next[bits] = (next[bits - 1] + count[bits - 1]) << 1;
  std::array<uint32_t, N> codes{};
  for (size_t i = 0; i < N; ++i)
    if (lengths[i] > 0) codes[i] = next[lengths[i]]++;
  return codes;
}

// One piece of a repeated row: `length` bytes copied from the row above,
// or from the byte before where each byte repeats the one before it.
struct RowCopy {
  size_t length;
  bool fromLeft;
};

// The pieces a repeat of `row` is copied in: runs of a byte (the blank of a
// page) from the byte before, whose copies cost two bits for 258 bytes,
// the rest from the row above. No piece is shorter than a copy may be.
inline std::vector<RowCopy> RowCopies(const std::vector<unsigned char>& row) {
  constexpr size_t kRun = 16;  // shorter runs go with the row above
  const size_t size = row.size();
  std::vector<RowCopy> pieces;
  size_t at = 0;  // the bytes before are placed
  while (at < size) {
    // The next run of at least kRun bytes each equal to the one before.
    size_t start = std::max<size_t>(at, 1), end = start;
    while (start < size) {
      while (start < size && row[start] != row[start - 1]) ++start;
      for (end = start; end < size && row[end] == row[end - 1];) ++end;
      if (end - start >= kRun) break;
      start = end;
    }
    if (start >= size) {
      pieces.push_back({size - at, false});
      break;
    }
    // What lies before the run comes from above, three bytes at least: the
    // run gives up its first bytes when fewer.
    if (start > at) {
      start = std::max(start, at + 3);
      pieces.push_back({start - at, false});
    }
    pieces.push_back({end - start, true});
    at = end;
  }
  // A last piece of one or two bytes takes the end of the run before it.
  if (pieces.size() > 1 && pieces.back().length < 3) {
    const size_t need = 3 - pieces.back().length;
    pieces[pieces.size() - 2].length -= need;
    pieces.back().length += need;
  }
  return pieces;
}

// A deflate block writing `times` repeats of the row just written, `row`
// (of at most 32768 bytes), then an empty stored block, which ends on a
// byte. Its own codes give a copy of 258 bytes one bit and each of its two
// distances one, so a repeated row packs smaller than zlib packs it.
inline void PutRowRepeats(std::vector<unsigned char>& out, const std::vector<unsigned char>& row, size_t times) {
  static constexpr uint16_t kLengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static constexpr uint8_t kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static constexpr uint16_t kDistanceBase[] = {1,   2,   3,    4,    5,    7,    9,    13,    17,    25,
                                               33,  49,  65,   97,   129,  193,  257,  385,   513,   769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  // Lengths 257..284 and the end take the half of the codes that 285
  // (a copy of 258) leaves; no literal has a code.
  static const std::array<uint32_t, 286> kCodes = [] {
    std::array<uint8_t, 286> lengths{};
    lengths[256] = lengths[257] = lengths[258] = 5;
    for (int symbol = 259; symbol <= 284; ++symbol) lengths[static_cast<size_t>(symbol)] = 6;
    lengths[285] = 1;
    return CodesOfLengths(lengths);
  }();
  auto codeLength = [](int symbol) { return symbol == 285 ? 1 : symbol <= 258 ? 5 : 6; };
  const auto above = static_cast<uint32_t>(row.size());
  int dcode = 29;
  while (kDistanceBase[dcode] > above) --dcode;
  const int dextra = dcode / 2 - 1;  // a row has more than 4 bytes

  BitWriter bits(out);
  bits.Put(0b100, 3);                         // not the last block; codes of its own
  bits.Put(286 - 257, 5);                     // literal and length codes
  bits.Put(static_cast<uint32_t>(dcode), 5);  // distance codes 0..dcode
  bits.Put(18 - 4, 4);                        // code length codes sent
  // Code lengths 0, 1, 2, 5, 6, 16, 17 and 18 each three bits long, in the
  // order deflate sends them; their codes are then the symbols' order.
  static constexpr uint8_t kSent[18] = {3, 3, 3, 3, 0, 0, 0, 3, 0, 3, 0, 0, 0, 0, 0, 3, 0, 3};
  for (uint8_t l : kSent) bits.Put(l, 3);
  auto lengthCode = [&](int symbol) {
    static constexpr int kOrder[] = {0, 1, 2, 5, 6, 16, 17, 18};
    const int code = static_cast<int>(std::find(std::begin(kOrder), std::end(kOrder), symbol) - std::begin(kOrder));
    bits.PutCode(static_cast<uint32_t>(code), 3);
  };
  auto zeros = [&](int n) {
    while (n >= 11) {
      const int run = std::min(n, 138);
      lengthCode(18);
      bits.Put(static_cast<uint32_t>(run - 11), 7);
      n -= run;
    }
    if (n >= 3) {
      lengthCode(17);
      bits.Put(static_cast<uint32_t>(n - 3), 3);
      n = 0;
    }
    for (; n > 0; --n) lengthCode(0);
  };
  zeros(256);
  for (int i = 0; i < 3; ++i) lengthCode(5);
  lengthCode(6);
  for (int i = 0; i < 4; ++i) {
    lengthCode(16);  // the length before, six times more
    bits.Put(3, 2);
  }
  lengthCode(6);
  lengthCode(1);
  // Distances: 1 (code 0) and the row's length (code dcode), a bit each.
  lengthCode(1);
  zeros(dcode - 1);
  lengthCode(1);

  auto putSymbol = [&](int symbol) { bits.PutCode(kCodes[static_cast<size_t>(symbol)], codeLength(symbol)); };
  const std::vector<RowCopy> pieces = RowCopies(row);
  for (size_t n = 0; n < times; ++n)
    for (const RowCopy& piece : pieces)
      for (size_t left = piece.length; left > 0;) {
        size_t length = std::min<size_t>(left, 258);
        if (left - length == 1 || left - length == 2) length = left - 3;  // no copy is shorter than 3
        int lcode = 28;
        while (kLengthBase[lcode] > length) --lcode;
        putSymbol(257 + lcode);
        bits.Put(static_cast<uint32_t>(length - kLengthBase[lcode]), kLengthExtra[lcode]);
        if (piece.fromLeft) {
          bits.PutCode(0, 1);
        } else {
          bits.PutCode(1, 1);
          bits.Put(above - kDistanceBase[dcode], dextra);
        }
        left -= length;
      }
  putSymbol(256);
  bits.Put(0, 3);  // an empty stored block
  bits.PadToByte();
  for (unsigned char b : {0x00, 0x00, 0xFF, 0xFF}) out.push_back(b);
}

}  // namespace detail

// A picture of any other format is left to Qt, which keeps its alpha.
// `error` gets why the file could not be written, naming it.
inline bool WritePagePng(const QImage& page, const std::string& path, std::string* error = nullptr) {
  kex::FileReplacement file(path);
  auto done = [&](bool ok) {
    ok = ok && file.Commit();
    if (!ok && error) *error = file.Error().empty() ? path + ": the picture cannot be made" : file.Error();
    return ok;
  };
  if (!file.IsOpen()) return done(false);
  if (page.format() != QImage::Format_RGB32) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    return done(buffer.open(QIODevice::WriteOnly) && page.save(&buffer, "PNG") &&
                file.Write(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
  }
  const int width = page.width(), height = page.height();

  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  unsigned char header[13] = {};
  detail::PutBigEndian32(header, static_cast<uint32_t>(width));
  detail::PutBigEndian32(header + 4, static_cast<uint32_t>(height));
  header[8] = 8;  // bits a sample
  header[9] = 2;  // red, green, blue
  bool ok = detail::Put(file, kSignature, 8) && detail::PutChunk(file, "IHDR", header, 13);
  if (ok && page.dotsPerMeterX() > 0 && page.dotsPerMeterY() > 0) {
    unsigned char density[9] = {};
    detail::PutBigEndian32(density, static_cast<uint32_t>(page.dotsPerMeterX()));
    detail::PutBigEndian32(density + 4, static_cast<uint32_t>(page.dotsPerMeterY()));
    density[8] = 1;  // a metre
    ok = detail::PutChunk(file, "pHYs", density, 9);
  }

  // The zlib stream: its header and check are written here, the deflate
  // data between by zlib and by the copies of repeated rows.
  z_stream z{};
  if (!ok || deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return done(false);
  const size_t rowBytes = 1 + 3 * static_cast<size_t>(width);
  std::vector<unsigned char> row(rowBytes);  // filter byte 0: none
  std::vector<unsigned char> packed{0x78, 0x01};
  constexpr size_t kChunk = 64 * 1024;
  // Full chunks of what is packed go to the file; with `all`, the rest too.
  auto send = [&](bool all) {
    size_t at = 0;
    while (packed.size() - at >= kChunk || (all && at < packed.size())) {
      const size_t n = std::min(kChunk, packed.size() - at);
      if (!detail::PutChunk(file, "IDAT", packed.data() + at, static_cast<uint32_t>(n))) return false;
      at += n;
    }
    packed.erase(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
  };
  unsigned char buffer[16 * 1024];
  auto pack = [&](int flush) {
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      if (deflate(&z, flush) == Z_STREAM_ERROR) return false;
      packed.insert(packed.end(), buffer, buffer + (sizeof buffer - z.avail_out));
      if (!send(false)) return false;
    } while (z.avail_out == 0);
    return true;
  };
  // A row is copied from the one above while the copy reaches back that far.
  const bool copies = rowBytes <= 32768;
  uLong check = adler32(0, nullptr, 0), rowCheck = check;
  size_t repeated = 0;
  // Shorter runs stay with zlib: starting it again costs more than it saves.
  constexpr size_t kMinRun = 8;
  auto copyRepeated = [&]() {
    if (repeated == 0) return true;
    if (repeated < kMinRun) {
      for (; repeated > 0; --repeated) {
        z.next_in = row.data();
        z.avail_in = static_cast<uInt>(rowBytes);
        if (!pack(Z_NO_FLUSH)) return false;
      }
      return true;
    }
    if (!pack(Z_SYNC_FLUSH)) return false;
    detail::PutRowRepeats(packed, row, repeated);
    // zlib starts again after the copy, knowing the row it repeated.
    repeated = 0;
    return deflateReset(&z) == Z_OK &&
           deflateSetDictionary(&z, row.data(), static_cast<uInt>(rowBytes)) == Z_OK && send(false);
  };
  for (int y = 0; ok && y < height; ++y) {
    const auto* pixel = reinterpret_cast<const QRgb*>(page.constScanLine(y));
    if (copies && y > 0 && std::memcmp(pixel, page.constScanLine(y - 1), 4 * static_cast<size_t>(width)) == 0) {
      ++repeated;
      check = adler32_combine(check, rowCheck, static_cast<z_off_t>(rowBytes));
      continue;
    }
    ok = copyRepeated();
    unsigned char* out = row.data() + 1;
    for (int x = 0; x < width; ++x) {
      *out++ = static_cast<unsigned char>(qRed(pixel[x]));
      *out++ = static_cast<unsigned char>(qGreen(pixel[x]));
      *out++ = static_cast<unsigned char>(qBlue(pixel[x]));
    }
    rowCheck = adler32(adler32(0, nullptr, 0), row.data(), static_cast<uInt>(rowBytes));
    check = adler32_combine(check, rowCheck, static_cast<z_off_t>(rowBytes));
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(rowBytes);
    ok = ok && pack(Z_NO_FLUSH);
  }
  ok = ok && copyRepeated() && pack(Z_FINISH);
  deflateEnd(&z);
  unsigned char tail[4];
  detail::PutBigEndian32(tail, static_cast<uint32_t>(check));
  packed.insert(packed.end(), tail, tail + 4);
  ok = ok && send(true);
  ok = ok && detail::PutChunk(file, "IEND", nullptr, 0);
  return done(ok);
}

}  // namespace kextest
