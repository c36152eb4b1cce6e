// Reports of many shapes, loaded as the loader loads them (its include pass
// and the plan it makes): every page begins from what drawing the pages
// before it in order leaves, and find, passing over what pages it may,
// lands where measuring every page in order finds the text first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "barcode/SurfaceBarcodeDrawer.h"
#include "document/SessionFixture.h"
#include "platform/Desktop.h"

namespace {

using kextest::SessionFixture;

struct Shape {
  std::string report;
  std::vector<std::pair<std::string, std::string>> parts;  // included files: name and text
  std::vector<std::string> texts;                            // to find, as typed
};

// State changed by lines at periods of their own (sizes, fonts, one-byte
// character sets, printing regions, barcodes, spacing lines of their own),
// headers and footers begun anew for groups of lines, section headings,
// includes, lines over a record, bracketed and empty lines, page breaks;
// now and then two-byte text, a link waiting for its run or a block left
// open. Words to find stand on a few lines, in an include and a header.
Shape GenerateShape(unsigned seed) {
  std::mt19937 random(seed);
  auto pick = [&](std::initializer_list<const char*> items) {
    return std::string(items.begin()[random() % items.size()]);
  };
  auto period = [&](int most) { return 1 + static_cast<int>(random() % static_cast<unsigned>(most)); };
  // Each kind of state on every line, now and then, or never: pages whose
  // last line sets all the lines set, and pages whose does not.
  const bool aligned = random() % 2 == 0;
  // The same value of each kind throughout, now and then: pages alike.
  const bool steady = random() % 2 == 0;
  auto value = [&](std::initializer_list<const char*> items) { return steady ? std::string(*items.begin()) : pick(items); };
  auto every = [&](int most) {
    const unsigned way = random() % 4;
    return way == 0 || (aligned && way != 1) ? 1 : way == 1 ? 100000 : period(most);
  };
  const int sizes = every(6), fonts = every(20), sets = every(30), regions = every(40), bars = every(50);
  const int spacings = period(25), breaks = 4 + period(20), groups = 20 + period(80), longs = period(60);
  const int includes = 30 + period(100);
  const bool twoByte = random() % 5 == 0, waiting = random() % 6 == 0;
  Shape shape;
  const std::string needle = "Needle" + std::to_string(seed);
  shape.texts = {needle, "absent", "\xCE\x91\xCE\x92\xCE\x93", "Group"};
  int partCount = 0;
  auto line = [&](int i) {
    std::string l;
    if (i % sizes == 0) l += "{S=" + value({"9", "12", "14", "abc", "7.5"}) + "}";
    if (i % fonts == 0) l += "{F=" + value({"courier", "arial", "verdana"}) + "}";
    if (i % sets == 0) l += "{CS=" + value({"0", "161", "204", "238"}) + "}";
    if (i % regions == 0) l += value({"{NOPRINT}", "{PRINT}", "{noprint;S=11}"});
    if (i % bars == 0) l += value({"{BAR}", "{NOBAR}", "{EAN13}", "{BARWIDTH=2}", "{B39;BARWIDTH=3}"});
    l += pick({"Row ", "{100}Row ", "{3000}{B=1}Row ", "\xC1\xC2\xC3 row "}) + std::to_string(i);
    if (i % longs == 0) l += " " + std::string(480 + random() % 300, 'w') + " tail";
    if (random() % 97 == 0) l += " " + needle;
    if (twoByte && random() % 40 == 0) l = "{CS=128}\x83{x" + l + "{CS=0}";
    if (waiting && random() % 80 == 0) l += pick({"{LINK=KEXCMDNEXT}", "{ANG=90}", "x{S=12;"});
    l += pick({"{\\N}", "{\\N}", "{\\N}", ""});
    if (i % breaks == 0) l += "{\\NP}";
    return l;
  };
  std::string& r = shape.report;
  r = pick({"", "SPACING=180\r\n", "OPEN=[\r\nCLOSE=]\r\n"}) + "[HEADER]\r\n" +
      pick({"{S=10;B=1}", "{F=verdana}", "", "{CS=161}"}) + "Head{\\N}\r\n[FOOTER]\r\n" +
      pick({"{S=8}", "", "{NOPRINT}Hidden{\\N}{PRINT}"}) + "Foot{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 500; ++i) {
    if (i % spacings == 0) r += pick({"{SPACING=300}", "{spacing=150}", "  {SPACING=200}  "}) + "\r\n";
    if (i % groups == 0) {
      r += "[HEADER]\r\n" + pick({"{S=15}", "{CS=204}", "{F=courier}", ""}) + "Group " + std::to_string(i) +
           "{\\N}\r\n[DATA]\r\n";
      if (random() % 2) r += ":Group " + std::to_string(i) + "\r\n";
    }
    if (i % (groups + 7) == 0) r += "[FOOTER]\r\n" + pick({"{S=7}", "{F=arial}", ""}) + "F" + std::to_string(i) + "{\\N}\r\n[DATA]\r\n";
    if (i % includes == 0) {
      const std::string name = "part" + std::to_string(++partCount) + ".kex";
      std::string part;
      for (int k = 0; k < 12; ++k) part += line(10000 * partCount + k) + "\r\n";
      if (partCount == 1) part += needle + " in an include{\\N}\r\n";
      shape.parts.emplace_back(name, part);
      r += "{COPY=" + name + "}\r\n";
    }
    if (random() % 70 == 0) r += pick({"[bracketed]", "", "   "}) + "\r\n";
    r += line(i) + "\r\n";
  }
  // Under other delimiters the report's blocks are written with them.
  if (r.compare(0, 5, "OPEN=") == 0) {
    for (char& c : r) c = c == '{' ? '[' : c == '}' ? ']' : c;
    for (auto& part : shape.parts)
      for (char& c : part.second) c = c == '{' ? '[' : c == '}' ? ']' : c;
  }
  return shape;
}

// The seeds a run takes: a few fixed ones; KEX_SHAPE_SEEDS=FIRST[,COUNT]
// for others (scripts/shapes.sh runs many).
std::vector<unsigned> Seeds() {
  unsigned first = 1, count = 12;
  if (const char* asked = std::getenv("KEX_SHAPE_SEEDS")) {
    std::istringstream in(asked);
    char comma = 0;
    in >> first >> comma >> count;
    if (comma != ',') count = 1;
  }
  std::vector<unsigned> seeds;
  for (unsigned s = first; s < first + count; ++s) seeds.push_back(s);
  return seeds;
}

struct ShapeFixture : SessionFixture {
  kex::RecordingBusyPointer busy;
  kex::SurfaceBarcodeDrawer drawer;
  explicit ShapeFixture(const Shape& shape) {
    session.Interp.Barcodes = &drawer;
    for (const auto& [name, text] : shape.parts) kextest::WriteFile(dir / name, text);
    holdText = true;
    copyText = true;
    const bool other = shape.report.compare(0, 5, "OPEN=") == 0;
    Open(shape.report, 2000, 2000);
    if (other) {
      session.Interp.Layout.OpenDelimiter = '[';
      session.Interp.Layout.CloseDelimiter = ']';
    }
    language.entries[280] = "<280>";
    kex::PaginateReport(session);
  }
};

}  // namespace

TEST(ReportShapes, EveryPageBeginsWhereDrawingInOrderLeavesAndFindLandsWhereAWalkInOrderFinds) {
  for (const unsigned seed : Seeds()) {
    SCOPED_TRACE("KEX_SHAPE_SEEDS=" + std::to_string(seed));
    const Shape shape = GenerateShape(seed);
    ShapeFixture f(shape);
    const int32_t count = f.session.PageCount();
    ASSERT_GT(count, 20);
    f.ExpectStartsAsDrawnInOrder();
    if (testing::Test::HasFatalFailure()) return;
    // Find from the first page and from the middle, passing over the pages
    // it may: it lands where measuring every page after the one shown, in
    // order, finds the text first.
    for (const std::string& text : shape.texts) {
      for (const int32_t from : {0, count / 2}) {
        SCOPED_TRACE(text + " after page " + std::to_string(from));
        int32_t shows = 0;
        f.session.Interp.Search.SearchText = text;
        for (int32_t p = from + 1; p <= count && shows == 0; ++p) {
          f.session.Interp.Search.SearchHits = 0;
          f.session.Interp.Pages.CurrentPage = p;
          kex::MeasureCurrentPage(f.session);
          if (f.session.Interp.Search.SearchHits > 0) shows = p;
        }
        const int32_t shown = std::max(from, 1);
        f.session.Interp.Pages.CurrentPage = from;
        const bool found = kex::FindInReport(f.session, kex::FindMode::Normal, shown, f.busy);
        EXPECT_EQ(found, shows != 0);
        EXPECT_EQ(f.session.CurrentPage(), shows != 0 ? shows : shown);
      }
    }
    f.session.Interp.Search.SearchText.clear();
  }
}
