/*
 * Mails queued print jobs and deletes those that went out. SendPrintQueueNow reads the server
 * settings, then SendPrintQueue lists the stamps, claims each job file with a lock, parses it,
 * composes the mail and sends it. A job that fails is noted in the report and its files stay,
 * while the loop goes on to the next. The lock on the job file is what keeps two senders off the
 * same job.
 */
#include "output/PrintQueueSender.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "common/Fields.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "output/RemotePrint.h"
#include "platform/ScopedFd.h"

namespace kex {

namespace {

// Jobs are found by their job file alone. The queueing side puts the pack in place first, so a
// pack still waiting for its job file is not picked up.
std::vector<std::string> JobStamps(const std::string& folder) {
  std::vector<std::string> stamps;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return stamps;
  const std::string ext = Upper(kPrintJobExtension);
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    // The strict size test drops a file named just like the extension, which would give an empty
    // stamp.
    if (name.size() > ext.size() && Upper(name.substr(name.size() - ext.size())) == ext)
      stamps.push_back(name.substr(0, name.size() - ext.size()));
  }
  ::closedir(dir);
  // readdir promises no order. Stamps are fixed-width digits with the year first, so text order is
  // time order: 20240131235959 sorts before 20240201000000.
  std::sort(stamps.begin(), stamps.end());
  return stamps;
}

std::string FileIn(const std::string& folder, const std::string& stamp, const char* extension) {
  // The extensions are written in one case; a copy from elsewhere may differ.
  const std::string exact = folder + "/" + stamp + extension;
  if (::access(exact.c_str(), F_OK) == 0) return exact;
  DIR* dir = ::opendir(folder.c_str());
  std::string found;
  if (dir) {
    const std::string want = Upper(stamp + extension);
    while (dirent* e = ::readdir(dir))
      if (Upper(e->d_name) == want) found = folder + "/" + e->d_name;
    ::closedir(dir);
  }
  // Without a match the exact path is returned, so the caller finds out when it opens the file.
  return found.empty() ? exact : found;
}

std::vector<std::string> SplitRecipients(const std::string& to) {
  std::vector<std::string> out;
  std::string current;
  // The added comma flushes the last name: "ann; bob" gives "ann" and "bob", and blank items are
  // dropped.
  for (char c : to + ",") {
    if (c == ',' || c == ';') {
      if (!TrimBlanks(current).empty()) out.push_back(TrimBlanks(current));
      current.clear();
    } else {
      current += c;
    }
  }
  return out;
}

}  // namespace

bool ReadQueueMailSettings(const std::string& dataFolder, QueueMailSettings& settings) {
  const std::string ini = RemotePrinterFile(dataFolder);
  const std::string server = ReadSettingValue(ini, kSmtpServerKey).value_or("");
  if (server.empty()) return false;
  settings.Server.Url = server;
  const std::string tls = Upper(ReadSettingValue(ini, kSmtpRequireTlsKey).value_or(""));
  settings.Server.RequireTls = tls != "N" && !IsLoopbackServer(server);
  settings.SenderName = ReadSettingValue(ini, "MY_NAME").value_or("");
  settings.SenderAddress = ReadSettingValue(ini, "MY_E-MAIL_ADDRESS").value_or("");
  return true;
}

bool ReadPrintJobFile(const std::string& path, PrintJobFile& job) {
  LineReader in(path);
  if (!in.IsOpen()) return false;
  std::string line;
  while (in.Next(line)) {
    const std::string key = Upper(line.substr(0, line.find('=')));
    // Cut at the first "=", so "SUBJECT=a=b" keeps "a=b".
    const std::string value = line.find('=') == std::string::npos ? "" : line.substr(line.find('=') + 1);
    if (key == "TO") job.To = value;
    else if (key == "SUBJECT") job.Subject = value;
    else if (key == "MSG") job.Message = value;
  }
  // A read that broke off counts as failure even when TO= was already seen, so no half-read job is
  // mailed.
  return !in.Failed() && !TrimBlanks(job.To).empty();
}

QueueSendReport SendPrintQueue(const std::string& queueFolder, const QueueMailSettings& settings,
                               std::time_t now) {
  QueueSendReport report;
  for (const std::string& stamp : JobStamps(queueFolder)) {
    const std::string jobPath = FileIn(queueFolder, stamp, kPrintJobExtension);
    const std::string dataPath = FileIn(queueFolder, stamp, kPrintJobDataExtension);
    // A job is sent by one sender: another that holds it, or sent it
    // already, has it.
    ScopedFd claim(::open(jobPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    // The link count must be read after the lock is won: another sender may have unlinked the file
    // between the open and the lock, and locking a deleted file still succeeds. A held job is
    // skipped at once, not waited for, and is not a failure.
    if (claim.get() < 0 || ::flock(claim.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(claim.get(), &st) != 0 ||
        st.st_nlink == 0)
      continue;
    PrintJobFile job;
    if (!ReadPrintJobFile(jobPath, job)) {
      report.Failures.push_back(jobPath + ": no recipient");
      continue;
    }
    MailMessage message;
    message.FromName = settings.SenderName;
    message.FromAddress = settings.SenderAddress;
    message.To = SplitRecipients(job.To);
    message.Subject = job.Subject;
    message.Body = job.Message;
    message.Attachments.push_back({dataPath, stamp + kPrintJobDataExtension});
    std::string mime, error;
    const std::string domain = NthField(settings.SenderAddress, 2, "@");
    // Built from the stamp, so a retry from the same sender address carries the same message id.
    const std::string id = "kex-" + stamp + "@" + (domain.empty() ? "localhost" : domain);
    if (!ComposeMimeMessage(message, MailDate(now), id, mime, error) ||
        !SendOverSmtp(settings.Server, settings.SenderAddress, message.To, mime, error)) {
      report.Failures.push_back(stamp + ": " + error);
      continue;
    }
    // The job file goes first: a job without it is never sent twice.
    ::unlink(jobPath.c_str());
    ::unlink(dataPath.c_str());
    ++report.Sent;
  }
  return report;
}

OutputStatus SendPrintQueueNow(OutputContext& ctx) {
  QueueMailSettings settings;
  // No server configured is not an error.
  if (!ReadQueueMailSettings(ctx.Dirs.DataFolder, settings)) return OutputStatus::Done;
  ctx.Ui.SetBusy(true);
  const QueueSendReport report =
      SendPrintQueue(WorkSubfolder(ctx.Dirs, kPrintQueueFolder), settings, std::time(nullptr));
  ctx.Ui.SetBusy(false);
  if (report.Failures.empty()) return OutputStatus::Done;
  std::string detail;
  for (const std::string& f : report.Failures) detail += "\r" + f;
  ShowOutputError(ctx, outtext::kQueueSendFailed, detail);
  return OutputStatus::Failed;
}

}  // namespace kex
