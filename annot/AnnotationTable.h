#pragma once
// The marks of the loaded report: highlighter strokes, check marks, yellow
// notes and one-line text notes, in one table of 2000 slots, with the values
// that go with it (the selected slot, the current tool, the visibility and
// changed flags, the marker colour).
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace kex {

constexpr int32_t kMaxAnnotations = 2000;
constexpr int kMaxYellowNotesOnPage = 20;
constexpr int kMaxTextNotesOnPage = 100;

// Kinds, compared exactly.
constexpr std::string_view kMarkerKind = "MARKER";
constexpr std::string_view kCheckKind = "TILDE";
constexpr std::string_view kYellowNoteKind = "COMMENTS";
constexpr std::string_view kTextNoteKind = "TEXTNOTE";

// Tools, the values of CurrentTool.
constexpr std::string_view kHandTool = "MANO";
constexpr std::string_view kMarkerTool = "MARKER";
constexpr std::string_view kCheckTool = "TILDE";
constexpr std::string_view kYellowNoteTool = "COMMENTS";
constexpr std::string_view kTextNoteTool = "TEXTNOTE";
constexpr std::string_view kEraserTool = "DELETEMARKS";

// One mark. Positions and sizes are twips of the page at 100 per cent.
// Markers, check marks and text notes are placed in the page's drawing
// coordinates; yellow notes by their offset from the page picture's corner.
struct AnnotationEntry {
  std::string Kind;  // empty: a free slot
  int32_t X = 0;
  int32_t Y = 0;       // marker: the centre of its band
  int32_t Width = 0;
  int32_t Height = 0;
  std::string BackColour;  // colour number as decimal text
  std::string ForeColour;
  int32_t Page = 0;  // from 1; 0 in a free slot
  int16_t ControlIndex = 0;  // yellow note: frame 1..20; text note: box 1..100
  std::string Text;          // note text (lines joined by CR LF), check mark: its picture
  std::string FontName;
  int32_t FontSize = 0;  // whole points at 100 per cent
  bool Bold = false;
  bool Italic = false;
  // Notes: the character set their text is written in, which holds every
  // letter typed.
  int32_t Charset = 0;
  // The record of the line the load read the mark from (0: made or brought
  // back since). Not part of the mark: a save may keep it on that line, and
  // marks alike are equal wherever they were read.
  struct ReadRecord {
    int32_t record = 0;
    bool operator==(const ReadRecord&) const { return true; }
  } ReadAt;

  bool InUse() const { return !Kind.empty(); }
  bool operator==(const AnnotationEntry&) const = default;
};

// The five colours of the marker and check-mark tools, numbered 1..5 as
// the saved marks carry them.
constexpr std::array<int32_t, 6> kMarkerPalette = {0, 65535, 65408, 8388863, 255, 16776960};
// 1..5 for a palette colour, 1 for any other.
int PaletteNumberOf(int32_t colour);
// The colour of palette number n; number 1's for anything outside 1..5.
int32_t PaletteColour(int n);

// A mark of `kind` as a note names it: "the text note" and the like.
std::string MarkName(std::string_view kind);

// "tildenat0n.bmp" and the like, n 1..5.
std::string CheckPictureName(int n);
std::string MarkerCursorName(int n);
std::string CheckCursorName(int n);
// The program folder's file `name`.
std::string ProgramFile(const std::string& programFolder, const std::string& name);
// 1..5 when the path ends (any case) in "1.BMP" .. "5.BMP", else 0.
int CheckPictureNumber(std::string_view path);

// A colour number as stored: decimal text; a text that is no number is black.
int32_t ColourFromText(std::string_view text);
std::string ColourText(int32_t colour);

struct AnnotationTable {
  AnnotationTable() : entries_(1) {}

  int32_t AnnotationCount = 0;  // slots handed out; the next mark takes the one after
  int32_t CurrentAnnotation = 0;
  std::string CurrentTool = std::string(kHandTool);
  int AnnotationsVisible = 1;
  int AnnotationsChanged = 0;
  int32_t MarkerColour = kMarkerPalette[1];

  // Slot `slot`, or the scratch slot 0 (emptied) for any number outside 1..2000.
  AnnotationEntry& Slot(int32_t slot);
  const AnnotationEntry& Slot(int32_t slot) const;

  // No slot after this one holds a mark, so a walk over the marks stops
  // here: a report has a few marks, and its pages are drawn many times.
  int32_t LastSlot() const { return last_; }

  // The lowest slot whose mark has this page, control index and kind (one
  // of the four kinds); 0 for none.
  int32_t FindAnnotation(int32_t page, int32_t controlIndex, std::string_view kind) const;

  // A fresh slot for a new mark: the one after AnnotationCount. Once every
  // slot has been handed out, the marks in use move down to slots 1..n first
  // (CurrentAnnotation follows its mark); 0 when 2000 marks are in use.
  int32_t NewSlot();

  // Frees every slot; the count and the flags stay.
  void FreeAll();
  // Every slot emptied, then `marks` in slots 1, 2, ... (at most 2000); the
  // count, the selection and the flags stay.
  void ReplaceMarks(std::vector<AnnotationEntry> marks);
  // Frees one slot.
  void Free(int32_t slot);
  // Frees every slot after `slot`.
  void FreeAfter(int32_t slot);

  int32_t UsedCount() const;
  // Marks of `page` of `kind`.
  int32_t CountOnPage(int32_t page, std::string_view kind) const;

 private:
  void Compact();

  // Slot `slot` (1..2000) made to exist: slots come into being free as they
  // are first written, so a report with few marks pays for few.
  AnnotationEntry& Grown(int32_t slot);

  // Slot 0 never holds a mark: a look-up that finds nothing answers 0, and
  // whatever is written there is never drawn or saved. Slots past the end
  // are free; a slot once there stays where it is as others are added.
  std::deque<AnnotationEntry> entries_;
  // Every slot after it is free and names no page. Only a slot handed out
  // for writing can take a mark, so that moves it up.
  int32_t last_ = 0;
};

}  // namespace kex
