#include "interp/PictureCommand.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "interp/DrawCommand.h"
#include "interp/InterpFixture.h"
#include "support/TestSupport.h"

using namespace kex;
using kextest::InterpFixture;
using kextest::TempDir;
using kextest::WriteFile;

namespace {

// The picture folder of the report (as its pack was unpacked), report
// folder, folder of the file shown and work folder, each maybe holding
// pictures; the surface knows every picture file written here as
// 1000 x 500 twips.
struct PictureFixture : InterpFixture {
  TempDir dir;
  std::string reportFolder = dir / "reports";

  PictureFixture() {
    for (const char* folder : {"reports", "reports/img", "shown", "deep", "deep/work", "unpacked"})
      ::mkdir((dir / folder).c_str(), 0700);
    host.origin.PictureFolder = dir / "unpacked/";
    host.origin.ReportAddress = reportFolder + "/r.kex";
    host.origin.CurrentReportFile = dir / "shown/91234.kex";
    host.origin.WorkFolder = dir / "deep/work";
  }
  std::string Picture(const std::string& path) {
    WriteFile(path, "picture");
    surface.pictures[path] = {1000, 500};
    return path;
  }
  std::vector<SurfaceCall> Painted() const { return surface.CallsOf(SurfaceCallKind::PaintPicture); }
};

}  // namespace

TEST(PictureCommand, FoundWithTheReportElseBesideItElseBesideTheFileShownElseInTheWorkFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // relative to dir
    std::string command;
    std::string drawn;  // relative to dir; "" = nothing drawn
  };
  const Case cases[] = {
      {"among what came with the report", {"unpacked/logo.bmp", "reports/logo.bmp"}, "PIC=logo.bmp",
       "unpacked/logo.bmp"},
      {"beside the report address", {"reports/logo.bmp", "shown/logo.bmp"}, "PIC=logo.bmp", "reports/logo.bmp"},
      {"beside the file shown", {"shown/logo.bmp", "deep/work/logo.bmp"}, "PIC=logo.bmp", "shown/logo.bmp"},
      {"in the work folder", {"deep/work/logo.bmp"}, "PIC=logo.bmp", "deep/work/logo.bmp"},
      {"any letter case", {"reports/Logo.BMP"}, "PIC=logo.bmp", "reports/Logo.BMP"},
      {"Windows separators", {"reports/img/logo.bmp"}, "PIC=img\\logo.bmp", "reports/img/logo.bmp"},
      {"missing", {}, "PIC=logo.bmp", ""},
      {"no climbing out of the work folder", {"deep/logo.bmp"}, "PIC=../logo.bmp", ""},
      {"value ends at a second =", {"reports/a"}, "PIC=a=b.bmp", "reports/a"},
  };
  for (const Case& c : cases) {
    PictureFixture f;
    for (const std::string& file : c.files) f.Picture(f.dir / file);
    f.surface.CurrentX = 300;
    f.surface.CurrentY = 450;
    ApplyDrawCommand(f.ctx, c.command);
    const auto painted = f.Painted();
    if (c.drawn.empty()) {
      EXPECT_TRUE(painted.empty()) << c.name;
    } else {
      ASSERT_EQ(painted.size(), 1u) << c.name;
      EXPECT_EQ(painted[0].text, f.dir / c.drawn) << c.name;
      // At the pen, natural size.
      EXPECT_EQ(painted[0].x1, 300) << c.name;
      EXPECT_EQ(painted[0].y1, 450) << c.name;
      EXPECT_EQ(painted[0].x2, 1000) << c.name;
      EXPECT_EQ(painted[0].y2, 500) << c.name;
    }
    EXPECT_TRUE(f.boxes.shown.empty()) << c.name;
  }
}

TEST(PictureCommand, PositionAndSize) {
  struct Case {
    std::string command;
    std::string piczmz;
    double x, y, w, h;  // surface units at zoom 1.5
  };
  const Case cases[] = {
      {"PIC=logo.bmp,100,200", "", 150, 300, 1500, 750},
      {"PIC=logo.bmp,100,100,2000", "", 150, 150, 3000, 1500},
      {"PIC=logo.bmp,100,100,,1000", "", 150, 150, 3000, 1500},
      {"PIC=logo.bmp,100,100,400,300", "", 150, 150, 600, 450},
      // 0 and empty are the pen's, unless PICZMZ makes an x of 0 the left edge.
      {"PIC=logo.bmp,0,0", "", 300, 450, 1500, 750},
      {"PIC=logo.bmp,0,0", "Y", 0, 450, 1500, 750},
      {"PIC=logo.bmp,0,0", "y", 300, 450, 1500, 750},
      {"PIC=logo.bmp,$COLX,100", "", 750, 150, 1500, 750},
  };
  for (const Case& c : cases) {
    PictureFixture f;
    const std::string logo = f.Picture(f.reportFolder + "/logo.bmp");
    f.ctx.Variables.Slots[1] = {"$COLX", "500"};
    f.layout().ZoomFactor = 1.5;
    f.ctx.PICZMZ = c.piczmz;
    f.surface.CurrentX = 300;
    f.surface.CurrentY = 450;
    ApplyDrawCommand(f.ctx, c.command);
    const auto painted = f.Painted();
    ASSERT_EQ(painted.size(), 1u) << c.command;
    EXPECT_EQ(painted[0].text, logo);
    EXPECT_DOUBLE_EQ(painted[0].x1, c.x) << c.command;
    EXPECT_DOUBLE_EQ(painted[0].y1, c.y) << c.command;
    EXPECT_DOUBLE_EQ(painted[0].x2, c.w) << c.command;
    EXPECT_DOUBLE_EQ(painted[0].y2, c.h) << c.command;
    // The pen stays where it was.
    EXPECT_EQ(f.surface.CurrentX, 300);
    EXPECT_EQ(f.surface.CurrentY, 450);
  }
}

TEST(PictureCommand, WebPicturesComeFromTheCacheAlsoWhereNothingIsDrawn) {
  PictureFixture f;
  const std::string copy = f.Picture(f.dir / "cache-copy.gif");
  f.host.cacheCopies["http://pics.example.com/p/logo.gif"] = copy;
  f.host.cacheCopies["http://www.example.com/logo.gif"] = copy;
  ApplyDrawCommand(f.ctx, "PIC=http://pics.example.com/p/logo.gif,100,100");
  // A name shaped as a host's but without a scheme is a file here: never fetched.
  ApplyDrawCommand(f.ctx, "PIC=www.example.com/logo.gif,100,100");
  f.layout().PrintRegion = 0;
  f.layout().ShowNonPrinting = 0;
  ApplyDrawCommand(f.ctx, "PIC=http://pics.example.com/p/logo.gif,100,100");
  EXPECT_EQ(f.host.fetched, (std::vector<std::string>{"http://pics.example.com/p/logo.gif",
                                                       "http://pics.example.com/p/logo.gif"}));
  ASSERT_EQ(f.Painted().size(), 1u);
  EXPECT_EQ(f.Painted()[0].text, copy);

  // A relative name in a report from the web is never fetched.
  PictureFixture g;
  g.host.origin.ReportAddress = "http://pics.example.com/p/r.kex";
  ApplyDrawCommand(g.ctx, "PIC=logo.gif,100,100");
  EXPECT_TRUE(g.host.fetched.empty());
  EXPECT_TRUE(g.Painted().empty());
}

TEST(PictureCommand, ALinkTurnsThePictureIntoALinkArea) {
  PictureFixture f;
  f.Picture(f.reportFolder + "/pic.gif");
  f.layout().ZoomFactor = 1.5;
  f.layout().LinkCounter = 2;
  ApplyDrawCommand(f.ctx, "PIC=pic.gif,100,100,500,500,KEXCMDNEXTPAGE");
  ASSERT_EQ(f.ctx.Links.Areas.size(), 1u);
  const LinkArea& a = f.ctx.Links.Areas[0];
  EXPECT_EQ(a.Index, 3);
  EXPECT_EQ(a.Left, 150);
  EXPECT_EQ(a.Top, 150);
  EXPECT_EQ(a.Width, 750);
  EXPECT_EQ(a.Height, 750);
  EXPECT_EQ(a.Target, "KEXCMDNEXTPAGE");
  EXPECT_TRUE(a.Tooltip);
  EXPECT_EQ(f.layout().LinkPending, 0);
  ASSERT_EQ(f.host.frozenCopies.size(), 1u);

  // A missing picture still carries its link, over the size it was given.
  ApplyDrawCommand(f.ctx, "PIC=gone.gif,100,900,200,100,KEXCMDFIRSTPAGE");
  ASSERT_EQ(f.ctx.Links.Areas.size(), 2u);
  EXPECT_EQ(f.ctx.Links.Areas[1].Width, 300);
}

TEST(PictureCommand, LinksOfUndrawnPicturesAndPendingLinks) {
  // A picture not drawn places no area, and leaves no pending link that
  // would make the next text a link to another target.
  {
    PictureFixture f;
    f.Picture(f.reportFolder + "/pic.gif");
    f.layout().PrintRegion = 0;
    f.layout().ShowNonPrinting = 0;
    f.Draw("{PIC=pic.gif,100,100,500,500,KEXCMDNEXTPAGE}");
    f.layout().PrintRegion = 1;
    f.Draw("text");
    EXPECT_TRUE(f.ctx.Links.Areas.empty());
    EXPECT_TRUE(f.Painted().empty());
  }
  // A picture without a link leaves a pending LINK to the next text run.
  {
    PictureFixture f;
    f.Picture(f.reportFolder + "/pic.gif");
    f.Draw("{LINK=target;PIC=pic.gif,100,100}text");
    ASSERT_EQ(f.ctx.Links.Areas.size(), 1u);
    EXPECT_EQ(f.ctx.Links.Areas[0].Target, "target");
    EXPECT_EQ(f.ctx.Links.Areas[0].Width, 320);
  }
}

TEST(PictureCommand, SoundsChangeNothing) {
  PictureFixture f;
  f.Picture(f.reportFolder + "/a.wav");
  f.Draw("{SND=a.wav}{SND=}");
  EXPECT_TRUE(f.surface.calls.empty());
  EXPECT_TRUE(f.boxes.shown.empty());
}
