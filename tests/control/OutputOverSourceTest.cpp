// No program, no library call writes its output over a file it reads: the
// report, its include, its template, its data file or listing, however the
// target names it. Each refusal fails with a message and leaves every file
// as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "control/ControlFixture.h"
#include "support/ProgramRun.h"

namespace {

using kextest::ControlFixture;

// The files of one report and the ways a target may name them.
struct Sources {
  ControlFixture f;
  std::string report, include, data, templ, listing;
  // A report that reads a conversion table and draws a picture.
  std::string drawn, table, picture;
  // Content hash of each source by its path, taken once at the end of the constructor. The links
  // are not in it, since they lead to the same contents.
  std::map<std::string, size_t> hashes;

  // The order matters: a hard link can be made only to a file that already exists, so each link()
  // follows the Write of its file, and the hashes come last, once all eight sources hold their
  // final bytes.
  Sources() {
    report = f.Write("r.kex", "[HEADER]\n[DATA]\n{COPY=part.inc}\nText{\\N}\n");
    include = f.Write("part.inc", "Included{\\N}\n");
    templ = f.Write("tpl.kex", "[HEADER]\n[DATA]\nCustomer @NAME{\\N}\n");
    data = f.Write("orders.kdn", "TEMPLATE=tpl.kex\n@NAME=Smith\nDOIT\n");
    listing = f.Write("list.txt", "alpha\nbeta\n");
    ::mkdir((f.dir / "sub").c_str(), 0755);
    // Other names of the same files.
    Link("r.kex", "link.pdf");
    // The links end in the extensions the export cases ask for, so one report can be aimed at as
    // delimited text, spreadsheet, workbook or PDF.
    Link("r.kex", "r.csv");
    Link("tpl.kex", "tpl.txt");
    ::link(report.c_str(), (f.dir / "hard.pdf").c_str());
    ::link(report.c_str(), (f.dir / "r.xlsx").c_str());
    ::link(include.c_str(), (f.dir / "inc.xls").c_str());
    table = f.Write("tab.cnv", "233=218\r\n");
    picture = f.dir / "logo.png";
    // The length is given because the bytes contain zeros: built from the pointer alone, the
    // string would end at the first zero, after eight bytes.
    kextest::WriteFile(picture, std::string("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63\xfc\xcf\xc0\xf0\x1f\x00\x05\x05\x02\x00\x5f\xc8\xf1\xd2\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 70));
    // The table is named by the path Write returned, the picture by its bare name. The escape \x82
    // ends at the brace; a digit or a letter from a to f right after it would be read as part of
    // the escape.
    drawn = f.Write("drawn.kex", "CONVERSION=" + table + "\n[HEADER]\n[DATA]\n{PIC=logo.png,600,600,300,300}Caf\x82{\\N}\n");
    Link("tab.cnv", "table.pdf");
    Link("tab.cnv", "tab.txt");
    ::link(picture.c_str(), (f.dir / "logo.pdf").c_str());
    ::link(picture.c_str(), (f.dir / "logo.csv").c_str());
    for (const std::string& file : {report, include, templ, data, listing, drawn, table, picture})
      hashes[file] = kextest::FileHash(file);
  }
  // `to` is stored in the link as it stands and resolved from the link's own folder, so a bare
  // name such as "r.kex" means the file beside the link, whatever the current folder is.
  void Link(const char* to, const char* name) { ::symlink(to, (f.dir / name).c_str()); }

  // The files that differ from what they held.
  std::vector<std::string> Changed() const {
    // Compares with the hashes from construction, not with the last call, so a source harmed by
    // one case is reported again by every later check on the same Sources.
    std::vector<std::string> changed;
    for (const auto& [file, hash] : hashes)
      if (kextest::FileHash(file) != hash) changed.push_back(file);
    return changed;
  }

  // Runs `program` in the test's folder, as without a display.
  kextest::ProgramRun Run(const std::string& program, const std::vector<std::string>& args) {
    return f.RunHere(program, args);
  }
};

// All cases share one Sources, so each relies on the refusals before it having left the files
// whole.
TEST(OutputOverSource, EveryProgramRefusesATargetItReads) {
  Sources s;
  const std::string dir = s.f.dir.path();
  using Runner = std::function<kextest::ProgramRun(Sources&, const std::string&, const std::string&)>;
  const Runner kex2pdf = [](Sources& s, const std::string& source, const std::string& target) {
    return s.Run("kex2pdf", {source, target});
  };
  // The whole request is one argument, with the source in the first field after the marker and the
  // target in the last. The fields between ask for one uncollated copy of all pages.
  const Runner kexprint = [](Sources& s, const std::string& source, const std::string& target) {
    return s.Run("kexprint", {"#EXPERTMODE|" + source + "|||1|0|1|1||100||1|0|" + target});
  };
  const Runner kexexport = [](Sources& s, const std::string& source, const std::string& target) {
    return s.Run("kexexport", {source, target});
  };
  // The library in a host without a display.
  const Runner host = [](Sources& s, const std::string& source, const std::string& target) {
    // The host is given by its full path, the other programs by name alone.
    kextest::ProgramRun run = s.Run(std::string(KEX_PROGRAM_DIR) + "/kexhost", {source, target});
    // The host itself ends well; the call's answer is what counts.
    if (run.exitCode == 0 && run.out.find("response: 0|") == std::string::npos) run.exitCode = 1;
    // The host prints the call's answer on its standard output; joined to err, it meets the same
    // message checks as the other programs.
    run.err += run.out;
    return run;
  };
  // `run` refers to one of the Runner objects above, which must outlive the table.
  struct Case {
    const char* writer;
    const Runner& run;
    std::string source, target;
    const char* form;
  } cases[] = {
      {"kex2pdf", kex2pdf, s.report, s.report, "the same path"},
      {"kex2pdf", kex2pdf, s.report, "./r.kex", "a relative path"},
      {"kex2pdf", kex2pdf, "r.kex", dir + "//r.kex", "a doubled separator"},
      {"kex2pdf", kex2pdf, s.report, dir + "/link.pdf", "a symbolic link"},
      {"kex2pdf", kex2pdf, s.report, dir + "/hard.pdf", "a hard link"},
      {"kex2pdf", kex2pdf, s.report, s.include, "its include"},
      {"kex2pdf", kex2pdf, s.data, s.templ, "its template"},
      {"kex2pdf", kex2pdf, s.data, s.data, "the data file"},
      {"kex2pdf", kex2pdf, s.listing, s.listing, "the listing"},
      {"kexprint", kexprint, s.report, dir + "/sub/../r.kex", "a path through a folder and back"},
      {"kexprint", kexprint, s.report, s.include, "its include"},
      {"kexprint", kexprint, s.data, "tpl.kex", "its template, relative"},
      {"kexexport", kexexport, s.listing, s.listing, "the listing as text"},
      {"kexexport", kexexport, s.report, "r.csv", "a link as delimited text"},
      {"kexexport", kexexport, s.report, dir + "/inc.xls", "its include, hard-linked, as a spreadsheet"},
      {"kexexport", kexexport, s.report, dir + "/r.xlsx", "a hard link as a workbook"},
      {"kexexport", kexexport, s.report, "./link.pdf", "a link as PDF"},
      {"kexexport", kexexport, s.data, dir + "/tpl.txt", "its template, linked, as text"},
      {"library", host, s.report, dir + "/hard.pdf", "a hard link"},
      {"library", host, s.data, s.templ, "its template"},
      // The files a report reads beside its lines: its conversion table, its pictures.
      {"kex2pdf", kex2pdf, s.drawn, s.table, "its conversion table"},
      {"kex2pdf", kex2pdf, s.drawn, "./tab.cnv", "its conversion table, relative"},
      {"kex2pdf", kex2pdf, s.drawn, dir + "/logo.pdf", "its picture, hard-linked"},
      {"kexprint", kexprint, s.drawn, dir + "/table.pdf", "its conversion table through a link"},
      {"kexprint", kexprint, s.drawn, s.picture, "its picture"},
      {"kexexport", kexexport, s.drawn, "tab.txt", "its conversion table through a link, as text"},
      {"kexexport", kexexport, s.drawn, dir + "/table.pdf", "its conversion table through a link, as PDF"},
      {"kexexport", kexexport, s.drawn, dir + "/logo.csv", "its picture, hard-linked, as delimited text"},
      {"library", host, s.drawn, dir + "/logo.pdf", "its picture, hard-linked"},
      {"library", host, s.drawn, dir + "/table.pdf", "its conversion table through a link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.writer) + ", " + c.form + ": " + c.target);
    const kextest::ProgramRun run = c.run(s, c.source, c.target);
    EXPECT_FALSE(run.timedOut);
    // Exactly 1, not just any failure: a program ended by a signal reports -1 and must not pass
    // for a refusal.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // The message has to name the target as the caller wrote it: for "./r.kex" it must contain
    // "./r.kex: ", so a resolved path alone would not do.
    EXPECT_NE(run.err.find(c.target + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("it was left as it is"), std::string::npos) << run.err;
    EXPECT_EQ(s.Changed(), std::vector<std::string>{});
  }
  // The hashes cannot show a link that was replaced by a new file, since r.kex would keep its
  // bytes. Lstat looks at the link itself.
  EXPECT_TRUE(S_ISLNK(kextest::Lstat(dir + "/link.pdf").st_mode));

  // A target of its own is written as ever, also one replacing another file.
  kextest::WriteFile(dir + "/old.pdf", "old");
  for (const Runner* run : {&kex2pdf, &kexprint, &kexexport}) {
    const kextest::ProgramRun ok = (*run)(s, s.report, dir + "/old.pdf");
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    // With a start of 0, rfind matches only at the beginning of the text: it gives 0 for a PDF and
    // npos for anything else.
    EXPECT_EQ(kextest::ReadFile(dir + "/old.pdf").rfind("%PDF-", 0), 0u);
    // Put back so that the next program again finds a file that is no PDF; otherwise the last
    // program's output could pass for its own.
    kextest::WriteFile(dir + "/old.pdf", "old");
  }
  // The program's own settings, read by every print, are no source of it.
  ::mkdir((dir + "/data").c_str(), 0700);
  ::mkdir((dir + "/data/Kex").c_str(), 0700);
  const std::string settings = dir + "/data/Kex/KEX.INI";
  for (const Runner* run : {&kex2pdf, &kexprint, &host}) {
    // Written anew for each program, because the run before has turned the settings file into a
    // PDF.
    kextest::WriteFile(settings, "KTPVER=2\r\nTXT_FONTSIZE=9\r\n");
    const kextest::ProgramRun ok = (*run)(s, s.listing, settings);
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(kextest::ReadFile(settings).rfind("%PDF-", 0), 0u);
  }
  EXPECT_EQ(s.Changed(), std::vector<std::string>{});
}

// Here the library is called in this process, so there is no exit code: a refusal shows in
// Response and LastError. One Kex serves all cases, and each call sets what it needs on it.
TEST(OutputOverSource, PackAndListingConversionRefuseTheirSource) {
  Sources s;
  kex::Kex& control = *s.f.kex;
  struct Case {
    const char* what;
    // Captures by reference and runs only in the loop below, so the links some calls make do not
    // exist before their own case.
    std::function<void()> call;
    std::string target;
  } cases[] = {
      {"a pack over its report",
       [&] {
         control.KexFileName = s.report;
         kex::Variant target(s.report);
         control.SaveAsPack(target);
       },
       s.report},
      {"a pack over its template, through a link",
       [&] {
         control.KexFileName = s.data;
         kex::Variant target(s.f.dir / "tpl.txt.kex");
         ::symlink("tpl.kex", (s.f.dir / "tpl.txt.kex").c_str());
         control.SaveAsPack(target);
       },
       s.f.dir / "tpl.txt.kex"},
      {"a pack over its include",
       [&] {
         control.KexFileName = s.report;
         // A hard link has no path leading back to part.inc, so resolving the name cannot show
         // that both are one file; their shared device and inode can.
         kex::Variant target(s.f.dir / "inc.kex");
         ::link(s.include.c_str(), (s.f.dir / "inc.kex").c_str());
         control.SaveAsPack(target);
       },
       s.f.dir / "inc.kex"},
      {"a pack over the picture it packs, hard-linked",
       [&] {
         control.KexFileName = s.drawn;
         kex::Variant target(s.f.dir / "logo.kex");
         ::link(s.picture.c_str(), (s.f.dir / "logo.kex").c_str());
         control.SaveAsPack(target);
       },
       s.f.dir / "logo.kex"},
      {"a pack over the conversion table it reads, through a link",
       [&] {
         control.KexFileName = s.drawn;
         kex::Variant target(s.f.dir / "tab.kex");
         ::symlink("tab.cnv", (s.f.dir / "tab.kex").c_str());
         control.SaveAsPack(target);
       },
       s.f.dir / "tab.kex"},
      {"a report over its listing",
       [&] {
         // The target differs from the listing's path only by the "./" in it, so comparing the two
         // as text would miss that they are one file.
         kex::Variant txt(s.listing), report(s.f.dir / "./list.txt"), none, orientation, length, width, font, size;
         control.TxtToKex(txt, report, none, orientation, length, width, font, size);
       },
       s.f.dir / "./list.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared so that a failure left by the case before cannot pass for this one's. LastError
    // needs no clearing here, as the targets all differ and the message must name this one.
    control.Response = 0;
    c.call();
    EXPECT_EQ(s.f.ResponseCode(), kex::kResponseFailed);
    EXPECT_NE(control.LastError().find(c.target + ": "), std::string::npos) << control.LastError();
    EXPECT_NE(control.LastError().find("it was left as it is"), std::string::npos) << control.LastError();
    EXPECT_EQ(s.Changed(), std::vector<std::string>{});
  }
}

}  // namespace
