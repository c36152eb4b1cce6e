// Marks saved as the viewer saves them at exit: the annotated copy packed
// back over the report at its address, which is then opened again.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "annot/AnnotFixture.h"
#include "annot/SavedCopyCheck.h"
#include "common/Numbers.h"
#include "document/PackFile.h"
#include "output/PackReport.h"

using namespace kex;
using kextest::AnnotFixture;
using kextest::ReadFile;
using kextest::WriteFile;

namespace {

// A report whose text goes through a conversion table, whose lines change
// the spacing, with a picture beside it.
struct MarkedReport {
  AnnotFixture f;
  std::string docs = f.dir / "docs";
  std::string real = docs + "/real/r.kex";
  std::string link = docs + "/link.kex";
  kextest::FixturePacker packer{f};

  explicit MarkedReport(size_t pictureBytes = 64) {
    ::mkdir(docs.c_str(), 0755);
    ::mkdir((docs + "/real").c_str(), 0755);
    WriteFile(f.dir / "data/accents.cnv", "233=84\r\n130=233\r\n");
    std::string picture(pictureBytes, '\0');
    std::mt19937 random(7);
    for (char& c : picture) c = static_cast<char>(random());
    WriteFile(docs + "/real/logo.png", picture);
    std::string text =
        "CONVERSION=accents\r\nREPORT_TITLE=Marks\r\nPAGELENGTH=3400\r\nPAGEWIDTH=12000\r\nMAXY=2400\r\n"
        "SPACING=240\r\n[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n{PIC=logo.png,100,100,500,500}\r\n";
    for (int i = 1; i <= 25; ++i) {
      if (i == 12) text += "{SPACING=300}";
      text += "Caf\x82 " + std::to_string(i) + "{\\N}\r\n";
    }
    WriteFile(real, text + "{SPACING=480}End");
    ::chmod(real.c_str(), 0640);
    if (::geteuid() == 0) {
      EXPECT_EQ(::chown(real.c_str(), 1234, 5678), 0);
    }
    EXPECT_EQ(::symlink("real/r.kex", link.c_str()), 0);
  }

  void Mark() {
    AnnotationTable& t = f.canvas.Table;
    for (int32_t page = 1; page <= f.session.PageCount(); ++page) {
      t.Slot(t.NewSlot()) =
          kextest::ReadMarker(page, 0, 120 + 240 * page, 2000, RGB(255, 0, 0), f.canvas.CheckPictureFile);
      t.Slot(t.NewSlot()) = kextest::ReadCheck(page, 0, 0, f.Picture(page % 5 + 1));
    }
    // Its lines empty ones too, the first of them.
    t.Slot(t.NewSlot()) = kextest::ReadYellowNote(2, 300, 0, "\r\nfirst\r\n\r\nsecond");
    // After the marker and the check of its page.
    t.Slot(t.NewSlot()) = kextest::ReadTextNote(1, 4000, 700, "call back", 3);
    t.AnnotationsChanged = 1;
  }

  bool Save() {
    f.canvas.Table.AnnotationsChanged = 1;
    return f.canvas.WriteAnnotatedReport(f.loader.CurrentReportFile, link, "", true, &packer);
  }

  // Every page as drawn, marks included.
  std::string Drawing() {
    std::ostringstream out;
    for (int32_t page = 1; page <= f.session.PageCount(); ++page) {
      f.surface.Clear();
      f.ShowPage(page);
      for (const SurfaceCall& c : f.surface.calls)
        // A picture is unpacked under another name at every opening: its bytes count.
        out << SurfaceCallKindName(c.kind) << " "
            << (c.kind == SurfaceCallKind::PaintPicture ? std::to_string(std::hash<std::string>{}(ReadFile(c.text)))
                                                        : c.text)
            << " " << c.x1 << "," << c.y1 << "," << c.x2 << ","
            << c.y2 << " " << c.EffectiveColor() << "\n";
      for (const NoteLayout& n : f.view.layout.Notes)
        out << "note " << n.ControlIndex << " " << n.Text << " " << n.Left << "," << n.Top << "\n";
    }
    return out.str();
  }
};

constexpr auto Sorted = kextest::SortedMarks;

// Whether process `pid` holds a file of `folder` open for writing.
bool WritesInto(pid_t pid, const std::string& folder) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  bool writing = false;
  if (DIR* d = ::opendir(fds.c_str())) {
    while (dirent* e = ::readdir(d)) {
      char target[4096];
      const ssize_t n = ::readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
      if (n <= 0 || std::string(target, static_cast<size_t>(n)).rfind(folder + "/", 0) != 0) continue;
      std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + e->d_name);
      std::string key;
      unsigned flags = 0;
      while (info >> key)
        if (key == "flags:" && info >> std::oct >> flags) break;
      writing = writing || (flags & 3) != 0;
    }
    ::closedir(d);
  }
  return writing;
}

}  // namespace

TEST(SaveRoundTrip, TenSavesAndReopeningsChangeNothingTheUserSees) {
  MarkedReport r;
  ASSERT_EQ(r.f.LoadFile(r.link), ActivationOutcome::Loaded);
  ASSERT_EQ(r.f.session.PageCount(), 3);
  r.Mark();
  const auto marks = Sorted(r.f.Used());
  const std::string drawn = r.Drawing();
  ASSERT_NE(drawn.find("Caf\xe9 1"), std::string::npos);
  const struct stat before = kextest::Lstat(r.real);
  for (int round = 1; round <= 10; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(r.Save()) << r.packer.error;
    EXPECT_EQ(r.f.canvas.Table.AnnotationsChanged, 0);
    EXPECT_EQ(IsPackFile(r.real), kIsPackFile);
    ASSERT_EQ(r.f.LoadFile(r.link), ActivationOutcome::Loaded);
    EXPECT_EQ(Sorted(r.f.Used()), marks);
    EXPECT_EQ(r.Drawing(), drawn);
    // The link stays a link to the same file, which keeps mode, owner and group.
    EXPECT_TRUE(S_ISLNK(kextest::Lstat(r.link).st_mode));
    const struct stat after = kextest::Lstat(r.real);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(kextest::FolderNames(r.docs), (std::set<std::string>{"link.kex", "real"}));
    EXPECT_EQ(kextest::FolderNames(r.docs + "/real"), (std::set<std::string>{"logo.png", "r.kex"}));
  }
  EXPECT_TRUE(r.f.boxes.shown.empty());
}

TEST(SaveRoundTrip, AReadOnlyReportIsNotReplacedAndKeepsItsMarks) {
  MarkedReport r;
  ASSERT_EQ(r.f.LoadFile(r.link), ActivationOutcome::Loaded);
  r.Mark();
  ::chmod(r.real.c_str(), 0444);
  const std::string text = ReadFile(r.real);
  EXPECT_FALSE(r.Save());
  EXPECT_NE(r.packer.error.find("read-only"), std::string::npos) << r.packer.error;
  EXPECT_EQ(r.f.canvas.Table.AnnotationsChanged, 1);  // still to be saved, under another name
  EXPECT_EQ(ReadFile(r.real), text);
  EXPECT_EQ(kextest::Lstat(r.real).st_mode & 07777, 0444u);
  EXPECT_EQ(kextest::FolderNames(r.docs + "/real"), (std::set<std::string>{"logo.png", "r.kex"}));
}

TEST(SaveRoundTrip, ASaveKilledWhileWritingLeavesTheReportAndNothingElse) {
  // A picture large enough that writing the pack takes a while.
  MarkedReport r(4 << 20);
  ASSERT_EQ(r.f.LoadFile(r.link), ActivationOutcome::Loaded);
  r.Mark();
  ASSERT_TRUE(r.Save()) << r.packer.error;
  const std::string folder = r.docs + "/real";
  std::mt19937 random(11);
  int kills = 0;
  for (int attempt = 0; attempt < 40 && kills < 8; ++attempt) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) r.Save();
    }
    // Stop the saving process now and then; kill it when it is writing.
    bool killed = false;
    for (int look = 0; look < 400 && !killed; ++look) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
      ::kill(child, SIGSTOP);
      int status = 0;
      ::waitpid(child, &status, WUNTRACED);
      if (WritesInto(child, folder)) {
        ::kill(child, SIGKILL);
        killed = true;
      } else {
        ::kill(child, SIGCONT);
      }
    }
    if (!killed) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    kills += killed;
    EXPECT_EQ(kextest::FolderNames(folder), (std::set<std::string>{"logo.png", "r.kex"}));
    EXPECT_EQ(IsPackFile(r.real), kIsPackFile);
    // The next save starts from the report as the last one left it, which
    // it may replace: another viewer's save is never written over.
    ASSERT_EQ(r.f.LoadFile(r.link), ActivationOutcome::Loaded);
  }
  EXPECT_GE(kills, 8);
  const auto marks = Sorted(r.f.Used());
  ASSERT_EQ(r.f.LoadFile(r.link), ActivationOutcome::Loaded);
  EXPECT_EQ(Sorted(r.f.Used()), marks);
}

// Load, write the copy with its marks over the report, load it and write it
// again: the second copy is the first, byte for byte, and holds the marks
// the report held, for reports whose text the marks could be read from in
// more ways than one.
TEST(SaveRoundTrip, TheSecondSaveWritesTheFirstCopyAgain) {
  std::string twoSections = "PAGELENGTH=3000\r\nPAGEWIDTH=9000\r\nMAXY=2000\r\nSPACING=240\r\n"
                            "[HEADER]\r\nHead{\\N}\r\n[FOOTER]\r\nFoot{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 11; ++i) twoSections += "Row " + std::to_string(i) + "{\\N}\r\n";
  // The last line of a page leaves a block open; the next header's footer
  // holds a check mark.
  twoSections += "Row 12{B\r\n[HEADER]\r\nSecond head{\\N}\r\n[FOOTER]\r\n{Check=300,100,1}Second foot{\\N}\r\n"
                 "[DATA]\r\n{Check=500,900,3}More 1{\\N}\r\nMore 2{\\N}\r\n";
  std::string exactPage = "PAGELENGTH=3000\r\nPAGEWIDTH=9000\r\nMAXY=1000\r\nSPACING=240\r\n"
                          "[HEADER]\r\n[FOOTER]\r\n{Check=300,100,1}Foot{\\N}\r\n[DATA]\r\n";
  // A section that ends as its page is full: the next page holds nothing
  // but the header marker that ends it.
  for (int i = 1; i <= 4; ++i) exactPage += "Row " + std::to_string(i) + "{\\N}\r\n";
  exactPage += "[HEADER]\r\n[DATA]\r\nLast{\\N}\r\n";
  const struct {
    const char* name;
    std::string report, included;
    size_t marks;
  } cases[] = {
      {"a check split over two lines", "SPACING=240\r\n[HEADER]\r\nh{\\N}\r\n[DATA]\r\nrow{\\N}\r\n{CHECK=100,\r\n200,1}\r\n",
       "", 1},
      {"a check split over two lines with a block after it",
       "[HEADER]\r\n[DATA]\r\nrow{\\N}\r\n{CHECK=100,\r\nx{B}y{\\N}\r\nlast{\\N}\r\n", "", 1},
      {"a check taken into a block left open", "[HEADER]\r\n[DATA]\r\nrow {B;\r\n{Check=1,2,3}z{\\N}\r\nlast{\\N}\r\n",
       "", 0},
      {"an include of itself", "[HEADER]\r\n[DATA]\r\nL1{\\N}\r\n{Check=1,2,3}\r\n{COPY=r.kex}\r\n", "", 2},
      {"an include loop", "[HEADER]\r\n[DATA]\r\nA1{\\N}\r\n{COPY=b.kex}\r\n", "B1{\\N}\r\n{Check=1,2,3}\r\n{COPY=r.kex}\r\n",
       1},
      {"a check in a second footer after a page that leaves a block open", twoSections, "", 2},
      {"a page of nothing but the marker that ends it", exactPage, "", 3},
      {"a check after a bracketed line that closes a block the header left open",
       "[HEADER]\r\nHead{\r\n[]\r\n{Check=1,2,3}S{\\N}\r\n[DATA]\r\nrow{\\N}\r\n", "", 1},
      {"a split check among other commands of its block",
       "MAXY=1000\r\n[HEADER]\r\n[DATA]\r\nL1{\\N}\r\n{\\N;Check=1,\r\nx{;\\N;\\N}L2{\\N}\r\nL3{\\N}\r\nL4{\\N}\r\n"
       "{Check=4,5,3}L5{\\N}\r\nL6{\\N}\r\n",
       "", 2},
      {"a mark, an include line and a marker where empty blocks go",
       "[HEADER]\r\n[DATA]\r\n{Check=1,2,3}[HEADER]\r\n{}:Section\r\n{}{COPY=b.kex}\r\n[{}DATA]\r\nlast{\\N}\r\n", "", 1},
      // The block closed before the marks must not let the page's lines,
      // which it took in, be read as marks of their own.
      {"a mark's word in a block a footer leaves open over the page",
       "[FOOTER]\r\n{Check}{\r\n[DATA]\r\n{TNote=\r\n[HEADER]\r\n", "", 1},
      {"a mark's word in a block a footer leaves open over the last page",
       "[FOOTER]\r\n{Check}{\r\n[HEADER]\r\n[DATA]\r\n{CHECK", "", 1},
      // The next page opens with its footer's block, not the one left open.
      {"a mark's word in a block left open on a page's last line",
       "MAXY=2\r\n[FOOTER]\r\n{\r\n[HEADER]\r\n[DATA]\r\n{}{YNote=\r\n{YNote=", "", 0},
      // A page of nothing but the marker that ends it is laid out with the
      // header that marker begins; marks written before it are read with the
      // header in force before it.
      {"a page of nothing but its marker after a header leaving a block open",
       "[DATA]\r5\n[HEADER]\n{\n[DATA]\r[HEADER]\r{YNote=}", "", 1},
      {"a page of nothing but its marker before a header leaving a block open",
       "MAXY=2\n[DATA]\r{\\N}\n[HEADER]\n{TNote=}{", "", 1},
      {"a marker on a page of nothing but its marker after a header with its own spacing",
       "[DATA]\r5\n[HEADER]\n{SPACING=400}\n[DATA]\r[HEADER]\r{Marker=0,500,100,2}", "", 1},
      // A footer is read after every header of the pages it ends: one
      // header's open block takes its mark in, another's leaves it a mark.
      {"a footer's mark under a later header after one leaving a block open",
       "[HEADER]\r{\r[FOOTER]\n{Check}\n[HEADER]\n[DATA]", "", 1},
      {"a footer's mark and text read after headers leaving a block open and none",
       "[HEADER]\r\nHead{\r\n[FOOTER]\r\nx{Check=300,100,1}Foot{\\N}\r\n[DATA]\r\nRow{\\N}\r\n"
       "[HEADER]\r\nSecond{\\N}\r\n[DATA]\r\nMore{\\N}\r\n",
       "", 1},
      {"a footer's mark read after a header leaving no block open, then after one that does",
       "[HEADER]\r\nHead{\\N}\r\n[FOOTER]\r\n{Check=300,100,1}Foot{\\N}\r\n[DATA]\r\nRow{\\N}\r\n"
       "[HEADER]\r\nSecond{\r\n[DATA]\r\nMore{\\N}\r\n",
       "", 1},
      // A block a header leaves open runs its commands where a page's last
      // line closes it, after that line's text: the marks must not close it
      // before that line.
      {"a check in a header leaving a block open that a page's only line closes",
       "MAXY=9\n[HEADER]\r{Check}{\\N\n[DATA]\rN}\nM", "", 2},
      {"a note and a marker in a header leaving a spacing block open that each page's line closes",
       "MAXY=9\n[HEADER]\r{TNote=}{Marker=0,500,100,2}{SPACING=400;\\N\n[DATA]\rN}x\nM}", "", 4},
      // A footer standing before its pages' header is still read after it:
      // the mark's block that header leaves open takes the footer's commands.
      {"a check word in a header's open block taking in a footer that stands before it",
       "MAXY=20\r[FOOTER]\r{\\N}\n[HEADER]\r{CHECK\n[DATA]\r\\\r}", "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnnotFixture f;
    WriteFile(f.dir / "b.kex", c.included);
    ASSERT_EQ(f.Load(c.report), ActivationOutcome::Loaded);
    const auto marks = Sorted(f.Used());
    EXPECT_EQ(marks.size(), c.marks);
    std::string copies[2];
    for (std::string& copy : copies) {
      const AnnotatedCopyResult written = WriteAnnotatedCopy(f.session, f.loader.CurrentReportFile, f.canvas.Table);
      ASSERT_TRUE(written.ok) << written.error;
      copy = ReadFile(written.path);
      WriteFile(f.dir / "r.kex", copy);
      ASSERT_EQ(f.LoadFile(f.dir / "r.kex"), ActivationOutcome::Loaded);
      EXPECT_EQ(Sorted(f.Used()), marks);
    }
    EXPECT_EQ(copies[1], copies[0]);
  }
}

// A report in an include loop saved as the window saves it at exit, packed
// over itself, twice: its include of itself, which took its lines in once,
// takes in neither the pack nor itself again.
TEST(SaveRoundTrip, AReportInAnIncludeLoopShowsItsTextAfterTwoSaves) {
  AnnotFixture f;
  kextest::FixturePacker packer{f};
  WriteFile(f.dir / "b.kex", "B1{\\N}\r\n{COPY=a.kex}\r\n");
  const std::string a = f.dir / "a.kex";
  WriteFile(a, "[HEADER]\r\n[DATA]\r\nA1{\\N}\r\n{COPY=b.kex}\r\n");
  ASSERT_EQ(f.LoadFile(a), ActivationOutcome::Loaded);
  AnnotationTable& t = f.canvas.Table;
  t.Slot(t.NewSlot()) = kextest::ReadCheck(1, 500, 900, f.Picture(3));
  const auto marks = Sorted(f.Used());
  const std::vector<std::string> shown = f.surface.PrintedTexts();
  for (int save = 1; save <= 2; ++save) {
    SCOPED_TRACE(save);
    t.AnnotationsChanged = 1;
    ASSERT_TRUE(f.canvas.WriteAnnotatedReport(f.loader.CurrentReportFile, a, "", true, &packer)) << packer.error;
    ASSERT_EQ(IsPackFile(a), kIsPackFile);
    f.surface.Clear();
    ASSERT_EQ(f.LoadFile(a), ActivationOutcome::Loaded);
    EXPECT_EQ(f.surface.PrintedTexts(), shown);
    EXPECT_EQ(Sorted(f.Used()), marks);
  }
}

// Each report saved as the window saves at exit, packed over itself, and
// opened again, twice: the save is not refused, the report shows the same
// pages, lines and marks, the second copy is the first, and the lines the
// marks did not stand in stay as they were.
TEST(SaveRoundTrip, SavesThatChangedWhatTheReportShows) {
  std::string innerFooter = "SPACING=360\r\nMAXY=2000\r\n[HEADER]\r\nH1{\\N}\r\nH2{\\N}\r\nH3{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 3; ++i) innerFooter += "Row " + std::to_string(i) + "{\\N}\r\n";
  innerFooter += "{Check=5856,7029,5}\r\n[FOOTER]\r\nF1{\\N}\r\nF2{\\N}\r\n[DATA]\r\nRow 4{\\N}\r\n";
  std::string tallFooter = "MAXY=1000\r\nSPACING=240\r\n[HEADER]\r\nHead{\\N}\r\n[DATA]\r\nRow 1{\\N}\r\n[FOOTER]\r\n";
  for (int i = 1; i <= 8; ++i) tallFooter += "Foot " + std::to_string(i) + "{\\N}\r\n";
  tallFooter += "{Check=300,100,3}\r\n";
  for (int i = 9; i <= 14; ++i) tallFooter += "Foot " + std::to_string(i) + "{\\N}\r\n";
  tallFooter += "[DATA]\r\nRow 2{\\N}\r\n";
  std::string dataThenFooter = "MAXY=1000\r\nSPACING=240\r\n[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 5; ++i) dataThenFooter += "Row " + std::to_string(i) + "{\\N}\r\n";
  dataThenFooter += "{Marker=100,200,1000,2}\r\n[DATA]\r\n[FOOTER]\r\nFoot{\\N}\r\n[DATA]\r\n";
  for (int i = 6; i <= 12; ++i) dataThenFooter += "Row " + std::to_string(i) + "{\\N}\r\n";
  dataThenFooter += "{Marker=100,300,1000,3}Row 13{\\N}\r\n";
  // The footer block is read again after the header of every page, the
  // last page holding nothing but the header block that ends the report.
  std::string dataFooter = "MAXY=3693\r\nSPACING=300\r\n[HEADER]\r\nHead 1{\\N}\r\nHead 2{\\N}\r\n[DATA]\r\n[FOOTER]\r\n"
                           "{Check=6682,1789,1}\r\nFoot 1{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 20; ++i) dataFooter += "Row " + std::to_string(i) + "{\\N}\r\n";
  dataFooter += "[HEADER]\r\n";
  // The last page holds nothing but the header block that ends the report.
  std::string lastHeader = "MAXY=1000\r\nSPACING=240\r\n[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 12; ++i) lastHeader += "Row " + std::to_string(i) + "{\\N}\r\n";
  lastHeader += "[HEADER]\r\nSecond head{\\N}\r\n{Check=300,100,3}\r\n";
  // The [FOOTER] line (in any letter case) that ends a page under a footer
  // taller than the page: the next page begins inside that footer's block.
  std::string footerEndsPage = "MAXY=1000\r\nSPACING=240\r\n[HEADER]\r\nHead{\\N}\r\n[FOOTER]\r\n";
  for (int i = 1; i <= 3; ++i) footerEndsPage += "Foot " + std::to_string(i) + "{\\N}\r\n";
  footerEndsPage += "[DATA]\r\nRow 1{\\N}\r\nRow 2{\\N}\r\n{Check=100,200,1}\r\n[Footer]\r\nF1{\\N}\r\n[DATA]\r\n"
                    "{Check=300,400,2}Row 3{\\N}\r\n";
  // The first header leaves a block open over every page but the last,
  // which holds nothing but the last header.
  std::string lastHeaderAfterOpen = "MAXY=1000\r\nSPACING=240\r\n[HEADER]\r\nHead{S=9;\r\n[DATA]\r\n";
  for (int i = 1; i <= 12; ++i) lastHeaderAfterOpen += "Row " + std::to_string(i) + "{\\N}\r\n";
  lastHeaderAfterOpen += "[HEADER]\r\nLast head{\\N}\r\n{Check=300,100,3}\r\n";
  std::string pageOfFooterLine = "MAXY=1500\r\nSPACING=240\r\n[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 6; ++i) pageOfFooterLine += "Row " + std::to_string(i) + "{\\N}\r\n";
  pageOfFooterLine += "[FOOTER]\r\n";
  for (int i = 1; i <= 5; ++i) pageOfFooterLine += "Foot " + std::to_string(i) + "{\\N}\r\n";
  pageOfFooterLine += "[DATA]\r\nRow 7{\\N}\r\nRow 8{\\N}\r\n";
  std::string eofInHeader = "MAXY=2000\r\nSPACING=300\r\n[HEADER]\r\nEND_OF_FILE\r\n[DATA]\r\n";
  for (int i = 1; i <= 8; ++i) eofInHeader += "Row " + std::to_string(i) + "{\\N}\r\n";
  eofInHeader += "{Check=5752,2761,1}Row 9{\\N}\r\n";
  // The footer is read inside the first header's open block on the pages
  // of that header, and outside any block on the inner header's pages.
  auto footerUnderTwoHeaders = [](std::string footerLine) {
    std::string r = "MAXY=1000\r\nSPACING=240\r\n[HEADER]\r\nHead{SPACING=300;\r\n[FOOTER]\r\n" + footerLine +
                    "\r\nFoot{\\N}\r\n[DATA]\r\n";
    for (int i = 1; i <= 4; ++i) r += "Row " + std::to_string(i) + "{\\N}\r\n";
    r += "[HEADER]\r\nInner head{\\N}\r\n[DATA]\r\n";
    for (int i = 5; i <= 8; ++i) r += "Row " + std::to_string(i) + "{\\N}\r\n";
    return r;
  };
  std::string splitFooterMarker =
      "MAXY=1000\r\nSPACING=200\r\n[HEADER]\r\nHead{B=Y;\r\n[FOOTER]\r\n{B=Y;Marker=7661,0,\r\n871,5}\r\nFoot{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 12; ++i) splitFooterMarker += "Row " + std::to_string(i) + "{\\N}\r\n";
  const struct {
    const char* name;
    std::string report;
    bool addCheck;  // the user adds a check mark on page 1 before the first save
    std::vector<std::string> kept;  // lines every copy holds as they were
  } cases[] = {
      {"a marker sharing a block under a header left open",
       "SPACING=240\r\n[HEADER]\r\nHead{\\N}\r\n{B=Y;\r\n[DATA]\r\nRow 1}{\\N}\r\nRow 2{\\N}\r\n{B=Y;Marker=1205,5876,3642,3}\r\n",
       false, {}},
      {"a bare marker under a header left open",
       "SPACING=240\r\n[HEADER]\r\nHead{\\N}\r\n{B=Y;\r\n[DATA]\r\nRow 1}{\\N}\r\nRow 2{\\N}\r\n{Marker=1205,5876,3642,3}\r\n",
       false, {}},
      {"lines after an END_OF_FILE line",
       "[HEADER]\r\nh{\\N}\r\n[DATA]\r\nrow{\\N}\r\nEND_OF_FILE\r\nafter{\\N}\r\n{Check=100,200,1}\r\n", true,
       {"END_OF_FILE", "after{\\N}", "{Check=100,200,1}"}},
      {"an END_OF_FILE line ended by a lone CR", "SPACING=240\r\n[HEADER]\r\nEND_OF_FILE\r[DATA]\r\nrow{\\N}\r\n", false,
       {"row{\\N}"}},
      {"an inner footer at a page boundary", innerFooter, false, {"F1{\\N}", "Row 4{\\N}"}},
      {"a data marker right before a footer", dataThenFooter, false, {}},
      {"a check in a footer taller than the page", tallFooter, false, {}},
      {"a check split over two lines", "SPACING=240\r\n[HEADER]\r\nh{\\N}\r\n[DATA]\r\nrow{\\N}\r\n{CHECK=100,\r\n200,1}\r\n",
       false, {"200,1}"}},
      {"a page break at the end", "SPACING=240\r\n[HEADER]\r\nh{\\N}\r\n[DATA]\r\nrow{\\N}\r\n{Check=100,200,1}last{\\N}{\\NP}\r\n",
       false, {"last{\\N}{\\NP}"}},
      {"a marker under a header leaving a spacing block open",
       "[HEADER]\r\n{SPACING=400;\r\n[DATA]\r\nRow {\\N}{Marker=4801,5819,563,2}\r\n", false, {}},
      // The page's first line takes its block whole into the one the
      // header leaves open: the marker among its commands is read there.
      {"a marker among the commands of a block taken into a header's open block",
       "[HEADER]\r\nHead{SPACING=400;\r\n[DATA]\r\n{S=10;Marker=3029,501,1484,2;B=N}Row 1{\\N}\r\nRow 2{\\N}\r\n",
       true, {"Row 2{\\N}"}},
      {"a marker in a block taken into a header's open block, both left open over the line's end",
       "[HEADER]\r\nHead{SPACING=400;\r\n[DATA]\r\n{S=10;Marker=3029,501,1484,2;\r\nB=N}Row 1{\\N}\r\nRow 2{\\N}\r\n",
       true, {"B=N}Row 1{\\N}", "Row 2{\\N}"}},
      {"a split check among other commands of its block",
       "[HEADER]\r\n[DATA]\r\nRow 1{\\N}\r\n{B=Y;Check=100,200,1;\r\nB=N}Row 2{\\N}\r\n", false, {}},
      {"a mark in a last header block", lastHeader, true, {"Second head{\\N}"}},
      {"a [DATA] line followed at once by a [FOOTER]", dataFooter, true, {"Foot 1{\\N}"}},
      {"a mark on the page that begins inside a footer block", footerEndsPage, false, {"F1{\\N}"}},
      {"a mark in a last header after a header leaving a block open", lastHeaderAfterOpen, false,
       {"Last head{\\N}"}},
      {"an END_OF_FILE line inside the header", eofInHeader, false, {"END_OF_FILE"}},
      // The mark's block the footer leaves open takes in the page's first
      // line: once the mark is cleared, that line is where marks go.
      {"a note in a block a footer leaves open over the page's first line",
       "[HEADER]\r\nHead{\\N}\r\n[FOOTER]\r\nFoot{\\N}\r\n{TNote=4\r\n[DATA]\r\nRow 1{;\\N}\r\nRow 2{\\N}\r\n", true,
       {"Row 2{\\N}"}},
      {"a converted report", "CONVERSION=accents\r\n[HEADER]\r\nh{\\N}\r\n[DATA]\r\nCaf\x82{\\N}\r\n{Check=100,200,1}\r\n",
       true, {"#CONVERSION=accents"}},
      // A footer that leaves no room for a line is left out where it leaves
      // none: the pages it would have filled are the data's own.
      {"a footer leaving no room for a line", ReadFile(std::string(KEX_TEST_DATA) + "/../fuzz/corpus/marks/page-inside-a-footer"),
       true, {}},
      {"a page of nothing but the [FOOTER] line of a footer taller than the page", pageOfFooterLine, true, {}},
      // The header's open block lays nothing out: page 1 ends on the line
      // before a footer taller than the page, and each page after begins
      // inside it. A mark line among its lines is read on every one of them.
      {"a note in a footer taller than the page that pages begin inside",
       ReadFile(std::string(KEX_TEST_DATA) + "/../fuzz/corpus/marks/note-in-a-footer-pages-begin-inside"), true,
       {"{TNote=3000,900,Tahoma,8,0,0}"}},
      // The footer's first line is read inside the block the header leaves
      // open, on every page: a marker split from its last values there.
      {"a marker split over two lines of a footer read inside a header's open block",
       splitFooterMarker, false, {"871,5}", "Foot{\\N}"}},
      {"a note after a new line in a footer read both inside and outside a header's open block",
       footerUnderTwoHeaders("Row{\\N;YNote=2429,600,2655,300,Arial,10,0,1,0,1}"), true, {"Foot{\\N}"}},
      {"a note alone in a block of a footer read both inside and outside a header's open block",
       footerUnderTwoHeaders("Row{YNote=2429,600,2655,300,Arial,10,0,1,0,1}"), true, {"Foot{\\N}"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnnotFixture f;
    kextest::FixturePacker packer{f};
    WriteFile(f.dir / "data/accents.cnv", "233=84\r\n130=233\r\n");
    const std::string report = f.dir / "r.kex";
    WriteFile(report, c.report);
    ASSERT_EQ(f.LoadFile(report), ActivationOutcome::Loaded);
    AnnotationTable& t = f.canvas.Table;
    if (c.addCheck) t.Slot(t.NewSlot()) = kextest::ReadCheck(1, 700, 800, f.Picture(2));
    const ShownReport shown = WhatIsShown(f.session, t);
    std::string copies[2];
    for (std::string& copy : copies) {
      t.AnnotationsChanged = 1;
      f.boxes.shown.clear();  // what the load told
      f.boxes.answers = {BoxAnswer::No};
      ASSERT_TRUE(f.canvas.WriteAnnotatedReport(f.loader.CurrentReportFile, report, "", true, &packer))
          << (f.boxes.shown.empty() ? packer.error : f.boxes.shown.back().text) << "\n" << ReadFile(f.loader.CurrentReportFile + "wm2");
      ASSERT_TRUE(f.boxes.shown.empty()) << f.boxes.shown.back().text << "\n" << ReadFile(f.loader.CurrentReportFile + "wm2");
      copy = ReadFile(f.loader.CurrentReportFile + "wm2");
      ASSERT_EQ(f.LoadFile(report), ActivationOutcome::Loaded);
      const ShownReport read = WhatIsShown(f.session, t);
      EXPECT_EQ(read.Pages, shown.Pages);
      EXPECT_EQ(read.Marks, shown.Marks);
      for (const std::string& line : c.kept)
        EXPECT_NE(("\r\n" + copy).find("\r\n" + line + "\r\n"), std::string::npos) << line;
    }
    EXPECT_EQ(copies[1], copies[0]);
  }
}
