/*
 * Tests the two layers of a packed report through real files in temporary folders. The inner layer
 * is a container: a run of entries, each a shifted 432-character header, CR LF and the raw bytes.
 * The outer layer is a zip archive holding one container, with its first two bytes changed from
 * "PK" to "22". Data goes from loose files through AddFileToPackContainer and CreatePackFile, then
 * back through OpenPackFile, whose output path is what UnpackPackContainer takes apart. The tests
 * share only the key and the small helpers, so they can run in any order.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "common/LanguageTable.h"
#include "common/Shift.h"
#include "common/TextFile.h"
#include "document/PackContainer.h"
#include "document/PackFile.h"
#include "platform/net/ZipArchive.h"
#include "support/TestSupport.h"

using namespace kex;
using kextest::Exists;
using kextest::ReadFile;
using kextest::TempDir;
using kextest::WriteFile;

namespace {
// Built before main runs, so AssembleBuiltInShiftKey must not depend on globals of another source
// file that may not be initialised yet. Writing and reading must use the same key, or the headers
// do not come back.
const std::string kKey = AssembleBuiltInShiftKey();

// Comparing a whole folder as a set ignores directory order and also catches files that should not
// be there.
std::set<std::string> Names(const std::string& folder) { return kextest::FolderNames(folder); }

// Repeatable filler: the same seed gives the same bytes. The unsigned multiply wraps by design,
// and the top byte of each step is kept because the low bits of such a generator repeat quickly.
std::string Bytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
  return s;
}

// One entry as any writer, honest or not, could put it in a container.
std::string RawEntry(const std::string& name, int64_t declared, const std::string& data) {
  // The declared length is independent of the data, so a test can claim 5000 bytes and supply
  // five. Only the header is shifted; the line break and the data stay as they are.
  return ScrambleText(PackHeaderLine(name, declared), kKey) + "\r\n" + data;
}
std::string RawEntry(const std::string& name, const std::string& data) {
  return RawEntry(name, static_cast<int64_t>(data.size()), data);
}
}  // namespace

// A leading "$" is added only when missing, colons and backslashes become underscores, and forward
// slashes stay. The result is cut to 400 characters with the "$" counted, so 450 letters keep 399.
// In the last case 401 characters lose the "x", and the colon in the last place is still replaced.
TEST(PackContainer, StoredNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\pics\\logo.bmp", "$C__pics_logo.bmp"},
      {"$logo.bmp", "$logo.bmp"},
      {"/home/ann/pics/logo.bmp", "$/home/ann/pics/logo.bmp"},
      {"", "$"},
      {std::string(450, 'n'), "$" + std::string(399, 'n')},
      {"$" + std::string(398, 'n') + ":x", "$" + std::string(398, 'n') + "_"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(StoredPackName(in, kKey), out) << in;
}

// Whatever the name, a reader gets back exactly the name that was stored.
TEST(PackContainer, EveryStoredNameSurvivesTheHeaderShift) {
  // Every byte value but zero, 255 in all, which fits the 400-character field uncut even with the
  // added "$". The second name is the same bytes rotated, so each value meets a different position
  // of the shift.
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  for (const std::string& name : {all, all.substr(100) + all.substr(0, 100), std::string("$a#b#c#d#e#f#g")}) {
    const std::string stored = StoredPackName(name, kKey);
    ASSERT_EQ(stored.size(), std::min<size_t>(name.size() + (name[0] == '$' ? 0 : 1), 400));
    const std::string header = UnscrambleText(ScrambleText(PackHeaderLine(stored, 5), kKey), kKey);
    // The name starts after the nine characters of "***BOF***" and fills a field of fixed width.
    // Both sides are trimmed because padding cannot be told apart from blanks at the end of the
    // name itself.
    EXPECT_EQ(TrimBlanks(header.substr(9, 400)), TrimBlanks(stored));
    // The name held both CR and LF, so storing must have replaced them one for one: the size
    // checked above did not change. A line break left inside would end the header early.
    EXPECT_EQ(header.find_first_of("\r\n"), std::string::npos);
  }
}

TEST(PackContainer, WritesListsAndExtractsEntriesByteForByte) {
  TempDir dir;
  // The sizes cover an empty file and both sides of 1000 bytes.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"sales.kex", Bytes(812, 1)}, {"empty.bmp", ""}, {"k1000.bmp", Bytes(1000, 2)}, {"k1001.wav", Bytes(1001, 3)}};
  const std::string container = dir / "c.pack";
  for (const auto& [name, bytes] : files) {
    // The wav is added with an empty name, so its stored name is derived from the source path, as
    // the check further down expects.
    WriteFile(dir / name, bytes);
    ASSERT_EQ(AddFileToPackContainer(dir / name, container, name == "k1001.wav" ? "" : "C:\\rep\\" + name, kKey),
              kAddedToPack);
  }
  const std::string raw = ReadFile(container);
  // The layout other writers and readers share: shifted header, CR LF, the bytes.
  EXPECT_EQ(UnscrambleText(raw.substr(0, 432), kKey), PackHeaderLine("$C__rep_sales.kex", 812));
  // Offsets follow from the layout: 432 for the header plus 2 for CR LF puts the data at 434, and
  // 434 + 812 = 1246 is where the next header starts.
  EXPECT_EQ(raw.substr(432, 2), "\r\n");
  EXPECT_EQ(raw.substr(434, 812), files[0].second);
  // The length field starts at 9 + 400 + 3 = 412 and is 13 digits wide, all zeros for the empty
  // file.
  EXPECT_EQ(UnscrambleText(raw.substr(1246, 432), kKey).substr(412, 13), "0000000000000");
  EXPECT_EQ(raw.size(), 4 * 434 + 812 + 1000 + 1001u);

  const std::string wav = StoredPackName(dir / "k1001.wav", kKey);
  EXPECT_EQ(ListPackContainer(container, kKey),
            "$C__rep_sales.kex|812;$C__rep_empty.bmp|0;$C__rep_k1000.bmp|1000;" + wav + "|1001;");
  EXPECT_TRUE(IsPackContainer(container, kKey));

  TempDir out;
  std::vector<std::string> written;
  std::string error;
  ASSERT_TRUE(ExtractPackContainer(container, out.path(), kKey, &written, &error)) << error;
  // The stored name still has the slashes of the temporary path, so the name used on disk differs
  // from the one in the listing.
  const std::string wavFile = PackEntryFileName(wav);
  EXPECT_EQ(wavFile.find('/'), std::string::npos);
  EXPECT_EQ(Names(out.path()), (std::set<std::string>{"$C__rep_sales.kex", "$C__rep_empty.bmp",
                                                      "$C__rep_k1000.bmp", wavFile}));
  ASSERT_EQ(written.size(), 4u);
  EXPECT_EQ(written[0], out / "$C__rep_sales.kex");
  // The paths come back in container order, which is what lets them be matched to the sources by
  // index.
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ReadFile(written[i]), files[i].second) << i;
}

TEST(PackContainer, FailedAddsLeaveTheContainerAsItWas) {
  TempDir dir;
  WriteFile(dir / "c.pack", RawEntry("$a", "abc"));
  const std::string before = ReadFile(dir / "c.pack");
  WriteFile(dir / "pic.bmp", "bmp");
  EXPECT_EQ(AddFileToPackContainer(dir / "missing.bmp", dir / "c.pack", "", kKey), kPackSourceUnreadable);
  // A folder as the source is refused just like a missing file.
  EXPECT_EQ(AddFileToPackContainer(dir.path(), dir / "c.pack", "", kKey), kPackSourceUnreadable);
  EXPECT_EQ(AddFileToPackContainer(dir / "pic.bmp", dir / "no/such/c.pack", "", kKey), kPackContainerUnwritable);
  EXPECT_EQ(ReadFile(dir / "c.pack"), before);
  // A missing target folder is an error and is not created on the way.
  EXPECT_FALSE(Exists(dir / "no"));
}

TEST(PackContainer, RecognisesOnlyAWholeFirstHeader) {
  TempDir dir;
  // Only the header decides: a bare LF after it, or nothing at all, is accepted although three
  // bytes are declared. One character too few or too many is not.
  const std::string header = ScrambleText(PackHeaderLine("$r.kex", 3), kKey);
  const std::pair<std::string, bool> cases[] = {
      {header + "\r\nabc", true},
      {header + "\nabc", true},
      {header, true},
      {header.substr(1) + "\r\nabc", false},           // 431 characters
      {header + "x\r\nabc", false},                    // 433 characters
      {PackHeaderLine("$r.kex", 3) + "\r\nabc", false},  // not shifted
      {"TITLE=plain report\r\n[HEADER]\r\n", false},
      {std::string(600, '\xff'), false},
  };
  for (const auto& [bytes, expected] : cases) {
    WriteFile(dir / "f", bytes);
    EXPECT_EQ(IsPackContainer(dir / "f", kKey), expected) << bytes.substr(0, 40);
  }
  EXPECT_FALSE(IsPackContainer(dir / "missing", kKey));
}

// Names and lengths come from whoever made the pack: nothing lands outside
// the folder, and a pack that cannot be taken apart cleanly leaves nothing.
TEST(PackContainer, HostileContainersAreExtractedSafelyOrRefused) {
  struct Case {
    std::string what;
    std::string bytes;
    std::set<std::string> files;  // empty: refused
    std::string message;
  };
  // A good entry goes first in most cases, so a refusal caused by a later entry also proves that
  // the report before it was not left in the folder.
  const std::string ok = RawEntry("$r.kex", "report");
  // Leftover bytes that do not begin like a header are ignored, but bytes that begin with a
  // shifted "***BOF***" and then cannot be read count as damage. The "-000000000001" case fills
  // all 13 places of the length field, so only the sign is wrong.
  const std::vector<Case> cases = {
      {"parent folders", ok + RawEntry("../../evil.bmp", "x"), {"$r.kex", ".._.._evil.bmp"}, ""},
      {"absolute name", ok + RawEntry("/tmp/evil.bmp", "x"), {"$r.kex", "_tmp_evil.bmp"}, ""},
      {"backslashes", ok + RawEntry("..\\..\\evil.bmp", "x"), {"$r.kex", ".._.._evil.bmp"}, ""},
      {"same name twice", ok + RawEntry("$r.kex", "second"), {"$r.kex"}, ""},
      {"trailing bytes", ok + "not a header", {"$r.kex"}, ""},
      {"no header at all", "just some text\r\n", {}, ""},
      {"empty name", ok + RawEntry("", "x"), {}, "without a usable name"},
      {"dot", ok + RawEntry(".", "x"), {}, "without a usable name"},
      {"dot dot", ok + RawEntry("..", "x"), {}, "without a usable name"},
      {"length past the end", ok + RawEntry("$p.bmp", 5000, "short"), {}, "damaged"},
      {"first length past the end", RawEntry("$r.kex", 99, "x"), {}, "damaged"},
      {"length not a number",
       ok + ScrambleText("***BOF***" + std::string(400, 'n') + "***-000000000001***EOL.", kKey) + "\r\n",
       {},
       "damaged"},
      {"header beyond the shift", ok + ScrambleText("***BOF***", kKey) + std::string(425, '\xfe'), {}, "damaged"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0700), 0);
    WriteFile(dir / "c.pack", c.bytes);
    std::string error;
    bool extracted = ExtractPackContainer(dir / "c.pack", dir / "out", kKey, nullptr, &error);
    // A refusal is a case with a message. "No header at all" has neither files nor message, so it
    // expects success with nothing written.
    EXPECT_EQ(extracted, !c.files.empty() || c.message.empty()) << c.what << ": " << error;
    EXPECT_EQ(Names(dir / "out"), c.files) << c.what;
    // The folder above must hold just the two items made here, which shows that no entry climbed
    // out of "out".
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"c.pack", "out"})) << c.what;
    if (!c.message.empty()) {
      EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
  }
}

TEST(PackContainer, NeverWritesOverFilesItDidNotMake) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0700), 0);
  WriteFile(dir / "victim", "keep me");
  // The link sits where the second entry would be written; following it would overwrite "victim".
  ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "out/$p.bmp").c_str()), 0);
  WriteFile(dir / "c.pack", RawEntry("$r.kex", "report") + RawEntry("$p.bmp", "evil"));
  std::string error;
  EXPECT_FALSE(ExtractPackContainer(dir / "c.pack", dir / "out", kKey, nullptr, &error));
  EXPECT_NE(error.find("Cannot create"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(dir / "victim"), "keep me");
  // "$r.kex" comes before the failing entry, so its absence shows that files already extracted are
  // removed again.
  EXPECT_EQ(Names(dir / "out"), std::set<std::string>{"$p.bmp"});  // only the link that was there
}

TEST(PackContainer, EntryCountIsCapped) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 5; ++i) bytes += RawEntry("$e" + std::to_string(i), "x");
  WriteFile(dir / "c.pack", bytes);
  std::vector<PackEntry> entries;
  std::string error;
  // The limit is inclusive: five entries pass with a limit of 5 and fail with 4.
  EXPECT_TRUE(ReadPackContainer(dir / "c.pack", kKey, entries, &error, 5)) << error;
  EXPECT_FALSE(ReadPackContainer(dir / "c.pack", kKey, entries, &error, 4));
  EXPECT_NE(error.find("more than 4 entries"), std::string::npos) << error;
  EXPECT_FALSE(ReadPackContainer(dir / "missing", kKey, entries, &error));
  // The listing has no error channel, so an unreadable container gives an empty string.
  EXPECT_EQ(ListPackContainer(dir / "missing", kKey), "");
}

TEST(PackContainer, UnpacksIntoAFreshFolderWithTheReportFirst) {
  TempDir work;
  ASSERT_EQ(::mkdir((work / "Temp").c_str(), 0700), 0);
  WriteFile(work / "c.pack", RawEntry("$r.kex", "report") + RawEntry("$pic.bmp", "picture"));
  UnpackedContainer first, second;
  std::string error;
  ASSERT_TRUE(UnpackPackContainer(work / "c.pack", work / "Temp", kKey, first, &error)) << error;
  // Unpacking the same container twice into one parent must give two separate folders.
  ASSERT_TRUE(UnpackPackContainer(work / "c.pack", work / "Temp", kKey, second, &error)) << error;
  EXPECT_NE(first.folder, second.folder);
  EXPECT_EQ(first.folder.rfind(work / "Temp/", 0), 0u);
  // The first entry is taken as the report and gets ".kex" appended, even though its name already
  // ends that way; the other entries keep their names.
  EXPECT_EQ(first.report, first.folder + "/$r.kex.kex");
  EXPECT_EQ(ReadFile(first.report), "report");
  EXPECT_EQ(ReadFile(first.folder + "/$pic.bmp"), "picture");

  WriteFile(work / "bad.pack", RawEntry("$r.kex", 99, "x"));
  EXPECT_FALSE(UnpackPackContainer(work / "bad.pack", work / "Temp", kKey, first, &error));
  // An empty container is refused here because there is no first entry to serve as the report.
  WriteFile(work / "none.pack", "");
  EXPECT_FALSE(UnpackPackContainer(work / "none.pack", work / "Temp", kKey, first, &error));
  EXPECT_NE(error.find("no entries"), std::string::npos) << error;
  EXPECT_EQ(Names(work / "Temp").size(), 2u);  // the failures left no folder
}

TEST(PackFile, Signature) {
  TempDir dir;
  // The explicit length keeps the zero byte, which would otherwise end the literal.
  const std::string zipHead = std::string("PK\x03\x04\x14\x00", 6) + "....";
  const std::string packHead = std::string("22\x03\x04\x14\x00", 6) + "....";
  // Ten bytes are enough for an answer and nine are too short. In the digit case the bytes 3, 42,
  // 0 and the signature's 3, 4, 20 both join to "3420", so the bytes must be compared one by one.
  const std::pair<std::string, int> cases[] = {
      {zipHead, kNotPackFile},
      {packHead, kIsPackFile},
      {packHead.substr(0, 9), kTooShortForPack},
      {"", kTooShortForPack},
      // The decimal codes of these join to the same digits as the signature's.
      {std::string("22\x03\x2a\x00", 5) + ".....", kNotPackFile},
      {"plain report text", kNotPackFile},
  };
  for (const auto& [bytes, expected] : cases) {
    WriteFile(dir / "f", bytes);
    EXPECT_EQ(IsPackFile(dir / "f"), expected) << bytes;
  }
  // A path that cannot be read as a file counts as not a pack, which is distinct from too short.
  EXPECT_EQ(IsPackFile(dir / "missing"), kNotPackFile);
  EXPECT_EQ(IsPackFile(dir.path()), kNotPackFile);
}

TEST(PackFile, RoundTripThroughZip) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "Temp").c_str(), 0700), 0);
  const std::string picture = Bytes(5000, 9);
  WriteFile(dir / "r.kex", "TITLE=packed\r\n[HEADER]\r\n[DATA]\r\nline\r\n");
  WriteFile(dir / "logo.bmp", picture);
  ASSERT_EQ(AddFileToPackContainer(dir / "r.kex", dir / "c.kex$", "$r.kex", kKey), kAddedToPack);
  ASSERT_EQ(AddFileToPackContainer(dir / "logo.bmp", dir / "c.kex$", "$logo.bmp", kKey), kAddedToPack);
  // CreatePackFile must replace an existing target, not fail on it or add to it.
  WriteFile(dir / "out.kex", "an older pack");
  std::string error;
  ASSERT_TRUE(CreatePackFile(dir / "c.kex$", dir / "out.kex", &error)) << error;
  EXPECT_EQ(IsPackFile(dir / "out.kex"), kIsPackFile);

  // With "PK" back it is an ordinary archive with the comment.
  std::string restored = ReadFile(dir / "out.kex");
  // Kept before the two bytes are swapped, to compare with the file after it has been opened.
  const std::string pack = restored;
  restored.replace(0, 2, "PK");
  WriteFile(dir / "check.zip", restored);
  // Needs unzip and grep on the machine. In the second command the status is grep's, and -x
  // demands that the comment fill a whole line.
  EXPECT_EQ(std::system(("unzip -tq '" + dir / "check.zip" + "' >/dev/null").c_str()), 0);
  EXPECT_EQ(std::system(("unzip -z '" + dir / "check.zip" + "' | grep -qx 'Kex Packed File'").c_str()), 0);

  std::string extracted;
  ASSERT_TRUE(OpenPackFile(dir / "out.kex", dir / "Temp", extracted, &error)) << error;
  EXPECT_EQ(ReadFile(dir / "out.kex"), pack);  // the pack itself is untouched
  EXPECT_EQ(ReadFile(extracted), ReadFile(dir / "c.kex$"));
  ASSERT_TRUE(IsPackContainer(extracted, kKey));
  // Count before the next step, since UnpackPackContainer makes another folder under Temp.
  EXPECT_EQ(Names(dir / "Temp").size(), 1u);  // the copy is gone, the fresh folder stays

  UnpackedContainer unpacked;
  ASSERT_TRUE(UnpackPackContainer(extracted, dir / "Temp", kKey, unpacked, &error)) << error;
  EXPECT_EQ(ReadFile(unpacked.report), ReadFile(dir / "r.kex"));
  EXPECT_EQ(ReadFile(unpacked.folder + "/$logo.bmp"), picture);
}

TEST(PackFile, FailuresLeaveNothingBehind) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "Temp").c_str(), 0700), 0);
  std::string error;
  // A failed write keeps the old pack.
  WriteFile(dir / "out.kex", "an older pack");
  EXPECT_FALSE(CreatePackFile(dir / "missing.kex$", dir / "out.kex", &error));
  EXPECT_EQ(ReadFile(dir / "out.kex"), "an older pack");
  // The exact listing also rules out a half-written or temporary file beside the target.
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"Temp", "out.kex"}));

  // The signature without an archive behind it.
  const std::string fake = std::string("22\x03\x04\x14", 5) + std::string(200, 'x');
  WriteFile(dir / "fake.kex", fake);
  std::string extracted;
  EXPECT_FALSE(OpenPackFile(dir / "fake.kex", dir / "Temp", extracted, &error));
  EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(dir / "fake.kex"), fake);
  EXPECT_FALSE(OpenPackFile(dir / "missing.kex", dir / "Temp", extracted, &error));
  // Covers both failed opens: neither may leave its working folder or a copy in Temp.
  EXPECT_TRUE(Names(dir / "Temp").empty());
}

TEST(PackFile, ArchiveEntryNamesStayInsideTheFolder) {
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "Temp").c_str(), 0700), 0);
  WriteFile(dir / "payload", "payload");
  for (const auto& [name, file] : std::vector<std::pair<std::string, std::string>>{
           {"../../evil.kex", ".._.._evil.kex"}, {"/tmp/evil.kex", "_tmp_evil.kex"}, {"a/b/c.kex", "a_b_c.kex"}}) {
    // The archive is built directly so that the entry name can be chosen freely; changing "PK" to
    // "22" then makes it a pack.
    ASSERT_TRUE(ZipArchive::Create(dir / "z.zip", "Kex Packed File", {{name, dir / "payload"}}));
    std::string bytes = ReadFile(dir / "z.zip");
    bytes.replace(0, 2, "22");
    WriteFile(dir / "z.kex", bytes);
    std::string extracted, error;
    ASSERT_TRUE(OpenPackFile(dir / "z.kex", dir / "Temp", extracted, &error)) << name << ": " << error;
    // Searching from position 0 only makes this a prefix test: the file must lie in a "pack-"
    // folder under Temp.
    EXPECT_EQ(extracted.rfind(dir / "Temp/pack-", 0), 0u) << extracted;
    // Slashes become underscores, so "a/b/c.kex" ends up as the single file "a_b_c.kex" with no
    // subfolders.
    EXPECT_EQ(extracted.substr(extracted.rfind('/') + 1), file);
    EXPECT_EQ(ReadFile(extracted), "payload");
  }
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"Temp", "payload", "z.zip", "z.kex"}));
}
