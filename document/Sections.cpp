#include "document/Sections.h"

#include "common/TextFile.h"

namespace kex {

bool SectionTable::AddSection(std::string& line, int32_t startRecord, SectionBar& bar) {
  if (!line.empty()) line.erase(0, 1);
  // A heading of ":" alone is as blank as a free slot's name.
  if (TrimBlanks(line).empty() || Find(line) != 0 || count_ >= kMaxSections) return false;
  ++count_;
  slots_[static_cast<size_t>(count_)] = {line, startRecord};
  bar.AddItem(line);
  return true;
}

void SectionTable::ClearSections(SectionBar& bar) {
  bar.ClearList();
  bar.Hide();
  for (int i = 1; i <= count_; ++i) slots_[static_cast<size_t>(i)] = {};
  count_ = 0;
}

int SectionTable::Find(const std::string& name) const {
  if (TrimBlanks(name).empty()) return 0;
  for (int i = 1; i <= count_; ++i)
    if (slots_[static_cast<size_t>(i)].SectionName == name) return i;
  return 0;
}

std::string SectionTable::SectionOfPage(int32_t pageStart, int32_t nextStart) const {
  if (count_ == 0) return {};
  if (nextStart <= 0) nextStart = pageStart + 3000;
  std::string remembered;
  for (int i = 1; i <= count_; ++i) {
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
  int32_t b = slot < sections.Count() ? sections.Slot(slot + 1).StartRecord : 0;
  for (int32_t p = 1; p <= pageCount && static_cast<size_t>(p) < pageStartIndex.size(); ++p) {
    int32_t start = pageStartIndex[static_cast<size_t>(p)];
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

}  // namespace kex
