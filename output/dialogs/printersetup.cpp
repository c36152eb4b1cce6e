/*
 * Lets the user choose a printer and what to print, and writes the choice into the caller's
 * PrintOptions. ShowPrintDialog sets the order: the constructor builds and connects the widgets,
 * Form_Load puts in the captions, Form_Activate fills in the values, then the dialog runs. Some
 * tick boxes write to the options at the click; the rest is checked and stored by imprimir_Click,
 * which then takes one of three ways: a PDF file, an installed printer or a queued remote job.
 * PrintConfirmed, not the dialog's result code, tells the caller whether there is something to
 * print.
 */
#include "output/dialogs/printersetup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <cmath>

#include "common/Fields.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "output/PrintQueueSender.h"
#include "output/RemotePrint.h"
#include "output/dialogs/DialogSupport.h"
#include "output/dialogs/ExportDialogs.h"
#include "output/dialogs/PrinterCatalog.h"
#include "platform/FileLookup.h"
#include "platform/Processes.h"
#include "platform/qt/Encoding.h"

namespace kex {

namespace {

// Where the six sheets of the collation picture stand, in twips inside
// their frame: two stacks of pages 1 to 3 when collated, three pairs of
// equal pages when not.
struct SheetPlace {
  int left, top;
};
// Entry i is the place of page[i], whose digit is character i of "123123". Within a stack each
// sheet stands 120 further right and 180 higher than the one before; the second stack stands 1000
// to the right of the first.
constexpr std::array<SheetPlace, 6> kCollated{{{360, 1860}, {480, 1680}, {600, 1500},
                                               {1360, 1860}, {1480, 1680}, {1600, 1500}}};
// Here entries i and i + 3 form a pair, since they carry the same digit: both sheets "1" stand at
// 360 and 480 from the left.
constexpr std::array<SheetPlace, 6> kNotCollated{{{360, 1860}, {960, 1860}, {1560, 1860},
                                                  {480, 1680}, {1080, 1680}, {1680, 1680}}};
constexpr int kSheetWidth = 375, kSheetHeight = 495;

// The file type is tested as well because a directory can also pass the X_OK check. stat follows
// symbolic links, so a link to a program counts.
bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

CollatePage::CollatePage(const QString& digit, QWidget* parent) : QWidget(parent), digit_(digit) {
  setFixedSize(Px(kSheetWidth), Px(kSheetHeight));
}

void CollatePage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Colours come from the palette, so the sheets follow the desktop's light or dark theme.
  p.fillRect(rect(), palette().color(QPalette::Base));
  p.setPen(palette().color(QPalette::Text));
  // A one-pixel outline falls one pixel beyond the rectangle at the right and bottom; without the
  // adjustment those two sides would be clipped.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  QFont font("arial");
  font.setPointSizeF(6);
  p.setFont(font);
  // drawText takes the baseline, so the ascent is added to put the digit's top at 250. A neighbour
  // 120 to the left covers a sheet of 375 up to 255, so the digit begins about where the visible
  // strip does.
  p.drawText(QPoint(Px(250), Px(250) + QFontMetrics(font).ascent()), digit_);
}

// Keeps references to the inputs and options, so both must outlive the dialog. The widgets are
// children of the dialog or of its frames, and Qt deletes them with it.
printersetup::printersetup(PrintDialogInputs& inputs, PrintOptions& options, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      in_(inputs),
      options_(options),
      printers_(inputs.Printers) {
  // Without a catalog from the caller the dialog makes its own. ownCatalog_ holds it, so printers_
  // stays valid as long as the dialog does; a catalog that was passed in is never deleted here.
  if (!printers_) {
    ownCatalog_ = std::make_unique<QtPrinterCatalog>();
    printers_ = ownCatalog_.get();
  }
  setObjectName("printersetup");
  setModal(true);
  setFixedSize(Px(6630), Px(4995));
  setWindowTitle("Printer setup");
  setFont(DialogFont());

  Frame1 = Place(new QGroupBox("Select printer", this), "Frame1", 60, 60, 6495, 1035);
  Label1 = Place(new QLabel("Printer", Frame1), "Label1", 120, 300, 795, 195);
  Combo1 = Place(new QComboBox(Frame1), "Combo1", 1020, 240, 4035, 315);
  // The field must be editable: Form_Activate shows the current printer with setEditText even when
  // it is not in the list. NoInsert keeps typed names from being added as entries.
  Combo1->setEditable(true);
  Combo1->setInsertPolicy(QComboBox::NoInsert);
  Config = Place(new QPushButton("Properties...", Frame1), "Config", 5160, 240, 1215, 315);
  calibrate = Place(new QPushButton("Calibrate...", this), "calibrate", 5220, 660, 1215, 315);
  Label4 = Place(new QLabel(Frame1), "Label4", 120, 660, 4860, 315);
  Label4->setWordWrap(true);
  Label4->hide();

  Frame3 = Place(new QGroupBox(this), "Frame3", 60, 1140, 3855, 3375);
  Check1 = Place(new QCheckBox("Print entire document", Frame3), "Check1", 120, 240, 2595, 255);
  Option1 = Place(new QRadioButton("Select pages", Frame3), "Option1", 420, 540, 2175, 195);
  Label3 = Place(new QLabel("Pages", Frame3), "Label3", 720, 840, 975, 495);
  Label3->setEnabled(false);
  pagefrom = Place(new QLineEdit(Frame3), "pagefrom", 1680, 840, 1635, 285);
  pagefrom->setFont(QFont());
  Labela = Place(new QLabel("e.g. 1,2,3,5-9,15", Frame3), "Labela", 1680, 1140, 2055, 255);
  pares = Place(new QCheckBox("Even pages", Frame3), "pares", 1680, 1440, 1815, 255);
  pares->setChecked(true);
  pares->setEnabled(false);
  impares = Place(new QCheckBox("Odd pages", Frame3), "impares", 1680, 1740, 1815, 255);
  impares->setChecked(true);
  impares->setEnabled(false);
  Option2 = Place(new QRadioButton("Select section", Frame3), "Option2", 480, 2100, 2175, 195);
  Combosection = Place(new QComboBox(Frame3), "Combosection", 720, 2400, 3015, 315);
  Check2 = Place(new QCheckBox("Print marks", Frame3), "Check2", 120, 2760, 3615, 255);
  Check2->setChecked(true);
  Check4 = Place(new QCheckBox("Adaptar al papel actual", Frame3), "Check4", 120, 3060, 3615, 255);
  Check4->setChecked(true);
  Check4->hide();

  Frame2 = Place(new QGroupBox(this), "Frame2", 3960, 1140, 2595, 675);
  Label2 = Place(new QLabel("Copies", Frame2), "Label2", 120, 240, 855, 255);
  Text1 = Place(new QLineEdit("1", Frame2), "Text1", 1020, 240, 495, 285);

  Frame4 = Place(new QGroupBox(this), "Frame4", 3960, 1860, 2595, 2655);
  Label5 = Place(new QLabel("Zoom", Frame4), "Label5", 120, 330, 855, 195);
  Text2 = Place(new QLineEdit("100", Frame4), "Text2", 1020, 300, 615, 285);
  Label6 = Place(new QLabel("%", Frame4), "Label6", 1740, 300, 255, 255);
  Label6->setFont(QFont());
  Check3 = Place(new QCheckBox("Collate copies", Frame4), "Check3", 120, 1080, 2355, 255);
  const char* digits = "123123";
  // The sheets get no position here; LayOutCollatePages places them once they all exist. Raising
  // them from last to first afterwards leaves page[0] on top.
  for (size_t i = 0; i < page.size(); ++i) {
    page[i] = new CollatePage(QString(QChar(digits[i])), Frame4);
    page[i]->setObjectName(QString("page%1").arg(i + 1));
  }
  // Page 1 of each stack or pair lies on top.
  for (size_t i = page.size(); i-- > 0;) page[i]->raise();
  LayOutCollatePages();

  imprimir = Place(new QPushButton("Print", this), "imprimir", 3960, 4560, 1275, 315);
  // Enter presses Print unless another button has the focus.
  imprimir->setDefault(true);
  salir = Place(new QPushButton("Cancel", this), "salir", 5280, 4560, 1275, 315);

  // Connected after the starting ticks are set, so those ticks write nothing into the options.
  // Form_Activate therefore sets PrintMarks itself, and FitPage keeps the caller's value while
  // Check4 is hidden.
  connect(Check1, &QCheckBox::toggled, this, [this] { Check1_Click(); });
  // toggled also fires for the radio button being switched off; the test on `on` lets only the
  // newly chosen one set the fields.
  connect(Option1, &QRadioButton::toggled, this, [this](bool on) { if (on) Option1_Click(); });
  connect(Option2, &QRadioButton::toggled, this, [this](bool on) { if (on) Option2_Click(); });
  connect(Check2, &QCheckBox::toggled, this, [this] { Check2_Click(); });
  connect(Check3, &QCheckBox::toggled, this, [this] { Check3_Click(); });
  connect(Check4, &QCheckBox::toggled, this, [this] { Check4_Click(); });
  connect(Config, &QPushButton::clicked, this, [this] { Config_Click(); });
  connect(calibrate, &QPushButton::clicked, this, [this] { calibrate_Click(); });
  connect(imprimir, &QPushButton::clicked, this, [this] { imprimir_Click(); });
  connect(salir, &QPushButton::clicked, this, [this] { salir_Click(); });
  pagefrom->installEventFilter(this);
  Text1->installEventFilter(this);
}

// Defined here because the header only declares PrinterCatalog, and the unique_ptr needs the
// complete type to delete it.
printersetup::~printersetup() = default;

void printersetup::Form_Load() {
  const LanguageTable& l = in_.Output.Language();
  setWindowTitle(LanguageText(l, printtext::kTitle));
  Frame1->setTitle(LanguageText(l, printtext::kSelectPrinter));
  Label1->setText(LanguageText(l, printtext::kPrinter));
  Config->setText(LanguageText(l, printtext::kConfig));
  calibrate->setText(LanguageText(l, printtext::kCalibrate));
  Check1->setText(LanguageText(l, printtext::kWholeDocument));
  Option1->setText(LanguageText(l, printtext::kSelectPages));
  Label3->setText(LanguageText(l, printtext::kPages));
  pares->setText(LanguageText(l, printtext::kEvenPages));
  impares->setText(LanguageText(l, printtext::kOddPages));
  Option2->setText(LanguageText(l, printtext::kSelectSection));
  Check2->setText(LanguageText(l, printtext::kPrintMarks));
  Label2->setText(LanguageText(l, printtext::kCopies));
  Label5->setText(LanguageText(l, printtext::kZoom));
  Check3->setText(LanguageText(l, printtext::kCollate));
  imprimir->setText(LanguageText(l, printtext::kPrint));
  salir->setText(LanguageText(l, printtext::kCancel));
}

void printersetup::Form_Activate() {
  // Zero stands for a zoom not yet chosen.
  if (options_.PrintZoom == 0) options_.PrintZoom = 100;
  // Ticking the box runs Check3_Click, which stores the 1 again and moves the sheets. Any other
  // value leaves the box as it is, which is unticked in a new dialog.
  if (options_.Collate == 1) Check3->setChecked(true);
  options_.PrintMarks = 1;
  Text2->setText(QString::number(options_.PrintZoom));
  LayOutCollatePages();
  pares->setChecked(true);
  impares->setChecked(true);
  const SectionTable& sections = in_.Output.Session.Sections;
  // Slots count from 1 and unnamed ones are skipped, so an entry's index does not give its slot
  // number; imprimir_Click works with the name instead.
  for (int i = 1; i <= kMaxSections; ++i)
    if (!sections.Slot(i).SectionName.empty()) Combosection->addItem(FromCp1252(sections.Slot(i).SectionName));
  // Qt selects the first entry added to an empty combo box. Taking that back leaves the text
  // empty, and imprimir_Click then leaves PrintSection alone.
  Combosection->setCurrentIndex(-1);
  pagefrom->setText(FromCp1252(WholeDocumentRange(in_.Output.Session.PageCount())));
  // In a new dialog this toggles the box and runs Check1_Click, which disables the page fields.
  Check1->setChecked(true);
  Option1->setEnabled(false);
  Option2->setEnabled(false);

  OutputUi& ui = in_.Output.Ui;
  ui.SetBusy(true);
  // Matches the "1" that the copies field starts with.
  options_.Copies = 1;
  // The first name that is not empty wins: the caller's current printer, then the one in the
  // options, then the system's default.
  std::string current = in_.CurrentPrinter;
  if (current.empty()) current = options_.PrinterName;
  if (current.empty()) current = printers_->DefaultPrinterName();
  const std::vector<std::string> installed = printers_->PrinterNames();
  // Names are compared in upper case, as the mark is written, so its spelling in the printer's
  // name does not matter. Printers left out here still count as installed below.
  for (const std::string& name : installed)
    if (Upper(name).find(kPdfPrinterMark) == std::string::npos) Combo1->addItem(FromCp1252(name));
  // Qt's own PDF output stands beside the printers CUPS offers.
  Combo1->addItem(kPrintToPdfEntry);
  for (const std::string& name : ListRemotePrinters(in_.Output.Dirs.DataFolder)) Combo1->addItem(FromCp1252(name));
  // Remote printers do not count here: with only those in the list the hint is still shown. The
  // PDF entry becomes the choice only when no name was found above.
  if (installed.empty()) {
    Label4->setText(LanguageText(in_.Output.Language(), printtext::kNoPrinter));
    Label4->show();
    if (current.empty()) current = kPrintToPdfEntry;
  }
  // Set after the entries are added, because the first entry added would otherwise fill the field.
  Combo1->setEditText(FromCp1252(current));
  ui.SetBusy(false);
}

void printersetup::Check1_Click() {
  const bool whole = Check1->isChecked();
  Option1->setEnabled(!whole);
  Option2->setEnabled(!whole);
  Label3->setEnabled(!whole);
  pares->setEnabled(!whole);
  impares->setEnabled(!whole);
  pagefrom->setEnabled(!whole);
  // Ticking the box replaces a typed page list with the whole range; the typed text is not kept.
  if (whole) {
    pagefrom->setText(FromCp1252(WholeDocumentRange(in_.Output.Session.PageCount())));
    return;
  }
  // Unticking leads back to the page list, even if a section was chosen before. If Option1 is
  // already on, setChecked sends no signal, so Option1_Click is called directly; a second run
  // changes nothing.
  Option1->setChecked(true);
  Option1_Click();
  pagefrom->setFocus();
  pagefrom->selectAll();
}

void printersetup::Option1_Click() {
  pagefrom->setEnabled(true);
  Label3->setEnabled(true);
  pares->setEnabled(true);
  impares->setEnabled(true);
  Combosection->setEnabled(false);
}

void printersetup::Option2_Click() {
  pagefrom->setEnabled(false);
  Label3->setEnabled(false);
  pares->setEnabled(false);
  impares->setEnabled(false);
  Combosection->setEnabled(true);
}

// Marks, collation and paper fit are stored at the click; copies, zoom, pages, odd and even, and
// section wait for imprimir_Click.
void printersetup::Check2_Click() { options_.PrintMarks = Check2->isChecked() ? 1 : 0; }

void printersetup::Check3_Click() {
  options_.Collate = Check3->isChecked() ? 1 : 0;
  LayOutCollatePages();
}

void printersetup::Check4_Click() { options_.FitPage = Check4->isChecked() ? 1 : 0; }

void printersetup::LayOutCollatePages() {
  // Only positions change between the two pictures; digits and stacking order stay as the
  // constructor set them.
  const auto& places = Check3->isChecked() ? kCollated : kNotCollated;
  for (size_t i = 0; i < page.size(); ++i) page[i]->move(Px(places[i].left), Px(places[i].top));
}

void printersetup::Config_Click() {
  // The system's page set-up; what is chosen there stays with the printer.
  QPrinter printer;
  const QString name = Combo1->currentText();
  // Only an exact match with an installed printer is set. For a remote name, the PDF entry or
  // other typed text the set-up opens with QPrinter's own default.
  for (const std::string& installed : printers_->PrinterNames())
    if (FromCp1252(installed) == name) printer.setPrinterName(name);
  QPageSetupDialog setup(&printer, this);
  setup.exec();
}

void printersetup::calibrate_Click() {
  const Folders& dirs = in_.Output.Dirs;
  const std::string program = FindFileAnyCase(dirs.ProgramFolder + "/" + kCalibrationProgramName);
  std::string error;
  // The file is checked first, so StartProgram runs only for an executable file. A missing program
  // and a failed start end in the same message.
  if (IsExecutableFile(program) && StartProgram(program, {}, &error) > 0) return;
  in_.Output.Boxes().Show(in_.Output.Text(printtext::kProgramMissing) + " " + program,
                          in_.Output.Text(printtext::kTitle), BoxIcon::Information, BoxButtons::Ok);
}

// An empty range is how "all pages" is passed on: QueueForRemotePrinter turns it into AllPages.
std::string printersetup::WholeRange() const {
  const int32_t count = in_.Output.Session.PageCount();
  return count > 0 ? WholeDocumentRange(count) : std::string();
}

void printersetup::ShowFieldError(QLineEdit* field, int entry, const std::string& detail) {
  std::string text = in_.Output.Text(entry);
  if (!detail.empty()) text += " " + detail;
  in_.Output.Boxes().Show(text, in_.Output.Text(printtext::kTitle), BoxIcon::Critical, BoxButtons::Ok);
  // With the text selected, typing replaces the refused value at once.
  field->setFocus();
  field->selectAll();
}

// Checks copies, zoom and pages in that order and stops at the first bad field with the dialog
// still open. The other options are written only after all three pass; odd and even are stored
// first, and the next Print stores them again.
void printersetup::imprimir_Click() {
  options_.EvenPages = pares->isChecked() ? 1 : 0;
  options_.OddPages = impares->isChecked() ? 1 : 0;

  // The print program counts whole copies: a fraction, or a count with
  // more after it, is refused, not cut.
  const double copies = CopiesFromText(ToCp1252(Text1->text())).value_or(0);
  // Text that gives no count became 0 above and fails the lower limit.
  if (copies < 1 || copies > kMaxPrintCopies) {
    ShowFieldError(Text1, printtext::kBadValue);
    return;
  }
  const double zoom = NumberFromText(ToCp1252(Text2->text()));
  // The limits apply before rounding, so 0.6 is refused although it would round to 1.
  if (zoom < kMinPrintZoom || zoom > kMaxPrintZoom) {
    ShowFieldError(Text2, printtext::kBadValue);
    return;
  }
  const std::string pages = ToCp1252(pagefrom->text());
  const bool pageList = !Check1->isChecked() && Option1->isChecked();
  if (pageList) {
    int32_t first = 0, last = 0;
    // The list is checked only when it is what will be printed, not for the whole document or a
    // section.
    if (!PageListSpan(pages, first, last)) {
      ShowFieldError(pagefrom, printtext::kBadPageList, pages);
      return;
    }
    const int32_t count = in_.Output.Session.PageCount();
    // Only the start of the list must lie in the report: with 10 pages "8-20" passes and "11-20"
    // is refused. A count of 0 means the pages are not yet known, so the test is left out.
    if (count > 0 && first > count) {
      ShowFieldError(pagefrom, printtext::kPagesNotInReport);
      return;
    }
  }

  // Halves go to the even neighbour: 62.5 becomes 62 and 63.5 becomes 64.
  options_.PrintZoom = static_cast<int32_t>(RoundHalfEven(zoom));
  // A whole document whose pages are still being counted goes as "all
  // pages", never as a range without its end.
  options_.PageRange = Check1->isChecked() ? WholeRange() : pages;
  const std::string section = ToCp1252(Combosection->currentText());
  if (!section.empty()) options_.PrintSection = section;
  // Set before the target is known; the PDF and remote branches below take it back when the print
  // program has nothing to do. The options must be complete by here, because QueueForRemotePrinter
  // reads them.
  options_.PrintConfirmed = 1;
  options_.Copies = static_cast<int32_t>(copies);

  const std::string printer = ToCp1252(Combo1->currentText());
  const std::vector<std::string> printers = printers_->PrinterNames();
  bool installed = false;
  for (const std::string& name : printers)
    if (name == printer) installed = true;
  // Tested before the installed printers, so this entry always means the PDF file.
  if (printer == kPrintToPdfEntry) {
    const std::string file = AskPdfFile();
    if (file.empty()) {
      options_.PrintConfirmed = 0;
      return;  // no file given: the dialog stays
    }
    options_.PrintToFile = file;
    options_.PrinterName.clear();
  } else if (installed) {
    // This changes the caller's own string, so the choice is still there when the dialog opens
    // again. The PDF and remote branches leave it alone.
    in_.CurrentPrinter = printer;
    options_.PrinterName = printer;
  } else {
    // The print program must not print a remote job as well, so the confirmation goes before the
    // job is queued.
    options_.PrintConfirmed = 0;
    if (!QueueForRemotePrinter(printer)) {
      if (printers.empty()) {
        // Nothing to find a name among: say so, and offer the PDF file.
        in_.Output.Boxes().Show(in_.Output.Text(printtext::kNoPrinter), in_.Output.Text(printtext::kNoPrinterTitle),
                                BoxIcon::Critical, BoxButtons::Ok);
        // The dialog stays open with the PDF entry filled in, so the next Print asks for a file.
        Combo1->setEditText(kPrintToPdfEntry);
        Combo1->setFocus();
        return;
      }
      in_.Output.Boxes().Show(in_.Output.Text(printtext::kPrinterNotFound) + " " + printer,
                              in_.Output.Text(printtext::kTitle), BoxIcon::Critical, BoxButtons::Ok);
    }
  }
  in_.Output.Ui.SetBusy(false);
  // Remote jobs end here too, so Accepted alone does not mean that the print program should start.
  done(QDialog::Accepted);
}

// False means only that no usable remote printer has this name. If queueing fails the result is
// still true, so imprimir_Click does not report the printer as not found; sending is tried only
// after the job was queued.
bool printersetup::QueueForRemotePrinter(const std::string& name) {
  OutputContext& ctx = in_.Output;
  RemotePrinter printer;
  // An entry without its address or remote printer line is no printer:
  // no job may go out without a recipient or a printer to print on.
  if (FindRemotePrinter(ctx.Dirs.DataFolder, name, printer) != RemoteLookup::Found) return false;
  // The pages and copies the print program would print here, read from
  // the options as it reads them.
  RemotePrintRequest request;
  request.AllPages = options_.PageRange.empty();
  request.PageList = options_.PageRange;
  request.Section = options_.PrintSection;
  request.OddPages = options_.OddPages == 1;
  request.EvenPages = options_.EvenPages == 1;
  request.Copies = options_.Copies;
  request.Collate = options_.Collate == 1;
  if (QueueRemotePrintJob(ctx, printer, request) == OutputStatus::Done) SendPrintQueueNow(ctx);
  return true;
}

std::string printersetup::AskPdfFile() { return AskPrintPdfFile(this, in_.Output, in_.AskPdfFile); }

void printersetup::salir_Click() { done(QDialog::Rejected); }

bool printersetup::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && (watched == pagefrom || watched == Text1)) {
    auto* field = static_cast<QLineEdit*>(watched);
    // The filter runs before the field handles the event, and a mouse click then places the cursor
    // and drops the selection. The queued call selects the text after that, and the event itself
    // is passed on.
    QMetaObject::invokeMethod(field, &QLineEdit::selectAll, Qt::QueuedConnection);
  }
  return QDialog::eventFilter(watched, event);
}

bool ShowPrintDialog(QWidget* parent, PrintDialogInputs& inputs, PrintOptions& options) {
  printersetup dialog(inputs, options, parent);
  dialog.Form_Load();
  dialog.Form_Activate();
  // The size is fixed in the constructor, so the centre is right before the window is shown. The
  // available area leaves out panels and task bars; with no screen the dialog is not moved.
  if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
    dialog.move(screen->availableGeometry().center() - dialog.rect().center());
  dialog.exec();
  return options.PrintConfirmed == 1;
}

}  // namespace kex
