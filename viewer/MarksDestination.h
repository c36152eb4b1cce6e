#pragma once
// Where the marks of the report shown go when the viewer saves them at
// exit, reload or open. A report is packed back to its own address; a
// listing or data file that was turned into a report is never overwritten,
// its marks go into a report of the same name beside it; a report on the
// web cannot take them.
#include <string>

namespace kex {

enum class MarksPlace {
  InPlace,  // the report at the address itself
  Beside,   // a report beside the converted file, same name, ".kex"
  Refused,  // a web address: nothing can be written there
};

struct MarksDestination {
  MarksPlace Place = MarksPlace::InPlace;
  std::string Path;  // where the annotated report is packed; "" when refused
};

// The extension of the report written beside a converted file.
constexpr const char* kBesideExtension = ".kex";

// True for the listings (.TXT, .LST, .PRN and their short forms) and the
// data files (.KDN, and .KTP unless it is a pack) that the loader turns
// into a report: the file at the address is not itself the report shown.
bool IsConvertedInput(const std::string& address);

// Where marks saved for the report opened from `address` are written.
MarksDestination MarksDestinationFor(const std::string& address);

}  // namespace kex
