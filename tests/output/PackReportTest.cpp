#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include <QBuffer>
#include <QImage>

#include "document/DownloadCache.h"
#include "document/PackContainer.h"
#include "document/PackFile.h"
#include "output/OutputFixture.h"
#include "output/PackReport.h"
#include "platform/ProcessFiles.h"
#include "support/ListedFiles.h"

using namespace kex;
using kextest::OutputFixture;
using kextest::ListedButGone;
using kextest::ReadFile;
using kextest::WriteFile;

namespace {

// `unzip -t` on a copy of the pack with its "PK" put back; true when the
// archive tests clean and holds exactly one entry.
bool ZipToolAccepts(const std::string& pack, const std::string& copy) {
  std::string bytes = ReadFile(pack);
  if (bytes.size() < 2 || bytes.substr(0, 2) != "22") return false;
  bytes[0] = 'P';
  bytes[1] = 'K';
  WriteFile(copy, bytes);
  kextest::ProcessOutput test = kextest::RunProgram("unzip", {"-tq", copy});
  kextest::ProcessOutput names = kextest::RunProgram("unzip", {"-Z1", copy});
  kextest::ProcessOutput comment = kextest::RunProgram("unzip", {"-z", copy});
  return test.status == 0 && std::count(names.out.begin(), names.out.end(), '\n') == 1 &&
         comment.out.find(kPackComment) != std::string::npos;
}

// A small real picture in `format` ("PNG", "JPEG").
std::string Picture(const char* format) {
  QImage image(3, 2, QImage::Format_RGB32);
  image.fill(0x336699);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes.toStdString();
}

// One transparent pixel.
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                       "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                       43);
const std::string kWave("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00", 24);

std::string Flat(std::string path) {
  for (char& c : path)
    if (c == '/' || c == '\\' || c == ':') c = '_';
  return path;
}

}  // namespace

TEST(PackReport, ReferencesInsideBlocksAreRewritten) {
  struct Case {
    const char* line;
    const char* rewritten;
    std::vector<std::pair<std::string, std::string>> refs;  // source text, flattened
  } cases[] = {
      {"{PIC=C:\\img\\logo.bmp,100,200}", "{PIC=$C__img_logo.bmp,100,200}", {{"C:\\img\\logo.bmp", "C__img_logo.bmp"}}},
      {"{snd=ding.wav}", "{SND=$ding.wav}", {{"ding.wav", "ding.wav"}}},
      {"{PIC=$logo.bmp;B}", "{PIC=$logo.bmp;B}", {{"$logo.bmp", "$logo.bmp"}}},
      {"Text PIC=x {B}", "Text PIC=x {B}", {}},
      {"{B;Pic=http://h/p/a.gif;I}", "{B;PIC=$http___h_p_a.gif;I}", {{"http://h/p/a.gif", "http___h_p_a.gif"}}},
      {"{PIC=a.bmp", "{PIC=$a.bmp", {{"a.bmp", "a.bmp"}}},
      {"x{PIC=a.bmp} PIC=b {SND=c.wav}", "x{PIC=$a.bmp} PIC=b {SND=$c.wav}", {{"a.bmp", "a.bmp"}, {"c.wav", "c.wav"}}},
  };
  for (const auto& c : cases) {
    std::vector<PackReference> refs;
    EXPECT_EQ(RewritePackLine(c.line, '{', '}', refs), c.rewritten) << c.line;
    ASSERT_EQ(refs.size(), c.refs.size()) << c.line;
    for (size_t i = 0; i < refs.size(); ++i) {
      EXPECT_EQ(refs[i].SourceText, c.refs[i].first);
      EXPECT_EQ(refs[i].Flattened, c.refs[i].second);
    }
  }
}

TEST(PackReport, PacksTheFilesTheReportNamesAndLoadsBack) {
  OutputFixture f;
  const std::string base = f.dir / "reports";
  const std::string last = f.dir / "last";
  ::mkdir(base.c_str(), 0700);
  ::mkdir((base + "/pic").c_str(), 0700);
  ::mkdir(last.c_str(), 0700);
  const std::string bmp = kextest::OnePixelBitmap(), png = Picture("PNG");
  WriteFile(base + "/pic/logo.bmp", bmp);
  WriteFile(last + "/ding.wav", kWave);
  WriteFile(f.dir / "photo.png", png);
  WriteFile(f.dir / "secret", "private key");
  WriteFile(f.folders.WorkFolder + "/$work.gif", kGif);
  const std::string report =
      "[HEADER]\r\n\r\n   [DATA]   \r\n{PIC=pic\\logo.bmp,0,0}\r\n{SND=ding.wav}Text\r\n"
      "{PIC=" + f.dir / "photo.png" + "}\r\n{PIC=$work.gif}\r\n{PIC=PIC_LOGO.BMP}\r\n{PIC=gone.bmp}\r\n"
      "{PIC=" + f.dir / "secret" + "}{SND=/dev/zero}\r\n";
  const std::string source = f.Report("src.kex", report);

  PackOptions o;
  o.WorkFolder = f.folders.WorkFolder;
  o.CacheFolder = f.folders.WorkFolder + "/Cache";
  o.LastFolder = last;
  o.ShiftKey = f.language.BuiltInShiftKey;
  o.Now = {2026, 3, 5, 9, 5, 3, 4};
  const std::string pack = f.dir / "out.kex";
  PackResult r = PackReport(source, pack, base, o);
  ASSERT_EQ(r.status, PackStatus::Packed) << r.error;
  const std::string photo = Flat(f.dir / "photo.png");
  // The second spelling of pic\logo.bmp is the same name: stored once.
  EXPECT_EQ(r.Stored, (std::vector<std::string>{"$pic_logo.bmp", "$ding.wav", "$" + photo, "$work.gif"}));
  // Missing, not a picture or sound, not a file: left out and listed.
  EXPECT_EQ(r.Missing, (std::vector<std::string>{"gone.bmp", Flat(f.dir / "secret"), "_dev_zero"}));
  EXPECT_EQ(r.RewrittenReport, f.folders.WorkFolder + "/KEXTMP953");
  EXPECT_EQ(ReadFile(r.RewrittenReport),
            "[HEADER]\r\n[DATA]\r\n{PIC=$pic_logo.bmp,0,0}\r\n{SND=$ding.wav}Text\r\n{PIC=$" + photo +
                "}\r\n{PIC=$work.gif}\r\n{PIC=$PIC_LOGO.BMP}\r\n{PIC=$gone.bmp}\r\n{PIC=$" +
                Flat(f.dir / "secret") + "}{SND=$_dev_zero}\r\n");

  EXPECT_EQ(IsPackFile(pack), kIsPackFile);
  EXPECT_TRUE(ZipToolAccepts(pack, f.dir / "copy.zip"));

  // The loader opens it: the rewritten report first, each file under its name.
  std::string container;
  ASSERT_TRUE(OpenPackFile(pack, f.dir.path(), container));
  EXPECT_EQ(ListPackContainer(container, o.ShiftKey),
            "$" + r.RewrittenReport + "|" + std::to_string(ReadFile(r.RewrittenReport).size()) +
                ";$pic_logo.bmp|" + std::to_string(bmp.size()) + ";$ding.wav|" + std::to_string(kWave.size()) +
                ";$" + photo + "|" + std::to_string(png.size()) + ";$work.gif|" + std::to_string(kGif.size()) + ";");
  ASSERT_TRUE(f.Load("out.kex", ReadFile(pack))) << f.LastBox();
  EXPECT_TRUE(ReadFile(f.loader.CurrentReportFile).starts_with("[HEADER]\r\n[DATA]\r\n{PIC=$pic_logo.bmp,0,0}\r\n"));

  // A second pack in the same second gets a work file of its own.
  PackResult again = PackReport(source, pack, base, o);
  EXPECT_EQ(again.RewrittenReport, f.folders.WorkFolder + "/KEXTMP953_1");
}

// Only what the report shows or plays goes into a pack that may be mailed
// or queued: no file reached through a symbolic link, nothing but regular
// files, pictures that decode as pictures and sounds that begin as sounds.
// The report as the pack holds it, each line of it trimmed, blank ones left
// out, references rewritten and ended by CR LF, wherever its lines end
// among the blocks the report is read in.
TEST(PackReport, RewritesEveryLineOfALongReportWhereverItEnds) {
  auto rewritten = [](const std::string& report) {
    std::string out;
    std::vector<PackReference> refs;
    for (const std::string& line : kex::TextLines(report)) {
      const std::string kept = kex::TrimBlanks(line);
      if (!kept.empty()) out += RewritePackLine(kept, '{', '}', refs) + "\r\n";
    }
    return out;
  };
  std::string odd;
  for (int i = 1; i <= 4000; ++i) {
    const std::string row = "{S=9}{100}Region " + std::to_string(i) + "{3000}Product{\\N}";
    switch (i % 97) {
      case 5: odd += "  " + row + " \r\n"; break;
      case 17: odd += "\r\n   \r\n"; break;
      case 29: odd += row + "\n"; break;
      case 41: odd += row + "\r"; break;
      case 53: odd += "{PIC=pic\\logo" + std::to_string(i) + ".bmp}" + row + "\r\n"; break;
      case 67: odd += "Text snd=x {Snd=a:b.wav}\r\n"; break;
      default: odd += row + "\r\n";
    }
  }
  std::vector<std::pair<std::string, std::string>> cases = {{"lines of every kind among plain ones", odd}};
  // A line end, an untrimmed line and a reference at each place around the
  // end of the first block read.
  for (size_t shift = 0; shift < 4; ++shift) {
    std::string report(shift, 'x');
    report += "\r\n";
    while (report.size() < 65536 - 40) report += "{S=9}Row{\\N}\r\n";
    report += "  Lead{\\N}\r\nTrail \r\n{PIC=a.bmp}\r\nlf\ncr\rend{\\N}\r\n";
    for (int i = 0; i < 50; ++i) report += "{S=9}After{\\N}\r\n";
    cases.emplace_back("the first block's end, shifted by " + std::to_string(shift), report);
  }
  for (const auto& [name, report] : cases) {
    SCOPED_TRACE(name);
    OutputFixture f;
    PackOptions o;
    o.WorkFolder = f.folders.WorkFolder;
    o.ShiftKey = f.language.BuiltInShiftKey;
    const PackResult r = PackReport(f.Report("src.kex", report), f.dir / "out.kex", f.dir.path(), o);
    ASSERT_EQ(r.status, PackStatus::Packed) << r.error;
    EXPECT_EQ(ReadFile(r.RewrittenReport), rewritten(report));
  }
}

TEST(PackReport, OnlyRegularPicturesAndSoundsReachedWithoutLinks) {
  OutputFixture f;
  const std::string base = f.dir / "reports";
  ::mkdir(base.c_str(), 0700);
  ::mkdir((base + "/pics").c_str(), 0700);
  WriteFile(f.dir / "secret", "private key\n");
  WriteFile(base + "/pics/real.bmp", kextest::OnePixelBitmap());
  WriteFile(base + "/named.dat", Picture("PNG"));  // the content decides, not the name
  WriteFile(base + "/fake.bmp", "root:x:0:0:root:/root:/bin/bash\n");
  WriteFile(base + "/fake.wav", "not a sound");
  WriteFile(base + "/tune.mid", std::string("MThd\0\0\0\x06", 8));
  ASSERT_EQ(::symlink((f.dir / "secret").c_str(), (base + "/link.bmp").c_str()), 0);
  ASSERT_EQ(::symlink((base + "/pics/real.bmp").c_str(), (base + "/picture.bmp").c_str()), 0);
  ASSERT_EQ(::symlink(f.dir.path().c_str(), (base + "/up").c_str()), 0);
  ASSERT_EQ(::mkfifo((base + "/pipe.wav").c_str(), 0600), 0);
  const std::string source = f.Report(
      "r.kex", "[HEADER]\r\n[DATA]\r\n{PIC=link.bmp}{PIC=picture.bmp}{PIC=up/reports/pics/real.bmp}\r\n"
               "{PIC=fake.bmp}{SND=fake.wav}{SND=pipe.wav}{SND=/dev/zero}{PIC=/etc/passwd}\r\n"
               "{PIC=PICS/REAL.BMP}{PIC=named.dat}{SND=tune.mid}\r\n");
  PackOptions o;
  o.WorkFolder = f.folders.WorkFolder;
  o.CacheFolder = f.folders.WorkFolder + "/Cache";
  o.ShiftKey = f.language.BuiltInShiftKey;
  PackResult r = PackReport(source, f.dir / "out.kex", base, o);
  ASSERT_EQ(r.status, PackStatus::Packed) << r.error;
  EXPECT_EQ(r.Stored, (std::vector<std::string>{"$PICS_REAL.BMP", "$named.dat", "$tune.mid"}));
  EXPECT_EQ(r.Missing, (std::vector<std::string>{"link.bmp", "picture.bmp", "up_reports_pics_real.bmp", "fake.bmp",
                                                 "fake.wav", "pipe.wav", "_dev_zero", "_etc_passwd"}));
  std::string container;
  ASSERT_TRUE(OpenPackFile(f.dir / "out.kex", f.dir.path(), container));
  const std::string listed = ListPackContainer(container, o.ShiftKey);
  EXPECT_EQ(listed.find("root:"), std::string::npos);
  EXPECT_EQ(ReadFile(container).find("private key"), std::string::npos);
  EXPECT_EQ(ReadFile(container).find("root:x:0"), std::string::npos);
}

TEST(PackReport, AWebReportCarriesOnlyWhatWasDownloadedForIt) {
  OutputFixture f;
  const std::string cache = f.folders.WorkFolder + "/Cache";
  WriteFile(cache + "/" + CacheFileName("http://host/r/pic/a.gif"), kGif);
  WriteFile(cache + "/" + CacheFileName("http://other/b.png"), Picture("PNG"));
  WriteFile(f.dir / "photo.png", Picture("PNG"));
  const std::string source =
      f.Report("web.kex", "[HEADER]\r\n[DATA]\r\n{PIC=pic/a.gif}{PIC=http://other/b.png}{PIC=" +
                              f.dir / "photo.png" + "}\r\n");
  PackOptions o;
  o.WorkFolder = f.folders.WorkFolder;
  o.CacheFolder = cache;
  o.ShiftKey = f.language.BuiltInShiftKey;
  o.ConfineTo = {f.folders.WorkFolder};
  PackResult r = PackReport(source, f.dir / "web.pack", "http://host/r/", o);
  ASSERT_EQ(r.status, PackStatus::Packed) << r.error;
  EXPECT_EQ(r.Stored, (std::vector<std::string>{"$pic_a.gif", "$http___other_b.png"}));
  EXPECT_EQ(r.Missing, std::vector<std::string>{Flat(f.dir / "photo.png")});

  struct Base {
    const char* address;
    std::string folder;
  } bases[] = {{"/r/a/x.kex", "/r/a"}, {"http://h/r/x.kex", "http://h/r/"}, {"/x.kex", "/"}};
  for (const auto& b : bases) EXPECT_EQ(ReportBaseFolder(b.address), b.folder) << b.address;
}

TEST(PackReport, FailuresAreSaidAndTheViewerGoesOn) {
  OutputFixture f;
  ASSERT_TRUE(f.Load("r.kex", "PAGELENGTH=3000\r\n[HEADER]\r\n[DATA]\r\nLine\r\n")) << f.LastBox();
  f.marks.changed = true;
  EXPECT_EQ(PackShownReport(f.ctx, "http://host/x.kex"), OutputStatus::Failed);
  EXPECT_EQ(f.LastBox(), "<346>: a web address cannot be written to");
  EXPECT_EQ(f.boxes.shown.back().title, "<0>");
  EXPECT_EQ(PackShownReport(f.ctx, f.dir / "missing/x.kex"), OutputStatus::Failed);
  // The cause, not advice that fits a missing folder and a forbidden one alike.
  EXPECT_EQ(f.LastBox().rfind("<290> " + f.dir / "missing/", 0), 0u) << f.LastBox();
  EXPECT_NE(f.LastBox().find("No such file or directory"), std::string::npos) << f.LastBox();
  EXPECT_EQ(f.boxes.shown.back().title, "Error");
  EXPECT_TRUE(f.marks.changed);  // nothing was saved
  EXPECT_FALSE(f.ui.busyNow);
  ASSERT_EQ(PackShownReport(f.ctx, f.dir / "ok.kex"), OutputStatus::Done);
  EXPECT_TRUE(f.marks.changed);  // saved by the one who asked for the pack, if it is a save
  EXPECT_EQ(IsPackFile(f.dir / "ok.kex"), kIsPackFile);
}

// A viewer left open saves and opens packed reports for as long as it runs:
// the temporary files each save and each opening make and remove on the way
// are not held as listed once they are gone, or the list grows with every one.
TEST(PackReport, TheTemporaryFilesOfSavesAndOpeningsAreNotKeptListed) {
  OutputFixture f;
  ASSERT_FALSE(ProcessLockFile().empty());
  WriteFile(f.dir / "logo.bmp", kextest::OnePixelBitmap());
  const std::string source = f.Report("src.kex", "[HEADER]\r\n[DATA]\r\n{PIC=logo.bmp}Text\r\n");
  PackOptions o;
  o.WorkFolder = f.folders.WorkFolder;
  o.CacheFolder = f.folders.WorkFolder + "/Cache";
  o.ShiftKey = f.language.BuiltInShiftKey;
  o.Now = {2026, 3, 5, 9, 5, 3, 4};
  const std::string pack = f.dir / "out.kex";
  std::vector<size_t> goneAfterEach;
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(PackReport(source, pack, f.dir.path(), o).status, PackStatus::Packed);
    std::string container;
    ASSERT_TRUE(OpenPackFile(pack, f.folders.WorkFolder + "/Temp", container));
    goneAfterEach.push_back(ListedButGone().size());
  }
  EXPECT_EQ(goneAfterEach, (std::vector<size_t>{0, 0, 0}));
  // A pack the user stops at its first step.
  struct StopAtOnce : ProgressSink {
    void Start(const std::string&, int64_t) override {}
    void Advance(int64_t) override {}
    void Finish() override {}
    bool Stopped() override { return true; }
  } stop;
  o.Progress = &stop;
  const PackResult stopped = PackReport(source, f.dir / "stopped.kex", f.dir.path(), o);
  EXPECT_EQ(stopped.status, PackStatus::Cancelled);
  EXPECT_EQ(stopped.RewrittenReport, "");
  const std::set<std::string> gone = ListedButGone();
  for (const std::string& path : gone) ADD_FAILURE() << "still listed: " << path;
}

// Every pack leaves its rewritten report in the work folder, but the
// window's saves, exports and mails keep the last one only: a viewer that
// saves every few seconds for a day keeps one, not one for each save.
TEST(PackReport, TheWindowKeepsOnlyItsLastRewrittenReport) {
  OutputFixture f;
  ASSERT_TRUE(f.Load("r.kex", "[HEADER]\r\n[DATA]\r\nLine\r\n")) << f.LastBox();
  auto rewritten = [&] {
    std::set<std::string> names;
    for (const std::string& name : kextest::FolderNames(f.folders.WorkFolder))
      if (name.starts_with("KEXTMP")) names.insert(f.folders.WorkFolder + "/" + name);
    return names;
  };
  // Two in the same second as well: the second takes a name of its own.
  for (const int second : {3, 4, 4, 5}) {
    SCOPED_TRACE(second);
    f.clock.now.second = second;
    PackResult r;
    ASSERT_EQ(PackShownReport(f.ctx, f.dir / "out.kex", &r), OutputStatus::Done);
    EXPECT_EQ(rewritten(), std::set<std::string>{r.RewrittenReport});
    EXPECT_EQ(ListedButGone(), std::set<std::string>{});
  }
}
