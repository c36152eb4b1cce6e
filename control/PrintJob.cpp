#include "control/PrintJob.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "annot/AnnotationDrawing.h"
#include "common/Folders.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "control/ControlProcess.h"
#include "document/DownloadCache.h"
#include "platform/FileLookup.h"
#include "platform/Processes.h"
#include "platform/net/SafeFiles.h"

namespace kex {
namespace {

// The check picture a report's marks name when they give no number.
constexpr int kDefaultCheckPicture = 3;

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

PrintJob::PrintJob(ControlProcess& process)
    : ReportSession(MeasureSurface, Barcodes, process.Boxes, process.Language, process.Time, Window),
      Process(process) {
  Interp.ShowInterpreterErrors = 'N';
}

PrintJob::~PrintJob() = default;

int32_t PrintJob::PageStart(int32_t p) const {
  if (p < 0 || static_cast<size_t>(p) >= Pages.PageStartIndex.size()) return 0;
  return Pages.PageStartIndex[static_cast<size_t>(p)];
}

void PrintJob::ReadAnnotationCommand(AnnotationCommandKind kind, const std::string& command) {
  AnnotationReadSetup setup;
  setup.ProgramFolder = Process.Dirs.ProgramFolder;
  setup.CheckPictureFile = ProgramFile(setup.ProgramFolder, CheckPictureName(kDefaultCheckPicture));
  const auto size = CheckPictures.SizeTwips(setup.CheckPictureFile);
  setup.CheckWidth = size.first;
  setup.CheckHeight = size.second;
  MarkReader.Read(Marks, Interp, kind, command, setup, CurrentRecord);
}

ReportOrigin PrintJob::Origin() const {
  ReportOrigin origin = ReportSession::Origin();
  origin.ReportAddress = Process.Request.ReportAddress;
  const std::string& folder = Process.Request.PictureBaseFolder;
  if (!folder.empty()) origin.PictureFolder = folder.back() == '/' ? folder : folder + "/";
  return origin;
}

std::vector<MarkerBand> JobMarks::PageMarkerBands(double lineSpacing) {
  return kex::PageMarkerBands(job_.Marks, job_.CurrentPage(), 1, lineSpacing);
}

void JobMarks::DrawPageAnnotations() {
  AnnotationDrawParams params;
  params.Page = job_.CurrentPage();
  params.PaintNotes = true;
  // A printer's dots would leave a check mark too small to see.
  params.Dots = CheckDots::Printer;
  // The paper names a mark its edge cuts.
  params.MarkDrawn = &job_.Interp.Layout.MarkDrawn;
  kex::DrawPageAnnotations(*job_.Interp.Page, job_.Marks, params, job_.CheckPictures);
}

void ControlPaperHost::LaunchExecTarget(const std::string& target) {
  if (process_.Request.AllowReportPrograms != 1) {
    Refused.push_back(target);
    return;
  }
  // Never through a shell: addresses and documents go to the desktop's
  // handler, a program is started by itself without arguments.
  if (HasWebScheme(target) || StartsWithNoCase(target, "mailto:")) {
    OpenWithDesktop(target);
    return;
  }
  const std::string path = FindFileAnyCase(ToLocalSeparators(target));
  if (IsExecutableFile(path)) StartProgram(path, {});
  else if (FileExists(path) == 1) OpenWithDesktop(path);
  else Refused.push_back(target);
}

std::string ControlPaperHost::FetchPicture(const std::string& address) {
  CacheFetch got;
  const std::string cache = WorkSubfolder(process_.Dirs, "Cache");
  if (FetchIntoCache(process_.Net, cache, address, process_.Request.RefreshDownloads != 0, got)) return got.path;
  // A copy an earlier fetch left serves when the address cannot be had now.
  if (!got.path.empty() && FileExists(got.path) == 1) return got.path;
  return {};
}

void ControlPaperHost::NotePicture(const std::string& said) { process_.Note(said); }

std::string ControlPaperHost::ChartPictureFile(int32_t, int32_t, double, double) {
  // A picture of its own for every chart, gone once it is on the page.
  std::string file;
  const int fd = OpenTempBeside(process_.Dirs.WorkFolder + "/chart.bmp", file);
  if (fd < 0) return {};
  ::close(fd);
  return file;
}

}  // namespace kex
