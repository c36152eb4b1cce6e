// A new control: its properties, the process-wide start, starting the viewer
// and deleting reports.
#include <gtest/gtest.h>

#include <QApplication>

#include "control/ControlFixture.h"
#include "platform/qt/QtSurface.h"
#include "support/QtEnvironment.h"

// Checks a control from its construction to its calls, with the results read back from Response,
// LastError, the recorded message boxes and the disk. Each test builds a ControlFixture, which
// brings a process object and a first control already made on it. Tests of the start therefore
// change files or the process's state first and then construct a second control, whose constructor
// does the work under test. Tests of the calls set KexFileName and the button properties before
// calling, as the calls take no arguments.
KEX_QT_TEST_ENVIRONMENT(QApplication);

namespace {

using kextest::ControlFixture;

TEST(KexInstance, StartsWithItsInitialValuesAndItsFolders) {
  ControlFixture f;
  kex::Kex& k = *f.kex;
  EXPECT_TRUE(k.Response.IsEmpty());
  EXPECT_TRUE(k.KexFileName.IsEmpty());
  // A viewer started at these values gets no option letters: a letter marks a departure from them,
  // E when this is 1 and the others when their button is 0.
  EXPECT_EQ(k.EditionEnabled, 0);
  for (int16_t button : {k.DirButtons, k.PrintButtons, k.SendByEMailButton, k.SizeButtons, k.OpenButton,
                         k.SaveButton, k.ExportButton, k.FindButtons})
    EXPECT_EQ(button, 1);
  EXPECT_EQ(k.ViewerArguments, "");

  EXPECT_EQ(f.process->Dirs.DataFolder, f.dataFolder);
  EXPECT_EQ(f.process->Dirs.WorkFolder, f.workFolder);
  for (const char* sub : {"Temp", "E-Queue", "E-Queue-in", "Cache"})
    EXPECT_TRUE(kextest::Exists(f.workFolder + "/" + sub)) << sub;
  EXPECT_EQ(f.process->Dirs.MaxPages, kex::kDefaultMaxPages);
  EXPECT_EQ(f.process->Language(0), "Kex");
  EXPECT_TRUE(f.boxes.shown.empty());
}

TEST(KexInstance, WithoutAPrinterTheFontGoesToTheMeasuringBox) {
  ControlFixture f;
  const kex::SurfaceFont& font = f.process->MeasuringBox().Font;
  EXPECT_EQ(font.name, "Arial");
  EXPECT_EQ(font.size, 10);
  EXPECT_FALSE(font.bold || font.italic || font.underline);
}

TEST(KexInstance, LaterInstancesShareTheTextsAndReadThePageLimitAgain) {
  ControlFixture f;
  // A mark in the shared table: had the second control read the language file again, entry 0 would
  // be "Kex" once more.
  f.process->Language.entries[0] = "kept";
  // Written after the first control started, so a limit of 300 can only come from the second one
  // reading the file.
  kextest::WriteFile(f.dataFolder + "/maxpages.dat", "MAXPAGES=300\r\n");
  // Only the part before the semicolon counts, and "/Kex" is added to it: "other;ignored" gives
  // the work folder "other/Kex", made along with its subfolders.
  kextest::EnvGuard temp("TEMP", f.dir / "other;ignored");
  kex::Kex second(*f.process);
  EXPECT_EQ(f.process->Language(0), "kept");
  EXPECT_EQ(f.process->Dirs.MaxPages, 300);
  EXPECT_EQ(f.process->Dirs.WorkFolder, f.dir / "other/Kex");
  EXPECT_TRUE(kextest::Exists(f.dir / "other/Kex/Cache"));
}

TEST(KexInstance, AMissingOrCorruptLanguageFileIsSaidAndTheInstanceStillWorks) {
  const std::string corrupt = kextest::ReadFile(std::string(KEX_TEST_DATA) + "/language/entry-number-3e9.lng");
  for (const bool missingFile : {true, false}) {
    SCOPED_TRACE(missingFile ? "missing" : "corrupt");
    ControlFixture f;
    if (missingFile) ::unlink((f.programFolder + "/KEX.LNG").c_str());
    else kextest::WriteFile(f.programFolder + "/KEX.LNG", corrupt);
    // The fixture's own start has filled the table, and a filled table is shared, not read again.
    // Emptying it makes the second control go to the damaged or absent file.
    f.process->Language = kex::LanguageTable();
    kex::Kex second(*f.process);
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(f.boxes.shown[0].text, kex::kLanguageErrorText);
    EXPECT_EQ(f.boxes.shown[0].title, kex::kLanguageErrorTitle);
    EXPECT_EQ(second.Response, kex::Variant(kex::kResponseFailed));
    EXPECT_EQ(second.LastError(), kex::kLanguageErrorText);
    kex::Variant missing = f.dir / "none.kex";
    second.KexFileName = missing;
    // The delete failure replaces the failure left by the start, which shows the control still
    // carries out calls.
    second.KillReport();
    EXPECT_EQ(second.Response, kex::Variant(kex::kResponseDeleteFailed));
  }
}

TEST(KexInstance, WhereNoWindowCanBeShownABoxBecomesTheCallsError) {
  ControlFixture f;
  ::unlink((f.programFolder + "/KEX.LNG").c_str());
  // The library's own boxes, on the platform the tests draw offscreen on.
  kex::ControlProcess process(f.catalog.get(), nullptr, &f.clock);
  // Must be set before the control is made, since the constructor looks for the language file in
  // this folder.
  process.Dirs.ProgramFolder = f.programFolder;
  EXPECT_FALSE(process.CanShowWindows);
  kex::Kex k(process);
  EXPECT_EQ(k.Response, kex::Variant(kex::kResponseFailed));
  EXPECT_EQ(k.LastError(), kex::kLanguageErrorText);
}

// The setter is a plain function pointer, so the lambdas in the table can't capture anything.
struct ViewCase {
  const char* name;
  void (*set)(kex::Kex&);
  std::string report;
  std::vector<std::string> expected;  // arguments after the program
};

TEST(KexInstance, ViewKexReportStartsTheViewerWithTheOptionLetters) {
  const std::vector<ViewCase> cases = {
      {"initial values", [](kex::Kex&) {}, "r.kex", {"r.kex"}},
      {"D and Z", [](kex::Kex& k) { k.DirButtons = 0, k.SizeButtons = 0; }, "r.kex", {"r.kex", "/DZ"}},
      {"E and F", [](kex::Kex& k) { k.EditionEnabled = 1, k.FindButtons = 0; }, "r.kex", {"r.kex", "/EF"}},
      {"every letter in order",
       [](kex::Kex& k) {
         // Listed in the order of the letters they yield: E, D, Z, P, M, O, S, X, F.
         k.EditionEnabled = 1, k.DirButtons = 0, k.SizeButtons = 0, k.PrintButtons = 0,
         k.SendByEMailButton = 0, k.OpenButton = 0, k.SaveButton = 0, k.ExportButton = 0, k.FindButtons = 0;
       },
       "r.kex",
       {"r.kex", "/EDZPMOSXF"}},
      {"other values add nothing", [](kex::Kex& k) { k.EditionEnabled = 2, k.DirButtons = -1; }, "r.kex", {"r.kex"}},
      {"arguments win",
       [](kex::Kex& k) {
         // Arguments of one's own replace the letters altogether, so the D that DirButtons = 0
         // would add is absent from what the viewer gets.
         k.ViewerArguments = "EZ";
         k.DirButtons = 0;
       },
       "r.kex",
       {"r.kex", "//EZ"}},
      {"no report", [](kex::Kex& k) { k.SizeButtons = 0; }, "", {"/Z"}},
      {"a name with blanks stays one argument", [](kex::Kex&) {}, "my report.kex", {"my report.kex"}},
  };
  for (const ViewCase& c : cases) {
    // A new fixture for each case keeps the properties and the log of one case out of the next.
    ControlFixture f;
    const std::string log = f.dir / "kex.log";
    kextest::WriteLoggingProgram(f.programFolder + "/kex", log);
    c.set(*f.kex);
    f.kex->KexFileName = c.report;
    f.kex->ViewKexReport();
    // The count leaves out the program itself: "r.kex" with "/DZ" is logged as argc=2, [r.kex],
    // [/DZ]. The brackets show where an argument ends, so a name split at its blank would be seen.
    std::string expected = "argc=" + std::to_string(c.expected.size()) + "\n";
    for (const auto& a : c.expected) expected += "[" + a + "]\n";
    // The viewer is a process of its own and may write its log after the call returns, so the file
    // is waited for.
    EXPECT_EQ(kextest::AwaitFile(log), expected) << c.name;
    EXPECT_EQ(f.ResponseCode(), kex::kResponseDone) << c.name;
  }
}

TEST(KexInstance, ViewKexReportWithoutTheViewerDoesNothing) {
  ControlFixture f;
  f.kex->KexFileName = "r.kex";
  f.kex->ViewKexReport();
  // A viewer that isn't there is no failure to the caller: the response is the same as after a
  // start.
  EXPECT_EQ(f.ResponseCode(), kex::kResponseDone);
  EXPECT_TRUE(f.boxes.shown.empty());
}

TEST(KexInstance, KillReportDeletesFilesAndWildcardMatchesInOneFolder) {
  ControlFixture f;
  const std::string reports = f.dir / "reports";
  ::mkdir(reports.c_str(), 0755);
  ::mkdir((reports + "/sub").c_str(), 0755);
  // One name for each rule of the wildcard below: a match, a match in other case, another first
  // letter, another extension and a match one folder down.
  for (const char* name : {"a1.kex", "A2.KEX", "b.kex", "a3.txt", "sub/a4.kex"})
    kextest::WriteFile(reports + "/" + name, "x");
  ::mkdir((reports + "/a5.kex").c_str(), 0755);

  f.kex->KexFileName = reports + "/b.kex";
  f.kex->KillReport();
  EXPECT_EQ(f.ResponseCode(), kex::kResponseDone);
  EXPECT_FALSE(kextest::Exists(reports + "/b.kex"));

  // Matches a1.kex and A2.KEX, as case doesn't count. The folder a5.kex fits the pattern too but
  // is passed over without making the call fail.
  f.kex->KexFileName = reports + "/a?.kex";
  f.kex->KillReport();
  EXPECT_EQ(f.ResponseCode(), kex::kResponseDone);
  EXPECT_FALSE(kextest::Exists(reports + "/a1.kex"));
  EXPECT_FALSE(kextest::Exists(reports + "/A2.KEX"));
  EXPECT_TRUE(kextest::Exists(reports + "/a3.txt"));
  EXPECT_TRUE(kextest::Exists(reports + "/sub/a4.kex"));
  EXPECT_TRUE(kextest::Exists(reports + "/a5.kex"));

  // What was not deleted, and why.
  const std::pair<std::string, std::string> failures[] = {
      {reports + "/b.kex", reports + "/b.kex: No such file or directory"},
      {reports + "/zz*.kex", reports + "/zz*.kex: no file matches the name; nothing was deleted."},
      {std::string(), "No file was named: KexFileName is empty; nothing was deleted."},
      {reports + "/a5.kex", reports + "/a5.kex: is a folder, not a file"},
      {reports + "/", reports + "/: names a folder, not a file; nothing was deleted."},
  };
  // The order matters: b.kex is gone only because the first call above deleted it, and a5.kex is
  // still there because the wildcard spared it. Named outright, that folder is a failure.
  for (const auto& [name, why] : failures) {
    f.kex->KexFileName = name;
    f.kex->KillReport();
    EXPECT_EQ(f.ResponseCode(), kex::kResponseDeleteFailed) << name;
    EXPECT_EQ(f.kex->LastError(), why) << name;
  }
}

}  // namespace
