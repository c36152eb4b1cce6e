/*
 * Carries out the viewer's output commands: printing, exporting, saving, mailing and saving
 * templates, along with the history, open-address and colour dialogs. Commands that work on the
 * report call Context() first, which gives null when no report is loaded, and pass what it holds
 * on to the output routines. WindowUi and WindowAnnotations are the adapters through which those
 * routines reach the window's bars, the page picture and the current marks. QuickPrint checks the
 * report itself and asks for a context just when there is no printer. state_ is shared by the
 * exports and mailing.
 */
#include "viewer/OutputActions.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMouseEvent>
#include <algorithm>
#include <optional>

#include "common/Fields.h"
#include "common/TextFile.h"
#include "convert/TemplateSave.h"
#include "output/SaveReport.h"
#include "output/SendByMail.h"
#include "output/dialogs/DialogSupport.h"
#include "output/dialogs/ExportDialogs.h"
#include "output/dialogs/ShowColors.h"
#include "output/dialogs/history.h"
#include "output/dialogs/openurlfrm.h"
#include "output/dialogs/PrinterCatalog.h"
#include "output/dialogs/printersetup.h"
#include "platform/qt/Encoding.h"
#include "common/Paths.h"
#include "platform/FileReplacement.h"
#include "platform/MessageBoxes.h"
#include "platform/net/Downloader.h"
#include "viewer/DocumentEngine.h"
#include "viewer/PagePicture.h"
#include "viewer/PageView.h"
#include "viewer/TemplateSave.h"
#include "viewer/ToolbarLayout.h"
#include "viewer/ViewerContext.h"
#include "viewer/WindowBars.h"
#include "viewer/commands/ViewerCommandTarget.h"

namespace kex {

namespace {

// Numbers of texts in the viewer's language table, looked up through ctx_.language each time they
// are shown.
constexpr int kMessageTitle = 0;
constexpr int kReportTitle = 140;
constexpr int kNoTemplate = 340;
constexpr int kTemplateNotSaved = 346;
constexpr int kPrintFieldHasSeparator = 485;
constexpr int kNothingPrintedOfferPdf = 442;
constexpr int kCopiesRefused = 132;
constexpr int kSaveAsTitle = 164;
constexpr int kSaveAsFilter = 287;
// The annotation toolbar's button that opens the colour composer.
constexpr const char* kColourComposerKey = "colors";

}  // namespace

// Without `sources` the offered name is not checked against the files the report is made from;
// SaveTemplateCopy relies on this. An empty result means that the user chose nothing.
std::optional<SaveChoice> AskSavePath(QWidget* parent, ViewerContext& ctx, SaveDialogRequest request,
                                      const std::string& reportAddress, const SourceFiles* sources) {
  OfferReportName(request, reportAddress);
  // The report's own name would be refused: a name beside it is offered,
  // which the save can take.
  const std::string offered = request.Folder + "/" + request.FileName;
  // Refusal gives a reason, or an empty text when the file may be written. FreeNameBeside is given
  // a whole path, so its last part alone becomes the name and the folder stays as offered.
  if (sources && !request.FileName.empty() && !sources->Refusal(offered).empty())
    request.FileName = LastField(FreeNameBeside(offered), "/");
  ModalDialogGuard guard(ctx.flags);
  return RunSaveDialog(parent, request);
}

namespace {

// The save dialog with the language's title and filter.
SaveDialogRequest LanguageRequest(const ViewerContext& ctx, int title, int filter) {
  SaveDialogRequest request;
  request.Title = ctx.language(title);
  request.Filter = ctx.language(filter);
  return request;
}

// The engine's session and loader, whether it hands them out by reference
// or by pointer.
template <class T>
T* PartOf(T& part) {
  return &part;
}
// For a pointer this overload is the more specialised one, so the pointer itself is returned and
// not its address.
template <class T>
T* PartOf(T* part) {
  return part;
}

// How many pages the print string `arguments` asks for: its page list of a
// report of `pageCount` pages, times its copies; 0 when that is not known
// beforehand (a section, a list it cannot read).
int64_t PagesPrinted(const std::string& arguments, int32_t pageCount) {
  // The field numbers have to match the string ExpertModeArguments builds, which is what reaches
  // this function through PrintIntoPdf.
  if (!TrimBlanks(NthField(arguments, 9, "|")).empty() || pageCount < 1) return 0;
  int64_t pages = 0;
  // The added comma ends the last item like the others, so the loop needs no separate step for it.
  const std::string list = NthField(arguments, 4, "|") + ",";
  for (size_t from = 0, comma; (comma = list.find(',', from)) != std::string::npos; from = comma + 1) {
    const std::string item = TrimBlanks(list.substr(from, comma - from));
    if (item.empty()) continue;
    const size_t dash = item.find('-');
    char* end = nullptr;
    // strtol stops at the dash, so "2-5" reads as 2 here and the 5 is read from behind the dash.
    // An item without digits, a first page below 1 or an open range such as "3-" makes the whole
    // count unknown.
    const long first = std::strtol(item.c_str(), &end, 10);
    const long last = dash == std::string::npos ? first : std::strtol(item.c_str() + dash + 1, nullptr, 10);
    if (end == item.c_str() || first < 1 || last < first) return 0;
    // Pages past the end of the report count for nothing. For "2-5,8" in a report of 6 pages, the
    // first item gives 5 - 2 + 1 = 4 and the second 6 - 7 + 1 = 0; with 2 copies the result is 8.
    pages += std::min<long>(last, pageCount) - std::min<long>(first, pageCount + 1L) + 1;
  }
  const long copies = std::strtol(NthField(arguments, 5, "|").c_str(), nullptr, 10);
  // An empty, zero or negative copies field counts as one copy.
  return pages * std::max(1L, copies);
}

}  // namespace

// The window's status bar, progress bar, busy pointer and page picture as
// the output paths use them.
class OutputActions::WindowUi : public OutputUi {
 public:
  WindowUi(WindowBars& bars, PageView& view, BusyPointer& busy) : bars_(bars), view_(view), busy_(busy) {}

  ProgressSink* Progress() override { return &bars_; }
  std::string StatusText() override { return ToCp1252(bars_.StatusPanel1->text()); }
  void SetStatusText(const std::string& text) override { bars_.SetStatus(text); }
  // This handles the user's input as well as redrawing, so another command can arrive while an
  // output is still running.
  void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
  void SetBusy(bool busy) override { busy_.SetBusy(busy); }

  // Hands over the shown page as the bytes of a BMP file made in memory. On false `error` says why
  // and `bitmap` is left as it was.
  bool PagePicture(std::string& bitmap, std::string& error) override {
    const QImage& image = view_.p1->Image();
    if (image.isNull()) {
      error = "no page is shown";
      return false;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "BMP")) {
      error = "the picture of the page cannot be made";
      return false;
    }
    bitmap.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
  }

 private:
  WindowBars& bars_;
  PageView& view_;
  BusyPointer& busy_;
};

// The marks through the command target's own routine: the copy is written
// only when marks changed; otherwise the report file already holds them.
class OutputActions::WindowAnnotations : public AnnotatedReportWriter {
 public:
  explicit WindowAnnotations(ViewerCommandTarget& target) : target_(target) {}
  bool AnnotationsChanged() const override { return target_.AnnotationsChanged(); }
  std::string WriteAnnotatedCopy(const std::string& currentReportFile) override {
    return FileWithShownMarks(target_, currentReportFile);
  }

 private:
  ViewerCommandTarget& target_;
};

OutputActions::OutputActions(const WindowServices& services, WindowBars& bars, PageView& view,
                             ViewerCommandTarget& target)
    : services_(services),
      bars_(bars),
      target_(target),
      engine_(services.engine),
      session_(nullptr),
      loader_(nullptr),
      ctx_(services.ctx),
      boxes_(services.boxes),
      ui_(std::make_unique<WindowUi>(bars, view, services.busy)),
      windowAnnotations_(std::make_unique<WindowAnnotations>(target)) {
  // With another kind of engine session_ and loader_ stay null. Context() then gives null and the
  // commands built on it do nothing or return NothingLoaded.
  if (auto* document = dynamic_cast<DocumentEngine*>(&engine_)) {
    session_ = PartOf(document->Session());
    loader_ = PartOf(document->Loader());
    // The loader shows the PDF button at every load when the converter is there.
    loader_->PdfConverterFound = PdfConverterFound();
  }
  if (bars_.reportlabel) bars_.reportlabel->installEventFilter(this);
  for (int p = 1; p <= kToolbar5Buttons; ++p) {
    const ToolbarSlot& button = bars_.Toolbar5Button(p);
    if (button.Key == kColourComposerKey && button.Action)
      connect(button.Action, &QAction::triggered, this, [this] { ColourComposer(); });
  }
}

// Defined here, below WindowUi and WindowAnnotations, because a unique_ptr can delete an object
// only where its type is complete.
OutputActions::~OutputActions() = default;

bool OutputActions::PdfConverterFound() const { return !PdfConverterPath(ctx_.folders).empty(); }

std::unique_ptr<OutputContext> OutputActions::Context() {
  if (!loader_ || ctx_.CurrentReportFile == kNoReportFile || !engine_.HasReport()) return nullptr;
  // Made anew for each command, so it takes up the current folder and writer. Annotations, when
  // set, goes before the window's own writer; the cast gives both branches the same type.
  auto ctx = std::unique_ptr<OutputContext>(new OutputContext{
      *session_, *loader_, ctx_.folders, *ui_,
      Annotations ? *Annotations : static_cast<AnnotatedReportWriter&>(*windowAnnotations_), ctx_.LastFolder});
  return ctx;
}

bool OutputActions::eventFilter(QObject* watched, QEvent* event) {
  if (watched == bars_.reportlabel && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    ShowHistory();
    // True consumes the release, so the label does not see it; every other event goes on to the
    // base class.
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void OutputActions::PrintDialog(PrintOptions& options) {
  // Cleared before the early return, so a confirmation left from an earlier dialog cannot pass for
  // a new one when there is no report.
  options.PrintConfirmed = 0;
  auto ctx = Context();
  if (!ctx) return;
  ModalDialogGuard guard(ctx_.flags);
  PrintDialogInputs inputs{*ctx, CurrentPrinter, Printers};
  ShowPrintDialog(&services_.window, inputs, options);
}

void OutputActions::QuickPrint(const PrintOptions& print) {
  if (ctx_.CurrentReportFile == kNoReportFile || !engine_.HasReport()) return;
  const QString kept = bars_.StatusPanel1->text();
  const std::string base = engine_.PictureFolder();
  const std::string report = loader_ ? loader_->ReportAddress : ctx_.CurrentReportFile;
  // Works on a copy, so the caller's options stay as they were. The copy is set to the whole
  // document with no section and no target file; settings not reset here, such as the number of
  // copies, are kept.
  PrintOptions options = print;
  options.PrinterName.clear();
  options.PageRange = WholeDocumentRange(target_.PageCount());
  options.Collate = options.EvenPages = options.OddPages = 1;
  options.PrintSection.clear();
  options.PrintToFile.clear();
  // A report asking more copies than a print makes is told so here: the
  // print program would refuse it where nobody sees.
  if (options.Copies > kMaxPrintCopies) {
    boxes_.Show(ctx_.language(kCopiesRefused) + "\n" + RedactAddress(report) + ": COPIES=" + std::to_string(options.Copies),
                ctx_.language(kReportTitle), BoxIcon::Exclamation, BoxButtons::Ok);
    return;
  }
  // Nothing to print on: said here, where the user looks, with the way out
  // the print dialog offers too.
  const std::vector<std::string> printers = Printers ? Printers->PrinterNames() : QtPrinterCatalog().PrinterNames();
  if (printers.empty()) {
    auto ctx = Context();
    if (!ctx) return;
    if (boxes_.Show(ctx_.language(kNothingPrintedOfferPdf), ctx_.language(outtext::kNoPrinterTitle),
                    BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes)
      return;
    {
      ModalDialogGuard guard(ctx_.flags);
      options.PrintToFile = AskPrintPdfFile(&services_.window, *ctx);
    }
    // An empty name means the file dialog was left without a choice, and the print is dropped. A
    // name given here is what later sends the print to PrintIntoPdf instead of the print program.
    if (options.PrintToFile.empty()) return;
  }
  // The marks as they stand now, not as loaded; the writer says why it could not.
  const std::string file = FileWithShownMarks(target_, ctx_.CurrentReportFile);
  if (file.empty()) return;
  std::string bad;
  // The fields are joined by a separator, so a value that contains it would shift those behind it.
  // No string is built then, and `bad` is shown to the user below the message.
  const std::optional<std::string> arguments = ExpertModeArguments(file, options, base, &bad);
  if (!arguments) {
    boxes_.Show(ctx_.language(kPrintFieldHasSeparator) + "\n" + bad, ctx_.language(kReportTitle),
                BoxIcon::Exclamation, BoxButtons::Ok);
    return;
  }
  if (!options.PrintToFile.empty()) return PrintIntoPdf(*arguments, file, options.PrintToFile);
  StartPrintProgram(*arguments, file, ctx_.folders.ProgramFolder, boxes_, ctx_.language, report);
  // Puts back the status text read at the start, once the print program has been called.
  bars_.StatusPanel1->setText(kept);
}

void OutputActions::PrintIntoPdf(const std::string& arguments, const std::string& reportFile,
                                 const std::string& pdf) {
  // Where the print stands is shown as an export's is: the status bar says
  // what is written and how many pages so far, the progress bar how far.
  const std::string printing = ctx_.language(outtext::kPrintingInto) + " " + pdf;
  // 0 when the number cannot be told beforehand, for instance when a section is printed.
  const int64_t expected = PagesPrinted(arguments, target_.PageCount());
  bars_.Start({}, expected);
  ui_->SetStatusText(printing);
  ui_->SetBusy(true);
  int64_t told = 0;
  // The kex:: is needed: inside this member the plain name would find the member itself. The call
  // gives an empty text on success and otherwise the reason.
  const std::string why = kex::PrintIntoPdf(
      arguments, reportFile, pdf, ctx_.folders.ProgramFolder, ctx_.folders.WorkFolder, ctx_.language,
      [&](int64_t pages) {
        // The status line and progress bar change just when the count does, but events are handled
        // on every call, so the window stays alive during a slow page.
        if (pages != told) {
          told = pages;
          ui_->SetStatusText(printing + ": " +
                             PagesText(ctx_.language, pages, outtext::kPagePrinted, outtext::kPagesPrinted));
          bars_.Advance(pages);
        }
        ui_->ProcessPendingEvents();
      },
      loader_ ? loader_->ReportAddress : reportFile);
  // Both are ended before the result is looked at, so a failed print leaves the pointer and
  // progress bar as a finished one does.
  ui_->SetBusy(false);
  bars_.Finish();
  if (why.empty()) {
    ui_->SetStatusText(WrittenText(ctx_.language, pdf));
    return;
  }
  ui_->SetStatusText(NotWrittenText(ctx_.language, pdf));
  boxes_.Show(ctx_.language(outtext::kPdfFailed) + " " + why, ctx_.language(kReportTitle), BoxIcon::Critical,
              BoxButtons::Ok);
}

void OutputActions::SaveTemplate() {
  const std::string templateFile = engine_.WindowSettings().TemplateFile;
  if (templateFile.empty()) {
    boxes_.Show(ctx_.language(kNoTemplate), ctx_.language(kMessageTitle), BoxIcon::Critical, BoxButtons::Ok);
    return;
  }
  std::string path = templateFile;
  std::string error;
  // A template that is not a local file is never written to: the || stops there, `error` stays
  // empty and the box shows the general text alone. If the save itself fails, its reason is added
  // on a second line.
  if (ClassifyAddress(path) != kLocalAddress ||
      !SaveTemplateInPlace(path, [this](const std::string& name) { return engine_.ColumnValue(name); }, &error)) {
    boxes_.Show(ctx_.language(kTemplateNotSaved) + (error.empty() ? "" : "\n" + error),
                ctx_.language(kMessageTitle), BoxIcon::Critical, BoxButtons::Ok);
  }
}

OutputStatus OutputActions::Export(ExportKind preferred) {
  auto ctx = Context();
  if (!ctx) return OutputStatus::NothingLoaded;
  ModalDialogGuard guard(ctx_.flags);
  // state_ belongs to this object and not to the call, so what one export leaves in it is there
  // for the next one and for mailing.
  return ExportReport(&services_.window, *ctx, state_, ctx_.files.settings.CsvDelimiter, preferred);
}

OutputStatus OutputActions::ExportPdf() {
  auto ctx = Context();
  if (!ctx) return OutputStatus::NothingLoaded;
  ModalDialogGuard guard(ctx_.flags);
  return ExportToPdf(&services_.window, *ctx, state_);
}

OutputStatus OutputActions::ExportSpreadsheet() {
  auto ctx = Context();
  if (!ctx) return OutputStatus::NothingLoaded;
  ModalDialogGuard guard(ctx_.flags);
  return ExportToSpreadsheet(&services_.window, *ctx, state_);
}

OutputStatus OutputActions::SaveAs() {
  auto ctx = Context();
  if (!ctx) return OutputStatus::NothingLoaded;
  // Asked before the dialog, so the user does not pick a name for a save that is not allowed.
  if (!MaySave(*ctx)) return OutputStatus::NotAllowed;
  const SourceFiles sources = ctx->Sources();
  // The kind is the filter's: a name keeps the extension it was given.
  SaveDialogRequest request = LanguageRequest(ctx_, kSaveAsTitle, kSaveAsFilter);
  request.ExtensionOnlyWhenNone = true;
  const std::optional<SaveChoice> choice =
      AskSavePath(&services_.window, ctx_, request, loader_->ReportAddress, &sources);
  if (!choice) return OutputStatus::Declined;
  const int index = choice->FilterIndex;
  // The index follows the order of the entries in the language's filter text: 2 is the plain copy,
  // 3 the picture, and any other value gives a pack. Each translation of that text has to keep
  // this order.
  const SaveKind kind = index == 2 ? SaveKind::PlainCopy : index == 3 ? SaveKind::Picture : SaveKind::Pack;
  return SaveReportAs(*ctx, choice->Path, kind);
}

void OutputActions::SaveTemplateCopy() {
  auto ctx = Context();
  if (!ctx) return;
  const std::optional<SaveChoice> choice =
      AskSavePath(&services_.window, ctx_, LanguageRequest(ctx_, kTextSaveTemplateTitle, kTextSaveTemplateFilter),
                  loader_->ReportAddress);
  if (!choice) return;
  InterpreterContext& interp = session_->Interp;
  // The copy may replace its own template, as saving the template does, but
  // nothing else the report is made from.
  if (SaveTemplateAs(loader_->CurrentTemplateFile, choice->Path, interp.Variables, interp.ErrorBoxes(), *ui_,
                     loader_->ReportSources(false)) == TemplateSaveOutcome::Saved)
    ui_->SetStatusText(WrittenText(ctx_.language, choice->Path));
}

OutputStatus OutputActions::SendByMail(const std::string& recipients) {
  // Events handled while a mail is being made could start a second one over the same state_, so
  // that one is declined.
  if (state_.MailInProgress) return OutputStatus::Declined;
  auto ctx = Context();
  if (!ctx) return OutputStatus::NothingLoaded;
  MailOptions options;
  // The loader's choice, which ChooseMailAsPdf sets to "Y" or "N", decides this; the texts come
  // from the settings.
  options.MailAsPdf = loader_->MailAsPdf;
  options.MessageText = ctx_.files.settings.MailMessageText;
  options.MessageTextPdf = ctx_.files.settings.MailMessageTextPdf;
  options.Subject = target_.WindowCaption();
  options.MailProgram = MailProgram;
  return SendReportByMail(*ctx, state_, recipients, options);
}

OutputStatus OutputActions::SendToReportRecipients() {
  // Tested here as well as in SendByMail, because the recipients are read from the loader before
  // that call.
  if (!loader_) return OutputStatus::NothingLoaded;
  return SendByMail(loader_->Report.MailTo);
}

void OutputActions::ChooseMailAsPdf(bool pdf) {
  // Kept on the loader, where SendByMail reads it; without a loader the choice is dropped.
  if (loader_) loader_->MailAsPdf = pdf ? "Y" : "N";
}

bool OutputActions::ShowHistory() {
  // Also reached by a left click on the report label, through eventFilter.
  ModalDialogGuard guard(ctx_.flags);
  return ShowHistoryDialog(&services_.window, ctx_.language, boxes_, ctx_.folders.DataFolder, bars_.comboaddress);
}

void OutputActions::OpenAddress() {
  std::optional<std::string> address;
  {
    // The guard ends with this block, so the address is opened after the modal state is over and
    // not inside it.
    ModalDialogGuard guard(ctx_.flags);
    address = ShowOpenAddressDialog(&services_.window, ctx_.language);
  }
  if (!address) return;
  // Opened as if typed into the address bar.
  bars_.comboaddress->setEditText(PathToQt(*address));
  // The handler may be unset; then the address just stands in the bar.
  if (bars_.OnAddressEntered) bars_.OnAddressEntered();
}

void OutputActions::ColourComposer() {
  ModalDialogGuard guard(ctx_.flags);
  ShowColourComposer(&services_.window, ctx_.language);
}

}  // namespace kex
