#pragma once
// Everything the printer-side interpreter reads and writes while it prints a
// report line: the printer surface (which keeps the printer's own state:
// position, font, colours, pen), the layout, page numbers and variables it
// shares with the measure pass, the job's settings and the services it calls.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "interp/InterpreterContext.h"
#include "interp/LayoutState.h"
#include "platform/Surface.h"

namespace kex {

class Clock;
class MessageBoxes;
struct LanguageTable;

// The layers of a page printed with its annotations. A page without
// annotations is printed once, whole (pass 0); one with annotations four
// times on the same sheet, each pass drawing one layer.
constexpr int kPassWholePage = 0;
constexpr int kPassBackground = 1;  // filled boxes, pictures
constexpr int kPassMarkers = 2;     // highlighter markers
constexpr int kPassText = 3;        // text, lines, boxes, circles, barcodes, charts, page words
constexpr int kPassNotes = 4;       // check marks and notes

// EXEC targets remembered for the life of the library.
constexpr int kExecOnceSlots = 250;

struct ExecOnceList {
  std::array<std::string, kExecOnceSlots + 1> Slots;  // slot 0 unused; "" = free

  // Whether a slot equals `target` exactly; the empty target equals a free slot.
  bool Contains(std::string_view target) const;
  // Stores `target` in the first free slot; a full list keeps what it has.
  void Remember(const std::string& target);
};

// A chart property as the chart receives it: a text, or a number for the
// size keys.
struct ChartPropertyValue {
  std::string Text;
  std::optional<double> Number;
};

// What the interpreter asks of the layers that own the outside world. Every
// default does nothing, so a printer without them prints text and shapes.
class PrintHooks {
 public:
  virtual ~PrintHooks() = default;
  // EXEC: opens or starts what a report names. The default opens nothing:
  // report content starts nothing unless the host's gate allows it.
  virtual void LaunchExecTarget(const std::string& target) {}
  // The local copy of a picture named by a web address, fetched again when
  // `refresh` is set or none is kept yet; nullopt when there is none.
  virtual std::optional<std::string> FetchPicture(const std::string& address, bool refresh) {
    return std::nullopt;
  }
  // One chart property (the key upper-cased, GRAPH_TITLE_FONTNAME given as
  // GRAPH_TITLE_FONT); it stays set for every later chart.
  virtual void SetChartProperty(const std::string& key, const ChartPropertyValue& value) {}
  // Draws the chart of the properties set so far with its top-left corner at
  // (x, y), in its own width and height; false when there is no chart to draw.
  virtual bool DrawChart(Surface& printer, double x, double y) { return false; }
};

class AnnotationPrinter;

struct PrintContext {
  // The layout, page numbers and variables are the caller's, so that the
  // measure pass of pagination and the print pass share one state.
  PrintContext(Surface& printer, LayoutState& layout, PageNumbering& pages,
               const ReportVariables& variables, MessageBoxes& boxes,
               const LanguageTable& language, Clock& clock, PrintHooks& hooks);

  // Services.
  Surface* Printer;  // the page being printed; the driver may switch it between jobs
  MessageBoxes* Boxes;
  const LanguageTable* Language;
  Clock* Time;
  PrintHooks* Hooks;
  AnnotationPrinter* Annotations = nullptr;  // none: pages print without their marks

  // Shared state.
  LayoutState& Layout;
  PageNumbering& Pages;
  const ReportVariables& Variables;

  // 'Y' while the report error box is shown; a library that prints unattended
  // keeps it 'N', so bad values quietly take their fallback.
  char ShowInterpreterErrors = 'N';
  // Folders a picture named without a folder is looked for in, after the
  // current folder: the program's, then the report's (or the one the print
  // arguments name).
  std::string ProgramFolder;
  std::string PictureBaseFolder;
  int16_t RefreshDownloads = 0;  // non-zero: web pictures are fetched again
  // "Y": an x of 0 means x 0 for PIC (PICZMZ) and for BOX and BOXF (BOXZMZ);
  // anything else makes it the printer's current x.
  std::string PICZMZ;
  std::string BOXZMZ;
  ExecOnceList ExecOnce;

  ReportErrorBoxes ErrorBoxes() { return {*Boxes, *Language, ShowInterpreterErrors}; }
};

// Whether a drawing step of `layer` draws in `pass`: the pass prints that
// layer (or the whole page), and the content is in a printing region or
// non-printing regions are shown.
bool DrawsInLayer(const PrintContext& ctx, int pass, int layer);

// The state a print job starts from: whatever the previous job's report left
// (a non-printing region, a barcode mode, a text angle, a mask, case filters,
// a block left open) must not carry into the next report. Call at the start
// of each job, before pagination.
void ResetForPrintJob(PrintContext& ctx);

// The interpreter's state and the printer's drawing state at one moment. A
// page printed in layers runs its lines once per layer; each layer should
// start from the state the page started with, so that every layer lays out
// alike, and the page should end with the state its text layer left.
struct PrintLayerState {
  LayoutState Layout;
  SurfaceFont Font;
  int32_t ForeColor = 0;
  int DrawWidth = 1;
  DrawStyle Style = DrawStyle::Solid;
  bool FontTransparent = true;
};
PrintLayerState TakeLayerState(const PrintContext& ctx);
void RestoreLayerState(PrintContext& ctx, const PrintLayerState& state);

// The report of an unknown command or word (entries 205 and 206).
void ReportUnknownPrintCommand(PrintContext& ctx, std::string_view command);
// The box of a command whose value the printer cannot take: the command as
// written, ": " and entry 207, titled by entry 0. Printing goes on after it.
void ShowPrintCommandError(PrintContext& ctx, std::string_view command);

}  // namespace kex
