// Every mark the window shows, of every kind, stands whole on the paper
// where the print-only margins and the print zoom put it, or every program
// says the paper cuts it, naming its kind, the line of the report that
// holds it and the very edges it runs off; no program says so of a mark
// the paper holds. Generated reports place marks from half a page above
// and left of the page to half a page past its foot and right side, under
// margins and print-only margins from their whole ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "common/PaperTable.h"
#include "control/WindowBesidePaper.h"
#include "document/Paging.h"
#include "platform/qt/QtSurface.h"
#include "support/PropertySeeds.h"

namespace {

using kextest::ControlFixture;
using kextest::Draw;
using kextest::PaperRule;
using kextest::PrintChoices;
using kextest::Window;

struct PlannedMark {
  std::string line;  // the report's line that holds it
  std::string name;  // as the notes name its kind
  std::string word;  // the word a note prints; "" for a check mark or marker
  int page = 1;
};

struct PlannedReport {
  std::string text;
  std::vector<PlannedMark> marks;
};

// A report of `seed`: a page of any shape, margins and print-only margins
// from their whole ranges (values a paper cannot take among them), a print
// zoom now and then, and marks of every kind on two pages, anywhere from
// half a page before the page to half a page past it.
PlannedReport Plan(unsigned seed) {
  Draw d{std::mt19937(seed)};
  PlannedReport p;
  std::ostringstream r;
  int width = 11900, length = 16840;
  if (d.OneIn(2)) {
    const std::string name = d.OneOf({"A6", "A5", "A4", "LETTER", "A6ROTATED", "ENVELOPEC6"});
    r << "PAPERSIZE=" << name << "\n";
    const auto paper = kex::LookUpPaper(name);
    width = paper->width, length = paper->length;
  } else {
    width = d.Pick(40, 140) * 100, length = d.Pick(30, 200) * 100;
    r << "PAGEWIDTH=" << width << "\nPAGELENGTH=" << length << "\n";
  }
  auto margin = [&](int extent) {
    return d.OneIn(6) ? std::string(d.OneOf({"abc", "-500", "99999"})) : std::to_string(d.Pick(0, extent / 100) * 100);
  };
  if (d.OneIn(2)) r << "LM=" << margin(width / 2) << "\n";
  if (d.OneIn(2)) r << "TM=" << margin(length / 2) << "\n";
  if (!d.OneIn(4)) r << "PLM=" << margin(width) << "\n";
  if (d.OneIn(2)) r << "PTM=" << margin(length) << "\n";
  if (d.OneIn(5)) r << "ZOOMTOPRINT=" << d.OneOf({"50", "75", "120", "200"}) << "\n";
  r << "[HEADER]\n[DATA]\n";
  auto x = [&] { return d.Pick(-width / 200, width * 3 / 200) * 100; };
  auto y = [&] { return d.Pick(-length / 200, length * 3 / 200) * 100; };
  int n = 0;
  for (int page = 1; page <= 2; ++page) {
    for (int i = d.Pick(1, 6); i > 0; --i) {
      PlannedMark m;
      m.page = page;
      std::ostringstream l;
      char word[8];
      switch (d.Pick(0, 3)) {
        case 0:
          std::snprintf(word, sizeof word, "QN%03d", ++n);
          m.word = word;
          m.name = "the text note";
          l << "{TnoteText=" << word << " " << d.OneOf({"note", "a longer note of words"}) << "}{TNote=" << x() << ","
            << y() << "," << d.OneOf({"Tahoma", "Arial"}) << "," << d.Pick(6, 20) << ",0,0}";
          break;
        case 1:
          std::snprintf(word, sizeof word, "QY%03d", ++n);
          m.word = word;
          m.name = "the yellow note";
          // Placed from the page's corner; tall enough for its one line.
          l << "{YnoteText=" << word << "}{YNote=" << d.Pick(-width / 200, width * 3 / 200) * 100 << ","
            << d.Pick(-length / 200, length * 3 / 200) * 100 << "," << d.Pick(12, 40) * 100 << ","
            << d.Pick(8, 20) * 100 << ",Arial,8,0,0}";
          break;
        case 2:
          m.name = "the check mark";
          l << "{Check=" << x() << "," << y() << "," << d.Pick(1, 5) << "}";
          break;
        default:
          m.name = "the marker";
          l << "{Marker=" << x() << "," << y() << "," << d.Pick(1, 60) * 100 << "," << d.Pick(1, 5) << "}";
          break;
      }
      m.line = l.str();
      p.marks.push_back(m);
      r << m.line << "\n";
    }
    r << "{S=8}{100}Page " << page << " words{\\N}\n";
    if (page == 1) r << "{\\NP}\n";
  }
  p.text = r.str();
  return p;
}

// A box, in twips from the window's page's corner.
struct Extent {
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  void Add(double x1, double y1, double x2, double y2) {
    left = std::min({left, x1, x2});
    right = std::max({right, x1, x2});
    top = std::min({top, y1, y2});
    bottom = std::max({bottom, y1, y2});
  }
};

// The window's page, keeping the box each mark draws on it by the slot of
// the mark the page says it draws.
class MarkSurface : public kextest::DrawnPage {
 public:
  MarkSurface(double width, double length, const kex::LayoutState& layout)
      : kextest::DrawnPage(width, length), layout_(layout) {}
  std::map<int32_t, Extent> boxes;

 private:
  void Drawn(double x1, double y1, double x2, double y2) override {
    if (layout_.PassActive || layout_.MarkDrawn == 0) return;
    boxes[layout_.MarkDrawn].Add(x1 - ScaleLeft, y1 - ScaleTop, x2 - ScaleLeft, y2 - ScaleTop);
  }
  const kex::LayoutState& layout_;
};

// The edges of the sheet a mark's box crosses, as the notes name them
// ("right", "bottom", "left", "top"), given what the window shows of it
// and where the paper puts that; `near` when one lies within a twip of
// the dot of leeway the paper keeps.
std::set<std::string> PaperEdges(Extent b, double width, double length, const PaperRule& rule, bool& near) {
  b.left = std::max(b.left, 0.0), b.top = std::max(b.top, 0.0);
  b.right = std::min(b.right, width), b.bottom = std::min(b.bottom, length);
  std::set<std::string> edges;
  if (!(b.left < b.right && b.top < b.bottom)) return edges;
  constexpr double kDot = 15;
  // In the window's twips: the sheet's room at the zoom.
  const double over[] = {-(b.left + rule.shiftX), -(b.top + rule.shiftY),
                         b.right + rule.shiftX - rule.sheetWidth / rule.zoom,
                         b.bottom + rule.shiftY - rule.sheetLength / rule.zoom};
  const char* const names[] = {"left", "top", "right", "bottom"};
  for (int i = 0; i < 4; ++i) {
    if (std::abs(over[i] - kDot) < 1) near = true;
    if (over[i] > kDot) edges.insert(names[i]);
  }
  return edges;
}

// The edges a note says the paper cuts: "its right edge", "its right and
// bottom edges".
std::set<std::string> EdgesSaid(const std::string& text) {
  std::set<std::string> edges;
  for (const char* edge : {"right", "bottom", "left", "top"})
    if (text.find(edge) != std::string::npos) edges.insert(edge);
  return edges;
}

struct MarksFixture : ControlFixture {
  // Where the report of `p` breaks the rule, one line each.
  std::vector<std::string> Faults(const PlannedReport& p, int& marksLookedAt) {
    std::vector<std::string> found;
    const std::string path = Write("marks.kex", p.text);
    Window window(*this, path);
    if (!window.loaded) return {"the window refuses the report"};
    kex::ReportSession& s = window.snap.session;
    const kex::LayoutState& layout = s.Interp.Layout;
    // Each mark's box on the window's page, by its slot.
    std::map<int32_t, Extent> boxes;
    kex::Surface* shown = s.Interp.Page;
    for (int32_t page = 1; page <= s.PageCount(); ++page) {
      MarkSurface surface(layout.PageWidth, layout.PageLength, layout);
      static_cast<kex::Surface&>(surface) = static_cast<kex::Surface&>(*shown);
      s.Interp.Page = &surface;
      s.Interp.Pages.CurrentPage = page;
      kex::DrawCurrentPage(s, 0);
      for (const auto& [slot, box] : surface.boxes) boxes[slot] = box;
    }
    s.Interp.Page = shown;
    // The table's marks in the report's order: slot by slot.
    const kex::AnnotationTable& table = window.snap.canvas->Table;
    std::vector<int32_t> markSlots;
    for (int32_t i = 1; i <= table.LastSlot(); ++i)
      if (table.Slot(i).InUse()) markSlots.push_back(i);
    if (markSlots.size() != p.marks.size())
      return {"the window holds " + std::to_string(markSlots.size()) + " marks of " + std::to_string(p.marks.size())};
    PrintChoices choices;
    choices.zoom = "";
    for (const std::string route : kextest::kPrograms) {
      const std::string pdf = dir / (route + ".pdf");
      const kextest::Printed printed = kextest::PrintWith(*this, route, path, pdf, choices);
      const std::string said = printed.run.err + printed.run.out;
      if (!printed.ok) {
        found.push_back(route + " did not print: " + said);
        continue;
      }
      const PaperRule rule = kextest::RuleOf(route, p.text, false, choices, window, said);
      std::set<std::string> printedWords;
      for (const kextest::PdfWord& w : kextest::PdfWords(pdf)) printedWords.insert(w.text);
      // The notes naming each line, as "the text note runs off ..." texts.
      std::map<std::string, std::vector<std::string>> notes;
      static const std::regex note("line \"([^\"]*)\": (the [a-z ]+ runs off the paper past its [a-z, ]+ edges?) on (.*)");
      std::istringstream lines(said);
      for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, note)) notes[m[1]].push_back(m[2].str() + " on " + m[3].str());
      }
      std::set<std::string> told;
      for (size_t i = 0; i < p.marks.size(); ++i) {
        const PlannedMark& m = p.marks[i];
        const auto box = boxes.find(markSlots[i]);
        bool near = false;
        const std::set<std::string> edges =
            box == boxes.end() ? std::set<std::string>{}
                               : PaperEdges(box->second, layout.PageWidth, layout.PageLength, rule, near);
        ++marksLookedAt;
        const std::vector<std::string>& of = notes[m.line];
        const std::string page = "page " + std::to_string(m.page) + ",";
        bool named = false;
        for (const std::string& text : of) {
          if (text.rfind(m.name + " runs off", 0) != 0) {
            found.push_back(route + " names another kind than " + m.name + ": " + text + " (" + m.line + ")");
            continue;
          }
          named = true;
          if (!near && EdgesSaid(text.substr(0, text.find(" on "))) != edges)
            found.push_back(route + " names other edges of " + m.line + " than the paper cuts: " + text);
          if (text.find(" on page " + std::to_string(m.page) + ",") == std::string::npos)
            found.push_back(route + " names another page than " + page + " of " + m.line + ": " + text);
        }
        if (near) continue;
        if (!named && !edges.empty()) {
          std::string e;
          for (const std::string& edge : edges) e += " " + edge;
          found.push_back(route + " says nothing of " + m.line + ", which the paper cuts at" + e);
        }
        if (named && edges.empty()) found.push_back(route + " says the paper cuts " + m.line + ", which it holds whole");
        // A note's word the window shows whole and the paper holds is printed.
        if (edges.empty() && box != boxes.end() && !m.word.empty() && box->second.left >= 0 && box->second.top >= 0 &&
            box->second.right <= layout.PageWidth && box->second.bottom <= layout.PageLength &&
            !printedWords.count(m.word))
          found.push_back(route + " prints nothing of " + m.line + ", which it says nothing of");
      }
    }
    return found;
  }
};

class MarksOnPaper : public testing::TestWithParam<unsigned> {};

// 120 seeds in 4 shards; make test runs the first of each shard's block.
constexpr kextest::SeedPlan kMarkSeeds{4, 30, 2};

TEST_P(MarksOnPaper, EveryMarkTheWindowShowsStandsOnThePaperOrIsNamed) {
  MarksFixture f;
  // For people: KEX_MARK_SEEDS=FIRST[,COUNT] runs those seeds alone.
  const std::vector<unsigned> seeds = kextest::ShardSeedsOr("KEX_MARK_SEEDS", kMarkSeeds, GetParam());
  int whole = 0, marks = 0;
  for (unsigned seed : seeds) {
    const PlannedReport p = Plan(seed);
    const std::vector<std::string> found = f.Faults(p, marks);
    std::string all;
    for (const std::string& d : found) all += "\n  " + d;
    if (found.empty()) ++whole;
    else
      ADD_FAILURE() << "seed " << seed << ":" << all << "\n" << p.text;
  }
  std::printf("%d of %zu generated reports place every mark, %d marks looked at\n", whole, seeds.size(), marks);
}

INSTANTIATE_TEST_SUITE_P(Shards, MarksOnPaper, testing::Range(0u, kMarkSeeds.shards));

}  // namespace
