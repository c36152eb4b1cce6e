#include "common/TextFile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/HostileInput.h"
#include "support/TestSupport.h"

using namespace kex;
using kextest::TempDir;

namespace {
struct ReadLine {
  std::string text;
  bool tooLong;
  bool operator==(const ReadLine&) const = default;
};

std::vector<ReadLine> ReadAll(const std::string& path, size_t limit) {
  std::vector<ReadLine> lines;
  LineReader reader(path, limit);
  std::string line;
  while (reader.Next(line)) lines.push_back({line, reader.TooLong()});
  EXPECT_FALSE(reader.Failed()) << reader.Error();
  return lines;
}
}  // namespace

TEST(LineReader, KeepsALineOnlyUpToItsLimit) {
  TempDir dir;
  const std::string a(9, 'a'), b(10, 'b'), c(11, 'c'), d(5000, 'd');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<ReadLine> expected;
  } cases[] = {
      {"ends", "x\ry\r\nz\n\nlast", {{"x", false}, {"y", false}, {"z", false}, {"", false}, {"last", false}}},
      {"at the limit", b + "\r\n" + a + "\r\n", {{b, false}, {a, false}}},
      {"one over", c + "\r\n" + a, {{c, true}, {a, false}}},
      {"far over", d + "\r\n" + a + "\n", {{std::string(11, 'd'), true}, {a, false}}},
      {"over at the end", a + "\r\n" + d, {{a, false}, {std::string(11, 'd'), true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kextest::WriteFile(dir / "f.txt", c.bytes);
    EXPECT_EQ(ReadAll(dir / "f.txt", 10), c.expected);
  }
}

TEST(LineReader, LineEndsAcrossTheReadBlocksAndLongLines) {
  TempDir dir;
  // A CR LF split by the 64 KiB read block, and a line far over the limit
  // spanning several blocks.
  const std::string first(65535, 'f');
  const std::string longLine(300000, 'L');
  kextest::WriteFile(dir / "f.txt", first + "\r\nnext\r\n" + longLine + "\rafter");
  const auto lines = ReadAll(dir / "f.txt", kMaxTextLineBytes);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], (ReadLine{first, false}));
  EXPECT_EQ(lines[1], (ReadLine{"next", false}));
  EXPECT_EQ(lines[2].text.size(), kMaxTextLineBytes + 1);
  EXPECT_TRUE(lines[2].tooLong);
  EXPECT_EQ(lines[3], (ReadLine{"after", false}));
}

TEST(LineReader, ARewoundReaderGivesEveryLineAgain) {
  TempDir dir;
  const std::string big(70000, 'b');
  struct Case {
    const char* name;
    std::string bytes;
    size_t readFirst;  // lines read before the rewind
  } cases[] = {
      {"small, read to its end", "one\r\ntwo\rthree", 9},
      {"small, read in part", "one\r\ntwo\rthree", 1},
      {"small, not read", "one\r\ntwo", 0},
      {"empty", "", 3},
      {"CR at the end", "one\r", 2},
      {"over a read block, read to its end", big + "\r\n" + big + "\nlast", 9},
      {"over a read block, read in part", big + "\r\n" + big + "\nlast", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kextest::WriteFile(dir / "f.txt", c.bytes);
    const auto all = ReadAll(dir / "f.txt", kMaxTextLineBytes);
    LineReader reader(dir / "f.txt");
    std::string line;
    for (size_t i = 0; i < c.readFirst && reader.Next(line);) ++i;
    ASSERT_TRUE(reader.Rewind());
    std::vector<ReadLine> again;
    while (reader.Next(line)) again.push_back({line, reader.TooLong()});
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(again, all);
  }
}

TEST(LineReader, OnlyRegularFilesAreRead) {
  TempDir dir;
  kextest::Watchdog watchdog(20);  // an open that waits would end the test here
  ASSERT_TRUE(kextest::MakeFifo(dir / "pipe"));
  ::mkdir((dir / "folder").c_str(), 0700);
  for (const std::string& path : {dir / "pipe", dir / "folder", std::string("/dev/zero"), dir / "missing"}) {
    SCOPED_TRACE(path);
    LineReader reader(path);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.Error().rfind(path + ": ", 0), 0u) << reader.Error();  // names the file and the cause
    std::string bytes;
    EXPECT_FALSE(ReadWholeFile(path, bytes));
  }
  LineReader pipe(dir / "pipe");
  EXPECT_NE(pipe.Error().find("not a regular file"), std::string::npos);
}

TEST(LineReader, AHugeLineTakesNoMoreMemoryThanItsLimit) {
  TempDir dir;
  constexpr int64_t kLine = int64_t(96) << 20;
  kextest::WriteLongLine(dir / "huge.txt", "", kLine, 'x', "\r\nafter\r\n");
  kextest::PeakMemory peak;
  LineReader reader(dir / "huge.txt", kMaxReportLineLength);
  std::string line;
  ASSERT_TRUE(reader.Next(line));
  EXPECT_TRUE(reader.TooLong());
  EXPECT_EQ(line.size(), kMaxReportLineLength + 1);
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "after");
  EXPECT_LT(peak.GrowthBytes(), int64_t(8) << 20);
}

// A caller that stops at a line over the limit (a report refused for it)
// has read little more than the line's beginning, however long it goes on
// and however the reader was asked for it: nothing further until the next
// line is asked for.
TEST(LineReader, TheRestOfALineOverTheLimitIsReadOnlyForTheLineAfterIt) {
  TempDir dir;
  kextest::WriteSparseFile(dir / "sparse.txt", "first\r\n", int64_t(4) << 30, "\r\nlast\r\n");
  for (size_t block : {kLineReaderBlock, size_t(1) << 20}) {
    SCOPED_TRACE(block);
    const int64_t before = kextest::BytesReadSoFar();
    LineReader reader(dir / "sparse.txt", kMaxReportLineLength, block, kAnySize);
    std::string_view line;
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "first");
    ASSERT_TRUE(reader.Next(line));
    EXPECT_TRUE(reader.TooLong());
    EXPECT_EQ(line, std::string(kMaxReportLineLength + 1, '\0'));
    // Nothing of it is held for a caller taking lines itself.
    EXPECT_TRUE(reader.Held().empty());
    EXPECT_LT(kextest::BytesReadSoFar() - before, int64_t(4) << 20);
  }
}

TEST(TextLines, EveryLineEndEndsALine) {
  const struct {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {""}},
      {"one", {"one"}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n\r\n", {"a", "", ""}},
      {"\r\r\n", {"", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(TextLines(c.text), c.lines) << c.text;
}

TEST(ReadWholeFile, RefusesAFileOverItsCap) {
  TempDir dir;
  kextest::WriteFile(dir / "f.bin", std::string(100, 'b'));
  std::string bytes;
  EXPECT_FALSE(ReadWholeFile(dir / "f.bin", bytes, 99));
  ASSERT_TRUE(ReadWholeFile(dir / "f.bin", bytes, 100));
  EXPECT_EQ(bytes.size(), 100u);
}

// Read in blocks of any size, a reader gives every line as it gives it
// read whole, each with the bytes it took in the file; the lines given out
// stay as they were read until the reader says it reads on.
TEST(LineReader, LinesSeenWhereTheyWereReadInBlocksOfAnySize) {
  TempDir dir;
  const std::string text = "one\r\ntwo\rthree\n\n\r\r\n" + std::string(30, 'x') + "\r\n" + std::string(12, 'y') + "\r" +
                           std::string(10, 'z') + "\n" + std::string(11, 'w') + "\r\n\r\nlast\r";
  for (const std::string& bytes : {text, text + "end", std::string("\r"), std::string("no end")}) {
    kextest::WriteFile(dir / "f.txt", bytes);
    const auto whole = ReadAll(dir / "f.txt", 11);
    for (size_t block : {1, 2, 3, 5, 8, 13, 40, 1 << 16}) {
      SCOPED_TRACE(bytes.substr(0, 8) + " in blocks of " + std::to_string(block));
      LineReader reader(dir / "f.txt", 11, block);
      std::vector<ReadLine> lines;
      std::string raw;  // the bytes of the lines read whole, as the file holds them
      std::vector<std::pair<std::string_view, std::string>> held;  // views given out, and what they showed
      reader.BeforeReadingOn([&] {
        for (const auto& [view, was] : held) EXPECT_EQ(view, was);
        held.clear();
      });
      std::string_view line;
      while (reader.Next(line)) {
        lines.push_back({std::string(line), reader.TooLong()});
        if (!reader.TooLong()) {
          EXPECT_EQ(reader.Raw().substr(0, line.size()), line);
          EXPECT_LE(reader.Raw().size(), line.size() + 2);
          held.emplace_back(reader.Raw(), std::string(reader.Raw()));
        }
        if (!reader.TooLong()) raw += reader.Raw();
      }
      EXPECT_FALSE(reader.Failed());
      EXPECT_EQ(lines, whole);
      // Every byte but those of the lines over the limit.
      std::string expected = bytes;
      for (const std::string& overLimit : {std::string(30, 'x') + "\r\n", std::string(12, 'y') + "\r"})
        if (const size_t at = expected.find(overLimit); at != std::string::npos) expected.erase(at, overLimit.size());
      EXPECT_EQ(raw, expected);
    }
  }
}

// Lines told apart 64 bytes at a time end where a byte-by-byte read ends
// them: every place of the line ends and of the marked bytes around the
// blocks, CR LF, LF, a CR alone and at the text's end, and a refusal at
// each line and each mark.
TEST(TakeLfLines, EndsTheLinesAByteByByteReadEnds) {
  // Byte by byte: events as "L<begin>-<end>" and "M<at>"; where it stops.
  auto byteByByte = [](std::string_view t, size_t refuseAt, std::string& events) {
    size_t start = 0, count = 0;
    for (size_t i = 0; i < t.size(); ++i) {
      if (i > 0 && t[i - 1] == '\r' && t[i] != '\n') return start;
      if (t[i] == '=') {
        if (count++ == refuseAt) return start;
        events += "M" + std::to_string(i) + " ";
      } else if (t[i] == '\n') {
        if (count++ == refuseAt) return start;
        events += "L" + std::to_string(start) + "-" + std::to_string(i - (i > start && t[i - 1] == '\r')) + " ";
        start = i + 1;
      }
    }
    return start;
  };
  std::vector<std::string> texts;
  for (size_t at : {0, 1, 15, 16, 62, 63, 64, 65, 126, 127, 128}) {
    for (const char* end : {"\r\n", "\n", "\r", "\r\r\n", "=\r\n", "\n\n"}) {
      std::string t(140, 'a');
      for (size_t i = 7; i < t.size(); i += 9) t[i] = i % 2 ? '\n' : '=';
      for (size_t i = 10; i < t.size(); i += 23) t.replace(i, 2, "\r\n");
      t.replace(at, std::strlen(end), end);
      texts.push_back(t);
      texts.push_back(t.substr(0, at + std::strlen(end)));
    }
  }
  texts.push_back("");
  texts.push_back("\r");
  for (const std::string& t : texts) {
    for (size_t refuseAt : {size_t(0), size_t(1), size_t(5), size_t(17), size_t(1000)}) {
      SCOPED_TRACE(::testing::PrintToString(t) + " refusing event " + std::to_string(refuseAt));
      std::string expected, got;
      const size_t stop = byteByByte(t, refuseAt, expected);
      size_t count = 0;
      const size_t taken = TakeLfLines<'='>(
          t,
          [&](const char* b, const char* e) {
            if (count++ == refuseAt) return false;
            got += "L" + std::to_string(b - t.data()) + "-" + std::to_string(e - t.data()) + " ";
            return true;
          },
          [&](const char* at) {
            if (count++ == refuseAt) return false;
            got += "M" + std::to_string(at - t.data()) + " ";
            return true;
          });
      EXPECT_EQ(taken, stop);
      EXPECT_EQ(got, expected);
    }
  }
}

// Lines taken by the caller from what a reader holds, between lines read
// one by one, leave the reader where the next line begins, across blocks.
TEST(LineReader, LinesTakenFromWhatIsHeldAreSkipped) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 300; ++i) text += std::string(static_cast<size_t>(i % 70), 'a' + i % 26) + (i % 11 == 3 ? "\n" : i % 13 == 5 ? "\r" : "\r\n");
  kextest::WriteFile(dir / "f.txt", text);
  const auto whole = ReadAll(dir / "f.txt", 1000);
  for (size_t block : {7, 64, 1000, 1 << 16}) {
    SCOPED_TRACE(block);
    LineReader reader(dir / "f.txt", 1000, block);
    std::vector<ReadLine> lines;
    std::string_view line;
    for (int round = 0;; ++round) {
      // Every other time, up to three whole lines are taken from the bytes held.
      size_t n = 0;
      const size_t taken = round % 2 ? TakeLfLines(reader.Held(), [&](const char* b, const char* e) {
        if (n++ == 3) return false;
        lines.push_back({std::string(b, e), false});
        return true;
      }) : 0;
      reader.Skip(taken);
      if (!reader.Next(line)) break;
      lines.push_back({std::string(line), reader.TooLong()});
    }
    EXPECT_EQ(lines, whole);
  }
}
