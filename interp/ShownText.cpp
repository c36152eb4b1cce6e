#include "interp/ShownText.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "interp/ColumnExpression.h"
#include "interp/CommandBlock.h"
#include "interp/DrawCommand.h"
#include "interp/LineScanner.h"
#include "interp/MeasureReportLine.h"
#include "interp/RunFilters.h"
#include "interp/ShapeCommands.h"
#include "common/Numbers.h"
#include "common/TextFile.h"
#include "platform/CodePage.h"

namespace kex {

bool ShownPlaces::TouchesRun(size_t from, size_t to) const {
  return std::any_of(runs.begin(), runs.end(), [&](const TextSpan& r) { return r.begin == from && r.end == to; });
}

bool ShownPlaces::TouchesWord(int ordinal) const {
  return std::find(words.begin(), words.end(), ordinal) != words.end();
}

namespace {

// Where the next text would begin, against where the text shown last
// ended: there, moved from there by `offset` page twips, or somewhere else.
struct Place {
  bool atEnd = false;
  double offset = 0;
  static Place End() { return {true, 0}; }
  static Place Elsewhere() { return {false, 0}; }
  bool Joins() const { return atEnd && std::abs(offset) < kJoinedWithinTwips; }
};

// One text of the line's shown text: a run by its bytes, or a printing
// word by its order.
struct Piece {
  bool word = false;
  size_t from = 0, to = 0;
  int ordinal = 0;
};

class ShownLine {
 public:
  ShownLine(const InterpreterContext& ctx, int charset, const RunLook& look)
      : ctx_(ctx), search_(ctx.Search), zoom_(ctx.Layout.ZoomFactor > 0 ? ctx.Layout.ZoomFactor : 1) {
    const LayoutState& from = ctx.Layout;
    l_.OpenDelimiter = from.OpenDelimiter;
    l_.CloseDelimiter = from.CloseDelimiter;
    l_.CommandBlockText = from.CommandBlockText;
    l_.CurrentY = from.CurrentY;
    l_.LineSpacing = from.LineSpacing;
    l_.DefaultSpacing = from.DefaultSpacing;
    l_.MaxY = from.MaxY;
    l_.FooterTop = from.FooterTop;
    l_.ZoomFactor = zoom_;
    l_.ShowNonPrinting = from.ShowNonPrinting;
    SetRunLook(l_, look);
    font_.charset = charset;
    penY_ = l_.CurrentY;
  }

  ShownPlaces Read(const std::string& line, RunLook& look) {
    std::string run;
    ScanReportLineAt(
        line, l_, run, [&](bool, size_t from, size_t to) { Flush(run, from, to); }, [&] { Block(); });
    Close();
    look = RunLookOf(l_);
    return std::move(places_);
  }

 private:
  void Flush(std::string& run, size_t from, size_t to) {
    const std::string text = ApplyRunFilters(std::move(run), l_, ctx_.Pages, *ctx_.Time, font_.charset);
    run.clear();
    const std::string_view trimmed = TrimmedView(text);
    const std::string_view shown = l_.TrimFlag == 'Y' ? trimmed : std::string_view(text);
    // A symbol stands between the texts on both sides of it.
    if (l_.Barcode.BarcodeMode != kBarcodeNone && !trimmed.empty()) {
      runAt_ = pen_ = Place::Elsewhere();
      return;
    }
    // A run drawing nothing leaves the pen where it would begin; the text
    // after it begins where it did.
    if (l_.Barcode.BarcodeMode != kBarcodeNone || shown.empty()) {
      pen_ = runAt_;
      return;
    }
    // Aligned right or centred, a run stands back from where the text
    // before it ended by its own width.
    const bool left = l_.Alignment != 'R' && l_.Alignment != 'C';
    Take(shown, Piece{false, from, to, 0}, left && runAt_.Joins());
  }

  void Block() {
    SplitCommandBlock(std::string_view(l_.CommandBlockText), l_.OpenDelimiter, l_.CloseDelimiter, args_, count_);
    l_.CommandBlockText.clear();
    for (int i = 1; i <= count_; ++i) Command(args_[static_cast<size_t>(i)]);
  }

  // What a command does to where text stands and how runs are shown, as
  // ApplyDrawCommand does it.
  void Command(std::string_view command) {
    if (command.find_first_not_of(' ') == std::string_view::npos) return;
    const CommandParts parts = SplitCommand(command);
    if (parts.bare) {
      Word(command);
      return;
    }
    const std::optional<DrawKeyword> keyword = FindDrawKeyword(parts.key);
    if (!keyword) return;
    const std::string& value = parts.value;
    switch (*keyword) {
      case DrawKeyword::SubsectionHeight: KeepTogether(l_, NumberFromText(value)); break;
      case DrawKeyword::Trim: SetTrim(l_, value); break;
      case DrawKeyword::Align: SetAlignment(l_, value); break;
      case DrawKeyword::Spacing: SetLineSpacing(l_, NumberFromText(value)); break;
      case DrawKeyword::Charset: {
        SurfaceFont font = font_;
        if (ApplyFontCommand(font, *keyword, value, zoom_)) font_.charset = font.charset;
        break;
      }
      case DrawKeyword::Format:
      case DrawKeyword::Upper:
      case DrawKeyword::Lower:
      case DrawKeyword::FirstUp:
        ApplyRunFilterCommand(l_, *keyword, value);
        break;
      case DrawKeyword::Tab: {
        const double by = NumberFromText(value);
        if (std::abs(by * zoom_) <= kMaxCoordinate) runAt_.offset += by;
        break;
      }
      case DrawKeyword::Xy: {
        const double x = NumberFromText(ColumnFieldText(CommaField(value, 1), ctx_.Variables, Quiet()));
        const double y = NumberFromText(CommaField(value, 2));
        if (x > 0 && x * zoom_ <= kMaxCoordinate) runAt_ = pen_ = Place::Elsewhere();
        if (IsYPosition(y)) penY_ = l_.CurrentY = y;
        break;
      }
      // The pen ends where a line ends, and a circle in the text line takes
      // room before the text after it.
      case DrawKeyword::Line: pen_ = Place::Elsewhere(); break;
      case DrawKeyword::Circle:
        if (NumberFromText(CommaField(value, 1)) == 0) runAt_ = Place::Elsewhere();
        pen_ = Place::Elsewhere();
        break;
      case DrawKeyword::Circ:
        if (NumberFromText(ColumnFieldText(CommaField(value, 1), ctx_.Variables, Quiet())) == 0)
          runAt_ = Place::Elsewhere();
        pen_ = Place::Elsewhere();
        break;
      default: break;
    }
  }

  void Word(std::string_view word) {
    // A position places the text after it at a column of its own.
    l_.CurrentX = kUnmoved;
    if (ApplyPositionWord(l_, word, zoom_, ctx_.Variables, Quiet())) {
      if (l_.CurrentX != kUnmoved) runAt_ = Place::Elsewhere();
      return;
    }
    const std::optional<BareWord> bare = FindBareWord(Upper(std::string(word)));
    if (!bare) return;
    switch (*bare) {
      case BareWord::NextLine:
      case BareWord::PreviousLine:
        if (*bare == BareWord::NextLine) MoveToNextLine(l_);
        else MoveToPreviousLine(l_);
        penY_ = l_.CurrentY;
        pen_ = Place::Elsewhere();
        return;
      case BareWord::Top:
        penY_ = l_.CurrentY = 0;
        return;
      case BareWord::NewPage:
        l_.CurrentY = kPageFullY;
        return;
      case BareWord::NoPrint: l_.PrintRegion = 0; return;
      case BareWord::Print: l_.PrintRegion = 1; return;
      default: break;
    }
    if (ApplyBarcodeWord(l_.Barcode, *bare)) return;
    const std::optional<PrintingWordText> text = PrintingWord(*bare, ctx_.Pages, *ctx_.Time, font_.charset);
    if (!text) return;
    const int ordinal = words_++;
    if (!RegionPrints(l_)) {
      // Hidden, it only takes its room: a gap.
      runAt_ = pen_ = Place::Elsewhere();
      return;
    }
    Take(text->printed, Piece{true, 0, 0, ordinal}, pen_.Joins());
  }

  // A text shown where the pen or the run position stands: joined to the
  // text before it, or beginning a text of its own.
  void Take(std::string_view shown, const Piece& piece, bool joins) {
    if (!(joins && penY_ == lastY_ && !pieces_.empty())) Close();
    const int codePage = CodePageOfCharset(font_.charset);
    const size_t index = pieces_.size();
    pieces_.push_back(piece);
    AppendCharacters(text_, shown, codePage, search_.MatchCase != 1);
    owners_.resize(text_.size(), index);
    runAt_ = pen_ = Place::End();
    lastY_ = penY_;
  }

  // The text joined so far is complete: its places are taken.
  void Close() {
    const std::u32string& needle = search_.SearchCharacters();
    if (!needle.empty() && needle.size() <= text_.size()) {
      for (size_t at = text_.find(needle); at != std::u32string::npos; at = text_.find(needle, at + 1)) {
        for (size_t k = owners_[at]; k <= owners_[at + needle.size() - 1]; ++k) Touch(pieces_[k]);
      }
    }
    text_.clear();
    owners_.clear();
    pieces_.clear();
  }

  void Touch(const Piece& p) {
    if (p.word) {
      if (!places_.TouchesWord(p.ordinal)) places_.words.push_back(p.ordinal);
    } else if (!places_.TouchesRun(p.from, p.to)) {
      places_.runs.push_back({p.from, p.to});
    }
  }

  // Column names are looked up as the draw pass looks them up, but the
  // draw pass alone tells of one it does not find.
  ReportErrorBoxes Quiet() { return {*ctx_.Boxes, *ctx_.Language, quiet_}; }

  static constexpr double kUnmoved = -1e300;
  char quiet_ = 'N';

  const InterpreterContext& ctx_;
  const SearchState& search_;
  const double zoom_;
  LayoutState l_;
  SurfaceFont font_;
  CommandSlots args_;
  int count_ = 0;
  Place runAt_ = Place::Elsewhere(), pen_ = Place::Elsewhere();
  double penY_ = 0, lastY_ = 0;
  int words_ = 0;
  std::u32string text_;
  std::vector<size_t> owners_;  // the piece each character of text_ comes from
  std::vector<Piece> pieces_;
  ShownPlaces places_;
};

}  // namespace

ShownPlaces FindShownText(const InterpreterContext& ctx, const std::string& line, int charset, RunLook& look) {
  if (ctx.Search.SearchText.empty()) return {};
  return ShownLine(ctx, charset, look).Read(line, look);
}

}  // namespace kex
