// The job's pages onto paper: each the window's page, drawn by the one
// painter onto the paper's transform of the printer's sheet.
#include <algorithm>
#include <iterator>
#include <utility>

#include "common/TextFile.h"
#include "control/ControlProcess.h"
#include "control/PrintJob.h"
#include "document/Paging.h"
#include "interp/LinkCommands.h"
#include "interp/ReportErrors.h"
#include "platform/MessageBoxes.h"
#include "platform/qt/QtChartRenderer.h"

namespace kex {

PaperPainting::PaperPainting(ControlProcess& p, PrintJob& job)
    : job_(job), host_(p), paper_(job.Interp.Layout, job.CurrentRecord), charts_(std::make_unique<QtChartRenderer>()) {
  host_.ProgramFolder = p.Dirs.ProgramFolder;
  host_.PictureBaseFolder = p.Request.PictureBaseFolder;
  while (host_.PictureBaseFolder.size() > 1 && host_.PictureBaseFolder.back() == '/')
    host_.PictureBaseFolder.pop_back();
  InterpreterContext& ctx = job.Interp;
  ctx.Host = &host_;
  ctx.Paper = &host_;
  ctx.Page = &paper_;
  ctx.Charts = charts_.get();
  // A page printed runs its EXEC targets, through the host's gate.
  ctx.ExecArmed = 1;
  ctx.Layout.ZoomFactor = 1;
}

PaperPainting::~PaperPainting() {
  InterpreterContext& ctx = job_.Interp;
  ctx.Host = &job_;
  ctx.Paper = nullptr;
  ctx.Page = &job_.MeasureSurface;
  ctx.Charts = nullptr;
  ctx.ExecArmed = 0;
}

PaperTransform PaperTransformOf(const PrintJob& job) {
  const LayoutState& l = job.Interp.Layout;
  PaperTransform t;
  // Both hold negated margins: the window's page and the paper's.
  t.ShiftX = l.LeftMargin - job.Report.LeftMargin;
  t.ShiftY = l.TopMargin - job.Report.TopMargin;
  t.PageWidth = l.PageWidth;
  t.PageLength = l.PageLength;
  return t;
}

void PrintPage(PrintJob& job, PaperSurface& paper, int32_t page) {
  InterpreterContext& ctx = job.Interp;
  // The sheet is begun here, so that a page drawing nothing still takes one.
  paper.Begin(job.Process.Printer.Page());
  ctx.Page = &paper;
  ctx.Pages.CurrentPage = page;
  PaintPage(job, false);
  // What the page's lines asked to run: its EXEC targets, through the
  // paper's gate; paper runs no viewer command after a page.
  RunQueuedViewerCommands(ctx);
  job.Process.Printer.NewPage();
  for (PaperCut& cut : paper.TakeCuts()) {
    std::string element;
    if (cut.Mark != 0) {
      // A mark is named by the line of the report that holds it.
      const AnnotationEntry& mark = job.Marks.Slot(cut.Mark);
      element = MarkName(mark.Kind);
      cut.Record = mark.ReadAt.record;
      if (cut.Record > 1 && job.Store.Record(cut.Record - 1).Continue) --cut.Record;
      int32_t r = cut.Record;
      cut.Line = cut.Record > 0 ? TrimBlanks(job.Store.ReadLine(r)) : std::string();
    }
    cut.Line = LineAsHeld(job.Pages, job.Store, cut.Record, std::move(cut.Line));
    const uint64_t key = FitLineKey(cut.Line);
    std::string at = element + '\n' + std::to_string(key);
    auto kept = job.PaperCutAt.find(at);
    if (kept == job.PaperCutAt.end()) {
      PrintJob::CutLine c{{}, cut.Record, key, std::move(element), 0, {}};
      // The first lines keep their text, as do lines not read back where
      // they were met.
      if (job.PaperCuts.size() < PageIndex::kFitLinesNamed || cut.Record == 0 ||
          FitNoteLine(PageIndex::FitNote{.Record = cut.Record, .LineKey = key}, job.Store) != cut.Line) {
        c.Line = std::move(cut.Line);
        c.Record = 0;
      }
      kept = job.PaperCutAt.emplace(std::move(at), job.PaperCuts.size()).first;
      job.PaperCuts.push_back(std::move(c));
    }
    PrintJob::CutLine& c = job.PaperCuts[kept->second];
    c.Edges |= cut.Edges;
    // Pages come in order within a copy: a page printed again as a copy
    // is the same page.
    if (c.Pages.empty() || page > c.Pages.back()) c.Pages.push_back(page);
  }
}

void TellPaperCuts(ControlProcess& p, PrintJob& job) {
  using Note = PageIndex::FitNote;
  // What the pages drew past their sides and the barcodes they cut, found
  // as they were drawn.
  std::vector<Note> notes;
  std::copy_if(job.Pages.FitNotes.begin(), job.Pages.FitNotes.end(), std::back_inserter(notes),
               [](const Note& note) { return note.What == Note::SideCut || note.What == Note::BarcodeCut; });
  for (const PrintJob::CutLine& cut : job.PaperCuts) {
    char edges = 0;
    for (const auto& [paper, note] : {std::pair{kPaperRight, Note::kRightEdge}, std::pair{kPaperBottom, Note::kBottomEdge},
                                      std::pair{kPaperLeft, Note::kLeftEdge}, std::pair{kPaperTop, Note::kTopEdge}})
      if (cut.Edges & paper) edges |= note;
    for (const int32_t page : cut.Pages)
      notes.push_back({.Page = page, .What = Note::PaperCut, .Line = cut.Line, .Parts = edges, .Record = cut.Record,
                       .LineKey = cut.Key, .Element = cut.Element});
  }
  TellFitNotes(p, notes);
}

}  // namespace kex
