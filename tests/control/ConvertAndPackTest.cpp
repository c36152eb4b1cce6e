// Listings turned into reports by the host's values, and reports packed
// with what they name.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/LanguageTable.h"
#include "control/ControlFixture.h"
#include "control/PrintFixture.h"
#include "document/PackContainer.h"
#include "document/PackFile.h"
#include "support/ListedFiles.h"

namespace {

using kex::Variant;
using kextest::ControlFixture;
using kextest::ReadFile;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(TxtToKex, WritesTheReportFromTheHostsValues) {
  ControlFixture f;
  const std::string listing = f.Write("in/list.txt", "");
  ::mkdir((f.dir / "in").c_str(), 0755);
  f.Write("in/list.txt", "Total {net}\n.b=y\n");
  kextest::WriteFile(f.dataFolder + "/upper.cnv", "97=65\r\n");
  Variant in = listing, out = f.dir / "list.kex", table = "upper", orientation = "landscape ",
          length = 16840, width = 11900, font = "Courier New", size = 10;
  f.kex->TxtToKex(in, out, table, orientation, length, width, font, size);
  EXPECT_EQ(f.ResponseCode(), kex::kResponseDone) << f.kex->LastError();
  // The table worked on a copy, which the host's variable now names.
  EXPECT_NE(in.Text(), listing);
  EXPECT_EQ(ReadFile(listing), "Total {net}\r\n.b=y\r\n");
  EXPECT_NE(ReadFile(in.Text()).find("Tot"), std::string::npos);

  const std::vector<std::string> lines = Lines(ReadFile(out.Text()));
  const std::vector<std::string> expected = {
      "ORIENTATION=2", "REPORT_TITLE=list.txt", "PAGELENGTH=16840", "PAGEWIDTH=11900", "SPACING=250",
      "MAXY=11400", "OPEN=\x01", "CLOSE=\x02", "[HEADER]", "\x01Trim=N\x02", "\x01" "F=Courier New;S=10\x02",
      "\x01\\N\x02", "[DATA]", "\x01" "50\x02TotAl {net}\x01\\N\x02", "\x01" "B=Y\x02"};
  EXPECT_EQ(lines, expected);
}

TEST(TxtToKex, AnInputThatCannotBeReadFailsTheCall) {
  ControlFixture f;
  Variant in = f.dir / "missing.txt", out = f.dir / "x.kex", table = "", orientation = 1, length = 16840,
          width = 11900, font = "Arial", size = 10;
  f.kex->TxtToKex(in, out, table, orientation, length, width, font, size);
  EXPECT_EQ(f.ResponseCode(), kex::kResponseFailed);
  EXPECT_FALSE(f.kex->LastError().empty());
  // Nor is a report written that no reader would open.
  in = f.Write("long.txt", "one\n" + std::string(1000, 'x') + "\n");
  f.kex->TxtToKex(in, out, table, orientation, length, width, font, size);
  EXPECT_EQ(f.ResponseCode(), kex::kResponseFailed);
  EXPECT_NE(f.kex->LastError().find("long.txt: line 2 is longer than a report line"), std::string::npos)
      << f.kex->LastError();
  EXPECT_FALSE(kextest::Exists(out.Text()));
}

// The pack's container entries, read after putting "PK" back and checking
// the archive with unzip.
std::vector<kex::PackEntry> PackEntries(ControlFixture& f, const std::string& pack, std::string& container) {
  std::string bytes = ReadFile(pack);
  EXPECT_EQ(bytes.substr(0, 2), "22");
  bytes[0] = 'P', bytes[1] = 'K';
  const std::string zip = f.dir / "check.zip";
  kextest::WriteFile(zip, bytes);
  EXPECT_NE(kextest::RunCommand("unzip -tq '" + zip + "' 2>&1").find("No errors"), std::string::npos);
  container = f.dir / "container";
  kextest::RunCommand("unzip -p '" + zip + "' > '" + container + "'");
  std::vector<kex::PackEntry> entries;
  EXPECT_TRUE(kex::ReadPackContainer(container, kex::AssembleBuiltInShiftKey(), entries));
  return entries;
}

TEST(SaveAsPack, PacksTheReportWithItsPicturesAndIncludes) {
  ControlFixture f;
  ::mkdir((f.dir / "r").c_str(), 0755);
  kextest::WriteFile(f.dir / "r/logo.bmp", kextest::OnePixelBitmap());
  kextest::WriteFile(f.dir / "r/part.txt", "included line\r\n");
  const std::string original =
      "TITLE=x\r\n[HEADER]\r\n\r\n[DATA]\r\n  {PIC=" + f.dir / "r/logo.bmp" + ",0,0}  \r\n"
      "{COPY=part.txt}\r\n{COPY=gone.txt}\r\n{PIC=LOGO.BMP}Text PIC=x\r\n";
  const std::string report = f.dir / "r/report.kex";
  kextest::WriteFile(report, original);
  f.kex->KexFileName = report;
  Variant target = f.dir / "out.pak";
  f.kex->SaveAsPack(target);
  EXPECT_EQ(f.ResponseCode(), kex::kResponseDone) << f.kex->LastError();
  EXPECT_EQ(ReadFile(report), original);  // the caller's report stays as it was
  EXPECT_FALSE(kextest::Exists(f.dir / "out.pak"));
  const std::string pack = f.dir / "out.pak.Kex";
  ASSERT_TRUE(kextest::Exists(pack));

  std::string container;
  const auto entries = PackEntries(f, pack, container);
  ASSERT_EQ(entries.size(), 3u);
  std::string flat = f.dir / "r/logo.bmp";
  std::replace(flat.begin(), flat.end(), '/', '_');
  EXPECT_EQ(entries[1].name, "$" + flat);
  EXPECT_EQ(entries[2].name, "$LOGO.BMP");
  const std::string bytes = ReadFile(container);
  const std::string packed = bytes.substr(static_cast<size_t>(entries[0].offset),
                                          static_cast<size_t>(entries[0].length));
  const std::vector<std::string> expected = {
      "TITLE=x", "[HEADER]", "[DATA]", "{PIC=$" + flat + ",0,0}", "included line",
      "{100}" + f.process->Language(98) + "{\\n}", "{PIC=$LOGO.BMP}Text PIC=x"};
  EXPECT_EQ(Lines(packed), expected);
  // A host that packs for as long as it runs keeps no name listed for the
  // work files each call made and removed.
  EXPECT_EQ(kextest::ListedButGone(), std::set<std::string>{});
}

// A pack opens elsewhere as its report printed here: its text is read
// through the report's character table before it is packed, wherever the
// table lies, so the pack needs no table of its own. Packed by a host of
// the library, printed again by kex2pdf.
TEST(SaveAsPack, APackReadsAsItsReportThroughTheReportsTable) {
  ControlFixture f;
  ::mkdir((f.dir / "r").c_str(), 0755);
  ::mkdir((f.dir / "tables").c_str(), 0755);
  const std::string table = "35=35,33\r\n";  // "#" reads "#!"
  kextest::WriteFile(f.dir / "tables/hash.bang.cnv", table);
  kextest::WriteFile(f.dir / "r/beside.cnv", table);
  kextest::WriteFile(f.dataFolder + "/hashbang.cnv", table);
  const std::string names[] = {f.dir / "tables/hash.bang.cnv", "beside.cnv", "hashbang", "../tables/hash.bang.cnv"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string report = f.Write("r/r.kex", "CONVERSION=" + name + "\n[HEADER]\n[DATA]\nHash # here{\\N}\n");
    const std::string pack = f.dir / "p.kex", pdf = f.dir / "p.pdf";
    ::unlink(pack.c_str());
    const kextest::ProgramRun packed = f.RunHere(std::string(KEX_PROGRAM_DIR) + "/kexhost", {"--pack", report, pack});
    EXPECT_NE(packed.out.find("response: 0|\n"), std::string::npos) << packed.out << packed.err;
    EXPECT_EQ(ReadFile(report).find("#!"), std::string::npos);  // the report stays as it was
    const kextest::ProgramRun printed = f.RunHere(std::string(KEX_PROGRAM_DIR) + "/kex2pdf", {pack, pdf});
    EXPECT_EQ(printed.exitCode, 0) << printed.err;
    EXPECT_EQ(printed.err.find("kex2pdf:"), std::string::npos) << printed.err;
    EXPECT_NE(kextest::PdfText(pdf).find("Hash #! here"), std::string::npos) << kextest::PdfText(pdf);
  }
  EXPECT_EQ(f.WorkFilesLeft(), "");
}

TEST(SaveAsPack, ConvertsListingsAndKeepsANameEndingInKex) {
  ControlFixture f;
  const std::string listing = f.Write("list.txt", "one\ntwo\n");
  f.kex->KexFileName = listing;
  Variant target = f.dir / "out.KEX";
  f.kex->SaveAsPack(target);
  EXPECT_EQ(f.ResponseCode(), kex::kResponseDone) << f.kex->LastError();
  EXPECT_TRUE(kextest::Exists(f.dir / "out.KEX"));
  EXPECT_FALSE(kextest::Exists(f.dir / "out.KEX.Kex"));
  EXPECT_EQ(f.WorkFilesLeft(), "");
  EXPECT_EQ(ReadFile(listing), "one\r\ntwo\r\n");
  std::string container;
  const auto entries = PackEntries(f, f.dir / "out.KEX", container);
  ASSERT_EQ(entries.size(), 1u);
  const std::string text = ReadFile(container).substr(static_cast<size_t>(entries[0].offset));
  EXPECT_NE(text.find("REPORT_TITLE=list.txt"), std::string::npos);
  EXPECT_NE(text.find("two"), std::string::npos);

  // A pack file is only copied; the ".Kex" rule does not apply to it.
  f.kex->KexFileName = f.dir / "out.KEX";
  Variant copy = f.dir / "copy.pak";
  f.kex->SaveAsPack(copy);
  EXPECT_EQ(f.ResponseCode(), kex::kResponseAlreadyPacked);
  EXPECT_EQ(ReadFile(f.dir / "copy.pak"), ReadFile(f.dir / "out.KEX"));
}

TEST(SaveAsPack, Refusals) {
  ControlFixture f;
  Variant target = f.dir / "out.kex";
  f.kex->SaveAsPack(target);
  EXPECT_EQ(f.ResponseCode(), kex::kResponseNoFileName);
  f.kex->KexFileName = f.dir / "report.doc";
  f.kex->SaveAsPack(target);
  EXPECT_EQ(f.ResponseCode(), kex::kResponseNotPackable);
  EXPECT_FALSE(kextest::Exists(target.Text()));

  kextest::WriteFile(f.dir / "r.kex", "[HEADER]\r\n[DATA]\r\nx\r\n");
  f.kex->KexFileName = f.dir / "r.kex";
  Variant unwritable = f.dir / "no/such/folder/out.kex";
  f.kex->SaveAsPack(unwritable);
  EXPECT_EQ(f.ResponseCode(), kex::kResponseFailed);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  // The cause, which says what keeps the pack.
  EXPECT_EQ(f.boxes.shown[0].text, f.process->Language(290) + " " + f.dir /
                                       "no/such/folder/out.kex: cannot be written (No such file or directory)");
  EXPECT_EQ(f.boxes.shown[0].title, "Error");

  // A report no reader opens is not packed, cut or whole.
  kextest::WriteFile(f.dir / "long.kex", "[HEADER]\r\n[DATA]\r\n" + std::string(1001, 'x') + "\r\nafter\r\n");
  f.kex->KexFileName = f.dir / "long.kex";
  f.kex->SaveAsPack(target);
  EXPECT_EQ(f.ResponseCode(), kex::kResponseFailed);
  EXPECT_EQ(f.kex->LastError(), f.dir / "long.kex: line 3: " + f.process->Language(145));
  EXPECT_FALSE(kextest::Exists(target.Text()));
}

}  // namespace

TEST(ListingsOnThePrinter, AFormFeedStartsTheNextPageAndSettingsLinesApply) {
  kextest::PrintFixture f;
  EXPECT_EQ(f.Print(f.Write("ff.txt", "before\fafter\nlast\n")), kex::kResponseDone) << f.kex->LastError();
  std::vector<std::string> pages = kextest::PdfPageTexts(f.pdf);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0].find("before"), std::string::npos);
  EXPECT_EQ(pages[0].find("after"), std::string::npos);
  EXPECT_NE(pages[1].find("after"), std::string::npos);
  EXPECT_NE(pages[1].find("last"), std::string::npos);

  // The listing's own page length gives short pages (on A4 the twenty lines
  // fill one); its settings are not printed.
  std::string listing = ">PAGELENGTH=3000\n>REPORT_TITLE=Mine\n";
  for (int i = 1; i <= 20; ++i) listing += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(f.Print(f.Write("set.txt", listing)), kex::kResponseDone) << f.kex->LastError();
  pages = kextest::PdfPageTexts(f.pdf);
  EXPECT_EQ(pages.size(), 2u);
  for (const std::string& page : pages) {
    EXPECT_EQ(page.find("PAGELENGTH"), std::string::npos) << page;
    EXPECT_EQ(page.find("Mine"), std::string::npos) << page;
  }
}

namespace {

// The test's folder as the current one, for relative names, while it lives.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) {
    entered_ = ::getcwd(back_, sizeof back_) != nullptr && ::chdir(folder.c_str()) == 0;
  }
  ~InFolder() {
    if (entered_) (void)::chdir(back_);
  }
  bool Entered() const { return entered_; }

 private:
  char back_[4096];
  bool entered_ = false;
};

}  // namespace

// A name that does not end in .kex is packed as that name and ".Kex", a
// relative one from the current folder even when it looks like a host
// name; a pack onto its own report is refused for that alone.
TEST(SaveAsPack, ANameIsALocalFileAndThePackNeverItsOwnReport) {
  ControlFixture f;
  const std::string report = f.Write("r.kex", "[HEADER]\n[DATA]\nx{\\N}\n");
  const size_t before = kextest::FileHash(report);
  const InFolder here(f.dir.path());
  ASSERT_TRUE(here.Entered());
  f.kex->KexFileName = report;
  for (const std::string name : {std::string("out.pak"), f.dir / "abs.pak", std::string("plain")}) {
    Variant target = name;
    f.kex->SaveAsPack(target);
    EXPECT_EQ(f.ResponseCode(), kex::kResponseDone) << name << ": " << f.kex->LastError();
    EXPECT_EQ(f.kex->LastError(), "") << name;
    const std::string made = (name[0] == '/' ? name : f.dir / name) + ".Kex";
    EXPECT_EQ(kex::IsPackFile(made), kex::kIsPackFile) << made;
  }
  EXPECT_TRUE(f.boxes.shown.empty());
  for (const std::string name : {std::string("r.kex"), report}) {
    Variant target = name;
    f.kex->SaveAsPack(target);
    EXPECT_EQ(f.ResponseCode(), kex::kResponseFailed) << name;
    EXPECT_EQ(f.kex->LastError(), report + ": the output cannot take the place of the file it is made from; it was left "
                                           "as it is")
        << name;
    EXPECT_TRUE(f.boxes.shown.empty());
    EXPECT_EQ(kextest::FileHash(report), before);
  }
}

// The caller's variable names the file the pack went into; a name that
// gives no file of this machine writes nothing, says why, and is handed
// back as it was.
TEST(SaveAsPack, TheNameHandedBackIsTheFileWritten) {
  ControlFixture f;
  const std::string report = f.Write("r.kex", "[HEADER]\n[DATA]\nx{\\N}\n");
  const InFolder here(f.dir.path());
  ASSERT_TRUE(here.Entered());
  f.kex->KexFileName = report;
  const std::pair<std::string, std::string> written[] = {
      {"out1", "out1.Kex"}, {f.dir / "abs", f.dir / "abs.Kex"}, {"kept.KEX", "kept.KEX"}};
  for (const auto& [given, back] : written) {
    Variant target = given;
    f.kex->SaveAsPack(target);
    EXPECT_EQ(f.ResponseCode(), kex::kResponseDone) << given << ": " << f.kex->LastError();
    EXPECT_EQ(target.Text(), back);
    EXPECT_EQ(kex::IsPackFile(target.Text()), kex::kIsPackFile) << given;
  }
  const std::pair<std::string, std::string> refused[] = {
      {"", "No name was given for the pack: nothing was written."},
      {"sub/", "sub/: names a folder, not a file: nothing was written."},
      {".", ".: names a folder, not a file: nothing was written."},
      {f.dir / "..", f.dir / "..: names a folder, not a file: nothing was written."},
      {"http://example.com/x", "http://example.com/x: a pack is written into a file here, not to a web address."},
  };
  for (const auto& [given, why] : refused) {
    Variant target = given;
    f.kex->SaveAsPack(target);
    EXPECT_EQ(f.ResponseCode(), kex::kResponseFailed) << given;
    EXPECT_EQ(f.kex->LastError(), why);
    EXPECT_EQ(target.Text(), given);
  }
  EXPECT_EQ(kextest::RunCommand("find '" + f.dir.path() + "' -name '*.Kex' | sort"),
            f.dir / "abs.Kex\n" + f.dir / "out1.Kex\n");
}

// An included file's own include line stays a line of text in the pack, as
// the window's copy holds it, and takes in nothing when the pack is opened.
TEST(SaveAsPack, AnIncludeInsideAnIncludedFileIsPackedAsText) {
  ControlFixture f;
  f.Write("a.txt", "A1\n{COPY=b.txt}\n");
  f.Write("b.txt", "B1\n");
  const std::string report = f.Write("r.kex", "[HEADER]\n[DATA]\n{COPY=a.txt}\nend\n");
  f.kex->KexFileName = report;
  Variant target = f.dir / "out.kex";
  f.kex->SaveAsPack(target);
  ASSERT_EQ(f.ResponseCode(), kex::kResponseDone) << f.kex->LastError();
  std::string container;
  const auto entries = PackEntries(f, f.dir / "out.kex", container);
  ASSERT_EQ(entries.size(), 1u);
  const std::string packed =
      ReadFile(container).substr(static_cast<size_t>(entries[0].offset), static_cast<size_t>(entries[0].length));
  EXPECT_EQ(Lines(packed), (std::vector<std::string>{"[HEADER]", "[DATA]", "A1", "{;COPY=b.txt}", "end"}));
}
