#include "control/ControlPrinter.h"

#include <QPageLayout>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include <stdexcept>

#include "common/TextFile.h"
#include "platform/qt/Encoding.h"
#include "platform/qt/PdfOutputFile.h"
#include "platform/qt/QtSurface.h"

namespace kex {
namespace {

constexpr double kTwipsPerPoint = 20;
// Qt's PDF engine keeps a page's drawing in memory until the page ends and
// then reads it whole: past this much, a page goes on as a picture (as the
// window draws it), so a page that draws without end costs no more memory.
constexpr int64_t kPageDrawingBound = int64_t(1) << 20;
constexpr double kPagePictureDpi = 150;

QPageLayout::Orientation ToQt(int orientation) {
  return orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait;
}

}  // namespace

std::string PdfTargetRefusal(const std::string& path, const SourceFiles* sources) {
  const std::string why = WhyNotWritable(path);
  if (!why.empty()) return "cannot write " + path + ": " + why;
  return ReplaceRefusal(path, sources);
}

std::vector<std::string> QtPrinterDirectory::PrinterNames() {
  std::vector<std::string> names;
  for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(ToCp1252(name));
  return names;
}

std::string QtPrinterDirectory::DefaultPrinter() {
  const QString name = QPrinterInfo::defaultPrinterName();
  if (!name.isEmpty()) return ToCp1252(name);
  const QStringList all = QPrinterInfo::availablePrinterNames();
  return all.isEmpty() ? std::string() : ToCp1252(all.front());
}

ControlPrinter::ControlPrinter(PrinterDirectory& catalog) : catalog_(catalog) {
  Font.name = "Arial";
  Font.size = 10;
}

ControlPrinter::~ControlPrinter() {
  // A job nobody ended is thrown away, as a printer object does when its
  // owner goes; jobs already ended into one document are kept.
  if (surface_) KillDoc();
}

const std::string& ControlPrinter::DeviceName() {
  if (!device_) device_ = catalog_.DefaultPrinter();
  return *device_;
}

void ControlPrinter::SetCurrentPrinter(const std::string& name) { device_ = name; }

bool ControlPrinter::CanPrint() { return pdf_.has_value() || !DeviceName().empty(); }

void ControlPrinter::SetPdfTarget(std::optional<PdfTarget> target) {
  // What an earlier print left uncommitted was never its whole.
  KillDoc();
  pdf_ = std::move(target);
  pdfError_.clear();
  pdfNothingPrinted_ = false;
  pdfWritten_ = false;
}

void ControlPrinter::ApplySettings(QPagedPaintDevice& device) {
  if (Paper && Paper->isValid()) device.setPageSize(*Paper);
  device.setPageOrientation(ToQt(Orientation));
}

QSizeF ControlPrinter::SheetPoints() {
  QPageSize size = Paper && Paper->isValid() ? *Paper : QPageSize(QPageSize::A4);
  if (!Paper && !pdf_ && !DeviceName().empty()) {
    const QPrinterInfo info = QPrinterInfo::printerInfo(FromCp1252(DeviceName()));
    if (!info.isNull() && info.defaultPageSize().isValid()) size = info.defaultPageSize();
  }
  return size.sizePoints();
}

QSizeF ControlPrinter::PaperPoints() {
  const QSizeF points = SheetPoints();
  return Orientation == 2 ? points.transposed() : points;
}

int ControlPrinter::OrientationFor(double pageWidth, double pageLength) {
  const QSizeF sheet = SheetPoints();
  return (sheet.width() > sheet.height()) != (pageWidth > pageLength) ? 2 : 1;
}

double ControlPrinter::Width() { return PaperPoints().width() * kTwipsPerPoint; }

double ControlPrinter::Height() { return PaperPoints().height() * kTwipsPerPoint; }

Surface& ControlPrinter::Page() {
  if (surface_) {
    if (pendingNewPage_) {
      // A page is begun only when something follows it, so a job never
      // ends on an empty sheet.
      pendingNewPage_ = false;
      surface_->NewPage();
      if (pdfFile_) ++pdfPages_;
      ++pagesBegun_;
      if (OnPageBegun) OnPageBegun(pagesBegun_);
    }
    return *surface_;
  }
  QPagedPaintDevice* device = nullptr;
  if (pdf_) {
    // Drawn into an unnamed file beside the target, which replaces the
    // user's file whole once the print has ended, keeping its mode, owner
    // and links, or goes with the process. A file the print reads is
    // refused here, before anything is drawn.
    auto output = std::make_unique<PdfOutputFile>(pdf_->File, pdf_->Sources);
    if (!output->IsOpen()) throw PdfTargetRefused(output->Error());
    pdfFile_ = std::move(output);
    pdfPages_ = 0;
    QPdfWriter& writer = pdfFile_->Writer();
    writer.setTitle(FromCp1252(DocumentName));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    device = &writer;
  } else {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPrinterName(FromCp1252(DeviceName()));
    printer->setDocName(FromCp1252(DocumentName));
    if (Duplex) printer->setDuplex(*Duplex == kDuplexVertical     ? QPrinter::DuplexLongSide
                                   : *Duplex == kDuplexHorizontal ? QPrinter::DuplexShortSide
                                                                  : QPrinter::DuplexNone);
    job_ = std::move(printer);
    device = job_.get();
  }
  ApplySettings(*device);
  surface_ = std::make_unique<QtSurface>(device);
  surface_->SetPageDrawingBound(kPageDrawingBound, kPagePictureDpi);
  const double zoom = Zoom > 0 ? Zoom / 100 : 1;
  const double paperWidth = Width(), paperHeight = Height();
  const double fitX = FitWidth > 0 && paperWidth > 0 ? paperWidth / FitWidth : 1;
  const double fitY = FitHeight > 0 && paperHeight > 0 ? paperHeight / FitHeight : 1;
  surface_->SetOutputScale(zoom * fitX, zoom * fitY);
  surface_->Font = Font;
  surface_->ForeColor = ForeColor;
  surface_->FontTransparent = FontTransparent;
  surface_->ScaleLeft = ScaleLeft;
  if (pdfFile_) ++pdfPages_;
  ++pagesBegun_;
  if (OnPageBegun) OnPageBegun(pagesBegun_);
  return *surface_;
}

Surface* ControlPrinter::Current() { return surface_.get(); }

void ControlPrinter::KeepState() {
  Font = surface_->Font;
  ForeColor = surface_->ForeColor;
  FontTransparent = surface_->FontTransparent;
  ScaleLeft = surface_->ScaleLeft;
}

void ControlPrinter::NewPage() {
  if (surface_) pendingNewPage_ = true;
}

void ControlPrinter::EndDoc() {
  if (!surface_) return;
  KeepState();
  // A PDF file's job stays open after it ended: ending it again is no job.
  if (jobEnds_.empty() || jobEnds_.back() != pagesBegun_) jobEnds_.push_back(pagesBegun_);
  // A file has no jobs: the next one goes on in it on a new page.
  if (pdf_) {
    pendingNewPage_ = true;
    return;
  }
  FinishDocument();
}

void ControlPrinter::FinishDocument() {
  if (!surface_) return;
  KeepState();
  pendingNewPage_ = false;
  surface_->EndDoc();
  surface_.reset();
  job_.reset();
}

bool ControlPrinter::CommitPdf() {
  FinishDocument();
  if (!pdfFile_) return pdfError_.empty();
  std::unique_ptr<PdfOutputFile> file = std::move(pdfFile_);
  if (file->Prepare(pdfPages_) && file->Place()) {
    pdfWritten_ = true;
  } else if (pdfError_.empty()) {
    pdfError_ = file->Error();
    pdfNothingPrinted_ = file->NothingPrinted();
  }
  return pdfError_.empty();
}

void ControlPrinter::KillDoc() noexcept {
  if (surface_) {
    // The state goes on to the next job when there is memory to keep it.
    try {
      KeepState();
    } catch (...) {
    }
    pendingNewPage_ = false;
    if (auto* printer = dynamic_cast<QPrinter*>(job_.get()); printer && surface_->Painting()) {
      try {
        printer->abort();
      } catch (...) {
      }
    }
    surface_->KillDoc();
    surface_.reset();
    job_.reset();
  }
  pdfFile_.reset();
}

Surface* ControlPrinter::Measuring() {
  const std::string& name = DeviceName();
  if (name.empty()) return nullptr;
  if (!measuring_ || measuringDevice_ != name) {
    measuring_.reset();
    measuringPrinter_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    measuringPrinter_->setPrinterName(FromCp1252(name));
    if (!measuringPrinter_->isValid()) {
      measuringPrinter_.reset();
      return nullptr;
    }
    measuring_ = std::make_unique<QtSurface>(measuringPrinter_.get());
    measuringDevice_ = name;
  }
  return measuring_.get();
}

}  // namespace kex
