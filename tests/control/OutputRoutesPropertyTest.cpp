// Every way a report leaves the system for a file writes the one file the
// user named, whole, or leaves the folder as it was and says why.
//
// The routes are enumerated, not sampled: each writer (kex2pdf; kexprint,
// as the window's print dialog starts it for a PDF file; the library in a
// host, with print arguments, with the report's own COPIES, and packing;
// the window's exports to PDF, delimited text, plain text, spreadsheet and
// workbook, through kexexport) with each choice of copies, collation and
// pages it takes, into a new file and over one of the user's, always beside
// unrelated files named as the target with "-2" and "-3"; and over the
// user's file with no file allowed to grow past each of several sizes, and
// on a nearly full disk. The library and the exports make all their
// outputs of one condition in one process, as a host or the window makes
// one after another; kexprint, the library behind one argument, makes the
// choice that asks most under each condition. The sizes lie around what
// this report's outputs and work files take, so that some outputs are cut
// short at each and others are whole. What is written is read back by
// readers that are none of ours (tools/output_summary.py) and compared with
// what was asked.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/ProgramRun.h"
#include "support/TestSupport.h"

namespace {

constexpr int kPages = 4;
constexpr int kRowsPerPage = 12;
// Programs run side by side: they mostly wait.
constexpr int kWorkers = 4;

const std::string kTools = std::string(KEX_TEST_DATA) + "/../tools/";

// Four pages of rows of three cells; the report's own COPIES when given.
std::string Report(int copies) {
  std::string text = copies > 1 ? "COPIES=" + std::to_string(copies) + "\r\n" : "";
  text += "[HEADER]\r\n[DATA]\r\n";
  for (int page = 1; page <= kPages; ++page)
    for (int row = 1; row <= kRowsPerPage; ++row)
      text += "{1}Page " + std::to_string(page) + "{3000}Row " + std::to_string(row) + "{6000}" +
              std::to_string(page) + "." + std::to_string(row) + "5" +
              (row < kRowsPerPage ? "{\\N}" : page < kPages ? "{\\NP}" : "{\\N}") + "\r\n";
  return text;
}

struct Choice {
  int copies = 1;
  int collate = 0;
  std::string pages;  // a page list; "": the whole report
};

std::string Describe(const Choice& c) {
  return std::to_string(c.copies) + (c.copies == 1 ? " copy" : " copies") + (c.collate ? ", collated" : "") +
         ", pages " + (c.pages.empty() ? "all" : c.pages);
}

bool Listed(int page, const std::string& list) {
  for (size_t from = 0; from <= list.size();) {
    const size_t comma = std::min(list.find(',', from), list.size());
    const std::string item = list.substr(from, comma - from);
    const size_t dash = item.find('-');
    const int first = std::stoi(item);
    const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
    if (page >= first && page <= last) return true;
    from = comma + 1;
  }
  return false;
}

// The pages in the order a printer gets them: every page listed, in the
// report's order; collated, the whole run again for each copy, else each
// page as many times as there are copies.
std::vector<int> PrintedPages(const Choice& c) {
  std::vector<int> listed, printed;
  for (int page = 1; page <= kPages; ++page)
    if (c.pages.empty() || Listed(page, c.pages)) listed.push_back(page);
  for (int round = 1; round <= (c.collate ? c.copies : 1); ++round)
    for (int page : listed)
      for (int copy = 1; copy <= (c.collate ? 1 : c.copies); ++copy) printed.push_back(page);
  return printed;
}

// The programs, and how one output is asked of each.
enum class Program { Kex2pdf, Kexprint, Library, Export };
enum class Takes { Nothing, ReportCopies, Everything };

struct Route {
  const char* name;
  const char* kind;  // the target's extension and the reader's kind
  Program program;
  Takes takes;
};

const Route kRoutes[] = {
    {"kex2pdf", "pdf", Program::Kex2pdf, Takes::Nothing},
    {"the print dialog's PDF file (kexprint)", "pdf", Program::Kexprint, Takes::Everything},
    {"the library with print arguments", "pdf", Program::Library, Takes::Everything},
    {"the library with the report's COPIES", "pdf", Program::Library, Takes::ReportCopies},
    {"the library's pack", "kex", Program::Library, Takes::Nothing},
    {"the window's PDF export", "pdf", Program::Export, Takes::Nothing},
    {"the window's delimited text", "csv", Program::Export, Takes::Nothing},
    {"the window's plain text", "txt", Program::Export, Takes::Nothing},
    {"the window's spreadsheet", "xls", Program::Export, Takes::Nothing},
    {"the window's workbook", "xlsx", Program::Export, Takes::Nothing},
};

std::vector<Choice> ChoicesOf(const Route& route) {
  if (route.takes == Takes::Nothing) return {Choice{}};
  std::vector<Choice> choices;
  for (int copies : {1, 2}) {
    if (route.takes == Takes::ReportCopies) {
      choices.push_back({copies, 0, ""});
      continue;
    }
    // One copy collated is no other print than one copy.
    for (int collate : {0, 1})
      for (const char* pages : {"", "2-3", "3,1"})
        if (copies > 1 || collate == 0) choices.push_back({copies, collate, pages});
  }
  return choices;
}

// What stands in a program's way while it makes its outputs.
struct Condition {
  std::string name;
  long limit = -1;              // no file may grow past so many bytes; -1: none
  long room = -1;               // a full disk with so many bytes of room; -1: not full
  const char* cause = nullptr;  // what a refusal names; none: every output is written
};

// Nothing; file sizes from none to more than any output here takes; a
// full disk. The exports' limit starts once the report is shown, as a disk
// fills under the window; the programs' covers their whole work.
std::vector<Condition> Conditions(Program program, bool fullDisk) {
  if (fullDisk)
    return {{"a disk with 6 KiB of room", -1, 6 << 10, "No space left on device"}};
  std::vector<Condition> all{{"room to spare"}};
  const std::vector<long> sizes =
      program == Program::Export ? std::vector<long>{1 << 10, 7 << 10, 12 << 10} : std::vector<long>{0, 8 << 10, 16 << 10};
  for (long limit : sizes)
    all.push_back({"files of at most " + std::to_string(limit) + " bytes", limit, -1, "File too large"});
  return all;
}

// What a folder holds: each file's name and bytes.
using Folder = std::map<std::string, std::string>;

Folder Snapshot(const std::string& folder) {
  Folder files;
  for (const std::string& name : kextest::FolderNames(folder)) files[name] = kextest::ReadFile(folder + "/" + name);
  return files;
}

// One output asked for: a route with a choice, into a new file or over one
// of the user's, in a folder of its own.
struct Row {
  const Route* route;
  Choice choice;
  bool existing;
  std::string folder;  // its name under the run's folder
  std::string Name() const { return std::string("t.") + route->kind; }
};

// Why an output read back whole is not what was asked: the pages a printer
// gets, one entry in a pack, or every row of every page.
std::string Unexpected(const Row& row, const std::string& summary) {
  std::vector<std::string> lines;
  for (size_t from = 0, end; (end = summary.find('\n', from)) != std::string::npos; from = end + 1)
    lines.push_back(summary.substr(from, end - from));
  const std::string kind = row.route->kind;
  if (kind == "pdf") {
    const std::vector<int> pages = PrintedPages(row.choice);
    bool same = lines.size() == pages.size() + 1 && lines[0] == "pages " + std::to_string(pages.size());
    for (size_t i = 0; same && i < pages.size(); ++i)
      same = lines[i + 1].rfind("Page " + std::to_string(pages[i]) + " ", 0) == 0;
    return same ? std::string() : "the PDF is not the pages asked for:\n" + summary;
  }
  if (kind == "kex") return lines.size() == 1 ? std::string() : "the pack holds:\n" + summary;
  size_t at = 0;
  for (int page = 1; page <= kPages; ++page)
    for (int r = 1; r <= kRowsPerPage; ++r) {
      const std::string p = "Page " + std::to_string(page), n = "Row " + std::to_string(r);
      while (at < lines.size() && (lines[at].find(p) == std::string::npos || lines[at].find(n) == std::string::npos))
        ++at;
      if (at == lines.size()) return p + ", " + n + " is missing from:\n" + summary;
    }
  return {};
}

// Outputs of one program under one condition, in one process where the
// program makes several.
class Run {
 public:
  Run(Program program, const Condition& condition, std::vector<Row> rows)
      : program_(program), condition_(condition), rows_(std::move(rows)) {
    for (const char* folder : {"data", "temp", "reports"}) ::mkdir((dir_ / folder).c_str(), 0755);
    kextest::WriteFile(dir_ / "reports/r.kex", Report(1));
    kextest::WriteFile(dir_ / "reports/copies.kex", Report(2));
  }

  // What went wrong, one line each.
  std::vector<std::string> Go() {
    const bool onDisk = condition_.room >= 0;
    // On a full disk the folders are made in the disk's own namespace from these.
    const std::string out = dir_ / "out", prepared = onDisk ? out + ".before" : out;
    ::mkdir(out.c_str(), 0755);
    ::mkdir(prepared.c_str(), 0755);
    std::vector<Folder> before;
    for (const Row& row : rows_) before.push_back(Prepare(prepared + "/" + row.folder, row));

    std::vector<std::string> args = Arguments(out);
    std::string runner = ProgramName();
    if (condition_.limit >= 0 && program_ == Program::Export) {
      args.insert(args.begin(), "--limit=" + std::to_string(condition_.limit));
    } else if (condition_.limit >= 0) {
      args.insert(args.begin(), {std::to_string(condition_.limit), std::string(KEX_PROGRAM_DIR) + "/" + runner});
      runner = "kexlimit";
    } else if (onDisk) {
      args.insert(args.begin(), {kTools + "on_full_disk.sh", out, std::to_string(condition_.room),
                                 std::string(KEX_PROGRAM_DIR) + "/" + runner});
      runner = "/bin/sh";
    }
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The Qt application the library makes for a host lives until the end.
    const std::string leaks = program_ == Program::Library ? "detect_leaks=0" : "";
    const kextest::ProgramRun run = kextest::RunProgram(
        runner, args,
        {{"TEMP", dir_ / "temp"},
         {"PROGRAMDATA", dir_ / "data"},
         {"QT_QPA_PLATFORM", std::nullopt},
         {"DISPLAY", std::nullopt},
         {"WAYLAND_DISPLAY", std::nullopt},
         {"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan && !leaks.empty() ? ":" : "") + leaks}},
        dir_.path(), kextest::kHangSeconds);
    if (run.timedOut) return {ProgramName() + ", " + condition_.name + ": did not end"};
    if (onDisk && run.exitCode == 125) return {"no full disk could be made: " + run.err};
    const std::string after = onDisk ? out + ".after" : out;
    std::vector<std::pair<const Row*, std::string>> written;
    for (size_t i = 0; i < rows_.size(); ++i)
      if (auto copy = Check(rows_[i], before[i], Snapshot(after + "/" + rows_[i].folder), run))
        written.emplace_back(&rows_[i], *copy);
    ReadBack(written);
    const std::string left = kextest::RunCommand("find '" + dir_ / "temp/Kex" +
                                                 "' -mindepth 1 -not -name Temp -not -name E-Queue "
                                                 "-not -name E-Queue-in -not -path '*/Cache*' 2>/dev/null");
    if (!left.empty()) problems_.push_back(ProgramName() + ", " + condition_.name + ": work files were left: " + left);
    return problems_;
  }

 private:
  std::string ProgramName() const {
    switch (program_) {
      case Program::Kex2pdf: return "kex2pdf";
      case Program::Kexprint: return "kexprint";
      case Program::Library: return "kexhost";
      case Program::Export: return "kexexport";
    }
    return {};
  }

  std::string ReportOf(const Row& row) const {
    return dir_ / (row.route->takes == Takes::ReportCopies && row.choice.copies > 1 ? "reports/copies.kex"
                                                                                    : "reports/r.kex");
  }

  // The folder as the user has it: files named as later copies of a print
  // once were, another file, and maybe the target.
  Folder Prepare(const std::string& folder, const Row& row) {
    ::mkdir(folder.c_str(), 0755);
    const std::string kind = row.route->kind;
    kextest::WriteFile(folder + "/t-2." + kind, "unrelated");
    kextest::WriteFile(folder + "/t-3." + kind, "another");
    kextest::WriteFile(folder + "/notes.txt", "the user's");
    if (row.existing) kextest::WriteFile(folder + "/" + row.Name(), "precious");
    return Snapshot(folder);
  }

  static std::string PrintString(const std::string& report, const std::string& target, const Choice& c) {
    // The fields as the window's print dialog writes them for a PDF file.
    return "#EXPERTMODE|" + report + "||" + c.pages + "|" + std::to_string(c.copies) + "|" +
           std::to_string(c.collate) + "|1|1||100||1|0|" + target;
  }

  std::vector<std::string> Arguments(const std::string& out) {
    std::vector<std::string> args;
    const Row& first = rows_.front();
    const std::string target = out + "/" + first.folder + "/" + first.Name();
    switch (program_) {
      case Program::Kex2pdf: return {ReportOf(first), target};
      case Program::Kexprint: return {PrintString(ReportOf(first), target, first.choice)};
      case Program::Export:
        args.push_back(ReportOf(first));
        for (const Row& row : rows_) args.push_back(out + "/" + row.folder + "/" + row.Name());
        return args;
      case Program::Library: {
        // One call a line, on a Kex of its own: the calls with the report's
        // own options first, as a fresh host makes them.
        std::string calls;
        for (const Row& row : rows_) {
          const std::string to = out + "/" + row.folder + "/" + row.Name();
          if (row.route->takes == Takes::Everything)
            calls += "--print\t" + PrintString(ReportOf(row), to, row.choice) + "\t" + to + "\n";
          else if (std::string(row.route->kind) == "kex")
            calls += "--pack\t" + ReportOf(row) + "\t" + to + "\n";
          else
            calls += ReportOf(row) + "\t" + to + "\n";
        }
        kextest::WriteFile(dir_ / "calls.txt", calls);
        return {"--each", dir_ / "calls.txt"};
      }
    }
    return args;
  }

  // Whether the program said it wrote `row`'s output, and what it said.
  bool Done(const Row& row, const kextest::ProgramRun& run, std::string& said) const {
    const std::string target = "/" + row.folder + "/" + row.Name();
    switch (program_) {
      case Program::Kex2pdf:
      case Program::Kexprint: said = run.err; return run.exitCode == 0;
      case Program::Export: {
        // Its words of this target: what it said since the last target it
        // did not write, up to its line of this one; all of them when the
        // report was not shown.
        const size_t end = run.err.find(target + ": nothing was written\n");
        if (end == std::string::npos) {
          said = run.err;
        } else {
          const size_t last = run.err.rfind(": nothing was written\n", end);
          const size_t from = last == std::string::npos ? 0 : last + 22;
          said = run.err.substr(from, end - from) + target;
        }
        if (rows_.size() == 1) return run.exitCode == 0;
        const size_t at = run.out.find(target + ": ");
        return at != std::string::npos && run.out.compare(at + target.size() + 2, 8, "written\n") == 0;
      }
      case Program::Library: {
        // The call's answer: its Response and LastError.
        const size_t call = run.out.find(target + "\n");
        const size_t response = call == std::string::npos ? call : run.out.find("response: ", call);
        if (response == std::string::npos) {
          said = run.out + run.err;
          return false;
        }
        const size_t next = run.out.find("\ncall: ", response);
        said = run.out.substr(response, next == std::string::npos ? std::string::npos : next - response);
        return said.rfind("response: 0|", 0) == 0;
      }
    }
    return false;
  }

  void Problem(const Row& row, const std::string& what) {
    problems_.push_back(std::string(row.route->name) + ", " + Describe(row.choice) + ", " +
                        (row.existing ? "over the user's file" : "a new file") +
                        (condition_.cause ? ", " + condition_.name : std::string()) + ": " + what);
  }

  // The folder afterwards, and what the program said of the row; the file
  // to read back when it said the row was written.
  std::optional<std::string> Check(const Row& row, const Folder& before, const Folder& after,
                                   const kextest::ProgramRun& run) {
    const std::string name = row.Name();
    // Nothing but the target is new or changed.
    for (const auto& [file, bytes] : after)
      if (file != name && (!before.count(file) || before.at(file) != bytes)) Problem(row, file + " was written");
    for (const auto& [file, bytes] : before)
      if (!after.count(file) && file != name) Problem(row, file + " was removed");
    std::string said;
    if (!Done(row, run, said)) {
      if (!condition_.cause) {
        Problem(row, "failed: " + said);
        return std::nullopt;
      }
      if (after.count(name) != before.count(name) || (after.count(name) && after.at(name) != before.at(name)))
        Problem(row, "failed, and changed the target: " + said);
      if (said.find(condition_.cause) == std::string::npos) Problem(row, "failed without naming the cause: " + said);
      return std::nullopt;
    }
    if (!after.count(name)) {
      Problem(row, "said it was done and wrote nothing");
      return std::nullopt;
    }
    const std::string copy = dir_ / (row.folder + "." + row.route->kind);
    kextest::WriteFile(copy, after.at(name));
    return copy;
  }

  // Every output written, read back whole, as asked.
  void ReadBack(const std::vector<std::pair<const Row*, std::string>>& written) {
    if (written.empty()) return;
    std::vector<std::string> args{kTools + "output_summary.py"};
    for (const auto& [row, copy] : written) args.insert(args.end(), {row->route->kind, copy});
    const kextest::ProgramRun read = kextest::RunProgram("/usr/bin/python3", args, {}, dir_.path(), kextest::kHangSeconds);
    for (const auto& [row, copy] : written) {
      const size_t whole = read.out.find("== " + copy + "\n");
      if (whole == std::string::npos) {
        const size_t broken = read.out.find("!! " + copy);
        Problem(*row, "said it was done and wrote a broken file: " +
                          (broken == std::string::npos ? read.err : read.out.substr(broken, read.out.find('\n', broken) - broken)));
        continue;
      }
      const size_t from = whole + copy.size() + 4;
      size_t end = read.out.size();
      for (const char* next : {"\n== ", "\n!! "})
        if (const size_t at = read.out.find(next, from); at != std::string::npos) end = std::min(end, at + 1);
      if (const std::string why = Unexpected(*row, read.out.substr(from, end - from)); !why.empty()) Problem(*row, why);
    }
  }

  const Program program_;
  const Condition condition_;
  const std::vector<Row> rows_;
  kextest::TempDir dir_;
  std::vector<std::string> problems_;
};

// Every route with every choice under every condition, a few programs at a time.
void RunEveryRoute(bool fullDisk) {
  std::vector<std::function<std::vector<std::string>()>> runs;
  // The longest first, so that no one run ends the test alone.
  for (Program program : {Program::Library, Program::Export, Program::Kex2pdf, Program::Kexprint})
    for (const Condition& condition : Conditions(program, fullDisk)) {
      std::vector<Row> rows;
      for (const Route& route : kRoutes) {
        if (route.program != program) continue;
        for (const Choice& choice : ChoicesOf(route)) {
          // kexprint: the choice that asks most, as the library makes every one.
          if (program == Program::Kexprint && !(choice.copies == 2 && choice.collate == 0 && choice.pages == "3,1"))
            continue;
          for (bool existing : {false, true}) {
            // A limit or a full disk stands in the way of replacing the user's file.
            if (condition.cause && !existing) continue;
            rows.push_back({&route, choice, existing, "row" + std::to_string(rows.size() + 1)});
          }
        }
      }
      // One process makes them all where a host or the window would (the
      // new files and the replaced ones apart, to share the work out); each
      // of the programs makes one.
      if (program == Program::Library || program == Program::Export) {
        for (bool existing : {false, true}) {
          std::vector<Row> some;
          for (const Row& row : rows)
            if (row.existing == existing) some.push_back(row);
          if (!some.empty()) runs.push_back([=] { return Run(program, condition, some).Go(); });
        }
        continue;
      }
      for (const Row& row : rows) runs.push_back([=] { return Run(program, condition, {row}).Go(); });
    }
  std::atomic<size_t> next{0};
  std::mutex lock;
  std::vector<std::string> problems;
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < runs.size();) {
        const std::vector<std::string> found = runs[i]();
        std::lock_guard<std::mutex> guard(lock);
        problems.insert(problems.end(), found.begin(), found.end());
      }
    });
  for (std::thread& w : workers) w.join();
  for (const std::string& p : problems) ADD_FAILURE() << p;
}

TEST(OutputRoutes, EachWritesTheFileNamedWholeOrLeavesTheFolderAsItWas) { RunEveryRoute(false); }

// A real full disk where a file system can be mounted without being root
// (in a user namespace); else told as skipped, the file-size limits above
// standing in for it.
TEST(OutputRoutes, OnAFullDiskEachWritesTheFileNamedWholeOrLeavesTheFolderAsItWas) {
  kextest::TempDir probe;
  const std::string said =
      kextest::RunCommand("sh '" + kTools + "on_full_disk.sh' --probe '" + probe.path() + "' 2>&1 && echo mounted");
  if (said.find("mounted") == std::string::npos) GTEST_SKIP() << "no file system can be mounted here: " << said;
  RunEveryRoute(true);
}

}  // namespace
