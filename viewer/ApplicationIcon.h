#pragma once
#include <QIcon>
#include <QPixmap>
#include <string>

namespace kex {

// The icon of kex's windows: the desktop theme's "kex" where one is installed,
// else ours from the program folder's icons in every size we ship.
QIcon ApplicationIcon(const std::string& programFolder);

// One of our own PNG pictures, read as PNG and nothing else: a picture read
// by its name alone is first offered to every image plugin.
QPixmap OwnPicture(const std::string& pngFile);
// The same as an icon; an empty icon when the file cannot be read.
QIcon OwnIcon(const std::string& pngFile);

}  // namespace kex
