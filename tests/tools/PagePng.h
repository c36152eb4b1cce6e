#pragma once
// Writes a page picture as PNG. Qt's writer tries every row filter on every
// row and packs at zlib's default level, which took longer than loading and
// drawing a page; unfiltered rows at zlib's fastest level make a file of
// the same pixels, as small to within a few kilobytes for a page of text.
// The file takes its target's place only when complete, as every file a
// user keeps does.
#include <QBuffer>
#include <QImage>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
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

  z_stream z{};
  if (!ok || deflateInit(&z, Z_BEST_SPEED) != Z_OK) return done(false);
  std::vector<unsigned char> row(1 + 3 * static_cast<size_t>(width));  // filter byte 0: none
  std::vector<unsigned char> packed(64 * 1024);
  auto pack = [&](int flush) {
    do {
      z.next_out = packed.data();
      z.avail_out = static_cast<uInt>(packed.size());
      if (deflate(&z, flush) == Z_STREAM_ERROR) return false;
      const auto made = static_cast<uint32_t>(packed.size() - z.avail_out);
      if (made > 0 && !detail::PutChunk(file, "IDAT", packed.data(), made)) return false;
    } while (z.avail_out == 0);
    return true;
  };
  for (int y = 0; ok && y < height; ++y) {
    const auto* pixel = reinterpret_cast<const QRgb*>(page.constScanLine(y));
    unsigned char* out = row.data() + 1;
    for (int x = 0; x < width; ++x) {
      *out++ = static_cast<unsigned char>(qRed(pixel[x]));
      *out++ = static_cast<unsigned char>(qGreen(pixel[x]));
      *out++ = static_cast<unsigned char>(qBlue(pixel[x]));
    }
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(row.size());
    ok = pack(Z_NO_FLUSH);
  }
  ok = ok && pack(Z_FINISH);
  deflateEnd(&z);
  ok = ok && detail::PutChunk(file, "IEND", nullptr, 0);
  return done(ok);
}

}  // namespace kextest
