#pragma once
// The main window's ways out for a report: the print dialog, the quick
// print, the exports, saving under another name, writing the columns back
// into the template, mail, and the small dialogs of the address bar and the
// tools (address history, open address, colour composer). The window owns
// one; each action builds the output context afresh from the report
// engine, so it always sees the report shown. With an engine that keeps no
// document (a stand-in in tests) every action does nothing. Of the window
// it knows its bars, its page view and what the viewer commands see of it.
//
// The picture before the address box opens the history and the annotation
// toolbar's colours button the colour composer: this object listens for
// their clicks itself.
#include <QObject>
#include <memory>
#include <optional>
#include <string>

#include "output/Exports.h"
#include "output/MailMessage.h"
#include "output/OutputContext.h"
#include "output/dialogs/ExportDialogs.h"
#include "viewer/WindowServices.h"
#include "viewer/commands/PrintSetup.h"

namespace kex {

class PageView;
class PrinterCatalog;
class ReportLoader;
class ReportSession;
class ViewerCommandTarget;
class WindowBars;

// The save dialog of `request`, offering the report at `reportAddress` by
// its name in its folder (a free name beside it where `sources` refuse
// that one); the modal guard held while it is open.
std::optional<SaveChoice> AskSavePath(QWidget* parent, ViewerContext& ctx, SaveDialogRequest request,
                                      const std::string& reportAddress, const SourceFiles* sources = nullptr);

class OutputActions : public QObject {
 public:
  OutputActions(const WindowServices& services, WindowBars& bars, PageView& view, ViewerCommandTarget& target);
  ~OutputActions() override;

  // The print-setup command's dialog: fills `options`, PrintConfirmed 1
  // when the user chose an installed printer. A remote printer's job is
  // queued by the dialog itself.
  void PrintDialog(PrintOptions& options);

  // The whole report printed once on the default printer, without a dialog,
  // with the copies and options of `print`. With no printer installed it
  // says that nothing was printed and offers a PDF file instead.
  void QuickPrint(const PrintOptions& print);
  // The print program writes the PDF file `pdf` with `arguments` (of
  // `reportFile`) while the window waits, answering; the status bar then
  // says where the file went, or a box why it did not.
  void PrintIntoPdf(const std::string& arguments, const std::string& reportFile, const std::string& pdf);
  // The column positions written back into the report's template.
  void SaveTemplate();

  // The export dialog (export menu entry; the CSV button opens it on
  // delimited text), the PDF button and the spreadsheet button. Each
  // refuses by itself when the report forbids exporting.
  OutputStatus Export(ExportKind preferred = ExportKind::None);
  OutputStatus ExportPdf();
  OutputStatus ExportSpreadsheet();

  // The save dialog: a pack, a plain copy or a picture of the page, as the
  // filter chosen says. Refuses when the report forbids saving.
  OutputStatus SaveAs();
  // A copy of the report's template with the columns where they are now.
  void SaveTemplateCopy();

  // Mail to `recipients` (comma-separated), as a pack or as a PDF as the
  // loader's MailAsPdf says. Nothing while a mail is under way.
  OutputStatus SendByMail(const std::string& recipients);
  // The mail buttons and menu entry: to the report's MAILTO.
  OutputStatus SendToReportRecipients();
  // The mail button's entries choose the attachment for this and every
  // later mail, until chosen again.
  void ChooseMailAsPdf(bool pdf);

  // The address history window over the address box; true when the user
  // deleted the history.
  bool ShowHistory();
  // The open-address window; the address chosen is opened as if typed into
  // the address bar.
  void OpenAddress();
  void ColourComposer();

  // Whether the PDF converter is in the program folder.
  bool PdfConverterFound() const;

  OutputState& State() { return state_; }

  // The printer last chosen in the print dialog during this run.
  std::string CurrentPrinter;
  // The installed printers the print dialog offers; null: the system's.
  const PrinterCatalog* Printers = nullptr;
  // The writer of the report with its marks; null: through the command
  // target's annotated-copy routine.
  AnnotatedReportWriter* Annotations = nullptr;
  // The program a mail is handed to.
  std::string MailProgram = kDesktopMailProgram;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class WindowUi;
  class WindowAnnotations;

  // The context of the report shown; nothing when no report is loaded.
  std::unique_ptr<OutputContext> Context();

  const WindowServices services_;
  WindowBars& bars_;
  ViewerCommandTarget& target_;
  ReportEngine& engine_;
  ReportSession* session_;
  ReportLoader* loader_;
  ViewerContext& ctx_;
  MessageBoxes& boxes_;
  std::unique_ptr<WindowUi> ui_;
  std::unique_ptr<WindowAnnotations> windowAnnotations_;
  OutputState state_;
};

}  // namespace kex
