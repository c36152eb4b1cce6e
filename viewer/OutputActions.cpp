#include "viewer/OutputActions.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QMouseEvent>
#include <algorithm>
#include <optional>

#include "common/TextFile.h"
#include "convert/TemplateSave.h"
#include "output/SaveReport.h"
#include "output/SendByMail.h"
#include "output/dialogs/DialogSupport.h"
#include "output/dialogs/ExportDialogs.h"
#include "output/dialogs/ShowColors.h"
#include "output/dialogs/history.h"
#include "output/dialogs/openurlfrm.h"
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

constexpr int kMessageTitle = 0;
constexpr int kReportTitle = 140;
constexpr int kNoTemplate = 340;
constexpr int kTemplateNotSaved = 346;
constexpr int kPrintFieldHasSeparator = 485;
constexpr int kSaveAsTitle = 164;
constexpr int kSaveAsFilter = 287;
constexpr const char* kSaveAsSuffix = "kex";
// The annotation toolbar's button that opens the colour composer.
constexpr const char* kColourComposerKey = "colors";
// The progress bar moves in thousandths.
constexpr int kProgressSteps = 1000;

// A name still holding a wildcard is the proposal left standing, not a choice.
bool IsWildcardName(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  return name.find_first_of("*?") != std::string::npos;
}

// The path chosen in a save dialog as the file system spells it, and the
// filter it was chosen under (from 1); nothing when cancelled.
struct SaveChoice {
  std::string Path;
  int FilterIndex = 1;
};

// The save dialog with the language's title and filter, opening in the
// folder last used; the modal guard held while it is open.
std::optional<SaveChoice> AskSavePath(QWidget* parent, ViewerContext& ctx, int title, int filter,
                                      const std::string& fileName, const std::string& suffix) {
  SaveDialogRequest request;
  request.Title = ctx.language(title);
  request.Filter = ctx.language(filter);
  request.FileName = fileName;
  request.DefaultSuffix = suffix;
  request.Folder = ctx.LastFolder;
  ModalDialogGuard guard(ctx.flags);
  std::unique_ptr<QFileDialog> dialog = MakeSaveDialog(parent, request);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  SaveChoice choice;
  choice.Path = PathFromQt(dialog->selectedFiles().first());
  const int index = dialog->nameFilters().indexOf(dialog->selectedNameFilter());
  choice.FilterIndex = index < 0 ? 1 : index + 1;
  if (choice.Path.empty() || IsWildcardName(choice.Path)) return std::nullopt;
  return choice;
}

// The engine's session and loader, whether it hands them out by reference
// or by pointer.
template <class T>
T* PartOf(T& part) {
  return &part;
}
template <class T>
T* PartOf(T* part) {
  return part;
}

}  // namespace

// The window's status bar, progress bar, busy pointer and page picture as
// the output paths use them.
class OutputActions::WindowUi : public OutputUi, public ProgressSink {
 public:
  WindowUi(WindowBars& bars, PageView& view, BusyPointer& busy) : bars_(bars), view_(view), busy_(busy) {}

  ProgressSink* Progress() override { return this; }
  std::string StatusText() override { return ToCp1252(bars_.StatusPanel1->text()); }
  void SetStatusText(const std::string& text) override { bars_.SetStatus(text); }
  void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
  void SetBusy(bool busy) override { busy_.SetBusy(busy); }

  bool SavePagePicture(const std::string& path, std::string& error) override {
    const QImage& image = view_.p1->Image();
    if (image.isNull()) {
      error = "no page is shown";
      return false;
    }
    // A page's picture is held whole anyway; the file is replaced as every
    // file the user keeps is.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "BMP")) {
      error = path + ": the picture cannot be made";
      return false;
    }
    return ReplaceFileContents(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), &error);
  }

  void Start(const std::string& caption, int64_t maximum) override {
    maximum_ = maximum > 0 ? maximum : 1;
    QProgressBar* bar = bars_.Progressbar1;
    bar->setRange(0, kProgressSteps);
    bar->setValue(0);
    bar->setFormat(caption.empty() ? QString("%p%") : FromCp1252(caption));
    bar->show();
  }
  void Advance(int64_t value) override {
    bars_.Progressbar1->setValue(
        static_cast<int>(std::clamp<int64_t>(value, 0, maximum_) * kProgressSteps / maximum_));
  }
  void Finish() override { bars_.Progressbar1->hide(); }

 private:
  WindowBars& bars_;
  PageView& view_;
  BusyPointer& busy_;
  int64_t maximum_ = 1;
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

OutputActions::~OutputActions() = default;

bool OutputActions::PdfConverterFound() const { return !PdfConverterPath(ctx_.folders).empty(); }

std::unique_ptr<OutputContext> OutputActions::Context() {
  if (!loader_ || ctx_.CurrentReportFile == kNoReportFile || !engine_.HasReport()) return nullptr;
  auto ctx = std::unique_ptr<OutputContext>(new OutputContext{
      *session_, *loader_, ctx_.folders, *ui_,
      Annotations ? *Annotations : static_cast<AnnotatedReportWriter&>(*windowAnnotations_), ctx_.LastFolder});
  return ctx;
}

bool OutputActions::eventFilter(QObject* watched, QEvent* event) {
  if (watched == bars_.reportlabel && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    ShowHistory();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

void OutputActions::PrintDialog(PrintOptions& options) {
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
  PrintOptions options = print;
  options.PrinterName.clear();
  options.PageRange = WholeDocumentRange(target_.PageCount());
  options.Collate = options.EvenPages = options.OddPages = 1;
  options.PrintSection.clear();
  // The marks as they stand now, not as loaded; the writer says why it could not.
  const std::string file = FileWithShownMarks(target_, ctx_.CurrentReportFile);
  if (!file.empty()) {
    std::string bad;
    if (auto arguments = ExpertModeArguments(file, options, base, &bad))
      StartPrintProgram(*arguments, file, ctx_.folders.ProgramFolder, boxes_, ctx_.language);
    else
      boxes_.Show(ctx_.language(kPrintFieldHasSeparator) + "\n" + bad, ctx_.language(kReportTitle),
                  BoxIcon::Exclamation, BoxButtons::Ok);
  }
  bars_.StatusPanel1->setText(kept);
}

void OutputActions::SaveTemplate() {
  const std::string templateFile = engine_.WindowSettings().TemplateFile;
  if (templateFile.empty()) {
    boxes_.Show(ctx_.language(kNoTemplate), ctx_.language(kMessageTitle), BoxIcon::Critical, BoxButtons::Ok);
    return;
  }
  std::string path = templateFile;
  std::string error;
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
  if (!MaySave(*ctx)) return OutputStatus::NotAllowed;
  const std::optional<SaveChoice> choice = AskSavePath(&services_.window, ctx_, kSaveAsTitle, kSaveAsFilter,
                                                       ProposedSaveName(loader_->ReportAddress, kSaveAsSuffix),
                                                       kSaveAsSuffix);
  if (!choice) return OutputStatus::Declined;
  const int index = choice->FilterIndex;
  const SaveKind kind = index == 2 ? SaveKind::PlainCopy : index == 3 ? SaveKind::Picture : SaveKind::Pack;
  return SaveReportAs(*ctx, choice->Path, kind);
}

void OutputActions::SaveTemplateCopy() {
  auto ctx = Context();
  if (!ctx) return;
  const std::optional<SaveChoice> choice = AskSavePath(
      &services_.window, ctx_, kTextSaveTemplateTitle, kTextSaveTemplateFilter,
      ProposedSaveName(loader_->CurrentTemplateFile, kTemplateSaveExtension), kTemplateSaveExtension);
  if (!choice) return;
  InterpreterContext& interp = session_->Interp;
  SaveTemplateAs(loader_->CurrentTemplateFile, choice->Path, interp.Variables, interp.ErrorBoxes(),
                 *ui_);
}

OutputStatus OutputActions::SendByMail(const std::string& recipients) {
  if (state_.MailInProgress) return OutputStatus::Declined;
  auto ctx = Context();
  if (!ctx) return OutputStatus::NothingLoaded;
  MailOptions options;
  options.MailAsPdf = loader_->MailAsPdf;
  options.MessageText = ctx_.files.settings.MailMessageText;
  options.MessageTextPdf = ctx_.files.settings.MailMessageTextPdf;
  options.Subject = target_.WindowCaption();
  options.MailProgram = MailProgram;
  return SendReportByMail(*ctx, state_, recipients, options);
}

OutputStatus OutputActions::SendToReportRecipients() {
  if (!loader_) return OutputStatus::NothingLoaded;
  return SendByMail(loader_->Report.MailTo);
}

void OutputActions::ChooseMailAsPdf(bool pdf) {
  if (loader_) loader_->MailAsPdf = pdf ? "Y" : "N";
}

bool OutputActions::ShowHistory() {
  ModalDialogGuard guard(ctx_.flags);
  return ShowHistoryDialog(&services_.window, ctx_.language, boxes_, ctx_.folders.DataFolder, bars_.comboaddress);
}

void OutputActions::OpenAddress() {
  std::optional<std::string> address;
  {
    ModalDialogGuard guard(ctx_.flags);
    address = ShowOpenAddressDialog(&services_.window, ctx_.language);
  }
  if (!address) return;
  // Opened as if typed into the address bar.
  bars_.comboaddress->setEditText(PathToQt(*address));
  if (bars_.OnAddressEntered) bars_.OnAddressEntered();
}

void OutputActions::ColourComposer() {
  ModalDialogGuard guard(ctx_.flags);
  ShowColourComposer(&services_.window, ctx_.language);
}

}  // namespace kex
