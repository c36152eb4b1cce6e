// The PDF converter and the print program as the viewer starts them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDate>
#include <QLocale>
#include <QPrinterInfo>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "common/ProgramOptions.h"
#include "control/PrintFixture.h"
#include "support/GoldenImage.h"
#include "support/ProgramRun.h"
#include "support/RemoteJobTable.h"
#include "interp/ReportErrors.h"
#include "net/LoopbackServer.h"

namespace {

using kextest::ControlFixture;

struct ProgramRun {
  int status = -1;
  std::string err;
};

// Runs a program of the program folder with the test's folders, and the
// locale `locale` when one is given.
ProgramRun RunProgram(ControlFixture& f, const std::string& program, const std::vector<std::string>& args,
                      const std::string& locale = "", const std::string& limits = "") {
  std::string command = "cd '" + f.dir.path() + "' && " + limits + " env TEMP='" + f.dir / "temp" + "' PROGRAMDATA='" +
                        f.dir / "data" + "' QT_QPA_PLATFORM=offscreen " +
                        (locale.empty() ? "" : "LC_ALL=" + locale + " ") + "'" + std::string(KEX_PROGRAM_DIR) +
                        "/" + program + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " 2>'" + f.dir / "err.txt" + "'";
  const int raw = std::system(command.c_str());
  ProgramRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.err = kextest::ReadFile(f.dir / "err.txt");
  return r;
}

// Runs `program` (a path) as a host without a display would, under a time
// limit: a call that waits for somebody to close a box never returns. The
// Qt application the library makes for such a host lives until the process
// ends, so the leak check at exit is left out.
ProgramRun RunWithoutDisplay(ControlFixture& f, const std::string& program, const std::vector<std::string>& args) {
  std::string command = "cd '" + f.dir.path() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TEMP='" +
                        f.dir / "temp" + "' PROGRAMDATA='" + f.dir / "data" +
                        "' ASAN_OPTIONS=detect_leaks=0 timeout " + std::to_string(kextest::kHangSeconds) + " '" + program + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " >'" + f.dir / "out.txt" + "' 2>'" + f.dir / "err.txt" + "'";
  const int raw = std::system(command.c_str());
  ProgramRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.err = kextest::ReadFile(f.dir / "out.txt") + kextest::ReadFile(f.dir / "err.txt");
  return r;
}

// What each program that prints without a display made of `report`: kex2pdf,
// kexprint, and a host of the library.
struct PrintRun {
  const char* program;
  ProgramRun run;
  std::string pdf;
};
std::vector<PrintRun> PrintWithoutDisplay(ControlFixture& f, const std::string& report) {
  std::vector<PrintRun> runs;
  runs.push_back({"kex2pdf", RunProgram(f, "kex2pdf", {report, f.dir / "a.pdf"}), f.dir / "a.pdf"});
  runs.push_back({"kexprint",
                  RunProgram(f, "kexprint", {"#EXPERTMODE|" + report + "|||1|0|1|1||100||1|0|" + f.dir / "b.pdf"}),
                  f.dir / "b.pdf"});
  runs.push_back({"kexhost", RunWithoutDisplay(f, std::string(KEX_PROGRAM_DIR) + "/kexhost", {report, f.dir / "c.pdf"}),
                  f.dir / "c.pdf"});
  return runs;
}

// What a box would only tell becomes a note and the call goes on; a call
// fails only where it cannot go on, with the text of what stopped it.
TEST(HostWithoutDisplay, ABoxThatOnlyTellsIsANoteAndOnlyAFaultEndsTheCall) {
  ControlFixture f;
  const std::string host = std::string(KEX_PROGRAM_DIR) + "/kexhost";
  struct Case {
    const char* name;
    std::string file, prompt, response, text;
    bool printed;
  } cases[] = {
      {"a line over 1000 characters", f.Write("long.kex", "[HEADER]\n[DATA]\n" + std::string(1001, 'x') + "\n"), "0",
       "8", f.process->Language(145), false},
      {"an empty listing", f.Write("empty.txt", ""), "0", "1", f.process->Language(210), false},
      {"a data file naming a missing template", f.Write("d.ktp", "TEMPLATE=missing.ktt\n|S|1|\n"), "0", "8",
       kex::EntryWithName(f.process->Language(4), "missing.ktt"), false},
      {"the print dialog asked for", f.Write("r.kex", "[HEADER]\n[DATA]\nText{\\N}\n"), "1", "8", "no display",
       false},
      {"a value the page cannot take", f.Write("c.kex", "[HEADER]\n[DATA]\n{C=16}Text{\\N}\n"), "0", "0",
       "c.kex: line \"{C=16}Text{\\N}\": C=16: " + f.process->Language(207), true},
  };
  for (const Case& c : cases) {
    ::unlink((f.dir / "out.pdf").c_str());
    const ProgramRun run = RunWithoutDisplay(f, host, {c.file, f.dir / "out.pdf", c.prompt});
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find("created: |\n"), std::string::npos) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find("response: " + c.response + "|"), std::string::npos) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(c.text), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(kextest::Exists(f.dir / "out.pdf"), c.printed) << c.name;
  }

  // A program folder without the language file: the instance says so
  // when it is made, and the print program ends there.
  const std::string folder = f.dir / "bare";
  ::mkdir(folder.c_str(), 0755);
  // A copy, not a link: the library follows a link to its own folder.
  for (const char* program : {"kexhost", "kexprint", "libkexreport.so"}) {
    kextest::WriteFile(folder + "/" + program, kextest::ReadFile(std::string(KEX_PROGRAM_DIR) + "/" + program));
    ::chmod((folder + "/" + program).c_str(), 0755);
  }
  const std::string report = f.Write("ok.kex", "[HEADER]\n[DATA]\nText{\\N}\n");
  ProgramRun run = RunWithoutDisplay(f, folder + "/kexhost", {report, f.dir / "ok.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("created: 8|" + std::string(kex::kLanguageErrorText)), std::string::npos) << run.err;
  run = RunWithoutDisplay(f, folder + "/kexprint", {"#EXPERTMODE|" + report + "|||1|0|1|1||100||1"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(kex::kLanguageErrorText), std::string::npos) << run.err;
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
    // Each page as many times as the report's COPIES asks, as a print
    // naming no copies prints it.
    EXPECT_EQ(kextest::PdfPages(path), 6) << pdf;
    const std::string text = kextest::PdfText(path);
    EXPECT_LT(text.find("Title line"), text.find("First"));
    EXPECT_NE(text.find("Second"), std::string::npos);
  }
  // Nothing of the runs stays in the work folder.
  EXPECT_EQ(kextest::RunCommand("find '" + f.workFolder + "' -type f" + f.NotOwnLock()), "");
}

// A page whose lines never end theirs draws them all in one place: past
// what a page holds on itself, the rest of it is a picture laid over it,
// so the converter's memory stays bounded. The page's first lines stay
// text, the rest shows in the picture, and the next page is text again.
TEST(Kex2Pdf, APageThatDrawsWithoutEndGoesOnAsAPicture) {
  ControlFixture f;
  std::string body;
  for (int i = 0; i < 8000; ++i) body += "{S=9}{100}Region " + std::to_string(i) + "{3000}Product{7000}Units\n";
  const std::string report =
      f.Write("r.kex", "[HEADER]\n[DATA]\nFirst line{\\N}\n" + body + "{\\NP}\nNext page{\\N}\n");
  const ProgramRun run = RunProgram(f, "kex2pdf", {report, f.dir / "r.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string pdf = f.dir / "r.pdf";
  EXPECT_NE(kextest::RunCommand("qpdf --check '" + pdf + "' 2>&1").find("No syntax or stream encoding errors"),
            std::string::npos);
  const std::vector<std::string> pages = kextest::PdfPageTexts(pdf);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0].find("First line"), std::string::npos);
  EXPECT_EQ(pages[0].find("Region 7999"), std::string::npos);
  EXPECT_NE(pages[1].find("Next page"), std::string::npos);
  const std::string images = kextest::RunCommand("pdfimages -list '" + pdf + "'");
  EXPECT_NE(images.find("\n   1     0 image "), std::string::npos) << images;
  EXPECT_EQ(images.find("\n   1     2 "), std::string::npos) << images;
  EXPECT_EQ(images.find("\n   2 "), std::string::npos) << images;
}

// A value the page cannot take costs that value only: kex2pdf, kexprint and
// a host of the library without a display print every other run with the
// old value, and say which line of which report held it.
TEST(NoDisplay, AValueThePageCannotTakeIsNotedAndTheRestPrints) {
  ControlFixture f;
  for (const char* command : {"C=16", "W=251", "S=0", "CS=999", "F=", "C=-1,0,0", "BOXF=1e40,0,10,10"}) {
    const std::string line = "{" + std::string(command) + "}Kept{\\N}";
    const std::string report = f.Write("bad.kex", "[HEADER]\n[DATA]\nBefore Kept{\\N}\n" + line + "\nAfter{\\N}\n");
    const std::string note =
        report + ": line \"" + line + "\": " + command + ": " + f.process->Language(kex::kTextCommandRefused);
    for (const PrintRun& r : PrintWithoutDisplay(f, report)) {
      SCOPED_TRACE(std::string(r.program) + " " + command);
      EXPECT_EQ(r.run.status, 0) << r.run.err;
      const std::string text = kextest::PdfText(r.pdf);
      EXPECT_NE(text.find("Before"), std::string::npos) << text;
      EXPECT_NE(text.find("After"), std::string::npos) << text;
      // The run after the refused value is as wide as before it: same font.
      std::vector<double> kept;
      for (const kextest::PdfWord& w : kextest::PdfWords(r.pdf))
        if (w.text == "Kept") kept.push_back(w.right - w.x);
      ASSERT_EQ(kept.size(), 2u) << text;
      EXPECT_NEAR(kept[0], kept[1], 0.01);
      // The programs say it on standard error; the library's host reads it
      // in LastError of a call that answered 0.
      const std::string said = std::string(r.program) == "kexhost" ? "response: 0|" + note + "\n"
                                                                   : std::string(r.program) + ": " + note + "\n";
      EXPECT_NE(r.run.err.find(said), std::string::npos) << r.run.err;
      ::unlink(r.pdf.c_str());
    }
  }
  EXPECT_EQ(f.WorkFilesLeft(), "");
}

// A note names only what the user wrote, the report's settings or the
// listing settings of KEX.INI: not a value the converter made of it, not a
// good page side the default paper took the place of with a bad one or
// none, and not DES, which paper has no use for. A value that is no number
// is said as one out of range is.
TEST(NoDisplay, ANoteNamesOnlyTheValueTheUserWrote) {
  ControlFixture f;
  const std::string host = std::string(KEX_PROGRAM_DIR) + "/kexhost";
  const std::string refused = f.process->Language(kex::kTextCommandRefused);
  const std::string alone = f.process->Language(456);
  struct Case {
    const char* ini;
    const char* settings;  // nullptr: a listing is printed
    std::vector<std::string> named;
    std::vector<std::string> alone;  // page sides given without the other
  } cases[] = {
      {"", "DES=195\n", {}},
      {"", "PAGELENGTH=300\nPAGEWIDTH=11900\n", {"PAGELENGTH=300"}},
      {"", "PAGELENGTH=16000\n", {}, {"PAGELENGTH=16000"}},
      {"", "PAGEWIDTH=abc\nPAGELENGTH=16000\n", {"PAGEWIDTH=abc"}},
      {"", "PAGEWIDTH=0\nPAGELENGTH=16000\n", {"PAGEWIDTH=0"}},
      {"", "PAGEWIDHT=9000\n", {}, {"PAGEWIDHT=9000"}},
      {"", "PAGELENGHT=abc\nPAGEWIDTH=11900\n", {"PAGELENGHT=abc"}},
      {"", "LM=99999\n", {"LM=99999"}},
      {"", "LM=abc\nPLM=abc\nPTM=-\nMAXY=none\n", {"LM=abc", "PLM=abc", "PTM=-", "MAXY=none"}},
      {"TXT_LENGTH=300\n", nullptr, {"TXT_LENGTH=300"}},
      {"TXT_WIDTH=5\nTXT_LENGTH=16838\n", nullptr, {"TXT_WIDTH=5"}},
      {"TXT_FONTSIZE=400\n", nullptr, {}},
      {"TXT_LENGTH=abc\n", nullptr, {"TXT_LENGTH=abc"}},
      {"TXT_LENGTH=0\nTXT_WIDTH=-5\n", nullptr, {"TXT_LENGTH=0", "TXT_WIDTH=-5"}},
      {"TXT_FONTSIZE=-3\n", nullptr, {"TXT_FONTSIZE=-3"}},
      {"TXT_FONTSIZE=0\n", nullptr, {"TXT_FONTSIZE=0"}},
      {"TXT_FONTSIZE=abc\n", nullptr, {"TXT_FONTSIZE=abc"}},
      // Past the largest size a font takes, not the spacing or the size
      // the converter would make of it.
      {"TXT_FONTSIZE=1e400\n", nullptr, {"TXT_FONTSIZE=1e400"}},
      {"LST_FONTSIZE=1e400\n", nullptr, {"LST_FONTSIZE=1e400"}},
      {"TXT_FONTSIZE=3000\n", nullptr, {"TXT_FONTSIZE=3000"}},
  };
  for (const Case& c : cases) {
    kextest::WriteFile(f.dataFolder + "/KEX.INI", c.ini);
    const bool lst = std::string(c.ini).rfind("LST_", 0) == 0;
    const std::string file = c.settings ? f.Write("r.kex", std::string(c.settings) + "[HEADER]\n[DATA]\nText{\\N}\n")
                                        : f.Write(lst ? "l.lst" : "l.txt", "Text\n");
    for (const auto& [program, run] :
         {std::pair{"kex2pdf", RunProgram(f, "kex2pdf", {file, f.dir / "a.pdf"})},
          std::pair{"kexhost", RunWithoutDisplay(f, host, {file, f.dir / "b.pdf"})}}) {
      SCOPED_TRACE(std::string(program) + ": " + c.ini + (c.settings ? c.settings : ""));
      EXPECT_EQ(run.status, 0) << run.err;
      const std::string& said = run.err;  // the host's answer too
      size_t notes = 0;
      for (size_t at = said.find(refused); at != std::string::npos; at = said.find(refused, at + 1)) ++notes;
      EXPECT_EQ(notes, c.named.size()) << said;
      for (const std::string& value : c.named)
        EXPECT_NE(said.find(value + ": " + refused), std::string::npos) << said;
      EXPECT_EQ(said.find(alone) != std::string::npos, !c.alone.empty()) << said;
      for (const std::string& value : c.alone) EXPECT_NE(said.find(value + ": " + alone), std::string::npos) << said;
    }
  }
}

// A barcode run its kind cannot carry is drawn as no symbol, which would
// read as other data, and said: kex2pdf, kexprint and a host of the
// library without a display name the report and the line, and print the
// rest; a run its kind reads by its own rule is drawn without a word. A
// symbol drawn with a wrong check digit, which no scanner reads, is said
// with the digit it takes.
TEST(NoDisplay, ABarcodeItsKindCannotCarryIsNoted) {
  ControlFixture f;
  enum Said { kNothing, kRefused, kCheckDigit };
  struct Case {
    const char* word;
    std::string run;
    Said said;
    char right = 0;
  } cases[] = {
      {"B128B", "caf\xE9 x", kRefused},      {"B128B", "tab\there", kRefused},  {"B128B", "ok text", kNothing},
      {"BAR", "lower ok", kNothing},          {"BAR", "AT@HOME", kRefused},      {"B39", "AB*CD", kRefused},
      {"BAR", "A#B", kRefused},               {"EAN13", "12345", kRefused},      {"EAN13", "40063813339X", kRefused},
      {"EAN13", "400638133393", kNothing},
      {"EAN13", "4006381333932", kCheckDigit, '1'},                              {"EAN8", "1234567", kRefused},
      {"EAN8", "96385070", kCheckDigit, '4'}, {"B32", "12345678", kRefused},     {"B32", "012345670", kCheckDigit, '6'},
      {"B2OF5INT", "123", kRefused},          {"B2OF5BAR", "12A", kRefused},     {"B128C", "123", kNothing},
      {"B128C", "12a4", kRefused},            {"BEAN128", "--..--", kRefused},   {"BEAN128N", "AB-12", kNothing},
  };
  const kex::LanguageTable& language = f.process->Language;
  for (const Case& c : cases) {
    const std::string line = "{100;" + std::string(c.word) + "}" + c.run + "{NOBAR}After{\\N}";
    const std::string report = f.Write("bar.kex", "[HEADER]\n[DATA]\nBefore{\\N}\n" + line + "\n");
    const std::string named = std::string(c.word == std::string("BAR") ? "B39" : c.word) + " \"" + c.run + "\"";
    const std::string said =
        report + ": line \"" + line + "\": " +
        (c.said == kCheckDigit ? kex::EntryWithName(language(kex::kTextCheckDigitWrong), named) + " " +
                                     kex::EntryWithName(language(kex::kTextCheckDigitRight), std::string(1, c.right))
                               : kex::EntryWithName(language(kex::kTextBarcodeRefused), named) + " " +
                                     language(kex::kTextBarcodeTakes));
    for (const PrintRun& r : PrintWithoutDisplay(f, report)) {
      SCOPED_TRACE(std::string(r.program) + " " + c.word + " " + c.run);
      EXPECT_EQ(r.run.status, 0) << r.run.err;
      const std::string text = kextest::PdfText(r.pdf);
      EXPECT_NE(text.find("Before"), std::string::npos) << text;
      EXPECT_NE(text.find("After"), std::string::npos) << text;
      EXPECT_EQ(r.run.err.find(said) != std::string::npos, c.said != kNothing) << r.run.err;
      if (c.said == kNothing) EXPECT_EQ(r.run.err.find(": line \""), std::string::npos) << r.run.err;
      ::unlink(r.pdf.c_str());
    }
  }
  EXPECT_EQ(f.WorkFilesLeft(), "");
}

// Each run is read in the code page of its font's character set, and the
// date is the user's: what pdftotext reads back is what the reader sees.
TEST(Kex2Pdf, PrintsEachRunInItsCodePageAndTheDateInTheUsersForm) {
  ControlFixture f;
  const std::string report = f.Write("r.kex",
                                     "[HEADER]\n[DATA]\n"
                                     "{CS=204}\xC0\xC1\xC2{\\N}\n"
                                     "{CS=161}\xC1\xC2\xC3{\\N}\n"
                                     "{CS=0}\xC0\xC1\xC2{\\N}\n"
                                     "{S=10.5}dated @@date{\\N}\n");
  // The locale's short date; with no locale dd/mm/yyyy, as it always was.
  const auto today = [](const std::string& locale) {
    const QDate date = QDate::currentDate();
    if (locale == "C") return date.toString("dd/MM/yyyy").toStdString();
    return QLocale(QString::fromStdString(locale.substr(0, locale.find('.'))))
        .toString(date, QLocale::ShortFormat)
        .toStdString();
  };
  for (const std::string locale : {"de_DE.UTF-8", "en_US.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    const std::string pdf = f.dir / "r.pdf";
    const std::string before = today(locale);
    const ProgramRun run = RunProgram(f, "kex2pdf", {report, pdf}, locale);
    const std::string after = today(locale);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = kextest::PdfText(pdf);
    EXPECT_NE(text.find("\xD0\x90\xD0\x91\xD0\x92"), std::string::npos) << text;  // АБВ
    EXPECT_NE(text.find("\xCE\x91\xCE\x92\xCE\x93"), std::string::npos) << text;  // ΑΒΓ
    EXPECT_NE(text.find("\xC3\x80\xC3\x81\xC3\x82"), std::string::npos) << text;  // ÀÁÂ
    EXPECT_TRUE(text.find("dated " + before) != std::string::npos ||
                text.find("dated " + after) != std::string::npos)
        << before << " in " << text;
  }
}

TEST(Kex2Pdf, WritesThroughALinkKeepingTheModeAndLeavesAReadOnlyFile) {
  ControlFixture f;
  const std::string report = f.Write("r.kex", "[HEADER]\n[DATA]\nText{\\N}\n");
  ::mkdir((f.dir / "elsewhere").c_str(), 0755);
  const std::string real = f.dir / "elsewhere/real.pdf", link = f.dir / "linked.pdf", locked = f.dir / "locked.pdf";
  kextest::WriteFile(real, "old");
  ::chmod(real.c_str(), 0640);
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  kextest::WriteFile(locked, "old");
  ::chmod(locked.c_str(), 0444);

  const ProgramRun run = RunProgram(f, "kex2pdf", {report, link});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(S_ISLNK(kextest::Lstat(link).st_mode));
  EXPECT_NE(kextest::PdfText(real).find("Text"), std::string::npos);
  EXPECT_EQ(kextest::Lstat(real).st_mode & 07777, 0640u);

  const ProgramRun refused = RunProgram(f, "kex2pdf", {report, locked});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("kex2pdf: " + locked + ": the file is read-only; it was left as it is\n"), std::string::npos)
      << refused.err;
  EXPECT_EQ(kextest::ReadFile(locked), "old");
  EXPECT_EQ(kextest::FolderNames(f.dir / "elsewhere"), std::set<std::string>{"real.pdf"});
  EXPECT_EQ(f.WorkFilesLeft(), "");
}

// The PDF is drawn straight into a file of the target's folder that has no
// name until the job ends: a converter killed while drawing leaves the old
// target and nothing beside it.
TEST(Kex2Pdf, DrawsBesideTheTargetAndAKilledJobLeavesNothingThere) {
  ControlFixture f;
  std::string body = "[HEADER]\n[DATA]\n";
  for (int i = 0; i < 12000; ++i) body += "Line " + std::to_string(i) + " of a long report{\\N}\n";
  const std::string report = f.Write("r.kex", body);
  ::mkdir((f.dir / "out").c_str(), 0755);
  const std::string pdf = f.dir / "out/r.pdf";
  const std::string folder = f.dir / "out";
  // The unnamed file shows among the program's open files, in the target's
  // folder, once pages are drawn: the job is held there and killed. One
  // that ended before it was seen drawing is started again.
  const auto drawing = [&](pid_t pid) {
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
      const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
      if (target.rfind(folder + "/", 0) == 0 && target.find("(deleted)") != std::string::npos) return true;
    }
    return false;
  };
  kextest::Hold held = kextest::Hold::Ended;
  for (int attempt = 0; attempt < 5 && held == kextest::Hold::Ended; ++attempt) {
    kextest::WriteFile(pdf, "old");
    const pid_t pid = kextest::SpawnProgram(
        "kex2pdf", {report, pdf},
        {{"TEMP", f.dir / "temp"}, {"PROGRAMDATA", f.dir / "data"}, {"QT_QPA_PLATFORM", "offscreen"}},
        f.dir.path(), "/dev/null", "/dev/null");
    ASSERT_GT(pid, 0);
    held = kextest::HoldWhen(pid, [&] { return drawing(pid); });
    if (held != kextest::Hold::Ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  ASSERT_EQ(held, kextest::Hold::Held) << "no file was seen drawn beside the target";
  EXPECT_EQ(kextest::ReadFile(pdf), "old");
  EXPECT_EQ(kextest::FolderNames(folder), std::set<std::string>{"r.pdf"});

  const ProgramRun run = RunProgram(f, "kex2pdf", {f.Write("short.kex", "[HEADER]\n[DATA]\nShort{\\N}\n"), pdf});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(kextest::PdfText(pdf).find("Short"), std::string::npos);
  EXPECT_EQ(kextest::FolderNames(folder), std::set<std::string>{"r.pdf"});
}

// A report that takes itself in 600 times would make a copy of 600 MB: it
// is refused as what its includes add reaches the cap, and no file the
// program writes may pass the report and the cap; the copy goes.
TEST(Kex2Pdf, RefusesAReportWhoseIncludesPassTheCapAtTheCap) {
  ControlFixture f;
  std::string text = "[HEADER]\r\n[DATA]\r\n";
  for (int i = 0; i < 1000; ++i) text += std::string(990, 'x') + "{\\N}\r\n";
  for (int i = 0; i < 600; ++i) text += "{COPY=big.kex}\r\n";
  const std::string report = f.Write("big.kex", text);
  const ProgramRun run = RunProgram(f, "kex2pdf", {report, f.dir / "big.pdf"}, "",
                                    "prlimit --fsize=" + std::to_string(536870912 + text.size()));
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(report + ": its included files add more than 536870912 bytes to it."),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(kextest::Exists(f.dir / "big.pdf"));
  EXPECT_EQ(f.WorkFilesLeft(), "");
}

// Settings no page can take give way to their defaults: the text stands on
// page 1 of one.
TEST(Kex2Pdf, PrintsTheTextOnPageOneWhateverTheSettingsSay) {
  ControlFixture f;
  const std::string report =
      f.Write("bad.kex", "PAPERSIZE=Z9\r\nLM=abc\r\nMAXY=-5\r\nSPACING=0\r\n[HEADER]\r\n[DATA]\r\nhello{\\N}\r\n");
  const ProgramRun run = RunProgram(f, "kex2pdf", {report, f.dir / "bad.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(kextest::PdfPages(f.dir / "bad.pdf"), 1);
  EXPECT_NE(kextest::PdfText(f.dir / "bad.pdf").find("hello"), std::string::npos);
}

// A report in a folder whose name is not UTF-8, printed from another
// folder by kex2pdf and by a host of the library: the picture, the include
// and the table named relative to it are found, and the PDF is written
// there. Names stay the file system's bytes to the end.
TEST(Kex2Pdf, PrintsWhatLiesBesideAReportInAFolderWhoseNameIsNotUtf8) {
  ControlFixture f;
  const std::string odd = f.dir / "r\xff\xfe-\xe9";
  ASSERT_EQ(::mkdir(odd.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((odd + "/parts").c_str(), 0755), 0);
  kextest::WriteFile(odd + "/logo.bmp", kextest::OnePixelBitmap());  // red
  kextest::WriteFile(odd + "/parts/a.txt", "INCLUDED LINE{\\N}\r\n");
  kextest::WriteFile(odd + "/parts/t.cnv", "99=67\r\n");  // c to C
  const std::string report = odd + "/r.kex";
  kextest::WriteFile(report, "CONVERSION=parts/t.cnv\r\n[HEADER]\r\n[DATA]\r\n{PIC=logo.bmp,600,600,1500,1000}abc{\\N}\r\n"
                             "{COPY=parts/a.txt}\r\n");
  constexpr int kDrawn = 6000;  // 1500 x 1000 twips: some 100 x 66 pixels at 96 dots an inch
  const std::string host = std::string(KEX_PROGRAM_DIR) + "/kexhost";
  struct Run {
    const char* program;
    ProgramRun run;
    std::string pdf;
  } runs[] = {
      {"kex2pdf", RunProgram(f, "kex2pdf", {report, odd + "/a.pdf"}), odd + "/a.pdf"},
      {"kexhost", RunWithoutDisplay(f, host, {report, odd + "/c.pdf"}), odd + "/c.pdf"},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.program);
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    // Read back by tools that are given plain names.
    const std::string plain = f.dir / "plain.pdf";
    kextest::WriteFile(plain, kextest::ReadFile(r.pdf));
    const std::string text = kextest::PdfText(plain);
    EXPECT_NE(text.find("abC"), std::string::npos) << text;
    EXPECT_NE(text.find("INCLUDED LINE"), std::string::npos) << text;
    EXPECT_GT(kextest::RedPixels(kextest::PdfFirstPage(plain)), kDrawn);
  }
  EXPECT_EQ(f.WorkFilesLeft(), "");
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

TEST(Kex2Pdf, FindsATemplateNamedBesideItsDataFile) {
  ControlFixture f;
  ::mkdir((f.dir / "orders").c_str(), 0755);
  f.Write("orders/t.ktt", "[HEADER]\n[DATA]\n[ROW:@NAME]\nOrder of @NAME{\\N}\n");
  f.Write("orders/rel.ktp", "TEMPLATE=t.ktt\n|ROW|Smith|\n");
  // Started from another folder, with the data file named relative to it.
  const ProgramRun run = RunProgram(f, "kex2pdf", {"orders/rel.ktp, orders/rel.pdf, -V"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(kextest::PdfText(f.dir / "orders/rel.pdf").find("Order of Smith"), std::string::npos);
  EXPECT_EQ(f.WorkFilesLeft(), "");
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
  // A fourteenth field names the PDF file to print into instead.
  const ProgramRun pdf =
      RunProgram(f, "kexprint", {"#EXPERTMODE|" + report + "|||1|0|1|1||100||1|0|" + f.dir / "out.pdf"});
  EXPECT_EQ(pdf.status, 0) << pdf.err;
  EXPECT_NE(kextest::PdfText(f.dir / "out.pdf").find("Text"), std::string::npos);
}

// A report's name alone is no print string: it says nothing of the printer,
// the pages or the copies. Refused, naming what kexprint takes, and what
// prints a report named alone into a file.
TEST(KexPrint, AReportNamedAloneIsRefusedNamingThePrintString) {
  ControlFixture f;
  const std::string report = f.Write("r.kex", "[HEADER]\n[DATA]\nText{\\N}\n");
  const ProgramRun run = RunProgram(f, "kexprint", {report});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.rfind("kexprint: " + report + ": not a print string: kexprint takes one argument beginning "
                          "\"#EXPERTMODE|\"", 0),
            0u)
      << run.err;
  EXPECT_NE(run.err.find("kex2pdf REPORT TARGET"), std::string::npos) << run.err;
  EXPECT_EQ(f.WorkFilesLeft(), "");
}

// A page list that prints nothing says why: the odd or even pages asked for
// left out the pages listed, or the report has none of them. The file to
// print into is not written.
TEST(KexPrint, APageListPrintingNothingSaysWhy) {
  ControlFixture f;
  const std::string report = f.Write("three.kex", kextest::PagedReport(3));
  const std::string pdf = f.dir / "out.pdf";
  const struct {
    const char *list, *even, *odd, *said;
  } cases[] = {
      {"2", "0", "1", "only odd pages were asked for, and the pages asked for (2) hold none"},
      {"1,3", "1", "0", "only even pages were asked for, and the pages asked for (1,3) hold none"},
      {"6-9", "0", "1", "no page of the report is among the pages asked for (6-9)"},
      {"6-9", "1", "1", "no page of the report is among the pages asked for (6-9)"},
      {"2", "0", "0", "neither odd nor even pages were asked for"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " even " + c.even + " odd " + c.odd);
    const ProgramRun run = RunProgram(f, "kexprint", {"#EXPERTMODE|" + report + "||" + c.list + "|1|0|" + c.even +
                                                          "|" + c.odd + "||100||0|0|" + pdf});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("kexprint: " + report + ": " + c.said + ": nothing was printed."), std::string::npos)
        << run.err;
    EXPECT_FALSE(kextest::Exists(pdf));
  }
}

// A file has no spooler jobs: copies into a PDF file all go into the one
// file named, in the order a printer gets them, and no other file is
// written, replaced or removed, whoever asked for the copies.
TEST(KexPrint, CopiesGoIntoTheOneFileNamed) {
  std::string eight = "[HEADER]\n[DATA]\n";
  for (int page = 1; page <= 8; ++page) eight += "Page " + std::to_string(page) + (page < 8 ? "{\\NP}\n" : "{\\N}\n");
  struct Case {
    const char* name;
    bool twoCopiesInReport;
    std::string collate;  // "": the report's copies, printed by a host without print arguments
    std::vector<int> pages;
  } const cases[] = {
      {"uncollated", false, "0", {2, 2, 3, 3}},
      {"collated", false, "1", {2, 3, 2, 3}},
      {"the report's COPIES=2", true, "", {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8}},
  };
  for (const Case& c : cases) {
    for (const char* program : {"kexprint", "kexhost"}) {
      if (c.collate.empty() && std::string(program) == "kexprint") continue;  // kexprint always has arguments
      SCOPED_TRACE(std::string(program) + ", " + c.name);
      ControlFixture f;
      const std::string report = f.Write("eight.kex", (c.twoCopiesInReport ? "COPIES=2\n" : "") + eight);
      const std::string pdf = f.dir / "out.pdf";
      const std::string sibling = f.Write("out-2.pdf", "unrelated"), other = f.Write("out-3.pdf", "another");
      const std::set<std::string> before = kextest::FolderNames(f.dir.path());
      const std::string args = "#EXPERTMODE|" + report + "||2-3|2|" + c.collate + "|1|1||100||1|0|" + pdf;
      kextest::ProgramRun run;
      if (std::string(program) == "kexprint") run = f.RunHere("kexprint", {args});
      else if (c.collate.empty()) run = f.RunHere("kexhost", {report, pdf});
      else run = f.RunHere("kexhost", {"--print", args, pdf});
      EXPECT_EQ(run.exitCode, 0) << run.err;
      if (std::string(program) == "kexhost") EXPECT_NE(run.out.find("response: 0|"), std::string::npos) << run.out;
      std::vector<std::string> shown;
      for (std::string page : kextest::PdfPageTexts(pdf)) {
        page.erase(0, page.find_first_not_of(" \n"));
        page.erase(page.find_last_not_of(" \n") + 1);
        shown.push_back(page);
      }
      std::vector<std::string> expected;
      for (int page : c.pages) expected.push_back("Page " + std::to_string(page));
      EXPECT_EQ(shown, expected);
      EXPECT_EQ(kextest::ReadFile(sibling), "unrelated");
      EXPECT_EQ(kextest::ReadFile(other), "another");
      std::set<std::string> after = before;
      after.insert("out.pdf");
      EXPECT_EQ(kextest::FolderNames(f.dir.path()), after);
    }
  }
}

// A print asking for a count of copies a print does not make (1 to 999,
// as the print dialog offers) is refused whole, alike on every route and
// for every count: too many, none, fewer than none, a fraction, a count
// with more after it, or no number at all; no number is read out of what
// is no count. It says what was asked before a page is made or a job
// queued: copies are made one by one, and a slip of the pen would run for
// hours; a count that is none is no count of one.
TEST(KexPrint, CopiesAPrintDoesNotMakeAreRefusedAlikeBeforeAPageIsMade) {
  ControlFixture f;
  kextest::WriteFile(f.dataFolder + "/E-PRINTER.INI", kextest::RemoteJobPrinters());
  const std::string plain = f.Write("r.kex", "[HEADER]\n[DATA]\nText{\\N}\n");
  const std::string many = f.Write("many.kex", "COPIES=1e9\n[HEADER]\n[DATA]\nText{\\N}\n");
  const std::string pdf = f.dir / "out.pdf";
  const std::string bound = " copies were asked for, where a print makes 1 to 999: nothing was ";
  auto print = [&](const std::string& copies, const std::string& collate, const std::string& printer = "") {
    return "#EXPERTMODE|" + plain + "|" + printer + "||" + copies + "|" + collate + "|1|1||100||1|0|" +
           (printer.empty() ? pdf : "");
  };
  // The counts, as given and as said.
  const struct Count {
    std::string given, said;
  } counts[] = {{"0", "0"},           {"-1", "\"-1\""},     {"abc", "\"abc\""}, {"0.5", "\"0.5\""},
                {"1000", "1000"},     {"1e9", "\"1e9\""},     {"2.5", "\"2.5\""}, {"1,5", "\"1,5\""},
                {"3x", "\"3x\""},     {"999x", "\"999x\""},   {"1e2", "\"1e2\""}};
  struct Case {
    std::string name, program;
    std::vector<std::string> args;
    int status;
    std::string said;
  };
  std::vector<Case> cases{{"the report's COPIES, printed by a host", "kexhost", {many, pdf}, 0,
                           "response: 8|" + many + ": 1000000000" + bound + "printed."}};
  for (const Count& c : counts) {
    cases.push_back({"kexprint, " + c.given, "kexprint", {print(c.given, "0")}, 1,
                     "kexprint: " + plain + ": " + c.said + bound + "printed."});
    cases.push_back({"kexprint collated, " + c.given, "kexprint", {print(c.given, "1")}, 1,
                     "kexprint: " + plain + ": " + c.said + bound + "printed."});
    cases.push_back({"the library's print arguments, " + c.given, "kexhost", {"--print", print(c.given, "0"), pdf}, 0,
                     "response: 8|" + plain + ": " + c.said + bound + "printed."});
    cases.push_back({"kexprint to a printer at another site, " + c.given, "kexprint", {print(c.given, "0", "Branch")},
                     1, "kexprint: " + plain + ": " + c.said + bound + "queued."});
    cases.push_back({"the library to a printer at another site, " + c.given, "kexhost",
                     {"--print", print(c.given, "1", "Branch")}, 0,
                     "response: 8|" + plain + ": " + c.said + bound + "queued."});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kextest::ProgramRun run = f.RunHere(c.program, c.args);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, c.status) << run.err;
    EXPECT_NE((run.out + run.err).find(c.said + "\n"), std::string::npos) << run.out << run.err;
    EXPECT_FALSE(kextest::Exists(pdf));
    EXPECT_FALSE(kextest::Exists(f.dir / "out-2.pdf"));
    EXPECT_TRUE(kextest::FilesEndingIn(f.workFolder + "/E-Queue", ".data").empty());
  }

  // Handed a work copy by the window, it names the report the user opened.
  const kextest::ProgramRun named =
      f.RunHere("kexprint", {print("1000", "0")}, {{kex::kPrintReportNameVariable, "/home/ann/Sales report.kex"}});
  EXPECT_EQ(named.exitCode, 1) << named.err;
  EXPECT_NE(named.err.find("kexprint: /home/ann/Sales report.kex: 1000" + bound + "printed.\n"), std::string::npos)
      << named.err;
  EXPECT_EQ(named.err.find(plain), std::string::npos) << named.err;
}

// One report, one print: a print that names no copies (the library without
// print arguments, print arguments whose copies field is empty, kex2pdf,
// the window's PDF export) prints the report's own COPIES, on paper, into a
// PDF file and to a printer at another site alike; a print that names its
// copies prints those.
TEST(KexPrint, APrintThatNamesNoCopiesPrintsTheReportsOwn) {
  ControlFixture f;
  kextest::WriteFile(f.dataFolder + "/E-PRINTER.INI", kextest::RemoteJobPrinters());
  const std::string report =
      f.Write("r.kex", "COPIES=3\n[HEADER]\n[DATA]\nFirst{\\N}\n{\\NP}\nSecond{\\N}\n");
  const std::string pdf = f.dir / "out.pdf";
  auto print = [&](const std::string& copies, const std::string& printer = "") {
    return "#EXPERTMODE|" + report + "|" + printer + "||" + copies + "|0|1|1||100||1|0|" + (printer.empty() ? pdf : "");
  };
  const std::vector<std::string> three{"First", "First", "First", "Second", "Second", "Second"};
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> pages;  // none: a job to a printer at another site
    std::string copies;              // what that job asks for
  } cases[] = {
      {"the library without print arguments", "kexhost", {report, pdf}, three, ""},
      {"the library's print arguments without copies", "kexhost", {"--print", print(""), pdf}, three, ""},
      {"kexprint's print arguments without copies", "kexprint", {print("")}, three, ""},
      {"kex2pdf", "kex2pdf", {report, pdf}, three, ""},
      {"the window's PDF export", "kexexport", {report, pdf}, three, ""},
      {"kexprint to a printer at another site without copies", "kexprint", {print("", "Branch")}, {}, "3"},
      {"kexprint's print arguments with one copy", "kexprint", {print("1")}, {"First", "Second"}, ""},
      {"kexprint's print arguments with two copies", "kexprint", {print("2")},
       {"First", "First", "Second", "Second"}, ""},
      {"the library to a printer at another site with one copy", "kexhost", {"--print", print("1", "Branch")}, {},
       "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(pdf.c_str());
    for (const std::string& name : kextest::FolderNames(f.workFolder + "/E-Queue"))
      ::unlink((f.workFolder + "/E-Queue/" + name).c_str());
    const kextest::ProgramRun run = f.RunHere(c.program, c.args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("response: 8"), std::string::npos) << run.out;
    if (c.pages.empty()) {
      // The one job asks the site for the copies.
      const std::vector<std::string> jobs = kextest::FilesEndingIn(f.workFolder + "/E-Queue", ".data");
      ASSERT_EQ(jobs.size(), 1u);
      std::string container, error;
      kex::UnpackedContainer unpacked;
      ASSERT_TRUE(kex::OpenPackFile(f.workFolder + "/E-Queue/" + jobs[0], f.dir.path(), container, &error) &&
                  kex::UnpackPackContainer(container, f.dir.path(), kex::AssembleBuiltInShiftKey(), unpacked, &error))
          << error;
      EXPECT_EQ(kex::ReadSettingValue(unpacked.report, "COPIES").value_or(""), c.copies);
      continue;
    }
    std::vector<std::string> shown;
    for (std::string page : kextest::PdfPageTexts(pdf)) {
      page.erase(0, page.find_first_not_of(" \n"));
      page.erase(page.find_last_not_of(" \n") + 1);
      shown.push_back(page);
    }
    EXPECT_EQ(shown, c.pages);
  }
}

// Whatever a call of the library could not do, its Response says it did
// not and LastError names the user's file and the cause, for every method.
TEST(HostWithoutDisplay, EveryFailureNamesTheFileAndTheCause) {
  ControlFixture f;
  const std::string pdf = f.dir / "out.pdf";
  ::mkdir((f.dir / "folder").c_str(), 0755);
  kextest::WriteFile(f.dataFolder + "/maxpages.dat", "MAXPAGES=3\r\n");
  const std::string report = f.Write("r.kex", kextest::PagedReport(1));
  const std::string five = f.Write("five.kex", kextest::PagedReport(5));
  const std::string empty = f.Write("empty.kex", "");
  const std::string emptyListing = f.Write("empty.txt", "");
  const std::string doc = f.Write("report.doc", kextest::PagedReport(1));
  const std::string pipe = f.dir / "pipe.txt";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string longListing = f.Write("long.txt", "first\n" + std::string(1500, 'x') + "\n");
  const std::string longReport = f.Write("long.kex", "[HEADER]\n[DATA]\n" + std::string(1500, 'x') + "\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string said;  // the response line
  } cases[] = {
      {"a file to delete that is not there", {"--kill", f.dir / "gone.kex"},
       "response: 2|" + f.dir / "gone.kex: No such file or directory\n"},
      {"a folder to delete", {"--kill", f.dir / "folder"}, "response: 2|" + f.dir / "folder: is a folder, not a file\n"},
      {"a pattern matching nothing", {"--kill", f.dir / "zz*.kex"},
       "response: 2|" + f.dir / "zz*.kex: no file matches the name; nothing was deleted.\n"},
      {"no file to delete", {"--kill", ""}, "response: 2|No file was named: KexFileName is empty; nothing was deleted.\n"},
      {"a kind that is not packed", {"--pack", doc, f.dir / "out"},
       "response: 9|" + doc + ": not a kind that can be packed: reports (.kex), listings (.txt, .lst, .prn) and data "
                              "files (.kdn, .ktp) can be\n"},
      {"no name for the pack", {"--pack", report, ""}, "response: 8|No name was given for the pack: nothing was written.\n"},
      {"no report to pack", {"--pack", "", f.dir / "out"},
       "response: 5|No report was named: KexFileName is empty; nothing was packed.\n"},
      {"no report to print", {"--print", "#EXPERTMODE||||1|0|1|1||100||1", pdf},
       "response: 5|No report was named: KexFileName (or the report field of the print arguments) is empty; nothing "
       "was printed.\n"},
      {"an empty report", {empty, pdf}, "response: 1|" + empty + ": the report is empty, there is nothing to print.\n"},
      {"an empty listing", {emptyListing, pdf}, "response: 1|" + emptyListing + ": " + f.process->Language(210) + "\n"},
      {"a listing with a line too long", {longListing, pdf},
       "response: 8|" + longListing + ": " + f.process->Language(145) + "\n"},
      {"a report with a line too long", {longReport, pdf},
       "response: 8|" + longReport + ": line 3: " + f.process->Language(145) + "\n"},
      // A file to write in a folder that is not there is named itself.
      {"a report into a missing folder", {"--txt", emptyListing, f.dir / "gone/out.kex"},
       "response: 8|" + f.dir / "gone/out.kex: cannot be written (No such file or directory)"},
      {"a pack into a missing folder", {"--pack", report, f.dir / "gone/p"},
       "response: 8|" + f.dir / "gone/p.Kex: cannot be written (No such file or directory)"},
      {"a print dialog without a display", {report, pdf, "1"},
       "response: 8|" + report + ": the print dialog cannot be shown: there is no display; nothing was printed.\n"},
      {"more pages than the limit", {five, pdf},
       "response: 8|" + five + ": the report has more pages than the page limit (3) allows; MAXPAGES of maxpages.dat "
                               "sets it.\n"},
      // TxtToKex and SaveAsPack write the report all the same, and say so.
      {"an empty listing converted", {"--txt", emptyListing, f.dir / "out.kex"},
       "response: 0|" + emptyListing + ": " + f.process->Language(210) + "\n"},
      // A pipe with no writer is refused, never waited on, table or none.
      {"a pipe converted through a table", {"--txt", pipe, f.dir / "out.kex", "nosuch"},
       "response: 8|" + pipe + ": is not a regular file\n"},
      {"an empty listing packed", {"--pack", emptyListing, f.dir / "listing"},
       "response: 0|" + emptyListing + ": " + f.process->Language(210) + "\n"},
  };
  for (const Case& c : cases) {
    const kextest::ProgramRun run = f.RunHere("kexhost", c.args);
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    EXPECT_NE(run.out.find(c.said), std::string::npos) << c.name << ": " << run.out << run.err;
    EXPECT_FALSE(kextest::Exists(pdf)) << c.name;
    EXPECT_FALSE(kextest::Exists(f.dir / ".Kex")) << c.name;
  }
}

// A report of exactly as many pages as the page limit allows prints them
// all without a word, whatever it ends with (a page break, blank lines, a
// page filled to its foot); one page more is refused, by every program.
TEST(HostWithoutDisplay, AReportOfAsManyPagesAsTheLimitAllowsPrints) {
  ControlFixture f;
  kextest::WriteFile(f.dataFolder + "/maxpages.dat", "MAXPAGES=3\r\n");
  // Three lines fill a page.
  std::string full = "PAGELENGTH=1000\nPAGEWIDTH=4000\nSPACING=200\n[HEADER]\n[DATA]\n";
  for (int line = 1; line <= 9; ++line) full += "L" + std::to_string(line) + "{\\N}\n";
  const struct {
    const char* name;
    std::string text;
    bool fits;
  } cases[] = {
      {"pages apart by page breaks", kextest::PagedReport(3), true},
      {"a page break last", kextest::PagedReport(3) + "{\\NP}\n", true},
      {"blank lines last", kextest::PagedReport(3) + "\n   \n\n", true},
      {"a page break and blank lines last", kextest::PagedReport(3) + "{\\NP}\n\n \n", true},
      {"pages filled to their foot", full, true},
      {"one page more", kextest::PagedReport(4), false},
      {"one line more", full + "L10{\\N}\n", false},
      {"a page break and a line more", kextest::PagedReport(3) + "{\\NP}\n\nP4{\\N}\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string report = f.Write("three.kex", c.text);
    const std::string limit = report + ": the report has more pages than the page limit (3) allows";
    for (const std::string program : {"kex2pdf", "kexhost"}) {
      const std::string pdf = f.dir / "three.pdf";
      ::unlink(pdf.c_str());
      const kextest::ProgramRun run = f.RunHere(program, {report, pdf});
      const std::string said = run.out + run.err;
      EXPECT_EQ(said.find(limit) == std::string::npos, c.fits) << program << ": " << said;
      EXPECT_EQ(kextest::PdfPages(pdf), c.fits ? 3 : -1) << program << ": " << said;
    }
  }
}

std::string Repeated(const std::string& text, int times) {
  std::string all;
  while (times-- > 0) all += text;
  return all;
}

// A character table that cannot be loaded is said, naming the table and the
// cause, as a report's own table is: for the host's table of TxtToKex and
// for the table KEX.INI gives listings. The work goes on without it; so it
// does past an include that cannot be read, which is named with its cause.
TEST(HostWithoutDisplay, ATableOrIncludeThatCannotBeReadIsNotedWithItsCause) {
  ControlFixture f;
  const std::string listing = f.Write("list.txt", "one\ntwo\n");
  const std::string bad = f.Write("bad.cnv", "x=65\n");
  const std::string fifo = f.dir / "fifo.cnv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::mkdir((f.dir / "folder.cnv").c_str(), 0755);
  const std::string binary = f.dir / "program.cnv";
  kextest::WriteFile(binary, std::string("\x7F" "ELF\x02\x01\x01") + std::string(60, '\0') + "\n");
  kextest::TempDir served;
  kextest::WriteFile(served / "page.cnv", "<html>\r\n");
  kextest::LoopbackServer http("http", served.path());
  ASSERT_GT(http.port(), 0);
  auto note = [&](const std::string& table, const std::string& cause) {
    return kex::EntryWithName(f.process->Language(271), table + ": " + cause + ".");
  };
  const std::string out = f.dir / "out.kex";
  struct Case {
    const char* name;
    std::string table, said;
  } cases[] = {
      {"a table name with no table", "nosuch", note(f.dataFolder + "/nosuch.cnv", "No such file or directory")},
      {"a path to no file", f.dir / "gone.cnv", note(f.dir / "gone.cnv", "No such file or directory")},
      {"a table that is no table", bad, note(bad, "line 1: \"x\" is no character code from 0 to 255")},
      {"a folder", f.dir / "folder.cnv", note(f.dir / "folder.cnv", "is a folder, not a file")},
      {"a pipe", fifo, note(fifo, "is not a regular file")},
      // A table fetched is named by its address, never by its copy.
      {"a web page", http.url("/page.cnv"), note(http.url("/page.cnv"), "line 1: \"<html>\" is no character code from 0 to 255")},
      // Bytes of another kind of file are shown escaped, and only the first of them.
      {"a program", binary,
       note(binary, "line 1: \"\\x7FELF\\x02\\x01\\x01" + Repeated("\\x00", 33) + "...\" is no character code from 0 to 255")},
  };
  for (const Case& c : cases) {
    ::unlink(out.c_str());
    const kextest::ProgramRun run = f.RunHere("kexhost", {"--txt", listing, out, c.table});
    EXPECT_FALSE(run.timedOut) << c.name;
    // The note names the listing first.
    EXPECT_NE(run.out.find("response: 0|" + listing + ": " + c.said + "\n"), std::string::npos)
        << c.name << ": " << run.out << run.err;
    EXPECT_NE(kextest::ReadFile(out).find("two"), std::string::npos) << c.name;
  }

  // A listing printed with the table KEX.INI names.
  kextest::WriteFile(f.dataFolder + "/KEX.INI", "TXT_CONVERSION=nosuch\r\n");
  const std::string pdf = f.dir / "out.pdf";
  kextest::ProgramRun run = f.RunHere("kexhost", {listing, pdf});
  EXPECT_NE(run.out.find("response: 0|" + listing + ": " + note(f.dataFolder + "/nosuch.cnv", "No such file or directory") +
                         "\n"),
            std::string::npos)
      << run.out << run.err;
  EXPECT_NE(kextest::PdfText(pdf).find("two"), std::string::npos);
  run = f.RunHere("kexprint", {"#EXPERTMODE|" + listing + "|||1|0|1|1||100||1|0|" + pdf});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("kexprint: " + listing + ": " + note(f.dataFolder + "/nosuch.cnv", "No such file or directory")),
            std::string::npos)
      << run.err;
  // A report's own table that is a program: the report named, the bytes escaped.
  const std::string own = f.Write("own.kex", "CONVERSION=" + binary + "\n[HEADER]\n[DATA]\nText{\\N}\n");
  run = f.RunHere("kex2pdf", {own, pdf});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("kex2pdf: " + own + ": " + note(binary, "line 1: \"\\x7FELF\\x02\\x01\\x01" +
                                                                     Repeated("\\x00", 33) + "...\" is no character"
                                                                     " code from 0 to 255") + "\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find('\x7F'), std::string::npos);

  // Includes: the error line stays in the page, the note says which and why.
  const std::string report =
      f.Write("inc.kex", "[HEADER]\n[DATA]\n{COPY=" + f.dir / "gone.txt" + "}\n{COPY=" + f.dir / "folder.cnv" +
                             "}\nafter{\\N}\n");
  run = f.RunHere("kexhost", {report, pdf});
  EXPECT_NE(run.out.find("response: 0|"), std::string::npos) << run.out << run.err;
  for (const std::string& cause : {f.dir / "gone.txt: No such file or directory", f.dir / "folder.cnv: is a folder, not a file"})
    EXPECT_NE(run.out.find(report + ": an include cannot be read: " + cause), std::string::npos) << run.out;
  EXPECT_NE(kextest::PdfText(pdf).find("after"), std::string::npos);
}

// A language the language file holds nothing of: the library's texts are
// the English ones, and the first call says so, naming the setting.
TEST(HostWithoutDisplay, AnUnknownLanguageServesTheEnglishTextsAndIsSaid) {
  ControlFixture f;
  kextest::WriteFile(f.dataFolder + "/activelang", "ACTIVELANG=Q\r\n");
  const std::string empty = f.Write("empty.txt", "");
  const kextest::ProgramRun run = f.RunHere("kexhost", {empty, f.dir / "out.pdf"});
  EXPECT_NE(run.out.find("response: 1|" + empty + ": " + f.process->Language(210) + "\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(f.dataFolder + "/activelang: ACTIVELANG=Q: the language file holds no texts of this "
                                        "language, so the English texts are used.\n"),
            std::string::npos)
      << run.out;
}

// Every call of the library answers for itself: one that did its work
// leaves Response 0 and LastError empty, whatever the call before it on
// the same Kex left, for every method.
TEST(HostWithoutDisplay, EveryCallSetsItsOwnResponse) {
  ControlFixture f;
  const std::string listing = f.Write("list.txt", "one\n");
  const std::string report = f.Write("r.kex", kextest::PagedReport(1));
  const std::string pdf = f.dir / "out.pdf";
  const struct Case {
    const char* name;
    std::string failing, good;  // a call's words, tabs between them
  } cases[] = {
      {"TxtToKex", "--txt\t" + f.dir / "gone.txt" + "\t" + f.dir / "a.kex", "--txt\t" + listing + "\t" + f.dir / "b.kex"},
      {"TextWidth", "--width\tabc\tArial\tten\t0", "--width\tabc\tArial\t10\t0"},
      {"TextHeight", "--height\tabc\tArial\t10\tno", "--height\tabc\tArial\t10\t0"},
      {"WordWrap", "--wrap\tone two\twide\tArial\t10\t0\t1", "--wrap\tone two\t5000\tArial\t10\t0\t1"},
      {"Stretch", "--stretch\tone two\t3000\tArial\tbig\t0", "--stretch\tone two\t3000\tArial\t10\t0"},
      {"ForceToFit", "--fit\tone\twide\tArial\t0", "--fit\tone\t3000\tArial\t0"},
      {"SaveAsPack", "--pack\t" + report + "\t", "--pack\t" + report + "\t" + f.dir / "p.kex"},
      {"PrintReport", report + "\t" + f.dir / "gone/out.pdf", report + "\t" + pdf},
      {"KillReport", "--kill\t" + f.dir / "gone.kex", "--kill\t" + pdf},
  };
  std::string calls;
  for (const Case& c : cases) calls += c.failing + "\n" + c.good + "\n";
  kextest::WriteFile(f.dir / "calls.txt", calls);
  const kextest::ProgramRun run = f.RunHere("kexhost", {"--one", f.dir / "calls.txt"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // What each call answered: the text from its response line to the next call.
  std::vector<std::string> answers;
  for (size_t at = 0; (at = run.out.find("response: ", at)) != std::string::npos; ++at) {
    std::string answer = run.out.substr(at, run.out.find("\ncall: ", at) - at);
    if (answer.ends_with("\n")) answer.pop_back();
    answers.push_back(answer);
  }
  ASSERT_EQ(answers.size(), 2 * std::size(cases)) << run.out;
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(answers[2 * i].rfind("response: 0|", 0), std::string::npos) << cases[i].name << ": " << answers[2 * i];
    EXPECT_EQ(answers[2 * i + 1], "response: 0|") << cases[i].name;
  }
}

// A folder on a read-only file system: every writer of the library and
// the programs says so, naming the file and the system's cause, and no
// advice about folders that would send the user looking elsewhere.
TEST(HostWithoutDisplay, AReadOnlyFileSystemIsNamedByEveryWriter) {
  ControlFixture f;
  const std::string script = std::string(KEX_TEST_DATA) + "/../tools/on_read_only.sh";
  const std::string folder = f.dir / "readonly";
  ::mkdir(folder.c_str(), 0755);
  const std::string said = kextest::RunCommand("sh '" + script + "' --probe '" + folder + "' 2>&1 && echo mounted");
  if (said.find("mounted") == std::string::npos) GTEST_SKIP() << "no read-only folder can be made here: " << said;
  const std::string report = f.Write("r.kex", kextest::PagedReport(1));
  const std::string listing = f.Write("list.txt", "one\n");
  const std::string program = std::string(KEX_PROGRAM_DIR) + "/";
  const struct Case {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"the library's pack", {program + "kexhost", "--pack", report, folder + "/p.kex"}},
      {"the library's print into a PDF file", {program + "kexhost", report, folder + "/o.pdf"}},
      {"the library's report of a listing", {program + "kexhost", "--txt", listing, folder + "/l.kex"}},
      {"kexprint", {program + "kexprint", "#EXPERTMODE|" + report + "|||1|0|1|1||100||1|0|" + folder + "/o.pdf"}},
      {"kex2pdf", {program + "kex2pdf", report, folder + "/o.pdf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{script, folder};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const kextest::ProgramRun run = f.RunHere("/bin/sh", args);
    ASSERT_NE(run.exitCode, 125) << run.err;
    EXPECT_NE((run.out + run.err).find("Read-only file system"), std::string::npos) << run.out << run.err;
    EXPECT_EQ((run.out + run.err).find(f.process->Language(47)), std::string::npos) << run.out << run.err;
    EXPECT_TRUE(kextest::FolderNames(folder).empty());
  }
}

// A language file cut short: the programs and the library print with the
// texts it holds and say so, naming the file; the whole file says nothing.
TEST(HostWithoutDisplay, ALanguageFileCutShortIsSaid) {
  ControlFixture f;
  // Programs of their own folder, the language file beside them; a copy,
  // not a link: the library follows a link to its own folder.
  const std::string folder = f.dir / "cut";
  ::mkdir(folder.c_str(), 0755);
  for (const char* program : {"kex2pdf", "kexhost", "libkexreport.so"}) {
    kextest::WriteFile(folder + "/" + program, kextest::ReadFile(std::string(KEX_PROGRAM_DIR) + "/" + program));
    ::chmod((folder + "/" + program).c_str(), 0755);
  }
  const std::string whole = kextest::ReadFile(std::string(KEX_PROGRAM_DIR) + "/KEX.LNG");
  const std::string report = f.Write("r.kex", "[HEADER]\n[DATA]\nText{\\N}\n");
  const std::string said = folder + "/KEX.LNG: the language file ends after its line 40, before its last";
  for (const bool cut : {true, false}) {
    size_t at = 0;
    for (int line = 0; line < 40; ++line) at = whole.find('\n', at) + 1;
    kextest::WriteFile(folder + "/KEX.LNG", cut ? whole.substr(0, at) : whole);
    for (const std::string program : {"kex2pdf", "kexhost"}) {
      SCOPED_TRACE(program + (cut ? " cut" : " whole"));
      ::unlink((f.dir / "r.pdf").c_str());
      const kextest::ProgramRun run = f.RunHere(folder + "/" + program, {report, f.dir / "r.pdf"});
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ((run.err + run.out).find(said) != std::string::npos, cut) << run.err << run.out;
      EXPECT_NE(kextest::PdfText(f.dir / "r.pdf").find("Text"), std::string::npos);
    }
  }
}

// TxtToKex takes the page and the font size from the host as they are:
// one that is no number above 0, or a font size no page's font takes,
// ends the call naming it, and nothing is written, the host's listing
// variable left as it was.
TEST(HostWithoutDisplay, TxtToKexRefusesAPageOrFontSizeThatIsNoSize) {
  ControlFixture f;
  const std::string listing = f.Write("list.txt", "one\n");
  kextest::WriteFile(f.dataFolder + "/upper.cnv", "111=79\r\n");
  const std::string out = f.dir / "out.kex";
  struct Case {
    std::string length, width, size, refused;
  } cases[] = {
      {"abc", "11900", "10", "KexPaperLength \"abc\" is not a size: a number of twips"},
      {"16840", "-5", "10", "KexPaperWidth \"-5\" is not a size: a number of twips"},
      {"16840", "11900", "0", "KexFontSize \"0\" is not a size: a number of points"},
      {"", "11900", "10", "KexPaperLength \"\" is not a size"},
      {"16840", "12x", "10", "KexPaperWidth \"12x\" is not a size"},
      {"16840", "11900", "1e999", "KexFontSize \"1e999\" is not a size"},
      {"16840", "11900", "3000", "KexFontSize \"3000\" is not a size: a number of points above 0 up to 2160"},
      {"16840", "11900", "1e300", "KexFontSize \"1e300\" is not a size: a number of points above 0 up to 2160"},
  };
  for (const Case& c : cases) {
    const kextest::ProgramRun run = f.RunHere("kexhost", {"--txt", listing, out, "upper", c.length, c.width, c.size});
    EXPECT_NE(run.out.find("name: " + listing + "\nresponse: 8|" + c.refused), std::string::npos)
        << c.length << "/" << c.width << "/" << c.size << ": " << run.out << run.err;
    EXPECT_NE(run.out.find("; nothing was written.\n"), std::string::npos) << run.out;
    EXPECT_FALSE(kextest::Exists(out));
  }
  // Sizes in any plain number form are taken as they stand.
  const kextest::ProgramRun run = f.RunHere("kexhost", {"--txt", listing, out, "", " 16840 ", "1.19e4", "10.5"});
  EXPECT_NE(run.out.find("response: 0|\n"), std::string::npos) << run.out << run.err;
  EXPECT_NE(kextest::ReadFile(out).find("PAGEWIDTH=1.19e4\r\n"), std::string::npos) << kextest::ReadFile(out);
}

}  // namespace

namespace {

// The words of a printed PDF, by their text.
std::map<std::string, kextest::PdfWord> WordsOf(const std::string& pdf) {
  std::map<std::string, kextest::PdfWord> words;
  for (const kextest::PdfWord& w : kextest::PdfWords(pdf)) words.emplace(w.text, w);
  return words;
}

}  // namespace

// Paper begins every page as the window draws it: page 1 does not take the
// spacing, size or character set the end of the report left, a bracketed
// line is an empty line there too, and a conversion table converts the
// report with its includes read, as the window reads it.
TEST(Kex2Pdf, PrintsEachPageAsTheWindowDrawsIt) {
  ControlFixture f;
  kextest::WriteFile(f.dataFolder + "/zero.cnv", "111=48\r\n");  // o to 0
  kextest::WriteFile(f.dir / "inc_o.txt", "included foo{\\N}\n");
  struct Case {
    const char* name;
    std::string report;
    std::function<void(const std::map<std::string, kextest::PdfWord>&, const std::string& text)> check;
  } cases[] = {
      {"spacing left at the end of the report",
       "[HEADER]\n[DATA]\nA1 first{\\N}\nA2 second{\\N}\n{\\NP}\nB1{\\N}\n{S=20}{SPACING=900}\n",
       [](auto& w, auto&) {
         ASSERT_TRUE(w.count("A1") && w.count("A2"));
         EXPECT_NEAR(w.at("A2").y - w.at("A1").y, 10, 0.5);  // 200 twips
       }},
      {"size and character set set on the next page",
       "[HEADER]\n[DATA]\nFIRST page text{\\N}\n{\\NP}\n{S=24}{CS=161}SECOND \xC1\xC2\xC3{\\N}\nTHIRD{\\N}\n",
       [](auto& w, auto& text) {
         ASSERT_TRUE(w.count("FIRST") && w.count("THIRD"));
         // 8 points on page 1, three times that where S=24 stands.
         EXPECT_NEAR((w.at("THIRD").right - w.at("THIRD").x) / (w.at("FIRST").right - w.at("FIRST").x),
                     3.0, 0.4);
         EXPECT_NE(text.find("\xCE\x91\xCE\x92\xCE\x93"), std::string::npos) << text;  // ΑΒΓ
       }},
      {"a bracketed line", "[HEADER]\n[DATA]\nA1{\\N}\n[NOTE7]\nA3{\\N}\n",
       [](auto& w, auto& text) {
         EXPECT_EQ(text.find("NOTE7"), std::string::npos) << text;
         ASSERT_TRUE(w.count("A1") && w.count("A3"));
         EXPECT_NEAR(w.at("A3").y - w.at("A1").y, 20, 0.5);  // two lines of 200 twips
       }},
      {"a page that draws nothing before one that does", "[HEADER]\n[DATA]\n{\\NP}\n{\\NP}\nTHIRD page{\\N}\n",
       [](auto& w, auto&) {
         ASSERT_TRUE(w.count("THIRD"));
         EXPECT_EQ(w.at("THIRD").page, 3);
       }},
      {"a conversion table and an include", "CONVERSION=zero\n[HEADER]\n[DATA]\nbefore{\\N}\n{COPY=inc_o.txt}\n",
       [&f](auto&, auto& text) {
         EXPECT_NE(text.find("bef0re"), std::string::npos) << text;
         EXPECT_NE(text.find("included f00"), std::string::npos) << text;
         EXPECT_EQ(text.find(f.process->Language(147)), std::string::npos) << text;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string report = f.Write("r.kex", c.report);
    const std::string pdf = f.dir / "r.pdf";
    const ProgramRun run = RunProgram(f, "kex2pdf", {report, pdf});
    ASSERT_EQ(run.status, 0) << run.err;
    c.check(WordsOf(pdf), kextest::PdfText(pdf));
  }
}
