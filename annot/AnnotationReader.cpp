#include "annot/AnnotationReader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "annot/AnnotationDrawing.h"
#include "annot/AnnotationTexts.h"
#include "annot/MarkFields.h"
#include "annot/NoteTextForm.h"
#include "common/Fields.h"
#include "common/LanguageTable.h"
#include "common/Numbers.h"
#include "common/TextFile.h"
#include "interp/ColumnExpression.h"
#include "platform/MessageBoxes.h"
#include "platform/Surface.h"

namespace kex {

namespace {

constexpr size_t kNoteTextKeyLength = 10;    // "YNOTETEXT="
constexpr size_t kNoteColourKeyLength = 11;  // "YNOTECOLOR="
constexpr double kDefaultMarkerWidth = 1000;
constexpr const char* kDefaultNoteFont = "Tahoma";
constexpr const char* kDefaultNoteSize = "8";

std::string Field(const std::string& value, int n) { return NthField(value, n, ","); }

std::optional<int32_t> Whole(double value) { return WholeValue(value); }
std::optional<int32_t> WholeText(const std::string& text) { return WholeFieldValue(text); }

// The note colours of a colour text: components 1..3 the text, 4..6 the background.
void NoteColours(const std::string& colours, AnnotationEntry& e) {
  int c[6];
  for (int i = 0; i < 6; ++i) {
    const double v = NumberFromText(NthField(colours, i + 1, ","));
    c[i] = static_cast<int>(std::clamp<double>(std::isfinite(v) ? std::nearbyint(v) : 0, -32768, 32767));
  }
  e.ForeColour = ColourText(RGB(c[0], c[1], c[2]));
  e.BackColour = ColourText(RGB(c[3], c[4], c[5]));
}

std::string WithoutQuotes(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '"'), s.end());
  return s;
}

// The number of a field that is exactly one of "1".."5"; `otherwise` for any other text.
int DigitOneToFive(const std::string& n, int otherwise) {
  return n.size() == 1 && n[0] >= '1' && n[0] <= '5' ? n[0] - '0' : otherwise;
}

int16_t Index16(int32_t n) { return static_cast<int16_t>(std::min<int32_t>(n, std::numeric_limits<int16_t>::max())); }

}  // namespace

void AnnotationReader::BeginLoad() {
  YellowNoteColours = kDefaultYellowNoteColours;
  TextNoteColours = kDefaultTextNoteColours;
  YellowNoteTextBuffer.clear();
  YellowNoteTextBegun = false;
  TextNoteTextBuffer.clear();
  warned_ = false;
}

AnnotationReader::Point AnnotationReader::Keep(const AnnotationTable& table) const {
  return {table.AnnotationCount, table.CurrentAnnotation, table.MarkerColour, YellowNoteColours, TextNoteColours,
          YellowNoteTextBuffer, TextNoteTextBuffer, YellowNoteTextBegun};
}

void AnnotationReader::Back(AnnotationTable& table, const Point& point) {
  table.FreeAfter(point.count);
  table.AnnotationCount = point.count;
  table.CurrentAnnotation = point.current;
  table.MarkerColour = point.markerColour;
  YellowNoteColours = point.yellowColours;
  TextNoteColours = point.textColours;
  YellowNoteTextBuffer = point.yellowText;
  TextNoteTextBuffer = point.textText;
  YellowNoteTextBegun = point.yellowBegun;
}

void AnnotationReader::Warn(InterpreterContext& ctx, const std::string& command) {
  if (warned_) return;
  warned_ = true;
  const LanguageTable& l = *ctx.Language;
  ctx.Boxes->Show(command + ". " + l(annottext::kValueLeftOut), l(annottext::kErrorTitle),
                  BoxIcon::Exclamation, BoxButtons::Ok);
}

void AnnotationReader::Read(AnnotationTable& table, InterpreterContext& ctx, AnnotationCommandKind kind,
                            const std::string& command, const AnnotationReadSetup& setup, int32_t record) {
  const LayoutState& l = ctx.Layout;
  const int32_t page = ctx.Pages.CurrentPage;
  auto after = [&](size_t n) { return command.size() > n ? command.substr(n) : std::string(); };
  auto column = [&](std::string x) {
    if (!x.empty() && x[0] == '$') x = EvaluateColumnExpression(ctx, x);
    return x;
  };
  // Every failing field is its own warning in the original; one per load
  // keeps a damaged report from burying the user in boxes.
  auto store = [&](int32_t& field, std::optional<int32_t> value) {
    if (value) field = *value;
    else Warn(ctx, command);
  };

  switch (kind) {
    case AnnotationCommandKind::YNoteText: {
      const std::string v = after(kNoteTextKeyLength);
      YellowNoteTextBuffer = YellowNoteTextBegun ? YellowNoteTextBuffer + "\r\n" + v : v;
      YellowNoteTextBegun = true;
      return;
    }
    case AnnotationCommandKind::TNoteText: {
      const std::string v = after(kNoteTextKeyLength);
      TextNoteTextBuffer = TextNoteTextBuffer.empty() ? v : TextNoteTextBuffer + " " + v;
      return;
    }
    case AnnotationCommandKind::YNoteColor: {
      const std::string v = after(kNoteColourKeyLength);
      YellowNoteColours = v.empty() ? kDefaultYellowNoteColours : v;
      return;
    }
    case AnnotationCommandKind::TNoteColor: {
      // An empty value gives the yellow default, as the writer of old reports expected.
      const std::string v = after(kNoteColourKeyLength);
      TextNoteColours = v.empty() ? kDefaultYellowNoteColours : v;
      return;
    }
    default:
      break;
  }

  const std::string value = NthField(command, 2, "=");
  const int32_t slot = table.NewSlot();
  if (slot == 0) {
    Warn(ctx, command);
    // The text gathered for a note that cannot be stored must not land on the next one.
    if (kind == AnnotationCommandKind::YNote) YellowNoteTextBuffer.clear(), YellowNoteTextBegun = false;
    if (kind == AnnotationCommandKind::TNote) TextNoteTextBuffer.clear();
    if (kind == AnnotationCommandKind::Marker) table.MarkerColour = PaletteColour(DigitOneToFive(Field(value, 4), 1));
    return;
  }
  table.CurrentAnnotation = slot;
  AnnotationEntry& e = table.Slot(slot);
  e.Page = page;
  e.ReadAt.record = record;

  switch (kind) {
    case AnnotationCommandKind::Check: {
      std::string x = column(Field(value, 1));
      const std::string y = Field(value, 2);
      const std::string n = Field(value, 3);
      e.Kind = std::string(kCheckKind);
      // An x of 0 is the page's left edge: the pass draws nothing, so no pen
      // stands anywhere (what a page drew before would move the mark). A y of
      // 0 is the line the pass stands on.
      store(e.X, MeansCurrentPosition(x) ? 0 : WholeText(x));
      store(e.Y, MeansCurrentPosition(y) ? Whole(l.CurrentY) : WholeText(y));
      e.Width = Whole(setup.CheckWidth).value_or(0);
      e.Height = Whole(setup.CheckHeight).value_or(0);
      const int number = DigitOneToFive(n, 3);
      e.Text = ProgramFile(setup.ProgramFolder, CheckPictureName(number));
      return;
    }
    case AnnotationCommandKind::Marker: {
      std::string x = column(Field(value, 1));
      const std::string y = Field(value, 2);
      const std::string w = Field(value, 3);
      const std::string n = Field(value, 4);
      e.Kind = std::string(kMarkerKind);
      store(e.X, MeansCurrentPosition(x) ? 0 : WholeText(x));
      if (MeansCurrentPosition(y)) {
        store(e.Y, Whole(l.CurrentY + l.LineSpacing / 2));
      } else {
        store(e.Y, WholeNumberFromText(y) ? Whole(NumberFromText(y) + l.LineSpacing / 2) : std::nullopt);
      }
      // A width that comes to no whole number of twips, or to none at all,
      // is the default, as a written 0 is: the marker reads back as saved.
      const std::optional<int32_t> width = Whole(NumberFromText(w));
      store(e.Width, width.value_or(0) == 0 ? Whole(kDefaultMarkerWidth) : width);
      e.Text = setup.CheckPictureFile;
      table.MarkerColour = PaletteColour(DigitOneToFive(n, 1));
      e.BackColour = e.ForeColour = ColourText(table.MarkerColour);
      return;
    }
    case AnnotationCommandKind::YNote:
    case AnnotationCommandKind::TNote: {
      const bool yellow = kind == AnnotationCommandKind::YNote;
      const std::string x = column(Field(value, 1));
      const std::string y = Field(value, 2);
      const int fontField = yellow ? 5 : 3;
      std::string font = WithoutQuotes(Field(value, fontField));
      std::string size = Field(value, fontField + 1);
      std::string bold = Field(value, fontField + 2);
      std::string italic = Field(value, fontField + 3);
      if (font.empty()) font = kDefaultNoteFont;
      // A size that comes to no whole number of points, or to none at all,
      // is the default, as a written 0 is: the note reads back as saved.
      if (Whole(NumberFromText(size)).value_or(0) == 0) size = kDefaultNoteSize;
      if (bold.empty()) bold = "0";
      if (italic.empty()) italic = "0";
      e.Kind = std::string(yellow ? kYellowNoteKind : kTextNoteKind);
      store(e.X, WholeText(x));
      store(e.Y, Whole(MeansCurrentPosition(y) ? l.CurrentY : NumberFromText(y)));
      if (yellow) {
        store(e.Width, Whole(NumberFromText(Field(value, 3))));
        store(e.Height, Whole(NumberFromText(Field(value, 4))));
      } else {
        // A text note is saved without its size: it comes back in a box of
        // its own height, never with what its slot held before, nor none.
        e.Height = static_cast<int32_t>(kTextNoteHeight);
        e.Width = 0;
      }
      e.FontName = font;
      store(e.FontSize, Whole(NumberFromText(size)));
      e.Bold = bold != "0";
      e.Italic = italic != "0";
      // The character set of the text, after the font's fields; a note saved
      // without one was typed in the boxes' set, as the window shows it.
      const std::optional<int32_t> charset = WholeText(TrimBlanks(Field(value, fontField + 4)));
      e.Charset = charset && *charset >= 0 && *charset <= 255 ? *charset
                  : ctx.Language                               ? ctx.Language->ActiveCharset
                                                               : 0;
      // The form of the text, after the character set.
      const std::optional<NoteEscape> escape = NoteEscapeOfField(TrimBlanks(Field(value, fontField + 5)));
      if (yellow) {
        e.Text = escape ? UnescapedNoteText(YellowNoteTextBuffer, true, *escape) : YellowNoteTextBuffer;
        YellowNoteTextBuffer.clear();
        YellowNoteTextBegun = false;
        // The frame that shows it: yellow notes of the page so far.
        e.ControlIndex = Index16(table.CountOnPage(page, kYellowNoteKind));
        NoteColours(YellowNoteColours, e);
      } else {
        e.Text = escape ? UnescapedNoteText(TextNoteTextBuffer, false, *escape) : TextNoteTextBuffer;
        TextNoteTextBuffer.clear();
        // The box that shows it: marks of any kind on the page so far, while
        // that names one of the page's boxes; past them, the first box no
        // text note of the page holds.
        int32_t onPage = 0;
        const AnnotationTable& marks = table;
        for (int32_t i = 1; i <= marks.LastSlot(); ++i) onPage += marks.Slot(i).Page == page && marks.Slot(i).InUse();
        e.ControlIndex = 0;
        for (int32_t box = 1; onPage > kMaxTextNotesOnPage && box <= kMaxTextNotesOnPage; ++box)
          if (table.FindAnnotation(page, box, kTextNoteKind) == 0) onPage = box;
        e.ControlIndex = Index16(onPage);
        NoteColours(TextNoteColours, e);
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace kex
