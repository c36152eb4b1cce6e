#include "control/ControlProcess.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <cstdlib>

#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "control/PrintJob.h"
#include "platform/Clock.h"
#include "platform/FileLookup.h"
#include "platform/MessageBoxes.h"
#include "platform/qt/QtDesktop.h"
#include "platform/qt/QtSurface.h"

namespace kex {
namespace {

// The measuring box is a hidden picture; its size does not matter for text.
constexpr double kMeasuringBoxTwips = 15000;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::unique_ptr<MessageBoxes> DefaultBoxes() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    return std::make_unique<QtMessageBoxes>();
  return std::make_unique<StderrMessageBoxes>();
}

// A Qt application for the hosts that have none: fonts, pictures and
// printers need one. Without a display it draws offscreen.
void EnsureQtApplication() {
  if (QCoreApplication::instance()) return;
  if (Env("QT_QPA_PLATFORM").empty() && Env("DISPLAY").empty() && Env("WAYLAND_DISPLAY").empty())
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "kexreport";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

}  // namespace

ControlProcess::ControlProcess(PrinterDirectory* catalog, MessageBoxes* boxes, Clock* clock)
    : ownCatalog_(catalog ? nullptr : std::make_unique<QtPrinterDirectory>()),
      ownBoxes_(boxes ? nullptr : DefaultBoxes()),
      ownClock_(clock ? nullptr : std::make_unique<SystemClock>()),
      Boxes(boxes ? *boxes : *ownBoxes_),
      Time(clock ? *clock : *ownClock_),
      Printer(catalog ? *catalog : *ownCatalog_) {}

ControlProcess::~ControlProcess() = default;

ControlProcess& ControlProcess::Shared() {
  EnsureQtApplication();
  static ControlProcess* shared = new ControlProcess();
  return *shared;
}

QtSurface& ControlProcess::MeasuringBox() {
  if (!measuringBox_) measuringBox_ = std::make_unique<QtSurface>(kMeasuringBoxTwips, kMeasuringBoxTwips);
  return *measuringBox_;
}

PrintJob& ControlProcess::Job() {
  if (!job_) job_ = std::make_unique<PrintJob>(*this);
  return *job_;
}

std::string ControlProgramFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ControlProgramFolder), &info) == 0 || !info.dli_fname)
    return ProgramFolderOfExecutable();
  std::string folder = FolderPart(info.dli_fname);
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.empty() ? "." : folder;
}

std::string ControlWorkFolder() {
  for (const char* name : {"TEMP", "TMP"}) {
    std::string temp = Env(name);
    const size_t semi = temp.find(';');
    if (semi != std::string::npos) temp.resize(semi);
    if (!temp.empty()) return ToLocalSeparators(temp) + "/Kex";
  }
  const std::string runtime = Env("XDG_RUNTIME_DIR");
  if (!runtime.empty()) return runtime + "/kex";
  return "/tmp/kex-" + std::to_string(::getuid());
}

void InitializeControlProcess(ControlProcess& p) {
  // The library's own folder does not move; a host may have named another.
  if (p.Dirs.ProgramFolder.empty()) p.Dirs.ProgramFolder = ControlProgramFolder();
  p.Dirs.DataFolder = DataFolder();
  p.Dirs.WorkFolder = ControlWorkFolder();
  p.Dirs.MaxPages = MaxPages(p.Dirs.DataFolder);
  p.FolderError.clear();
  if (!CreateWorkFolders(p.Dirs, FolderOwner::Control, &p.FolderError) && p.FolderError.empty())
    p.FolderError = "The work folder " + p.Dirs.WorkFolder + " cannot be made.";
  p.Options.PrintMarks = "1";

  // The texts are loaded once per process; an instance made while they
  // could not be read tries again.
  if (p.Language(0).empty()) {
    const std::string file = FindFileAnyCase(p.Dirs.DataFolder + "/activelang");
    std::string letter = ReadSettingValue(file, "ACTIVELANG").value_or("");
    p.Language.ActiveLanguage = letter.empty() ? "E" : Upper(letter.substr(0, 1));
    p.Language.ActiveCharset = ToWhole32(NumberFromText(ReadSettingValue(file, "ACTIVECHARSET").value_or("")));
    if (!LoadLanguageFile(p.Dirs.ProgramFolder, p.Language))
      p.Boxes.Show(kLanguageErrorText, kLanguageErrorTitle, BoxIcon::Critical, BoxButtons::Ok);
  }

  // The printer's font; with no printer installed it goes to the measuring box.
  SurfaceFont font;
  font.name = "Arial";
  font.size = 10;
  if (!p.Printer.DeviceName().empty()) {
    p.Printer.Font = font;
    p.Printer.ForeColor = 0;
  } else {
    p.MeasuringBox().Font = font;
    p.MeasuringBox().ForeColor = 0;
  }
}

}  // namespace kex
