// A PDF takes the place of the user's file only when every byte of it was
// written and it holds a page: on a full disk, for a job whose pages print
// nothing, or for a file the window takes for no report, every program and
// the library leave the file as it was, leave no file of their own beside
// it, and say why in their exit status, their words and the call's answer.
#include <gtest/gtest.h>

#include <dirent.h>

#include <functional>
#include <set>

#include "control/ControlFixture.h"
#include "support/ProgramRun.h"

namespace {

using kextest::ControlFixture;

std::set<std::string> FolderNames(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) names.insert(e->d_name);
    ::closedir(d);
  }
  return names;
}

struct Job {
  ControlFixture f;
  std::string target;

  // Runs `program` in the test's folder as without a display; with a
  // limit, no file it writes grows past that many bytes.
  kextest::ProgramRun Run(const std::string& program, const std::vector<std::string>& args, long limit) {
    if (limit < 0) return f.RunHere(program, args);
    std::vector<std::string> all = args;
    all.insert(all.begin(), {std::to_string(limit), std::string(KEX_PROGRAM_DIR) + "/" + program});
    return f.RunHere("kexlimit", all);
  }
};

using Writer = std::function<kextest::ProgramRun(Job&, const std::string& report, long limit)>;

const Writer kKex2pdf = [](Job& j, const std::string& report, long limit) {
  return j.Run("kex2pdf", {report, j.target}, limit);
};
const Writer kKexprint = [](Job& j, const std::string& report, long limit) {
  return j.Run("kexprint", {"#EXPERTMODE|" + report + "|||1|0|1|1||100||1|0|" + j.target}, limit);
};
// The window's export to PDF, through the converter into its work folder.
const Writer kExport = [](Job& j, const std::string& report, long limit) {
  return j.Run("kexexport", {report, j.target}, limit);
};
// The library in a host: its answer and LastError are what the host sees.
const Writer kLibrary = [](Job& j, const std::string& report, long limit) {
  kextest::ProgramRun run = j.Run("kexhost", {report, j.target}, limit);
  const size_t at = run.out.find("response: ");
  if (run.exitCode == 0) run.exitCode = at != std::string::npos && run.out.compare(at, 12, "response: 0|") == 0 ? 0 : 1;
  // LastError, which the host writes after the answer.
  if (at != std::string::npos) run.err += run.out.substr(run.out.find('|', at) + 1);
  return run;
};

struct Writers {
  const char* name;
  const Writer& run;
} const kWriters[] = {{"kex2pdf", kKex2pdf}, {"kexprint", kKexprint}, {"export", kExport}, {"library", kLibrary}};

// Six pages, whose PDF is some 12 KiB and the report under 5 KiB.
std::string LongReport() {
  std::string text = "[HEADER]\n[DATA]\n";
  for (int page = 1; page <= 6; ++page) {
    for (int line = 1; line <= 20; ++line)
      text += "Page " + std::to_string(page) + " line " + std::to_string(line) + " of a report long enough\n";
    text += "{\\NP}\n";
  }
  return text;
}

const char* const kDrewNothing = "no line of the report draws anything on the pages asked for: nothing was printed";

TEST(OutputTargetKept, AFullDiskOrAJobWithoutAPageLeavesTheTargetAsItWas) {
  struct Case {
    const char* what;
    std::string report;
    long limit;         // bytes a file may grow to; -1: no limit
    const char* cause;  // in the words of every writer
  } const cases[] = {
      {"a disk that fills during the PDF", LongReport(), 8 << 10, "File too large"},
      {"a disk with no room at all", LongReport(), 0, "File too large"},
      {"a report of one blank line", "[HEADER]\n[DATA]\n{\\N}\n", -1, kDrewNothing},
      {"a report without a line", "[HEADER]\n[DATA]\n", -1, kDrewNothing},
      {"a page holding only a barcode that cannot be drawn", "[HEADER]\n[DATA]\n{EAN13}12AB{\\N}\n", -1,
       kDrewNothing},
      {"pages of nothing but page breaks", "[HEADER]\n[DATA]\n{\\NP}\n{\\NP}\n{\\NP}\n", -1, kDrewNothing},
      {"two pages of barcodes that cannot be drawn", "[HEADER]\n[DATA]\n{EAN13}12AB{\\NP}\n{EAN13}12CD{\\N}\n", -1,
       kDrewNothing},
      {"a [DATA] line without a [HEADER] line", "[DATA]\nText{\\N}\n", -1, "a [DATA] line but no [HEADER] line"},
  };
  for (const Case& c : cases) {
    for (const Writers& w : kWriters) {
      SCOPED_TRACE(std::string(w.name) + ", " + c.what);
      Job j;
      const std::string report = j.f.Write("r.kex", c.report);
      j.target = j.f.Write("t.pdf", "precious");
      const std::set<std::string> before = FolderNames(j.f.dir.path());
      const kextest::ProgramRun run = w.run(j, report, c.limit);
      EXPECT_FALSE(run.timedOut);
      EXPECT_EQ(run.exitCode, 1) << run.err;
      // A job that drew nothing names the report, and why.
      const std::string cause = std::string(c.cause) == kDrewNothing ? report + ": " + c.cause : c.cause;
      EXPECT_NE(run.err.find(cause), std::string::npos) << run.err;
      EXPECT_EQ(kextest::ReadFile(j.target), "precious");
      EXPECT_EQ(FolderNames(j.f.dir.path()), before);
    }
  }
  // The same report with room to spare is written by every one of them.
  for (const Writers& w : kWriters) {
    SCOPED_TRACE(w.name);
    Job j;
    const std::string report = j.f.Write("r.kex", LongReport());
    j.target = j.f.Write("t.pdf", "precious");
    const kextest::ProgramRun run = w.run(j, report, 4 << 20);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(kextest::PdfPages(j.target), 6);
  }
}

}  // namespace

namespace {

// Rows of three cells, whose workbook's worksheet is some ten times the
// size of the workbook itself.
std::string Rows(int rows) {
  std::string text = "[HEADER]\n[DATA]\n";
  for (int row = 1; row <= rows; ++row)
    text += "{1}Row " + std::to_string(row) + "{3000}Name " + std::to_string(row) + "{6000}" + std::to_string(row) +
            ".50{\\N}\n";
  return text;
}

}  // namespace

// The workbook library writes its rows into a work file of its own and
// does not see those writes fail: a workbook whose rows were cut short is
// read back, refused, and the user's file kept, whatever the room.
TEST(OutputTargetKept, AWorkbookCutShortLeavesTheTargetAsItWas) {
  Job j;
  const std::string report = j.f.Write("rows.kex", Rows(1500));
  j.target = j.f.dir / "t.xlsx";
  const kextest::ProgramRun whole = j.Run("kexexport", {report, j.target}, -1);
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  const long size = static_cast<long>(kextest::ReadFile(j.target).size());
  for (long limit : {size / 2, size + 1, 2 * size, 4 * size}) {
    SCOPED_TRACE(limit);
    kextest::WriteFile(j.target, "precious");
    const std::set<std::string> before = FolderNames(j.f.dir.path());
    const kextest::ProgramRun run = j.Run("kexexport", {report, j.target}, limit);
    if (run.exitCode == 0) {
      // Written: every row read back by a reader that is none of ours.
      EXPECT_EQ(kextest::RunCommand("/usr/bin/python3 '" KEX_TEST_DATA "/../tools/output_summary.py' xlsx '" +
                                    j.target + "' | grep -c '^Row '"),
                "1500\n");
      continue;
    }
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(kextest::ReadFile(j.target), "precious");
    EXPECT_EQ(FolderNames(j.f.dir.path()), before);
    const bool named = run.err.find("File too large") != std::string::npos ||
                       run.err.find(j.target + ": read back, the workbook is damaged") != std::string::npos;
    EXPECT_TRUE(named) << run.err;
  }
}
