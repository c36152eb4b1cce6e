/*
 * Turns a paper text into a code and a size in twips, and settles which size a report's page gets.
 * LookUpPaper normalises the text and scans the constant table; SetPaperSize copies a match into
 * the caller's variables. ChooseReportPaper builds on both and falls back in steps: the named
 * paper, the report's own size, the default paper, A4. The functions keep no state between calls,
 * so each look-up scans the table afresh.
 */
#include "common/PaperTable.h"

#include <array>
#include <initializer_list>
#include <string>

#include "common/Fields.h"
#include "common/TextFile.h"

namespace kex {
namespace {

// One row of the table. Names have to be stored in capitals and without blanks, since LookUpPaper
// brings the sought text to that form and then compares exactly; a row written "Letter" could be
// found by its code only.
struct PaperEntry {
  int32_t code;
  const char* name;
  // Further names for the same paper. The list only refers to its strings' array, which lives as
  // long as the row because kPapers initialises it in place; a row filled from a temporary list
  // would be left dangling.
  std::initializer_list<const char*> more;
  // Sizes are in twips, 1440 to the inch: LETTER's 12240 by 15840 is 8.5 by 11 inches.
  int32_t width;
  int32_t length;
};

// Sizes exactly as the table has always had them, a few twips off nominal in places.
const PaperEntry kPapers[] = {
    {1, "LETTER", {}, 12240, 15840},
    {2, "LETTERSMALL", {}, 12240, 15840},
    {3, "TABLOID", {}, 15840, 24480},
    {4, "LEDGER", {}, 24480, 15840},
    {5, "LEGAL", {}, 12240, 20160},
    {6, "STATEMENT", {}, 7920, 12240},
    {7, "EXECUTIVE", {}, 10440, 15120},
    {8, "A3", {}, 16840, 23820},
    {9, "A4", {}, 11900, 16840},
    {10, "A4SMALL", {}, 11900, 16840},
    {11, "A5", {}, 8390, 11905},
    {12, "B4JIS", {"JISB4"}, 14570, 20636},
    {13, "B5JIS", {"B5", "JISB5"}, 10318, 14570},
    {14, "FOLIO", {}, 12240, 18720},
    {15, "QUARTO", {}, 12188, 15590},
    {16, "10X14", {}, 14400, 20160},
    {17, "11X17", {}, 15840, 24480},
    {18, "NOTE", {}, 12240, 15840},
    {19, "ENVELOPE#9", {}, 5579, 12779},
    {20, "ENVELOPE#10", {"ENVELOPE10"}, 5935, 13680},
    {21, "ENVELOPE#11", {}, 6480, 14939},
    {22, "ENVELOPE#12", {}, 6838, 15840},
    {23, "ENVELOPE#14", {}, 7200, 16560},
    {24, "CSIZESHEET", {}, 24480, 31680},
    {25, "DSIZESHEET", {}, 31680, 48960},
    {26, "ESIZESHEET", {}, 48960, 63360},
    {27, "ENVELOPEDL", {}, 6236, 12473},
    {28, "ENVELOPEC5", {}, 9185, 12983},
    {29, "ENVELOPEC3", {}, 18368, 25966},
    {30, "ENVELOPEC4", {}, 12983, 18368},
    {31, "ENVELOPEC6", {}, 6463, 9185},
    {32, "ENVELOPEC65", {}, 6463, 12983},
    {33, "ENVELOPEB4", {}, 14173, 20012},
    {34, "ENVELOPEB5", {}, 9978, 14173},
    {35, "ENVELOPEB6", {}, 9978, 7087},
    {36, "ENVELOPE", {}, 6236, 13039},
    {37, "ENVELOPEMONARCH", {}, 5579, 10800},
    {38, "63/4ENVELOPE", {}, 5215, 9360},
    {39, "USSTDFANFOLD", {}, 21419, 15840},
    {40, "GERMANSTDFANFOLD", {}, 12240, 17280},
    {41, "GERMANLEGALFANFOLD", {}, 12240, 18720},
    {42, "B4(ISO)", {}, 14173, 20012},
    {43, "JAPANESEPOSTCARD", {}, 5669, 8390},
    {44, "9X11", {}, 12960, 15840},
    {45, "10X11", {}, 14400, 15840},
    {46, "15X11", {}, 21600, 15840},
    {47, "ENVELOPEINVITE", {}, 12473, 12473},
    {48, "RESERVED48", {}, 11900, 16840},
    {49, "RESERVED49", {}, 11900, 16840},
    {50, "LETTEREXTRA", {}, 13680, 17280},
    {51, "LEGALEXTRA", {}, 13680, 21600},
    {52, "TABLOIDEXTRA", {}, 17280, 25920},
    {53, "A4EXTRA", {}, 13345, 18272},
    {54, "LETTERTRANSVERSE", {}, 12240, 15840},
    {55, "A4TRANSVERSE", {}, 11900, 16840},
    {56, "LETTEREXTRATRANSVERSE", {}, 13680, 17280},
    {57, "SUPERA", {}, 12869, 20183},
    {58, "SUPERB", {}, 17291, 27610},
    {59, "LETTERPLUS", {}, 12240, 18272},
    {60, "A4PLUS", {}, 11905, 18709},
    {61, "A5TRANSVERSE", {}, 8390, 11905},
    {62, "B5(JIS)TRANSVERSE", {}, 10318, 14570},
    {63, "A3EXTRA", {}, 18256, 25229},
    {64, "A5EXTRA", {}, 9864, 13322},
    {65, "B5(ISO)EXTRA", {}, 11395, 15647},
    {66, "A2", {}, 23812, 33676},
    {67, "A3TRANSVERSE", {}, 16840, 23820},
    {68, "A3EXTRATRANSVERSE", {}, 18256, 25229},
    {69, "JAPANESEDOUBLEPOSTCARD", {}, 11339, 8390},
    {70, "A6", {}, 5953, 8390},
    {71, "JAPANESEENVELOPEKAKU#2", {}, 13607, 18822},
    {72, "JAPANESEENVELOPEKAKU#3", {}, 12246, 15704},
    {73, "JAPANESEENVELOPECHOU#3", {}, 6803, 13322},
    {74, "JAPANESEENVELOPECHOU#4", {}, 5102, 11622},
    {75, "LETTERROTATED", {}, 15840, 12240},
    {76, "A3ROTATED", {}, 23812, 16837},
    {77, "A4ROTATED", {}, 16837, 11905},
    {78, "A5ROTATED", {}, 11905, 8390},
    {79, "B4(JIS)ROTATED", {}, 20636, 14570},
    {80, "B5(JIS)ROTATED", {}, 14570, 10318},
    {81, "JAPANESEPOSTCARDROTATED", {}, 8390, 5669},
    {82, "DOUBLEJAPANPOSTCARDROTATED", {}, 8390, 11339},
    {83, "A6ROTATED", {}, 8390, 5953},
    {84, "JAPANENVELOPEKAKU#2ROTATED", {}, 18822, 13607},
    {85, "JAPANENVELOPEKAKU#3ROTATED", {}, 15704, 12246},
    {86, "JAPANENVELOPECHOU#3ROTATED", {}, 13322, 6803},
    {87, "JAPANENVELOPECHOU#4ROTATED", {}, 11622, 5102},
    {88, "B6(JIS)", {}, 7256, 10318},
    {89, "B6(JIS)ROTATED", {}, 10318, 7256},
    {90, "12X11", {}, 17286, 15846},
    {91, "JAPANENVELOPEYOU#4", {}, 5953, 13322},
    {92, "JAPANENVELOPEYOU#4ROTATED", {}, 13322, 5953},
    {93, "PRC16K", {}, 10658, 14740},
    {94, "PRC32K", {}, 7370, 10432},
    {95, "PRC32K(BIG)", {}, 7937, 11509},
    {96, "PRCENVELOPE#1", {}, 5783, 9354},
    {97, "PRCENVELOPE#2", {}, 5783, 9978},
    {98, "PRCENVELOPE#3", {}, 7087, 9978},
    {99, "PRCENVELOPE#4", {}, 6236, 11792},
    {100, "PRCENVELOPE#5", {}, 6236, 12473},
    {101, "PRCENVELOPE#6", {}, 6803, 13039},
    {102, "PRCENVELOPE#7", {}, 9071, 13039},
    {103, "PRCENVELOPE#8", {}, 6803, 17518},
    {104, "PRCENVELOPE#9", {}, 12983, 18368},
    {105, "PRCENVELOPE#10", {}, 18368, 25966},
    {106, "PRC16KROTATED", {}, 14740, 10658},
    {107, "PRC32KROTATED", {}, 10432, 7370},
    {108, "PRC32K(BIG)ROTATED", {}, 11509, 7937},
    {109, "PRCENVELOPE#1ROTATED", {}, 9354, 5783},
    {110, "PRCENVELOPE#2ROTATED", {}, 9978, 5783},
    {111, "PRCENVELOPE#3ROTATED", {}, 9978, 7087},
    {112, "PRCENVELOPE#4ROTATED", {}, 11792, 6236},
    {113, "PRCENVELOPE#5ROTATED", {}, 12473, 6236},
    {114, "PRCENVELOPE#6ROTATED", {}, 13039, 6803},
    {115, "PRCENVELOPE#7ROTATED", {}, 13039, 9071},
    {116, "PRCENVELOPE#8ROTATED", {}, 17518, 6803},
    {117, "PRCENVELOPE#9ROTATED", {}, 18368, 12983},
    {118, "PRCENVELOPE#10ROTATED", {}, 25966, 18368},
    {119, "11X17", {}, 15840, 24480},
    {120, "SCREEN", {}, 9360, 7460},
    {121, "ANSIC", {}, 24480, 31680},
    {122, "ANSID", {}, 31680, 48960},
    {123, "ANSIE", {}, 48960, 63360},
    {124, "ANSIF", {}, 40320, 57600},
    {125, "ARCHA", {}, 12960, 17280},
    {126, "ARCHB", {}, 17280, 25920},
    {127, "ARCHC", {}, 25920, 34560},
    {128, "ARCHD", {}, 34560, 51840},
    {129, "ARCHE", {}, 51840, 69120},
    {130, "ARCHE1", {}, 43200, 60480},
    {131, "ARCHE2", {}, 37440, 54720},
    {132, "ARCHE3", {}, 38880, 56160},
    {133, "MYCUSTOMFORM", {}, 12132, 12246},
};
// Adding or removing a row without changing kPaperEntries in the header stops the build here.
static_assert(sizeof kPapers / sizeof kPapers[0] == kPaperEntries);

}  // namespace

// Both limits are themselves allowed. A NaN fails the comparisons and so is no page side.
bool IsPageSide(double twips) { return twips >= kSmallestPageSide && twips <= kLargestPageSide; }

// For "a4, 210 x 297" the key becomes "a4,210x297", then "A4" once capitalised and cut at the
// comma, which gives code 9 and 11900 by 16840.
std::optional<PaperSize> LookUpPaper(std::string_view paper) {
  std::string key;
  // Only the space character is dropped; a tab stays in the key and keeps it from matching.
  for (char c : paper)
    if (c != ' ') key += c;
  key = NthField(Upper(key), 1, ",");
  if (key.empty()) return std::nullopt;
  // The first matching row wins, so order matters where a name occurs twice: "11X17" gives code
  // 17, and row 119, of the same size, is reached only by "119".
  for (const PaperEntry& e : kPapers) {
    // The code is compared as text, not as a number: "9" finds A4, "09" finds nothing.
    bool match = key == e.name || key == std::to_string(e.code);
    for (const char* n : e.more) match = match || key == n;
    if (match) return PaperSize{e.code, e.width, e.length};
  }
  return std::nullopt;
}

void SetPaperSize(std::string_view paper, double& pageWidth, double& pageLength, int32_t& paperCode) {
  if (auto p = LookUpPaper(paper)) {
    pageWidth = p->width;
    pageLength = p->length;
    paperCode = p->code;
  }
}

// With paper "(CUSTOM)", a page of 10000 by 15000 is kept and paperCode stays as the caller set
// it. With 10000 by 500 the length is below 720, so both sides and the code are replaced by those
// of the default paper.
void ChooseReportPaper(std::string_view paper, std::string_view defaultPaper, double& pageWidth,
                       double& pageLength, int32_t& paperCode) {
  // A named paper needs no IsPageSide test: the table's sides run from 5102 to 69120, inside the
  // limits. A new row has to stay within them too, or kLargestPageSide has to grow with it.
  if (LookUpPaper(paper)) {
    SetPaperSize(paper, pageWidth, pageLength, paperCode);
    return;
  }
  if (IsPageSide(pageWidth) && IsPageSide(pageLength)) return;
  // SetPaperSize changes nothing on a miss, so the default is looked up first; otherwise an
  // unknown default would leave the unusable size in place. "A4" is in the table, so the last step
  // cannot miss.
  if (LookUpPaper(defaultPaper)) SetPaperSize(defaultPaper, pageWidth, pageLength, paperCode);
  else SetPaperSize("A4", pageWidth, pageLength, paperCode);
}

}  // namespace kex
