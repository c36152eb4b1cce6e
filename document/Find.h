#pragma once
// Finding a text in the loaded report: the pages are walked from the page on
// screen, each measured unless a scan of its text shows it can neither hold
// the text nor change how the pages after it read, and the first page
// holding the text is drawn with its hits highlighted.
#include <cstdint>

namespace kex {

class ReportSession;
class BusyPointer;

enum class FindMode { Normal, FindAgain };

// Walks from the page after CurrentPage (in FindAgain mode; the same page
// again when it is the last) until a page holds Interp.Search.SearchText. A
// normal find's caller sets CurrentPage one below the first page to walk and
// gives the page shown as `returnPage`. Found: the page is drawn and true.
// Not found: message 280, `returnPage` is current and drawn again (so its
// links answer clicks), and false.
bool FindInReport(ReportSession& s, FindMode mode, int32_t returnPage, BusyPointer& busy);

}  // namespace kex
