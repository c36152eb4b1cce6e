#pragma once
// Pictures are judged by what they hold, never by their names: pictures are
// often misnamed, and a name says nothing about what a file is.
#include <QByteArray>
#include <string_view>

namespace kex {

// The formats the page shows: those whose look does not depend on which
// image plug-ins a machine has.
bool IsPictureFormat(const QByteArray& format);

// True when `bytes` decode as a picture of one of those formats.
bool ReadsAsPicture(std::string_view bytes);

}  // namespace kex
