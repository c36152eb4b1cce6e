#pragma once
// The Qt boundary: report and settings text is Windows-1252 bytes; Qt wants
// Unicode. Conversion happens here and nowhere else.
#include <QString>
#include <string>

namespace kex {

QString FromCp1252(std::string_view bytes);
// Characters outside Windows-1252 become "?".
std::string ToCp1252(const QString& text);
// File names: local paths are kept as the bytes the file system uses.
QString PathToQt(const std::string& path);
std::string PathFromQt(const QString& path);

}  // namespace kex
