#include <gtest/gtest.h>

#include "document/DownloadCache.h"
#include "net/LoopbackServer.h"
#include "support/TestSupport.h"

using namespace kex;
using kextest::LoopbackServer;
using kextest::ReadFile;
using kextest::TempDir;
using kextest::WriteFile;

TEST(DownloadCache, NamesKeepTheLastFieldAndTellAddressesApart) {
  const std::string a = CacheFileName("http://one.example/r/report.kex");
  ASSERT_EQ(a.size(), 16 + 1 + 10u);
  EXPECT_EQ(a.substr(16), "-report.kex");
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), 16u);
  EXPECT_EQ(CacheFileName("http://one.example/r/report.kex"), a);
  EXPECT_NE(CacheFileName("http://two.example/r/report.kex"), a);
  EXPECT_NE(CacheFileName("http://one.example/s/report.kex"), a);
  // The login is not part of the name: no secret is kept in it, in any form.
  EXPECT_EQ(CacheFileName("http://ann:pw@one.example/r/report.kex"), a);

  const std::pair<std::string, std::string> tails[] = {
      {"http://h/a\\..\\b.kex", "-a_.._b.kex"},
      {"http://h/get.php?file=x.kex", "-get.php?file=x.kex"},
      {"ftp://h/pics/logo.BMP", "-logo.BMP"},
      {"http://h/" + std::string(400, 'n') + ".kex", "-" + std::string(219, 'n') + ".kex"},
  };
  for (const auto& [address, tail] : tails) {
    const std::string name = CacheFileName(address);
    EXPECT_EQ(name.substr(16), tail) << address;
    EXPECT_LE(name.size(), 240u);
  }
  for (const std::string address : {"http://h/", "http://h/reports/", "http://h/..", "http://h/."})
    EXPECT_EQ(CacheFileName(address), "") << address;
  EXPECT_EQ(DownloadStatusText("ftp://ann:pw@h/x.kex"), "Opening ftp://h/x.kex");
}

TEST(DownloadCache, FetchesOnceUnlessAskedToRefresh) {
  TempDir served, cache;
  WriteFile(served / "report.kex", "first version");
  LoopbackServer http("http", served.path());
  ASSERT_GT(http.port(), 0);
  Downloader downloader;
  const std::string address = http.url("/report.kex");

  CacheFetch fetch;
  ASSERT_TRUE(FetchIntoCache(downloader, cache.path(), address, false, fetch)) << fetch.download.error;
  EXPECT_TRUE(fetch.downloaded);
  EXPECT_EQ(fetch.path, cache / CacheFileName(address));
  EXPECT_EQ(ReadFile(fetch.path), "first version");

  WriteFile(served / "report.kex", "second version");
  ASSERT_TRUE(FetchIntoCache(downloader, cache.path(), address, false, fetch));
  EXPECT_FALSE(fetch.downloaded);
  EXPECT_EQ(ReadFile(fetch.path), "first version");
  ASSERT_TRUE(FetchIntoCache(downloader, cache.path(), address, true, fetch));
  EXPECT_TRUE(fetch.downloaded);
  EXPECT_EQ(ReadFile(fetch.path), "second version");

  // A failed refresh is reported; the earlier copy stays for a caller that wants it.
  const std::string copy = fetch.path;
  ::unlink((served / "report.kex").c_str());
  EXPECT_FALSE(FetchIntoCache(downloader, cache.path(), address, true, fetch));
  EXPECT_EQ(fetch.download.status, DownloadStatus::ServerError);
  EXPECT_EQ(fetch.path, copy);
  EXPECT_EQ(ReadFile(copy), "second version");

  EXPECT_FALSE(FetchIntoCache(downloader, cache.path(), http.url("/"), true, fetch));
  EXPECT_EQ(fetch.path, "");
  EXPECT_NE(fetch.download.error.find("names no file"), std::string::npos) << fetch.download.error;
}
