#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "net/LoopbackServer.h"
#include "platform/ProcessFiles.h"
#include "platform/net/Downloader.h"
#include "support/ListedFiles.h"
#include "support/TestSupport.h"

using namespace kex;
using kextest::LoopbackServer;
using kextest::ReadFile;
using kextest::TempDir;
using kextest::WriteFile;

namespace {
const std::string kReport = "TITLE=web\r\n[HEADER]\r\n[DATA]\r\nline one\r\n";

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

// One served folder and one target folder per test; the servers start lazily.
class DownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(served / "report.kex", kReport);
    WriteFile(served / "empty.kex", "");
  }
  LoopbackServer& Http() {
    if (!http) http = std::make_unique<LoopbackServer>("http", served.path());
    EXPECT_GT(http->port(), 0) << "the loopback http server did not start";
    return *http;
  }
  LoopbackServer& Ftp() {
    if (!ftp) ftp = std::make_unique<LoopbackServer>("ftp", served.path());
    EXPECT_GT(ftp->port(), 0) << "the loopback ftp server did not start";
    return *ftp;
  }
  TempDir served, target;
  std::unique_ptr<LoopbackServer> http, ftp;
};
}  // namespace

TEST_F(DownloaderTest, FetchesOverHttpAndFtpReplacingTheTarget) {
  Downloader downloader;
  const std::string out = target / "copy.kex";
  WriteFile(out, "an older copy");
  for (const std::string& url : {Http().url("/report.kex"), Ftp().url("/report.kex"),
                                 "ftp://kex:s3cret@127.0.0.1:" + std::to_string(Ftp().port()) + "/report.kex"}) {
    WriteFile(out, "an older copy");
    DownloadResult r = downloader.Download(url, out);
    ASSERT_TRUE(r.ok()) << url << ": " << r.error;
    EXPECT_EQ(ReadFile(out), kReport) << url;
    EXPECT_EQ(r.bytes, static_cast<int64_t>(kReport.size()));
  }
  ASSERT_TRUE(downloader.Download(Ftp().url("/empty.kex"), out).ok());
  EXPECT_EQ(ReadFile(out), "");
  EXPECT_EQ(Names(target.path()), std::vector<std::string>{"copy.kex"});
  EXPECT_FALSE(downloader.Busy());
}

// A viewer that downloads for as long as it runs keeps no name listed for
// each download's temporary file, whether the download took the target's
// place or failed.
TEST_F(DownloaderTest, KeepsNoNameListedForItsTemporaryFiles) {
  TempDir work;
  ASSERT_TRUE(StartProcessFiles(work.path()));
  Downloader downloader;
  const std::string out = target / "copy.kex";
  for (const std::string& url : {Http().url("/report.kex"), Http().url("/status/404"), Ftp().url("/report.kex"),
                                 Ftp().url("/missing.kex")}) {
    downloader.Download(url, out);
    EXPECT_EQ(kextest::ListedButGone(), std::set<std::string>{}) << url;
  }
  EXPECT_EQ(Names(target.path()), std::vector<std::string>{"copy.kex"});
  EndProcessFiles();
}

TEST_F(DownloaderTest, FollowsARedirectToAnotherServer) {
  TempDir other;
  WriteFile(other / "moved.kex", "moved report");
  LoopbackServer second("http", other.path());
  ASSERT_GT(second.port(), 0);
  Downloader downloader;
  DownloadResult r = downloader.Download(Http().url("/redirect?to=" + second.url("/moved.kex")), target / "m.kex");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(ReadFile(target / "m.kex"), "moved report");
}

// Every failure leaves the old target as it was and no half-written file beside it.
TEST_F(DownloaderTest, FailuresLeaveTheTargetAlone) {
  DownloadLimits limits;
  limits.maxBytes = 1 << 20;
  limits.maxRedirects = 3;
  // A total time of a second for the slow server alone: the others answer
  // in their own time, however busy the machine.
  DownloadLimits tight = limits;
  tight.totalTimeoutSeconds = 1;
  struct Case {
    std::string url;
    DownloadStatus status;
    long responseCode;
  };
  const std::string closedPort = "http://127.0.0.1:1/report.kex";
  const std::vector<Case> cases = {
      {Http().url("/status/404"), DownloadStatus::ServerError, 404},
      {Http().url("/status/500"), DownloadStatus::ServerError, 500},
      {Http().url("/status/204"), DownloadStatus::Ok, 204},
      {Http().url("/redirect?to=file:///etc/passwd"), DownloadStatus::NotAllowed, 302},
      {Http().url("/loop"), DownloadStatus::Failed, 302},
      {Http().url("/endless"), DownloadStatus::TooLarge, 200},
      {Http().url("/announced-huge"), DownloadStatus::TooLarge, 200},
      {Http().url("/slow"), DownloadStatus::TimedOut, 200},
      {Ftp().url("/missing.kex"), DownloadStatus::ServerError, 550},
      {"ftp://kex:wrong-pw@127.0.0.1:" + std::to_string(Ftp().port()) + "/report.kex", DownloadStatus::Failed, 530},
      {"file:///etc/passwd", DownloadStatus::NotAllowed, 0},
      {"gopher://127.0.0.1/x", DownloadStatus::NotAllowed, 0},
      {"report.kex", DownloadStatus::NotAllowed, 0},
      {closedPort, DownloadStatus::Failed, 0},
  };
  Downloader downloader(limits), quick(tight);
  const std::string out = target / "copy.kex";
  for (const Case& c : cases) {
    if (c.status == DownloadStatus::Ok) continue;  // checked below
    WriteFile(out, "an older copy");
    DownloadResult r = (c.status == DownloadStatus::TimedOut ? quick : downloader).Download(c.url, out);
    EXPECT_EQ(r.status, c.status) << c.url << ": " << r.error;
    EXPECT_EQ(r.responseCode, c.responseCode) << c.url;
    EXPECT_NE(r.error.find("Cannot download "), std::string::npos) << r.error;
    // Late, not silent: bytes came all the while.
    if (c.status == DownloadStatus::TimedOut)
      EXPECT_NE(r.error.find("the download took longer than the 1 second it may take ("), std::string::npos) << r.error;
    EXPECT_EQ(ReadFile(out), "an older copy") << c.url;
    EXPECT_EQ(Names(target.path()), std::vector<std::string>{"copy.kex"}) << c.url;
  }
  // A success without a body is still a success: an empty file.
  DownloadResult r = downloader.Download(cases[2].url, out);
  EXPECT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(ReadFile(out), "");
}

// An answer that is no answer of the protocol, or one that breaks off, is
// named for what it is, whether it comes at once or a byte at a time; only
// a redirect to another scheme is an address the download may not follow.
TEST_F(DownloaderTest, AnAnswerThatIsNoHttpAnswerIsNamedForWhatItIs) {
  const std::string notHttp = "the server's answer is not an HTTP answer";
  const struct {
    const char* what;
    std::string answer;
    DownloadStatus status;
    std::string says;
    int pad = 0;
  } cases[] = {
      {"bytes of no protocol", std::string("\0\x01\xfegarbage\r\n\r\nmore", 17), DownloadStatus::Failed, notHttp},
      {"another protocol's greeting", "SSH-2.0-OpenSSH_9.2\r\n", DownloadStatus::Failed, notHttp},
      {"a status line without a status", "HTTP/1.1 abc\r\n\r\n", DownloadStatus::Failed, notHttp},
      {"a version nobody speaks", "HTTP/9.9 200 OK\r\n\r\nabc", DownloadStatus::Failed, notHttp},
      {"nothing at all", "", DownloadStatus::Failed, "the server closed the connection without answering"},
      {"headers that break off", "HTTP/1.1 200 OK\r\nContent-", DownloadStatus::Failed,
       "the server's answer broke off in its headers"},
      {"a body that breaks off", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", DownloadStatus::Failed,
       "the server's answer broke off ("},
      {"a chunk that is no chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       DownloadStatus::Failed, "the server's answer cannot be read ("},
      {"a compression it does not use", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 5\r\n\r\nabcde",
       DownloadStatus::Failed, "the server's answer is not in the compression it names"},
      {"a header without end", "HTTP/1.1 200 OK\r\nX-Pad: {pad}\r\n\r\nbody", DownloadStatus::Failed,
       "the server's answer has a header too long to read", 300000},
      {"a redirect to another scheme", "HTTP/1.1 302 Found\r\nLocation: gopher://127.0.0.1/x\r\nContent-Length: 0\r\n\r\n",
       DownloadStatus::NotAllowed, "it leads to an address that is not http, https or ftp (a gopher address)"},
  };
  Downloader downloader;
  const std::string out = target / "copy.kex";
  for (const auto& c : cases) {
    for (const std::string gap : {"", "0.02"}) {
      // A byte at a time only where it stays short.
      if (!gap.empty() && (c.pad || c.answer.size() > 100)) continue;
      SCOPED_TRACE(std::string(c.what) + (gap.empty() ? "" : ", a byte at a time"));
      WriteFile(out, "an older copy");
      const std::string url = Http().rawUrl(c.answer, gap, c.pad);
      const DownloadResult r = downloader.Download(url, out);
      EXPECT_EQ(r.status, c.status) << r.error;
      EXPECT_EQ(r.error.rfind("Cannot download " + url + ": " + c.says, 0), 0u) << r.error;
      if (c.status != DownloadStatus::NotAllowed)
        EXPECT_EQ(r.error.find("not http, https or ftp"), std::string::npos) << r.error;
      EXPECT_EQ(ReadFile(out), "an older copy");
      EXPECT_EQ(Names(target.path()), std::vector<std::string>{"copy.kex"});
    }
  }
}

TEST_F(DownloaderTest, RefusesACertificateNobodyVouchesFor) {
  LoopbackServer tls("https", served.path());
  ASSERT_GT(tls.port(), 0) << "the loopback https server did not start";
  Downloader downloader;
  DownloadResult r = downloader.Download(tls.url("/report.kex"), target / "t.kex");
  EXPECT_EQ(r.status, DownloadStatus::Failed);
  EXPECT_NE(r.error.find("certificate"), std::string::npos) << r.error;
  EXPECT_FALSE(kextest::Exists(target / "t.kex"));
}

TEST_F(DownloaderTest, ErrorTextsNeverCarryTheLogin) {
  Downloader downloader;
  const std::string port = std::to_string(Http().port());
  const std::string ftpPort = std::to_string(Ftp().port());
  for (const std::string& url : std::vector<std::string>{"http://kex:Hush-1234@127.0.0.1:" + port + "/status/403",
                                 "ftp://kex:Hush-1234@127.0.0.1:" + ftpPort + "/report.kex",
                                 "ftp://Hush-1234@127.0.0.1:" + ftpPort + "/report.kex",
                                 "http://kex:Hush-1234@127.0.0.1:1/x.kex"}) {
    DownloadResult r = downloader.Download(url, target / "x.kex");
    EXPECT_FALSE(r.ok()) << url;
    EXPECT_EQ(r.error.find("Hush-1234"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("127.0.0.1"), std::string::npos) << r.error;
  }
}

TEST_F(DownloaderTest, CannotWriteIntoAMissingFolder) {
  Downloader downloader;
  DownloadResult r = downloader.Download(Http().url("/report.kex"), target / "no/such/folder/x.kex");
  EXPECT_EQ(r.status, DownloadStatus::CannotWrite);
  EXPECT_NE(r.error.find("no/such/folder"), std::string::npos) << r.error;
}

// The window stays alive during a transfer: a click may stop it or ask for another.
TEST_F(DownloaderTest, StopAndBusyFromInsideATransfer) {
  DownloadLimits limits;
  limits.maxBytes = 64 << 20;
  Downloader downloader(limits);
  DownloadResult inner;
  bool asked = false;
  downloader.SetProgress([&](const DownloadState& state) {
    if (state.received == 0 || asked) return;
    asked = true;
    inner = downloader.Download(Http().url("/report.kex"), target / "inner.kex");
    // The running transfer keeps the limits it began with.
    EXPECT_FALSE(downloader.SetLimits(DownloadLimits{}));
    downloader.Cancel();
  });
  DownloadResult r = downloader.Download(Http().url("/endless"), target / "outer.kex");
  EXPECT_EQ(r.status, DownloadStatus::Cancelled) << r.error;
  EXPECT_EQ(inner.status, DownloadStatus::Busy);
  EXPECT_TRUE(Names(target.path()).empty());
  // Neither flag outlives the transfer.
  downloader.SetProgress(nullptr);
  EXPECT_FALSE(downloader.Busy());
  EXPECT_TRUE(downloader.Download(Http().url("/report.kex"), target / "next.kex").ok());
}

TEST(RedactAddress, DropsUserAndPassword) {
  const std::pair<std::string, std::string> cases[] = {
      {"ftp://user:pw@host/x.kex", "ftp://host/x.kex"},
      {"http://user@host:8080/a/b.kex?q=1", "http://host:8080/a/b.kex?q=1"},
      {"https://u:p@ss@host/x", "https://host/x"},
      {"http://host/path@not-a-login", "http://host/path@not-a-login"},
      {"http://host/x.kex", "http://host/x.kex"},
      {"user:pw@host/x", "host/x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(RedactAddress(in), out) << in;
}

// A server that stops sending, sends too slowly or never answers ends the
// transfer after the stall time, long before the total time-out, and the
// message says which it was: nothing came since some bytes, nothing came
// at all, or bytes kept coming too slowly to go on. The progress function
// is called all the while, so a window can stay alive.
TEST_F(DownloaderTest, StalledTransfersEndWithAMessage) {
  // Unless told otherwise a transfer waits half a minute for a silent server.
  EXPECT_EQ(Downloader().Limits().stallSeconds, 30);
  DownloadLimits limits;
  limits.stallSeconds = 3;
  struct Case {
    std::string path;
    std::string said;
    DownloadResult result;
    int reportsWhileRunning = 0;
    std::chrono::steady_clock::duration took{};
  };
  std::vector<Case> cases = {
      {"/stall", "the server stopped sending (nothing came for 3 seconds)"},
      {"/silent", "the server did not answer (nothing came for 3 seconds)"},
      // A byte every two seconds: less than the byte a second a transfer
      // must keep up, yet never silent for the stall time.
      {"/trickle", "the server sends too slowly to go on (less than 1 byte a second for 3 seconds; "},
  };
  const std::string base = Http().base();
  std::vector<std::thread> runs;
  // The three at once.
  for (Case& c : cases) {
    runs.emplace_back([&c, &base, &limits, this] {
      Downloader downloader;
      ASSERT_TRUE(downloader.SetLimits(limits));
      downloader.SetProgress([&c](const DownloadState& state) { c.reportsWhileRunning += state.running; });
      const auto started = std::chrono::steady_clock::now();
      c.result = downloader.Download(base + c.path, target / (c.path.substr(1) + ".kex"));
      c.took = std::chrono::steady_clock::now() - started;
    });
  }
  for (auto& t : runs) t.join();
  for (const Case& c : cases) {
    EXPECT_EQ(c.result.status, DownloadStatus::Stalled) << c.path << ": " << c.result.error;
    EXPECT_NE(c.result.error.find(c.said), std::string::npos) << c.result.error;
    EXPECT_LT(c.took, std::chrono::seconds(limits.stallSeconds + 20)) << c.path;
    // Called often while nothing arrived, not only when bytes came.
    EXPECT_GT(c.reportsWhileRunning, limits.stallSeconds * 5) << c.path;
  }
  EXPECT_TRUE(Names(target.path()).empty());
}

// A stop from the progress function ends a transfer that receives nothing
// at once.
TEST_F(DownloaderTest, StopEndsASilentTransferAtOnce) {
  Downloader downloader;
  int reports = 0;
  downloader.SetProgress([&](const DownloadState& state) {
    EXPECT_EQ(state.address, Http().url("/silent"));
    if (++reports == 5) downloader.Cancel();
  });
  const auto started = std::chrono::steady_clock::now();
  DownloadResult r = downloader.Download(Http().url("/silent"), target / "s.kex");
  EXPECT_EQ(r.status, DownloadStatus::Cancelled) << r.error;
  // Long before the stall time, on however busy a machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(kDownloadStallSeconds));
  EXPECT_EQ(reports, 6);  // the fifth asked to stop, the sixth said it ended
  EXPECT_TRUE(Names(target.path()).empty());
}
