/*
 * Collects what the print dialog may offer, shows it as a Qt window, and turns the answer into
 * print options and a destination. PrintPages runs the three steps in order: offer, Show,
 * ApplyPrintSetupChoice. Show changes nothing outside the PrintSetupChoice it returns; applying it
 * writes the options shared through ControlProcess. PrintPages then reads PrintOutcome, where 6 is
 * a cancel, and PrintConfirmed, where 0 after success means a remote job was queued and nothing is
 * printed here.
 */
#include "control/PrintDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <unistd.h>

#include "common/Numbers.h"
#include "common/TextFile.h"
#include "control/ControlProcess.h"
#include "control/PrintDriver.h"
#include "control/PrintJob.h"
#include "output/OutputContext.h"
#include "output/PrintOptions.h"
#include "output/RemotePrint.h"
#include "output/SaveReport.h"
#include "platform/MessageBoxes.h"
#include "platform/net/SafeFiles.h"
#include "platform/qt/Encoding.h"
#include "platform/qt/QtDesktop.h"

namespace kex {
PrintSetupOffer MakePrintSetupOffer(ControlProcess& p, PrintJob& job) {
  PrintSetupOffer offer;
  offer.Printers = p.Printer.Catalog().PrinterNames();
  // Has to be taken before the PDF entry is added below; after that the list is never empty.
  offer.NoPrinterInstalled = offer.Printers.empty();
  offer.NoPrinterText = p.Language(outtext::kNoPrinter);
  offer.Printers.push_back(kPrintToPdfEntry);
  offer.RemotePrinters = ListRemotePrinters(p.Dirs.DataFolder);
  for (int i = 1; i <= job.Sections.Count(); ++i) offer.Sections.push_back(job.Sections.Slot(i).SectionName);
  offer.CurrentPrinter = p.Printer.DeviceName();
  if (offer.CurrentPrinter.empty()) offer.CurrentPrinter = kPrintToPdfEntry;
  offer.Zoom = p.Options.PrintZoom;
  offer.Collate = p.Options.Collate == 1;
  offer.Pages = "1-" + std::to_string(job.Interp.Pages.CurrentPage);
  // A PDF target already set outranks the device name, and the early return keeps its file from
  // being replaced by a suggested name.
  if (const std::optional<PdfTarget>& target = p.Printer.Pdf()) {
    offer.CurrentPrinter = kPrintToPdfEntry;
    offer.PdfFile = target->File;
    offer.PdfFileGiven = true;
    return offer;
  }
  const SaveOffer pdf = OfferToSave(p.Request.ReportAddress, "pdf", DocumentsFolder());
  offer.PdfFile = pdf.Folder + "/" + pdf.FileName;
  return offer;
}

// Writes the options first, then tries the destinations in order: PDF file, installed printer,
// remote printer. A name that is both installed and remote therefore prints locally.
bool ApplyPrintSetupChoice(ControlProcess& p, PrintJob& job, const PrintSetupChoice& choice, std::string& error) {
  ControlPrintOptions& o = p.Options;
  // Cleared even for a cancel: PrintPages turns PrintAllPages off whenever a section is set, so a
  // leftover one would narrow a later print.
  o.PrintSection.clear();
  if (choice.Cancelled) {
    o.PrintOutcome = 6;
    o.PrintConfirmed = 0;
    return true;
  }
  o.PrintOutcome = 0;
  o.PrintConfirmed = 1;
  o.PrintAllPages = choice.EntireDocument ? 1 : 0;
  o.EvenPages = choice.EvenPages ? 1 : 0;
  o.OddPages = choice.OddPages ? 1 : 0;
  o.PrintZoom = choice.Zoom;
  o.PageRange = choice.Pages;
  if (!choice.Section.empty()) o.PrintSection = choice.Section;
  o.Copies = choice.Copies;
  o.Collate = choice.Collate ? 1 : 0;
  if (choice.Fit) o.FitPage = 1;

  if (!choice.PdfFile.empty()) {
    // An empty text means the file is accepted; otherwise the same text goes to the user and back
    // to the caller.
    error = PdfTargetRefusal(choice.PdfFile, &p.Request.Sources);
    if (!error.empty()) {
      p.Tell(error, p.Language(kTextPrinterNotFoundTitle), BoxIcon::Critical);
      return false;
    }
    // This call's pages go into the file, whatever the host set.
    p.Printer.SetPdfTarget(PdfTarget{choice.PdfFile, &p.Request.Sources});
    return true;
  }
  const std::vector<std::string> printers = p.Printer.Catalog().PrinterNames();
  for (const std::string& name : printers) {
    if (name != choice.PrinterName) continue;
    p.Printer.SetCurrentPrinter(name);
    // PrintPages looks the printer up again by this name, so it must agree with the printer just
    // made current.
    o.PrinterName = name;
    return true;
  }
  // No local print from here on. Left at 1, PrintPages would go on to print here after the job was
  // queued.
  o.PrintConfirmed = 0;
  RemotePrinter remote;
  if (FindRemotePrinter(p.Dirs.DataFolder, choice.PrinterName, remote) != RemoteLookup::Found && printers.empty()) {
    p.Tell(p.Language(outtext::kNoPrinter), p.Language(outtext::kNoPrinterTitle), BoxIcon::Critical);
    error = p.NoteReport + ": " + p.Language(outtext::kNoPrinter);
    return false;
  }
  // Reached with an unknown name only when some printer is installed, so the message can name the
  // missing one instead of saying there is none.
  if (FindRemotePrinter(p.Dirs.DataFolder, choice.PrinterName, remote) != RemoteLookup::Found) {
    p.Boxes.Show(EntryWithName(p.Language(kTextPrinterNotFound), choice.PrinterName),
                 p.Language(kTextPrinterNotFoundTitle), BoxIcon::Critical, BoxButtons::Ok);
    error = "The printer was not found: " + choice.PrinterName;
    return false;
  }
  // Odd comes before even here, the reverse of the order in PrintSetupChoice; both are bool, so a
  // swap would compile unnoticed.
  RemotePrintRequest what{choice.EntireDocument, choice.Pages, choice.Section, choice.OddPages, choice.EvenPages};
  what.Copies = choice.Copies;
  what.Collate = choice.Collate;
  const PrintStatus queued = QueueRemoteChoice(p, job, remote, what, error);
  if (queued == PrintStatus::Printed) return true;
  // Without a section the box names the page list; a missing section or another failure shows the
  // text QueueRemoteChoice left in error.
  if (queued == PrintStatus::NothingPrinted && choice.Section.empty())
    p.Boxes.Show(EntryWithName(p.Language(outtext::kPagesNotInReport), choice.Pages),
                 p.Language(kTextPrinterNotFoundTitle), BoxIcon::Critical, BoxButtons::Ok);
  else
    p.Boxes.Show(error, p.Language(kTextPrinterNotFoundTitle), BoxIcon::Critical, BoxButtons::Ok);
  return false;
}

PrintSetupChoice QtPrintSetupDialog::Show(const PrintSetupOffer& offer) {
  PrintSetupChoice choice;
  // Cancelled until the dialog is accepted, so both early returns hand back a cancel. Without a
  // QApplication no widget can be created.
  choice.Cancelled = true;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return choice;

  QDialog dialog;
  dialog.setObjectName("printersetup");
  dialog.setWindowTitle("Print");
  auto* form = new QFormLayout;
  auto* printers = new QComboBox;
  for (const std::string& name : offer.Printers) printers->addItem(FromCp1252(name));
  for (const std::string& name : offer.RemotePrinters) printers->addItem(FromCp1252(name));
  // The box is not editable, so a name missing from the list leaves the first entry selected.
  printers->setCurrentText(FromCp1252(offer.CurrentPrinter));
  form->addRow("Printer", printers);
  if (offer.NoPrinterInstalled) form->addRow(new QLabel(FromCp1252(offer.NoPrinterText)));
  auto* entire = new QCheckBox("Print the entire document");
  entire->setChecked(true);
  form->addRow(entire);
  auto* pages = new QLineEdit(FromCp1252(offer.Pages));
  pages->setEnabled(false);
  form->addRow("Pages", pages);
  auto* odd = new QCheckBox("Odd pages");
  auto* even = new QCheckBox("Even pages");
  for (QCheckBox* box : {odd, even}) {
    // Disabled boxes keep their ticks. PrintPages tests odd and even for the entire document too,
    // so both must stay on there.
    box->setChecked(true);
    box->setEnabled(false);
  }
  form->addRow(odd);
  form->addRow(even);
  QObject::connect(entire, &QCheckBox::toggled, [=](bool all) {
    pages->setEnabled(!all);
    odd->setEnabled(!all);
    even->setEnabled(!all);
  });
  auto* section = new QComboBox;
  section->setEditable(true);
  section->addItem(QString());
  for (const std::string& name : offer.Sections) section->addItem(FromCp1252(name));
  form->addRow("Section", section);
  auto* copies = new QSpinBox;
  copies->setRange(1, kMaxPrintCopies);
  copies->setValue(1);
  form->addRow("Copies", copies);
  auto* collate = new QCheckBox("Collate");
  collate->setChecked(offer.Collate);
  form->addRow(collate);
  auto* zoom = new QLineEdit(FromCp1252(offer.Zoom));
  form->addRow("Zoom %", zoom);
  auto* fit = new QCheckBox("Fit to paper");
  form->addRow(fit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText("Print");
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Installing the layout gives the widgets the dialog as parent; they are deleted with it, so
  // their values are read before Show returns.
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(form);
  layout->addWidget(buttons);

  // The PDF entry asks for its file before the dialog closes; none given keeps it open.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    // ApplyPrintSetupChoice prefers a non-empty PdfFile to the printer name, so it may be filled
    // only for the PDF entry.
    choice.PdfFile.clear();
    if (printers->currentText() == kPrintToPdfEntry && offer.PdfFileGiven) {
      choice.PdfFile = offer.PdfFile;
    } else if (printers->currentText() == kPrintToPdfEntry) {
      choice.PdfFile =
          PathFromQt(QFileDialog::getSaveFileName(&dialog, kPrintToPdfEntry, PathToQt(offer.PdfFile), "PDF (*.pdf)"));
      if (choice.PdfFile.empty()) return;
      // "bill" becomes "bill.pdf", while "BILL.PDF" stays as typed.
      if (!Upper(choice.PdfFile).ends_with(".PDF")) choice.PdfFile += ".pdf";
    }
    dialog.accept();
  });
  if (dialog.exec() != QDialog::Accepted) return choice;
  choice.Cancelled = false;
  // Converted back to the encoding of the offered names, because the installed printers are
  // compared byte for byte.
  choice.PrinterName = ToCp1252(printers->currentText());
  choice.EntireDocument = entire->isChecked();
  choice.Pages = ToCp1252(pages->text());
  choice.OddPages = odd->isChecked();
  choice.EvenPages = even->isChecked();
  choice.Section = TrimBlanks(ToCp1252(section->currentText()));
  choice.Copies = copies->value();
  choice.Collate = collate->isChecked();
  // Free text, not checked here; PrintPages falls back to "100" when it gives no number above
  // zero.
  choice.Zoom = ToCp1252(zoom->text());
  choice.Fit = fit->isChecked();
  return choice;
}

}  // namespace kex
