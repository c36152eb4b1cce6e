#include <gtest/gtest.h>

#include "document/PageFit.h"
#include "document/ReportSession.h"

using kex::PageIndex;
using Note = PageIndex::FitNote;

namespace {

// A note tells the very pages it stands for, whether or not they follow
// one another: a reader of "2 pages from page 5" looks at page 6.
TEST(PlacementNotes, NameThePagesTheyStandForAndNoOthers) {
  const struct {
    std::vector<int32_t> pages;
    const char* said;
  } cases[] = {
      {{4}, "page 4"},
      {{1, 2, 3}, "3 pages from page 1"},
      {{5, 7}, "page 5 and page 7"},
      {{1, 2, 3, 6, 9, 10}, "3 pages from page 1, page 6 and 2 pages from page 9"},
  };
  for (const auto& c : cases) {
    std::vector<Note> notes;
    for (int32_t page : c.pages) notes.push_back({.Page = page, .What = Note::LeftOut, .Parts = PageIndex::kFooterLeftOut});
    const std::vector<kex::paging::FitNoteSaid> said = kex::paging::FitNotesSaid(notes);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].Text.find(std::string(" on ") + c.said + ", so"), std::string::npos) << said[0].Text;
    // A line cut on those pages is told of them alike.
    for (Note& note : notes) note.What = Note::LineCut, note.Line = "{S=90}TALL{\\N}", note.Parts = 0;
    const std::vector<kex::paging::FitNoteSaid> cut = kex::paging::FitNotesSaid(notes);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_NE(cut[0].Text.find(std::string(" foot of ") + c.said + " and is"), std::string::npos) << cut[0].Text;
  }
}

}  // namespace
