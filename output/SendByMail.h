#pragma once
// Sending the shown report by e-mail: as a pack (the report with its marks,
// pictures and sounds) or as a PDF made by the converter, attached to a
// message that opens in the desktop's mail program for the user to send.
#include <string>

#include "output/OutputContext.h"

namespace kex {

constexpr int kMaxMailRecipients = 200;

struct MailOptions {
  std::string MailAsPdf = "N";    // "Y": a PDF when the converter is there, else a pack
  std::string MessageText;        // E_MAIL_MSG of KEX.INI, for a pack
  std::string MessageTextPdf;     // E_MAIL_MSGPDF, for a PDF
  std::string Subject;            // the main window's caption
  std::string MailProgram = "xdg-email";
};

// The work-folder names of the attachment: the report title with "/", "\",
// ".", "*" and ":" made "-" (cut to its last part first when it names an
// existing file), or the last part of the address when the title is empty.
struct MailAttachmentNames {
  std::string Pack;
  std::string Pdf;
};
MailAttachmentNames MailAttachmentPaths(const std::string& workFolder, const std::string& reportTitle,
                                        const std::string& reportAddress);

// Writes the attachment and hands the message to the mail program with
// `recipients` (comma-separated; empty: none) and waits for it to take the
// message. Refused while another mail is in progress, when nothing is
// loaded, or when the report may not be sent. More than 200 recipients,
// or a mail program that cannot start: language text 317; a mail program
// that fails: 288. `attachment` gives the file attached.
OutputStatus SendReportByMail(OutputContext& ctx, OutputStateBase& state, const std::string& recipients,
                              const MailOptions& options, std::string* attachment = nullptr);

}  // namespace kex
