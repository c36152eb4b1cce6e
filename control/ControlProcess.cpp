#include "control/ControlProcess.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/Instances.h"
#include "common/ListingLines.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "control/PrintJob.h"
#include "platform/Clock.h"
#include "platform/FileLookup.h"
#include "platform/MessageBoxes.h"
#include "platform/ProcessFiles.h"
#include "platform/net/SafeFiles.h"
#include "platform/qt/QtDesktop.h"
#include "platform/qt/RegionalClock.h"
#include "platform/qt/QtSurface.h"

namespace kex {
namespace {

// The measuring box is a hidden picture; its size does not matter for text.
constexpr double kMeasuringBoxTwips = 15000;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Windows need a widget application on a platform that shows them: the
// offscreen platform draws, but a modal box there waits for ever.
bool WindowsCanBeShown() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal" && platform != "minimalegl";
}

// Where no box can be shown, what a box only tells becomes a note and the
// work goes on; a question nobody can answer ends the call with its text.
class NoDisplayBoxes : public MessageBoxes {
 public:
  explicit NoDisplayBoxes(ControlProcess& process) : process_(process) {}
  BoxAnswer Show(const std::string& text, const std::string&, BoxIcon, BoxButtons buttons) override {
    if (buttons != BoxButtons::Ok) throw BoxNotShown(text);
    process_.Note(text);
    return BoxAnswer::Ok;
  }

 private:
  ControlProcess& process_;
};

std::unique_ptr<MessageBoxes> DefaultBoxes(ControlProcess& process) {
  if (WindowsCanBeShown()) return std::make_unique<QtMessageBoxes>();
  return std::make_unique<NoDisplayBoxes>(process);
}

// A box's text on one line: its line breaks become blanks.
std::string OneLine(const std::string& text) {
  std::string out;
  bool gap = false;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      gap = !out.empty();
      continue;
    }
    if (gap && out.back() != ' ') out += ' ';
    gap = false;
    out += c;
  }
  return out;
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
      ownBoxes_(boxes ? nullptr : DefaultBoxes(*this)),
      ownClock_(clock ? nullptr : std::make_unique<RegionalClock>()),
      CanShowWindows(WindowsCanBeShown()),
      Boxes(boxes ? *boxes : *ownBoxes_),
      Time(clock ? *clock : *ownClock_),
      Printer(catalog ? *catalog : *ownCatalog_) {}

ControlProcess::~ControlProcess() = default;

void ControlProcess::Tell(const std::string& text, const std::string& title, BoxIcon icon) {
  try {
    Boxes.Show(text, title, icon, BoxButtons::Ok);
  } catch (const BoxNotShown&) {
    // The caller reports the text.
  }
}

void ControlProcess::Note(const std::string& text) {
  std::string note = OneLine(text);
  if (NoteLine) {
    // A line is only ever named while a job reads its report.
    const LayoutState& l = Job().Interp.Layout;
    const std::string line = TrimBlanks(QuotedLine(*NoteLine, l.OpenDelimiter, l.CloseDelimiter));
    note = NoteReport + ": line \"" + line + "\": " + note;
  }
  if (noted_.count(note)) return;
  if (Notes.size() >= kMaxNotes && !EveryNoteKept) {
    ++NotesLeftOut;
    return;
  }
  noted_.insert(note);
  Notes.push_back(std::move(note));
}

void ControlProcess::ClearNotes() {
  Notes.clear();
  noted_.clear();
  NotesLeftOut = 0;
}

ControlProcess& ControlProcess::Shared() {
  EnsureQtApplication();
  static ControlProcess* shared = new ControlProcess();
  return *shared;
}

QtSurface& ControlProcess::MeasuringBox() {
  if (!measuringBox_) measuringBox_ = QtSurface::MeasuringOnly(kMeasuringBoxTwips, kMeasuringBoxTwips);
  return *measuringBox_;
}

PrintJob& ControlProcess::Job() {
  if (!job_) job_ = std::make_unique<PrintJob>(*this);
  return *job_;
}

namespace {

void RemoveMade(PrintRequest& r) {
  for (const std::string& file : r.MadeFiles) RemoveProcessFile(file);
  for (const std::string& folder : r.MadeFolders) RemoveTree(folder);
  r.MadeFiles.clear();
  r.MadeFolders.clear();
}

}  // namespace

CallWorkFiles::CallWorkFiles(PrintRequest& request) : request_(request) { RemoveMade(request_); }

CallWorkFiles::~CallWorkFiles() {
  // A call cut short by memory running out still goes without throwing.
  try {
    RemoveMade(request_);
  } catch (...) {
  }
}

std::string ControlProgramFolder() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ControlProgramFolder), &info) == 0 || !info.dli_fname)
    return ProgramFolderOfExecutable();
  // A host may load the library through a link in lib/: the program folder
  // is where the library really lies, beside its language file.
  char real[PATH_MAX];
  std::string folder = FolderPart(::realpath(info.dli_fname, real) ? real : info.dli_fname);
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
  return DefaultWorkFolder();
}

std::string MakeCallFolder(ControlProcess& p, std::string& error) {
  const std::string temp = WorkSubfolder(p.Dirs, "Temp");
  std::string folder, why;
  if (!MakeFreshFolder(temp, "call", folder, &why)) {
    error = temp + ": no work folder can be made there: " + std::strerror(errno);
    return {};
  }
  p.Request.MadeFolders.push_back(folder);
  return folder;
}

std::string InitializeControlProcess(ControlProcess& p) {
  // The library's own folder does not move; a host may have named another.
  if (p.Dirs.ProgramFolder.empty()) p.Dirs.ProgramFolder = ControlProgramFolder();
  p.Dirs.DataFolder = DataFolder();
  p.Dirs.WorkFolder = ControlWorkFolder();
  p.Dirs.MaxPages = MaxPages(p.Dirs.DataFolder);
  p.FolderError.clear();
  if (!CreateWorkFolders(p.Dirs, FolderOwner::Control, &p.FolderError) && p.FolderError.empty())
    p.FolderError = "The work folder " + p.Dirs.WorkFolder + " cannot be made.";
  p.Options.PrintMarks = "1";

  std::string error;
  // The texts are loaded once per process; an instance made while they
  // could not be read tries again.
  if (p.Language(0).empty()) {
    const std::string file = FindFileAnyCase(p.Dirs.DataFolder + "/activelang");
    std::string letter = ReadSettingValue(file, "ACTIVELANG").value_or("");
    p.Language.ActiveLanguage = letter.empty() ? "E" : Upper(letter.substr(0, 1));
    p.Language.ActiveCharset = ToWhole32(NumberFromText(ReadSettingValue(file, "ACTIVECHARSET").value_or("")));
    if (!LoadLanguageFile(p.Dirs.ProgramFolder, p.Language)) {
      p.Tell(kLanguageErrorText, kLanguageErrorTitle, BoxIcon::Critical);
      error = kLanguageErrorText;
    } else {
      if (!p.Language.MissingLanguage.empty())
        p.LanguageNote = file + ": ACTIVELANG=" + TrimBlanks(letter) +
                         ": the language file holds no texts of this language, so the English texts are used.";
      if (p.Language.CutAfterLine > 0)
        p.LanguageNote += std::string(p.LanguageNote.empty() ? "" : "\n") +
                          LanguageCutText(p.Language, p.Dirs.ProgramFolder + "/" + kLanguageFileName);
    }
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
  return error;
}

}  // namespace kex
