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
      {"www.example.com/nothere.kex", "www.example.com/nothere.kex", kMissing},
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

// The test's own reading of a host: a name of the domain system, an IPv4
// or [IPv6] address or localhost, with a port or without.
bool HostShaped(const std::string& word) {
  static const std::regex shape(R"(^(localhost|\[[0-9a-f.:]*:[0-9a-f.:]*\]|[0-9a-z.-]+)(:([0-9]{1,5}))?$)",
                                std::regex::icase);
  std::smatch m;
  if (!std::regex_match(word, m, shape)) return false;
  if (m[3].matched && std::stol(m[3]) > 65535) return false;
  const std::string host = m[1];
  if (host.front() == '[' || kex::Upper(host) == "LOCALHOST") return true;
  static const std::regex ipv4(R"(^([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})$)");
  std::smatch q;
  if (std::regex_match(host, q, ipv4)) {
    for (int i = 1; i <= 4; ++i)
      if (std::stoi(q[i]) > 255) return false;
    return true;
  }
  static const std::regex label(R"(^[0-9a-z]([0-9a-z-]{0,61}[0-9a-z])?$)", std::regex::icase);
  std::vector<std::string> labels;
  for (size_t from = 0;;) {
    const size_t dot = host.find('.', from);
    labels.push_back(host.substr(from, dot == std::string::npos ? dot : dot - from));
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  if (labels.size() < 2 || host.size() > 253) return false;
  for (const std::string& l : labels)
    if (!std::regex_match(l, label)) return false;
  return labels.back().find_first_not_of("0123456789") != std::string::npos;
}

struct GeneratedName {
  std::string text;
  bool web = false;  // as the rule says: a scheme, or a host that is nothing here
};

// What stands in the test's folder under these names: a folder, a file, a
// link round in a circle and one to nothing, all shaped as hosts, and a
// plain folder.
const char* const kHereFolders[] = {"here", "www.example.com"};
const char* const kHereFile = "file.example.com";
const char* const kHereLoop = "loop.example.org";
const char* const kHereDangling = "gone.example.net";

GeneratedName Generate(std::mt19937& rng) {
  auto pick = [&rng](const auto& list) { return list[std::uniform_int_distribution<size_t>(0, std::size(list) - 1)(rng)]; };
  auto chance = [&rng](int percent) { return std::uniform_int_distribution<int>(1, 100)(rng) <= percent; };
  static const char* const prefixes[] = {"./", "../", "~/", "~nosuchuser/", "file://", "file:", "file:///tmp/",
                                         "/",  "C:\\", ".\\", "\\\\server\\share\\", "http://", "HTTPS://", "ftp://",
                                         "viewkexreport:", "gopher://", "mailto:"};
  static const char* const hosts[] = {"www.example.org", "example.com", "localhost", "localhost:8080", "127.0.0.1",
                                      "10.0.0.1:21", "[::1]:8080", "a-b.c.example", "xn--mrz-5qa.de", "EXAMPLE.COM",
                                      "01.2.3.4", "my.daily.report.kex"};
  static const char* const others[] = {"inc", "v1.2", "1.2.3", "256.1.1.1", "under_score.com", "-a.com", "a..b",
                                       "a.com:99999", "a.com:", "my folder.com", "M\xC3\xA4rz.de", "a.b-", ".", "..",
                                       "a.b.c d", "report.kex", "%41.com", "user@example.com"};
  static const char* const leaves[] = {"r.kex", "nothere.kex", "a.b.c.kex", "r", "R.KEX", "r.txt", "r.kdn", ""};
  static const std::string alphabet = "abcxyzXYZ0129-._:%@ ";
  std::string first;
  switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
    case 0: first = pick(hosts); break;
    case 1: first = pick(others); break;
    case 2: first = chance(50) ? pick(kHereFolders) : pick(std::array{kHereFile, kHereLoop, kHereDangling}); break;
    default:
      for (int n = std::uniform_int_distribution<int>(1, 14)(rng); n > 0; --n) first += pick(alphabet);
  }
  GeneratedName g;
  const bool withPrefix = chance(25);
  std::string prefix = withPrefix ? pick(prefixes) : "";
  std::string rest;
  if (chance(80)) {
    rest = (chance(85) ? "/" : "\\") + std::string(pick(leaves));
    if (chance(20)) rest = "/" + std::string(pick(others)) + rest;
  }
  g.text = prefix + first + rest;
  // The expected kind, from the rule as the issue states it.
  const std::string t = kex::TrimBlanks(g.text);
  const std::string upper = kex::Upper(t);
  if (upper.starts_with("HTTP://") || upper.starts_with("HTTPS://") || upper.starts_with("FTP://")) {
    g.web = t.find('\\') == std::string::npos;
  } else if (!withPrefix && t.find('\\') == std::string::npos && !t.empty() && t[0] != '/' && t[0] != '~' &&
             !t.starts_with("./") && !t.starts_with("../") && !upper.starts_with("FILE:/")) {
    const size_t slash = t.find('/');
    const std::string host = t.substr(0, slash);
    struct stat st;
    const bool here = ::lstat(host.c_str(), &st) == 0 || ::lstat(t.c_str(), &st) == 0;
    size_t dots = 0;
    for (char c : host) dots += c == '.';
    g.web = !here && HostShaped(host) && (slash != std::string::npos || dots >= 2);
  }
  return g;
}

// Every generated name goes where the rule says, through the library, the
// window's loader and, for some, kex2pdf and kexprint: a local one never
// reaches the proxy and is printed or said missing; a web one reaches it.
// KEX_ADDRESS_SEEDS=FIRST[,COUNT] runs other seeds.
TEST(LocalNames, GeneratedNamesReachTheWebOnlyAsHosts) {
  const auto [first, count, chosen] = kextest::SeedsOf("KEX_ADDRESS_SEEDS", 1, 3);
  ProxiedFixture f;
  ASSERT_GT(f.proxy.port(), 0);
  for (const char* folder : kHereFolders) ::mkdir((f.dir / folder).c_str(), 0700);
  f.Write(kHereFile, "[HEADER]\n[DATA]\nHere{\\N}\n");
  f.Loop(kHereLoop);
  ASSERT_EQ(::symlink("nowhere", (f.dir / kHereDangling).c_str()), 0);
  f.Write("here/r.kex", "[HEADER]\n[DATA]\nLocal{\\N}\n");
  const std::string pdf = f.dir / "out.pdf";
  int web = 0, local = 0;
  for (uint32_t seed = first; seed < first + count; ++seed) {
    std::mt19937 rng(seed);
    for (int n = 0; n < 40; ++n) {
      const GeneratedName g = Generate(rng);
      SCOPED_TRACE("seed " + std::to_string(seed) + ": \"" + g.text + "\"" + (g.web ? " (web)" : " (local)"));
      (g.web ? web : local)++;
      ::unlink((f.dir / "proxy.log").c_str());
      // The report itself, through the library and the window's loader.
      ::unlink(pdf.c_str());
      const int response = f.Print(g.text);
      const std::string said = f.kex->LastError();
      kextest::SnapSession window{KEX_PROGRAM_DIR};
      const kex::ActivationOutcome shown = window.Load(g.text);
      // The same name as an include and as a character table.
      const std::string report =
          f.Write("inc.kex", "CONVERSION=" + g.text + "\n[HEADER]\n[DATA]\nOwn{\\N}\n{COPY=" + g.text + "}\n");
      EXPECT_EQ(f.Print(report), kex::kResponseDone) << f.kex->LastError();
      EXPECT_EQ(window.Load(report), kex::ActivationOutcome::Loaded);
      const std::string requests = f.proxy.Requests();
      if (g.web) {
        // Asked of the web, or refused as an address the web cannot take.
        if (requests.empty()) EXPECT_NE(said.find("Cannot download "), std::string::npos) << said;
        continue;
      }
      EXPECT_EQ(requests, "");
      // A local name prints what it names, or says why not.
      if (response == kex::kResponseDone) EXPECT_EQ(shown, kex::ActivationOutcome::Loaded);
      else EXPECT_NE(said, "");
      if (n % 10 == 0) {
        for (const auto& run : {f.Kex2pdf(g.text, pdf), f.Kexprint(g.text, pdf)}) EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(f.proxy.Requests(), "");
      }
    }
  }
  // Both kinds came up, in the seeds the suite runs.
  if (!chosen) {
    EXPECT_GT(web, 5);
    EXPECT_GT(local, 5);
  }
}

}  // namespace
