#include "annot/AnnotationDrawing.h"

#include <algorithm>
#include <cmath>

#include "common/TextFile.h"
#include "interp/InterpreterContext.h"

namespace kex {

namespace {

constexpr double kNoteTextTop = 160;      // printed note text starts this far below the box's top
constexpr double kNoteTextIndent = 10;
constexpr const char* kBreakToken = ".\\N.";

// Keeps what drawing changes on the surface and puts it back.
class SurfaceStateGuard {
 public:
  explicit SurfaceStateGuard(Surface& s)
      : s_(s), x_(s.CurrentX), y_(s.CurrentY), font_(s.Font), fore_(s.ForeColor), width_(s.DrawWidth),
        style_(s.Style), transparent_(s.FontTransparent) {}
  ~SurfaceStateGuard() {
    s_.CurrentX = x_;
    s_.CurrentY = y_;
    s_.Font = font_;
    s_.ForeColor = fore_;
    s_.DrawWidth = width_;
    s_.Style = style_;
    s_.FontTransparent = transparent_;
  }

 private:
  Surface& s_;
  double x_, y_;
  SurfaceFont font_;
  int32_t fore_;
  int width_;
  DrawStyle style_;
  bool transparent_;
};

bool Markable(int32_t colour, const MarkableColourTable* table) {
  if (!table) return true;
  const int last = std::min<int>(table->MarkableCount + 1, MarkableColourTable::kSlots);
  for (int k = 0; k <= last; ++k) {
    const int32_t c = table->MarkableColours[static_cast<size_t>(k)];
    if (c != 0 && c == colour) return true;
  }
  return false;
}

// A note's box is a control of its own: it takes its text's character set,
// not the one the report's commands left on the page.
SurfaceFont NoteFont(const AnnotationEntry& e, double zoom, const SurfaceFont& base) {
  SurfaceFont f = base;
  f.name = e.FontName;
  f.size = zoom * e.FontSize;
  f.bold = e.Bold;
  f.italic = e.Italic;
  f.underline = false;
  f.strikethrough = false;
  f.charset = e.Charset;
  return f;
}

// A note painted as printing paints it: a box in its background with a
// black outline and the wrapped text in its colour.
void PaintYellowNote(Surface& s, const NoteLayout& n, double zoom) {
  s.FilledBox(n.Left, n.Top, n.Left + n.Width, n.Top + n.Height, n.BackColour);
  s.Box(n.Left, n.Top, n.Left + n.Width, n.Top + n.Height, 0);
  s.Font = n.Font;
  s.ForeColor = n.ForeColour;
  s.CurrentY = n.Top + zoom * kNoteTextTop;
  // Every line the note's box holds whole, as the window's note shows
  // them; the lines below it the window shows only when scrolled to.
  for (const std::string& line : WrapNoteText(s, n.Text, n.Width)) {
    const double y = s.CurrentY, height = s.TextHeight(line);
    if (y + height > n.Top + n.Height) break;
    s.CurrentX = n.Left + zoom * kNoteTextIndent;
    s.Print(line);
    s.CurrentY = y + height;
  }
}

// A text note painted as printing paints it: its background as wide as
// its text and as high as its letters; the window's box has room for typing.
void PaintTextNote(Surface& s, const NoteLayout& n) {
  s.Font = n.Font;
  s.FilledBox(n.Left, n.Top, n.Left + s.TextWidth(n.Text), n.Top + s.TextHeight("A"), n.BackColour);
  s.ForeColor = n.ForeColour;
  s.CurrentX = n.Left;
  s.CurrentY = n.Top;
  s.Print(n.Text);
}

}  // namespace

void PaintMarkerBand(Surface& s, double x1, double x2, double centreY, double height, int32_t colour,
                     const MarkableColourTable* markable) {
  if (!std::isfinite(x1) || !std::isfinite(x2) || !std::isfinite(centreY) || !std::isfinite(height)) return;
  const double top = centreY - height / 2, bottom = centreY + height / 2;
  // Neither a huge band nor a huge page can make this loop run away.
  constexpr double kMaxBandSteps = 20000;
  if ((x2 - x1) / kMarkerStep > kMaxBandSteps || (bottom - top) / kMarkerStep > kMaxBandSteps) return;
  for (double x = x1; x <= x2; x += kMarkerStep) {
    // Runs of markable points down one column are set in one stroke.
    double runStart = 0;
    bool inRun = false;
    double last = top;
    for (double y = top; y <= bottom; y += kMarkerStep) {
      const bool mark = Markable(s.Point(x, y), markable);
      if (mark && !inRun) {
        runStart = y;
        inRun = true;
      } else if (!mark && inRun) {
        s.FilledBox(x, runStart, x, last, colour);
        inRun = false;
      }
      last = y;
    }
    if (inRun) s.FilledBox(x, runStart, x, last, colour);
  }
}

std::vector<MarkerBand> PageMarkerBands(const AnnotationTable& table, int32_t page, double z, double lineSpacing) {
  std::vector<MarkerBand> bands;
  if (table.AnnotationsVisible == 0) return bands;
  for (int32_t i = 1; i <= table.LastSlot(); ++i) {
    const AnnotationEntry& e = table.Slot(i);
    if (!e.InUse() || e.Page != page || e.Kind != kMarkerKind) continue;
    MarkerBand band;
    band.Left = z * e.X;
    band.Right = z * (static_cast<double>(e.X) + e.Width);
    band.Top = z * (e.Y - lineSpacing / 2);
    band.Bottom = z * (e.Y + lineSpacing / 2);
    band.Colour = ColourFromText(e.ForeColour);
    band.Mark = i;
    if (std::isfinite(band.Left) && std::isfinite(band.Right) && std::isfinite(band.Top) && std::isfinite(band.Bottom))
      bands.push_back(band);
  }
  return bands;
}

PageAnnotationLayout DrawPageAnnotations(Surface& surface, const AnnotationTable& table,
                                         const AnnotationDrawParams& p, CheckPictureCache& pictures) {
  PageAnnotationLayout layout;
  if (table.AnnotationsVisible == 0) return layout;
  SurfaceStateGuard keep(surface);
  surface.DrawWidth = 1;
  surface.Style = DrawStyle::Solid;
  const double z = p.Zoom;
  int32_t unseen = 0;
  int32_t& drawn = p.MarkDrawn ? *p.MarkDrawn : unseen;
  struct Drawn {
    int32_t& slot;
    ~Drawn() { slot = 0; }
  } done{drawn};
  for (int32_t i = 1; i <= table.LastSlot(); ++i) {
    const AnnotationEntry& e = table.Slot(i);
    if (!e.InUse() || e.Page != p.Page) continue;
    drawn = i;
    if (e.Kind == kCheckKind) {
      DrawCheckPicture(surface, pictures, e.Text, e.X, e.Y, z, p.Dots);
    } else if (e.Kind == kYellowNoteKind || e.Kind == kTextNoteKind) {
      NoteLayout n;
      n.Slot = i;
      n.Yellow = e.Kind == kYellowNoteKind;
      n.ControlIndex = e.ControlIndex;
      n.Text = e.Text;
      n.Font = NoteFont(e, z, surface.Font);
      n.BackColour = ColourFromText(e.BackColour);
      n.ForeColour = ColourFromText(e.ForeColour);
      if (n.Yellow) {
        n.Left = surface.ScaleLeft + z * e.X;
        n.Top = surface.ScaleTop + z * e.Y;
        n.Width = z * e.Width;
        n.Height = z * e.Height;
        if (!p.PaintNotes) {
          // The window's frames are placed from the picture's corner.
          n.Left -= surface.ScaleLeft;
          n.Top -= surface.ScaleTop;
        }
      } else {
        n.Left = z * e.X;
        n.Top = z * e.Y;
        n.Height = z * e.Height;
        // One "W" of room after the text, in the note's font at this zoom.
        surface.Font = n.Font;
        n.Width = surface.TextWidth(e.Text + "W");
        layout.LastTextNoteIndex = e.ControlIndex;
      }
      layout.LastNoteIndex = e.ControlIndex;
      if (p.PaintNotes) {
        if (n.Yellow) PaintYellowNote(surface, n, z);
        else PaintTextNote(surface, n);
      }
      layout.Notes.push_back(std::move(n));
    }
  }
  return layout;
}

std::vector<std::string> WrapNoteText(Surface& s, const std::string& text, double width) {
  // CR LF pairs become a token word of their own that forces a break.
  std::string joined;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      joined += std::string(" ") + kBreakToken + " ";
      ++i;
    } else {
      joined += text[i];
    }
  }
  std::vector<std::string> words;
  size_t start = 0;
  for (;;) {
    const size_t blank = joined.find(' ', start);
    words.push_back(joined.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }

  std::vector<std::string> lines;
  std::string line;
  size_t w = 0;
  std::string word = words.empty() ? std::string() : words[0];
  bool token = word == kBreakToken;
  auto nextWord = [&] {
    ++w;
    if (w < words.size()) {
      word = words[w];
      token = word == kBreakToken;
    }
  };
  while (w < words.size() && lines.size() < static_cast<size_t>(kMaxWrappedLines)) {
    if (!token && s.TextWidth(line + " " + word) < width) {
      line += " " + word;
      nextWord();
      continue;
    }
    bool done = false;
    if (token) {
      word.clear();
      token = false;
    } else if (TrimBlanks(line).empty() && !word.empty()) {
      // A word wider than a line: as much as fits, "-", the rest on the next.
      size_t fit = 0;
      while (fit < word.size() && s.TextWidth(line + word.substr(0, fit + 1)) <= width) ++fit;
      if (fit == 0) fit = 1;  // a note narrower than one character still moves on
      line += word.substr(0, fit);
      if (fit < word.size()) {
        line += "-";
        word = word.substr(fit);
      } else {
        line += "-";
        done = true;
      }
    }
    lines.push_back(TrimBlanks(line));
    line.clear();
    if (done) nextWord();
  }
  if (!TrimBlanks(line).empty() && lines.size() < static_cast<size_t>(kMaxWrappedLines))
    lines.push_back(TrimBlanks(line));
  return lines;
}

std::string WrapNoteText(Surface& s, const std::string& text, double width, int n) {
  const std::vector<std::string> lines = WrapNoteText(s, text, width);
  if (n == 0) return std::to_string(lines.size());
  if (n < 0 || static_cast<size_t>(n) > lines.size()) return {};
  return lines[static_cast<size_t>(n - 1)];
}

}  // namespace kex
