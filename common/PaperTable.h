#pragma once
// Paper names and numbers with their sizes in twips, shared by the viewer's
// loader and the control's print driver.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kex {

constexpr int kPaperEntries = 133;

// The sides a page may have, in twips. The largest is the longest side of
// the largest paper the table knows; the smallest, half an inch, holds one
// line of text above the usual foot margin. A page outside them is no page
// a window can show or a printer take.
constexpr double kSmallestPageSide = 720;
constexpr double kLargestPageSide = 69120;
bool IsPageSide(double twips);

struct PaperSize {
  int32_t code = 0;
  int32_t width = 0;   // twips
  int32_t length = 0;  // twips
};

// The entry a paper text names: blanks removed, any case, only the text
// before the first comma; each entry by its name, its code in digits, then
// its further names. nullopt when no entry matches.
std::optional<PaperSize> LookUpPaper(std::string_view paper);

// Sets width, length and code on a match and changes nothing otherwise.
void SetPaperSize(std::string_view paper, double& pageWidth, double& pageLength, int32_t& paperCode);

// The page of a report, the same for the screen and the printer: the paper
// `paper` names (its PAPERSIZE value); for no name, "(CUSTOM)" or a name no
// entry has, the report's own `pageWidth` and `pageLength` as they come in;
// where either of those is no page side (IsPageSide), the paper
// `defaultPaper` names, and A4 when that names none either. A page is never
// without a size, and never one outside the page sides.
void ChooseReportPaper(std::string_view paper, std::string_view defaultPaper, double& pageWidth,
                       double& pageLength, int32_t& paperCode);

}  // namespace kex
