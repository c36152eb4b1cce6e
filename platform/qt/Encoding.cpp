/*
 * Converts between byte strings in a code page and Qt's Unicode text. The charset and Windows-1252
 * forms only pick a code page and go through FromCodePage or ToCodePage, while paths use Qt's own
 * file name coding and message texts a decoder of their own.
 */
#include "platform/qt/Encoding.h"

#include <QFile>

#include "platform/CodePage.h"

namespace kex {

QString FromCodePage(std::string_view bytes, int codePage) {
  QString out;
  if (const std::array<char32_t, 256>* chars = SingleByteCharacters(codePage)) {
    // Every single-byte code page stays inside the basic plane: one QChar a byte.
    out.resize(static_cast<qsizetype>(bytes.size()));
    // Taken once before the loop: data() detaches the string here, so each character is then
    // written through a plain pointer.
    QChar* d = out.data();
    for (size_t i = 0; i < bytes.size(); ++i)
      d[i] = QChar(static_cast<char16_t>((*chars)[static_cast<unsigned char>(bytes[i])]));
    return out;
  }
  const std::u32string text = DecodeCodePage(bytes, codePage);
  return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToCodePage(const QString& text, int codePage) {
  // toUcs4 joins surrogate pairs, so a character beyond the basic plane reaches the encoder as one
  // value, not two.
  const QList<uint> units = text.toUcs4();
  std::u32string wide(units.begin(), units.end());
  return EncodeCodePage(wide, codePage);
}

QString FromCharset(std::string_view bytes, int charset) {
  return FromCodePage(bytes, CodePageOfCharset(charset));
}

std::string ToCharset(const QString& text, int charset) { return ToCodePage(text, CodePageOfCharset(charset)); }

QString FromCp1252(std::string_view bytes) { return FromCodePage(bytes, kWesternCodePage); }

std::string ToCp1252(const QString& text) { return ToCodePage(text, kWesternCodePage); }

QString PathToQt(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

std::string PathFromQt(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString FromTextNamingFiles(std::string_view text) {
  const std::u32string chars = DecodeTextNamingFiles(text);
  return QString::fromUcs4(chars.data(), static_cast<qsizetype>(chars.size()));
}

}  // namespace kex
