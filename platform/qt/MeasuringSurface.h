#pragma once
// A surface that only measures text and pictures, for code kept apart from
// Qt's own headers.
#include <memory>

#include "platform/Surface.h"

namespace kex {

std::unique_ptr<Surface> NewMeasuringSurface();

}  // namespace kex
