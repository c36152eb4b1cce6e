#include "output/RemotePrint.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "common/Fields.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "document/PackFile.h"
#include "output/PackReport.h"
#include "output/PrintOptions.h"
#include "output/SubReport.h"
#include "platform/FileLookup.h"
#include "platform/FileReplacement.h"
#include "platform/ProcessFiles.h"

namespace kex {

namespace {

// The value of an entry line: the text between the first and a second "=".
std::string EntryValue(const std::string& line) { return NthField(line, 2, "="); }

bool IsPrinterNameLine(const std::string& line) {
  return line.size() >= 13 && Upper(line.substr(0, 13)) == kPrinterNameKey;
}

bool IsSectionLine(const std::string& line) { return Upper(TrimBlanks(line)) == kRemotePrintersSection; }

bool Taken(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

std::string RemotePrinterFile(const std::string& dataFolder) {
  return FindFileAnyCase(dataFolder + "/" + kRemotePrinterFile);
}

std::vector<std::string> ListRemotePrinters(const std::string& dataFolder) {
  std::vector<std::string> names;
  LineReader in(RemotePrinterFile(dataFolder));
  std::string line;
  bool inSection = false;
  while (in.Next(line)) {
    if (!inSection) {
      inSection = IsSectionLine(line);
      continue;
    }
    if (IsPrinterNameLine(line)) names.push_back(EntryValue(line));
  }
  return names;
}

RemoteLookup FindRemotePrinter(const std::string& dataFolder, const std::string& name,
                               RemotePrinter& printer) {
  LineReader in(RemotePrinterFile(dataFolder));
  RemoteLookup result = RemoteLookup::NotFound;
  std::string line;
  bool searching = false;
  while (in.Next(line)) {
    if (IsSectionLine(line)) {
      searching = true;
      continue;
    }
    if (!searching || !IsPrinterNameLine(line) || EntryValue(line) != name) continue;
    searching = false;  // the first entry of the section counts
    RemotePrinter found;
    found.ShownName = name;
    std::string address, remote;
    const bool complete = in.Next(address) && in.Next(remote);
    if (complete) {
      found.Recipient = EntryValue(address);
      found.RemoteName = EntryValue(remote);
    }
    printer = found;
    result = complete && !TrimBlanks(found.Recipient).empty() ? RemoteLookup::Found : RemoteLookup::Incomplete;
    if (!complete) break;
  }
  return result;
}

bool PageListSpan(const std::string& list, int32_t& first, int32_t& last) {
  if (TrimBlanks(list).empty()) return false;
  int32_t low = INT32_MAX, high = 0;
  const int count = CountFields(list, ",");
  for (int n = 1; n <= count; ++n) {
    const std::string field = TrimBlanks(NthField(list, n, ","));
    const size_t dash = field.find('-');
    std::optional<int32_t> a, b;
    if (dash == std::string::npos) {
      a = b = Whole32FromText(field);
    } else {
      a = Whole32FromText(field.substr(0, dash));
      b = Whole32FromText(field.substr(dash + 1));
    }
    if (!a || !b || *a < 1 || *b < *a) return false;
    low = std::min(low, *a);
    high = std::max(high, *b);
  }
  first = low;
  last = high;
  return true;
}

std::string JobStamp(const LocalDateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.year % 10000, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

LocalDateTime NextSecond(const LocalDateTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second + 1;
  // Calendar arithmetic only: no time zone or summer time may shift it.
  const std::time_t seconds = ::timegm(&tm);
  std::tm out{};
  ::gmtime_r(&seconds, &out);
  LocalDateTime next = t;
  next.year = out.tm_year + 1900;
  next.month = out.tm_mon + 1;
  next.day = out.tm_mday;
  next.hour = out.tm_hour;
  next.minute = out.tm_min;
  next.second = out.tm_sec;
  next.weekday = out.tm_wday;
  return next;
}

RemoteJobPlan PlanRemoteJobs(ReportSession& s, const RemotePrintRequest& r) {
  RemoteJobPlan plan;
  const double copies = std::trunc(r.Copies);
  if (!(copies >= 1 && copies <= kMaxPrintCopies)) {
    plan.status = RemoteJobPlan::CopiesRefused;
    return plan;
  }
  // Pages not laid out yet are not known to be in the report.
  int32_t count = s.PageCount();
  if (count == 0) {
    const std::vector<int32_t>& index = s.Pages.PageStartIndex;
    while (static_cast<size_t>(count) + 1 < index.size() && index[static_cast<size_t>(count) + 1] > 0) ++count;
  }
  bool all = r.AllPages;
  std::string list = r.PageList;
  if (!r.Section.empty()) {
    const SectionSpan span = SectionPages(s.Sections, r.Section, s.Pages.PageStartIndex, count, s.Store);
    if (span.First == 0) {
      plan.status = RemoteJobPlan::NoSuchSection;
      return plan;
    }
    all = false;
    list = std::to_string(span.First) + "-" + std::to_string(span.Last);
  }
  if (all && r.OddPages && r.EvenPages) {
    plan.Parts.push_back({});
  } else {
    // The pages the same choice prints here, in the order it prints them.
    for (int32_t page = 1; page <= count; ++page) {
      const bool parity = page % 2 == 0 ? r.EvenPages : r.OddPages;
      if (!parity || (!all && IsPageInList(page, list) != 1)) continue;
      if (!plan.Parts.empty() && plan.Parts.back().Last == page - 1) plan.Parts.back().Last = page;
      else plan.Parts.push_back({page, page});
    }
  }
  if (plan.Parts.empty()) {
    plan.status = RemoteJobPlan::NoPages;
    return plan;
  }
  // Collation tells apart copies of more than one page only.
  const RemoteJobPlan::Part& only = plan.Parts[0];
  const bool onePage = plan.Parts.size() == 1 && (only.First > 0 ? only.First == only.Last : count == 1);
  // Every page, however asked for: the report as it stands.
  if (plan.Parts.size() == 1 && plan.Parts[0].First == 1 && plan.Parts[0].Last == count) plan.Parts[0] = {};
  const int64_t asked = static_cast<int64_t>(copies);
  if (r.Collate && asked > 1 && !onePage) plan.Sets = asked;
  else plan.CopiesEach = asked;
  return plan;
}

namespace {

// A new work file of the job in the Temp folder, named from its stamp.
std::string NewJobFile(const std::string& stem, const char* ending, RemoteQueueResult& result) {
  std::string path;
  const int fd = CreateWorkFile(stem, ending, path);
  if (fd < 0) {
    result.Detail = stem + ending + ": " + std::strerror(errno);
    return {};
  }
  ::close(fd);
  result.ReportsMade.push_back(path);
  return path;
}

// Puts the pack and the job file, each whole, into the queue under the first
// stamp from `when` on that no other job holds: the pack takes its name
// only where nothing stands, then the job file. The stamp taken, or none
// with `result.Detail` set.
std::optional<LocalDateTime> EnterQueue(const std::string& pack, const std::string& job, const std::string& queue,
                                        LocalDateTime when, RemoteQueueResult& result) {
  constexpr int kStampAttempts = 86400;
  const std::string first = JobStamp(when);
  for (int i = 0; i < kStampAttempts; ++i, when = NextSecond(when)) {
    const std::string stamp = JobStamp(when);
    const std::string data = queue + "/" + stamp + kPrintJobDataExtension;
    const std::string jobFile = queue + "/" + stamp + kPrintJobExtension;
    // A job file left without its pack holds the stamp as well.
    if (Taken(jobFile)) continue;
    if (!MoveToNewName(pack, data)) {
      if (errno == EEXIST) continue;
      result.Detail = data + ": " + std::strerror(errno);
      return std::nullopt;
    }
    if (MoveToNewName(job, jobFile)) {
      result.Jobs.push_back({stamp, data, jobFile});
      return when;
    }
    const int why = errno;
    // The pack is this job's alone until its job file stands beside it.
    if (!MoveToNewName(data, pack)) ::unlink(data.c_str());
    if (why == EEXIST) continue;
    result.Detail = jobFile + ": " + std::strerror(why);
    return std::nullopt;
  }
  result.Detail = queue + ": every stamp of a day from " + first + " on is taken";
  return std::nullopt;
}

// One job: the part of the report, with the remote printer's line first and
// the copies after it, packed, checked and put into the queue with its job
// file. The stamp it took.
std::optional<LocalDateTime> QueueOneJob(RemoteJobSource& src, const std::string& temp, const std::string& queue,
                                         const RemotePrinter& printer, const RemoteJobPlan::Part& part,
                                         int64_t copies, const LocalDateTime& when, const std::string& jobText,
                                         RemoteQueueResult& result) {
  auto failed = [&](RemoteQueueResult::Status status) {
    result.status = status;
    return std::nullopt;
  };
  const std::string stem = temp + "/" + JobStamp(when);
  const std::string report = NewJobFile(stem, kPrintJobDataExtension, result);
  if (report.empty()) return failed(RemoteQueueResult::CannotWrite);
  std::string error;
  if (part.First > 0) {
    switch (WriteSubReport(src.Session, src.Report, report, part.First, part.Last, {}, &error)) {
      case SubReportStatus::Written:
        break;
      case SubReportStatus::SectionNotFound:
      case SubReportStatus::PagesNotFound:
        result.Detail = std::to_string(part.First) + "-" + std::to_string(part.Last);
        return failed(RemoteQueueResult::NoPages);
      case SubReportStatus::CannotRead:
        result.Detail = error;
        return failed(RemoteQueueResult::CannotRead);
      case SubReportStatus::CannotWrite:
        result.Detail = error;
        return failed(RemoteQueueResult::CannotWrite);
    }
  }
  // The remote printer's line first, then the copies: the first line of a
  // setting is the one read. The report's own printer lines go.
  {
    LineReader in(part.First > 0 ? report : src.Report);
    if (!in.IsOpen()) {
      result.Detail = in.Error().empty() ? src.Report : in.Error();
      return failed(RemoteQueueResult::CannotRead);
    }
    std::string text = "PRINTER=" + printer.RemoteName + "\r\nCOPIES=" + std::to_string(copies) + "\r\n", line;
    while (in.Next(line)) {
      if (Upper(TrimBlanks(line)).starts_with("PRINTER=")) continue;
      text += line;
      text += "\r\n";
    }
    if (in.Failed()) {
      result.Detail = in.Error();
      return failed(RemoteQueueResult::CannotRead);
    }
    if (!WriteFileAtomically(report, text, &error)) {
      result.Detail = error.empty() ? report : error;
      return failed(RemoteQueueResult::CannotWrite);
    }
  }
  // Packed with its pictures and sounds, read back whole by the packer.
  const std::string pack = NewJobFile(report, ".kex", result);
  if (pack.empty()) return failed(RemoteQueueResult::CannotWrite);
  PackOptions options = src.Pack;
  options.Now = when;
  result.Pack = PackReport(report, pack, src.BaseFolder, options);
  if (!result.Pack.RewrittenReport.empty()) result.ReportsMade.push_back(result.Pack.RewrittenReport);
  if (result.Pack.status != PackStatus::Packed) return failed(RemoteQueueResult::PackFailed);
  if (IsPackFile(pack) != kIsPackFile) {
    result.Detail = pack + ": read back, it is no pack";
    return failed(RemoteQueueResult::CannotWrite);
  }
  const std::string job = NewJobFile(stem, kPrintJobExtension, result);
  if (job.empty()) return failed(RemoteQueueResult::CannotWrite);
  if (!WriteFileAtomically(job, jobText, &error)) {
    result.Detail = error.empty() ? job : error;
    return failed(RemoteQueueResult::CannotWrite);
  }
  const std::optional<LocalDateTime> taken = EnterQueue(pack, job, queue, when, result);
  if (!taken) return failed(RemoteQueueResult::CannotWrite);
  // In the queue now: their former names may be another program's by the end.
  std::erase_if(result.ReportsMade, [&](const std::string& made) { return made == pack || made == job; });
  for (const std::string& moved : {pack, job}) ForgetProcessFiles(moved);
  return taken;
}

}  // namespace

namespace {

RemoteQueueResult QueueJobs(RemoteJobSource& src, const Folders& dirs, const RemotePrinter& printer,
                            const RemotePrintRequest& request, const LocalDateTime& now) {
  RemoteQueueResult result;
  const RemoteJobPlan plan = PlanRemoteJobs(src.Session, request);
  switch (plan.status) {
    case RemoteJobPlan::Planned: break;
    case RemoteJobPlan::NoSuchSection: result.status = RemoteQueueResult::NoSuchSection; return result;
    case RemoteJobPlan::NoPages: result.status = RemoteQueueResult::NoPages; return result;
    case RemoteJobPlan::CopiesRefused: result.status = RemoteQueueResult::CopiesRefused; return result;
  }
  const std::string temp = WorkSubfolder(dirs, "Temp");
  const std::string queue = WorkSubfolder(dirs, kPrintQueueFolder);
  const std::string ini = RemotePrinterFile(dirs.DataFolder);
  const SettingsFile sender(ini);
  const std::string jobText = "TO=" + printer.Recipient + "\r\n" + kPrintJobSubject + "\r\n" + kPrintJobMessage +
                              sender.Value("MY_NAME").value_or("") + "<" +
                              sender.Value("MY_E-MAIL_ADDRESS").value_or("") + ">\r\n";
  LocalDateTime when = now;
  for (int64_t set = 0; set < plan.Sets; ++set) {
    for (const RemoteJobPlan::Part& part : plan.Parts) {
      const std::optional<LocalDateTime> taken =
          QueueOneJob(src, temp, queue, printer, part, plan.CopiesEach, when, jobText, result);
      if (!taken) {
        // All the jobs of the print or none: the job file goes first, so
        // no sender takes a job whose pack is gone.
        for (const QueuedJob& job : result.Jobs) {
          ::unlink(job.JobFile.c_str());
          ::unlink(job.DataFile.c_str());
        }
        result.Jobs.clear();
        return result;
      }
      // The jobs of a print keep their order in the queue.
      when = NextSecond(*taken);
    }
  }
  return result;
}

}  // namespace

RemoteQueueResult QueueRemotePrint(RemoteJobSource& src, const Folders& dirs, const RemotePrinter& printer,
                                   const RemotePrintRequest& request, const LocalDateTime& now) {
  RemoteQueueResult result = QueueJobs(src, dirs, printer, request, now);
  for (const std::string& file : result.ReportsMade) RemoveProcessFile(file);
  result.ReportsMade.clear();
  return result;
}

OutputStatus QueueRemotePrintJob(OutputContext& ctx, const RemotePrinter& printer, const RemotePrintRequest& request,
                                 std::vector<QueuedJob>* jobs) {
  if (!ctx.ReportLoaded()) return OutputStatus::NothingLoaded;
  if (!PermissionGranted(ctx, Permission::Print)) return OutputStatus::NotAllowed;
  if (TrimBlanks(printer.Recipient).empty()) {
    ShowOutputError(ctx, outtext::kPrinterNotFound, printer.ShownName);
    return OutputStatus::Failed;
  }
  RemoteJobSource source{ctx.Session, ctx.Loader.CurrentReportFile, ctx.Loader.ResourceFolder(),
                         ShownReportPackOptions(ctx)};
  const RemoteQueueResult queued = QueueRemotePrint(source, ctx.Dirs, printer, request, ctx.Time().Now());
  // The status bar says what this print did, never what one before did.
  ctx.Ui.SetStatusText(queued.status == RemoteQueueResult::Queued
                           ? PagesText(ctx.Language(), static_cast<int64_t>(queued.Jobs.size()), outtext::kJobQueued,
                                       outtext::kJobsQueued) + " " + printer.ShownName
                           : ctx.Text(outtext::kNothingQueued) + " " + printer.ShownName);
  switch (queued.status) {
    case RemoteQueueResult::Queued:
      if (jobs) *jobs = queued.Jobs;
      return OutputStatus::Done;
    case RemoteQueueResult::NoSuchSection:
      ShowOutputError(ctx, outtext::kSectionNotFound, request.Section);
      break;
    case RemoteQueueResult::NoPages:
      ShowOutputError(ctx, outtext::kPagesNotInReport);
      break;
    case RemoteQueueResult::CopiesRefused:
      ShowOutputError(ctx, outtext::kBadValue, NumberToText(request.Copies));
      break;
    case RemoteQueueResult::CannotRead:
      ShowOutputError(ctx, outtext::kReportUnreadable, queued.Detail);
      break;
    case RemoteQueueResult::CannotWrite:
      ShowOutputError(ctx, outtext::kCannotCreate, queued.Detail);
      break;
    case RemoteQueueResult::PackFailed:
      ShowPackFailure(ctx, queued.Pack);
      break;
  }
  return OutputStatus::Failed;
}

}  // namespace kex
