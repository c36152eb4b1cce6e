#pragma once
// The Qt boundary: report and settings text is bytes; Qt wants Unicode.
// Conversion happens here and nowhere else. Bytes are read in a code page:
// Windows-1252 unless a font's character set chooses another.
#include <QString>
#include <string>

namespace kex {

QString FromCodePage(std::string_view bytes, int codePage);
// Characters the code page lacks become "?".
std::string ToCodePage(const QString& text, int codePage);
// In the code page of a font's character set (0: Windows-1252).
QString FromCharset(std::string_view bytes, int charset);
std::string ToCharset(const QString& text, int charset);
QString FromCp1252(std::string_view bytes);
std::string ToCp1252(const QString& text);
// File names shown to the user or given to Qt's own file dialogs. Qt's text
// cannot hold a name whose bytes are not UTF-8, so a file is never opened by
// what this gives: QtFiles opens it by its bytes.
QString PathToQt(const std::string& path);
std::string PathFromQt(const QString& path);
// Messages and status texts: Windows-1252 that may name a file or address
// in the file system's bytes (DecodeTextNamingFiles).
QString FromTextNamingFiles(std::string_view text);

}  // namespace kex
