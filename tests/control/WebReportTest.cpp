// Reports named by a web address: fetched into the cache on every call, and
// kept from pulling files of this machine into the print.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>

#include "control/PrintFixture.h"
#include "convert/KtpMerge.h"
#include "net/LoopbackServer.h"
#include "platform/net/Downloader.h"

namespace {

using kextest::PrintFixture;

// A control whose transfers give up after two slow seconds, not thirty; a
// server that sends a few bytes and stops is that slow from the start.
struct QuickToStallFixture : PrintFixture {
  QuickToStallFixture() {
    kex::DownloadLimits limits;
    limits.stallSeconds = 2;
    limits.stallBytesPerSecond = 100;
    process->Net.SetLimits(limits);
  }
};

TEST(WebReport, IsFetchedAndMayIncludeOnlyFromItsSite) {
  PrintFixture f;
  kextest::TempDir served;
  const std::string secret = f.Write("secret.txt", "Secret{\\N}\n");
  kextest::LoopbackServer http("http", served.path());
  ASSERT_GT(http.port(), 0);
  // Its character table comes from the site too (n to N).
  kextest::WriteFile(served / "shout.cnv", "110=78\r\n");
  kextest::WriteFile(served / "r.kex", "CONVERSION=" + http.url("/shout.cnv") +
                                           "\r\n[HEADER]\r\n[DATA]\r\nWeb text{\\N}\r\n{COPY=part.txt}\r\n{COPY=" +
                                           secret + "}\r\nbanana{\\N}\r\n");
  kextest::WriteFile(served / "part.txt", "From the site{\\N}\r\n");
  const std::string address = http.url("/r.kex");
  EXPECT_EQ(f.Print(address), kex::kResponseDone) << f.kex->LastError();
  EXPECT_EQ(f.kex->KexFileName, kex::Variant(address));
  const std::string text = f.Text();
  EXPECT_NE(text.find("Web text"), std::string::npos) << text;
  EXPECT_NE(text.find("From the site"), std::string::npos) << text;
  EXPECT_EQ(text.find("Secret"), std::string::npos) << text;
  EXPECT_NE(text.find("baNaNa"), std::string::npos) << text;
  EXPECT_EQ(f.WorkFilesLeft(), "");

  // The report itself is fetched anew: a changed report prints changed.
  kextest::WriteFile(served / "r.kex", "[HEADER]\r\n[DATA]\r\nChanged{\\N}\r\n");
  EXPECT_EQ(f.Print(address), kex::kResponseDone);
  EXPECT_NE(f.Text().find("Changed"), std::string::npos);

  EXPECT_EQ(f.Print(http.url("/missing.kex")), kex::kResponseFailed);
  EXPECT_EQ(f.kex->KexFileName, kex::Variant(http.url("/missing.kex")));
}

// A data file from the web names its template without a folder: the
// template is fetched from beside it, for named values and records alike.
TEST(WebReport, ADataFilesTemplateIsFetchedFromBesideIt) {
  PrintFixture f;
  kextest::TempDir served;
  ::mkdir((served / "sub").c_str(), 0755);
  kextest::WriteFile(served / "sub/orders.kdn", "TEMPLATE=tpl.kex\r\n@NAME=Smith\r\nDOIT\r\n");
  kextest::WriteFile(served / "sub/tpl.kex", "[HEADER]\r\n[DATA]\r\nOrder of @NAME{\\N}\r\n");
  kextest::WriteFile(served / "sub/rows.ktp", "TEMPLATE=rows.ktt\r\n|ROW|Jones|\r\n");
  kextest::WriteFile(served / "sub/rows.ktt", "[HEADER]\r\n[DATA]\r\n[ROW:@NAME]\r\nRow of @NAME{\\N}\r\n");
  kextest::LoopbackServer http("http", served.path());
  ASSERT_GT(http.port(), 0);
  struct Case {
    std::string file, text;
  } cases[] = {{"/sub/orders.kdn", "Order of Smith"}, {"/sub/rows.ktp", "Row of Jones"}};
  for (const Case& c : cases) {
    EXPECT_EQ(f.Print(http.url(c.file)), kex::kResponseDone) << c.file << ": " << f.kex->LastError();
    EXPECT_NE(f.Text().find(c.text), std::string::npos) << c.file << ": " << f.Text();
  }
  // One that is not there is named whole, and so is the data file.
  kextest::WriteFile(served / "sub/orders.kdn", "TEMPLATE=gone.kex\r\n@NAME=Smith\r\nDOIT\r\n");
  EXPECT_EQ(f.Print(http.url("/sub/orders.kdn")), kex::kResponseFailed);
  EXPECT_EQ(f.kex->LastError(), http.url("/sub/orders.kdn") + ": cannot be merged.");
  ASSERT_FALSE(f.boxes.shown.empty());
  EXPECT_EQ(f.boxes.shown.back().text,
            kex::EntryWithName(f.process->Language(kex::kTextTemplateNotFound), http.url("/sub/gone.kex")));
  EXPECT_EQ(f.WorkFilesLeft(), "");
}

// A server that stops sending, in the middle of the report or of an
// include, fails the call after the stall time instead of holding the host.
TEST(WebReport, AStalledServerFailsThePrint) {
  QuickToStallFixture f;
  kextest::TempDir served;
  kextest::WriteFile(served / "r.kex", "[HEADER]\r\n[DATA]\r\nWeb text{\\N}\r\n");
  kextest::LoopbackServer http("http", served.path());
  ASSERT_GT(http.port(), 0);
  EXPECT_EQ(f.Print(http.url("/stall")), kex::kResponseFailed);
  EXPECT_NE(f.kex->LastError().find("stopped sending (nothing came for 2 seconds)"), std::string::npos)
      << f.kex->LastError();
  EXPECT_FALSE(kextest::Exists(f.pdf));
}

// An include from a server that stops sending counts as missing after the
// stall time: the rest of the report prints.
TEST(WebReport, AStalledIncludeEndsAfterTheStallTime) {
  QuickToStallFixture f;
  kextest::TempDir served;
  kextest::LoopbackServer http("http", served.path());
  ASSERT_GT(http.port(), 0);
  const std::string report =
      f.Write("r.kex", "[HEADER]\r\n[DATA]\r\nLocal text{\\N}\r\n{COPY=" + http.url("/stall") + "}\r\n");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(f.Print(report), kex::kResponseDone) << f.kex->LastError();
  // Long before the total time-out, which a stalled transfer used to wait for.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(kex::kDownloadTotalTimeoutSeconds));
  EXPECT_NE(f.Text().find("Local text"), std::string::npos);
}

}  // namespace

// A table whose address cannot be fetched is told as one that cannot be
// read is: the report prints as it stands, as the window shows it.
TEST(WebReport, ATableThatCannotBeFetchedIsToldAndTheReportPrints) {
  PrintFixture f;
  kextest::TempDir served;
  kextest::LoopbackServer http("http", served.path());
  ASSERT_GT(http.port(), 0);
  const std::string table = http.url("/gone.cnv");
  const std::string report = f.Write("r.kex", "CONVERSION=" + table + "\n[HEADER]\n[DATA]\nbanana{\\N}\n");
  EXPECT_EQ(f.Print(report), kex::kResponseDone) << f.kex->LastError();
  EXPECT_NE(f.Text().find("banana"), std::string::npos);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  const std::string& said = f.boxes.shown[0].text;
  EXPECT_EQ(said.rfind(report + ": " + f.process->Language(271), 0), 0u) << said;
  EXPECT_NE(said.find(table), std::string::npos) << said;
  EXPECT_EQ(f.WorkFilesLeft(), "");

  // One fetched that is no table is named by its address, not its copy.
  kextest::WriteFile(served / "page.cnv", "<html>not found</html>\r\n");
  const std::string page = http.url("/page.cnv");
  f.Write("r.kex", "CONVERSION=" + page + "\n[HEADER]\n[DATA]\nbanana{\\N}\n");
  EXPECT_EQ(f.Print(report), kex::kResponseDone) << f.kex->LastError();
  ASSERT_EQ(f.boxes.shown.size(), 2u);
  EXPECT_EQ(f.boxes.shown[1].text,
            report + ": " +
                kex::EntryWithName(f.process->Language(271),
                                   page + ": line 1: \"<html>not found</html>\" is no character code from 0 to 255."));
}
