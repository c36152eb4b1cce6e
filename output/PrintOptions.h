#pragma once
// What the print dialog asks for, shared by the dialog and the viewer
// command that hands the print to the print program.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kex {

// The most copies one print makes, whoever asks: the print dialogs offer
// as many and the print driver refuses more before a page is made.
constexpr int32_t kMaxPrintCopies = 999;

// The copies `text` asks for: a count in digits alone, blanks around it.
// Anything else ("2.5", "1,5", "3x", "1e2") asks for no count, and none
// is read out of it.
std::optional<double> CopiesFromText(std::string_view text);

// What the print dialog collects; kept from one print to the next, and
// seeded from the report's settings at every load.
struct PrintOptions {
  std::string PrinterName;  // device name; empty: the report's or the default printer
  std::string PageRange;    // such as "1-3,7"; empty: the whole document
  int32_t Copies = 1;
  int Collate = 0;
  int EvenPages = 1;
  int OddPages = 1;
  std::string PrintSection;  // cleared before every dialog
  int32_t PrintZoom = 100;   // per cent
  int PrintMarks = 1;        // print marks, check marks and notes too
  int FitPage = 0;           // scale the page to the paper
  int PrintConfirmed = 0;    // 1: the dialog chose a local printer; the hand-off consumes it
  std::string PrintToFile;   // a PDF file to print into instead of a printer; the hand-off consumes it
};

// "1-" and the page count for the whole document; "1-" alone while the
// pages are still being counted (pageCount below 1).
inline std::string WholeDocumentRange(int32_t pageCount) {
  return pageCount > 0 ? "1-" + std::to_string(pageCount) : std::string("1-");
}

// 1 when `page` is among the pages a page list such as "1-3,5" names, as
// the print reads it: items apart at ",", a range from the number before its
// "-" to the number after it, anything else the number it begins with.
int IsPageInList(int32_t page, const std::string& list);

}  // namespace kex
