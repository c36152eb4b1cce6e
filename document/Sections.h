#pragma once
// Named sections of a report: a body line ":name" records the page it was
// met on, so the user can go to a section and print one.
#include <cstdint>
#include <string>
#include <vector>

namespace kex {

constexpr int kMaxSections = 1000;

struct SectionSlot {
  std::string SectionName;  // "" marks a free slot
  int32_t StartRecord = 0;  // PageStartIndex entry of the page it begins on
};

// What the section bar shows; the window implements it.
class SectionBar {
 public:
  virtual ~SectionBar() = default;
  virtual void ClearList() {}
  virtual void AddItem(const std::string& name) {}
  virtual void SetText(const std::string& name) {}
  virtual void Hide() {}
};

class SectionTable {
 public:
  // Slots 1..kMaxSections; slot 0 is unused, and a slot past Count() is free.
  const SectionSlot& Slot(int i) const;
  int Count() const { return static_cast<int>(slots_.size()) - 1; }

  // Removes the leading ":" from `line` and records it as a section starting
  // at `startRecord`, unless it is known, blank, or the table is full.
  // True when a new section was recorded.
  bool AddSection(std::string& line, int32_t startRecord, SectionBar& bar);
  void ClearSections(SectionBar& bar);
  // The first `count` sections stay, the bar lists them alone.
  void KeepFirst(int count, SectionBar& bar);

  // The section shown for a page that starts after record `pageStart` and
  // whose next page starts after `nextStart` (0: not known): the first section
  // that begins on it, else the last one begun before it, else "".
  std::string SectionOfPage(int32_t pageStart, int32_t nextStart) const;
  // The slot of `name` (exact), or 0.
  int Find(const std::string& name) const;

 private:
  // Slots 0..Count(): a report names a few sections, if any.
  std::vector<SectionSlot> slots_ = std::vector<SectionSlot>(1);
};

// First page of a section and first page of the one after it (0: last
// section or not found), from the page index.
struct SectionPageRange {
  int32_t SectionFirstPage = 0;
  int32_t NextSectionPage = 0;
};
SectionPageRange GetSectionPageRange(const SectionTable& sections, const std::string& name,
                                     const std::vector<int32_t>& pageStartIndex, int32_t pageCount);

class LineStore;

// The pages that hold a section's lines: from the page its heading is on to
// the page before the next section's, or to that page too when lines of this
// section lead it. First 0 when the report has no section of that name.
struct SectionSpan {
  int32_t First = 0;
  int32_t Last = 0;
};
SectionSpan SectionPages(const SectionTable& sections, const std::string& name,
                         const std::vector<int32_t>& pageStartIndex, int32_t pageCount, const LineStore& store);

// The first page starting at the section's StartRecord, or 0.
int32_t FirstPageOfSection(const SectionTable& sections, const std::string& name,
                           const std::vector<int32_t>& pageStartIndex, int32_t pageCount);

}  // namespace kex
