#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "common/TextFile.h"
#include "document/LineStore.h"
#include "document/StoreBytes.h"
#include "support/TestSupport.h"

using namespace kex;
using kextest::TempDir;

namespace {
struct Store {
  TempDir dir;
  LineStore store;
  StoreWriteResult written;
  explicit Store(const std::string& report) {
    kextest::WriteFile(dir / "r.kex", report);
    written = LineStore::WriteLineStore(dir / "r.kex", dir.path(), 9, 5, 7);
    if (written.status == StoreWriteStatus::Ok) store.Open(written.path);
  }
  std::string Text(int32_t r) const { return std::string(store.Record(r).registro); }
  std::string Trimmed(int32_t r) const { return TrimBlanks(store.Record(r).registro); }
};
}  // namespace

TEST(LineStore, RecordsFollowTheMarkers) {
  Store s("TITLE=x\r\nPAGELENGTH=1\r\n  [header]  \r\nhead\r\n[DATA]\r\n  body line  \r\n[Footer]\r\nfoot\r\n[HEADER]\r\nsecond");
  ASSERT_EQ(s.written.status, StoreWriteStatus::Ok);
  EXPECT_EQ(s.written.path, s.dir / "957.$$$");
  std::vector<std::string> expected = {"[HEADER]", "head", "", "[DATA]", "", "  body line",
                                       "[FOOTER]", "foot", "[HEADER]", "second", "", "",
                                       "END_OF_FILE"};
  ASSERT_EQ(s.store.RecordCount(), static_cast<int32_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    std::string text = s.Text(static_cast<int32_t>(i + 1));
    EXPECT_EQ(text.size(), 500u);
    EXPECT_EQ(text.substr(0, expected[i].size()), expected[i]) << i + 1;
  }
  // Header and footer in force: a marker carries its own number.
  EXPECT_EQ(s.store.Record(1).HeaderStart, 1);
  EXPECT_EQ(s.store.Record(6).HeaderStart, 1);
  EXPECT_EQ(s.store.Record(6).FooterStart, 0);
  EXPECT_EQ(s.store.Record(7).FooterStart, 7);
  EXPECT_EQ(s.store.Record(10).HeaderStart, 9);
  EXPECT_EQ(s.store.Record(10).FooterStart, 7);
  EXPECT_EQ(kextest::ReadFile(s.written.path).size(), expected.size() * 520);
}

TEST(LineStore, LongLinesTakeTwoRecords) {
  for (size_t len : {500u, 501u, 1000u}) {
    Store s("[DATA]\n" + std::string(len - 1, 'x') + "y\n");
    ASSERT_EQ(s.written.status, StoreWriteStatus::Ok) << len;
    WorkRecord first = s.store.Record(4);
    EXPECT_EQ(first.Continue, len > 500) << len;
    int32_t r = 4;
    std::string line = s.store.ReadLine(r);
    EXPECT_EQ(line.size(), len);
    EXPECT_EQ(line.back(), 'y');
    EXPECT_EQ(r, len > 500 ? 5 : 4);
    EXPECT_EQ(s.Trimmed(s.store.RecordCount()), "END_OF_FILE");
  }
  std::string raw = kextest::ReadFile(Store("[DATA]\n" + std::string(501, 'z')).written.path);
  EXPECT_EQ(static_cast<unsigned char>(raw[3 * 520 + 518]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(raw[3 * 520 + 519]), 0xFF);
}

TEST(LineStore, ALineOver1000CharactersRefusesTheReport) {
  Store s("[DATA]\nok\n" + std::string(1001, 'x') + "\n");
  EXPECT_EQ(s.written.status, StoreWriteStatus::LineTooLong);
  EXPECT_EQ(s.written.lineNumber, 3);
  EXPECT_FALSE(kextest::Exists(s.written.path));  // no half-written store left
}

TEST(LineStore, ANameTakenIsNotOverwritten) {
  TempDir dir;
  kextest::WriteFile(dir / "r.kex", "[DATA]\nx\n");
  kextest::WriteFile(dir / "111.$$$", "earlier store");
  auto w = LineStore::WriteLineStore(dir / "r.kex", dir.path(), 1, 1, 1);
  ASSERT_EQ(w.status, StoreWriteStatus::Ok);
  EXPECT_NE(w.path, dir / "111.$$$");
  EXPECT_EQ(kextest::ReadFile(dir / "111.$$$"), "earlier store");
}

TEST(LineStore, BlankingARecordKeepsItsNumbers) {
  Store s("[HEADER]\nh\n[DATA]\nbody {\\NP}\n");
  s.store.SetRecordText(5, "body");
  EXPECT_EQ(s.Trimmed(5), "body");
  EXPECT_EQ(s.store.Record(5).HeaderStart, 1);
  s.store.BlankRecord(5);
  EXPECT_EQ(s.Trimmed(5), "");
  s.store.Close();
  LineStore again;
  ASSERT_TRUE(again.Open(s.written.path));
  EXPECT_EQ(TrimBlanks(again.Record(5).registro), "");  // written through to the file
  EXPECT_EQ(again.Record(99).registro, "");
}

TEST(LineStore, ReleasedPagesReadBackWithTheirChanges) {
  Store s("[HEADER]\nh\n[DATA]\nbody {\\NP}\nlast\n");
  s.store.SetRecordText(5, "changed");
  s.store.SetFooterStart(6, 3);
  s.store.ReleaseWalked(100000);  // far enough to let the pages go
  EXPECT_EQ(s.Trimmed(2), "h");
  EXPECT_EQ(s.Trimmed(5), "changed");
  EXPECT_EQ(s.store.Record(6).FooterStart, 3);
  s.store.ReleaseWalked(1);  // a new walk from the start
  EXPECT_EQ(s.Trimmed(7), "last");
}

TEST(LineStore, AStoreHoldingItsTextReadsAsItsFile) {
  const std::string longLine = std::string(499, 'a') + "bc" + std::string(300, ' ') + "d";
  // Longer than the text the store reads at a time, so records are found
  // again from marks far apart, with lines of one, two and three records.
  std::string mixed = "[HEADER]\r\n";
  const std::string kinds[] = {"line", std::string(600, 'g'), "[DATA]", " [footer]", "[Header]", ""};
  for (int i = 0; i < 6000; ++i) mixed += kinds[i % 6] + (i % 4 ? "\r\n" : "\n");
  // A line end of CR LF split where the first read of the text stops.
  std::string split = "[DATA]\r\n";
  while (split.size() + 100 < 65535) split += std::string(98, 'x') + "\r\n";
  split += std::string(65535 - split.size(), 'y') + "\r\nafter\r\n";
  const std::string cases[] = {
      mixed,
      split,
      "TITLE=x\r\n  [header]  \r\nhead\r\n[DATA]\r\n  body  \r\n[Footer]\r\nfoot\r\n[data]\r\nlast",
      "settings\n[HEADER]\nh\r[DATA]\r\n\r\n\n" + longLine + "\r\n" + std::string(500, 'e') + "\r\n[FOOTER]\r\n",
      "[DATA]\r\n" + std::string(1000, 'f') + "\r\n[HEADER]\r\n[FOOTER]\r\nx\r\n[DATA]\r\ny\r\n\r\n",
      "no marker at all\r\n",
  };
  for (const std::string& report : cases) {
    for (StoreEnd end : {StoreEnd::BlanksThenEnd, StoreEnd::EndOnly}) {
      SCOPED_TRACE(report.substr(0, 20));
      TempDir dir;
      kextest::WriteFile(dir / "r.kex", report);
      LineStore held, file;
      auto w = held.Write(dir / "r.kex", nullptr, end);
      ASSERT_EQ(w.status, StoreWriteStatus::Ok);
      ASSERT_TRUE(held.HoldsText());
      // It writes no file of its own.
      EXPECT_EQ(kextest::FolderNames(dir.path()), std::set<std::string>{"r.kex"});
      // The same records as a store written from the file.
      auto fromFile = LineStore::WriteLineStore(dir / "r.kex", dir.path(), 1, 2, 3, nullptr, end);
      ASSERT_TRUE(file.Open(fromFile.path));
      ASSERT_EQ(held.RecordCount(), file.RecordCount());
      const int32_t n = file.RecordCount();
      auto expectSame = [&](int32_t r) {
        WorkRecord a = held.Record(r), b = file.Record(r);
        EXPECT_EQ(TrimBlanks(a.registro), TrimBlanks(b.registro)) << r;
        EXPECT_EQ(a.registro, b.registro.substr(0, a.registro.size())) << r;
        EXPECT_EQ(a.HeaderStart, b.HeaderStart) << r;
        EXPECT_EQ(a.FooterStart, b.FooterStart) << r;
        EXPECT_EQ(a.Continue, b.Continue) << r;
        int32_t ra = r, rb = r;
        EXPECT_EQ(held.ReadLine(ra), file.ReadLine(rb)) << r;
        EXPECT_EQ(ra, rb);
      };
      // A walk over a run of records takes each as Record gives it, from
      // any record on (the second of a long line too), up to the last.
      auto expectWalk = [&](int32_t first, int32_t last, int32_t stopAfter) {
        SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(last));
        int32_t r = std::max(first, 1);
        ASSERT_TRUE(held.ForEachTextRecord(first, last, [&](const WorkRecord& got) {
          const WorkRecord want = file.Record(r);
          EXPECT_EQ(got.registro, want.registro.substr(0, got.registro.size())) << r;
          EXPECT_EQ(TrimBlanks(got.registro), TrimBlanks(want.registro)) << r;
          EXPECT_EQ(got.HeaderStart, want.HeaderStart) << r;
          EXPECT_EQ(got.FooterStart, want.FooterStart) << r;
          EXPECT_EQ(got.Continue, want.Continue) << r;
          return r++ != stopAfter;
        }));
        const int32_t end = std::min(last, n);
        EXPECT_EQ(r, (stopAfter > 0 ? std::min(stopAfter, end) : end) + 1);
      };
      // A walk over the lines themselves hears each line as its record
      // holds it, in runs of those lines and their ends; where it cannot
      // (a marker, a long line, the records after the text) it says so.
      auto walkLines = [&](int32_t first, int32_t last, int32_t stopAfter) {
        SCOPED_TRACE("lines " + std::to_string(first) + ".." + std::to_string(last));
        int32_t r = first;
        std::string heard, runs;
        const bool walked = held.ForEachTextLine(
            first, last,
            [&](std::string_view line) {
              EXPECT_EQ(line, file.Record(r).registro.substr(0, line.size())) << r;
              EXPECT_EQ(TrimBlanks(line), TrimBlanks(file.Record(r).registro)) << r;
              EXPECT_FALSE(file.Record(r).Continue) << r;
              heard += std::string(line) + "|";
              return r++ != stopAfter;
            },
            [&](std::string_view run) {
              runs += run;
              return true;
            });
        if (!walked) return false;
        EXPECT_EQ(r, (stopAfter > 0 ? std::min(stopAfter, last) : last) + 1);
        // The runs hold exactly the lines heard (a walk stopped hears no
        // run after its last line).
        std::string split;
        for (size_t at = 0, next = 0; at < runs.size(); at = next) {
          const size_t end = runs.find_first_of("\r\n", at);
          split += runs.substr(at, end - at) + "|";
          next = end == std::string::npos ? runs.size() : end + (runs.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        }
        if (stopAfter == 0) EXPECT_EQ(split, heard);
        return true;
      };
      for (int32_t first = 1; first <= std::min(n, 40); ++first)
        for (int32_t last = first; last <= std::min(n, first + 13); last += 3) walkLines(first, last, 0);
      walkLines(n / 2, n, 0);
      EXPECT_FALSE(walkLines(n, n, 0));
      if (report == split) {
        // Plain lines across the ends of the pieces the text is read in,
        // walked whole and in pages one after the other.
        const int32_t lastLine = n - (end == StoreEnd::EndOnly ? 1 : 3);
        EXPECT_TRUE(walkLines(4, lastLine, 0));
        EXPECT_TRUE(walkLines(4, lastLine, 500));
        for (int32_t page = 4; page <= lastLine; page += 61) EXPECT_TRUE(walkLines(page, std::min(page + 60, lastLine), 0));
        EXPECT_FALSE(walkLines(4, lastLine + 1, 0));
      }
      expectWalk(1, n, 0);
      expectWalk(0, n + 5, 0);
      for (int32_t r = 1; r <= n; ++r)
        if (file.Record(r).Continue) expectWalk(r + 1, r + 40, 0);
      expectWalk(n / 2, n, n / 2 + 7);
      expectWalk(n, n, 0);
      // Forwards, backwards and jumping about, as the page loops read.
      for (int32_t r = 0; r <= n + 1; ++r) expectSame(r);
      for (int32_t r = n; r >= 1; --r) expectSame(r);
      for (int32_t r = 1; r <= n; r += 3) expectSame(n + 1 - r), expectSame(r);
      // Changes reach what is read, beside records still read from the text.
      if (n >= 3) {
        for (LineStore* store : {&held, &file}) {
          store->SetLineText(n - 2, "changed");
          store->SetFooterStart(2, 77);
        }
        EXPECT_EQ(held.Record(2).FooterStart, 77);
        EXPECT_EQ(TrimBlanks(held.Record(n - 2).registro), "changed");
        // Records changed are not walked from the text.
        EXPECT_FALSE(held.ForEachTextRecord(1, 3, [](const WorkRecord&) { return true; }));
        EXPECT_FALSE(held.ForEachTextRecord(n - 2, n, [](const WorkRecord&) { return true; }));
      }
      for (int32_t r = 1; r <= n; ++r) expectSame(r);
      for (int32_t r = n; r >= 1; --r) expectSame(r);
      EXPECT_EQ(kextest::StoreBytes(held), kextest::ReadFile(fromFile.path));
      EXPECT_TRUE(held.Path().empty());
    }
  }
}

// Changes in any order, over runs of footers that grow, split and join,
// read back as a file of records holds them; a stretch of records is read
// from the text exactly while none of it is changed.
TEST(LineStore, ChangesReadAsAFileOfRecordsHoldsThem) {
  std::string report = "[HEADER]\r\nh\r\n[FOOTER]\r\nf\r\n[DATA]\r\n";
  for (int i = 1; i <= 300; ++i) report += "line " + std::to_string(i) + (i % 7 ? "" : std::string(600, 'x')) + "\r\n";
  TempDir dir;
  kextest::WriteFile(dir / "r.kex", report);
  LineStore held, file;
  ASSERT_EQ(held.Write(dir / "r.kex").status, StoreWriteStatus::Ok);
  ASSERT_TRUE(file.Open(LineStore::WriteLineStore(dir / "r.kex", dir.path(), 1, 2, 3).path));
  const int32_t n = file.RecordCount();
  std::vector<bool> changed(static_cast<size_t>(n) + 1, false);
  uint32_t seed = 12345;
  auto next = [&](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % bound);
  };
  auto change = [&](int32_t r, int kind, int32_t value) {
    for (LineStore* store : {&held, &file}) {
      if (kind == 0) store->SetFooterStart(r, value);
      else if (kind == 1) store->SetRecordText(r, "text " + std::to_string(value));
      else store->SetLineText(r, std::string(static_cast<size_t>(value), 'c'));
    }
    changed[static_cast<size_t>(r)] = true;
    if (kind == 2 && file.Record(r).Continue) changed[static_cast<size_t>(r) + 1] = true;
  };
  auto expectSame = [&](int step) {
    ASSERT_EQ(kextest::StoreBytes(held), kextest::ReadFile(file.Path())) << step;
    for (int32_t first = 1; first <= n; first += 5)
      for (int32_t last : {first, first + 3, first + 40}) {
        if (last > n) continue;
        bool any = false;
        for (int32_t r = first; r <= last; ++r) any = any || changed[static_cast<size_t>(r)];
        EXPECT_EQ(held.ReadsTextOf(first, last), !any) << step << ": " << first << ".." << last;
      }
  };
  expectSame(0);
  // A page named in order, then the same records named again and cut.
  for (int32_t r = 40; r <= 80; ++r) change(r, 0, 2);
  for (int32_t r = 80; r >= 40; r -= 2) change(r, 0, 3);
  expectSame(1);
  for (int step = 2; step < 600; ++step) {
    // Few footers, so neighbouring runs often name the same one and join.
    const int kind = next(6) == 0 ? 1 + next(2) : 0;
    change(1 + next(static_cast<uint32_t>(n)), kind, kind == 0 ? 1 + next(3) : kind == 1 ? step : 1 + next(900));
    if (step % 60 == 0) expectSame(step);
  }
  expectSame(600);
}

// A scan reads every record as the store does, across the pieces it reads
// the file in, with what was changed meanwhile; from the text when the
// store holds it.
TEST(LineStore, AScanReadsWhatTheRecordsHold) {
  std::string report = "[HEADER]\r\nhead\r\n[FOOTER]\r\nfoot\r\n[DATA]\r\n";
  for (int i = 1; i <= 2300; ++i)
    report += (i == 130 ? std::string(600, 'x') : "  line " + std::to_string(i) + "  ") + "\r\n";
  for (bool holdsText : {false, true}) {
    SCOPED_TRACE(holdsText);
    Store s(report);
    ASSERT_EQ(s.written.status, StoreWriteStatus::Ok);
    if (holdsText) {
      kextest::WriteFile(s.dir / "copy.kex", report);
      ASSERT_EQ(s.store.Write(s.dir / "copy.kex").status, StoreWriteStatus::Ok);
      ASSERT_TRUE(s.store.HoldsText());
    }
    s.store.SetRecordText(200, "changed");
    s.store.SetFooterStart(250, 7);
    int32_t longLine = 1;
    while (longLine < s.store.RecordCount() && !s.store.Record(longLine).Continue) ++longLine;
    ASSERT_GT(longLine, 121);
    StoreScan scan(s.store);
    WorkRecord got;
    // A piece read from a file ends after 120 records.
    for (int32_t r : {1, 2, 120, 121, longLine, longLine + 1, 200, 125, 250, 2000, 2048, 2049, 2100,
                      s.store.RecordCount()}) {
      SCOPED_TRACE(r);
      const WorkRecord want = s.store.Record(r);
      ASSERT_TRUE(scan.Read(r, got));
      EXPECT_EQ(got.registro, want.registro.substr(0, want.registro.find_last_not_of(' ') + 1));
      EXPECT_EQ(got.HeaderStart, want.HeaderStart);
      EXPECT_EQ(got.FooterStart, want.FooterStart);
      EXPECT_EQ(got.Continue, want.Continue);
    }
    ASSERT_TRUE(scan.Read(200, got));
    EXPECT_EQ(got.registro, "changed");
    // A change after a piece was read, elsewhere in the store, leaves the
    // records of that piece as the store reads them.
    ASSERT_TRUE(scan.Read(2000, got));
    s.store.SetFooterStart(2200, 9);
    ASSERT_TRUE(scan.Read(2049, got));
    const std::string want(s.store.Record(2049).registro);
    EXPECT_EQ(got.registro, want.substr(0, want.find_last_not_of(' ') + 1));
    EXPECT_EQ(got.HeaderStart, s.store.Record(2049).HeaderStart);
    EXPECT_FALSE(scan.Read(0, got));
    EXPECT_FALSE(scan.Read(s.store.RecordCount() + 1, got));
  }
}

// A plan made while the lines of the text go by (as the loader copies a
// report) writes the store reading the text through would; a plan of other
// text, or of a line the writer refuses, is passed by.
TEST(LineStore, APlannedStoreReadsAsOneWrittenFromTheText) {
  // The lines pagination measures, and those after them, are read from
  // what the plan kept of them; told of a short text, from a room that
  // fills early, the others from the file.
  auto plan = [](const std::string& text, StorePlan& p, bool shortText) {
    if (shortText) p.Expect(300);
    p.NoteMeasureLines('{', '}');
    p.HoldMeasuredLines();
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find("\r\n", at);
      const std::string_view line = std::string_view(text).substr(at, end - at);
      p.MeasureLine(at, line);
      p.Line(at, line);
      at = end + 2;
    }
    p.Finish(text.size());
  };
  std::string mixed = "TITLE=x\r\n[HEADER]\r\nhead\r\n";
  const std::string kinds[] = {"line",     std::string(600, 'g'), " [data] ", "[footer]",     "[Header]",
                               "",         std::string(1000, 'k'), "a{\\N}",   "b{\\N}{\\NP}", "c{\\N}",
                               "d{\\N}{\\N}"};
  for (int i = 0; i < 3000; ++i) mixed += kinds[i % 11] + "\r\n";
  for (int i = 0; i < 300; ++i) mixed += " row " + std::to_string(i) + "\r\n";
  const std::string tooLong = "[DATA]\r\nx\r\n" + std::string(1001, 'z') + "\r\n";
  struct Case {
    const char* name;
    std::string text, planned;
    StoreWriteStatus status;
  };
  const Case cases[] = {
      {"planned", mixed, mixed, StoreWriteStatus::Ok},
      {"other text planned", mixed, mixed + "more\r\n", StoreWriteStatus::Ok},
      {"a line refused", tooLong, tooLong, StoreWriteStatus::LineTooLong},
  };
  for (const Case& c : cases) {
    for (const auto& [end, shortText] : {std::pair{StoreEnd::BlanksThenEnd, false}, std::pair{StoreEnd::EndOnly, false},
                                         std::pair{StoreEnd::BlanksThenEnd, true}}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(shortText);
      TempDir dir;
      kextest::WriteFile(dir / "r.kex", c.text);
      StorePlan p;
      plan(c.planned, p, shortText);
      LineStore held, file;
      ASSERT_EQ(held.Write(dir / "r.kex", nullptr, end, &p).status, c.status);
      if (c.status != StoreWriteStatus::Ok) continue;
      ASSERT_TRUE(file.Open(LineStore::WriteLineStore(dir / "r.kex", dir.path(), 1, 2, 3, nullptr, end).path));
      ASSERT_EQ(held.RecordCount(), file.RecordCount());
      for (int32_t r = file.RecordCount(); r >= 1; r -= 5) {
        for (int32_t at : {r, std::max(r - 2, 1)}) {
          const WorkRecord a = held.Record(at), b = file.Record(at);
          EXPECT_EQ(a.registro, b.registro.substr(0, a.registro.size())) << at;
          EXPECT_EQ(TrimBlanks(a.registro), TrimBlanks(b.registro)) << at;
          EXPECT_EQ(a.HeaderStart, b.HeaderStart) << at;
          EXPECT_EQ(a.FooterStart, b.FooterStart) << at;
          EXPECT_EQ(a.Continue, b.Continue) << at;
        }
      }
      // Walks over its records and its lines read what the records hold.
      int32_t r = 1;
      EXPECT_TRUE(held.ForEachTextRecord(1, file.RecordCount(), [&](const WorkRecord& got) {
        const WorkRecord want = file.Record(r++);
        EXPECT_EQ(TrimBlanks(got.registro), TrimBlanks(want.registro)) << r - 1;
        EXPECT_EQ(got.HeaderStart, want.HeaderStart) << r - 1;
        EXPECT_EQ(got.FooterStart, want.FooterStart) << r - 1;
        EXPECT_EQ(got.Continue, want.Continue) << r - 1;
        return true;
      }));
      EXPECT_EQ(r, file.RecordCount() + 1);
      int32_t walked = 0;
      for (int32_t first = 1; first + 5 <= file.RecordCount(); first += 3) {
        r = first;
        const bool whole = held.ForEachTextLine(
            first, first + 5,
            [&](std::string_view line) {
              EXPECT_EQ(TrimBlanks(line), TrimBlanks(file.Record(r).registro)) << r;
              ++r;
              return true;
            },
            [](std::string_view) { return true; });
        if (whole) {
          ++walked;
          EXPECT_EQ(r, first + 6);
        }
      }
      EXPECT_GT(walked, 0);
      EXPECT_EQ(kextest::StoreBytes(held), kextest::ReadFile(file.Path()));
    }
  }
}
