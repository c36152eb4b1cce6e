// Measuring and fitting text for hosts that write reports: widths and
// heights in a font, word wrapping, justifying a line with a TAB command,
// and the largest font size that fits a width.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "common/Numbers.h"
#include "common/TextFile.h"
#include "control/ControlProcess.h"
#include "control/Kex.h"
#include "interp/DrawCommand.h"
#include "platform/qt/QtSurface.h"

namespace kex {
namespace {

constexpr int kMaxWrappedLines = 50;
constexpr int kMaxFitPoints = 256;
// Widening stops once a single blank has grown to this many.
constexpr int kMaxStretchBlanks = 1000;
// Widths are single-precision numbers, so the gap is written with as many
// digits as they carry.
constexpr int kGapDigits = 7;

// The surface outlives the call and its font is not put back, so each measuring method here sets
// the font before it measures.
void SetFont(Surface& s, const std::string& name, double size, bool bold) {
  s.Font.name = name;
  s.Font.size = static_cast<float>(size);
  s.Font.bold = bold;
}

// The printer when one is installed, else the measuring box.
Surface& MeasuringSurface(ControlProcess& p) {
  if (Surface* printer = p.Printer.Measuring()) return *printer;
  return p.MeasuringBox();
}

// Rounds to single precision and widens again: 0.1 comes back as about 0.1000000015.
double Single(double value) { return static_cast<float>(value); }

// One pass from left to right that goes on behind each match in the source text, so what it puts
// in is not matched again. Stretch relies on this when it replaces blanks by more blanks.
void ReplaceAll(std::string& text, const std::string& find, const std::string& with) {
  if (find.empty()) return;
  std::string out;
  size_t pos = 0;
  while (true) {
    const size_t at = text.find(find, pos);
    if (at == std::string::npos) break;
    out.append(text, pos, at - pos);
    out += with;
    pos = at + find.size();
  }
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

bool ReplaceFirst(std::string& text, const std::string& find, const std::string& with) {
  const size_t at = text.find(find);
  if (at == std::string::npos) return false;
  text.replace(at, find.size(), with);
  return true;
}

std::string GapText(double gap) { return NumberWithDigits(gap, kGapDigits); }

// Why the host's font size measures nothing a page would print, as the
// page's S= takes sizes; empty when it does. Measured past the largest
// size, every size reads as that one; a single-precision size past its
// range, or below 0, as a sliver.
std::string SizeRefusal(const char* method, const Variant& given, double size) {
  // Both precisions are tested because SetFont stores a float: 1e-50 is above 0 as a double but
  // becomes 0 there.
  if (IsFontSize(size) && IsFontSize(static_cast<float>(size))) return {};
  return std::string(method) + ": the font size " + given.Text() + " is none a font takes: sizes above 0 up to " +
         NumberToText(kMaxFontSize) + " points are.";
}

}  // namespace

// The try block spans the whole body, so an exception, also one thrown while reading the host's
// values, ends in FailWithCurrent and an empty result.
Variant Kex::TextWidth(Variant& InputStr, Variant& FontName, Variant& FontSize, Variant& FontBold) try {
  BeginCall();
  double size = 0, bold = 0;
  if (!FontSize.ToNumber(size) || !FontBold.ToNumber(bold)) {
    Fail("TextWidth: the font size or bold value is no number.");
    return {};
  }
  if (const std::string why = SizeRefusal("TextWidth", FontSize, size); !why.empty()) {
    Fail(why);
    return {};
  }
  Surface& s = MeasuringSurface(process_);
  SetFont(s, FontName.Text(), size, bold == 1);
  return Single(s.TextWidth(InputStr.Text()));
} catch (...) {
  FailWithCurrent("TextWidth");
  return {};
}

Variant Kex::TextHeight(Variant& InputStr, Variant& FontName, Variant& FontSize, Variant& FontBold) try {
  BeginCall();
  double size = 0, bold = 0;
  if (!FontSize.ToNumber(size) || !FontBold.ToNumber(bold)) {
    Fail("TextHeight: the font size or bold value is no number.");
    return {};
  }
  if (const std::string why = SizeRefusal("TextHeight", FontSize, size); !why.empty()) {
    Fail(why);
    return {};
  }
  Surface& s = MeasuringSurface(process_);
  SetFont(s, FontName.Text(), size, bold == 1);
  return Single(s.TextHeight(InputStr.Text()));
} catch (...) {
  FailWithCurrent("TextHeight");
  return {};
}

Variant Kex::WordWrap(Variant& InputStr, Variant& MaxLength, Variant& FontName, Variant& FontSize,
                      Variant& FontBold, Variant& LineNumber) try {
  BeginCall();
  double maxLength = 0, size = 0, bold = 0, lineNumber = 0;
  if (!MaxLength.ToNumber(maxLength) || !FontSize.ToNumber(size) || !FontBold.ToNumber(bold) ||
      !LineNumber.ToNumber(lineNumber)) {
    Fail("WordWrap: a width, size, bold or line value is no number.");
    return {};
  }
  if (const std::string why = SizeRefusal("WordWrap", FontSize, size); !why.empty()) {
    Fail(why);
    return {};
  }
  // Wrapping measures on the box even with a printer installed, unlike the other methods here, so
  // the breaks do not depend on the printer.
  Surface& box = process_.MeasuringBox();
  SetFont(box, FontName.Text(), size, bold == 1);
  auto width = [&](const std::string& t) { return Single(box.TextWidth(t)); };

  // A line break becomes a word gap; its first character stays with the word.
  std::string text = InputStr.Text();
  // "a\r\nb" becomes "a", a zero character, a blank and "b": the break only separates words and
  // forces no new line. The host's string is changed too; Stretch drops such zero characters.
  ReplaceAll(text, "\r\n", std::string(1, '\0') + " ");
  InputStr = text;

  std::vector<std::string> words;
  if (!text.empty()) {
    size_t start = 0;
    while (true) {
      const size_t blank = text.find(' ', start);
      words.push_back(text.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
      if (blank == std::string::npos) break;
      start = blank + 1;
    }
  }

  std::array<std::string, kMaxWrappedLines + 1> lines;
  std::string line;
  int count = 0;
  auto tooMany = [&]() {
    Response = kResponseTooManyLines;
    return Variant(std::string());
  };
  size_t i = 0;
  while (i < words.size()) {
    const std::string& word = words[i];
    // The line starts with the joining blank, which counts in the width here and is trimmed when
    // the line is stored. A word that does not fit behind others is not consumed; it is tried
    // again on the next line.
    if (width(line + " " + word) < maxLength) {
      line += " " + word;
      ++i;
      continue;
    }
    // This limit also ends the loop when not even one character fits: such a pass takes nothing
    // from the word, and only the count moves on.
    if (++count > kMaxWrappedLines) return tooMany();
    if (TrimBlanks(line).empty()) {
      // The word alone is wider than a line: cut it where it stops fitting.
      size_t k = 0;
      while (k < word.size() && width(line + word[k]) <= maxLength) line += word[k++];
      if (k < word.size()) words[i] = word.substr(k);
      else ++i;
      if (k > 0) line += "-";
    }
    lines[static_cast<size_t>(count)] = TrimBlanks(line);
    // A requested line is returned as soon as it is complete, so text after it is not wrapped and
    // cannot raise the too-many response. A fraction such as 2.5 matches no count and is settled
    // after the loop.
    if (lineNumber == count) return lines[static_cast<size_t>(count)];
    line.clear();
  }
  if (!line.empty()) {
    if (++count > kMaxWrappedLines) return tooMany();
    lines[static_cast<size_t>(count)] = TrimBlanks(line);
  }
  if (lineNumber == 0) return count;
  const int64_t n = RoundHalfEven(lineNumber);
  // A line the table cannot have is simply empty.
  if (n < 1 || n > kMaxWrappedLines) return std::string();
  return lines[static_cast<size_t>(n)];
} catch (...) {
  FailWithCurrent("WordWrap");
  return {};
}

Variant Kex::Stretch(Variant& InputStr, Variant& MaxLength, Variant& FontName, Variant& FontSize,
                     Variant& FontBold, Variant& OpenSign, Variant& CloseSign) try {
  BeginCall();
  if (OpenSign.Text().empty()) OpenSign = "{";
  if (CloseSign.Text().empty()) CloseSign = "}";
  double maxLength = 0, size = 0, bold = 0;
  if (!MaxLength.ToNumber(maxLength) || !FontSize.ToNumber(size) || !FontBold.ToNumber(bold)) {
    Fail("Stretch: a width, size or bold value is no number.");
    return {};
  }
  if (const std::string why = SizeRefusal("Stretch", FontSize, size); !why.empty()) {
    Fail(why);
    return {};
  }
  std::string text = TrimBlanks(InputStr.Text());
  std::erase(text, '\0');
  InputStr = text;

  Surface& s = MeasuringSurface(process_);
  SetFont(s, FontName.Text(), size, bold != 0);
  auto width = [&](const std::string& t) { return Single(s.TextWidth(t)); };

  double w = width(text);
  if (w >= maxLength) {
    Response = kResponseAlreadyWide;
    return text;
  }
  if (text.empty()) {
    Response = kResponseEmptyText;
    return {};
  }
  int n = 2;
  for (; n <= kMaxStretchBlanks; ++n) {
    // Pass n turns each gap of n - 1 blanks into n, so single-blank gaps grow together. The loop
    // leaves n at the gap size that first overflowed, or at 1001 when none did.
    ReplaceAll(text, std::string(static_cast<size_t>(n - 1), ' '), std::string(static_cast<size_t>(n), ' '));
    w = width(text);
    if (w > maxLength) break;
  }
  do {
    // Gaps shrink one at a time from the left: with three gaps of 4 blanks overflowing, the first
    // drops to 3, then the second, until the text fits. Text without blanks leaves the loop at
    // once.
    if (!ReplaceFirst(text, std::string(static_cast<size_t>(n), ' '), std::string(static_cast<size_t>(n - 1), ' ')))
      break;
    w = width(text);
  } while (w > maxLength);
  w = width(text);
  const size_t first = text.find(' ');
  if (w < maxLength && first != std::string::npos) {
    size_t run = 0;
    while (first + run < text.size() && text[first + run] == ' ') ++run;
    // The command gets the limit less everything but the first gap: limit 5000, text 4950 and a
    // first gap 120 wide give 5000 - (4950 - 120) = 170.
    const double gap = maxLength - (w - width(std::string(run, ' ')));
    text.replace(first, run, OpenSign.Text() + "Tab=" + GapText(gap) + CloseSign.Text());
  }
  InputStr = text;
  return text;
} catch (...) {
  FailWithCurrent("Stretch");
  return {};
}

Variant Kex::ForceToFit(Variant& InputStr, Variant& MaxLength, Variant& FontName, Variant& FontBold) try {
  BeginCall();
  double maxLength = 0, boldValue = 0;
  if (!MaxLength.ToNumber(maxLength) || !FontBold.ToNumber(boldValue)) {
    Fail("ForceToFit: the width or bold value is no number.");
    return {};
  }
  const bool bold = boldValue == 1;
  const std::string text = TrimBlanks(InputStr.Text());
  InputStr = text;
  Surface& s = MeasuringSurface(process_);
  SetFont(s, FontName.Text(), 1, bold);
  Variant result;
  auto measure = [&]() { return Single(s.TextWidth(text)); };

  const bool tooWide = measure() > maxLength;
  if (tooWide) {
    result = 1;
    Response = kResponseTooWide;
  }
  // Grows one point at a time from 1 until the text reaches or passes the width, or the size runs
  // past the limit. Text too wide at 1 point never enters the growth.
  while (true) {
    const double size = s.Font.size;
    if (size <= kMaxFitPoints && measure() < maxLength) s.Font.size = size + 1;
    else break;
  }
  // With a width of 1000, 980 measured at 11 points and 1060 at 12, the loop stops at 12 and this
  // steps back to 11.
  if (!tooWide && measure() > maxLength && s.Font.size < kMaxFitPoints) {
    s.Font.size -= 1;
    result = static_cast<double>(s.Font.size);
  }
  if (measure() == maxLength && s.Font.size < kMaxFitPoints) result = static_cast<double>(s.Font.size);
  // Reaching 256 points counts as no fit: both tests above leave it out, and the answer is 1 with
  // the size-limit response.
  if (s.Font.size >= kMaxFitPoints) {
    result = 1;
    Response = kResponseSizeLimit;
  }
  return result;
} catch (...) {
  FailWithCurrent("ForceToFit");
  return {};
}

}  // namespace kex
