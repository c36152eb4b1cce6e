#include "viewer/OutputActions.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QMouseEvent>
#include <QSaveFile>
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
#include "viewer/DocumentEngine.h"
#include "viewer/PagePicture.h"
#include "viewer/ToolbarLayout.h"
#include "viewer/ViewerContext.h"
#include "viewer/rpg_01.h"

namespace kex {

namespace {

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

std::optional<SaveChoice> RunSaveChoice(QWidget* parent, const SaveDialogRequest& request) {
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
  WindowUi(rpg_01& window, BusyPointer& busy) : w_(window), busy_(busy) {}

  ProgressSink* Progress() override { return this; }
  std::string StatusText() override { return ToCp1252(w_.StatusPanel1->text()); }
  void SetStatusText(const std::string& text) override {
    w_.StatusPanel1->setText(FromCp1252(text));
    w_.StatusPanel1->repaint();
  }
  void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
  void SetBusy(bool busy) override { busy_.SetBusy(busy); }

  bool SavePagePicture(const std::string& path, std::string& error) override {
    const QImage& image = w_.p1->Image();
    if (image.isNull()) {
      error = "no page is shown";
      return false;
    }
    // Replaces the file only once the whole picture is written.
    QSaveFile file(PathToQt(path));
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "BMP") || !file.commit()) {
      error = path + ": " + ToCp1252(file.errorString());
      return false;
    }
    return true;
  }

  void Start(const std::string& caption, int64_t maximum) override {
    maximum_ = maximum > 0 ? maximum : 1;
    w_.Progressbar1->setRange(0, kProgressSteps);
    w_.Progressbar1->setValue(0);
    w_.Progressbar1->setFormat(caption.empty() ? QString("%p%") : FromCp1252(caption));
    w_.Progressbar1->show();
  }
  void Advance(int64_t value) override {
    w_.Progressbar1->setValue(
        static_cast<int>(std::clamp<int64_t>(value, 0, maximum_) * kProgressSteps / maximum_));
  }
  void Finish() override { w_.Progressbar1->hide(); }

 private:
  rpg_01& w_;
  BusyPointer& busy_;
  int64_t maximum_ = 1;
};

// The marks through the window's own routine: the copy is written only
// when marks changed; otherwise the report file already holds them.
class OutputActions::WindowAnnotations : public AnnotatedReportWriter {
 public:
  explicit WindowAnnotations(rpg_01& window) : w_(window) {}
  bool AnnotationsChanged() const override { return w_.AnnotationsChanged(); }
  std::string WriteAnnotatedCopy(const std::string& currentReportFile) override {
    if (!w_.AnnotationsChanged()) return currentReportFile;
    return w_.WriteAnnotatedReport(currentReportFile, "", false) ? AnnotatedCopyName(currentReportFile)
                                                                  : std::string();
  }

 private:
  rpg_01& w_;
};

OutputActions::OutputActions(rpg_01& window, ReportEngine& engine, ViewerContext& context,
                             MessageBoxes& boxes, BusyPointer& busy)
    : window_(window),
      engine_(engine),
      session_(nullptr),
      loader_(nullptr),
      ctx_(context),
      boxes_(boxes),
      ui_(std::make_unique<WindowUi>(window, busy)),
      windowAnnotations_(std::make_unique<WindowAnnotations>(window)) {
  if (auto* document = dynamic_cast<DocumentEngine*>(&engine)) {
    session_ = PartOf(document->Session());
    loader_ = PartOf(document->Loader());
    // The loader shows the PDF button at every load when the converter is there.
    loader_->PdfConverterFound = PdfConverterFound();
  }
  if (window_.reportlabel) window_.reportlabel->installEventFilter(this);
  for (int p = 1; p <= kToolbar5Buttons; ++p) {
    const ToolbarSlot& button = window_.Toolbar5Button(p);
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
  if (watched == window_.reportlabel && event->type() == QEvent::MouseButtonRelease &&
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
  ShowPrintDialog(&window_, inputs, options);
}

OutputStatus OutputActions::Export() {
  auto ctx = Context();
  if (!ctx) return OutputStatus::NothingLoaded;
  ModalDialogGuard guard(ctx_.flags);
  return ExportReport(&window_, *ctx, state_, ctx_.files.settings.CsvDelimiter);
}

OutputStatus OutputActions::ExportPdf() {
  auto ctx = Context();
  if (!ctx) return OutputStatus::NothingLoaded;
  ModalDialogGuard guard(ctx_.flags);
  return ExportToPdf(&window_, *ctx, state_);
}

OutputStatus OutputActions::ExportSpreadsheet() {
  auto ctx = Context();
  if (!ctx) return OutputStatus::NothingLoaded;
  ModalDialogGuard guard(ctx_.flags);
  return ExportToSpreadsheet(&window_, *ctx, state_);
}

OutputStatus OutputActions::SaveAs() {
  auto ctx = Context();
  if (!ctx) return OutputStatus::NothingLoaded;
  if (!MaySave(*ctx)) return OutputStatus::NotAllowed;
  SaveDialogRequest request;
  request.Title = ctx_.language(kSaveAsTitle);
  request.Filter = ctx_.language(kSaveAsFilter);
  request.FileName = kSaveDialogDefaultName;
  request.DefaultSuffix = kSaveAsSuffix;
  request.Folder = ctx_.LastFolder;
  std::optional<SaveChoice> choice;
  {
    ModalDialogGuard guard(ctx_.flags);
    choice = RunSaveChoice(&window_, request);
  }
  if (!choice) return OutputStatus::Declined;
  const int index = choice->FilterIndex;
  const SaveKind kind = index == 2 ? SaveKind::PlainCopy : index == 3 ? SaveKind::Picture : SaveKind::Pack;
  return SaveReportAs(*ctx, choice->Path, kind);
}

void OutputActions::SaveTemplateCopy() {
  auto ctx = Context();
  if (!ctx) return;
  SaveDialogRequest request;
  request.Title = ctx_.language(kTextSaveTemplateTitle);
  request.Filter = ctx_.language(kTextSaveTemplateFilter);
  request.FileName = kTemplateSaveProposal;
  request.DefaultSuffix = kTemplateSaveExtension;
  request.Folder = ctx_.LastFolder;
  std::optional<SaveChoice> choice;
  {
    ModalDialogGuard guard(ctx_.flags);
    choice = RunSaveChoice(&window_, request);
  }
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
  options.Subject = window_.WindowCaption();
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
  return ShowHistoryDialog(&window_, ctx_.language, boxes_, ctx_.folders.DataFolder, window_.comboaddress);
}

void OutputActions::OpenAddress() {
  std::optional<std::string> address;
  {
    ModalDialogGuard guard(ctx_.flags);
    address = ShowOpenAddressDialog(&window_, ctx_.language);
  }
  if (!address) return;
  window_.comboaddress->setEditText(FromCp1252(*address));
  window_.comboaddress_KeyPress();
}

void OutputActions::ColourComposer() {
  ModalDialogGuard guard(ctx_.flags);
  ShowColourComposer(&window_, ctx_.language);
}

}  // namespace kex
