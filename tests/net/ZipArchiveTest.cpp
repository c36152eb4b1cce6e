/*
 * Checks a zip reader and writer by round trip, then by failures that must leave existing files
 * untouched, and adds short checks for file name reduction, fresh folders, temporary files and
 * SHA-256 digests. The zip tests mostly go one way: source bytes are written to a temporary
 * folder, packed by Create, opened by Open, and extracted to new paths whose contents are
 * compared. Each test builds its own temporary folders, so no test relies on another's files or
 * order. Error texts are matched by fragments, not whole.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "platform/net/SafeFiles.h"
#include "platform/net/Sha256.h"
#include "platform/net/ZipArchive.h"
#include "support/TestSupport.h"

using namespace kex;
using kextest::Exists;
using kextest::ReadFile;
using kextest::TempDir;
using kextest::WriteFile;

namespace {
// The fixed seed gives the same bytes on every run. The unsigned arithmetic wraps modulo 2^32, and
// the shift by 24 keeps the top byte, because the low bits of such a generator repeat after short
// periods.
std::string Bytes(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (char& c : s) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  return s;
}

// Members are initialised in declaration order, so dir must stay above path, which is built from
// it. The sources and the archive share that folder, and tests extract into it too.
struct Archive {
  TempDir dir;
  std::string path = dir / "a.zip";
  using Entries = std::vector<std::pair<std::string, std::string>>;
  explicit Archive(const Entries& entries,
                   const std::string& comment = "Kex Packed File") {
    std::vector<ZipEntrySource> sources;
    int i = 0;
    for (const auto& [name, bytes] : entries) {
      // Sources get numbered names, src0, src1 and so on, because an entry name such as "folder/"
      // could not serve as a file name on disk.
      std::string src = dir / ("src" + std::to_string(i++));
      WriteFile(src, bytes);
      sources.push_back({name, src});
    }
    std::string error;
    // EXPECT rather than ASSERT, since a fatal assertion returns from its function with a
    // value-carrying statement that a constructor does not allow.
    EXPECT_TRUE(ZipArchive::Create(path, comment, sources, &error)) << error;
  }
};
}  // namespace

TEST(ZipArchive, WritesWhatUnzipAcceptsAndReadsItBack) {
  const std::string big = Bytes(70000);  // more than one copy block, incompressible
  Archive a({{"report.kex", "TITLE=x\r\n"}, {"empty.bin", ""}, {"pic.bmp", big}});
  // An independent reader judges the format first; otherwise a mistake shared by the writer and
  // reader here would cancel out. It needs unzip on the path.
  EXPECT_EQ(std::system(("unzip -tq '" + a.path + "' >/dev/null").c_str()), 0);
  EXPECT_EQ(std::system(("unzip -z '" + a.path + "' | grep -qx 'Kex Packed File'").c_str()), 0);

  ZipArchive zip;
  std::string error;
  ASSERT_TRUE(zip.Open(a.path, &error)) << error;
  EXPECT_EQ(zip.Comment(), "Kex Packed File");
  ASSERT_EQ(zip.EntryCount(), 3);
  EXPECT_EQ(zip.EntryName(0), "report.kex");
  // Index 3 is one past the last of three entries and gives an empty name, not a failure.
  EXPECT_EQ(zip.EntryName(3), "");
  EXPECT_EQ(zip.FindEntry("pic.bmp"), 2);
  EXPECT_EQ(zip.FindEntry("nothing"), -1);

  ASSERT_TRUE(zip.ExtractEntry(0, a.dir / "first", &error)) << error;
  EXPECT_EQ(ReadFile(a.dir / "first"), "TITLE=x\r\n");
  ASSERT_TRUE(zip.ExtractEntry("pic.bmp", a.dir / "second", &error)) << error;
  EXPECT_EQ(ReadFile(a.dir / "second"), big);
  ASSERT_TRUE(zip.ExtractEntry(1, a.dir / "third", &error)) << error;
  EXPECT_EQ(ReadFile(a.dir / "third"), "");
  EXPECT_FALSE(zip.ExtractEntry(5, a.dir / "fourth", &error));
  EXPECT_FALSE(zip.ExtractEntry("nothing", a.dir / "fourth", &error));
  // Looks at the error of the lookup by name just above, which must say which entry was wanted.
  EXPECT_NE(error.find("nothing"), std::string::npos) << error;
}

// An archive whose writing is followed is the same archive, byte for byte,
// its entries keeping their files' modes; the steps rise through every
// entry's bytes to their sum, and one that stops the writing leaves the
// target as it was and no file of its own.
TEST(ZipArchive, FollowedWritingGivesTheSameBytesAndAStoppedOneLeavesNothing) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "{S=9}Line " + std::to_string(i) + "{\\N}\r\n";
  const struct {
    const char* name;
    std::string bytes;
    mode_t mode;
  } files[] = {{"report.kex", text, 0600}, {"empty.bin", "", 0644}, {"pic.bmp", Bytes(70000), 0640}};
  std::vector<ZipEntrySource> sources;
  // The three files come to 408890 + 0 + 70000 = 478890 bytes, counted before compression.
  int64_t sum = 0;
  for (const auto& f : files) {
    WriteFile(dir / f.name, f.bytes);
    ASSERT_EQ(::chmod((dir / f.name).c_str(), f.mode), 0);
    sources.push_back({f.name, dir / f.name});
    sum += static_cast<int64_t>(f.bytes.size());
  }
  std::string error;
  ASSERT_TRUE(ZipArchive::Create(dir / "plain.zip", "Kex Packed File", sources, &error)) << error;
  std::vector<std::pair<int64_t, int64_t>> steps;
  ASSERT_TRUE(ZipArchive::Create(dir / "followed.zip", "Kex Packed File", sources, &error,
                                 [&](int64_t done, int64_t total) {
                                   steps.emplace_back(done, total);
                                   return true;
                                 }))
      << error;
  EXPECT_EQ(ReadFile(dir / "followed.zip"), ReadFile(dir / "plain.zip"));
  ASSERT_GE(steps.size(), 10u);
  // Pairs compare by bytes done first, and equal neighbours still count as sorted, so a step may
  // repeat but never fall back.
  EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
  EXPECT_EQ(steps.back(), std::make_pair(sum, sum));

  WriteFile(dir / "kept.zip", "keep me");
  // Taken after kept.zip exists and before the stopped run, so a leftover temporary file would
  // show as a difference.
  const std::set<std::string> before = kextest::FolderNames(dir.path());
  int asked = 0;
  EXPECT_FALSE(ZipArchive::Create(dir / "kept.zip", "Kex Packed File", sources, &error,
                                  [&](int64_t done, int64_t total) { return ++asked, done < total / 2; }));
  EXPECT_LT(static_cast<size_t>(asked), steps.size());
  EXPECT_NE(error.find("cancel"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(dir / "kept.zip"), "keep me");
  EXPECT_EQ(kextest::FolderNames(dir.path()), before);
}

TEST(ZipArchive, NeverWritesThroughWhatIsAlreadyThere) {
  // The type is spelled out because two string literals in inner braces could also be read as an
  // iterator pair.
  Archive a(Archive::Entries{{"report.kex", "new bytes"}});
  WriteFile(a.dir / "victim", "keep me");
  ASSERT_EQ(::symlink((a.dir / "victim").c_str(), (a.dir / "link").c_str()), 0);
  ZipArchive zip;
  ASSERT_TRUE(zip.Open(a.path));
  std::string error;
  EXPECT_FALSE(zip.ExtractEntry(0, a.dir / "link", &error));
  EXPECT_FALSE(zip.ExtractEntry(0, a.dir / "victim", &error));
  EXPECT_NE(error.find("Cannot create"), std::string::npos) << error;
  // Covers both attempts: one through the link, one on the file itself.
  EXPECT_EQ(ReadFile(a.dir / "victim"), "keep me");
}

TEST(ZipArchive, RefusesHostileArchives) {
  std::string error;
  {  // too many entries
    Archive a({{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}});
    // Four entries against a limit of three: the count is refused at opening, before anything is
    // extracted.
    ZipArchive zip(ZipLimits{3, kMaxZipEntryBytes});
    EXPECT_FALSE(zip.Open(a.path, &error));
    EXPECT_NE(error.find("4 entries"), std::string::npos) << error;
    EXPECT_FALSE(zip.IsOpen());
  }
  {  // an entry larger than allowed (a zip bomb in small)
    Archive a({{"bomb", std::string(5000, 'a')}});
    // The size limit acts at extraction, so opening succeeds and only the 5000 byte entry fails
    // against 1000.
    ZipArchive zip(ZipLimits{kMaxZipEntries, 1000});
    ASSERT_TRUE(zip.Open(a.path, &error)) << error;
    EXPECT_FALSE(zip.ExtractEntry(0, a.dir / "out", &error));
    EXPECT_NE(error.find("larger than 1000"), std::string::npos) << error;
    EXPECT_FALSE(Exists(a.dir / "out"));
  }
  {  // damaged data: the check sum no longer matches
    const std::string data = Bytes(4000);
    Archive a({{"pic.bmp", data}});
    std::string bytes = ReadFile(a.path);
    // The first match is the name in the local header, which precedes the data. Adding 7 skips the
    // name, and 100 more lands inside roughly 4000 bytes that hardly shrink.
    size_t at = bytes.find("pic.bmp") + 7 + 100;  // well inside the compressed data
    // XOR with a nonzero value always changes the byte, whatever it was.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    WriteFile(a.path, bytes);
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(a.path, &error)) << error;
    EXPECT_FALSE(zip.ExtractEntry(0, a.dir / "out", &error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    EXPECT_FALSE(Exists(a.dir / "out"));
  }
  {  // folders are no files
    Archive a(Archive::Entries{{"folder/", ""}});
    ZipArchive zip;
    ASSERT_TRUE(zip.Open(a.path, &error)) << error;
    EXPECT_FALSE(zip.ExtractEntry(0, a.dir / "out", &error));
    EXPECT_FALSE(Exists(a.dir / "out"));
  }
  {  // not an archive at all
    TempDir dir;
    // Begins with a genuine local header signature, so a check of the first four bytes alone would
    // accept it.
    WriteFile(dir / "x.zip", "PK\x03\x04 but nothing else of an archive");
    ZipArchive zip;
    EXPECT_FALSE(zip.Open(dir / "x.zip", &error));
    EXPECT_NE(error.find("not a usable zip archive"), std::string::npos) << error;
    EXPECT_FALSE(zip.Open(dir / "missing.zip", &error));
  }
}

TEST(SafeFiles, NamesAreReducedToOneComponent) {
  // Separators of both kinds and control characters each become one underscore, while a colon
  // stays. "." and ".." give an empty name because they denote folders; "..." is an ordinary name.
  // The literal before "c" is split because \x01c would be read as one longer hex escape.
  const std::pair<std::string, std::string> cases[] = {
      {"logo.bmp", "logo.bmp"},
      {"$C__pics_logo.bmp", "$C__pics_logo.bmp"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"/etc/passwd", "_etc_passwd"},
      {"C:\\pics\\logo.bmp", "C:_pics_logo.bmp"},
      {"a\nb\x01" "c", "a_b_c"},
      {"", ""},
      {".", ""},
      {"..", ""},
      {"...", "..."},
      {std::string(300, 'n'), std::string(kMaxSafeNameBytes, 'n')},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(SafeFileNameComponent(in), out) << in;
}

TEST(SafeFiles, FreshFoldersAndTemporaryFilesAreNew) {
  TempDir dir;
  std::string a, b, error;
  ASSERT_TRUE(MakeFreshFolder(dir.path(), "pack-", a, &error)) << error;
  ASSERT_TRUE(MakeFreshFolder(dir.path(), "pack-", b, &error)) << error;
  EXPECT_NE(a, b);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(a.rfind(dir / "pack-", 0), 0u);
  EXPECT_FALSE(MakeFreshFolder(dir / "missing", "pack-", a, &error));
  EXPECT_NE(error.find("missing"), std::string::npos);

  std::string temp;
  // The descriptor comes back open and is the caller's to close; temp receives the path.
  int fd = OpenTempBeside(dir / "target.kex", temp);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(temp.rfind(dir / ".target.kex.", 0), 0u) << temp;
}

// The lengths exercise padding, which adds at least 9 bytes to fill 64 byte blocks. 56 bytes plus
// 9 is 65, so that message spills into a second block; a million bytes fill exactly 15625 blocks,
// leaving padding a block of its own.
TEST(Sha256, KnownDigests) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}
