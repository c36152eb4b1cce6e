// The PDF converter and the print program as the viewer starts them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <QPrinterInfo>

#include "control/ControlFixture.h"

namespace {

using kextest::ControlFixture;

struct ProgramRun {
  int status = -1;
  std::string err;
};

// Runs a program of the program folder with the test's folders.
ProgramRun RunProgram(ControlFixture& f, const std::string& program, const std::vector<std::string>& args) {
  std::string command = "cd '" + f.dir.path() + "' && env TEMP='" + f.dir / "temp" + "' PROGRAMDATA='" +
                        f.dir / "data" + "' QT_QPA_PLATFORM=offscreen '" + std::string(KEX_PROGRAM_DIR) + "/" +
                        program + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " 2>'" + f.dir / "err.txt" + "'";
  const int raw = std::system(command.c_str());
  ProgramRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.err = kextest::ReadFile(f.dir / "err.txt");
  return r;
}

TEST(Kex2Pdf, PrintsTheReportIntoAValidPdf) {
  ControlFixture f;
  const std::string report =
      f.Write("r.kex", "COPIES=3\n[HEADER]\nTitle line{\\N}\n[DATA]\nFirst{\\N}\n{\\NP}\nSecond{\\N}\n");
  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{report + ",", f.dir / "a.pdf,", "-V"}},
      {{report + ", " + f.dir / "b.pdf" + ", -V~"}},
      {{report, f.dir / "c.pdf"}},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram(f, "kex2pdf", c.args);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  for (const char* pdf : {"a.pdf", "b.pdf", "c.pdf"}) {
    const std::string path = f.dir / pdf;
    EXPECT_NE(kextest::RunCommand("qpdf --check '" + path + "' 2>&1").find("No syntax or stream encoding errors"),
              std::string::npos)
        << pdf;
    // Each page once, whatever copies the report asks the printer for.
    EXPECT_EQ(kextest::PdfPages(path), 2) << pdf;
    const std::string text = kextest::PdfText(path);
    EXPECT_LT(text.find("Title line"), text.find("First"));
    EXPECT_NE(text.find("Second"), std::string::npos);
  }
}

TEST(Kex2Pdf, FailsWithoutAReportOrItsArguments) {
  ControlFixture f;
  EXPECT_EQ(RunProgram(f, "kex2pdf", {}).status, 2);
  EXPECT_EQ(RunProgram(f, "kex2pdf", {"only-one-name"}).status, 2);
  EXPECT_EQ(RunProgram(f, "kex2pdf", {f.dir / "r.kex", f.dir / "x.pdf", "-Q"}).status, 2);
  const ProgramRun missing = RunProgram(f, "kex2pdf", {f.dir / "missing.kex,", f.dir / "x.pdf,", "-V"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_FALSE(kextest::Exists(f.dir / "x.pdf"));
  const std::string empty = f.Write("empty.kex", "");
  EXPECT_EQ(RunProgram(f, "kex2pdf", {empty, f.dir / "y.pdf"}).status, 1);
}

TEST(KexPrint, TakesOneArgumentAndSaysWhyNothingPrinted) {
  if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "a printer is installed here";
  ControlFixture f;
  EXPECT_EQ(RunProgram(f, "kexprint", {}).status, 2);
  const std::string report = f.Write("r.kex", "[HEADER]\n[DATA]\nText{\\N}\n");
  const ProgramRun run = RunProgram(f, "kexprint", {"#EXPERTMODE|" + report + "|||1|0|1|1||100||1"});
  // No printer is installed where the tests run.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("No printer"), std::string::npos) << run.err;
}

}  // namespace
