#pragma once
// Reports loaded through the real loader into a session with a recording
// surface, an output context over them, and helpers that run Python's
// standard modules as independent readers of what the exports write.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "common/Folders.h"
#include "common/StartupOptions.h"
#include "common/TextFile.h"
#include "common/ViewerSettings.h"
#include "document/Paging.h"
#include "document/ReportLoader.h"
#include "document/SessionFixture.h"
#include "output/Exports.h"
#include "output/OutputContext.h"
#include "platform/Desktop.h"
#include "platform/net/Downloader.h"

extern char** environ;

namespace kextest {

class LoaderWindow : public kex::LoaderUi {
 public:
  kex::ReportSession* session = nullptr;
  void RunViewerCommand(const std::string& c) override {
    if (kex::Upper(c) == "ZULCMDFIRSTPAGE" && session) {
      session->Interp.Pages.CurrentPage = 1;
      kex::DrawCurrentPage(*session, 0);
    }
  }
};

// Every entry an output path may show reads "<n>", so a test sees which one.
inline kex::LanguageTable OutputLanguage() {
  kex::LanguageTable t = PagingLanguage();
  for (int n = 0; n <= 500; ++n) {
    if (n == 151 || n == 152) continue;
    t.entries[static_cast<size_t>(n)] = "<" + std::to_string(n) + ">";
  }
  t.BuiltInShiftKey = kex::AssembleBuiltInShiftKey();
  return t;
}

// A window that records progress, status texts and saved pictures, and can
// press Cancel while an export runs.
class RecordingOutputUi : public kex::OutputUi, public kex::ProgressSink {
 public:
  kex::ProgressSink* Progress() override { return this; }
  void Start(const std::string& caption, int64_t maximum) override {
    captions.push_back(caption);
    shown = true;
    if (onStart) onStart();
  }
  void Advance(int64_t value) override { last = value; }
  void Finish() override { shown = false; }
  void ProcessPendingEvents() override {
    ++events;
    if (cancelAfter > 0 && events >= cancelAfter && cancelFlag) *cancelFlag = true;
  }
  void SetBusy(bool b) override { busyNow = b; }
  bool PagePicture(std::string& bitmap, std::string& error) override {
    ++pictures;
    bitmap = "BM picture";
    return true;
  }
  std::function<void()> onStart;  // when a long piece of work begins
  std::vector<std::string> captions;
  int pictures = 0;
  bool shown = false;
  bool busyNow = false;
  int64_t last = 0;
  int events = 0;
  int cancelAfter = 0;
  bool* cancelFlag = nullptr;
};

class ChangedMarks : public kex::AnnotatedReportWriter {
 public:
  bool changed = false;
  int packed = 0;
  bool AnnotationsChanged() const override { return changed; }
  void MarkPacked() override {
    changed = false;
    ++packed;
  }
};

struct OutputFixture {
  TempDir dir;
  kex::Folders folders;
  kex::RecordingSurface surface;
  NoBarcodes barcodes;
  kex::ScriptedMessageBoxes boxes;
  kex::LanguageTable language = OutputLanguage();
  kex::FixedClock clock{kex::LocalDateTime{2026, 3, 5, 9, 5, 3, 4}};
  LoaderWindow window;
  kex::ReportSession session{surface, barcodes, boxes, language, clock, window};
  kex::ViewerSettings settings;
  kex::StartupOptions options;
  kex::BarHeights bars;
  kex::Downloader downloader;
  kex::ConversionServices conversions;
  kex::RecordingBusyPointer busy;
  kex::ReportLoader loader{session, window, folders, settings, options, bars, downloader, conversions, busy};
  RecordingOutputUi ui;
  ChangedMarks marks;
  kex::OutputContext ctx{session, loader, folders, ui, marks, {}};
  kex::OutputState state;

  OutputFixture() {
    folders.WorkFolder = dir / "work";
    folders.DataFolder = dir / "data";
    folders.ProgramFolder = dir / "program";
    folders.MaxPages = 1000;
    ::mkdir(folders.ProgramFolder.c_str(), 0700);
    kex::CreateWorkFolders(folders, kex::FolderOwner::Viewer, nullptr);
    settings.MaxYDefault = "500";
    window.session = &session;
    loader.Hour = 9, loader.Minute = 5, loader.Second = 7;
  }

  std::string Report(const std::string& name, const std::string& text) {
    WriteFile(dir / name, text);
    return dir / name;
  }
  // Loads `text` as the report `name`; false when the loader refused it.
  bool Load(const std::string& name, const std::string& text) {
    const std::string path = Report(name, text);
    loader.CurrentReportFile = path;
    loader.ReportAddress = path;
    loader.ActivateGuard = 0;
    return loader.Form_activate() == decltype(loader.Form_activate())::Loaded;
  }
  std::string LastBox() const { return boxes.shown.empty() ? "" : boxes.shown.back().text; }
};

struct ProcessOutput {
  int status = -1;
  std::string out;
};

// Runs `program` with `args` and gives its exit status and standard output.
inline ProcessOutput RunProgram(const std::string& program, const std::vector<std::string>& args) {
  ProcessOutput result;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  char buf[4096];
  ssize_t n;
  while (pid > 0 && (n = ::read(pipeFds[0], buf, sizeof buf)) > 0) result.out.append(buf, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// Debian's interpreter: its standard library is what the checks rely on.
inline std::string Python() {
  return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Runs a Python snippet with `args` in sys.argv[1:]; its standard output.
inline std::string RunPython(const std::string& code, const std::vector<std::string>& args = {}) {
  std::vector<std::string> all{"-c", code};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram(Python(), all).out;
}

// An executable shell script at `path`.
inline void WriteScript(const std::string& path, const std::string& body) {
  WriteFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

}  // namespace kextest
