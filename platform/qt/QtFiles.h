#pragma once
// Files by the bytes of their names, at the Qt boundary. Qt names a file by
// Unicode text and can name none whose name is not UTF-8 (a folder made
// under another locale, a name from an old archive): every file Qt reads or
// writes is opened here by its bytes, and Qt is handed the open file.
#include <QFile>
#include <QImage>
#include <memory>
#include <string>

namespace kex {

// `path` opened to read, a regular file only, without waiting on a pipe;
// null when it cannot be.
std::unique_ptr<QFile> OpenFileForQt(const std::string& path);

// The picture in the file at `path`: in `format`, or as its content says
// when none is given; a null picture when it holds none.
QImage ReadImageFile(const std::string& path, const char* format = nullptr);

enum class ImageFileUse { Kept, WorkFile };

// `image` written to `path` in `format`, whole or not at all (the old file
// stays); the cause in `error` when it fails. A work file goes with the
// process however it ends.
bool WriteImageFile(const QImage& image, const std::string& path, const char* format, std::string* error = nullptr,
                    ImageFileUse use = ImageFileUse::Kept);

}  // namespace kex
