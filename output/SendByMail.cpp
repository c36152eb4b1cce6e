/*
 * Builds a mail attachment from the shown report and hands it to a mail program as a new message.
 * The names are settled first, then a pack is written if one is needed, then the PDF, and only
 * then are the recipients split and the message filled. A step that fails ends the send with its
 * status, so a bad recipient list is found only after the attachment has been made.
 */
#include "output/SendByMail.h"

#include "common/Fields.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "output/Exports.h"
#include "output/MailMessage.h"
#include "output/PackReport.h"
#include "platform/CodePage.h"
#include "platform/Processes.h"
#include "platform/net/SafeFiles.h"

namespace kex {

namespace {

// The part after the last "/" or "\".
std::string LastPathPart(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Dots go too, so a title cannot bring an extension of its own: "Q1/2.kex" becomes "Q1-2-kex".
std::string CleanTitle(std::string title) {
  for (char& c : title)
    if (c == '/' || c == '\\' || c == '.' || c == '*' || c == ':') c = '-';
  return title;
}

// A work-folder file name from report text or from the report's own file
// name: UTF-8 on disk, one component.
std::string WorkName(const std::string& text) {
  const std::string name = SafeFileNameComponent(EncodeUtf8(DecodeTextNamingFiles(text)));
  return name.empty() ? std::string("report") : name;
}

}  // namespace

MailAttachmentNames MailAttachmentPaths(const std::string& workFolder, const std::string& reportTitle,
                                        const std::string& reportAddress) {
  std::string title = reportTitle;
  // Cutting comes before cleaning; otherwise the folders would end up in the name, "/tmp/a.kex"
  // giving "-tmp-a-kex" instead of "a-kex".
  if (!title.empty() && FileExists(title) == 1) title = LastPathPart(title);
  MailAttachmentNames names;
  if (!title.empty()) {
    const std::string stem = WorkName(CleanTitle(title));
    names.Pack = workFolder + "/" + stem + ".kex";
    names.Pdf = workFolder + "/" + stem + ".pdf";
  } else {
    const std::string last = LastPathPart(reportAddress);
    // The pack keeps the extension the address already has, while the PDF name is cleaned first:
    // "sales.kex" gives "sales.kex" and "sales-kex.pdf".
    names.Pack = workFolder + "/" + WorkName(last);
    names.Pdf = workFolder + "/" + WorkName(CleanTitle(last)) + ".pdf";
  }
  return names;
}

OutputStatus SendReportByMail(OutputContext& ctx, OutputStateBase& state, const std::string& recipients,
                              const MailOptions& options, std::string* attachment) {
  if (state.MailInProgress) return OutputStatus::Declined;
  state.MailInProgress = true;
  // Clears the flag on every way out. It is set up after the check above, so a refused second call
  // leaves the first one's flag alone.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{state.MailInProgress};
  if (!ctx.ReportLoaded()) return OutputStatus::NothingLoaded;
  if (!PermissionGranted(ctx, Permission::Send)) return OutputStatus::NotAllowed;

  const MailAttachmentNames names =
      MailAttachmentPaths(ctx.Dirs.WorkFolder, ctx.Report().ReportTitle, ctx.Loader.ReportAddress);
  // Without a converter the report goes as a pack: never a PDF that was not made.
  const bool asPdf = Upper(options.MailAsPdf) == "Y" && ctx.Loader.PdfConverterFound &&
                     !PdfConverterPath(ctx.Dirs).empty();
  std::string source = ctx.Loader.CurrentReportFile;
  // A PDF of a report with unchanged marks is made straight from the report file; changed marks
  // must first be packed for the converter to read them.
  if (!asPdf || ctx.Annotations.AnnotationsChanged()) {
    const OutputStatus packed = PackShownReport(ctx, names.Pack);
    if (packed != OutputStatus::Done) return packed;
    source = names.Pack;
  }
  if (asPdf) {
    const OutputStatus made = RunPdfConverter(ctx, source, names.Pdf, "-V~");
    if (made != OutputStatus::Done) return made;
  }

  auto sessionFailure = [&](const std::string& detail) {
    ShowOutputError(ctx, outtext::kMailSessionFailed, detail, outtext::kTitle);
    return OutputStatus::Failed;
  };
  MailMessage message;
  if (!recipients.empty()) {
    SplitSlots fields;
    try {
      SplitIntoFields(recipients, ",", fields);
    } catch (const std::out_of_range&) {
      return sessionFailure({});
    }
    // Tested before any recipient is added: 200 pass, 201 end in the session error.
    if (fields.count > kMaxMailRecipients) return sessionFailure({});
    for (int i = 1; i <= fields.count; ++i) message.To.push_back(fields[i]);
  }
  message.Subject = options.Subject;
  const std::string& text = asPdf ? options.MessageTextPdf : options.MessageText;
  message.Body = TrimBlanks(text).empty() ? std::string(" ") : text;
  const std::string file = asPdf ? names.Pdf : names.Pack;
  message.Attachments.push_back({file, LastPathPart(file)});
  // Set before the program starts, so the caller learns the file even when the mail program then
  // fails; earlier returns leave it untouched.
  if (attachment) *attachment = file;

  std::string error;
  const int32_t pid = StartProgram(options.MailProgram, DesktopMailArguments(message), &error);
  if (pid <= 0) return sessionFailure(error);
  WaitForProcess(pid, ctx.Ui);
  const int status = LastExitStatus(pid);
  if (status != 0) {
    ShowOutputError(ctx, outtext::kMailFailed, options.MailProgram + ": exit status " + std::to_string(status),
                    outtext::kTitle);
    return OutputStatus::Failed;
  }
  return OutputStatus::Done;
}

}  // namespace kex
