#pragma once
#include <QIcon>
#include <string>

namespace kex {

// The icon of kex's windows: the desktop theme's "kex" where one is installed,
// else ours from the program folder's icons in every size we ship.
QIcon ApplicationIcon(const std::string& programFolder);

}  // namespace kex
