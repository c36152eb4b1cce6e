// The window says a barcode run its kind cannot carry, in the report-error
// box a bad value of a report takes, rather than show no symbol without a
// word; a run the kind carries shows its symbol and no box; a symbol with a
// wrong check digit is shown as written, and said.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "common/LanguageTable.h"
#include "interp/ReportErrors.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "viewer/DocumentEngine.h"
#include "viewer/PagePicture.h"
#include "viewer/ViewerContext.h"
#include "viewer/rpg_01.h"
#include "ViewerTestSupport.h"

using namespace kex;

namespace {

// Dark pixels in the band of the page picture where the symbol stands.
int DarkIn(const QImage& image, QRect band) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  int dark = 0;
  for (int y = band.top(); y <= band.bottom() && y < rgb.height(); ++y)
    for (int x = band.left(); x <= band.right() && x < rgb.width(); ++x)
      if (qRed(rgb.pixel(x, y)) + qGreen(rgb.pixel(x, y)) + qBlue(rgb.pixel(x, y)) < 384) ++dark;
  return dark;
}

}  // namespace

TEST(BarcodeSaidWindow, ARunItsKindCannotCarryIsSaidNotLeftBlank) {
  kextest::TempDir dir;
  ViewerContext ctx;
  kextest::PrepareContext(ctx, dir);
  ctx.files.settings.MaxYDefault = "500";
  kextest::WatchedBoxes boxes;
  RecordingBusyPointer busy;
  SystemClock clock;
  DocumentEngine engine(ctx, boxes, busy, clock);
  rpg_01 w(ctx, engine, boxes, busy);
  w.resize(1000, 700);
  enum Said { kNothing, kRefused, kCheckDigit };
  struct Case {
    const char* word;
    std::string run;
    Said said;
    char right = 0;
  } cases[] = {
      {"B128B", "caf\xE9 x", kRefused}, {"B128B", "tab\there", kRefused}, {"B128B", "Plain 128", kNothing},
      {"EAN13", "12345", kRefused},     {"BAR", "AT@HOME", kRefused},      {"B2OF5INT", "12345", kRefused},
      {"B128C", "12a", kRefused},       {"BEAN128", "--", kRefused},       {"EAN8", "96385074", kNothing},
      {"B39", "AB*CD", kRefused},       {"BAR", "A#B", kRefused},          {"EAN13", "4006381333932", kCheckDigit, '1'},
      {"EAN8", "96385070", kCheckDigit, '4'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " " + c.run);
    const std::string report = dir / "bar.kex";
    kextest::WriteFile(report, "PAPERSIZE=A4\r\nSPACING=1000\r\n[HEADER]\r\n[DATA]\r\n{1440;BARWIDTH=3;BARHEIGHT=600;" +
                                   std::string(c.word) + "}" + c.run + "{NOBAR}{\\N}\r\n");
    boxes.shown.clear();
    w.LoadReport(report);
    const std::string named = std::string(c.word == std::string("BAR") ? "B39" : c.word) + " \"" + c.run + "\"";
    const std::string said =
        c.said == kCheckDigit
            ? EntryWithName(ctx.language(kTextCheckDigitWrong), named) + "\r\r" +
                  EntryWithName(ctx.language(kTextCheckDigitRight), std::string(1, c.right))
            : EntryWithName(ctx.language(kTextBarcodeRefused), named) + "\r\r" + ctx.language(kTextBarcodeTakes);
    // Said in the interpreter's error box, with its question; nothing said
    // of a run that is right.
    if (c.said == kNothing) {
      EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
    } else {
      ASSERT_FALSE(boxes.shown.empty());
      EXPECT_EQ(boxes.shown.front().buttons, BoxButtons::YesNo);
      EXPECT_EQ(boxes.shown.front().text.substr(0, said.size()), said);
    }
    // No symbol where none can be right; the symbol, as written, where it is.
    EXPECT_EQ(DarkIn(w.p1->Image(), QRect(90, 0, 600, 120)) > 0, c.said != kRefused);
  }
}
