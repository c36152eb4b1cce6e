// The window says a barcode run its kind cannot carry, in the report-error
// box a bad value of a report takes, rather than show no symbol without a
// word; a run the kind carries shows its symbol and no box.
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
  ScriptedMessageBoxes boxes;
  RecordingBusyPointer busy;
  SystemClock clock;
  DocumentEngine engine(ctx, boxes, busy, clock);
  rpg_01 w(ctx, engine, boxes, busy);
  w.resize(1000, 700);
  struct Case {
    const char* word;
    std::string run;
    bool said;
  } cases[] = {
      {"B128B", "caf\xE9 x", true}, {"B128B", "tab\there", true}, {"B128B", "Plain 128", false},
      {"EAN13", "12345", true},     {"BAR", "AT@HOME", true},     {"B2OF5INT", "12345", true},
      {"B128C", "12a", true},       {"BEAN128", "--", true},      {"EAN8", "96385074", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " " + c.run);
    const std::string report = dir / "bar.kex";
    kextest::WriteFile(report, "PAPERSIZE=A4\r\nSPACING=1000\r\n[HEADER]\r\n[DATA]\r\n{1440;BARWIDTH=3;BARHEIGHT=600;" +
                                   std::string(c.word) + "}" + c.run + "{NOBAR}{\\N}\r\n");
    boxes.shown.clear();
    w.LoadReport(report);
    const std::string word = c.word == std::string("BAR") ? "B39" : c.word;
    const std::string named = EntryWithName(ctx.language(kTextBarcodeRefused), word + " \"" + c.run + "\"");
    bool said = false;
    for (const auto& b : boxes.shown) said = said || b.text.find(named) != std::string::npos;
    EXPECT_EQ(said, c.said);
    if (said) {
      // The interpreter's error box: its text, what each kind takes, and the question.
      const auto& b = boxes.shown.front();
      EXPECT_EQ(b.buttons, BoxButtons::YesNo);
      EXPECT_NE(b.text.find(ctx.language(kTextBarcodeTakes)), std::string::npos);
    }
    // No symbol where none can be right; the symbol where it is.
    EXPECT_EQ(DarkIn(w.p1->Image(), QRect(90, 0, 600, 120)) > 0, !c.said);
  }
}
