// Reports named by a web address: fetched into the cache on every call, and
// kept from pulling files of this machine into the print.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>

#include "control/PrintFixture.h"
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
