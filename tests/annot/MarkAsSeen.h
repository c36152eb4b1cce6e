#pragma once
// Marks compared as a page shows them, in one order whatever the table's.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "annot/AnnotatedReport.h"
#include "annot/AnnotationTable.h"

namespace kextest {

// A mark as the page shows it: a marker's text is never used, a text note's
// box is as wide as its text, and which note control shows a note is the
// window's affair. A note keeps every letter of its text; its font name,
// a field of a command, cannot carry the close delimiter, a ";" or a ",".
inline kex::AnnotationEntry AsSeen(kex::AnnotationEntry e, char close) {
  if (e.Kind == kex::kMarkerKind) e.Text.clear();
  if (e.Kind == kex::kYellowNoteKind || e.Kind == kex::kTextNoteKind)
    std::erase_if(e.FontName, [close](char c) { return c == close || c == ';' || c == ','; });
  if (e.Kind == kex::kTextNoteKind) e.Width = 0;
  e.ControlIndex = 0;
  return e;
}

// Every field a comparison looks at: marks alike but for one keep one order.
inline bool MarkBefore(const kex::AnnotationEntry& a, const kex::AnnotationEntry& b) {
  return std::tie(a.Page, a.Kind, a.X, a.Y, a.Text, a.Charset, a.Width, a.Height, a.FontName, a.FontSize, a.Bold,
                  a.Italic, a.BackColour, a.ForeColour) < std::tie(b.Page, b.Kind, b.X, b.Y, b.Text, b.Charset,
                                                                   b.Width, b.Height, b.FontName, b.FontSize, b.Bold,
                                                                   b.Italic, b.BackColour, b.ForeColour);
}

// `expected` with each mark that `after` holds within half a screen dot of
// its place and size as `after` holds it.
inline std::vector<kex::AnnotationEntry> WithinADot(std::vector<kex::AnnotationEntry> expected,
                                                   const std::vector<kex::AnnotationEntry>& after) {
  std::vector<bool> taken(after.size(), false);
  for (kex::AnnotationEntry& e : expected) {
    if (std::find(after.begin(), after.end(), e) != after.end()) continue;
    for (size_t i = 0; i < after.size(); ++i) {
      kex::AnnotationEntry near = after[i];
      auto close = [](int32_t a, int32_t b) { return std::abs(a - b) <= kex::kTwipsWithinDot; };
      if (taken[i] || !close(near.X, e.X) || !close(near.Y, e.Y) || !close(near.Width, e.Width) ||
          !close(near.Height, e.Height))
        continue;
      near.X = e.X, near.Y = e.Y, near.Width = e.Width, near.Height = e.Height;
      if (!(near == e)) continue;
      e = after[i];
      taken[i] = true;
      break;
    }
  }
  std::sort(expected.begin(), expected.end(), MarkBefore);
  return expected;
}

}  // namespace kextest
