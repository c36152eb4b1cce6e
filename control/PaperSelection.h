#pragma once
// The paper a report asks for, handed to the printer together with the
// orientation and the print scale.
#include <QPageSize>
#include <cstdint>
#include <optional>
#include <string>

namespace kex {

class ControlPrinter;

// The paper code a paper text names (a name, an alias or the code in
// digits; blanks and letter case do not count, the whole text must match).
// Leaves `paperCode` alone when nothing matches.
void LookUpPaperCode(const std::string& paper, int32_t& paperCode);

// The page size of a paper code: the standard size the code stands for, or
// the table's size for the codes that have none, upright; nullopt for an
// unknown code. A turned paper ("A4ROTATED") is its upright sheet, which the
// orientation turns.
std::optional<QPageSize> PageSizeOfCode(int32_t code);

// The sheet of a report's own page (twips), upright.
QPageSize PageSizeOfReport(double widthTwips, double lengthTwips);

// Gives the current printer the paper of `paperCode` (decimal digits), the
// orientation (1 portrait, 2 landscape), the print scale in per cent and the
// left origin. Nothing changes when no printer can take it.
void SetPrinterPaper(ControlPrinter& printer, const std::string& paperCode, int orientation,
                     double zoom, double leftMargin);

}  // namespace kex
