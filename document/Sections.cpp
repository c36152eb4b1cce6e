/*
 * Keeps the sections of a report in the order they were added and works out which pages they
 * cover. A section is tied to a page by its StartRecord, which equals that page's entry in the
 * page index; no page number is stored. Slot 0 is a placeholder, so that 0 can mean "not found" in
 * Find and in the functions that build on it. SectionPages starts from GetSectionPageRange and
 * reads the line store only to settle whether the next section's first page still counts.
 */
#include "document/Sections.h"

#include "common/TextFile.h"
#include "document/LineStore.h"

namespace kex {

const SectionSlot& SectionTable::Slot(int i) const {
  // Static because a reference to it is returned. A reference to a real slot lasts only until
  // slots_ next grows or shrinks.
  static const SectionSlot kFree;
  return i >= 0 && static_cast<size_t>(i) < slots_.size() ? slots_[static_cast<size_t>(i)] : kFree;
}

bool SectionTable::AddSection(std::string& line, int32_t startRecord, SectionBar& bar) {
  // The caller's line loses its first character even when the section is then refused.
  if (!line.empty()) line.erase(0, 1);
  // A heading of ":" alone is as blank as a free slot's name.
  if (TrimBlanks(line).empty() || Find(line) != 0 || Count() >= kMaxSections) return false;
  slots_.push_back({line, startRecord});
  bar.AddItem(line);
  return true;
}

void SectionTable::ClearSections(SectionBar& bar) {
  bar.ClearList();
  bar.Hide();
  // Slot 0 must stay: Count() is the size less one and would be -1 for an empty vector.
  slots_.resize(1);
}

void SectionTable::KeepFirst(int count, SectionBar& bar) {
  if (count < 0 || count >= Count()) return;
  slots_.resize(static_cast<size_t>(count) + 1);
  // The bar has no call to remove one item, so its list is built anew.
  bar.ClearList();
  for (int i = 1; i <= count; ++i) bar.AddItem(slots_[static_cast<size_t>(i)].SectionName);
}

int SectionTable::Find(const std::string& name) const {
  if (TrimBlanks(name).empty()) return 0;
  for (int i = 1; i <= Count(); ++i)
    if (slots_[static_cast<size_t>(i)].SectionName == name) return i;
  return 0;
}

std::string SectionTable::SectionOfPage(int32_t pageStart, int32_t nextStart) const {
  if (Count() == 0) return {};
  if (nextStart <= 0) nextStart = pageStart + 3000;
  std::string remembered;
  // Relies on slots standing in order of StartRecord. With starts 10, 40 and 45, a page from 40 to
  // 80 passes the first, takes the second and stops; a page from 20 to 40 keeps the first, as a
  // start equal to nextStart belongs to the next page.
  for (int i = 1; i <= Count(); ++i) {
    const SectionSlot& s = slots_[static_cast<size_t>(i)];
    if (s.StartRecord < pageStart) {
      remembered = s.SectionName;
      continue;
    }
    if (s.StartRecord < nextStart) remembered = s.SectionName;
    break;
  }
  return remembered;
}

int32_t FirstPageOfSection(const SectionTable& sections, const std::string& name,
                           const std::vector<int32_t>& pageStartIndex, int32_t pageCount) {
  int slot = sections.Find(name);
  if (slot == 0) return 0;
  int32_t start = sections.Slot(slot).StartRecord;
  for (int32_t p = 1; p <= pageCount && static_cast<size_t>(p) < pageStartIndex.size(); ++p)
    if (pageStartIndex[static_cast<size_t>(p)] == start) return p;
  return 0;
}

SectionPageRange GetSectionPageRange(const SectionTable& sections, const std::string& name,
                                     const std::vector<int32_t>& pageStartIndex, int32_t pageCount) {
  SectionPageRange r;
  int slot = sections.Find(name);
  if (slot == 0) return r;
  int32_t a = sections.Slot(slot).StartRecord;
  // 0 stands for "no section after this one".
  int32_t b = slot < sections.Count() ? sections.Slot(slot + 1).StartRecord : 0;
  for (int32_t p = 1; p <= pageCount && static_cast<size_t>(p) < pageStartIndex.size(); ++p) {
    int32_t start = pageStartIndex[static_cast<size_t>(p)];
    // Pages may share a start record; the first of them counts. When both sections begin on one
    // page, a equals b and that page becomes both results.
    if (start == a && r.SectionFirstPage == 0) {
      r.SectionFirstPage = p;
      if (b == 0) break;
    }
    if (b != 0 && start == b) {
      r.NextSectionPage = p;
      break;
    }
  }
  return r;
}

namespace {

// True when the first line of page `page` that is not blank is the heading of
// the section `heading` names: then no line of the section before it is on that page.
bool HeadingLeadsPage(const LineStore& store, const std::vector<int32_t>& pageStartIndex, int32_t page,
                      const std::string& heading) {
  if (page < 1 || static_cast<size_t>(page) >= pageStartIndex.size()) return false;
  const size_t next = static_cast<size_t>(page) + 1;
  const int32_t end = next < pageStartIndex.size() ? pageStartIndex[next] : 0;
  std::string line;
  // The index holds the record before the page's first line, hence + 1 here, and record `end` is
  // still on this page.
  for (int32_t r = pageStartIndex[static_cast<size_t>(page)] + 1; r <= store.RecordCount(); ++r) {
    if (end > 0 && r > end) return false;
    store.ReadLine(r, line);
    if (line.empty()) continue;
    return line[0] == ':' && line.compare(1, std::string::npos, heading) == 0;
  }
  return false;
}

}  // namespace

SectionSpan SectionPages(const SectionTable& sections, const std::string& name,
                         const std::vector<int32_t>& pageStartIndex, int32_t pageCount, const LineStore& store) {
  SectionSpan span;
  const int slot = sections.Find(name);
  if (slot == 0) return span;
  const SectionPageRange range = GetSectionPageRange(sections, name, pageStartIndex, pageCount);
  if (range.SectionFirstPage == 0) return span;
  span.First = range.SectionFirstPage;
  span.Last = range.NextSectionPage != 0 ? range.NextSectionPage : pageCount;
  // Sections on pages 3 and 6 give 3 to 6, or 3 to 5 when the next heading leads page 6. Without
  // the first test, two sections sharing page 3 could give a Last of 2.
  if (range.NextSectionPage > span.First &&
      HeadingLeadsPage(store, pageStartIndex, range.NextSectionPage, sections.Slot(slot + 1).SectionName))
    span.Last = range.NextSectionPage - 1;
  return span;
}

}  // namespace kex
