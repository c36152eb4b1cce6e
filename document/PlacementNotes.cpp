// What is said of a page laid out otherwise than the report asks: the
// window's page status and the programs' notes read the same findings.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/LanguageTable.h"
#include "common/ListingLines.h"
#include "document/PageFit.h"
#include "document/ReportSession.h"

namespace kex {
namespace paging {

namespace {

// Language entries of what the window's status says of a page.
constexpr int kTextLineCut = 420;
constexpr int kTextFooterLeftOut = 421;
constexpr int kTextHeaderLeftOut = 422;
constexpr int kTextBlocksLeftOut = 423;
constexpr int kTextCommonLeftOut = 455;
constexpr int kTextSideCut = 457;
constexpr int kTextOverFooter = 458;
constexpr int kTextBarcodeTurnedOut = 443;
constexpr int kTextBarcodePastTop = 444;
constexpr int kTextPlacedLow = 445;

using Note = PageIndex::FitNote;

// "page 3", "4 pages from page 3", "page 3 and 2 pages from page 6": each
// run of pages following one another told apart, so no page between runs
// is named.
std::string PagesText(std::vector<int32_t> pages) {
  // A page comes in once for each note on it, so repeats are dropped; the run search below
  // compares neighbours only and needs the pages in rising order.
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  std::vector<std::string> runs;
  for (size_t i = 0; i < pages.size();) {
    // `end` stops one past the run that begins at `i`: pages 3, 6, 7 give "page 3" and then "2
    // pages from page 6".
    size_t end = i + 1;
    while (end < pages.size() && pages[end] == pages[end - 1] + 1) ++end;
    runs.push_back(end - i == 1 ? "page " + std::to_string(pages[i])
                                : std::to_string(end - i) + " pages from page " + std::to_string(pages[i]));
    i = end;
  }
  std::string text;
  // The first run is tested before the last, so a single run gets no "and"; no pages at all give
  // an empty text.
  for (size_t i = 0; i < runs.size(); ++i) text += (i == 0 ? "" : i + 1 == runs.size() ? " and " : ", ") + runs[i];
  return text;
}

// What of the header, footer and COMMON line `parts` names: "the header",
// "the header and footer", "the header, footer and COMMON line".
std::string PartsText(char parts) {
  // The fixed order of these tests sets the order of the names, whatever notes the bits came from;
  // without a bit the text stays a bare "the".
  std::vector<const char*> names;
  if (parts & PageIndex::kHeaderLeftOut) names.push_back("header");
  if (parts & PageIndex::kFooterLeftOut) names.push_back("footer");
  if (parts & PageIndex::kCommonLeftOut) names.push_back("COMMON line");
  std::string text = "the";
  for (size_t i = 0; i < names.size(); ++i)
    text += std::string(i == 0 ? " " : i + 1 == names.size() ? " and " : ", ") + names[i];
  return text;
}

}  // namespace

// Gives positions in FitNotes rather than copies, in the order the notes were made; they hold only
// as long as that list is unchanged.
std::vector<size_t> PageFitNotes(const ReportSession& s, int32_t page) {
  std::vector<size_t> notes;
  for (size_t i = 0; i < s.Pages.FitNotes.size(); ++i)
    if (s.Pages.FitNotes[i].Page == page) notes.push_back(i);
  return notes;
}

std::string FitNoteText(const ReportSession& s, const Note& note) {
  const LanguageTable& language = *s.Interp.Language;
  if (note.What == Note::BarcodeCut) {
    // For a barcode, Parts tells the two cases apart: set, it grew past the top; zero, its angle
    // cannot be drawn, and only then is the angle added.
    std::string text = language(note.Parts ? kTextBarcodePastTop : kTextBarcodeTurnedOut) + " " + note.Run;
    if (!note.Parts) text += " at " + std::to_string(note.Angle) + " degrees";
    return text;
  }
  if (note.What == Note::LineCut || note.What == Note::SideCut || note.What == Note::OverFooter ||
      note.What == Note::PlacedLow) {
    // The test above lets only four kinds in, so the last branch can stand for OverFooter without
    // naming it.
    const int said = note.What == Note::LineCut     ? kTextLineCut
                     : note.What == Note::SideCut   ? kTextSideCut
                     : note.What == Note::PlacedLow ? kTextPlacedLow
                                                    : kTextOverFooter;
    // The line is quoted by the delimiters now in force in the session's layout, not by ones kept
    // with the note.
    const LayoutState& l = s.Interp.Layout;
    return language(said) + " \"" + QuotedLine(FitNoteLine(note, s.Store), l.OpenDelimiter, l.CloseDelimiter) + "\"";
  }
  std::string text;
  // The COMMON bit is masked off so that the comparisons below match exactly. With all three left
  // out, the entry for both blocks is said first and the COMMON entry follows after a space.
  const char blocks = note.Parts & (PageIndex::kHeaderLeftOut | PageIndex::kFooterLeftOut);
  if (blocks == (PageIndex::kHeaderLeftOut | PageIndex::kFooterLeftOut)) text = language(kTextBlocksLeftOut);
  else if (blocks == PageIndex::kHeaderLeftOut) text = language(kTextHeaderLeftOut);
  else if (blocks == PageIndex::kFooterLeftOut) text = language(kTextFooterLeftOut);
  if (note.Parts & PageIndex::kCommonLeftOut) text += (text.empty() ? "" : " ") + language(kTextCommonLeftOut);
  return text;
}

// Each finding is put after a space, so the text can be appended to a status as it is; it is empty
// when the page has nothing to tell.
std::string PageFitText(const ReportSession& s, int32_t page) {
  std::string text;
  for (size_t at : PageFitNotes(s, page))
    if (std::string said = FitNoteText(s, s.Pages.FitNotes[at]); !said.empty()) text += " " + said;
  return text;
}

// Only the first finding that has a text is given, again with its leading space; notes that yield
// no text are passed over.
std::string PageFitStatus(const ReportSession& s, int32_t page) {
  for (const Note& note : s.Pages.FitNotes)
    if (note.Page == page)
      if (std::string said = FitNoteText(s, note); !said.empty()) return " " + said;
  return {};
}

// Works in two passes: the notes are first grouped by what they say, each group gathering its
// pages, then each group becomes one sentence. Named lines come first, then barcodes, then the
// lines only counted, then what was left out. Without a `store`, a note that refers to a record
// can only be counted.
std::vector<FitNoteSaid> FitNotesSaid(const std::vector<Note>& notes, const LineStore* store) {
  // The pages of each line cut, and of each thing left out, in the order
  // they were first met. Every line is named, read again from the store
  // where its note keeps no text; lines the store no longer holds are only
  // counted.
  struct Cut {
    Note::Kind what;
    std::string line, element;
    char edges;
    std::vector<int32_t> pages;
  };
  struct Rest {
    // With no text to compare, lines are told apart by LineKey; sets keep a line or page met twice
    // from being counted twice.
    std::unordered_set<uint64_t> lines;
    std::set<int32_t> pages;
  };
  std::vector<Cut> cut;
  // Finds a group by its key, while `cut` itself keeps the order in which the lines were first
  // met.
  std::unordered_map<std::string, size_t> cutAt;
  std::map<Note::Kind, Rest> rest;
  std::map<char, std::vector<int32_t>> leftOut;
  // Each barcode run cut once, with the pages it is cut on.
  std::vector<std::pair<const Note*, std::vector<int32_t>>> barcodes;
  for (const Note& note : notes) {
    if (note.What == Note::LeftOut) {
      // Grouped by the exact combination: pages that lost only the header are told apart from
      // those that lost the footer too.
      leftOut[note.Parts].push_back(note.Page);
      continue;
    }
    if (note.What == Note::BarcodeCut) {
      auto same = std::find_if(barcodes.begin(), barcodes.end(), [&](const auto& b) {
        const Note& n = *b.first;
        return n.Line == note.Line && n.Run == note.Run && n.Angle == note.Angle && n.Parts == note.Parts;
      });
      // Inserting at the end returns the new entry, so `same` is valid below whether or not the
      // run was met before.
      if (same == barcodes.end()) same = barcodes.insert(barcodes.end(), {&note, {}});
      same->second.push_back(note.Page);
      continue;
    }
    // Record 0 means the note carries its own text; such a line is named even when that text is
    // empty.
    std::string line = note.Record == 0 ? note.Line : store ? FitNoteLine(note, *store) : std::string();
    if (note.Record != 0 && line.empty()) {
      Rest& r = rest[note.What];
      r.lines.insert(note.LineKey);
      r.pages.insert(note.Page);
      continue;
    }
    // Parts counts as edges for these two kinds only; zero for the others keeps it from splitting
    // one line into several groups.
    const char edges = note.What == Note::PaperCut || note.What == Note::SideCut ? note.Parts : 0;
    // Built from a list of two characters, so a zero `edges` still takes its place in the key. The
    // line break below parts the element from the line.
    std::string key = {static_cast<char>(note.What), edges};
    key += note.Element + '\n' + line;
    auto at = cutAt.find(key);
    if (at == cutAt.end()) {
      // The size is taken before the push below, so it is the index the new entry gets.
      at = cutAt.emplace(std::move(key), cut.size()).first;
      cut.push_back({note.What, std::move(line), note.Element, edges, {}});
    }
    cut[at->second].pages.push_back(note.Page);
  }
  // "right", "right and left", "left side and top": the edges of a page or
  // a sheet named.
  auto edgesNamed = [](char edges, bool sheet) {
    std::vector<std::string> named;
    for (const auto& [edge, name] : {std::pair{Note::kRightEdge, "right"}, std::pair{Note::kBottomEdge, "bottom"},
                                     std::pair{Note::kLeftEdge, "left"}, std::pair{Note::kTopEdge, "top"}})
      if (edges & edge) named.push_back(name);
    if (!sheet) {
      // A page's sides, and its top.
      const bool top = edges & Note::kTopEdge;
      // Top was added last, so this takes off just that name. Right, left and top thus become
      // "right, left sides and top"; top alone leaves the list empty, which the next test allows
      // for.
      if (top) named.pop_back();
      if (!named.empty()) named.back() += named.size() == 1 ? " side" : " sides";
      if (top) named.push_back("top");
    }
    std::string text;
    for (size_t i = 0; i < named.size(); ++i)
      text += std::string(i == 0 ? "" : i + 1 == named.size() ? " and " : ", ") + named[i];
    if (sheet) text += named.size() == 1 ? " edge" : " edges";
    return text;
  };
  std::vector<FitNoteSaid> said;
  for (const Cut& c : cut) {
    const std::string what = c.element.empty() ? "the line" : c.element;
    const std::string on = PagesText(c.pages);
    switch (c.what) {
      case Note::LineCut:
        said.push_back({c.line, what + " reaches past the foot of " + on +
                                    " and is taller than the room a page has for it, so the page's edge cuts it."});
        break;
      case Note::PlacedLow:
        said.push_back({c.line, what + " draws at a place of its own below the foot of " + on +
                                    ", so the page's edge cuts it."});
        break;
      case Note::OverFooter:
        said.push_back({c.line, what + " is taller than the room above the footer on " + on +
                                    ", so it is drawn over the footer there."});
        break;
      case Note::SideCut:
        said.push_back({c.line, what + " reaches past the page's " + edgesNamed(c.edges, false) + " on " + on +
                                    ", so the page cuts it."});
        break;
      // PaperCut comes here, the other kind whose edges were kept in its group; they are named as
      // edges of a sheet.
      default:
        said.push_back({c.line, what + " runs off the paper past its " + edgesNamed(c.edges, true) + " on " + on +
                                    ", so the paper cuts it."});
        break;
    }
  }
  for (const auto& [note, pages] : barcodes) {
    if (note->Parts)
      said.push_back({note->Line, "the barcode " + note->Run + " turned " + std::to_string(note->Angle) +
                                      " degrees grows up past the page's top on " + PagesText(pages) +
                                      ", so the page cuts it."});
    else
      said.push_back({note->Line, "the barcode " + note->Run + " is turned " + std::to_string(note->Angle) +
                                      " degrees, and barcodes are drawn only upright or turned 90 or 180 degrees, so it "
                                      "was left out on " +
                                      PagesText(pages) + "."});
  }
  for (const auto& [what, r] : rest) {
    // Number and verb must agree in each sentence: two lines on three pages read "... and 2 more
    // lines reach past the foot of 3 pages and are taller ...".
    const size_t lines = r.lines.size();
    const std::string more = "... and " + std::to_string(lines) + (lines == 1 ? " more line " : " more lines ");
    const std::string pages = std::to_string(r.pages.size()) + (r.pages.size() == 1 ? " page" : " pages");
    const char* them = lines == 1 ? "it." : "them.";
    if (what == Note::LineCut)
      said.push_back({{}, more + (lines == 1 ? "reaches" : "reach") + " past the foot of " + pages + " and " +
                              (lines == 1 ? "is" : "are") + " taller than the room a page has, so the page's edge cuts " +
                              them});
    else if (what == Note::PlacedLow)
      said.push_back({{}, more + (lines == 1 ? "draws" : "draw") + " at places of " + (lines == 1 ? "its" : "their") +
                              " own below the foot of " + pages + ", so the page's edge cuts " + them});
    else if (what == Note::OverFooter)
      said.push_back({{}, more + (lines == 1 ? "is" : "are") + " taller than the room above the footer on " + pages +
                              ", so " + (lines == 1 ? "it is" : "they are") + " drawn over the footer there."});
    else if (what == Note::SideCut)
      said.push_back({{}, more + (lines == 1 ? "reaches" : "reach") + " past the page's sides or top on " + pages +
                              ", so the page cuts " + them});
    else
      said.push_back({{}, more + (lines == 1 ? "runs" : "run") + " off the paper on " + pages +
                              ", so the paper cuts " + them});
  }
  for (const auto& [parts, pages] : leftOut) {
    // What takes the room before a page's first line: the header and
    // footer, and the COMMON line when it gave way too.
    const char blocks = PageIndex::kHeaderLeftOut | PageIndex::kFooterLeftOut;
    // Header and footer are named together as the cause even if one gave way: with the header left
    // out, "the header and footer leave no room for a line on page 3, so the header was left out
    // there." The COMMON line left out alone is its own cause.
    const char cause = parts == PageIndex::kCommonLeftOut ? parts : static_cast<char>(blocks | parts);
    const bool one = parts == PageIndex::kHeaderLeftOut || parts == PageIndex::kFooterLeftOut ||
                     parts == PageIndex::kCommonLeftOut;
    // The singular "leaves" fits only where the cause is a single part, which happens only for the
    // COMMON line alone; "was" or "were" follows what was left out instead.
    said.push_back({{}, PartsText(cause) + (cause == parts && one ? " leaves" : " leave") + " no room for a line on " +
                            PagesText(pages) + ", so " + PartsText(parts) + (one ? " was" : " were") +
                            " left out there."});
  }
  return said;
}

}  // namespace paging
}  // namespace kex
