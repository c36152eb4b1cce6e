#pragma once
#include <QImage>

namespace kex {

// A blank page picture of RGB32 pixels; one of megabytes lies in huge pages
// where the system grants them.
QImage NewPageImage(int width, int height);

}  // namespace kex
