#pragma once
// A fresh control in its own folders: PROGRAMDATA and TEMP point into a
// temporary folder, the program folder holds a copy of the language file,
// no printer is installed unless a test names some, and pages printed go
// into PDF files read back with pdftotext.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/LanguageTable.h"
#include "control/ControlProcess.h"
#include "control/Kex.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

namespace kex {
inline void PrintTo(const Variant& v, std::ostream* os) {
  if (v.IsEmpty()) *os << "(empty)";
  else if (v.IsNumber()) *os << v.Text();
  else *os << '"' << v.Text() << '"';
}
}  // namespace kex

namespace kextest {

// The text of a PDF, pages separated by form feeds.
inline std::string PdfText(const std::string& pdf) {
  return RunCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null");
}

inline int PdfPages(const std::string& pdf) {
  const std::string info = RunCommand("pdfinfo '" + pdf + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  if (at == std::string::npos) return -1;
  return std::atoi(info.c_str() + at + 6);
}

// The text of each page.
inline std::vector<std::string> PdfPageTexts(const std::string& pdf) {
  std::vector<std::string> pages;
  std::string text = PdfText(pdf);
  size_t start = 0;
  while (true) {
    size_t ff = text.find('\f', start);
    if (ff == std::string::npos) break;
    pages.push_back(text.substr(start, ff - start));
    start = ff + 1;
  }
  return pages;
}

inline void WriteProgram(const std::string& path, const std::string& body) {
  WriteFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

inline void WriteLoggingProgram(const std::string& path, const std::string& log) {
  WriteProgram(path,
               "out=\"argc=$#\n\"\n"
               "for a in \"$@\"; do out=\"$out[$a]\n\"; done\n"
               "printf '%s' \"$out\" >> '" + log + "'\n");
}

// The log once something was written to it, or "" when nothing came
// before the wait for a hang ended (the program runs on its own).
inline std::string AwaitFile(const std::string& path) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
  while (std::chrono::steady_clock::now() < until) {
    std::string text = ReadFile(path);
    if (!text.empty()) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

struct ControlFixture {
  TempDir dir;
  std::string programFolder = dir / "program";
  std::string dataFolder = dir / "data/Kex";
  std::string workFolder = dir / "temp/Kex";
  EnvGuard programData{"PROGRAMDATA", dir / "data"};
  EnvGuard temp{"TEMP", dir / "temp"};
  EnvGuard tmp{"TMP", std::nullopt};
  kex::ScriptedMessageBoxes boxes;
  // 5 March 2024, 09:05:03.
  kex::FixedClock clock{kex::LocalDateTime{2024, 3, 5, 9, 5, 3, 2}};
  std::unique_ptr<kex::FixedPrinterDirectory> catalog;
  std::unique_ptr<kex::ControlProcess> process;
  std::unique_ptr<kex::Kex> kex;

  explicit ControlFixture(std::vector<std::string> printers = {}) {
    ::mkdir(programFolder.c_str(), 0755);
    ::mkdir((dir / "data").c_str(), 0755);
    ::mkdir(dataFolder.c_str(), 0755);
    ::mkdir((dir / "temp").c_str(), 0755);
    WriteFile(programFolder + "/KEX.LNG", ReadFile(std::string(KEX_PROGRAM_DIR) + "/KEX.LNG"));
    catalog = std::make_unique<kex::FixedPrinterDirectory>(std::move(printers));
    process = std::make_unique<kex::ControlProcess>(catalog.get(), &boxes, &clock);
    process->Dirs.ProgramFolder = programFolder;
    kex = std::make_unique<kex::Kex>(*process);
  }

  // A file in the test's folder with `text`, its lines ended by CR LF.
  std::string Write(const std::string& name, const std::string& text) {
    std::string crlf;
    for (char c : text) {
      if (c == '\n') crlf += "\r\n";
      else crlf += c;
    }
    const std::string path = dir / name;
    WriteFile(path, crlf);
    return path;
  }

  // A find condition leaving out the lock file this process holds in the
  // work folder while it runs.
  static std::string NotOwnLock() { return " -not -name kex-" + std::to_string(::getpid()) + ".lock"; }

  // What the calls left in the work folder besides its own folders and
  // this process's lock file; the cache keeps what was fetched, on purpose.
  std::string WorkFilesLeft() const {
    return RunCommand("find '" + workFolder + "' -mindepth 1 -not -name Temp -not -name E-Queue -not -name E-Queue-in" +
                      NotOwnLock() + " -not -path '" + workFolder + "/Cache*'");
  }

  // `program` (a name in the program folder or a path) run in the test's
  // folder with these folders, as a user runs it without a display.
  // `env` is added to (nullopt: removed from) what it gets besides.
  ProgramRun RunHere(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::optional<std::string>>& env = {}) const {
    // The Qt application the library makes for a host lives until the end,
    // also when another program starts the host.
    const bool host = program.ends_with("kexhost") ||
                      std::any_of(args.begin(), args.end(), [](const std::string& a) { return a.ends_with("/kexhost"); });
    // The sanitizer's own options stay: without them its leak check can
    // crash at the end of a program that did its work.
    const char* options = std::getenv("ASAN_OPTIONS");
    std::string asan = options ? options : "";
    if (host) asan += std::string(asan.empty() ? "" : ":") + "detect_leaks=0";
    std::map<std::string, std::optional<std::string>> all = {{"TEMP", dir / "temp"},
                                                             {"PROGRAMDATA", dir / "data"},
                                                             {"QT_QPA_PLATFORM", std::nullopt},
                                                             {"DISPLAY", std::nullopt},
                                                             {"WAYLAND_DISPLAY", std::nullopt},
                                                             {"ASAN_OPTIONS", asan}};
    for (const auto& [name, value] : env) all[name] = value;
    return RunProgram(program, args, all, dir.path(), 120);
  }

  int ResponseCode() const {
    double n = -1;
    kex->Response.ToNumber(n);
    return kex->Response.IsEmpty() ? -1 : static_cast<int>(n);
  }
};

}  // namespace kextest
