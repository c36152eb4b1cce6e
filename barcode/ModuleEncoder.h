#pragma once
// Turns the text of a barcode run into the modules of a named symbology:
// one character per module, "1" dark and "0" light, no quiet zone.
#include <optional>
#include <string>
#include <string_view>

namespace kex {

class Clock;

// Symbology names are compared after upper-casing: "2/5BARRE", "2/5IND",
// "2/5INT", "32", "EAN8", "EAN13", "128C", "39", "UPC/A" and "128B". Gives the
// module string ("UPC/A" followed by "/CD=" check digit "/"; "128B" as width
// symbols: bars "1"-"4", spaces "A"-"D"), an error marker, or "" for a name
// not in that list:
//   "/ERRORE=N/"  not all digits
//   "/ERRORE=D/"  odd number of digits (interleaved 2 of 5)
//   "/ERRORE=L/"  wrong number of digits
//   "/ERRORE=P:nnn/"  a character without a pattern, nnn its byte code
std::string EncodeBarcodeModules(std::string_view symbology, std::string_view text);

// True for an error marker or an empty result: nothing to draw.
bool IsBarcodeError(std::string_view encoded);

// Twelve digits get the EAN-13 check digit appended (in `digits` too);
// thirteen are returned as they are; any other length gives nullopt.
std::optional<std::string> AddEan13CheckDigit(std::string& digits);

// 1 when `text` is a number: digits, an optional leading "-" when
// `signAllowed`, at most one decimal separator followed by at most
// `maxDecimals` digits and never last. "." and "," are taken as the system's
// separator and rewritten to it in `text`, unless options bit 1 asks for the
// system's own separator only. Otherwise 0.
int IsNumericText(std::string& text, int signAllowed, int maxDecimals, int options);
int IsNumericText(std::string& text, int signAllowed, int maxDecimals, int options,
                  char decimalSeparator);

// The system's separators, one character: "INT_DEC" decimal, "DATA" date,
// "ORA" time (from the clock's formats; the machine's clock when none is
// given). Empty for any other kind or when the format has no separator.
std::string LocaleSeparator(std::string_view kind, Clock* clock = nullptr);

// Replaces `search` by `replacement`: options bit 1 every occurrence (else
// the first), bit 2 matching case (else ignoring it). A replacement is never
// searched again. An empty search changes nothing.
std::string ReplaceText(std::string_view text, std::string_view search,
                        std::string_view replacement, int options);

}  // namespace kex
