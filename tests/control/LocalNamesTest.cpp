// Names of files of this machine never reach the network, whichever way a
// report names them (the report itself, an include, its character table)
// and whichever program reads them: one that is missing or cannot be read
// is said so with its cause. A loopback proxy in every proxy variable
// stands in for the network and writes down each request it gets.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>

#include "control/PrintFixture.h"
#include "net/LoopbackServer.h"
#include "support/GeneratedNames.h"
#include "tools/SnapSession.h"

namespace {

using kextest::PrintFixture;

// Started in the test's folder, with the proxy in this process too: the
// library and the window's loader run here.
struct ProxiedFixture : PrintFixture {
  kextest::LoopbackProxy proxy{dir / "proxy.log"};
  kextest::LoopbackProxy::InThisProcess proxied{proxy};
  kextest::FolderGuard in{dir.path()};

  kextest::ProgramRun Kex2pdf(const std::string& name, const std::string& pdf) {
    return RunHere("kex2pdf", {name, pdf}, proxy.Environment());
  }
  kextest::ProgramRun Kexprint(const std::string& name, const std::string& pdf) {
    return RunHere("kexprint", {"#EXPERTMODE|" + name + "|||1|0|1|1||100||1|0|" + pdf}, proxy.Environment());
  }
  // A link to itself.
  void Loop(const std::string& name) {
    const std::string leaf = name.substr(name.rfind('/') + 1);
    ASSERT_EQ(::symlink(leaf.c_str(), (dir / name).c_str()), 0);
  }
};

// A report named by a relative path whose folder is missing, by a link that
// leads round in a circle, or under a folder named like a host, is a file
// here: every program says which and why, and nothing is asked of the web.
TEST(LocalNames, AReportThatCannotBeReadIsSaidMissingAndNeverFetched) {
  ProxiedFixture f;
  ASSERT_GT(f.proxy.port(), 0);
  ::mkdir((f.dir / "sub").c_str(), 0700);
  ::mkdir((f.dir / "www.example.com").c_str(), 0700);
  f.Loop("loop.kex");
  f.Loop("sub/l2.kex");
  const char* const kMissing = "No such file or directory";
  const char* const kLoop = "Too many levels of symbolic links";
  struct Case {
    std::string name, shown, cause;
  } cases[] = {
      {"inc/nothere.kex", "inc/nothere.kex", kMissing},
      {"loop.kex", "loop.kex", kLoop},
      {"sub/l2.kex", "sub/l2.kex", kLoop},
      {"www.example.com/nothere.kex", "www.example.com/nothere.kex",
       std::string(kMissing) + "; to fetch it from the web, write http://www.example.com/nothere.kex"},
      {"v1.2/r.kex", "v1.2/r.kex", kMissing},
      {"./inc/r.kex", "inc/r.kex", kMissing},
      {"sub\\gone.kex", "sub/gone.kex", kMissing},
  };
  const std::string pdf = f.dir / "out.pdf";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string said = f.dir / c.shown + ": " + c.cause;
    for (const auto& [program, run] : {std::pair{"kex2pdf", f.Kex2pdf(c.name, pdf)},
                                       std::pair{"kexprint", f.Kexprint(c.name, pdf)}}) {
      EXPECT_EQ(run.exitCode, 1) << program << ": " << run.err;
      EXPECT_NE(run.err.find(std::string(program) + ": " + said + "\n"), std::string::npos) << program << ": " << run.err;
    }
    EXPECT_EQ(f.Print(c.name), kex::kResponseNotFound) << f.kex->LastError();
    EXPECT_EQ(f.kex->LastError(), said);
    kextest::SnapSession window{KEX_PROGRAM_DIR};
    EXPECT_NE(window.Load(c.name), kex::ActivationOutcome::Loaded);
    EXPECT_FALSE(kextest::Exists(pdf));
  }
  EXPECT_EQ(f.proxy.Requests(), "");

  // A host's name still goes to the web.
  const kextest::ProgramRun run = f.Kex2pdf("www.example.org/r.kex", pdf);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(f.proxy.Requests(), "GET http://www.example.org/r.kex\n");
  EXPECT_NE(kextest::PdfText(pdf).find("FROM THE PROXY"), std::string::npos);
}

// An include that leads round in a circle beside the report names that
// cause from any folder the program starts in; a missing one is missing.
// Neither is fetched, by the programs, the library or the window.
TEST(LocalNames, AnIncludeBesideTheReportIsNamedWithItsCause) {
  ProxiedFixture f;
  ASSERT_GT(f.proxy.port(), 0);
  ::mkdir((f.dir / "rep").c_str(), 0700);
  f.Loop("rep/loop.kex");
  f.Write("rep/r.kex", "[HEADER]\n[DATA]\nBefore{\\N}\n{COPY=loop.kex}\n{COPY=inc/nothere.kex}\nAfter{\\N}\n");
  const std::string report = f.dir / "rep/r.kex";
  const std::string loop = report + ": an include cannot be read: " + f.dir / "rep/loop.kex: Too many levels of symbolic links";
  const std::string missing = report + ": an include cannot be read: inc/nothere.kex: No such file or directory";
  const std::string pdf = f.dir / "out.pdf";
  for (const auto& [program, run] : {std::pair{"kex2pdf", f.Kex2pdf("rep/r.kex", pdf)},
                                     std::pair{"kexprint", f.Kexprint("rep/r.kex", pdf)}}) {
    SCOPED_TRACE(program);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find(std::string(program) + ": " + loop + "\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::string(program) + ": " + missing + "\n"), std::string::npos) << run.err;
    EXPECT_NE(kextest::PdfText(pdf).find("After"), std::string::npos);
  }
  EXPECT_EQ(f.Print("rep/r.kex"), kex::kResponseDone);
  EXPECT_NE(f.kex->LastError().find(loop), std::string::npos) << f.kex->LastError();
  kextest::SnapSession window{KEX_PROGRAM_DIR};
  EXPECT_EQ(window.Load("rep/r.kex"), kex::ActivationOutcome::Loaded);
  EXPECT_EQ(f.proxy.Requests(), "");
}

// --- generated names ---------------------------------------------------------

// Every generated name goes where the rule says, through the library, the
// window's loader and, for some, kex2pdf and kexprint, as the name of a
// report; and as a report's include, character table and picture, and a
// data file's template. A name that could be a file's never reaches the
// proxy and is printed or said missing; a web one reaches it, or is
// refused as one the web cannot take.
// KEX_ADDRESS_SEEDS=FIRST[,COUNT] runs other seeds.
TEST(LocalNames, GeneratedNamesReachTheWebOnlyAsTheRuleSays) {
  const auto [first, count, chosen] = kextest::SeedsOf("KEX_ADDRESS_SEEDS", 1, 3);
  ProxiedFixture f;
  ASSERT_GT(f.proxy.port(), 0);
  kextest::MakeNameWorld(f.dir.path());
  const std::string pdf = f.dir / "out.pdf";
  int typedWeb = 0, reportWeb = 0, local = 0;
  for (uint32_t seed = first; seed < first + count; ++seed) {
    std::mt19937 rng(seed);
    for (int n = 0; n < 40; ++n) {
      const kextest::GeneratedName g = kextest::GenerateName(rng);
      SCOPED_TRACE("seed " + std::to_string(seed) + ": \"" + g.text + "\"" + (g.typedWeb ? " (web as typed)" : "") +
                   (g.reportWeb ? " (web in a report)" : ""));
      typedWeb += g.typedWeb;
      reportWeb += g.reportWeb;
      local += !g.typedWeb;
      // The report itself, through the library and the window's loader.
      ::unlink((f.dir / "proxy.log").c_str());
      ::unlink(pdf.c_str());
      const int response = f.Print(g.text);
      const std::string said = f.kex->LastError();
      kextest::SnapSession window{KEX_PROGRAM_DIR};
      const kex::ActivationOutcome shown = window.Load(g.text);
      std::string requests = f.proxy.Requests();
      if (g.typedWeb) {
        // Asked of the web, or refused as an address the web cannot take.
        if (requests.empty()) EXPECT_NE(said.find("Cannot download "), std::string::npos) << said;
      } else {
        EXPECT_EQ(requests, "");
        // A local name prints what it names, or says why not.
        if (response == kex::kResponseDone) EXPECT_EQ(shown, kex::ActivationOutcome::Loaded);
        else EXPECT_NE(said, "");
      }
      // The same name as an include, a character table and a picture.
      ::unlink((f.dir / "proxy.log").c_str());
      const std::string report = f.Write("inc.kex", "CONVERSION=" + g.text + "\n[HEADER]\n[DATA]\nOwn{\\N}\n{COPY=" +
                                                        g.text + "}\n{PIC=" + g.text + ",0,0}Pictured{\\N}\n");
      EXPECT_EQ(f.Print(report), kex::kResponseDone) << f.kex->LastError();
      const std::string notes = f.kex->LastError();
      EXPECT_EQ(window.Load(report), kex::ActivationOutcome::Loaded);
      // And as a data file's template, which may be missing.
      const std::string data = f.Write("data.kdn", "TEMPLATE=" + g.text + "\n@NAME=Smith\nDOIT\n");
      f.Print(data);
      window.Load(data);
      requests = f.proxy.Requests();
      if (!g.reportWeb) EXPECT_EQ(requests, "");
      // An address the web cannot take is said, naming it.
      else if (requests.empty()) EXPECT_NE(notes.find(kex::TrimBlanks(g.text) + ": "), std::string::npos) << notes;
      if (n % 10 == 0) {
        ::unlink((f.dir / "proxy.log").c_str());
        for (const auto& run : {f.Kex2pdf(g.text, pdf), f.Kexprint(g.text, pdf)}) EXPECT_FALSE(run.timedOut);
        if (!g.typedWeb) EXPECT_EQ(f.proxy.Requests(), "");
      }
    }
  }
  // Each kind came up, in the seeds the suite runs.
  if (!chosen) {
    EXPECT_GT(typedWeb, 5);
    EXPECT_GT(reportWeb, 5);
    EXPECT_GT(local, 20);
  }
}

// The names that were fetched on a guess: each is a file here, read when
// it is there and said missing, with how to fetch it, when it is not; a
// report opened from the web still takes its relative names on its site.
TEST(LocalNames, ANameWithDotsIsAFileAndAMissingOneSaysHowToFetchIt) {
  ProxiedFixture f;
  ASSERT_GT(f.proxy.port(), 0);
  const std::string pdf = f.dir / "out.pdf";
  const char* const hint = "; to fetch it from the web, write http://";
  struct Case {
    std::string name;  // missing here
    bool hinted;
  } const cases[] = {{"conf.d/x.kex", true},    {"sales.q1.kex", true},     {"my.table.cnv", true},
                     {"backup.old/r.kex", true}, {"inc/nothere.kex", false}, {"nothere.kex", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink((f.dir / "proxy.log").c_str());
    // As the report's include and table: the report prints, and says so.
    const std::string report = f.Write("r.kex", "CONVERSION=" + c.name + "\n[HEADER]\n[DATA]\nBefore{\\N}\n{COPY=" +
                                                    c.name + "}\nAfter{\\N}\n");
    EXPECT_EQ(f.Print(report), kex::kResponseDone);
    const std::string said = f.kex->LastError();
    EXPECT_NE(said.find("an include cannot be read: "), std::string::npos) << said;
    EXPECT_NE(said.find(c.name + ": No such file or directory"), std::string::npos) << said;
    EXPECT_EQ(said.find(hint + c.name) != std::string::npos, c.hinted) << said;
    // As the report named on the command line.
    if (c.name.ends_with(".kex")) {
      const kextest::ProgramRun run = f.Kex2pdf(c.name, pdf);
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_NE(run.err.find(f.dir / c.name + ": No such file or directory"), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find(hint + c.name) != std::string::npos, c.hinted) << run.err;
    }
    EXPECT_EQ(f.proxy.Requests(), "");
  }
  // Written with a scheme, each is fetched.
  ::unlink((f.dir / "proxy.log").c_str());
  const std::string report = f.Write("web.kex", "[HEADER]\n[DATA]\n{COPY=http://conf.d/x.kex}\n");
  EXPECT_EQ(f.Print(report), kex::kResponseDone);
  EXPECT_EQ(f.proxy.Requests(), "GET http://conf.d/x.kex\n");
  EXPECT_NE(kextest::PdfText(f.pdf).find("FROM THE PROXY"), std::string::npos);
}

}  // namespace
