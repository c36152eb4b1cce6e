#include "output/RemotePrint.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "common/Fields.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "output/PackReport.h"
#include "output/SubReport.h"
#include "platform/FileLookup.h"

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

std::vector<std::pair<int32_t, int32_t>> PageListRuns(const std::string& list) {
  std::vector<std::pair<int32_t, int32_t>> items, runs;
  int32_t first = 0, last = 0;
  if (!PageListSpan(list, first, last)) return runs;
  const int count = CountFields(list, ",");
  for (int n = 1; n <= count; ++n) {
    const std::string field = TrimBlanks(NthField(list, n, ","));
    const size_t dash = field.find('-');
    const int32_t a = *Whole32FromText(field.substr(0, dash));
    const int32_t b = dash == std::string::npos ? a : *Whole32FromText(field.substr(dash + 1));
    items.emplace_back(a, b);
  }
  std::sort(items.begin(), items.end());
  for (const auto& [a, b] : items) {
    if (!runs.empty() && int64_t(a) <= int64_t(runs.back().second) + 1) runs.back().second = std::max(runs.back().second, b);
    else runs.emplace_back(a, b);
  }
  return runs;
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

OutputStatus QueueRemotePrintJob(OutputContext& ctx, const RemotePrinter& printer, const PrintChoice& choice,
                                 QueuedJob* job) {
  if (!ctx.ReportLoaded()) return OutputStatus::NothingLoaded;
  if (!PermissionGranted(ctx, Permission::Print)) return OutputStatus::NotAllowed;
  if (TrimBlanks(printer.Recipient).empty()) {
    ShowOutputError(ctx, outtext::kPrinterNotFound, printer.ShownName);
    return OutputStatus::Failed;
  }
  const std::string temp = WorkSubfolder(ctx.Dirs, "Temp");
  const std::string queue = WorkSubfolder(ctx.Dirs, kPrintQueueFolder);
  LocalDateTime when = ctx.Time().Now();
  std::string stamp = JobStamp(when);
  constexpr int kStampAttempts = 86400;
  for (int i = 0; i < kStampAttempts; ++i) {
    if (!Taken(temp + "/" + stamp + kPrintJobDataExtension) &&
        !Taken(queue + "/" + stamp + kPrintJobDataExtension) && !Taken(queue + "/" + stamp + kPrintJobExtension))
      break;
    when = NextSecond(when);
    stamp = JobStamp(when);
  }
  const std::string report = temp + "/" + stamp + kPrintJobDataExtension;

  // The report to print.
  std::string error;
  const std::string& current = ctx.Loader.CurrentReportFile;
  if (choice.kind == PrintChoice::WholeReport) {
    std::string bytes;
    if (!ReadWholeFile(current, bytes)) {
      ShowOutputError(ctx, outtext::kReportUnreadable, current);
      return OutputStatus::Failed;
    }
    if (!WriteFileAtomically(report, bytes, &error)) {
      ShowOutputError(ctx, outtext::kCannotCreate, error);
      return OutputStatus::Failed;
    }
  } else {
    const bool section = choice.kind == PrintChoice::Section;
    const SubReportStatus status =
        WriteSubReport(ctx.Session, current, report, section ? 0 : choice.First, section ? 0 : choice.Last,
                       section ? choice.SectionName : std::string(), &error);
    switch (status) {
      case SubReportStatus::Written:
        break;
      case SubReportStatus::SectionNotFound:
        ShowOutputError(ctx, outtext::kSectionNotFound, choice.SectionName);
        return OutputStatus::Failed;
      case SubReportStatus::PagesNotFound:
        ShowOutputError(ctx, outtext::kPagesNotInReport);
        return OutputStatus::Failed;
      case SubReportStatus::CannotRead:
        ShowOutputError(ctx, outtext::kReportUnreadable, error);
        return OutputStatus::Failed;
      case SubReportStatus::CannotWrite:
        ShowOutputError(ctx, outtext::kCannotCreate, error);
        return OutputStatus::Failed;
    }
  }

  // The remote printer's line first; the report's own printer lines go.
  {
    LineReader in(report);
    std::string withPrinter = "PRINTER=" + printer.RemoteName + "\r\n", line;
    while (in.Next(line)) {
      if (Upper(TrimBlanks(line)).starts_with("PRINTER=")) continue;
      withPrinter += line;
      withPrinter += "\r\n";
    }
    if (!in.IsOpen() || in.Failed() || !WriteFileAtomically(report, withPrinter, &error)) {
      ShowOutputError(ctx, outtext::kCannotCreate, error.empty() ? report : error);
      return OutputStatus::Failed;
    }
  }

  // Packed with its pictures and sounds, then moved into the queue whole.
  const std::string pack = report + ".kex";
  PackOptions options = ShownReportPackOptions(ctx);
  PackResult packed = PackReport(report, pack, ctx.Loader.ResourceFolder(), options);
  if (packed.status != PackStatus::Packed) {
    ShowPackFailure(ctx, packed);
    return OutputStatus::Failed;
  }
  const std::string data = queue + "/" + stamp + kPrintJobDataExtension;
  if (::rename(pack.c_str(), data.c_str()) != 0) {
    ::unlink(pack.c_str());
    ShowOutputError(ctx, outtext::kCannotCreate, data);
    return OutputStatus::Failed;
  }

  const std::string ini = RemotePrinterFile(ctx.Dirs.DataFolder);
  const std::string name = ReadSettingValue(ini, "MY_NAME").value_or("");
  const std::string address = ReadSettingValue(ini, "MY_E-MAIL_ADDRESS").value_or("");
  const std::string jobText = "TO=" + printer.Recipient + "\r\n" + kPrintJobSubject + "\r\n" + kPrintJobMessage +
                              name + "<" + address + ">\r\n";
  const std::string jobFile = queue + "/" + stamp + kPrintJobExtension;
  if (!WriteFileAtomically(jobFile, jobText, &error)) {
    ::unlink(data.c_str());
    ShowOutputError(ctx, outtext::kCannotCreate, error);
    return OutputStatus::Failed;
  }
  if (job) *job = {stamp, data, jobFile};
  return OutputStatus::Done;
}

}  // namespace kex
