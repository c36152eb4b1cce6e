#pragma once
// Drawing the marks of one page, on the window's page, its pictures and
// paper alike: highlighter bands under the page's lines, check marks and
// notes over them.
#include <cstdint>
#include <string>
#include <vector>

#include "annot/AnnotationTable.h"
#include "annot/CheckPicture.h"
#include "interp/InterpreterContext.h"
#include "platform/Surface.h"

namespace kex {

// The frame of a yellow note: 2655 x 1215 twips when placed, a title strip
// of 150 twips at every zoom.
constexpr double kYellowNoteWidth = 2655;
constexpr double kYellowNoteHeight = 1215;
constexpr double kNoteTitleHeight = 150;
// A text note's box: 225 twips high, "Tahoma" 8.25 on a light grey.
constexpr double kTextNoteHeight = 225;
constexpr double kTextNoteFontSize = 8.25;
constexpr const char* kTextNoteFont = "Tahoma";
constexpr int32_t kTextNoteBackground = 14737632;  // &HE0E0E0
// Marker bands are sampled every screen pixel.
constexpr double kMarkerStep = 15;

// One note as the page shows it. Yellow notes lie on the window over the
// page: Left and Top are offsets from the page picture's top-left corner.
// Text notes lie in the page: Left and Top are drawing coordinates. Both in
// surface units (twips times the zoom).
struct NoteLayout {
  int32_t Slot = 0;
  bool Yellow = true;
  int16_t ControlIndex = 0;  // frame 1..20 or box 1..100
  double Left = 0, Top = 0, Width = 0, Height = 0;
  std::string Text;
  SurfaceFont Font;  // size already times the zoom
  int32_t BackColour = 0;
  int32_t ForeColour = 0;
};

struct PageAnnotationLayout {
  std::vector<NoteLayout> Notes;  // in table order
  // The index of the text note with the highest slot on the page, 0 for none.
  int32_t LastTextNoteIndex = 0;
  // ControlIndex of the last note laid out; 0 when the page has none.
  int32_t LastNoteIndex = 0;
};

struct AnnotationDrawParams {
  int32_t Page = 1;
  double Zoom = 1;
  // Notes painted on the surface too (paper, page pictures without a
  // window); otherwise only laid out for the window's note controls.
  bool PaintNotes = false;
  CheckDots Dots = CheckDots::Screen;
  // Told the slot of each mark while it is drawn, 0 after; none: null.
  int32_t* MarkDrawn = nullptr;
};

// The highlighter bands of page `page`, in surface units at `zoom`: each
// marker from X to X + Width, `lineSpacing` high and centred on its Y.
// None while the table's marks are hidden.
std::vector<MarkerBand> PageMarkerBands(const AnnotationTable& table, int32_t page, double zoom, double lineSpacing);

// Paints the check marks of the page on `surface` and lays out its notes
// (painting them with PaintNotes); its markers are bands the page's lines
// are drawn over (PageMarkerBands). Nothing is drawn or laid out while the
// table's marks are hidden. The surface's pen, font and position come back
// as they were.
PageAnnotationLayout DrawPageAnnotations(Surface& surface, const AnnotationTable& table,
                                         const AnnotationDrawParams& params, CheckPictureCache& pictures);

// Recolours the markable points of the band from x1 to x2 (surface units),
// `height` high and centred on `centreY`: a stroke as the user paints it,
// over a page already drawn.
void PaintMarkerBand(Surface& surface, double x1, double x2, double centreY, double height, int32_t colour,
                     const MarkableColourTable* markable);

// Lines a yellow note's text breaks into at `width` twips in the surface's
// current font: CR LF forces a break, words too wide for a line are broken
// with "-". At most kMaxWrappedLines.
constexpr int kMaxWrappedLines = 200;
std::vector<std::string> WrapNoteText(Surface& surface, const std::string& text, double width);
// n 0: the number of lines; n >= 1: line n, "" when there is none.
std::string WrapNoteText(Surface& surface, const std::string& text, double width, int n);

}  // namespace kex
