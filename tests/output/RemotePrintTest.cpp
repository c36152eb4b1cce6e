/*
 * Checks the path of a report printed to another site: the printer list is read, a chosen printer
 * and the loaded report become a job in a queue folder, and the queue is sent by mail. A job is a
 * pair of files sharing a time stamp, one holding the mail's fields and one the packed report, and
 * the tests read both back from disk. The fixtures build on each other: one loads a report beside
 * a printer list, the next adds a mail server on this machine and names it in that list. Queueing
 * has to come before sending, and the list is read again from the data folder, so a test changes
 * the settings by rewriting that file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <ctime>
#include <set>
#include <thread>

#include "document/PackContainer.h"
#include "document/PackFile.h"
#include "output/OutputFixture.h"
#include "output/PrintQueueSender.h"
#include "output/RemotePrint.h"
#include "output/SmtpSink.h"
#include "support/ListedFiles.h"
#include "support/RemoteJobTable.h"

using namespace kex;
using kextest::OutputFixture;
using kextest::ReadFile;
using kextest::WriteFile;

namespace {

// The entries are chosen for their edges: a commented address, a value with a second equals sign
// that is cut there, a name line with a blank before it that does not count, a repeated name, an
// entry under another section with other key names, and a last one without a remote name.
const std::string kPrinters =
    "MY_NAME=Ann Lee\r\n# MY_E-MAIL_ADDRESS=commented@example.com\r\n"
    "[remote printers]\r\n"
    "PRINTER_NAME=Office\r\nTO=office@example.com=ignored\r\nREMOTE=HP 4\r\n"
    " PRINTER_NAME=Blank before\r\nTO=x@example.com\r\nREMOTE=x\r\n"
    "PRINTER_NAME=Office\r\nTO=second@example.com\r\nREMOTE=Second\r\n"
    "[OTHER]\r\nprinter_name=Lab\r\nADDRESS=lab@example.com\r\nPRINTER=Lab printer\r\n"
    "PRINTER_NAME=Short\r\nTO=short@example.com\r\n";

const std::string kReport =
    "PRINTER=Local printer\r\nPAGELENGTH=3000\r\nPAGEWIDTH=12000\r\nMAXY=2500\r\n[HEADER]\r\n[DATA]\r\n"
    ":One\r\n{PIC=logo.bmp}Line 1{\\NP}\r\n   printer=body line\r\n:Two\r\nLine 2{\\N}\r\n";

// Year, month, day, hour, minute and second without separators, padded so that hour 9 gives 09.
// The first job a fixture queues is expected to carry it, so it has to agree with the fixture's
// clock.
const std::string kStamp = "20260305090503";

// Holds a loaded report, the printer list and the picture the report names. Failures here are
// EXPECT checks because the ASSERT macros return from the function, which a constructor does not
// allow, so a test runs on even when the load failed.
struct RemoteFixture : OutputFixture {
  std::string queue = folders.WorkFolder + "/E-Queue";
  RemoteFixture(const std::string& report = kReport) {
    WriteFile(folders.DataFolder + "/E-PRINTER.INI", kPrinters);
    WriteFile(dir / "logo.bmp", "BM logo");
    EXPECT_TRUE(Load("job.kex", report)) << LastBox();
  }
  RemotePrinter Office() {
    RemotePrinter p;
    EXPECT_EQ(FindRemotePrinter(folders.DataFolder, "Office", p), RemoteLookup::Found);
    return p;
  }
  // The report inside a queued pack.
  std::string PackedReport(const std::string& data) {
    // Goes back through both layers, first from the pack file to its container, then from the
    // container to the files in it. On failure the text returned makes any search for report text
    // fail, but a check that something is absent would pass on it, so callers also check for text
    // that must be there.
    std::string container;
    UnpackedContainer unpacked;
    if (!OpenPackFile(data, dir.path(), container) ||
        !UnpackPackContainer(container, dir.path(), language.BuiltInShiftKey, unpacked))
      return "(unreadable)";
    return ReadFile(unpacked.report);
  }
};

// What Python's email package reads from a stored message, as JSON; the
// attachments are written into `folder`.
std::string ParsedMail(const std::string& eml, const std::string& folder) {
  // A parser independent of the sending code judges the message. The keys are printed in the order
  // written, so the result can be compared as one string, and decoding the payload gives back the
  // attachment's own bytes.
  return kextest::RunPython(
      "import email, email.policy, json, sys\n"
      "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
      "body = m.get_body(preferencelist=('plain',))\n"
      "names = []\n"
      "for part in m.iter_attachments():\n"
      "    names.append(part.get_filename())\n"
      "    open(sys.argv[2] + '/' + part.get_filename(), 'wb').write(part.get_payload(decode=True))\n"
      "print(json.dumps({'from': str(m['From']), 'to': str(m['To']), 'subject': str(m['Subject']),\n"
      "                  'body': body.get_content().strip(), 'files': names}, ensure_ascii=False))\n",
      {eml, folder});
}

}  // namespace

// The list file has a lower-case name here and an upper-case one in the fixture, and is found
// under both.
TEST(RemotePrinters, ListAndLookUp) {
  kextest::TempDir dir;
  WriteFile(dir / "e-printer.ini", kPrinters);
  // Listing keeps a repeated name twice, while the lookup below gives the first Office of the
  // section, with HP 4 and not Second.
  EXPECT_EQ(ListRemotePrinters(dir.path()), (std::vector<std::string>{"Office", "Office", "Lab", "Short"}));
  RemotePrinter p;
  ASSERT_EQ(FindRemotePrinter(dir.path(), "Office", p), RemoteLookup::Found);
  EXPECT_EQ(p.Recipient, "office@example.com");
  EXPECT_EQ(p.RemoteName, "HP 4");
  // Printer names are compared with their case, unlike the keys, where printer_name serves as well
  // as PRINTER_NAME.
  EXPECT_EQ(FindRemotePrinter(dir.path(), "office", p), RemoteLookup::NotFound);
  EXPECT_EQ(FindRemotePrinter(dir.path(), "Blank before", p), RemoteLookup::NotFound);
  EXPECT_EQ(FindRemotePrinter(dir.path(), "Short", p), RemoteLookup::Incomplete);
  ASSERT_EQ(FindRemotePrinter(dir.path(), "Lab", p), RemoteLookup::Found);
  EXPECT_EQ(p.RemoteName, "Lab printer");

  // A later section's entry replaces the earlier one; a missing file lists nothing.
  WriteFile(dir / "e-printer.ini", "[REMOTE PRINTERS]\nPRINTER_NAME=P\nTO=a@x\nR=A\n"
                                   "[REMOTE PRINTERS]\nPRINTER_NAME=P\nTO=b@x\nR=B\nPRINTER_NAME=Empty\nTO=\nR=C\n");
  ASSERT_EQ(FindRemotePrinter(dir.path(), "P", p), RemoteLookup::Found);
  EXPECT_EQ(p.RemoteName, "B");
  EXPECT_EQ(FindRemotePrinter(dir.path(), "Empty", p), RemoteLookup::Incomplete);
  EXPECT_TRUE(ListRemotePrinters(dir / "none").empty());
}

TEST(RemotePrinters, PageListsStampsAndSeconds) {
  // The span is the lowest and highest page of the whole list, not its ends as written: "3, 2-2"
  // gives 2 to 3. One bad part, such as a reversed range, an empty item or page 0, rejects the
  // list.
  struct Span {
    const char* list;
    bool ok;
    int32_t first, last;
  } spans[] = {{"1,2,3,5-9,15", true, 1, 15}, {" 4 ", true, 4, 4}, {"7-3", false, 0, 0},
               {"", false, 0, 0},             {"1,,2", false, 0, 0}, {"a-b", false, 0, 0},
               {"0", false, 0, 0},            {"3, 2-2", true, 2, 3}};
  for (const auto& s : spans) {
    int32_t first = 0, last = 0;
    EXPECT_EQ(PageListSpan(s.list, first, last), s.ok) << s.list;
    if (s.ok) EXPECT_EQ(std::make_pair(first, last), std::make_pair(s.first, s.last)) << s.list;
  }
  EXPECT_EQ(JobStamp({2026, 3, 5, 9, 5, 3, 4}), kStamp);
  // One second more has to carry through minute, hour, day, month and year, and the next line adds
  // the leap day.
  EXPECT_EQ(JobStamp(NextSecond({2025, 12, 31, 23, 59, 59, 3})), "20260101000000");
  EXPECT_EQ(JobStamp(NextSecond({2024, 2, 28, 23, 59, 59, 3})), "20240229000000");
}

TEST(RemotePrintJob, WholeReportWithThePrintersLine) {
  RemoteFixture f;
  std::vector<QueuedJob> jobs;
  ASSERT_EQ(QueueRemotePrintJob(f.ctx, f.Office(), {}, &jobs), OutputStatus::Done) << f.LastBox();
  ASSERT_EQ(jobs.size(), 1u);
  QueuedJob job = jobs[0];
  EXPECT_EQ(job.Stamp, kStamp);
  EXPECT_EQ(job.DataFile, f.queue + "/" + kStamp + ".data");
  // The brackets after the name are empty because the list's address line is commented out;
  // MailedQueue adds a real one and they are filled.
  EXPECT_EQ(ReadFile(f.queue + "/" + kStamp + ".Printjob"),
            "TO=office@example.com\r\nSUBJECT=Kex Business Reports Print Job. Do not reply\r\n"
            "MSG=Print job generated by Ann Lee<>\r\n");
  EXPECT_EQ(IsPackFile(job.DataFile), kIsPackFile);
  const std::string report = f.PackedReport(job.DataFile);
  // The remote printer's name and the copies go ahead of the report's own settings, and the local
  // PRINTER line is dropped.
  EXPECT_TRUE(report.starts_with("PRINTER=HP 4\r\nCOPIES=1\r\nPAGELENGTH=3000\r\n")) << report;
  EXPECT_EQ(report.find("PRINTER=Local"), std::string::npos);
  // Upper-cased first, since the line in the data is written in lower case and a plain search
  // would miss it.
  EXPECT_EQ(Upper(report).find("PRINTER=BODY"), std::string::npos);
  EXPECT_NE(report.find("{PIC=$logo.bmp}Line 1"), std::string::npos);
  // Nothing of the job stays in Temp.
  EXPECT_FALSE(kextest::Exists(f.folders.WorkFolder + "/Temp/" + kStamp + ".data"));
  EXPECT_FALSE(kextest::Exists(f.folders.WorkFolder + "/Temp/" + kStamp + ".data.kex"));

  // A second job in the same second takes the next one.
  ASSERT_EQ(QueueRemotePrintJob(f.ctx, f.Office(), {}, &jobs), OutputStatus::Done);
  // The vector holds this call's job alone, although the first job was still in it when passed in.
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].Stamp, "20260305090504");
  // Nor is any name of the jobs' work files kept listed once they are gone.
  EXPECT_EQ(kextest::ListedButGone(), std::set<std::string>{});
}

TEST(RemotePrintJob, PagesAndSections) {
  RemoteFixture f;
  // The page numbers below depend on this: 2 must exist, and 5-6 must lie past the end.
  ASSERT_EQ(f.session.PageCount(), 2);
  std::vector<QueuedJob> jobs;
  RemotePrintRequest pages;
  pages.AllPages = false;
  pages.PageList = "2";
  ASSERT_EQ(QueueRemotePrintJob(f.ctx, f.Office(), pages, &jobs), OutputStatus::Done) << f.LastBox();
  ASSERT_EQ(jobs.size(), 1u);
  std::string report = f.PackedReport(jobs[0].DataFile);
  // With pages picked, PAGAUX_R=1 follows the copies, where the whole report goes on with its
  // PAGELENGTH line.
  EXPECT_TRUE(report.starts_with("PRINTER=HP 4\r\nCOPIES=1\r\nPAGAUX_R=1\r\n")) << report;
  EXPECT_EQ(report.find("Line 1"), std::string::npos);
  EXPECT_NE(report.find("Line 2"), std::string::npos);

  RemotePrintRequest section;
  section.Section = "One";
  ASSERT_EQ(QueueRemotePrintJob(f.ctx, f.Office(), section, &jobs), OutputStatus::Done);
  ASSERT_EQ(jobs.size(), 1u);
  report = f.PackedReport(jobs[0].DataFile);
  EXPECT_NE(report.find("Line 1"), std::string::npos);

  // Refusals write no job.
  const int before = kextest::RunProgram("ls", {f.queue}).out.size();
  section.Section = "None";
  EXPECT_EQ(QueueRemotePrintJob(f.ctx, f.Office(), section), OutputStatus::Failed);
  EXPECT_EQ(f.LastBox(), "<491> None");
  // A well-formed list, so it is refused for naming no page of this two-page report and not for
  // its spelling.
  pages.PageList = "5-6";
  EXPECT_EQ(QueueRemotePrintJob(f.ctx, f.Office(), pages), OutputStatus::Failed);
  EXPECT_EQ(f.LastBox(), "<492>");
  // Built by hand without going through the lookup, which shows that queueing checks the recipient
  // and remote name itself.
  RemotePrinter incomplete{"Short", "", ""};
  EXPECT_EQ(QueueRemotePrintJob(f.ctx, incomplete, {}), OutputStatus::Failed);
  EXPECT_EQ(f.LastBox(), "<133> Short");
  EXPECT_EQ(static_cast<int>(kextest::RunProgram("ls", {f.queue}).out.size()), before);
}

TEST(RemotePrintJob, ReportsThatForbidPrintingQueueNothing) {
  // The setting has to stand in the head, before the report's own lines. The result is NotAllowed,
  // distinct from the Failed of a bad request.
  RemoteFixture f("PRINT_ALLOWED=N\r\n" + kReport);
  EXPECT_EQ(QueueRemotePrintJob(f.ctx, f.Office(), {}), OutputStatus::NotAllowed);
  EXPECT_EQ(f.LastBox(), "<150>");
  EXPECT_EQ(kextest::RunProgram("ls", {f.queue}).out, "");
}

// A queue sent to a mail server of the test's own, which keeps what it takes.
struct MailedQueue : RemoteFixture {
  // Declared before the sink, which is given its path; members are destroyed in reverse, so the
  // server stops before its folder goes.
  kextest::TempDir received;
  kextest::SmtpSink sink{received.path()};
  MailedQueue() {
    EXPECT_GT(sink.port(), 0);
    // Rewrites the list the base constructor stored, as the server's port is known only once the
    // sink runs.
    WriteFile(folders.DataFolder + "/E-PRINTER.INI",
              kPrinters + "SMTP_SERVER=" + sink.url() + "\r\nMY_E-MAIL_ADDRESS=ann@example.com\r\n");
  }
};

TEST(PrintQueue, JobsGoToTheMailServerWithTheirPack) {
  MailedQueue f;
  const kextest::TempDir& received = f.received;
  std::vector<QueuedJob> jobs;
  ASSERT_EQ(QueueRemotePrintJob(f.ctx, f.Office(), {}, &jobs), OutputStatus::Done);
  ASSERT_EQ(jobs.size(), 1u);
  // Read before sending, because a sent job's files are removed from the queue.
  const std::string pack = ReadFile(jobs[0].DataFile);

  EXPECT_EQ(SendPrintQueueNow(f.ctx), OutputStatus::Done) << f.LastBox();
  EXPECT_EQ(kextest::RunProgram("ls", {f.queue}).out, "");  // sent jobs are removed
  EXPECT_EQ(ReadFile(received / "msg-1.env"), "<ann@example.com>\n<office@example.com>\n");
  // This call also writes the attachment into the received folder, where the last check reads it,
  // so it must come first.
  EXPECT_EQ(ParsedMail(received / "msg-1.eml", received.path()),
            "{\"from\": \"Ann Lee <ann@example.com>\", \"to\": \"office@example.com\", "
            "\"subject\": \"Kex Business Reports Print Job. Do not reply\", "
            "\"body\": \"Print job generated by Ann Lee<ann@example.com>\", \"files\": [\"" + kStamp + ".data\"]}\n");
  EXPECT_EQ(ReadFile(received / (kStamp + ".data")), pack);
}

TEST(PrintQueue, JobsTheServerRefusesStayQueued) {
  RemoteFixture f;
  kextest::TempDir received;
  kextest::SmtpSink sink(received.path(), true);
  ASSERT_TRUE(QueueRemotePrintJob(f.ctx, f.Office(), {}) == OutputStatus::Done);
  // No server named: the queue waits.
  EXPECT_EQ(SendPrintQueueNow(f.ctx), OutputStatus::Done);
  EXPECT_NE(kextest::RunProgram("ls", {f.queue}).out, "");
  WriteFile(f.folders.DataFolder + "/E-PRINTER.INI",
            kPrinters + "SMTP_SERVER=" + sink.url() + "\r\nMY_E-MAIL_ADDRESS=ann@example.com\r\n");
  EXPECT_EQ(SendPrintQueueNow(f.ctx), OutputStatus::Failed);
  EXPECT_TRUE(f.LastBox().starts_with("<494> \r" + kStamp + ": ")) << f.LastBox();
  // A refused job keeps both files. The order expected is that of a bytewise sort, with the
  // capital P before the small d.
  EXPECT_EQ(kextest::RunProgram("ls", {f.queue}).out, kStamp + ".Printjob\n" + kStamp + ".data\n");
  // TLS is wanted from a server elsewhere unless the settings say otherwise.
  QueueMailSettings settings;
  WriteFile(f.folders.DataFolder + "/E-PRINTER.INI", "SMTP_SERVER=smtp://mail.example.com:587\r\n");
  ASSERT_TRUE(ReadQueueMailSettings(f.folders.DataFolder, settings));
  EXPECT_TRUE(settings.Server.RequireTls);
  WriteFile(f.folders.DataFolder + "/E-PRINTER.INI", "SMTP_SERVER=smtp://mail.example.com\r\nSMTP_REQUIRE_TLS=n\r\n");
  ASSERT_TRUE(ReadQueueMailSettings(f.folders.DataFolder, settings));
  EXPECT_FALSE(settings.Server.RequireTls);
}

// Senders at once (two windows that printed to another site each send the
// queue): each job goes out once, by one of them.
TEST(PrintQueue, SendersAtOnceSendEachJobOnce) {
  MailedQueue f;
  // More jobs than senders, so for all to go out at least one sender has to take several.
  constexpr int kJobs = 6, kSenders = 4;
  for (int i = 0; i < kJobs; ++i) ASSERT_EQ(QueueRemotePrintJob(f.ctx, f.Office(), {}), OutputStatus::Done);
  QueueMailSettings settings;
  // Read once and shared by reference, as are the fixture and the counter; the threads are joined
  // before any of these goes away.
  ASSERT_TRUE(ReadQueueMailSettings(f.folders.DataFolder, settings));
  std::vector<std::thread> senders;
  std::atomic<int> sent{0};
  // SendPrintQueue works from the folder and settings without the fixture's context, so the
  // threads do not share its session or message boxes.
  for (int s = 0; s < kSenders; ++s)
    senders.emplace_back([&] { sent += SendPrintQueue(f.queue, settings, std::time(nullptr)).Sent; });
  for (std::thread& t : senders) t.join();
  // Two counts are needed: the senders' own total, and the messages that arrived, which would show
  // a job mailed twice but counted once.
  EXPECT_EQ(sent, kJobs);
  EXPECT_EQ(kextest::FilesEndingIn(f.received.path(), ".env").size(), static_cast<size_t>(kJobs));
  EXPECT_EQ(kextest::RunProgram("ls", {f.queue}).out, "");
}
