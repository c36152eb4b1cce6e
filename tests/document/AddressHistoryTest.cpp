#include <gtest/gtest.h>

#include <sys/stat.h>

#include "document/AddressHistory.h"
#include "support/TestSupport.h"

using namespace kex;
using kextest::TempDir;

namespace {
std::string Lines(std::initializer_list<std::string> lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}
}  // namespace

TEST(AddressHistory, NewestFirstAtMost21LinesNoDuplicates) {
  TempDir dir;
  std::string old;
  for (int i = 1; i <= 25; ++i) old += "r" + std::to_string(i) + ".kex\r\n";
  kextest::WriteFile(dir / "Kex.hst", old);
  AddToAddressHistory(dir.path(), "r5.kex", false);
  auto items = LoadAddressHistory(dir.path());
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 20u);  // the newest and the first 20 old lines less the moved one
  EXPECT_EQ((*items)[0], "r5.kex");
  EXPECT_EQ((*items)[1], "r1.kex");
  EXPECT_EQ((*items)[4], "r4.kex");
  EXPECT_EQ((*items)[5], "r6.kex");
  EXPECT_EQ(items->back(), "r20.kex");
}

TEST(AddressHistory, CaseBlankLinesAndCredentials) {
  TempDir dir;
  kextest::WriteFile(dir / "Kex.hst", Lines({"C:\\Reports\\A.KEX", "   ", "", "x.kex"}));
  AddToAddressHistory(dir.path(), "c:\\reports\\a.kex", false);
  EXPECT_EQ(kextest::ReadFile(dir / "Kex.hst"),
            Lines({"c:\\reports\\a.kex", "C:\\Reports\\A.KEX", "x.kex"}));
  AddToAddressHistory(dir.path(), "ftp://joe:secret@host/r.kex", false);
  std::string text = kextest::ReadFile(dir / "Kex.hst");
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_EQ(text.find("joe"), std::string::npos);
  EXPECT_EQ(text.substr(0, text.find('\r')), "ftp://host/r.kex");
}

TEST(AddressHistory, HistoryOffAndMissingOrUnwritableFiles) {
  TempDir dir;
  EXPECT_FALSE(LoadAddressHistory(dir.path()).has_value());
  AddToAddressHistory(dir.path(), "first.kex", true);
  EXPECT_FALSE(kextest::Exists(dir / "Kex.hst"));
  AddToAddressHistory(dir.path(), "first.kex", false);
  EXPECT_EQ(kextest::ReadFile(dir / "Kex.hst"), Lines({"first.kex"}));
  kextest::WriteFile(dir / "Kex.hst", "\r\n");  // after "Delete all"
  EXPECT_TRUE(LoadAddressHistory(dir.path())->empty());
  AddToAddressHistory(dir.path(), "", false);
  EXPECT_TRUE(LoadAddressHistory(dir.path())->empty());
  // A folder that cannot be written keeps the old file.
  kextest::WriteFile(dir / "Kex.hst", Lines({"kept.kex"}));
  AddToAddressHistory(dir / "no-such-folder", "new.kex", false);
  EXPECT_EQ(kextest::ReadFile(dir / "Kex.hst"), Lines({"kept.kex"}));
}

// Reopening the address at the top leaves the file as it was, not written
// again; any other change, a cut list or other line ends included, writes it.
TEST(AddressHistory, AnUnchangedListIsNotWrittenAgain) {
  auto inode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  std::string many;
  for (int i = 1; i <= 22; ++i) many += "r" + std::to_string(i) + ".kex\r\n";
  struct Case {
    std::string before;
    std::string address;
    bool written;
    std::string after;
  } cases[] = {
      {Lines({"a.kex", "b.kex"}), "a.kex", false, Lines({"a.kex", "b.kex"})},
      {Lines({"b.kex", "a.kex"}), "a.kex", true, Lines({"a.kex", "b.kex"})},
      {"a.kex\nb.kex\n", "a.kex", true, Lines({"a.kex", "b.kex"})},
      {Lines({"a.kex", "", "b.kex"}), "a.kex", true, Lines({"a.kex", "b.kex"})},
      {many, "r1.kex", true, many.substr(0, many.find("r21"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    TempDir dir;
    kextest::WriteFile(dir / "Kex.hst", c.before);
    const ino_t before = inode(dir / "Kex.hst");
    AddToAddressHistory(dir.path(), c.address, false);
    EXPECT_EQ(kextest::ReadFile(dir / "Kex.hst"), c.after);
    EXPECT_EQ(inode(dir / "Kex.hst") != before, c.written);
  }
}

// Addresses are kept as the file system's bytes; a line an older viewer
// wrote in Windows-1252 reads as the same name in them, and an address
// reopened under it takes its place.
TEST(AddressHistory, OlderWindows1252LinesReadAsTheFileSystemsBytes) {
  TempDir dir;
  const std::string march = "/r/B\xC3\xBC" "cher/M\xC3\xA4rz.kex";
  const std::string cyrillic = "/r/\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.kex";
  kextest::WriteFile(dir / "Kex.hst", Lines({"/r/B\xFC" "cher/M\xE4rz.kex", cyrillic, "/r/\x80 and \xE9t\xE9.kex"}));
  const std::vector<std::string> read = {march, cyrillic, "/r/\xE2\x82\xAC and \xC3\xA9t\xC3\xA9.kex"};
  EXPECT_EQ(LoadAddressHistory(dir.path()), read);
  for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(AddressOfHistoryLine(read[i]), read[i]);
  AddToAddressHistory(dir.path(), march, false);
  EXPECT_EQ(kextest::ReadFile(dir / "Kex.hst"), Lines({march, cyrillic, read[2]}));
}
