// Nothing on a page is cut, lost or printed twice without a word: in
// generated reports every element has a word of its own (a header or
// footer line, a COMMON line, a data line, a row of one, a picture, box,
// barcode or chart), and each word stands whole on exactly one page of the
// window and of the paper (a header's, footer's and COMMON line's on every
// page they serve), on the same page of both, or a note of that side names
// it or, past the first lines of a kind, counts it. Both sides have the
// same pages, and every note names only what the report says and counts
// the pages the window shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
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
using kextest::PaperRule;
using kextest::PrintChoices;
using kextest::Window;

// What an element's word stands for: it serves every page (a header,
// footer or COMMON line) or one (a data line, a row of one, an element).
enum class Serves { EveryPage, OnePage };

struct Planned {
  std::string file, text;
  std::string kexIni;  // a listing's KEX.INI, "" for a report
  std::map<std::string, Serves> words;
  std::map<std::string, std::string> lineOf;  // each word's line as written
  // Words the report itself may draw over others: lines advancing less
  // than their text is tall, elements placed anywhere on the page.
  std::set<std::string> loose;
};

using kextest::Draw;

std::string Points(double quarters) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%g", quarters / 4);
  return buffer;
}

// A report of `seed`: a page of any shape down to one line's room, margins
// and print-only margins, a COMMON line, headers and footers of 0 to 5
// lines at any size and any advance (0 included), then data lines of any
// size and advance, rows, and pictures, boxes, circles, lines, barcodes
// and charts of any size at the line or placed anywhere by their own
// place: above the page's top, past its sides and foot, in the header and
// footer as in the data.
Planned Plan(unsigned seed) {
  Draw d{std::mt19937(seed)};
  Planned p;
  p.file = "words" + std::to_string(seed) + ".kex";
  std::ostringstream r;
  int width = 11900, length = 16840;
  switch (d.Pick(0, 4)) {
    case 0: {
      const std::string name = d.OneOf({"A6", "A5", "A4", "LETTER", "A6ROTATED", "STATEMENT", "ENVELOPEC6"});
      r << "PAPERSIZE=" << name << "\n";
      const auto paper = kex::LookUpPaper(name);
      width = paper->width, length = paper->length;
      break;
    }
    // Down to one line's room.
    case 1:
      width = d.Pick(30, 120) * 100, length = d.OneOf({720, 900, d.Pick(8, 40) * 100});
      r << "PAGELENGTH=" << length << "\nPAGEWIDTH=" << width << "\n";
      break;
    // Sides no page has, beside one it may.
    case 2:
      length = d.Pick(30, 200) * 100;
      r << "PAGELENGTH=" << length << "\n";
      if (!d.OneIn(4)) r << "PAGEWIDTH=" << d.OneOf({"abc", "0", "-5", "100", "99999"}) << "\n";
      width = 11900, length = 16840;
      break;
    default:
      width = d.Pick(40, 140) * 100, length = d.Pick(20, 200) * 100;
      r << "PAGEWIDTH=" << width << "\nPAGELENGTH=" << length << "\n";
      break;
  }
  if (d.OneIn(6)) r << "ORIENTATION=2\n", std::swap(width, length);
  auto margin = [&] { return d.OneIn(5) ? d.OneOf({"abc", "-500", "99999", ""}) : std::to_string(d.Pick(0, 30) * 50); };
  if (d.OneIn(4)) r << "LM=" << margin() << "\n";
  if (d.OneIn(4)) r << "TM=" << margin() << "\n";
  if (d.OneIn(4)) r << "PLM=" << margin() << "\n";
  if (d.OneIn(4)) r << "PTM=" << margin() << "\n";
  if (d.OneIn(6)) r << "ZOOMTOPRINT=" << d.OneOf({"50", "75", "120", "200"}) << "\n";
  if (d.OneIn(4)) r << "MAXY=" << d.OneOf({length - 500, length - d.Pick(0, 30) * 100, d.Pick(1, 200) * 100}) << "\n";
  if (d.OneIn(4)) r << "SPACING=" << d.OneOf({0, 120, 200, 300, 600, 2000}) << "\n";
  int n = 0;
  // A place of an element's own on the page, or "0" (at its line): from
  // half a page above the report's origin to past the foot.
  auto placeY = [&](bool anywhere) {
    if (!anywhere) return std::string("0");
    const int y = d.Pick(-length / 200, length / 100 + 20) * 100;
    return std::to_string(y == 0 ? 100 : y);
  };
  // An element of any size, its top at `y` (or at the line), across the
  // page and now and then past its sides.
  auto element = [&](const std::string& y) {
    const int height = d.OneIn(5) ? d.Pick(10, 200) * 100 : d.Pick(1, 30) * 100;
    const int x = d.OneIn(8) ? d.Pick(-10, width / 100 + 10) * 100 : d.Pick(1, std::max(width / 100 - 25, 1)) * 100;
    std::ostringstream e;
    switch (d.Pick(0, 6)) {
      case 0: e << "{PIC=" << d.OneOf({"tall.png", "tall.bmp"}) << "," << x << "," << y << ",300," << height << "}"; break;
      case 1: e << "{C=" << d.Pick(1, 14) << ";BOXF=" << x << "," << y << ",1500," << height << ";C=0}"; break;
      case 2: e << "{BARHEIGHT=" << height << "}{EAN13}{" << std::max(x, 100) << "}4006381333931{NOBAR}"; break;
      case 3:
        e << "{GRAPH_TYPE=bar;GRAPH_SERIE_1_VALUES=1|2|3;GRAPH_WIDTH=2000;GRAPH_HEIGHT=" << height
          << ";BUILDGRAPH=" << std::max(x, 100) << "," << y << "}";
        break;
      case 4: e << "{BOX=" << x << "," << y << "," << d.Pick(1, 40) * 100 << "," << height << "}"; break;
      // A circle about its centre, of any radius: at the line, it rises
      // above it by its radius.
      case 5: e << "{CIRCLE=" << x << "," << (y == "0" ? "" : y) << "," << d.Pick(1, 40) * 50 << "}"; break;
      default:
        e << "{XYLINE=" << x << "," << (y == "0" ? "" : y) << "," << x + d.Pick(-20, 20) * 100 << ","
          << (y == "0" ? std::to_string(height) : std::to_string(std::stoi(y) + height)) << "}";
        break;
    }
    return e.str();
  };
  // A line of `word` at any size and any advance, from x; `kind` tells
  // whom it serves.
  auto line = [&](const std::string& word, Serves serves) {
    const int quarters = d.OneIn(6) ? d.Pick(80, 240) : d.Pick(16, 80);
    const int tall = static_cast<int>(std::ceil(quarters / 4.0 * 23));
    int advance;
    switch (d.Pick(0, 5)) {
      case 0: advance = 0; break;
      case 1: advance = d.Pick(1, std::max(tall - 1, 1)); break;
      case 2: advance = tall + d.Pick(20, 400) * 10; break;
      default: advance = tall + d.Pick(0, 10) * 5; break;
    }
    const int x = d.OneIn(20) ? d.OneOf({0, width - 300, width + 500}) : d.Pick(1, std::max(width / 400, 1)) * 100;
    std::ostringstream l;
    l << "{S=" << Points(quarters) << ";SPACING=" << advance << "}{" << x << "}" << word;
    // A header's or footer's element placed anywhere by its own place.
    const bool placed = serves == Serves::EveryPage && d.OneIn(6);
    if (placed) l << element(placeY(true));
    l << "{\\N}";
    p.words[word] = serves;
    p.lineOf[word] = l.str();
    if (advance < tall) p.loose.insert(word);
    return l.str();
  };
  if (d.OneIn(3)) {
    std::string common = line("QC1", Serves::EveryPage);
    if (d.OneIn(3)) {
      const std::string second = line("QC2", Serves::EveryPage);
      common += second;
      p.lineOf["QC1"] = p.lineOf["QC2"] = common;
    }
    r << "COMMON=" << common << "\n";
  }
  r << "[HEADER]\n";
  for (int i = d.Pick(0, 5); i > 0; --i) r << line("QH" + std::to_string(++n), Serves::EveryPage) << "\n";
  if (d.OneIn(2)) {
    r << "[FOOTER]\n";
    for (int i = d.Pick(0, 5); i > 0; --i) r << line("QF" + std::to_string(++n), Serves::EveryPage) << "\n";
  }
  r << "[DATA]\n";
  for (int i = 1, lines = d.Pick(5, 60); i <= lines; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "QD%03d", i);
    const std::string word = name;
    switch (d.Pick(0, 9)) {
      // Rows of one line.
      case 0: {
        std::string rows = line(word, Serves::OnePage);
        rows.erase(rows.size() - 4);
        const std::string second = line(word + "R", Serves::OnePage);
        r << rows << "{\\N}" << second << "\n";
        p.lineOf[word] = p.lineOf[word + "R"] = rows + "{\\N}" + second;
        break;
      }
      // An element of any size, at the line or anywhere on the page.
      case 1:
      case 2:
      case 3: {
        const bool anywhere = d.OneIn(4);
        std::ostringstream e;
        e << "{S=8}{100}" << word << element(placeY(anywhere));
        const int advance = d.OneOf({200, d.Pick(1, 30) * 100, d.Pick(10, 200) * 100});
        e << "{SPACING=" << advance << ";\\N}";
        r << e.str() << "\n";
        p.words[word] = Serves::OnePage;
        p.lineOf[word] = e.str();
        // Its word's text is 8 points, as tall as line() reckons it.
        if (anywhere || advance < 8 * 23) p.loose.insert(word);
        break;
      }
      case 4:
        if (d.OneIn(3)) {
          r << "{S=8}{100}" << word << "{\\NP}\n";
          p.words[word] = Serves::OnePage;
          p.lineOf[word] = "{S=8}{100}" + word + "{\\NP}";
          break;
        }
        [[fallthrough]];
      default: r << line(word, Serves::OnePage) << "\n"; break;
    }
  }
  p.text = r.str();
  return p;
}

// A listing of `seed` with listing sizes in KEX.INI from their whole
// ranges: sizes a page takes, and values that are no size.
Planned PlanListing(unsigned seed) {
  Draw d{std::mt19937(seed)};
  Planned p;
  const std::string kind = d.OneOf({"TXT", "LST"});
  p.file = "words" + std::to_string(seed) + (kind == "TXT" ? ".txt" : ".lst");
  auto size = [&](int lo, int hi) {
    return d.OneIn(3) ? std::string(d.OneOf({"abc", "0", "-5", "-3", "300", "1e400", "3000", "2160", "1e38"}))
                      : std::to_string(d.Pick(lo, hi));
  };
  std::ostringstream ini;
  if (d.OneIn(2)) ini << kind << "_LENGTH=" << size(30, 120) << "00\n";
  if (d.OneIn(2)) ini << kind << "_WIDTH=" << size(50, 120) << "00\n";
  if (d.OneIn(2)) ini << kind << "_FONTSIZE=" << size(6, 16) << "\n";
  p.kexIni = ini.str().empty() ? kind + "_FONTSIZE=10\n" : ini.str();
  std::ostringstream t;
  for (int i = 1, lines = d.Pick(5, 90); i <= lines; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "QD%03d", i);
    t << name << std::string(static_cast<size_t>(d.Pick(1, 6)), ' ') << "listed line\n";
    p.words[name] = Serves::OnePage;
    p.lineOf[name] = name;
  }
  p.text = t.str();
  return p;
}

Planned Generate(unsigned seed) { return seed % 7 == 6 ? PlanListing(seed) : Plan(seed); }

// For people: a report of one's own, its words found in its text (a
// header's, footer's or COMMON line's QH, QF or QC and a number, others
// QD and a number).
Planned FromText(const std::string& text) {
  Planned p;
  p.file = "given.kex";
  p.text = text;
  static const std::regex word("Q[A-Z][0-9]+R?");
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    for (std::sregex_iterator it(line.begin(), line.end(), word), end; it != end; ++it) {
      const std::string w = it->str();
      p.words[w] = w[1] == 'D' ? Serves::OnePage : Serves::EveryPage;
      p.lineOf[w] = line;
    }
  return p;
}

// --- where words stand ----------------------------------------------------

// One word drawn on a page: its box in twips from the page's corner, and
// the box of everything drawn after it on its line.
struct Placed {
  std::string word;
  double left = 0, top = 0, right = 0, bottom = 0;
  double reachLeft = 0, reachTop = 0, reachRight = 0, reachBottom = 0;
};

// The window's page picture, noting each word it prints and what is drawn
// after it, where on the page.
class WordSurface : public kextest::DrawnPage {
 public:
  using kextest::DrawnPage::DrawnPage;
  std::vector<Placed> placed;

  void Print(std::string_view text) override {
    static const std::regex word("Q[A-Z][0-9]+R?");
    const std::string run(text);
    std::smatch m;
    if (!std::regex_search(run, m, word)) return kextest::DrawnPage::Print(text);
    const double x = CurrentX - ScaleLeft, y = CurrentY - ScaleTop;
    const double w = TextWidth(text), h = TextHeight(text);
    placed.push_back({m.str(), x, y, x + w, y + h, x, y, x + w, y + h});
    kex::QtSurface::Print(text);
  }

 private:
  // What is drawn belongs to the word printed last.
  void Drawn(double x1, double y1, double x2, double y2) override {
    if (placed.empty()) return;
    Placed& p = placed.back();
    p.reachLeft = std::min({p.reachLeft, x1 - ScaleLeft, x2 - ScaleLeft});
    p.reachRight = std::max({p.reachRight, x1 - ScaleLeft, x2 - ScaleLeft});
    p.reachTop = std::min({p.reachTop, y1 - ScaleTop, y2 - ScaleTop});
    p.reachBottom = std::max({p.reachBottom, y1 - ScaleTop, y2 - ScaleTop});
  }
};

// Every word the window prints, page by page.
std::vector<std::vector<Placed>> WindowWords(Window& window) {
  std::vector<std::vector<Placed>> pages;
  kex::ReportSession& s = window.snap.session;
  const kex::LayoutState& layout = s.Interp.Layout;
  kex::Surface* shown = s.Interp.Page;
  for (int32_t p = 1; p <= s.PageCount(); ++p) {
    WordSurface surface(layout.PageWidth, layout.PageLength);
    static_cast<kex::Surface&>(surface) = static_cast<kex::Surface&>(*shown);
    s.Interp.Page = &surface;
    s.Interp.Pages.CurrentPage = p;
    kex::DrawCurrentPage(s, 0);
    pages.push_back(surface.placed);
  }
  s.Interp.Page = shown;
  return pages;
}

// Every word a PDF holds, page by page, in twips from the sheet's corner.
std::vector<std::vector<Placed>> PaperWords(const std::string& pdf, size_t pages) {
  std::vector<std::vector<Placed>> words(pages);
  static const std::regex word("Q[A-Z][0-9]+R?");
  for (const kextest::PdfWord& w : kextest::PdfWords(pdf)) {
    if (w.page < 1 || static_cast<size_t>(w.page) > pages) continue;
    // Words a line draws against or over each other read back as one run:
    // each takes its letters' share of the run's width.
    std::vector<std::pair<size_t, std::string>> parts;
    for (std::sregex_iterator it(w.text.begin(), w.text.end(), word), end; it != end; ++it)
      parts.emplace_back(static_cast<size_t>(it->position()), it->str());
    if (parts.size() < 2) parts = {{0, w.text}};
    const double letter = (w.right - w.x) * 20 / static_cast<double>(std::max<size_t>(w.text.size(), 1));
    for (const auto& [at, text] : parts) {
      const double left = w.x * 20 + letter * static_cast<double>(at), right = left + letter * static_cast<double>(text.size());
      words[static_cast<size_t>(w.page) - 1].push_back(
          {text, left, w.y * 20, right, w.bottom * 20, left, w.y * 20, right, w.bottom * 20});
    }
  }
  return words;
}

// --- the notes ----------------------------------------------------------------

// The pages a note tells: "page 3", "2 pages from page 5", each.
std::vector<int> PagesTold(const std::string& text) {
  static const std::regex run("([0-9]+) pages? from page ([0-9]+)|page ([0-9]+)");
  std::vector<int> pages;
  for (std::sregex_iterator it(text.begin(), text.end(), run), end; it != end; ++it) {
    const std::smatch& r = *it;
    if (r[3].matched) pages.push_back(std::stoi(r[3]));
    else
      for (int p = std::stoi(r[2]); p < std::stoi(r[2]) + std::stoi(r[1]); ++p) pages.push_back(p);
  }
  return pages;
}

// The pages a note says something serving every page gave way on; all
// pages when it says none; nothing when it tells of no such thing.
std::set<int> GaveWay(const std::vector<std::string>& notes, const std::string& what, int pages) {
  std::set<int> on;
  static const std::regex whom("so the ([A-Za-z ]+?) (was|were) left out");
  for (const std::string& note : notes) {
    std::smatch m;
    // What the note says gave way: "so the header and footer were left
    // out", or the whole note where it says so otherwise.
    const std::string gave = std::regex_search(note, m, whom) ? m[1].str() : note;
    if (note.find("left out") == std::string::npos || gave.find(what) == std::string::npos) continue;
    const std::vector<int> told = PagesTold(note);
    on.insert(told.begin(), told.end());
    if (told.empty())
      for (int p = 1; p <= pages; ++p) on.insert(p);
  }
  return on;
}

bool Names(const std::vector<std::string>& notes, const std::string& word) {
  static const std::regex token("Q[A-Z][0-9]+R?");
  for (const std::string& note : notes)
    for (std::sregex_iterator it(note.begin(), note.end(), token), end; it != end; ++it)
      if (it->str() == word) return true;
  return false;
}

// Whether a note names `word` as drawn over the footer: a line the page
// holds whole that needs more room than the footer leaves it.
bool DrawnOverFooter(const std::vector<std::string>& notes, const std::string& word) {
  return std::any_of(notes.begin(), notes.end(), [&](const std::string& note) {
    return note.find("over the footer") != std::string::npos && Names({note}, word);
  });
}

// The lines the notes count without naming them ("... and 12 more lines").
size_t Counted(const std::vector<std::string>& notes) {
  static const std::regex more("\\.\\.\\. and ([0-9]+) more lines? ");
  size_t lines = 0;
  for (const std::string& note : notes) {
    std::smatch m;
    if (std::regex_search(note, m, more)) lines += std::stoul(m[1]);
  }
  return lines;
}

// How the notes of one side break the rules of notes: a quoted line the
// report does not hold, a page the window does not show, a page side
// refused that a page may have, a value that is no size left unsaid.
std::vector<std::string> NoteFaults(const std::string& side, const std::vector<std::string>& notes, const Planned& p,
                                    int pages, bool prints) {
  std::vector<std::string> faults;
  const std::string all = p.kexIni + p.text;
  static const std::regex quoted("\"([^\"]+)\""), page("pages? ([0-9]+)"), counted("([0-9]+) pages from page ([0-9]+)"),
      refused("(PAGEWIDTH|PAGELENGTH)=([^:]*): [^\n]*cannot take");
  for (const std::string& note : notes) {
    std::smatch m;
    for (std::sregex_iterator it(note.begin(), note.end(), quoted), end; it != end; ++it)
      if (all.find((*it)[1].str()) == std::string::npos && note.find((*it)[1].str() + "\"") != std::string::npos &&
          (*it)[1].str().find('/') == std::string::npos)
        faults.push_back(side + " quotes what the report does not hold: " + note);
    for (std::sregex_iterator it(note.begin(), note.end(), page), end; it != end; ++it)
      if (std::stoi((*it)[1]) > pages) faults.push_back(side + " names a page the window does not show: " + note);
    for (std::sregex_iterator it(note.begin(), note.end(), counted), end; it != end; ++it)
      if (std::stoi((*it)[2]) + std::stoi((*it)[1]) - 1 > pages)
        faults.push_back(side + " counts more pages than the window shows: " + note);
    if (std::regex_search(note, m, refused) && kex::IsPageSide(kextest::LeadingNumber(m[2])) &&
        m[2].str().find_first_not_of("0123456789") == std::string::npos)
      faults.push_back(side + " refuses a side a page may have: " + note);
    // A value said to be left out is one the user wrote, as written: not
    // one the converter or the page made of it.
    static const std::regex leftOut("(^|[ \"])([A-Za-z_$][A-Za-z0-9_$]*=[^:\"]*): [^\"]*cannot take");
    for (std::sregex_iterator it(note.begin(), note.end(), leftOut), end; it != end; ++it)
      if (all.find((*it)[2].str()) == std::string::npos)
        faults.push_back(side + " names a value the report does not hold: " + note);
  }
  // A value that is no size is said, as one too large or too small is, and
  // a font size no page's font takes.
  std::vector<std::string> keys = {"PAGEWIDTH", "PAGELENGTH", "TXT_LENGTH", "TXT_WIDTH", "TXT_FONTSIZE",
                                   "LST_LENGTH", "LST_WIDTH", "LST_FONTSIZE"};
  if (prints) keys.insert(keys.end(), {"PLM", "PTM"});
  for (const std::string& key : keys) {
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(key + "=", 0) != 0) continue;
      const std::string value = line.substr(key.size() + 1);
      // A margin of 0 is one; a side or size of 0 is none.
      const bool number = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
      const bool noSize = !value.empty() && (!number || ((key[0] != 'P' || key[1] == 'A') && kextest::LeadingNumber(value) <= 0) ||
                                             (key.ends_with("FONTSIZE") && kextest::LeadingNumber(value) > 2160));
      bool said = false;
      for (const std::string& note : notes) said = said || note.find(line) != std::string::npos;
      if (noSize && !said) faults.push_back(side + " says nothing of " + line);
    }
  }
  return faults;
}

// --- the rule ---------------------------------------------------------------------

// Whether a word's box stands on a page of `width` x `length` twips, a dot
// of leeway each way.
bool Inside(double left, double top, double right, double bottom, double width, double length) {
  constexpr double kDot = 15;
  return left >= -kDot && top >= -kDot && right <= width + kDot && bottom <= length + kDot;
}

// The edges of the page a box crosses, in words.
std::string Crossed(const Placed& w, double width, double length, bool reach) {
  constexpr double kDot = 15;
  const double left = reach ? w.reachLeft : w.left, top = reach ? w.reachTop : w.top,
               right = reach ? w.reachRight : w.right, bottom = reach ? w.reachBottom : w.bottom;
  std::string edges;
  if (top < -kDot) edges += " the top";
  if (bottom > length + kDot) edges += " the foot";
  if (left < -kDot) edges += " the left side";
  if (right > width + kDot) edges += " the right side";
  return edges;
}

struct Side {
  std::string name;
  std::vector<std::vector<Placed>> pages;
  std::vector<std::string> notes;
  double width = 0, length = 0;  // of each page, twips
  double foot = 0;               // the window's: where its lines must end
};

// How one side breaks the rule: a word cut, lost or printed twice without a
// note naming it, a row apart from its line, a word printed over another.
std::vector<std::string> WordFaults(const Side& side, const Planned& p, bool window) {
  std::vector<std::string> faults;
  const int pages = static_cast<int>(side.pages.size());
  std::map<std::string, std::vector<int>> whole;
  std::map<std::string, std::vector<int>> cut;
  std::map<std::string, std::string> edges;  // what cuts each word
  for (int page = 1; page <= pages; ++page)
    for (const Placed& w : side.pages[page - 1]) {
      if (!p.words.count(w.word)) continue;
      const std::string crossed = Crossed(w, side.width, side.length, window);
      (crossed.empty() ? whole : cut)[w.word].push_back(page);
      if (!crossed.empty()) edges[w.word] = crossed;
    }
  auto pagesText = [](const std::vector<int>& on) {
    std::string t;
    for (int page : on) t += " " + std::to_string(page);
    return t.empty() ? std::string(" none") : t;
  };
  // Words cut or lost that no note names, by their line: past the first
  // lines of a kind the notes only count the lines cut, so these stand
  // for no more lines than the notes count.
  std::map<std::string, std::vector<std::string>> unnamed;
  for (const auto& [word, serves] : p.words) {
    if (Names(side.notes, word)) continue;
    const std::vector<int>& on = whole[word];
    const std::string line = " (line " + p.lineOf.at(word) + ")";
    if (!cut[word].empty())
      unnamed[p.lineOf.at(word)].push_back(side.name + ": " + word + " stands cut by" + edges[word] + " on page" +
                                           pagesText(cut[word]) + line);
    if (serves == Serves::OnePage) {
      if (on.empty() && cut[word].empty())
        unnamed[p.lineOf.at(word)].push_back(side.name + ": " + word + " is on no page" + line);
      if (on.size() > 1) faults.push_back(side.name + ": " + word + " stands on pages" + pagesText(on) + line);
      continue;
    }
    const std::string what = word[1] == 'H' ? "header" : word[1] == 'F' ? "footer" : "COMMON";
    const std::set<int> excused = GaveWay(side.notes, what, pages);
    for (int page = 1; page <= pages; ++page) {
      const auto count = std::count(on.begin(), on.end(), page);
      if (count == 1 || excused.count(page)) continue;
      if (count == 0 && std::count(cut[word].begin(), cut[word].end(), page)) continue;
      faults.push_back(side.name + ": " + word + " stands " + std::to_string(count) + " times on page " +
                       std::to_string(page) + line);
    }
  }
  if (unnamed.size() > Counted(side.notes)) {
    for (const auto& [line, said] : unnamed) faults.insert(faults.end(), said.begin(), said.end());
    if (Counted(side.notes) > 0)
      faults.push_back(side.name + ": " + std::to_string(unnamed.size()) + " lines cut or lost unnamed, the notes count " +
                       std::to_string(Counted(side.notes)));
  }
  // The rows of one line stand on one page.
  for (const auto& [word, serves] : p.words)
    if (word.back() == 'R' && !whole[word].empty() && !whole[word.substr(0, word.size() - 1)].empty() &&
        whole[word] != whole[word.substr(0, word.size() - 1)])
      faults.push_back(side.name + ": the rows of one line stand on pages" + pagesText(whole[word.substr(0, word.size() - 1)]) +
                       " and" + pagesText(whole[word]) + " (line " + p.lineOf.at(word) + ")");
  // Nothing the report lays out apart stands over another.
  for (int page = 1; window && page <= pages; ++page) {
    const std::vector<Placed>& on = side.pages[page - 1];
    for (size_t i = 0; i < on.size(); ++i)
      for (size_t j = i + 1; j < on.size(); ++j) {
        const Placed &a = on[i], &b = on[j];
        if (!p.words.count(a.word) || !p.words.count(b.word) || p.loose.count(a.word) || p.loose.count(b.word) ||
            p.lineOf.at(a.word) == p.lineOf.at(b.word))
          continue;
        // A line said to be drawn over the footer may stand over its words.
        if ((a.word[1] == 'F' && DrawnOverFooter(side.notes, b.word)) ||
            (b.word[1] == 'F' && DrawnOverFooter(side.notes, a.word)))
          continue;
        const double across = std::min(a.right, b.right) - std::max(a.left, b.left),
                     down = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
        if (across > 30 && down > 30 && down > 0.25 * std::min(a.bottom - a.top, b.bottom - b.top))
          faults.push_back(side.name + ": " + b.word + " stands over " + a.word + " on page " + std::to_string(page) +
                           " (lines " + p.lineOf.at(a.word) + " and " + p.lineOf.at(b.word) + ")");
      }
  }
  return faults;
}

// How a route's notes give a cause that is not true of what the window's
// pages show of the line they name: a side, top, foot or paper's edge it
// does not reach past, a footer whose words it does not reach into.
std::vector<std::string> CauseFaults(const std::string& route, const std::vector<std::string>& notes,
                                     const Side& window, const PaperRule& rule) {
  std::vector<std::string> faults;
  static const std::regex quoted("line \"([^\"]*)\": (.*)"), token("Q[A-Z][0-9]+R?");
  for (const std::string& note : notes) {
    std::smatch m;
    if (!std::regex_search(note, m, quoted)) continue;
    const std::string line = m[1], cause = m[2];
    std::set<std::string> words;
    for (std::sregex_iterator it(line.begin(), line.end(), token), end; it != end; ++it) words.insert(it->str());
    if (words.empty()) continue;
    // What the window shows of the line on a page, each word with what
    // its line draws after it.
    auto shown = [&](int page, const std::function<bool(const Placed&)>& holds) {
      if (page < 1 || static_cast<size_t>(page) > window.pages.size()) return false;
      const std::vector<Placed>& on = window.pages[static_cast<size_t>(page) - 1];
      return std::any_of(on.begin(), on.end(), [&](const Placed& w) { return words.count(w.word) && holds(w); });
    };
    std::function<bool(int)> truth;
    if (cause.find("reaches past the page's ") != std::string::npos) {
      const std::string edges = cause.substr(0, cause.find(" on "));
      truth = [&, edges](int page) {
        const bool left = edges.find("left") != std::string::npos, right = edges.find("right") != std::string::npos,
                   top = edges.find("top") != std::string::npos;
        return (!left || shown(page, [](const Placed& w) { return w.reachLeft < 0; })) &&
               (!right || shown(page, [&](const Placed& w) { return w.reachRight > window.width; })) &&
               (!top || shown(page, [](const Placed& w) { return w.reachTop < 0; }));
      };
    } else if (cause.find("the foot of ") != std::string::npos) {
      truth = [&](int page) { return shown(page, [&](const Placed& w) { return w.reachBottom > window.foot; }); };
    } else if (cause.find("drawn over the footer") != std::string::npos) {
      truth = [&](int page) {
        const std::vector<Placed>& on = window.pages[static_cast<size_t>(page) - 1];
        return shown(page, [&](const Placed& w) {
          return std::any_of(on.begin(), on.end(), [&](const Placed& f) {
            return f.word[1] == 'F' && !words.count(f.word) && std::min(w.reachBottom, f.reachBottom) > std::max(w.reachTop, f.reachTop);
          });
        });
      };
    } else if (cause.find("runs off the paper past its ") != std::string::npos) {
      const std::string edges = cause.substr(0, cause.find(" on "));
      truth = [&, edges](int page) {
        return shown(page, [&](const Placed& w) {
          // What the window shows of it, where the paper puts that.
          const double left = (std::max(w.reachLeft, 0.0) + rule.shiftX) * rule.zoom,
                       top = (std::max(w.reachTop, 0.0) + rule.shiftY) * rule.zoom,
                       right = (std::min(w.reachRight, window.width) + rule.shiftX) * rule.zoom,
                       bottom = (std::min(w.reachBottom, window.length) + rule.shiftY) * rule.zoom;
          return (edges.find("left") == std::string::npos || left < 0) &&
                 (edges.find("top") == std::string::npos || top < 0) &&
                 (edges.find("right") == std::string::npos || right > rule.sheetWidth) &&
                 (edges.find("bottom") == std::string::npos || bottom > rule.sheetLength);
        });
      };
    } else {
      continue;
    }
    for (int page : PagesTold(cause)) {
      if (truth(page)) continue;
      // Where the window has the line, and the footer's words.
      std::ostringstream where;
      if (page >= 1 && static_cast<size_t>(page) <= window.pages.size())
        for (const Placed& w : window.pages[static_cast<size_t>(page) - 1])
          if (words.count(w.word) || w.word[1] == 'F')
            where << " " << w.word << " [" << w.reachLeft << "," << w.reachTop << " " << w.reachRight << ","
                  << w.reachBottom << "]";
      faults.push_back(route + " gives a cause the window's page " + std::to_string(page) + " (" +
                       std::to_string(window.width) + " x " + std::to_string(window.length) + ", foot " +
                       std::to_string(window.foot) + ") does not show:" + where.str() + ": " + note);
    }
  }
  return faults;
}

// The paper's words against the window's: each word the window shows whole
// stands whole on the same page of the paper, or the route names it.
std::vector<std::string> SamePages(const Side& window, const Side& paper, const Planned& p, const PaperRule& rule) {
  std::vector<std::string> faults;
  if (paper.pages.size() != window.pages.size()) {
    faults.push_back(paper.name + ": " + std::to_string(paper.pages.size()) + " pages, the window " +
                     std::to_string(window.pages.size()));
    return faults;
  }
  std::map<std::string, std::vector<std::string>> offSheet;  // by line
  for (size_t i = 0; i < window.pages.size(); ++i)
    for (const Placed& w : window.pages[i]) {
      if (!p.words.count(w.word) || Names(paper.notes, w.word) ||
          !Inside(w.reachLeft, w.reachTop, w.reachRight, w.reachBottom, window.width, window.length))
        continue;
      // Where the paper puts what the window shows there.
      const double left = (w.reachLeft + rule.shiftX) * rule.zoom, top = (w.reachTop + rule.shiftY) * rule.zoom,
                   right = (w.reachRight + rule.shiftX) * rule.zoom, bottom = (w.reachBottom + rule.shiftY) * rule.zoom;
      const bool onSheet = Inside(left, top, right, bottom, paper.width, paper.length);
      const bool printed = std::any_of(paper.pages[i].begin(), paper.pages[i].end(), [&](const Placed& q) {
        return q.word == w.word && Inside(q.left, q.top, q.right, q.bottom, paper.width, paper.length);
      });
      const std::string fault = paper.name + ": " + w.word + " of window page " + std::to_string(i + 1) +
                                (onSheet ? " is not on that page of the paper" : " runs off the sheet") + " (line " +
                                p.lineOf.at(w.word) + ")";
      // Past the first lines the paper cuts, its notes count them unnamed.
      if (!onSheet) offSheet[p.lineOf.at(w.word)].push_back(fault);
      else if (!printed) faults.push_back(fault);
    }
  if (offSheet.size() > Counted(paper.notes))
    for (const auto& [line, said] : offSheet) faults.insert(faults.end(), said.begin(), said.end());
  return faults;
}

// Pictures the generated reports place: taller than wide.
void WritePictures(const std::string& folder) {
  QImage picture(20, 40, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  picture.save(QString::fromStdString(folder + "/tall.png"), "PNG");
  picture.save(QString::fromStdString(folder + "/tall.bmp"), "BMP");
}

struct WordsFixture : ControlFixture {
  WordsFixture() { WritePictures(dir.path()); }

  // Where `p` breaks the rule, one line each, on the window and on each
  // route; `pages` counts the pages looked at.
  std::vector<std::string> Faults(const Planned& p, int& pages) {
    std::vector<std::string> found;
    ::unlink((dataFolder + "/KEX.INI").c_str());
    if (!p.kexIni.empty()) Write("data/Kex/KEX.INI", p.kexIni);
    const std::string path = Write(p.file, p.text);
    Window window(*this, path);
    Side shown;
    shown.name = "window";
    if (window.loaded) {
      shown.pages = WindowWords(window);
      const kex::LayoutState& layout = window.snap.session.Interp.Layout;
      shown.width = layout.PageWidth;
      shown.length = layout.PageLength;
      // The foot below where lines begin, from the page's corner.
      shown.foot = layout.PageFoot - layout.TopMargin;
      pages += static_cast<int>(shown.pages.size());
    }
    shown.notes = window.snap.boxes.told;
    shown.notes.insert(shown.notes.end(), window.snap.statuses.begin(), window.snap.statuses.end());
    for (std::string& listed : window.NotesListed()) shown.notes.push_back(std::move(listed));
    if (window.loaded) {
      for (const std::string& f : WordFaults(shown, p, true)) found.push_back(f);
    }
    for (const std::string& f : NoteFaults("window", shown.notes, p, window.Pages(), false)) found.push_back(f);
    PrintChoices choices;
    choices.zoom = "";
    for (const std::string route : kextest::kPrograms) {
      const std::string pdf = dir / (route + ".pdf");
      const kextest::Printed printed = kextest::PrintWith(*this, route, path, pdf, choices);
      const std::string said = printed.run.err + printed.run.out;
      Side paper;
      paper.name = route;
      std::istringstream lines(said);
      for (std::string line; std::getline(lines, line);) paper.notes.push_back(line);
      if (printed.ok != window.loaded) {
        found.push_back(route + (window.loaded ? " refuses what the window shows: " : " prints what the window refuses: ") +
                        said);
        continue;
      }
      if (!window.loaded) continue;
      const PaperRule rule = kextest::RuleOf(route, p.text, !p.kexIni.empty(), choices, window, said);
      paper.width = rule.sheetWidth, paper.length = rule.sheetLength;
      paper.pages = PaperWords(pdf, static_cast<size_t>(std::max(kextest::PdfPages(pdf), 0)));
      pages += static_cast<int>(paper.pages.size());
      for (const std::string& f : WordFaults(paper, p, false)) found.push_back(f);
      for (const std::string& f : SamePages(shown, paper, p, rule)) found.push_back(f);
      for (const std::string& f : NoteFaults(route, paper.notes, p, window.Pages(), true)) found.push_back(f);
      for (const std::string& f : CauseFaults(route, paper.notes, shown, rule)) found.push_back(f);
    }
    return found;
  }
  // The faults of a report of one's own, a line each; "" for none.
  std::string FaultsOf(const std::string& text) {
    int pages = 0;
    std::string all;
    for (const std::string& d : Faults(FromText(text), pages)) all += "\n  " + d;
    return all;
  }
  // The words the window shows of the report last given to FaultsOf.
  std::vector<std::vector<Placed>> ShownWords() {
    Window window(*this, dir / "given.kex");
    return WindowWords(window);
  }
};

// Whether `word` stands on page `page` (from 1) of `shown`.
bool StandsOn(const std::vector<std::vector<Placed>>& shown, size_t page, const std::string& word) {
  return page >= 1 && shown.size() >= page &&
         std::any_of(shown[page - 1].begin(), shown[page - 1].end(), [&](const Placed& w) { return w.word == word; });
}

class WordsPlaced : public testing::TestWithParam<unsigned> {};

// 240 seeds in 6 shards; make test runs the first of each shard's block.
constexpr kextest::SeedPlan kWordSeeds{6, 40, 4};

TEST_P(WordsPlaced, EveryWordStandsWholeOnOnePageOrIsNamed) {
  WordsFixture f;
  // For people: KEX_WORD_SEEDS=FIRST[,COUNT] runs those seeds alone, in the
  // first shard.
  std::vector<unsigned> seeds = kextest::ShardSeedsOr("KEX_WORD_SEEDS", kWordSeeds, GetParam());
  // KEX_WORD_REPORT=FILE runs that report alone.
  const char* report = std::getenv("KEX_WORD_REPORT");
  if (report) seeds = {GetParam() == 0 ? 0u : 1u};
  int whole = 0, pages = 0;
  for (unsigned seed : seeds) {
    if (report && seed != 0) GTEST_SKIP();
    const Planned p = report ? FromText(kextest::ReadFile(report)) : Generate(seed);
    const std::vector<std::string> found = f.Faults(p, pages);
    std::string all;
    for (const std::string& d : found) all += "\n  " + d;
    if (found.empty()) ++whole;
    else
      ADD_FAILURE() << "seed " << seed << ":" << all << "\n" << (p.kexIni.empty() ? "" : "KEX.INI:\n" + p.kexIni + "\n")
                    << p.text;
  }
  std::printf("%d of %zu generated reports place every word, %d pages looked at\n", whole, seeds.size(), pages);
}

INSTANTIATE_TEST_SUITE_P(Shards, WordsPlaced, testing::Range(0u, kWordSeeds.shards));

// A row drawn against the line's first row reads back from the PDF as one
// run of both words; each is on paper all the same.
TEST(WordsPlacedCases, RowsDrawnAgainstEachOtherAreBothOnPaper) {
  WordsFixture f;
  int pages = 0;
  const std::vector<std::string> found = f.Faults(
      FromText("PAGELENGTH=720\nPAGEWIDTH=5500\nZOOMTOPRINT=50\n[HEADER]\n[DATA]\n"
               "{S=18.25;SPACING=73}{0}QD001{\\N}{S=17.75;SPACING=429}{1000}QD001R{\\N}\n"),
      pages);
  std::string all;
  for (const std::string& d : found) all += "\n  " + d;
  EXPECT_TRUE(found.empty()) << all;
}

// A line whose own advance runs into the footer's first line, and its text
// with it, begins the next page as a line after it would, its rows with it:
// the footer's first line's middle is no bound for it.
TEST(WordsPlacedCases, ALineRunningIntoTheFooterBeginsTheNextPage) {
  const std::string page =
      "PAGELENGTH=3900\nPAGEWIDTH=4000\nSPACING=120\n[HEADER]\n[FOOTER]\n{S=17.5;SPACING=438}{100}QF1{\\N}\n[DATA]\n";
  const std::string rows = "{S=10.75;SPACING=253}{100}QD002{\\N}{S=10.75;SPACING=273}{100}QD002R{\\N}\n";
  const struct {
    std::string report;
    const char* moved;
  } cases[] = {
      {page + "{S=8;SPACING=2842}{100}QD001{\\N}\n{S=10.75;SPACING=253}{100}QD002{\\N}\n", "QD002"},
      {page + "{S=8;SPACING=2600}{100}QD001{\\N}\n" + rows, "QD002R"},
      // A header too tall for the page left out, a barcode on the line before.
      {"PAGELENGTH=720\nPAGEWIDTH=3900\nORIENTATION=2\nSPACING=120\n[HEADER]\n"
       "{S=29.25;SPACING=723}{1220}QH1{\\N}\n{S=16.75;SPACING=421}{100}QH2{\\N}\n"
       "{S=16.5;SPACING=4160}{100}QH3{\\N}\n{S=7;SPACING=3761}{100}QH4{\\N}\n"
       "[FOOTER]\n{S=17.5;SPACING=438}{100}QF5{\\N}\n[DATA]\n"
       "{S=8}{100}QD001{BARHEIGHT=2600}{EAN13}{100}4006381333931{NOBAR}{SPACING=2600;\\N}\n" +
           rows,
       "QD002R"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    WordsFixture f;
    EXPECT_EQ(f.FaultsOf(c.report), "");
    const std::vector<std::vector<Placed>> shown = f.ShownWords();
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(StandsOn(shown, 2, c.moved));
  }
}

// A line the page holds whole that needs more room than the header and
// footer leave it is drawn over the footer, and the window and the paper
// say so on the page it stands on, not that the page's edge cuts it: as a
// page's first line, and after another, which it follows to the next page.
// One reaching past the page's edge through the footer is cut by the edge
// and drawn over the footer, and both are said.
TEST(WordsPlacedCases, ALineTallerThanTheRoomAboveTheFooterIsSaidDrawnOverIt) {
  const std::string page =
      "PAPERSIZE=A6ROTATED\n[HEADER]\n{S=16;SPACING=4400}{1300}QH1{\\N}\n[FOOTER]\n{S=6;SPACING=0}{1300}QF2{\\N}\n"
      "{S=11;SPACING=293}{800}QF3{\\N}\n{S=14;SPACING=370}{1900}QF4{\\N}\n[DATA]\n";
  const std::string rows = "{S=7.25;SPACING=212}{1100}QD002{\\N}{S=11.75;SPACING=311}{300}QD002R{\\N}";
  const std::string over = ": the line is taller than the room above the footer on page ";
  const std::string box = "{S=8}{4000}QD002{C=1;BOXF=4000,0,500,3000;C=0}{SPACING=3000;\\N}";
  const struct {
    std::string report;
    int page;                       // where the note stands
    std::vector<std::string> said;  // what the programs say of the line
    bool cut;                       // the page's edge cuts it too
  } cases[] = {
      {page + rows + "\n{S=10;SPACING=250}{200}QD003{\\N}\n", 1,
       {"\"" + rows + "\"" + over + "1, so it is drawn over the footer there."}, false},
      {page + "{S=8;SPACING=200}{200}QD001{\\N}\n" + rows + "\n", 2,
       {"\"" + rows + "\"" + over + "2, so it is drawn over the footer there."}, false},
      // Past the edge through the footer's words: both.
      {page + box + "\n", 1,
       {"\"" + box + "\": the line reaches past the foot of page 1 and is taller than the room a page has for it, so the "
        "page's edge cuts it.",
        "\"" + box + "\"" + over + "1, so it is drawn over the footer there."},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    WordsFixture f;
    EXPECT_EQ(f.FaultsOf(c.report), "");
    Window window(f, f.dir / "given.kex");
    ASSERT_FALSE(window.Page(c.page).isNull());
    const std::string shown = kex::paging::PageFitText(window.snap.session, c.page);
    EXPECT_NE(shown.find("drawn over the footer"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("cut by its edge") != std::string::npos, c.cut) << shown;
    for (const std::string program : kextest::kPrograms) {
      const kextest::Printed printed = kextest::PrintWith(f, program, f.dir / "given.kex", f.dir / "given.pdf");
      const std::string said = printed.run.err + printed.run.out;
      for (const std::string& note : c.said) EXPECT_NE(said.find(note), std::string::npos) << program << ": " << said;
      EXPECT_EQ(said.find("cuts it") != std::string::npos, c.cut) << program << ": " << said;
    }
  }
}

// A line ending in a page break the report's end makes needless is quoted
// as the report holds it, page break and all, wherever a note names it.
TEST(WordsPlacedCases, NotesQuoteALineEndingInAPageBreakAsTheReportHoldsIt) {
  const std::string page = "PAGEWIDTH=10500\nPAGELENGTH=11300\nZOOMTOPRINT=120\n[HEADER]\n[DATA]\n";
  for (const std::string last : {"{S=8}{100}QD002{\\NP}", "{S=8}{11000}QD002{\\NP}"}) {
    const std::string report = page + "{S=8;SPACING=10500}{100}QD001{\\N}\n" + last + "\n";
    SCOPED_TRACE(report);
    WordsFixture f;
    EXPECT_EQ(f.FaultsOf(report), "");
    Window window(f, f.dir / "given.kex");
    std::string said;
    for (const std::string& status : window.snap.statuses) said += status;
    for (const std::string& listed : window.NotesListed()) said += listed;
    EXPECT_EQ(said.find("QD002{}"), std::string::npos) << said;
  }
}

// Twenty-five lines each taller than the page, and as many the paper cuts
// at its side: the programs name every one, past the first ten of a kind
// as well, and count none.
TEST(WordsPlacedCases, EveryLineCutIsNamedPastTheFirstOfItsKind) {
  WordsFixture f;
  std::string text = "PAGELENGTH=720\nPAGEWIDTH=6000\nPLM=2000\n[HEADER]\n[DATA]\n";
  std::vector<std::string> lines;
  for (int i = 1; i <= 25; ++i) {
    char word[8];
    std::snprintf(word, sizeof word, "QD%03d", i);
    lines.push_back("{S=36;SPACING=838}{" + std::to_string(i % 2 ? 700 : 2500) + "}" + word + "{\\N}");
    text += lines.back() + "\n";
  }
  int pages = 0;
  const std::vector<std::string> found = f.Faults(FromText(text), pages);
  std::string all;
  for (const std::string& d : found) all += "\n  " + d;
  EXPECT_TRUE(found.empty()) << all;
  for (const std::string program : kextest::kPrograms) {
    const kextest::Printed printed = kextest::PrintWith(f, program, f.dir / "given.kex", f.dir / "given.pdf");
    const std::string said = printed.run.err + printed.run.out;
    EXPECT_EQ(said.find("... and"), std::string::npos) << program << ": " << said;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string line = "line \"" + lines[i] + "\": the line reaches past the foot of page " + std::to_string(i + 1);
      EXPECT_NE(said.find(line), std::string::npos) << program << ": " << line;
      // Those at 2500 the paper cuts at its side as well.
      if (i % 2 == 1)
        EXPECT_NE(said.find("line \"" + lines[i] + "\": the line runs off the paper past its right edge"),
                  std::string::npos)
            << program << ": " << lines[i];
    }
  }
}

// A count answers for as many lines as it says, no more: a word cut that
// is neither named nor within the count is a fault still.
TEST(WordsPlacedCases, ACountExcusesNoMoreLinesThanItSays) {
  const Planned p = FromText("[DATA]\n{100}QD001{\\N}\n{100}QD002{\\N}\n");
  const struct {
    std::vector<std::string> notes;
    size_t faults;
  } cases[] = {
      {{}, 2},
      {{"r.kex: ... and 1 more line reaches past the foot of 1 page and is taller than the room a page has"}, 2},
      {{"r.kex: ... and 2 more lines reach past the foot of 2 pages and are taller than the room a page has"}, 0},
      {{"r.kex: line \"{100}QD001{\\N}\": the line reaches past the foot of page 1",
        "r.kex: ... and 1 more line reaches past the foot of 1 page and is taller than the room a page has"},
       0},
  };
  for (const auto& c : cases) {
    Side side;
    side.name = "kex2pdf";
    side.notes = c.notes;
    side.width = 4000, side.length = 720;
    // Both words reach past the foot of their page.
    side.pages = {{{"QD001", 100, 600, 900, 1500}}, {{"QD002", 100, 600, 900, 1500}}};
    const std::vector<std::string> found = WordFaults(side, p, false);
    size_t cuts = 0;
    for (const std::string& d : found) cuts += d.find("stands cut") != std::string::npos;
    EXPECT_EQ(cuts, c.faults) << (c.notes.empty() ? "no notes" : c.notes.back());
  }
}

}  // namespace
