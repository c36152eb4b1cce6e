/*
 * Feeds commands and whole report lines to the printing interpreter and checks what they leave
 * behind. A test sets up a PrintFixture, calls Command or Print, then reads the layout, the
 * recording surface, the message boxes and the hooks. State carries over between commands on one
 * fixture, so their order matters, while the case tables build a new fixture per row. Boxes for
 * unknown words and bad switch values need ShowErrors first; a value the printer refuses is
 * reported without it.
 */
#include "printinterp/PrintCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Numbers.h"
#include "printinterp/PrintFixture.h"
#include "support/CyrillicFormsClock.h"

using namespace kex;
using kextest::PrintFixture;

namespace {

// The space in " B=N" belongs to the key, so the command is unknown and bold stays on. "B=YES" has
// a known key with a bad value: it gets another message and still switches bold off.
TEST(ApplyPrintCommand, KeysAreUpperCasedButNotTrimmed) {
  PrintFixture f;
  f.ShowErrors();
  f.Command("b=y");
  EXPECT_TRUE(f.printer.Font.bold);
  f.Command(" B=N");
  EXPECT_TRUE(f.printer.Font.bold);
  f.Command("B=YES");
  EXPECT_FALSE(f.printer.Font.bold);
  f.Command("B=Y ");
  EXPECT_EQ(f.BoxTexts(), (std::vector<std::string>{"<205>:  B=N\r\r<206>\r\r<208>",
                                                    "<199>: B=YES\r\r<200>\r\r<208>",
                                                    "<199>: B=Y \r\r<200>\r\r<208>"}));
}

// An empty or unknown value does not leave the switch alone but sets its fallback: Y for trim, L
// for alignment, off for the font styles. Only the unknown value is reported, so "B=" and "I=no"
// both switch off, the second with a box.
TEST(ApplyPrintCommand, SwitchValuesAndTheirFallbacks) {
  struct Case {
    const char* command;
    char trim, align;
    bool bold, underline, italic, struck;
    bool reported;
  };
  // Each case starts from trim N, align R, bold/underline/italic/strikethrough on.
  const Case cases[] = {
      {"TRIM=", 'Y', 'R', true, true, true, true, false},  {"TR=0", 'N', 'R', true, true, true, true, false},
      {"TRIM=x", 'Y', 'R', true, true, true, true, true},  {"A=", 'N', 'L', true, true, true, true, false},
      {"a=c", 'N', 'C', true, true, true, true, false},    {"A=X", 'N', 'L', true, true, true, true, true},
      {"B=", 'N', 'R', false, true, true, true, false},    {"U=0", 'N', 'R', true, false, true, true, false},
      {"U=y", 'N', 'R', true, true, true, true, false},    {"I=no", 'N', 'R', true, true, false, true, true},
      {"ST=", 'N', 'R', true, true, true, false, false},   {"st=y", 'N', 'R', true, true, true, true, false},
      {"ST=Z", 'N', 'R', true, true, true, false, true},
  };
  for (const Case& c : cases) {
    PrintFixture f;
    f.ShowErrors();
    f.layout.TrimFlag = 'N';
    f.layout.Alignment = 'R';
    f.printer.Font.bold = f.printer.Font.underline = f.printer.Font.italic = f.printer.Font.strikethrough = true;
    f.Command(c.command);
    EXPECT_EQ(f.layout.TrimFlag, c.trim) << c.command;
    EXPECT_EQ(f.layout.Alignment, c.align) << c.command;
    EXPECT_EQ(f.printer.Font.bold, c.bold) << c.command;
    EXPECT_EQ(f.printer.Font.underline, c.underline) << c.command;
    EXPECT_EQ(f.printer.Font.italic, c.italic) << c.command;
    EXPECT_EQ(f.printer.Font.strikethrough, c.struck) << c.command;
    EXPECT_EQ(!f.boxes.shown.empty(), c.reported) << c.command;
  }
  // A struck-out value error is told as the window tells it.
  PrintFixture f;
  f.ShowErrors();
  f.Command("ST=Z");
  EXPECT_EQ(f.BoxTexts(), (std::vector<std::string>{"<205>: ST=Z\r\r<206>\r\r<208>"}));
}

TEST(ApplyPrintCommand, BadValuesAreQuietWhileErrorsAreNotShown) {
  PrintFixture f;
  for (const char* c : {"A=X", "B=maybe", "TEXT=abc", "CHECK=1,2,3", "POSTSHOW=x", "ST=Y", "NOLINK"})
    f.Command(c);
  EXPECT_TRUE(f.boxes.shown.empty());
  EXPECT_EQ(f.layout.Alignment, 'L');
  EXPECT_TRUE(f.printer.calls.empty());
}

// An angle below 0 or from 360 up becomes 0 and is not wrapped: 725 gives 0, where a remainder
// would give 5. In "ANG=1=2" the value ends at the second equals sign.
TEST(ApplyPrintCommand, AngleBarWidthAndBarHeight) {
  struct Case {
    const char* command;
    int32_t angle;
  };
  for (const Case& c : {Case{"ANG=90", 90}, Case{"ANG=-10", 0}, Case{"ANG=360", 0}, Case{"ANG=725", 0},
                        Case{"ANG=", 0}, Case{"ANG=1=2", 1}, Case{"ang=180", 180}}) {
    PrintFixture f;
    f.layout.Barcode.TextAngle = 45;
    f.Command(c.command);
    EXPECT_EQ(f.layout.Barcode.TextAngle, c.angle) << c.command;
  }
  PrintFixture f;
  f.layout.Barcode.BarWidth = 3;
  f.layout.Barcode.BarHeight = 400;
  // Unlike a bad angle, a width of 0 or a height of -5 is ignored, and the earlier 3 and 400 stay.
  f.Command("BARWIDTH=0");
  f.Command("BARHEIGHT=-5");
  EXPECT_EQ(f.layout.Barcode.BarWidth, 3);
  EXPECT_EQ(f.layout.Barcode.BarHeight, 400);
  f.Command("BARWIDTH=2");
  f.Command("BARHEIGHT=600");
  EXPECT_EQ(f.layout.Barcode.BarWidth, 2);
  EXPECT_EQ(f.layout.Barcode.BarHeight, 600);
}

TEST(ApplyPrintCommand, ColoursAndPenWidths) {
  struct Case {
    const char* command;
    int32_t colour;
  };
  // One number is a palette index, three are red, green and blue. A component above 255 is cut to
  // 255, so 300,0,0 is pure red.
  for (const Case& c : {Case{"C=4", RGB(128, 0, 0)}, Case{"C=255,128,0", RGB(255, 128, 0)},
                        Case{"C=300,0,0", RGB(255, 0, 0)}, Case{"c=14.6", RGB(255, 255, 255)}}) {
    PrintFixture f;
    f.Command(c.command);
    EXPECT_EQ(f.printer.ForeColor, c.colour) << c.command;
    EXPECT_TRUE(f.boxes.shown.empty()) << c.command;
  }
  // A colour or pen the printer cannot take: the box, and the old value stays.
  for (const char* command : {"C=16", "C=-1,0,0", "W=0", "W=0.1", "S=0", "CS=300", "F="}) {
    // A refused command changes nothing and shows one box that names it. ShowErrors is not called
    // here, so this box does not depend on that setting.
    PrintFixture f;
    f.printer.ForeColor = RGB(1, 2, 3);
    f.printer.DrawWidth = 3;
    const SurfaceFont font = f.printer.Font;
    f.Command(command);
    EXPECT_EQ(f.printer.ForeColor, RGB(1, 2, 3)) << command;
    EXPECT_EQ(f.printer.DrawWidth, 3) << command;
    EXPECT_EQ(f.printer.Font, font) << command;
    ASSERT_EQ(f.boxes.shown.size(), 1u) << command;
    EXPECT_EQ(f.boxes.shown[0].text, std::string(command) + ": <207>");
    EXPECT_EQ(f.boxes.shown[0].title, "Kex");
    EXPECT_EQ(f.boxes.shown[0].icon, BoxIcon::Exclamation);
  }
  PrintFixture f;
  // The pen is four times the value: 1 gives 4 and 0.5 gives 2. The refused W=0.1 would be 0.4,
  // less than one whole step.
  f.Command("W=1");
  EXPECT_EQ(f.printer.DrawWidth, 4);
  f.Command("W=0.5");
  EXPECT_EQ(f.printer.DrawWidth, 2);
  f.Command("F=Courier New ");
  f.Command("S=12.5");
  f.Command("CS=238");
  EXPECT_EQ(f.printer.Font.name, "Courier New ");
  EXPECT_EQ(f.printer.Font.size, 12.5);
  EXPECT_EQ(f.printer.Font.charset, 238);
}

// Turning one filter on turns the others off, but turning one off leaves the others alone: UCASE=N
// must not clear FIRSTUP.
TEST(ApplyPrintCommand, AtMostOneCaseFilterIsOn) {
  PrintFixture f;
  f.Command("UPPER=Y");
  f.Command("LOWER=1");
  EXPECT_EQ(f.layout.UpperFlag, "N");
  EXPECT_EQ(f.layout.LowerFlag, "Y");
  f.Command("FIRSTUP=Y");
  f.Command("UCASE=N");
  EXPECT_EQ(f.layout.FirstUpFlag, "Y");
  EXPECT_EQ(f.layout.LowerFlag, "N");
  // Unlike the value of B, this one is trimmed, and a lower-case s counts as yes.
  f.Command("UPPER= s ");
  EXPECT_EQ(f.layout.UpperFlag, "Y");
  EXPECT_EQ(f.layout.FirstUpFlag, "N");
}

TEST(ApplyPrintCommand, SubsectionHeightFillsThePageWhenTheGroupWouldNotFit) {
  struct Case {
    double currentY, maxY, footerTop, spacing;
    bool full;
  };
  // With no footer, 700 + 200 = 900 passes MaxY 850 and 600 + 200 = 800 does not. With a footer at
  // 900 the numbers agree with one more line of 200 being needed: 600 + 200 + 200 = 1000 is too
  // much, 400 + 200 + 200 = 800 fits.
  for (const Case& c : {Case{700, 850, 0, 200, true}, Case{600, 850, 0, 200, false},
                        Case{600, 2000, 900, 200, true}, Case{400, 2000, 900, 200, false}}) {
    PrintFixture f;
    f.layout.CurrentY = c.currentY;
    f.layout.MaxY = c.maxY;
    f.layout.FooterTop = c.footerTop;
    f.layout.LineSpacing = c.spacing;
    f.Command("SUBSECTIONHEIGHT=200");
    EXPECT_EQ(f.layout.CurrentY, c.full ? kPageFullY : c.currentY) << c.currentY << " " << c.footerTop;
  }
}

// A layered page runs the same lines once per pass, so fonts, colours and positions must come out
// alike in each, or a later layer would be printed differently. None of these commands may draw.
TEST(ApplyPrintCommand, StateCommandsActInEveryPass) {
  for (int pass = 0; pass <= 4; ++pass) {
    PrintFixture f;
    for (const char* c : {"F=Times", "S=12", "B=Y", "I=1", "U=Y", "C=12", "W=2", "A=C", "TR=N",
                          "SPACING=300", "FORMAT=0.0", "LCASE=Y", "ANG=90", "BARWIDTH=2", "XY=700,900",
                          "TAB=100"})
      f.Command(c, pass);
    EXPECT_EQ(f.printer.Font, (SurfaceFont{"Times", 12, true, true, true, false, 0})) << pass;
    EXPECT_EQ(f.printer.ForeColor, RGB(255, 0, 0)) << pass;
    EXPECT_EQ(f.printer.DrawWidth, 8) << pass;
    EXPECT_EQ(f.layout.Alignment, 'C') << pass;
    EXPECT_EQ(f.layout.TrimFlag, 'N') << pass;
    EXPECT_EQ(f.layout.LineSpacing, 300) << pass;
    EXPECT_EQ(f.layout.FormatMask, "0.0") << pass;
    EXPECT_EQ(f.layout.LowerFlag, "Y") << pass;
    EXPECT_EQ(f.layout.Barcode.TextAngle, 90) << pass;
    EXPECT_EQ(f.layout.Barcode.BarWidth, 2) << pass;
    EXPECT_EQ(f.layout.CurrentX, 800) << pass;
    EXPECT_EQ(f.layout.CurrentY, 900) << pass;
    EXPECT_EQ(f.printer.CurrentX, 800) << pass;
    EXPECT_TRUE(f.printer.calls.empty()) << pass;
  }
}

TEST(ApplyPrintCommand, ExecRunsOnceOrAlwaysAndOnlyOnAWholePage) {
  // Without a second field a target runs once. ALWAYS runs each time but is remembered too, which
  // stops the later ONCE. The third field picks the side: BOTH includes printing, VIEWER leaves
  // notes.txt out.
  PrintFixture f;
  f.Command("EXEC=report.pdf");
  f.Command("EXEC=report.pdf");
  f.Command("EXECUTE=sheet.ods,ALWAYS");
  f.Command("EXEC=sheet.ods,always,BOTH");
  f.Command("EXEC=sheet.ods,ONCE");  // already run by ALWAYS: remembered
  f.Command("EXEC=notes.txt,ONCE,VIEWER");
  f.Command("EXEC=,ONCE");             // the empty target matches a free slot
  f.Command("EXEC=a=b");
  // Layered passes launch nothing; otherwise an ALWAYS target would start several times for one
  // page.
  f.Command("EXEC=layer.pdf", kPassBackground);
  f.Command("EXEC=layer.pdf", kPassText);
  EXPECT_EQ(f.hooks.launched,
            (std::vector<std::string>{"report.pdf", "sheet.ods", "sheet.ods", "a"}));
}

TEST(ApplyPrintCommand, AFullExecListStillRunsButRemembersNoMore) {
  PrintFixture f;
  // Slots count from 1, so this fills the list exactly. With no slot left, "late" cannot be
  // remembered and runs on both calls, hence the + 2, and the last slot keeps its own target.
  for (int i = 1; i <= kExecOnceSlots; ++i) f.Command("EXEC=t" + std::to_string(i));
  f.Command("EXEC=late");
  f.Command("EXEC=late");
  EXPECT_EQ(f.hooks.launched.size(), static_cast<size_t>(kExecOnceSlots) + 2);
  EXPECT_EQ(f.ctx.ExecOnce.Slots[kExecOnceSlots], "t250");
}

// A bare number moves CurrentX. Only "0" itself means zero; "00", "0.0", "+0" and "-50" leave the
// 77 alone. Letters after the digits are dropped, as in 150MM, but 1E3 is 1000. An unset variable
// counts as 0 and does move the position.
TEST(ApplyPrintBareWord, PositionWords) {
  struct Case {
    const char* word;
    double currentX;
  };
  for (const Case& c : {Case{"0", 0}, Case{"150MM", 150}, Case{"1E3", 1000}, Case{"00", 77},
                        Case{"0.0", 77}, Case{"-50", 77}, Case{"+0", 77}, Case{"$B", 2500},
                        Case{"$A + 10", 1010}, Case{"$NONE", 0}}) {
    PrintFixture f;
    f.SetVariable(1, "$A", "1000");
    f.SetVariable(2, "$B", "2500");
    f.layout.CurrentX = 77;
    f.Command(c.word);
    EXPECT_EQ(f.layout.CurrentX, c.currentX) << c.word;
    EXPECT_TRUE(f.printer.calls.empty()) << c.word;
  }
}

TEST(ApplyPrintBareWord, WordsAreMatchedWholeInAnyCase) {
  PrintFixture f;
  f.ShowErrors();
  f.Command("vert");
  EXPECT_EQ(f.layout.Barcode.TextAngle, 90);
  f.Command("VertBar");
  EXPECT_EQ(f.layout.Barcode.TextAngle, 180);
  f.Command("noprint");
  EXPECT_EQ(f.layout.PrintRegion, 0);
  f.Command("Print");
  EXPECT_EQ(f.layout.PrintRegion, 1);
  EXPECT_TRUE(f.boxes.shown.empty());
  for (const char* word : {" VERT", "NO PRINT", "NOLINK", "ENDLINK", "TEXT", "NUM", "SHOWPOS"}) f.Command(word);
  EXPECT_EQ(f.boxes.shown.size(), 7u);
  EXPECT_EQ(f.BoxTexts()[1], "<205>: NO PRINT\r\r<206>\r\r<208>");
  // Its runs are barcodes on paper as on the page.
  f.Command("bean128n");
  EXPECT_EQ(f.layout.Barcode.BarcodeMode, kBarcodeEan128N);
  EXPECT_EQ(f.boxes.shown.size(), 7u);
}

TEST(ApplyPrintBareWord, LineStepsMoveBothYsAndRestoreTheSpacing) {
  PrintFixture f;
  f.layout.CurrentY = 1000;
  f.layout.DefaultSpacing = f.layout.LineSpacing = 200;
  f.printer.CurrentY = 1000;
  f.printer.CurrentX = 3000;
  // SPACING holds for one step: \n moves 500 and puts the default 200 back, so \N goes from 1500
  // to 1700 and two \P return to 1300.
  f.Command("SPACING=500");
  f.Command("\\n");
  EXPECT_EQ(f.layout.CurrentY, 1500);
  EXPECT_EQ(f.printer.CurrentY, 1500);
  EXPECT_EQ(f.printer.CurrentX, kPrintLineStartX);
  EXPECT_EQ(f.layout.LineSpacing, 200);
  f.Command("\\N");
  EXPECT_EQ(f.layout.CurrentY, 1700);
  f.Command("\\P");
  f.Command("\\P");
  EXPECT_EQ(f.layout.CurrentY, 1300);
  EXPECT_EQ(f.printer.CurrentY, 1300);

  // \NP only marks the layout as full; the printer stays at 1300 until TOPOFPAGE sets both to 0.
  f.Command("\\NP");
  EXPECT_EQ(f.layout.CurrentY, kPageFullY);
  EXPECT_EQ(f.printer.CurrentY, 1300);
  f.Command("TOPOFPAGE");
  EXPECT_EQ(f.layout.CurrentY, 0);
  EXPECT_EQ(f.printer.CurrentY, 0);
}

TEST(ApplyPrintBareWord, BarcodeWordsAndNobar) {
  struct Case {
    const char* word;
    int16_t mode;
  };
  for (const Case& c : {Case{"BAR", kBarcodeCode39}, Case{"b39", kBarcodeCode39}, Case{"B32", kBarcodeCode32},
                        Case{"BEAN128", kBarcodeEan128}, Case{"B128B", kBarcodeCode128B},
                        Case{"B128C", kBarcodeCode128C}, Case{"EAN13", kBarcodeEan13},
                        Case{"BEAN13", kBarcodeEan13}, Case{"EAN8", kBarcodeEan8}, Case{"BEAN8", kBarcodeEan8},
                        Case{"B2OF5BAR", kBarcode25Barre}, Case{"B2OF5INT", kBarcode25Interleaved},
                        Case{"B2OF5IND", kBarcode25Industrial}}) {
    PrintFixture f;
    f.Command(c.word);
    EXPECT_EQ(f.layout.Barcode.BarcodeMode, c.mode) << c.word;
  }
  PrintFixture f;
  f.layout.Barcode.DefaultBarWidth = 2;
  f.Command("BAR");
  f.Command("BARWIDTH=3");
  f.Command("BARHEIGHT=900");
  // NOBAR also drops the sizes: width returns to the default 2 and height to 0, so a later barcode
  // does not inherit 3 and 900.
  f.Command("NOBAR");
  EXPECT_EQ(f.layout.Barcode.BarcodeMode, kBarcodeNone);
  EXPECT_EQ(f.layout.Barcode.BarWidth, 2);
  EXPECT_EQ(f.layout.Barcode.BarHeight, 0);
}

// A printed text with the printer's x as it was before the text moved it.
struct Printed {
  std::string text;
  double x;
  bool operator==(const Printed&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Printed& p) { return os << "\"" << p.text << "\"@" << p.x; }

std::vector<Printed> Prints(const RecordingSurface& s) {
  std::vector<Printed> out;
  for (const SurfaceCall& c : s.CallsOf(SurfaceCallKind::Print)) out.push_back({c.text, c.state.CurrentX});
  return out;
}

TEST(ApplyPrintBareWord, PageWordsPrintInTheNumberFormWhereThePrinterStands) {
  PrintFixture f;
  f.pages.CurrentPage = 3;
  f.pages.PageCount = 12;
  // A character is 80 wide here, and a positive number has a space on both sides: Page ends at 4 x
  // 80 = 320, " 3 " adds 240 and ends at 560, and so on to 1040.
  f.Print("Page{PAG}of{OFPAG}");
  EXPECT_EQ(Prints(f.printer), (std::vector<Printed>{{"Page", 0}, {" 3 ", 320}, {"of", 560}, {" 12 ", 720}}));
  EXPECT_EQ(f.layout.CurrentX, 1040);

  // The number sets CurrentX, but PAG goes on where the printer stands.
  PrintFixture n;
  n.Print("ab{2000;PAG}cd");
  EXPECT_EQ(Prints(n.printer), (std::vector<Printed>{{"ab", 0}, {" 1 ", 160}, {"cd", 400}}));

  PrintFixture a;
  a.pages.CurrentPage = 3;
  a.pages.PageOffset = 10;
  a.pages.RangePageOffset = -5;
  // The offsets are added to the current page: 3 + 10 = 13 and 3 - 5 = -2. The minus sign replaces
  // the leading space.
  a.Print("{PAGAUX;PAGAUX_R}");
  EXPECT_EQ(a.printer.PrintedTexts(), (std::vector<std::string>{" 13 ", "-2 "}));
}

// A pass that does not print the number still moves both positions by its full 240, so what
// follows lines up across passes. In a hidden region only the bare digit counts, 80.
TEST(ApplyPrintBareWord, PageWordsTakeTheirRoomInEveryPassAndRegion) {
  struct Case {
    int pass;
    int16_t region;
    bool printed;
    double endX;
  };
  // " 3 " is 240 wide, "3" alone 80.
  for (const Case& c : {Case{0, 1, true, 240}, Case{3, 1, true, 240}, Case{1, 1, false, 240},
                        Case{4, 1, false, 240}, Case{0, 0, false, 80}, Case{2, 0, false, 80}}) {
    PrintFixture f;
    f.pages.CurrentPage = 3;
    f.layout.PrintRegion = c.region;
    f.Command("PAG", c.pass);
    EXPECT_EQ(f.printer.CountOf(SurfaceCallKind::Print), c.printed ? 1u : 0u) << c.pass << "/" << c.region;
    EXPECT_EQ(f.printer.CurrentX, c.endX) << c.pass << "/" << c.region;
    EXPECT_EQ(f.layout.CurrentX, c.endX) << c.pass << "/" << c.region;
  }
}

TEST(ApplyPrintBareWord, DateAndTimeInTheUsersFormsAndTheFontsCodePage) {
  // Declared before the fixture so that it outlives the context, which holds a pointer to it.
  kextest::CyrillicFormsClock forms;
  PrintFixture f;
  f.ctx.Time = &forms;
  // The character set in force when the word is reached decides the bytes: before CS=204 the
  // letter in the time prints as a question mark, after it as byte F7.
  f.Print("{DATE;TIME;CS=204;TIME}");
  EXPECT_EQ(f.printer.PrintedTexts(), (std::vector<std::string>{"5.3.2024", "9 ? 05:03", "9 \xF7 05:03"}));
}

TEST(ApplyPrintBareWord, DateAndTimeWordsReadTheClock) {
  PrintFixture f;
  // These parts print as bare digits, without leading zeros or the spaces page numbers get: minute
  // 05 is "5".
  f.Print("{DAY;MONTH;YEAR;HOUR;MINUTE;SECOND;DATE;TIME}");
  EXPECT_EQ(f.printer.PrintedTexts(), (std::vector<std::string>{"5", "3", "2024", "9", "5", "3",
                                                                f.clock.ShortDate(f.clock.now),
                                                                f.clock.LongTime(f.clock.now)}));
}

}  // namespace
