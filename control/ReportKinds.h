#pragma once
// The kinds of input the control accepts, by the end of the name.
#include <string>

namespace kex {

enum class InputKind { None, Report, Kdn, Ktp, Txt, Lst, Prn };

// What PrintReport prints: reports (also the viewer's work copies ".$$1"
// and ".$$1WM2"), data files and listings.
InputKind PrintKindOf(const std::string& name);
// What SaveAsPack packs: by the last four characters only.
InputKind PackKindOf(const std::string& name);

// Where a merge or conversion of `input` goes: the work folder, the input's
// file name with its extension, and ".KEX".
std::string ConvertedReportPath(const std::string& workFolder, const std::string& input);

}  // namespace kex
