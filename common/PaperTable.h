#pragma once
// Paper names and numbers with their sizes in twips, shared by the viewer's
// loader and the control's print driver.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kex {

constexpr int kPaperEntries = 133;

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

}  // namespace kex
