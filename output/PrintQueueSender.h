#pragma once
// Sending the e-mail print queue: every job pair in the work folder's
// "E-Queue" folder (stamp.Printjob with TO=, SUBJECT=, MSG=, and the pack
// stamp.data) goes as one mail with the pack attached, over SMTP to the
// server that e-printer.ini names. A job is removed once the server took it;
// a job that could not be sent stays for the next run.
#include <ctime>
#include <string>
#include <vector>

#include "output/MailMessage.h"
#include "output/OutputContext.h"

namespace kex {

// Keys of e-printer.ini besides MY_NAME and MY_E-MAIL_ADDRESS.
constexpr const char* kSmtpServerKey = "SMTP_SERVER";           // smtp://host:587 or smtps://host
constexpr const char* kSmtpRequireTlsKey = "SMTP_REQUIRE_TLS";  // N allows a server without TLS

struct QueueMailSettings {
  SmtpServer Server;
  std::string SenderName;     // MY_NAME
  std::string SenderAddress;  // MY_E-MAIL_ADDRESS
};

// The sending settings of e-printer.ini; false when it names no server. TLS
// is required unless the server is on this machine or SMTP_REQUIRE_TLS is N.
bool ReadQueueMailSettings(const std::string& dataFolder, QueueMailSettings& settings);

struct PrintJobFile {
  std::string To, Subject, Message;
};

// The three lines of a job file; false when it cannot be read or has no TO=.
bool ReadPrintJobFile(const std::string& path, PrintJobFile& job);

struct QueueSendReport {
  int Sent = 0;
  std::vector<std::string> Failures;  // one text per job not sent
};

// Sends every job of `queueFolder`, oldest stamp first.
QueueSendReport SendPrintQueue(const std::string& queueFolder, const QueueMailSettings& settings,
                               std::time_t now);

// Sends the queue of the work folder when e-printer.ini names a server; the
// jobs not sent are said in one message box.
OutputStatus SendPrintQueueNow(OutputContext& ctx);

}  // namespace kex
