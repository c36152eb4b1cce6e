#pragma once
// Mail with an attachment, two ways: handed to the desktop's mail program
// for the user to send (xdg-email, an argument vector, never a shell), or
// composed as a MIME message and sent over SMTP with libcurl for the
// unattended print queue.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace kex {

constexpr const char* kDesktopMailProgram = "xdg-email";
constexpr int64_t kMaxMailAttachmentBytes = int64_t(64) << 20;
constexpr long kSmtpConnectTimeoutSeconds = 30;
constexpr long kSmtpTotalTimeoutSeconds = 300;

struct MailAttachment {
  std::string Path;      // the file sent
  std::string FileName;  // the name the recipient sees
  std::string ContentType = "application/octet-stream";
};

// Texts are Windows-1252 bytes.
struct MailMessage {
  std::string FromName;
  std::string FromAddress;
  std::vector<std::string> To;
  std::string Subject;
  std::string Body;
  std::vector<MailAttachment> Attachments;
};

// Windows-1252 bytes as UTF-8 (what the desktop and mail headers take).
std::string Cp1252ToUtf8(std::string_view text);

// A date for the Date header: "Thu, 05 Mar 2026 09:05:03 +0000".
std::string MailDate(std::time_t when);

// The address of a recipient as the SMTP envelope takes it: the part
// between "<" and ">" when there is one, else the trimmed text. Empty when
// it is no usable address (empty, blanks or line breaks inside).
std::string EnvelopeAddress(const std::string& recipient);

// The whole message: headers, a text part and one base64 part per
// attachment. False with `error` set when an attachment cannot be read or
// is too large.
bool ComposeMimeMessage(const MailMessage& message, const std::string& date, const std::string& messageId,
                        std::string& out, std::string& error);

// The arguments of the desktop mail program: subject, body and attachment,
// then the recipients. A recipient beginning with "-" would be read as an
// option and is left out, as are empty ones.
std::vector<std::string> DesktopMailArguments(const MailMessage& message);

struct SmtpServer {
  std::string Url;        // smtp://host[:port] (STARTTLS) or smtps://host[:port]
  bool RequireTls = true;  // no plain connection to a server without STARTTLS
  long ConnectTimeoutSeconds = kSmtpConnectTimeoutSeconds;
  long TotalTimeoutSeconds = kSmtpTotalTimeoutSeconds;
};

// True for an address of this machine (localhost, 127.x.x.x, [::1]).
bool IsLoopbackServer(const std::string& url);

// Sends `message` from `from` to `to` over SMTP. A login, when the server
// wants one, comes from the user's ~/.netrc, never from our settings.
bool SendOverSmtp(const SmtpServer& server, const std::string& from, const std::vector<std::string>& to,
                  const std::string& message, std::string& error);

}  // namespace kex
