#include "control/PrintDriver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "common/Fields.h"
#include "common/Numbers.h"
#include "common/PaperTable.h"
#include "common/Paths.h"
#include "common/ReportPage.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "control/ControlConversions.h"
#include "control/ControlProcess.h"
#include "control/PaperSelection.h"
#include "control/PrintDialog.h"
#include "convert/ConversionTable.h"
#include "document/DownloadCache.h"
#include "document/PageFit.h"
#include "document/Paging.h"
#include "interp/ReportErrors.h"
#include "output/OutputContext.h"
#include "output/PackReport.h"
#include "output/PrintOptions.h"
#include "output/RemotePrint.h"
#include "platform/FileLookup.h"
#include "platform/MessageBoxes.h"
#include "platform/ProcessFiles.h"
#include "platform/net/SafeFiles.h"
#include "platform/qt/QtSurface.h"

namespace kex {
namespace {

constexpr const char* kMarginsFile = "margins.ini";
constexpr const char* kExpertMarker = "#EXPERTMODE";
constexpr double kTwipsPerPoint = 20;
// A page this much larger than its paper (twips) still counts as fitting it:
// paper sizes are whole millimetres or points, pages whole twips.
constexpr double kPaperSlack = 20;

std::string Setting(const std::string& file, const char* key) { return ReadSettingValue(file, key).value_or(""); }
std::string Setting(const SettingsFile& file, const char* key) { return file.Value(key).value_or(""); }

char DelimiterOf(const std::string& value, char fallback) { return value.empty() ? fallback : value[0]; }

// A message about the report being printed names it, as the host gave it.
std::string Named(const ControlProcess& p, const std::string& text) { return p.NoteReport + ": " + text; }

// Tells what the job did beside what it was asked, in a box or a note; not
// about the line last read.
void TellOfTheJob(ControlProcess& p, const std::string& text) {
  const std::string* line = std::exchange(p.NoteLine, nullptr);
  p.Tell(text, kProgramTitle, BoxIcon::Exclamation);
  p.NoteLine = line;
}

// The job's tables and the interpreter's state back to their start:
// whatever the previous job's report left (a non-printing region, a
// barcode mode, a text angle, a mask, case filters, a block left open)
// must not carry into the next report.
void ResetJob(ControlProcess& p, PrintJob& job) {
  job.Store.Close();
  job.Pages.Reset(std::max<int32_t>(p.Dirs.MaxPages, 2));
  job.Window.LimitReached = false;
  job.Interp.Pages = PageNumbering();
  job.Sections.ClearSections(job.Window);
  job.Marks.FreeAll();
  job.Marks.AnnotationCount = 0;
  job.MarkReader.BeginLoad();
  job.Report = ReportPrintSettings();
  job.ExpandedReport.clear();
  job.Error.clear();
  job.PaperCuts.clear();
  job.PaperCutAt.clear();
  job.CurrentRecord = 0;
  job.Interp.Variables = ReportVariables();
  job.Interp.CommonLine.clear();
  LayoutState& l = job.Interp.Layout;
  l.PrintRegion = 1;
  l.Barcode.BarcodeMode = kBarcodeNone;
  l.Barcode.BarHeight = 0;
  l.Barcode.TextAngle = 0;
  l.FormatMask.clear();
  l.UpperFlag = "N";
  l.LowerFlag = "N";
  l.FirstUpFlag = "N";
  l.CommandBlockText.clear();
  l.Alignment = 'L';
  l.CurrentX = 0;
  l.CurrentY = 0;
  l.FooterTop = 0;
  l.ZoomFactor = 1;
  l.TrimFlag = p.Request.TrimFlag;
  l.ShowNonPrinting = p.Request.ShowNonPrinting;
  job.Interp.PICZMZ = p.PrintSettings.PICZMZ;
  job.Interp.BOXZMZ = p.PrintSettings.BOXZMZ;
}

}  // namespace

std::string ControlConversionTable(ControlProcess& p, const std::string& name, const std::string& reportFolder,
                                   std::string& error) {
  std::string address = name;
  // A report from the web or a pack names tables of the data folder only.
  const std::optional<std::string> local =
      p.Request.Confined ? std::nullopt : ReportLocalFile(name, reportFolder);
  if (local && FileExists(*local) == 1) return *local;
  if (!local && ClassifyNameInReport(address) == kWebAddress) {
    // A table of its own for each call, gone with the call.
    const std::string table = CreateTimedWorkFile(p.Dirs.WorkFolder, "ccf", ".cnv", p.Time.Now());
    if (table.empty()) {
      error = p.Dirs.WorkFolder + ": no work file can be made there.";
      return {};
    }
    p.Request.MadeFiles.push_back(table);
    const DownloadResult got = p.Net.Download(address, table);
    if (!got.ok()) {
      error = got.error.empty() ? RedactAddress(address) + ": the conversion table cannot be fetched." : got.error;
      return {};
    }
    return table;
  }
  if (IsBareFileName(name)) return DataFolderTable(p.Dirs.DataFolder, name);
  if (!p.Request.Confined) return local ? *local : ToLocalSeparators(name);  // not there: the note names it
  return p.Dirs.DataFolder + "/.cnv";  // no table: the copy stays as it is
}

namespace {

// The "$" lines before the first marker: the report's variables. The
// control's own reading: "$" lines only, at most 100, up to a marker of any
// kind (the viewer's also takes "@" lines and runs EXECUTE= lines).
void LoadVariables(PrintJob& job) {
  ReportVariables& vars = job.Interp.Variables;
  LineReader in(job.ExpandedReport, kMaxReportLineLength, kLineReaderBlock, kAnySize);
  std::string line;
  int n = 0;
  while (in.Next(line)) {
    const std::string t = Upper(TrimBlanks(line));
    if (!t.empty() && t[0] == '$' && n < kControlReportVariables) {
      ReportVariable& v = vars.Slots[static_cast<size_t>(++n)];
      const size_t eq = t.find('=');
      v.Name = eq == std::string::npos ? t : t.substr(0, eq);
      v.Value = eq == std::string::npos ? std::string() : NthField(t, 2, "=");
    }
    if (t == "[HEADER]" || t == "[DATA]" || t == "[FOOTER]") break;
  }
}

// The report's own settings, into the job and the print options. The
// control's own reading: the printer's settings (PLM, PTM, DUPLEXPRINTING,
// page sizes before PAPERSIZE), none of the viewer's window settings.
void ApplyReportSettings(ControlProcess& p, PrintJob& job) {
  const SettingsFile file(job.ExpandedReport);  // read once for every key
  ReportPrintSettings& r = job.Report;
  LayoutState& l = job.Interp.Layout;
  ControlPrintOptions& o = p.Options;
  l.OpenDelimiter = DelimiterOf(Setting(file, "OPEN"), '{');
  l.CloseDelimiter = DelimiterOf(Setting(file, "CLOSE"), '}');
  const std::string orientation = Setting(file, "ORIENTATION");
  r.PrintOrientation = orientation == "2" ? 2 : 1;
  const ReportPage page =
      ReadReportPage([&](const char* key) { return Setting(file, key); }, Setting(file, "PAPERSIZE"),
                     p.PrintSettings.DefaultPaperSize, r.PrintOrientation == 2,
                     NumberFromText(p.PrintSettings.MaxYDefault));
  // The window's margins place the page's origin, the paper's move the page.
  l.LeftMargin = -page.LeftMargin;
  l.TopMargin = -page.TopMargin;
  r.LeftMargin = -page.PaperLeftMargin;
  r.TopMargin = -page.PaperTopMargin;
  // Each value the page cannot take is told, as a command's is.
  for (const std::string& value : page.Refused) TellOfTheJob(p, Named(p, SettingLeftOut(value, p.Language)));
  for (const std::string& value : page.Alone)
    TellOfTheJob(p, Named(p, SettingLeftOut(value, p.Language, kTextPageSideAlone)));
  o.PrinterName = Setting(file, "PRINTER");
  if (o.PrinterName.empty()) o.PrinterName = p.Printer.DeviceName();
  if (const std::string v = Setting(file, "DUPLEXPRINTING"); !v.empty()) r.Duplex = ToWhole32(NumberFromText(v));
  o.Copies = NumberFromText(Setting(file, "COPIES"));
  if (o.Copies < 1) o.Copies = 1;
  PageNumbering& pages = job.Interp.Pages;
  pages.PageOffset = ToWhole32(NumberFromText(Setting(file, "PAGAUX")));
  pages.RangePageOffset = ToWhole32(NumberFromText(Setting(file, "PAGAUX_R")));
  pages.RangePageCount = ToWhole32(NumberFromText(Setting(file, "OFPAG_R")));
  o.PrintZoom = Setting(file, "ZOOMTOPRINT");
  if (NumberFromText(o.PrintZoom) < 1) o.PrintZoom = "100";
  job.Interp.CommonLine = Setting(file, "COMMON");
  const std::string barWidth = Setting(file, "BARWIDTH");
  l.Barcode.BarWidth = barWidth.empty() || NumberFromText(barWidth) < 1 ? 1 : NumberFromText(barWidth);
  l.Barcode.DefaultBarWidth = l.Barcode.BarWidth;
  l.LineSpacing = page.Spacing;
  l.DefaultSpacing = l.LineSpacing;
  r.WidthScale = page.WidthScale;
  r.PaperCode = page.PaperCode;
  l.PageLength = page.PageLength;
  l.PageWidth = page.PageWidth;
  l.MaxY = page.MaxY;
  l.PageFoot = page.Foot;
}

// The store of the work copy, made from its text as the window makes it,
// laid out into pages by the window's pagination.
bool LayOutPages(ControlProcess& p, PrintJob& job, ReportWorkCopy& copy) {
  const StoreWriteResult w = job.Store.Write(copy.expanded, nullptr, StoreEnd::BlanksThenEnd, copy.Plan());
  if (w.status != StoreWriteStatus::Ok) {
    job.Error = w.error.empty() ? p.Dirs.WorkFolder + ": the line store cannot be written." : w.error;
    return false;
  }
  const int32_t data = FirstDataRecord(job);
  if (data == 0) {
    job.Error = Named(p, "the report has no [DATA] line: there is nothing to print.");
    return false;
  }
  job.Pages.PageStartIndex[1] = data;
  job.LineMeasure = &p.MeasuringBox();
  PaginateReport(job);
  TellFitNotes(p, job.Pages.FitNotes);
  if (job.Window.LimitReached) {
    job.Error = Named(p, "the report has more pages than the page limit (" + std::to_string(job.Pages.MaxPages()) +
                             ") allows; MAXPAGES of maxpages.dat sets it.");
    return false;
  }
  return true;
}

// margins.ini: the calibration of the printer named exactly as the job has
// it, in twips.
void ApplyMarginCalibration(ControlProcess& p, PrintJob& job) {
  const std::string file = FindFileAnyCase(p.Dirs.DataFolder + "/" + kMarginsFile);
  if (FileExists(file) != 1) return;
  LineReader in(file);
  std::string line, section;
  double top = 0, left = 0;
  while (in.Next(line)) {
    const std::string t = TrimBlanks(line);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      section = t.substr(1, t.size() - 2);
      continue;
    }
    if (section != p.Options.PrinterName) continue;
    if (t.compare(0, 10, "TOP_MARGIN") == 0) top = NumberFromText(NthField(t, 2, "="));
    if (t.compare(0, 11, "LEFT_MARGIN") == 0) left = NumberFromText(NthField(t, 2, "="));
  }
  job.Report.TopMargin -= top;
  job.Report.LeftMargin -= left;
}

// The installed printer the name stands for, compared without blanks at
// the ends and without regard to case.
std::optional<std::string> InstalledPrinter(ControlProcess& p, const std::string& name) {
  const std::string wanted = Upper(TrimBlanks(name));
  for (const std::string& printer : p.Printer.Catalog().PrinterNames())
    if (Upper(TrimBlanks(printer)) == wanted) return printer;
  return std::nullopt;
}

std::optional<RemotePrinter> RemoteByName(ControlProcess& p, const std::string& name) {
  const std::string wanted = Upper(TrimBlanks(name));
  for (const std::string& shown : ListRemotePrinters(p.Dirs.DataFolder)) {
    if (Upper(TrimBlanks(shown)) != wanted) continue;
    RemotePrinter printer;
    // An entry cut short by the end of the file names no printer.
    if (FindRemotePrinter(p.Dirs.DataFolder, shown, printer) == RemoteLookup::Found) return printer;
    return std::nullopt;
  }
  return std::nullopt;
}

// The last page a page list names: the number after the last "-" of its
// last item.
double LastListedPage(const std::string& range) {
  const std::string lastItem = LastField(range, ",");
  return NumberFromText(LastField(lastItem, "-"));
}

bool IsExpertText(const std::string& text) {
  return Upper(TrimBlanks(text)).substr(0, 11) == kExpertMarker;
}

// Copies are made one by one: a bound keeps a slip of the pen from running
// for hours or until no file can be opened, and a count that is none is
// no count of one. Why `copies` (their whole part) are no count a print
// makes; empty when they are.
std::string CopiesRefusal(ControlProcess& p, double copies, const char* done) {
  const double whole = std::trunc(copies);
  if (whole >= 1 && whole <= kMaxPrintCopies) return {};
  const std::string asked = std::isnan(whole) ? "\"" + p.Request.Expert.ExpertCopiesText + "\"" : NumberToText(whole);
  return Named(p, asked + " copies were asked for, where a print makes 1 to " + std::to_string(kMaxPrintCopies) +
                      ": nothing was " + done + ".");
}

// Where the driver stands after the report is prepared: it goes on with
// the options and the printer.
PrintStatus PrintPages(ControlProcess& p, PrintJob& job, PaperSurface& paper) {
  ControlPrintOptions& o = p.Options;
  ControlPrinter& printer = p.Printer;
  ReportPrintSettings& r = job.Report;
  bool remoteAllowed = false;

  // Options.
  if (p.Request.PromptForPrinter == 1) {
    o.PrintConfirmed = 0;
    PrintSetupDialog* dialog = p.Dialog;
    QtPrintSetupDialog own;
    if (!dialog && !p.CanShowWindows) {
      job.Error = Named(p, "the print dialog cannot be shown: there is no display; nothing was printed.");
      return PrintStatus::Failed;
    }
    if (!dialog) dialog = &own;
    // What the choice brings about is told of the job, not of a line of it.
    const std::string* line = std::exchange(p.NoteLine, nullptr);
    const bool applied = ApplyPrintSetupChoice(p, job, dialog->Show(MakePrintSetupOffer(p, job)), job.Error);
    p.NoteLine = line;
    if (!applied) return PrintStatus::Failed;
    if (o.PrintOutcome == 6) return PrintStatus::Cancelled;
    if (o.PrintConfirmed != 1) return PrintStatus::Printed;
  } else if (IsExpertText(p.Request.Expert.ExpertModeText)) {
    const ExpertFields& e = p.Request.Expert;
    if (!e.ExpertPrinter.empty()) {
      o.PrinterName = e.ExpertPrinter;
      remoteAllowed = true;
    }
    // A print string that names no copies prints the report's own COPIES,
    // as a print without one does.
    if (e.ExpertCopies) o.Copies = *e.ExpertCopies;
    o.Collate = static_cast<int>(e.ExpertCollate);
    o.EvenPages = static_cast<int>(e.ExpertEvenPages);
    o.OddPages = static_cast<int>(e.ExpertOddPages);
    o.PrintSection = e.ExpertSection;
    // A zoom field that gives no scale leaves the report's ZOOMTOPRINT: one
    // report prints alike by every route.
    if (NumberFromText(e.ExpertZoom) > 0) o.PrintZoom = e.ExpertZoom;
    if (!e.ExpertPageRange.empty()) {
      o.PageRange = e.ExpertPageRange;
      o.PrintAllPages = 0;
    }
  } else {
    o.EvenPages = 1;
    o.OddPages = 1;
    o.PrintAllPages = 1;
    o.Collate = 0;
    o.PageRange.clear();
    o.PrintSection.clear();
  }
  // A section asked for is what gets printed.
  if (!o.PrintSection.empty()) o.PrintAllPages = 0;

  // The printer by name; a remote one only when the host named it. A
  // printer named by the call's arguments serves this call only.
  struct KeepCurrentPrinter {
    ControlPrinter& printer;
    std::string device;
    ~KeepCurrentPrinter() { printer.SetCurrentPrinter(device); }
  };
  std::optional<KeepCurrentPrinter> keep;
  if (remoteAllowed) keep.emplace(KeepCurrentPrinter{printer, printer.DeviceName()});
  if (auto installed = InstalledPrinter(p, o.PrinterName)) {
    printer.SetCurrentPrinter(*installed);
  } else if (auto remote = RemoteByName(p, o.PrinterName)) {
    if (remoteAllowed && printer.Pdf()) {
      // The file asked for is written here: the other site cannot write it.
      TellOfTheJob(p, Named(p, o.PrinterName + " is a printer at another site, which cannot write the PDF file " +
                                   printer.Pdf()->File + ": the pages are printed into that file here, and no job "
                                   "is queued."));
    } else if (remoteAllowed) {
      // The job holds what the print would print here.
      const RemotePrintRequest request{o.PrintAllPages == 1, o.PageRange, o.PrintSection, o.OddPages == 1,
                                       o.EvenPages == 1,     o.Copies,    o.Collate == 1};
      return QueueRemoteChoice(p, job, *remote, request, job.Error);
    } else {
      // A report may not send itself away: only the host or the user chooses
      // a printer at another site.
      const std::string why = Named(p, "PRINTER=" + o.PrinterName +
                                           " names a printer at another site, which only the print arguments or the "
                                           "print dialog may choose");
      if (!printer.CanPrint()) {
        job.Error = why + "; no printer is installed here to print it on.";
        return PrintStatus::Failed;
      }
      TellOfTheJob(p, why + ": it was printed here.");
    }
  }
  job.Error = CopiesRefusal(p, o.Copies, "printed");
  if (!job.Error.empty()) return PrintStatus::Failed;
  if (!printer.CanPrint()) {
    job.Error = Named(p, "No printer is installed to print it on.");
    return PrintStatus::Failed;
  }

  ApplyMarginCalibration(p, job);

  // The printer's set-up.
  const double pageWidth = job.Interp.Layout.PageWidth, pageLength = job.Interp.Layout.PageLength;
  if (r.Duplex) printer.Duplex = *r.Duplex;
  printer.ScaleLeft = r.LeftMargin;
  printer.FontTransparent = true;
  if (o.PrintZoom.empty() || NumberFromText(o.PrintZoom) <= 0) o.PrintZoom = "100";
  const std::string paperUpper = Upper(r.PaperToPrinter);
  const bool sendPaper = !paperUpper.empty() && paperUpper != "N";
  printer.Zoom = RoundHalfEven(NumberFromText(o.PrintZoom));
  // The paper: the one the report names for the printer; a PDF, which has
  // no paper of its own, a paper name no sheet has, and a default paper of
  // another size than the report's own page, the report's page.
  int32_t code = r.PaperCode;
  if (sendPaper) LookUpPaperCode(r.PaperToPrinter, code);
  std::optional<QPageSize> named = sendPaper ? PageSizeOfCode(code) : std::nullopt;
  const QPageSize own = PageSizeOfReport(pageWidth, pageLength);
  if (named && r.PaperByDefault && !named->isEquivalentTo(own)) named.reset();
  if (named) printer.Paper = *named;
  else if (sendPaper || printer.Pdf()) printer.Paper = own;
  // Turned as the page lies, whatever turned it: ORIENTATION, a turned paper
  // or a page wider than long.
  r.PrintOrientation = printer.OrientationFor(pageWidth, pageLength);
  if (sendPaper)
    SetPrinterPaper(printer, std::to_string(named ? code : 0), r.PrintOrientation,
                    RoundHalfEven(NumberFromText(o.PrintZoom)), r.LeftMargin);
  printer.Orientation = r.PrintOrientation;
  printer.FitWidth = printer.FitHeight = 0;
  if (r.AlwaysFit == "Y") {
    if (printer.Width() < pageWidth) printer.FitWidth = pageWidth;
    if (printer.Height() < pageLength) printer.FitHeight = pageLength;
  } else if (const double scale = printer.Zoom / 100;
             pageWidth * scale > printer.Width() + kPaperSlack || pageLength * scale > printer.Height() + kPaperSlack) {
    // The paper takes the page only in part: printed as far as it goes, and told.
    TellOfTheJob(p, Named(p, "the page is larger than the paper it is printed on (" +
                                 NumberToText(std::round(printer.Width() / kTwipsPerPoint)) + " x " +
                                 NumberToText(std::round(printer.Height() / kTwipsPerPoint)) +
                                 " points); what lies beyond the paper is not printed. ALWAYSFIT=Y fits the page "
                                 "to the paper."));
  }

  // The selection.
  PageNumbering& pages = job.Interp.Pages;
  const int32_t keptPage = pages.CurrentPage;
  if (!o.PrintSection.empty()) {
    const SectionSpan span =
        SectionPages(job.Sections, o.PrintSection, job.Pages.PageStartIndex, job.PageCount(), job.Store);
    if (span.First == 0) {
      job.Error = Named(p, "the report has no section named " + o.PrintSection + ": nothing was printed.");
      return PrintStatus::NothingPrinted;
    }
    o.PageRange = std::to_string(span.First) + "-" + std::to_string(span.Last);
  }
  int64_t copies = static_cast<int64_t>(std::trunc(o.Copies));
  if (copies < 1) copies = 1;
  int64_t outer = 1;
  if (o.Collate == 1) {
    outer = copies;
    copies = 1;
  }
  const double lastListed = o.PrintAllPages == 1 ? job.PageCount() : LastListedPage(o.PageRange);
  // The page's marks, drawn as the window draws them, or none.
  JobMarks marks(job);
  const bool printMarks = NumberFromText(o.PrintMarks) == 1 && !TrimBlanks(o.PrintMarks).empty();
  job.Annotations = printMarks ? &marks : nullptr;
  struct MarksDone {
    PrintJob& job;
    ~MarksDone() { job.Annotations = nullptr; }
  } marksDone{job};
  paper.Use(PaperTransformOf(job));

  int64_t printed = 0;
  try {
    for (int64_t round = 1; round <= outer; ++round) {
      const int32_t count = job.PageCount();
      for (int32_t page = 1; page <= count; ++page) {
        pages.CurrentPage = page;
        const bool parity = (o.EvenPages == 1 && page % 2 == 0) || (o.OddPages == 1 && page % 2 != 0);
        if (!parity || (o.PrintAllPages != 1 && IsPageInList(page, o.PageRange) != 1)) continue;
        ++printed;
        for (int64_t copy = 1; copy <= copies; ++copy) {
          PrintPage(job, paper, page);
          if (copies > 1 && page == lastListed) {
            // The copies so far go to the spooler as one job.
            if (Surface* s = printer.Current()) s->ForeColor = 0;
            printer.EndDoc();
            printer.Orientation = r.PrintOrientation;
          }
        }
      }
    }
  } catch (const PdfTargetRefused& refused) {
    // All of a print or none.
    printer.KillDoc();
    printer.FitWidth = printer.FitHeight = 0;
    pages.CurrentPage = keptPage;
    job.Error = refused.what();
    return PrintStatus::Failed;
  }
  if (Surface* s = printer.Current()) s->ForeColor = 0;
  printer.EndDoc();
  printer.CommitPdf();
  printer.FitWidth = printer.FitHeight = 0;
  pages.CurrentPage = keptPage;
  if (!printer.PdfError().empty() && !printer.PdfNothingPrinted()) {
    job.Error = printer.PdfError();
    return PrintStatus::Failed;
  }
  // Pages listed that drew nothing wrote no PDF: the file stays as it was,
  // and the report is named with why.
  if (printer.Pdf() && (printer.PdfNothingPrinted() || (printed > 0 && !printer.PdfWritten()))) {
    job.Error = Named(p, "no line of the report draws anything on the pages asked for: nothing was printed; " +
                             printer.Pdf()->File + " was left as it is.");
    return PrintStatus::NothingPrinted;
  }
  if (printed > 0) return PrintStatus::Printed;
  const std::string asked = o.PrintAllPages == 1 ? std::string("all") : o.PageRange;
  bool listed = false;  // a page of the report is among those asked for
  for (int32_t page = 1; page <= job.PageCount() && !listed; ++page)
    listed = o.PrintAllPages == 1 || IsPageInList(page, o.PageRange) == 1;
  if (o.EvenPages != 1 && o.OddPages != 1)
    job.Error = Named(p, "neither odd nor even pages were asked for: nothing was printed.");
  else if (listed)
    job.Error = Named(p, std::string("only ") + (o.OddPages == 1 ? "odd" : "even") +
                             " pages were asked for, and the pages asked for (" + asked + ") hold none: nothing was "
                             "printed.");
  else
    job.Error = Named(p, "no page of the report is among the pages asked for (" + asked + "): nothing was printed.");
  return PrintStatus::NothingPrinted;
}

}  // namespace

// Where pagination laid pages out otherwise than the report asks, told of
// the job as the window's page status tells it: a line taller than a page's
// room, which the page's edge cuts, and the pages whose header, footer or
// COMMON line left no room for a line; and what the paper's edges cut.
void TellFitNotes(ControlProcess& p, const std::vector<PageIndex::FitNote>& notes) {
  // Each names a line of its own: every one is told.
  struct EveryNoteKept {
    ControlProcess& p;
    bool before = std::exchange(p.EveryNoteKept, true);
    ~EveryNoteKept() { p.EveryNoteKept = before; }
  } kept{p};
  for (const paging::FitNoteSaid& note : paging::FitNotesSaid(notes, &p.Job().Store)) {
    if (note.Line.empty()) {
      TellOfTheJob(p, Named(p, note.Text));
      continue;
    }
    p.NoteLine = &note.Line;
    p.Tell(note.Text, kProgramTitle, BoxIcon::Exclamation);
    p.NoteLine = nullptr;
  }
}

ReportCopyRules ControlCopyRules(ControlProcess& p, const IncludeNames& names, const std::string& workBase) {
  ReportCopyRules rules;
  rules.WorkBase = workBase;
  rules.IncludeErrorText = p.Language(kTextIncludeUnreadable);
  rules.IncludedFile = [names](const std::string& given) -> std::string {
    const std::string name = TrimBlanks(given);
    if (name.empty()) return {};
    auto fetch = [&](const std::string& url) -> std::string {
      if (!names.Net) return {};
      CacheFetch got;
      return FetchIntoCache(*names.Net, names.CacheFolder, url, true, got) ? got.path : std::string();
    };
    std::string address = name;
    if (!names.Confined) {
      if (const std::optional<std::string> local = ReportLocalFile(name, names.ReportFolder)) return *local;
      return fetch(address);
    }
    if (ClassifyNameInReport(address) == kWebAddress) return fetch(address);
    if (!names.WebBase.empty() && ClassifyPath(name) == kRelativePath && name.find("..") == std::string::npos)
      return fetch(names.WebBase + ToLocalSeparators(name));
    if (!IsBareFileName(name)) return {};
    return FindFileAnyCase(names.ReportFolder + name);
  };
  return rules;
}

std::string LongLineRefusal(ControlProcess& p, const ReportWorkCopy& copy, const std::string& shown, bool derived) {
  p.Tell(p.Language(kTextLineTooLong), p.Language(kTextLineTooLongTitle), BoxIcon::Critical);
  return LongLinePlace(copy, shown, derived) + ": " + p.Language(kTextLineTooLong);
}

void NoteUnreadIncludes(ControlProcess& p, const std::string& report, const ReportWorkCopy& copy) {
  for (const std::string& fault : copy.unreadIncludes) p.Note(report + ": an include cannot be read: " + fault);
}

std::string PrintedReportBaseFolder(ControlProcess& p) {
  std::string address = p.Request.CurrentReportFile;
  if (ClassifyAddress(address) == kWebAddress) return WorkSubfolder(p.Dirs, "Cache");
  return ReportBaseFolder(ToLocalSeparators(p.Request.CurrentReportFile));
}

PrintStatus QueueRemoteChoice(ControlProcess& p, PrintJob& job, const RemotePrinter& printer,
                              const RemotePrintRequest& request, std::string& error) {
  PackOptions options;
  options.WorkFolder = p.Dirs.WorkFolder;
  options.CacheFolder = WorkSubfolder(p.Dirs, "Cache");
  options.OpenDelimiter = job.Interp.Layout.OpenDelimiter;
  options.CloseDelimiter = job.Interp.Layout.CloseDelimiter;
  options.ShiftKey = AssembleBuiltInShiftKey();
  const std::string base = PrintedReportBaseFolder(p);
  // What a report may send away: files beside it, or fetched for it.
  options.ConfineTo = {base, options.CacheFolder};
  // The pages as the converted copy the store was made from holds them.
  RemoteJobSource source{job, job.ExpandedReport, base, options};
  const RemoteQueueResult queued = QueueRemotePrint(source, p.Dirs, printer, request, p.Time.Now());
  switch (queued.status) {
    case RemoteQueueResult::Queued:
      return PrintStatus::Printed;
    case RemoteQueueResult::NoSuchSection:
      error = Named(p, "the report has no section named " + request.Section + ": nothing was queued.");
      return PrintStatus::NothingPrinted;
    case RemoteQueueResult::NoPages: {
      if (!request.OddPages && !request.EvenPages) {
        error = Named(p, "neither odd nor even pages were asked for: nothing was queued.");
        return PrintStatus::NothingPrinted;
      }
      std::string asked = !request.Section.empty() ? "section " + request.Section
                          : request.AllPages       ? std::string("all")
                                                   : request.PageList;
      if (!request.OddPages || !request.EvenPages) asked += request.OddPages ? ", odd pages" : ", even pages";
      error = Named(p, "no page of the report is among the pages asked for (" + asked + "): nothing was queued.");
      return PrintStatus::NothingPrinted;
    }
    case RemoteQueueResult::CopiesRefused:
      error = CopiesRefusal(p, request.Copies, "queued");
      return PrintStatus::Failed;
    case RemoteQueueResult::CannotRead:
    case RemoteQueueResult::CannotWrite:
      error = queued.Detail;
      return PrintStatus::Failed;
    case RemoteQueueResult::PackFailed:
      error = queued.Pack.error.empty() ? Named(p, "the job's pack cannot be written.") : queued.Pack.error;
      return PrintStatus::Failed;
  }
  return PrintStatus::Failed;
}

PrintStatus PrintReportFile(ControlProcess& p, const std::string& report) {
  PrintJob& job = p.Job();
  ResetJob(p, job);
  auto fail = [&](const std::string& why) {
    if (job.Error.empty()) job.Error = why;
    return PrintStatus::Failed;
  };

  // Named as the host named it, not by the copy taken out of a pack or the web.
  p.NoteReport = p.Request.ReportAddress.empty() ? report : p.Request.ReportAddress;
  if (std::string shown = p.NoteReport; ClassifyAddress(shown) == kWebAddress)
    p.NoteReport = RedactAddress(shown);
  if (!p.ShownReportName.empty()) p.NoteReport = p.ShownReportName;

  // The report as the driver reads it: through its character table.
  const std::string local = FindFileAnyCase(ToLocalSeparators(report));
  {
    LineReader in(local, kMaxTextLineBytes, kLineReaderBlock, kAnySize);
    if (!in.IsOpen()) return fail(in.Error().empty() ? p.NoteReport + ": cannot be read." : in.Error());
    if (in.Size() == 0) {
      p.Printer.KillDoc();
      job.Error = Named(p, "the report is empty, there is nothing to print.");
      return PrintStatus::NothingPrinted;
    }
  }
  std::string error;
  LayoutState& l = job.Interp.Layout;

  // The expanded copy, as the window's loader makes it.
  IncludeNames names;
  names.ReportFolder = FolderPart(local);
  names.Net = &p.Net;
  names.CacheFolder = WorkSubfolder(p.Dirs, "Cache");
  names.Confined = p.Request.Confined;
  std::string address = p.Request.ReportAddress;
  if (ClassifyAddress(address) == kWebAddress) names.WebBase = FolderPart(address);
  const LocalDateTime now = p.Time.Now();
  ReportWorkCopy copy;
  const ReportCopyRules rules = ControlCopyRules(
      p, names,
      WorkFileStem(p.Dirs.WorkFolder, "", now.hour, now.minute, now.second));
  if (WriteReportCopy(local, rules, copy, error) != ReportCopyFailure::None) return fail(error);
  job.ExpandedReport = copy.expanded;
  p.Request.MadeFiles.push_back(job.ExpandedReport);
  // What the window refuses to show is not printed either: a line too
  // long, where the copy stopped reading, first.
  if (copy.longLine > 0) return fail(LongLineRefusal(p, copy, p.NoteReport, p.Request.Derived));
  if (const int entry = NotAReportEntry(copy)) return fail(Named(p, p.Language(entry)));
  NoteUnreadIncludes(p, p.NoteReport, copy);
  // The report through its character table, as the window reads it.
  if (!ConvertControlCopy(p, copy, local, error)) return fail(error);

  // The settings that decide the paper.
  const SettingsFile settings(job.ExpandedReport);
  const std::string fit = TrimBlanks(Setting(settings, "ALWAYSFIT")).substr(0, 1);
  job.Report.AlwaysFit = fit == "Y" || fit == "y" || fit == "1" ? "Y" : "N";
  job.Report.PaperToPrinter = Setting(settings, "SENDPAPERTOPRINTER");
  if (job.Report.PaperToPrinter.empty()) job.Report.PaperToPrinter = Setting(settings, "PAPERSIZE");
  job.Report.PaperByDefault = job.Report.PaperToPrinter.empty();
  if (job.Report.PaperByDefault) job.Report.PaperToPrinter = p.PrintSettings.DefaultPaperSize;
  if (Setting(settings, "ZEBRA") == "Y") job.Report.PaperToPrinter.clear();
  for (const std::string& included : copy.included) p.Request.Sources.Add(included);

  LoadVariables(job);
  job.Report.ReportTitle = Setting(job.ExpandedReport, "REPORT_TITLE");
  p.Printer.DocumentName = job.Report.ReportTitle.empty() ? "Kex" : job.Report.ReportTitle;
  ApplyReportSettings(p, job);

  // A note made while a line is laid out or printed names the report and
  // the line: the job goes on without the value, and the host is told where.
  struct NotesNameTheLine {
    ControlProcess& p;
    ~NotesNameTheLine() { p.NoteLine = nullptr; }
  } notesNameTheLine{p};
  l.CurrentLine.clear();
  p.NoteLine = &l.CurrentLine;

  if (!LayOutPages(p, job, copy)) return PrintStatus::Failed;
  // Nothing of the measure pass may carry into the print.
  l.CommandBlockText.clear();
  l.FooterTop = 0;
  l.Alignment = 'L';
  l.TrimFlag = p.Request.TrimFlag;
  p.Options.PrintAllPages = 1;

  PaperPainting painting(p, job);
  const PrintStatus status = PrintPages(p, job, painting.Paper());
  if (status == PrintStatus::Printed) TellPaperCuts(p, job);
  return status;
}

}  // namespace kex
