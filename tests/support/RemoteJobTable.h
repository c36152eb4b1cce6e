#pragma once
// The choices a print sends to a printer at another site, and the jobs each
// must queue, as the site that prints them would print them. Every route to
// a remote printer (the window's print dialog, kexprint, the library through
// its arguments or its own dialog) is held to the same rows.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/LanguageTable.h"
#include "common/Settings.h"
#include "document/PackContainer.h"
#include "document/PackFile.h"
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

namespace kextest {

// e-printer.ini: "Branch" prints at another site on its "HQ-1".
inline const char* RemoteJobPrinters() {
  return "MY_NAME=Ann\r\nMY_E-MAIL_ADDRESS=ann@example.com\r\n[REMOTE PRINTERS]\r\n"
         "PRINTER_NAME=Branch\r\nEMAIL=branch@example.com\r\nPRINTER=HQ-1\r\n";
}

// Eight pages in three sections (Alpha 1-3, Beta 4-5, Omega 6-8): page n
// prints "Pn" under a header printing its page number, "Head n". The
// report asks for five copies of its own; the print's choice counts.
inline std::string RemoteJobReport() {
  std::string text = "COPIES=5\r\nPAGELENGTH=3000\r\nPAGEWIDTH=12000\r\nMAXY=2500\r\n[HEADER]\r\nHead {PAG}{\\N}\r\n[DATA]\r\n";
  for (int p = 1; p <= 8; ++p) {
    if (p == 1) text += ":Alpha\r\n";
    if (p == 4) text += ":Beta\r\n";
    if (p == 6) text += ":Omega\r\n";
    text += "P" + std::to_string(p) + "{\\N}\r\n";
    if (p < 8) text += "{\\NP}\r\n";
  }
  return text;
}

struct RemoteJobRow {
  const char* name;
  std::string pages;    // the page list; "" the whole report
  std::string section;  // "" none
  int copies;
  bool collate, odd, even;
  // The jobs in the order they print, "|" between them: the pages each
  // holds as it prints them ("3" for page "P3" under "Head 3"; "P3/H1" when
  // the header numbers it otherwise), and the copies it asks for. "none":
  // nothing is queued, and the print says why.
  const char* jobs;
};

inline const std::vector<RemoteJobRow>& RemoteJobRows() {
  static const std::vector<RemoteJobRow> rows{
      {"the whole report", "", "", 1, false, true, true, "1,2,3,4,5,6,7,8 x1"},
      {"pages keep their numbers", "3-4", "", 1, false, true, true, "3,4 x1"},
      {"odd pages only", "1-8", "", 1, false, true, false, "1 x1 | 3 x1 | 5 x1 | 7 x1"},
      {"copies of a run", "2-3", "", 3, false, true, true, "2,3 x3"},
      {"collated copies of a run", "2-3", "", 3, true, true, true, "2,3 x1 | 2,3 x1 | 2,3 x1"},
      {"even pages of a list with gaps and repeats", "6,3-4,4,7-9,20", "", 2, false, false, true, "4 x2 | 6 x2 | 8 x2"},
      {"collated copies of one page", "5", "", 2, true, true, true, "5 x2"},
      {"a section, odd pages", "1-2", "Beta", 1, false, true, false, "5 x1"},
      {"a section", "", "Omega", 2, true, true, true, "6,7,8 x1 | 6,7,8 x1"},
      {"a reversed range names no page", "5-3", "", 1, false, true, true, "none"},
      {"neither odd nor even pages", "", "", 1, false, false, false, "none"},
  };
  return rows;
}

// The "#EXPERTMODE" print string of a row for `report` on printer `printer`.
inline std::string RemoteJobArguments(const RemoteJobRow& row, const std::string& report,
                                      const std::string& printer = "Branch") {
  return "#EXPERTMODE|" + report + "|" + printer + "|" + row.pages + "|" + std::to_string(row.copies) + "|" +
         (row.collate ? "1" : "0") + "|" + (row.even ? "1" : "0") + "|" + (row.odd ? "1" : "0") + "|" + row.section +
         "|100||1";
}

// The files of `folder` ending in `ending`, in name order.
inline std::vector<std::string> FilesEndingIn(const std::string& folder, const std::string& ending) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string name = e->d_name; name.size() > ending.size() && name.ends_with(ending)) names.push_back(name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What the pages of a printed PDF show: "3" for a page printing "P3" under
// "Head 3", "P3/H1" where the numbers differ; "," between pages.
inline std::string PagesAsPrinted(const std::string& pdf) {
  const std::string text = RunCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null");
  static const std::regex marker("\\bP([0-9]+)\\b"), head("Head +([0-9]+)");
  std::string pages;
  size_t start = 0;
  for (size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1) {
    const std::string page = text.substr(start, ff - start);
    std::smatch m, h;
    const std::string p = std::regex_search(page, m, marker) ? m[1].str() : "?";
    const std::string n = std::regex_search(page, h, head) ? h[1].str() : "?";
    if (!pages.empty()) pages += ",";
    pages += p == n ? p : "P" + p + "/H" + n;
  }
  return pages;
}

// The site that takes the jobs: each job's report is printed as it comes,
// one copy, into a PDF file through kexprint, and its pages and COPIES are
// read. Jobs with the same report print once.
struct RemoteSite {
  explicit RemoteSite(std::string scratch) : folder(std::move(scratch)) {}
  std::string folder;  // scratch: unpacked jobs and their PDF files
  std::map<std::string, std::optional<std::string>> env;  // of the programs run
  std::map<std::string, std::string> printed;  // report text -> its pages

  // The queued jobs of `queue` as this site prints them, in stamp order:
  // "3,4 x1 | 6 x2"; "none" for an empty queue.
  std::string Jobs(const std::string& queue) {
    std::string jobs;
    for (const std::string& data : FilesEndingIn(queue, ".data")) {
      const std::string stamp = data.substr(0, data.size() - 5);
      std::string job = "(no .Printjob)";
      if (Exists(queue + "/" + stamp + ".Printjob")) job = Job(queue + "/" + data);
      jobs += (jobs.empty() ? "" : " | ") + job;
    }
    return jobs.empty() ? "none" : jobs;
  }

  std::string Job(const std::string& data) {
    std::string container, error;
    kex::UnpackedContainer unpacked;
    if (!kex::OpenPackFile(data, folder, container, &error) ||
        !kex::UnpackPackContainer(container, folder, kex::AssembleBuiltInShiftKey(), unpacked, &error))
      return "(no pack: " + error + ")";
    const std::string report = ReadFile(unpacked.report);
    if (!report.starts_with("PRINTER=HQ-1\r\n")) return "(no printer line)";
    const std::string copies = " x" + kex::ReadSettingValue(unpacked.report, "COPIES").value_or("?");
    if (auto known = printed.find(report); known != printed.end()) return known->second + copies;
    const std::string pdf = folder + "/job" + std::to_string(printed.size() + 1) + ".pdf";
    const ProgramRun run =
        RunProgram("kexprint", {"#EXPERTMODE|" + unpacked.report + "|||1|0|1|1||100||1|0|" + pdf}, env, folder, 120);
    const std::string pages = run.exitCode == 0 ? PagesAsPrinted(pdf) : "(not printed: " + run.err + ")";
    printed[report] = pages;
    return pages + copies;
  }
};

}  // namespace kextest
