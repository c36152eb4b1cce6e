/*
 * Holds a report's marks in numbered slots and converts their palette colours, picture names and
 * colour numbers. Two positions govern the table: AnnotationCount, from which NewSlot looks for
 * the next slot, and last_, where walks over the marks stop. NewSlot does not raise last_, so a
 * caller must then fill the entry through the non-const Slot, which does, or the walks miss the
 * mark. Freeing leaves AnnotationCount alone; freed slots are reused once Compact has closed the
 * gaps.
 */
#include "annot/AnnotationTable.h"

#include <algorithm>

#include <utility>

#include "common/Numbers.h"
#include "common/TextFile.h"

namespace kex {

int PaletteNumberOf(int32_t colour) {
  for (int n = 1; n <= 5; ++n)
    if (kMarkerPalette[static_cast<size_t>(n)] == colour) return n;
  return 1;
}

int32_t PaletteColour(int n) {
  return n >= 1 && n <= 5 ? kMarkerPalette[static_cast<size_t>(n)] : kMarkerPalette[1];
}

std::string MarkName(std::string_view kind) {
  if (kind == kMarkerKind) return "the marker";
  if (kind == kCheckKind) return "the check mark";
  if (kind == kYellowNoteKind) return "the yellow note";
  if (kind == kTextNoteKind) return "the text note";
  return "the mark";
}

std::string CheckPictureName(int n) { return "tildenat0" + std::to_string(n) + ".bmp"; }
std::string MarkerCursorName(int n) { return "marker0" + std::to_string(n) + ".ico"; }
std::string CheckCursorName(int n) { return "tilde0" + std::to_string(n) + ".ico"; }

std::string ProgramFile(const std::string& programFolder, const std::string& name) {
  if (programFolder.empty() || programFolder.back() == '/') return programFolder + name;
  return programFolder + "/" + name;
}

int CheckPictureNumber(std::string_view path) {
  if (path.size() < 5) return 0;
  // The last five characters decide: "tildenat03.bmp" ends in "3.BMP" and gives 3.
  const std::string end = Upper(std::string(path.substr(path.size() - 5)));
  if (end.substr(1) != ".BMP" || end[0] < '1' || end[0] > '5') return 0;
  return end[0] - '0';
}

int32_t ColourFromText(std::string_view text) {
  const double v = NumberFromText(text);
  // Negating the comparison turns away NaN along with negatives; the upper bound keeps the cast
  // below within int32_t.
  if (!(v >= 0) || v > 0x7FFFFFFF) return 0;
  return static_cast<int32_t>(RoundHalfEven(v));
}

std::string ColourText(int32_t colour) { return std::to_string(colour); }

AnnotationEntry& AnnotationTable::Slot(int32_t slot) {
  if (slot < 1 || slot > kMaxAnnotations) {
    // Emptied on every such call, so nothing written through an earlier reference to it is read
    // back.
    entries_[0] = AnnotationEntry{};
    return entries_[0];
  }
  if (slot > last_) last_ = slot;
  return Grown(slot);
}

AnnotationEntry& AnnotationTable::Grown(int32_t slot) {
  const auto at = static_cast<size_t>(slot);
  if (at >= entries_.size()) entries_.resize(at + 1);
  return entries_[at];
}

const AnnotationEntry& AnnotationTable::Slot(int32_t slot) const {
  static const AnnotationEntry kNone;
  if (slot < 1 || static_cast<size_t>(slot) >= entries_.size()) return kNone;
  return entries_[static_cast<size_t>(slot)];
}

int32_t AnnotationTable::FindAnnotation(int32_t page, int32_t controlIndex, std::string_view kind) const {
  for (int32_t i = 1; i <= last_; ++i) {
    const AnnotationEntry& e = entries_[static_cast<size_t>(i)];
    if (e.Page == page && e.ControlIndex == controlIndex && e.Kind == kind) return i;
  }
  return 0;
}

// Moves the marks down in order: with marks in slots 2 and 5 and slot 5 selected, they end in 1
// and 2 with 2 selected. Slot numbers and references held from before no longer name the same
// marks. A selection on a free slot becomes 0.
void AnnotationTable::Compact() {
  int32_t to = 0;
  int32_t current = 0;
  for (int32_t from = 1; from <= last_; ++from) {
    AnnotationEntry& e = entries_[static_cast<size_t>(from)];
    if (!e.InUse()) continue;
    ++to;
    if (from == CurrentAnnotation) current = to;
    if (to != from) entries_[static_cast<size_t>(to)] = std::move(e);
  }
  // Also clears the entries moved from above, whose strings are left in an unspecified state.
  for (size_t i = static_cast<size_t>(to) + 1; i < entries_.size(); ++i) entries_[i] = AnnotationEntry{};
  AnnotationCount = to;
  CurrentAnnotation = current;
  last_ = to;
}

int32_t AnnotationTable::NewSlot() {
  if (AnnotationCount < 0) AnnotationCount = 0;
  // The second round runs only after Compact has set AnnotationCount to the number of marks in
  // use; if that is still 2000, the answer is 0.
  for (int round = 0; round < 2; ++round) {
    // A slot in use is never handed out again, whatever put its mark there
    // (an undo step loads its marks from slot 1 up).
    while (AnnotationCount < kMaxAnnotations && std::as_const(*this).Slot(AnnotationCount + 1).InUse())
      ++AnnotationCount;
    if (AnnotationCount < kMaxAnnotations) {
      ++AnnotationCount;
      Grown(AnnotationCount) = AnnotationEntry{};
      return AnnotationCount;
    }
    Compact();
  }
  return 0;
}

void AnnotationTable::FreeAll() {
  for (int32_t i = 1; i <= last_; ++i) Free(i);
  last_ = 0;
}

// AnnotationCount may now point below occupied slots, which NewSlot steps over.
void AnnotationTable::ReplaceMarks(std::vector<AnnotationEntry> marks) {
  for (size_t i = 1; i < entries_.size(); ++i) entries_[i] = AnnotationEntry{};
  last_ = 0;
  for (AnnotationEntry& e : marks) {
    if (last_ == kMaxAnnotations) break;
    Grown(++last_) = std::move(e);
  }
}

void AnnotationTable::Free(int32_t slot) {
  AnnotationEntry& e = Slot(slot);
  // An empty kind and page 0 are enough to free a slot; the other fields keep their old values
  // until NewSlot resets the entry.
  e.Kind.clear();
  e.Page = 0;
}

void AnnotationTable::FreeAfter(int32_t slot) {
  // A negative slot counts as 0 and frees everything.
  for (int32_t i = std::max(slot, 0) + 1; i <= last_; ++i) Free(i);
  last_ = std::min(last_, std::max(slot, 0));
}

int32_t AnnotationTable::UsedCount() const {
  int32_t n = 0;
  for (int32_t i = 1; i <= last_; ++i) n += entries_[static_cast<size_t>(i)].InUse() ? 1 : 0;
  return n;
}

// AnnotationReader sets an entry's page and kind before asking, so a page's first yellow note
// counts itself and gets frame 1.
int32_t AnnotationTable::CountOnPage(int32_t page, std::string_view kind) const {
  int32_t n = 0;
  for (int32_t i = 1; i <= last_; ++i) {
    const AnnotationEntry& e = entries_[static_cast<size_t>(i)];
    if (e.Page == page && e.Kind == kind) ++n;
  }
  return n;
}

}  // namespace kex
