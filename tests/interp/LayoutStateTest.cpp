/*
 * Checks the starting values of LayoutState and the two resets applied to it. A helper first moves
 * layout, links and drawing surface away from those values; each reset test then runs one reset
 * and checks what went back and what stayed. The page reset keeps what one page hands on to the
 * next, while the load reset clears that too, apart from the viewer's own switch.
 */
#include "interp/LayoutState.h"

#include <gtest/gtest.h>

#include "interp/InterpFixture.h"

using namespace kex;
using kextest::InterpFixture;

namespace {

TEST(LayoutState, StartValues) {
  LayoutState s;
  EXPECT_EQ(s.ZoomFactor, 1);
  // A new line moves down by LineSpacing and then sets it back to DefaultSpacing, so the two start
  // alike.
  EXPECT_EQ(s.LineSpacing, 200);
  EXPECT_EQ(s.DefaultSpacing, 200);
  EXPECT_EQ(s.Alignment, 'L');
  EXPECT_EQ(s.TrimFlag, 'Y');
  EXPECT_EQ(s.Barcode.BarcodeMode, kBarcodeNone);
  EXPECT_EQ(s.Barcode.BarWidth, 1);
  EXPECT_EQ(s.Barcode.DefaultBarWidth, 1);
  EXPECT_EQ(s.Barcode.BarHeight, 0);
  EXPECT_EQ(s.Barcode.TextAngle, 0);
  EXPECT_EQ(s.LinkTips, "Y");
  EXPECT_EQ(s.PrintRegion, 1);
  EXPECT_EQ(s.ShowNonPrinting, 1);
  EXPECT_EQ(s.OpenDelimiter, '{');
  EXPECT_EQ(s.CloseDelimiter, '}');
  EXPECT_EQ(s.CommandCount, 0);
  EXPECT_FALSE(s.PassActive);
}

// Everything a report's commands can leave behind, on layout and surface.
void DirtyEverything(InterpFixture& f) {
  LayoutState& l = f.layout();
  l.Alignment = 'R';
  l.TrimFlag = 'N';
  l.FormatMask = "0.00";
  l.UpperFlag = "Y";
  l.LowerFlag = "N";
  l.FirstUpFlag = "N";
  l.Barcode.BarcodeMode = kBarcodeEan13;
  l.Barcode.TextAngle = 90;
  l.Barcode.BarHeight = 500;
  l.PrintRegion = 0;
  l.ShowNonPrinting = 0;
  // A link still waiting for its text: if a reset kept it, the next text drawn would be given a
  // link area.
  l.LinkPending = 1;
  l.LinkCounter = 5;
  l.LinkTarget = "t";
  l.CommandBlockText = "{X=1 ";
  l.FooterTop = 9000;
  l.CurrentY = 3000;
  f.ctx.Links.Place({5, 0, 0, 10, 10, "t", true});
  f.ctx.ShowInterpreterErrors = 'N';
  f.surface.Font = SurfaceFont{"Times", 14, true, true, true, true, 161};
  f.surface.ForeColor = 255;
  f.surface.DrawWidth = 3;
}

TEST(LayoutState, PageStartResetsTheTextAttributesAndAnOpenBlockAndCarriesTheRest) {
  InterpFixture f;
  DirtyEverything(f);
  ResetPageLayout(f.ctx);
  const LayoutState& l = f.layout();
  EXPECT_EQ(l.Alignment, 'L');
  EXPECT_EQ(l.TrimFlag, 'Y');
  EXPECT_EQ(l.FormatMask, "");
  EXPECT_EQ(l.UpperFlag, "");
  EXPECT_EQ(l.LowerFlag, "");
  EXPECT_EQ(l.FirstUpFlag, "");
  EXPECT_EQ(l.LinkCounter, 0);
  EXPECT_TRUE(f.ctx.Links.Areas.empty());
  EXPECT_FALSE(f.surface.Font.bold || f.surface.Font.italic || f.surface.Font.underline ||
               f.surface.Font.strikethrough);
  EXPECT_EQ(f.surface.ForeColor, 0);
  EXPECT_EQ(f.surface.DrawWidth, 1);
  // A block left open on the page before runs into nothing of this one.
  EXPECT_EQ(l.CommandBlockText, "");
  // Carried from the page drawn before.
  EXPECT_EQ(f.surface.Font.name, "Times");
  EXPECT_EQ(f.surface.Font.size, 14);
  EXPECT_EQ(f.surface.Font.charset, 161);
  EXPECT_EQ(l.Barcode.BarcodeMode, kBarcodeEan13);
  EXPECT_EQ(l.Barcode.TextAngle, 90);
  EXPECT_EQ(l.PrintRegion, 0);
  // A link that met no text still waits for the first run of this page, although the counter has
  // gone back to 0.
  EXPECT_EQ(l.LinkPending, 1);
  EXPECT_EQ(f.ctx.ShowInterpreterErrors, 'N');
}

TEST(LayoutState, ALoadedReportStartsFromNothingTheLastOneLeft) {
  InterpFixture f;
  DirtyEverything(f);
  ResetLayoutForLoad(f.ctx);
  const LayoutState& l = f.layout();
  EXPECT_EQ(l.Alignment, 'L');
  EXPECT_EQ(l.TrimFlag, 'Y');
  EXPECT_EQ(f.surface.Font.name, "arial");
  EXPECT_EQ(f.surface.Font.size, 8);
  EXPECT_EQ(f.ctx.ShowInterpreterErrors, 'Y');
  EXPECT_EQ(l.Barcode.BarcodeMode, kBarcodeNone);
  EXPECT_EQ(l.Barcode.TextAngle, 0);
  EXPECT_EQ(l.Barcode.BarHeight, 0);
  EXPECT_EQ(l.PrintRegion, 1);
  EXPECT_EQ(l.LinkPending, 0);
  EXPECT_EQ(l.LinkCounter, 0);
  EXPECT_EQ(l.CommandBlockText, "");
  EXPECT_EQ(l.FooterTop, 0);
  EXPECT_TRUE(f.ctx.Links.Areas.empty());
  // The viewer's show-non-printing switch is the user's, not the report's.
  EXPECT_EQ(l.ShowNonPrinting, 0);

  // The first page of the next report: its text is text, drawn, and not
  // linked to the old target.
  ResetPageLayout(f.ctx);
  // Set by hand, so that the line is drawn at the top whatever the resets leave in CurrentY.
  f.layout().CurrentY = 0;
  f.Draw("plain");
  // One draw tests several fields together: a block still open would swallow "plain", PrintRegion
  // still 0 would hide it because ShowNonPrinting is 0, and a barcode mode still set would send it
  // to the barcodes.
  EXPECT_EQ(f.surface.PrintedTexts(), std::vector<std::string>{"plain"});
  EXPECT_TRUE(f.barcodes.calls.empty());
  EXPECT_TRUE(f.ctx.Links.Areas.empty());
}

}  // namespace
