#include "document/ReportLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "common/Fields.h"
#include "common/Folders.h"
#include "common/Instances.h"
#include "common/LanguageTable.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/ReportPage.h"
#include "common/Settings.h"
#include "common/StartupOptions.h"
#include "common/TextFile.h"
#include "common/ViewerSettings.h"
#include "document/AddressHistory.h"
#include "document/DownloadCache.h"
#include "document/PackContainer.h"
#include "document/PackFile.h"
#include "document/Paging.h"
#include "document/LoadCandidate.h"
#include "document/WorkFileUse.h"
#include "interp/DrawReportLine.h"
#include "interp/ReportErrors.h"
#include "platform/Desktop.h"
#include "platform/FileLookup.h"
#include "platform/InputFile.h"
#include "platform/MessageBoxes.h"
#include "platform/ProcessFiles.h"
#include "platform/net/SafeFiles.h"
#include "platform/Surface.h"

namespace kex {

namespace {
constexpr const char* kNoReport = ".kex";
constexpr int kMinReportBytes = 10;

bool HasDot(const std::string& s) { return s.find('.') != std::string::npos; }

bool EndsWithNoCase(const std::string& s, const char* suffix) {
  std::string u = Upper(s);
  std::string x = suffix;
  return u.size() >= x.size() && u.compare(u.size() - x.size(), x.size(), x) == 0;
}

std::string UpperTrim(std::string_view s) { return Upper(TrimBlanks(s)); }

// The mapping of ZOOMTOOPEN per cent to a zoom step.
double ZoomStep(double v) {
  if (v >= 1 && v <= 40) return 0.25;
  if (v >= 41 && v <= 60) return 0.5;
  if (v >= 61 && v <= 90) return 0.75;
  if (v >= 91 && v <= 115) return 1;
  if (v >= 116 && v <= 135) return 1.2;
  if (v >= 136 && v <= 170) return 1.5;
  if (v >= 171 && v <= 190) return 1.8;
  if (v >= 191 && v <= 290) return 2;
  if (v >= 291) return 3;
  return 1;
}

// Calls `take` with each line of the report's settings block: every line up
// to the first "[HEADER]", that one included. `window` holds the block's
// first lines (SettingsWindow); a block longer than that is read from the
// file as a stream, so a block of any length takes no more memory than a line.
template <class Take>
void ForEachSettingsLine(const std::vector<std::string>& window, const std::string& path, Take take) {
  if (!window.empty() && SectionMarkerOf(window.back()) == SectionMarker::Header) {
    for (const std::string& line : window) take(line);
    return;
  }
  LineReader reader(path, kMaxReportLineLength, kLineReaderBlock, kAnySize);
  std::string line;
  while (reader.Next(line)) {
    take(line);
    if (SectionMarkerOf(line) == SectionMarker::Header) break;
  }
}

}  // namespace


using loading::Delimiter;
using loading::LookUp;
using loading::SettingsWindow;

bool ConversionServices::MergeRecordsIntoTemplate(const std::string& data, const std::string&,
                                                  const MergeRequest&, std::string&, std::string& error) {
  error = data + ": data files (.KTP) cannot be merged into their templates yet.";
  return false;
}
bool ConversionServices::MergeVariablesIntoTemplate(const std::string& data, const std::string&,
                                                    const MergeRequest&, std::string&, std::string& error) {
  error = data + ": data files (.KDN) cannot be merged into their templates yet.";
  return false;
}
bool ConversionServices::ConvertTextToReport(const std::string& input, const std::string&,
                                             const TextInputProfile&, TextFit&, std::string& error) {
  error = input + ": plain-text listings cannot be converted to reports yet.";
  return false;
}
bool ConversionServices::ApplyConversionTable(const std::string&, const std::string& table, const std::string&,
                                              std::string& error) {
  error = table + ": character conversion tables cannot be applied yet.";
  return false;
}

ReportLoader::ReportLoader(ReportSession& session, LoaderUi& ui, const Folders& folders,
                           ViewerSettings& settings, StartupOptions& options, BarHeights& bars,
                           Downloader& downloader, ConversionServices& conversions,
                           BusyPointer& busy)
    : s_(session), ui_(ui), folders_(folders), settings_(settings), options_(options), bars_(bars),
      downloader_(downloader), conversions_(conversions), busy_(busy) {}

void ReportLoader::WorkTime(int& hour, int& minute, int& second) const {
  hour = Hour, minute = Minute, second = Second;
  if (hour >= 0) return;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  hour = tm.tm_hour, minute = tm.tm_min, second = tm.tm_sec;
}

std::string ReportLoader::WorkName(const std::string& extension) {
  int h = 0, m = 0, sec = 0;
  WorkTime(h, m, sec);
  return WorkFileStem(folders_.WorkFolder, "", h, m, sec) + extension;
}

void ReportLoader::Refuse(int message, const std::string& detail) {
  const LanguageTable& l = *s_.Interp.Language;
  std::string text = l(message);
  if (!detail.empty()) text = text.empty() ? detail : text + "\r\r" + detail;
  s_.Interp.Boxes->Show(text, l(42), BoxIcon::Critical, BoxButtons::Ok);
  SetBusyPointer(0, busy_);
}

std::string ReportLoader::ShownName() const { return RedactAddress(ReportAddress); }

void ReportLoader::ShowAddressBeingRead() {
  ui_.SetAddressText(ReportAddress);
  ui_.SetCaption(ShownName());
}

void ReportLoader::RefuseConversion(int message, const std::string& error) {
  if (error.empty()) SetBusyPointer(0, busy_);
  else Refuse(message, error);
}

void ReportLoader::ShowNoReport(bool withMessage, const std::string& cause) {
  const LanguageTable& l = *s_.Interp.Language;
  if (withMessage) Refuse(138, cause);
  if (ReportShown) return;  // the report shown before stays
  ui_.ShowStartPanel(true);
  ui_.SetStatusText(l(139));
  ui_.SetCaption(l(140));
}

std::string ReportBaseFolder(const std::string& reportAddress) {
  std::string address = reportAddress;
  if (ClassifyAddress(address) == kWebAddress) return FolderPart(address);
  std::string folder = FolderPart(AbsolutePathOfAddress(address));
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string ReportLoader::ResourceFolder() const {
  return PackFolder.empty() ? ReportBaseFolder(ReportAddress) : PackFolder;
}

std::string ReportLoader::PictureFolder() const {
  std::string folder = ResourceFolder();
  if (HasWebScheme(folder)) folder = WorkSubfolder(folders_, "Cache");
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

ActivationOutcome ReportLoader::Form_activate() {
  ui_.ReleaseFreezeButtons();
  if (ActivateGuard == 1) {
    ActivateGuard = 0;
    return ActivationOutcome::Guarded;
  }
  ui_.ApplyViewerOptions();
  if (SearchRequested == 1) {
    // A dialog asked only for a repaint: the zoom of the page shown stays.
    SearchRequested = 0;
    ui_.Repaint();
    return ActivationOutcome::Repainted;
  }
  // Boxes the user silenced for the report before are shown again for this
  // load, also those its conversion table may raise.
  s_.Interp.ShowInterpreterErrors = 'Y';
  MailAsPdf = ReadMailAsPdf(folders_.DataFolder, PdfConverterFound);
  ui_.SetPdfButtonVisible(PdfConverterFound);
  ui_.Repaint();

  const ActivationOutcome outcome = LoadCurrentReportFile();
  if (outcome == ActivationOutcome::Loaded) {
    shownFile_ = CurrentReportFile;
    shownAddress_ = ReportAddress;
    shownPackFolder_ = PackFolder;
    shownTemplate_ = CurrentTemplateFile;
    // Only a shown report's address enters the address bar and the history.
    ui_.SetAddressText(ReportAddress);
    AddToAddressHistory(folders_.DataFolder, ReportAddress, options_.NoHistory == 1);
    ui_.SetEditMenu(ReportAddress, CurrentTemplateFile);
  } else {
    if (!ReportShown) shownFile_ = kNoReport, shownAddress_.clear(), shownTemplate_.clear(), shownPackFolder_.clear();
    CurrentReportFile = shownFile_;
    ReportAddress = shownAddress_;
    PackFolder = shownPackFolder_;
    CurrentTemplateFile = shownTemplate_;
    ui_.SetAddressText(ReportAddress);
    ui_.SetCaption(ReportShown ? Report.ReportTitle : (*s_.Interp.Language)(140));
  }
  return outcome;
}

SourceFiles ReportLoader::ReportSources(bool withTemplate) const {
  SourceFiles sources;
  if (CurrentReportFile == kNoReport) return sources;
  sources.Add(CurrentReportFile);
  std::string address = ReportAddress;
  if (ClassifyAddress(address) == kLocalAddress) sources.Add(LocalPathOfAddress(ReportAddress));
  std::string templateAddress = CurrentTemplateFile;
  if (withTemplate && ClassifyNameInReport(templateAddress) == kLocalAddress)
    sources.Add(LocalPathOfAddress(CurrentTemplateFile));
  for (const std::string& included : includedFiles_) sources.Add(included);
  // And whatever else it read: tables, pictures drawn, files packed.
  sources.AddAll(read_);
  sources.AddAll(s_.Drawn);
  if (!withTemplate && ClassifyNameInReport(templateAddress) == kLocalAddress)
    sources.Remove(LocalPathOfAddress(CurrentTemplateFile));
  return sources;
}

std::optional<FileIdentity> ReportLoader::FileReadAt(const std::string& path) const {
  if (!LoadedFile || path.empty()) return std::nullopt;
  const std::string local = AbsolutePathOfAddress(path);
  if (path == LoadedFile->Path || local == LoadedFile->Path) return LoadedFile->Identity;
  struct stat st;
  if (::stat(local.c_str(), &st) == 0 &&
      static_cast<uint64_t>(st.st_dev) == LoadedFile->Identity.Device &&
      static_cast<uint64_t>(st.st_ino) == LoadedFile->Identity.Inode)
    return LoadedFile->Identity;
  return std::nullopt;
}

std::string ReportLoader::ChangedSinceRead(const std::string& path) const {
  const std::optional<FileIdentity> read = FileReadAt(path);
  if (!read) return {};
  const std::optional<FileIdentity> now = IdentityOfFile(AbsolutePathOfAddress(path));
  if (!now) return path + " is no longer there as it was opened: another program removed or replaced it.";
  const std::string difference = IdentityDifference(*read, *now);
  if (difference.empty()) return {};
  return path + " was changed by another program after it was opened here (" + difference + ").";
}

void ReportLoader::SavedOver(const std::string& path, const FileIdentity& placed) {
  if (FileReadAt(path)) LoadedFile->Identity = placed;
}

ActivationOutcome ReportLoader::LoadCurrentReportFile() {
  Candidate c;
  // A refused report leaves none of the folders its pack was taken out into.
  struct MadeFolders {
    std::vector<std::string>& made;
    ~MadeFolders() {
      for (const std::string& folder : made) RemoveTree(folder);
    }
  } madeFolders{c.made};
  // What this load reads; the report's own once it is shown.
  SourceFiles loading;
  SourceRecording recording(loading);
  if (!HasDot(CurrentReportFile)) CurrentReportFile += kNoReport;
  ui_.ApplyViewerOptions();
  c.file = CurrentReportFile;
  if (!ResolveAddress(c)) return ActivationOutcome::Refused;
  // What the user's file held as the load read it is what a save may
  // replace: told by the load's own read of it, which hashes it as it
  // goes. A pack, which the archive library reads, is taken whole before
  // anything reads it. Under the name it has: a save goes to that file,
  // not a new one spelt as the user typed it.
  std::optional<ReadIdentity> userRead;
  std::string userPath;
  if (!c.webOrigin && c.file != kNoReport) {
    c.file = userPath = FindFileAnyCase(c.file);
    if (!KeepsFileRead) {
      // Nothing is saved over it: its bytes go unhashed.
    } else if (IsPackFile(c.file) != kIsPackFile) {
      userRead.emplace(c.file);
    } else if (std::optional<FileIdentity> identity = IdentityOfFile(c.file)) {
      c.userFile = FileRead{c.file, *identity};
    }
  }
  if (!DispatchByKind(c)) return ActivationOutcome::Refused;

  const bool placeholder = c.file == kNoReport;
  if (placeholder || FileExists(c.file) != 1) {
    ShowNoReport(!placeholder, placeholder ? std::string() : SaidMissing(InputFileRefusal(c.file, kAnySize), c.written));
    return ReportShown ? ActivationOutcome::Refused : ActivationOutcome::NoReport;
  }
  if (!FileTests(c)) return ActivationOutcome::Refused;
  SetBusyPointer(1, busy_);
  if (!ExpandIncludes(c)) return ActivationOutcome::Refused;
  // A line too long refuses the report where the copy stopped at it,
  // before anything else reads the file on.
  if (c.longLine > 0) {
    DiscardReportCopies(c.expanded);
    Refuse(145, LongLinePlace(c, ShownName(), c.derived) + ".");
    return ActivationOutcome::Refused;
  }
  if (userRead) {
    // Read some other way than whole by a line reader: taken now.
    std::optional<FileIdentity> identity = userRead->Identity();
    if (!identity) identity = IdentityOfFile(userPath);
    if (identity) c.userFile = FileRead{userPath, *identity};
  }
  // A refused report leaves no work file behind.
  if (c.lines < 2) {
    DiscardReportCopies(c.expanded);
    ShowNoReport(true, ShownName() + (c.lines < 1 ? ": is empty" : ": holds a single line"));
    return ActivationOutcome::Refused;
  }
  if (!CheckStructure(c)) {
    DiscardReportCopies(c.expanded);
    return ActivationOutcome::Refused;
  }
  ApplyConversionLine(c);
  CopySettingsBlock(c);
  ui_.SetStatusText(s_.Interp.Language->operator()(137));

  // Everything checked: from here on the new report replaces the one shown,
  // and the work files of that one go.
  CurrentReportFile = c.expanded;
  LoadedFile = std::move(c.userFile);
  PackFolder = c.packFolder;
  includedFiles_ = std::move(c.included);
  read_.Clear();
  read_.AddAll(loading);
  s_.Drawn.Clear();
  ConvertedTextFit = c.textFit;
  ui_.ShowStartPanel(false);
  s_.Store.Close();
  DiscardReportCopies(shownCopy_);
  shownCopy_ = c.expanded;
  for (const std::string& folder : shownFolders_) DiscardWorkFolder(folder);
  shownFolders_ = std::exchange(c.made, {});
  InterpreterContext& ctx = s_.Interp;
  ResetLayoutForLoad(ctx);
  ctx.Layout.CurrentY = 0;
  s_.Pages.Reset(folders_.MaxPages);
  // Labels grow with pagination; the first look at page 1 may set its own.
  auto& labels = ctx.Pages.PageLabels;
  labels.clear();
  labels.reserve(static_cast<size_t>(std::max(folders_.MaxPages, 0)) + 1);
  labels.resize(folders_.MaxPages >= 1 ? 2 : 1);
  ctx.Pages.CurrentPage = 1;
  ctx.Pages.PageCount.reset();
  ctx.Layout.ZoomFactor = 1;
  ctx.Page->ForeColor = 0;
  ctx.Page->DrawWidth = 1;
  ctx.Search.SearchHits = 0;
  LoadReportVariables(c);
  ApplyReportSettings(c);
  SizePagePicture();
  if (!WriteStoreAndShowFirstPage(c)) return ActivationOutcome::Refused;
  ReportShown = true;
  return ActivationOutcome::Loaded;
}

bool ReportLoader::ResolveAddress(Candidate& c) {
  if (c.file == kNoReport) return true;
  std::string address = c.file;
  if (ClassifyAddress(address) != kWebAddress) {
    // Whichever way the address came (command line, link, address bar), a
    // file:// or ~ address, or a relative path, is the absolute path it
    // names from here on: a reload, the history and the pictures beside it
    // do not depend on the current folder.
    std::string refused;
    c.written = address;
    c.file = AbsolutePathOfAddress(address, &refused);
    if (!refused.empty()) {
      Refuse(kTextCannotRead, refused);
      return false;
    }
    std::string given = ReportAddress;
    if (ClassifyAddress(given) == kLocalAddress) ReportAddress = AbsolutePathOfAddress(ReportAddress);
    ShowAddressBeingRead();
    return true;
  }
  ReportAddress = address;
  ShowAddressBeingRead();
  c.webOrigin = true;
  CacheFetch fetch;
  ui_.SetStatusText(DownloadStatusText(address));
  bool ok = FetchIntoCache(downloader_, WorkSubfolder(folders_, "Cache"), address,
                           RefreshDownloads != 0, fetch);
  if (!ok && fetch.download.status == DownloadStatus::Cancelled) {
    // The user stopped it: said where the download was said, not in a box.
    ui_.SetStatusText(fetch.download.error);
    SetBusyPointer(0, busy_);
    return false;
  }
  if (!ok) {
    std::string why = fetch.path.empty() ? RedactAddress(address) + ": the address names no file."
                                         : fetch.download.error;
    Refuse(kTextCannotDownload, why);
    return false;
  }
  c.file = fetch.path;
  if (!HasDot(LastField(c.file, "/"))) c.file += kNoReport;
  return true;
}

bool ReportLoader::DispatchByKind(Candidate& c) {
  auto is = [&](const char* longExt, const char* shortExt) {
    return EndsWithNoCase(c.file, longExt) || EndsWithNoCase(c.file, shortExt);
  };
  std::string error;
  // Each merge or conversion a name of its own, the last one's gone: two
  // windows loading at once never write into one file.
  auto workFile = [&]() {
    std::string path;
    const int fd = CreateWorkFile(folders_.WorkFolder + "/$$$", ".$$$", path);
    if (fd < 0) {
      error = folders_.WorkFolder + ": no work file can be made there (" + std::strerror(errno) + ").";
      return std::string();
    }
    ::close(fd);
    if (!mergeFile_.empty()) ::unlink(mergeFile_.c_str());
    mergeFile_ = path;
    return path;
  };
  const MergeRequest request{ReportAddress, RefreshDownloads != 0};
  // A pack is unpacked under any of these names, never merged or converted;
  // the entry it holds goes through the tests after it like any other file.
  enum class Pack { No, Unpacked, Refused };
  auto unpack = [&]() {
    if (IsPackFile(c.file) != kIsPackFile) return Pack::No;
    std::string extracted;
    if (!OpenPackFile(c.file, WorkSubfolder(folders_, "Temp"), extracted, &error, ShownName())) {
      Refuse(kTextCannotRead, error);
      return Pack::Refused;
    }
    c.made.push_back(extracted.substr(0, extracted.rfind('/')));
    c.file = extracted;
    c.fromPack = true;
    return Pack::Unpacked;
  };
  using Merge = bool (ConversionServices::*)(const std::string&, const std::string&, const MergeRequest&,
                                             std::string&, std::string&);
  const struct {
    const char* longExt;
    const char* shortExt;
    Merge merge;
  } dataFiles[] = {{".KTP", ".KP", &ConversionServices::MergeRecordsIntoTemplate},
                   {".KDN", ".KN", &ConversionServices::MergeVariablesIntoTemplate}};
  for (const auto& d : dataFiles) {
    if (!is(d.longExt, d.shortExt)) continue;
    if (FileExists(c.file) != 1) {
      Refuse(134, SaidMissing(InputFileRefusal(c.file), c.written));
      return false;
    }
    const Pack packed = unpack();
    if (packed == Pack::Refused) return false;
    if (packed == Pack::Unpacked) continue;
    std::string target = workFile();
    if (target.empty() || !(conversions_.*d.merge)(c.file, target, request, CurrentTemplateFile, error)) {
      RefuseConversion(kTextCannotMerge, c.fromPack ? NamedInPack(error, c.file, ShownName()) : error);
      return false;
    }
    c.file = target;
    c.derived = true;
  }
  const struct {
    const char* longExt;
    const char* shortExt;
    TextInputKind kind;
  } texts[] = {{".TXT", ".TX", TextInputKind::Txt}, {".LST", ".LS", TextInputKind::Lst},
               {".PRN", ".PR", TextInputKind::Prn}};
  for (const auto& t : texts) {
    if (!is(t.longExt, t.shortExt)) continue;
    CurrentTemplateFile.clear();
    ui_.SetTemplateSaveEnabled(false);
    if (FileExists(c.file) != 1) {
      Refuse(135, SaidMissing(InputFileRefusal(c.file, kAnySize), c.written));
      return false;
    }
    const Pack packed = unpack();
    if (packed == Pack::Refused) return false;
    if (packed == Pack::Unpacked) continue;
    std::string target = workFile();
    if (target.empty() || !conversions_.ConvertTextToReport(c.file, target, settings_.Profile(t.kind), c.textFit, error)) {
      RefuseConversion(kTextCannotConvert, c.fromPack ? NamedInPack(error, c.file, ShownName()) : error);
      return false;
    }
    c.file = target;
    c.derived = true;
  }
  return true;
}

bool ReportLoader::FileTests(Candidate& c) {
  int64_t size = 0;
  std::string refused;
  const int fd = OpenInputFileAnyCase(c.file, &size, &refused, kAnySize);
  if (fd < 0) {
    Refuse(kTextCannotRead, refused);
    return false;
  }
  ::close(fd);
  if (size < kMinReportBytes) {
    Refuse(136, ShownName() + (size == 0 ? ": is empty" : ": holds " + std::to_string(size) + " bytes"));
    return false;
  }
  // A pack met under another name counts as well: nothing it held is
  // deleted after viewing.
  std::string error;
  SetBusyPointer(1, busy_);
  PackedReport packed;
  const bool opened = OpenPackedReport(c.file, ShownName(), WorkSubfolder(folders_, "Temp"),
                                       s_.Interp.Language->BuiltInShiftKey, packed, &error);
  SetBusyPointer(0, busy_);
  if (!opened) {
    Refuse(kTextCannotRead, error);
    return false;
  }
  LoadedFromPack = c.fromPack || packed.fromPackFile ? 1 : 0;
  // A container taken out of a pack under another name was only read to get here.
  if (!packed.entriesFolder.empty()) {
    for (const std::string& folder : c.made) RemoveTree(folder);
    c.made.clear();
  }
  c.made.insert(c.made.end(), packed.made.begin(), packed.made.end());
  c.file = packed.report;
  c.packFolder = packed.entriesFolder;
  return true;
}

bool ReportLoader::CheckStructure(Candidate& c) {
  const int message = NotAReportEntry(c);
  if (message == 0) return true;
  Refuse(message, ShownName());
  return false;
}

void ReportLoader::ApplyConversionLine(Candidate& c) {
  auto tableOf = [&](const std::string& given, std::string& error) -> std::string {
    std::string value = given;
    // Not beside the report, only a bare name is a table of the data folder;
    // any other is the file it names, whose load says why it cannot be read.
    if (const std::optional<std::string> local = ReportLocalFile(value, FolderPart(c.file)))
      return FileExists(*local) == 1 || !IsBareFileName(TrimBlanks(value)) ? *local
                                                                             : DataFolderTable(folders_.DataFolder, value);
    CacheFetch fetch;
    if (FetchIntoCache(downloader_, WorkSubfolder(folders_, "Cache"), value, true, fetch)) return fetch.path;
    error = RedactAddress(value);
    return {};
  };
  auto apply = [&](const std::string& copy, const std::string& table, std::string& error) {
    return conversions_.ApplyConversionTable(copy, table, c.conversion, error);
  };
  std::string error;
  const CopyConversion done = ConvertReportCopy(c, tableOf, apply, error);
  if (done == CopyConversion::NoTable || done == CopyConversion::Failed)
    s_.Interp.Boxes->Show((*s_.Interp.Language)(271) + " " + error, (*s_.Interp.Language)(0), BoxIcon::Exclamation,
                          BoxButtons::Ok);
}

void ReportLoader::CopySettingsBlock(Candidate& c) {
  c.settingsCopy = c.expanded + kSettingsCopySuffix;
  // The first lines are those of the expanded copy as it is now.
  c.settingsLines = SettingsWindow(c.firstLines);
  // The copy is ours: it sits beside the expanded copy, which was made anew.
  ::unlink(c.settingsCopy.c_str());
  const int fd = CreateProcessFile(c.settingsCopy, O_WRONLY);
  if (fd < 0) return;
  std::string pending;
  auto flush = [&]() {
    WriteAll(fd, pending.data(), pending.size());
    pending.clear();
  };
  ForEachSettingsLine(c.settingsLines, c.expanded, [&](const std::string& line) {
    pending.append(line);
    pending.append("\r\n");
    if (pending.size() >= kWriteChunk) flush();
  });
  flush();
  ::close(fd);
}

void ReportLoader::LoadReportVariables(Candidate& c) {
  ReportVariables& vars = s_.Interp.Variables;
  for (auto& slot : vars.Slots) slot = {};
  int row = 0;
  ExecutedCommands.clear();
  ForEachSettingsLine(c.settingsLines, c.expanded, [&](const std::string& raw) {
    std::string line = UpperTrim(raw);
    if (!line.empty() && (line[0] == '$' || line[0] == '@')) {
      if (row < kMaxReportVariables) {
        ++row;
        vars.Slots[static_cast<size_t>(row)] = {NthField(line, 1, "="), NthField(line, 2, "=")};
      }
      return;
    }
    if (line.compare(0, 7, "EXECUTE") == 0 && !NthField(line, 2, "=").empty()) {
      // The command keeps its letter case: viewer words are read in any case,
      // and paths and addresses on this system depend on it.
      const std::string original = TrimBlanks(raw);
      std::string command = TrimBlanks(original.substr(original.find('=') + 1));
      ExecutedCommands.push_back(command);
      ui_.RunViewerCommand(command);
    }
  });
}

void ReportLoader::ApplyReportSettings(Candidate& c) {
  InterpreterContext& ctx = s_.Interp;
  LayoutState& layout = ctx.Layout;
  ReportSettings r;
  auto get = [&](const char* key) { return LookUp(c.settingsLines, key); };
  auto number = [&](const char* key) { return NumberFromText(get(key)); };

  layout.ZoomFactor = ZoomStep(number("ZOOMTOOPEN"));
  ui_.ShowZoom(layout.ZoomFactor);
  r.MailTo = get("MAILTO");
  layout.OpenDelimiter = Delimiter(get("OPEN"), '{');
  layout.CloseDelimiter = Delimiter(get("CLOSE"), '}');
  r.ReportOrientation = NumberFromText(get("ORIENTATION")) == 2 ? 2 : 1;
  if (settings_.DefaultPaperSize.empty()) settings_.DefaultPaperSize = "A4";
  const ReportPage page = ReadReportPage([&](const char* key) { return get(key); }, LookUp(c.firstLines, "PAPERSIZE"),
                                         settings_.DefaultPaperSize, r.ReportOrientation == 2,
                                         NumberFromText(settings_.MaxYDefault));
  // Each value the page cannot take is said, as on paper.
  for (const std::string& value : page.Refused)
    ui_.LoadNotice(*ctx.Boxes, SettingLeftOut(value, *ctx.Language), (*ctx.Language)(kTextBoxTitle));
  for (const std::string& value : page.Alone)
    ui_.LoadNotice(*ctx.Boxes, SettingLeftOut(value, *ctx.Language, kTextPageSideAlone), (*ctx.Language)(kTextBoxTitle));
  r.LeftMargin = -page.LeftMargin;
  r.TopMargin = -page.TopMargin;
  layout.LeftMargin = r.LeftMargin;
  layout.TopMargin = r.TopMargin;
  ctx.Page->ScaleLeft = layout.ZoomFactor * r.LeftMargin;
  ctx.Page->ScaleTop = layout.ZoomFactor * r.TopMargin;
  r.ReportTitle = get("REPORT_TITLE");
  if (r.ReportTitle.empty()) r.ReportTitle = RedactAddress(ReportAddress);
  ui_.SetCaption(r.ReportTitle);
  double copies = number("COPIES");
  r.Copies = copies > 0 ? ToWhole32(copies) : 1;
  std::string technique = Upper(get("PRTECH"));
  r.PrintTechnique = technique == "STANDARD" || technique == "GRAPHIC" ? technique : "AUTOMATIC";
  double printZoom = number("ZOOMTOPRINT");
  r.PrintZoom = printZoom < 1 ? 100 : static_cast<int16_t>(std::min<int64_t>(RoundHalfEven(printZoom), 32767));
  ctx.Pages.PageOffset = ToWhole32(number("PAGAUX"));
  ctx.Pages.RangePageOffset = ToWhole32(number("PAGAUX_R"));
  ctx.Pages.RangePageCount = ToWhole32(number("OFPAG_R"));
  r.PrinterName = LookUp(c.firstLines, "PRINTER");
  auto allowed = [&](const char* key) {
    std::string v = UpperTrim(get(key));
    return v.empty() ? std::string("Y") : v;
  };
  r.SaveAllowed = allowed("SAVE_ALLOWED");
  r.SendAllowed = allowed("SEND_ALLOWED");
  r.PrintAllowed = allowed("PRINT_ALLOWED");
  r.ExportAllowed = allowed("EXPORT_ALLOWED");
  ui_.SetAutoSaveAllowed(r.SaveAllowed == "Y");
  ctx.CommonLine = get("COMMON");
  double barWidth = number("BARWIDTH");
  layout.Barcode.BarWidth = barWidth < 1 ? 1 : barWidth;
  layout.Barcode.DefaultBarWidth = layout.Barcode.BarWidth;
  layout.DefaultSpacing = std::min(page.Spacing, kMaxCoordinate);
  layout.LineSpacing = layout.DefaultSpacing;

  // A report marked for deletion after viewing is deleted only when it is a
  // local file of its own, opened at start-up, and not from a pack.
  r.DeleteAfter = Upper(get("DELETE_AFTER")) == "Y";
  bool deleted = false;
  if (r.DeleteAfter && ReportReopened == 0 && options_.KeepReportFile == 0 && LoadedFromPack == 0 &&
      InteractiveLoad == 0 && !c.webOrigin) {
    std::string path = FindFileAnyCase(LocalPathOfAddress(ReportAddress));
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) deleted = ::unlink(path.c_str()) == 0;
  }
  ui_.SetReloadButtonsVisible(!deleted);

  layout.PageWidth = page.PageWidth;
  layout.PageLength = page.PageLength;
  r.PaperCode = page.PaperCode;
  std::string tips = Upper(get("LINKTIPS"));
  layout.LinkTips = tips.empty() ? "Y" : tips;
  r.WidthScale = page.WidthScale;
  std::string viewerOptions = Upper(get("VIEWEROPTIONS"));
  if (!viewerOptions.empty()) {
    if (viewerOptions[0] != '/') viewerOptions = "/" + viewerOptions;
    r.ReportViewerOptions = viewerOptions;
    ParseViewerOptions(viewerOptions, options_, bars_);
    ui_.ApplyViewerOptions();
  }
  r.FrozenRows = number("FIXEDHOR");
  r.FrozenColumns = number("FIXEDVER");
  if (r.FrozenRows > 0 || r.FrozenColumns > 0) ui_.SetFreezeButtons(r.FrozenRows > 0, r.FrozenColumns > 0);
  layout.MaxY = page.MaxY;
  layout.PageFoot = page.Foot;
  r.DecimalPoint = get("DECIMALPOINT");
  Report = r;
}

void ReportLoader::SizePagePicture() {
  const LayoutState& l = s_.Interp.Layout;
  ui_.SizePagePicture(l.ZoomFactor * l.PageWidth, l.ZoomFactor * l.PageLength);
}

bool ReportLoader::WriteStoreAndShowFirstPage(Candidate& c) {
  InterpreterContext& ctx = s_.Interp;
  LayoutState& layout = ctx.Layout;
  ResetPageCanvas(s_);
  // A copy a conversion table rewrote has no plan.
  const StoreWriteResult w =
      s_.Store.Write(c.expanded, ui_.Progress() ? ui_.Progress() : s_.Progress, StoreEnd::BlanksThenEnd, c.Plan());
  if (w.status != StoreWriteStatus::Ok) {
    ReportShown = false;
    Refuse(w.status == StoreWriteStatus::LineTooLong      ? 145
           : w.status == StoreWriteStatus::CannotReadReport ? kTextCannotRead
                                                            : kTextCannotPrepare,
           w.error);
    ShowNoReport(false);
    return false;
  }
  // Page 1 begins after the first "[DATA]".
  ctx.Page->Cls();
  layout.CurrentY = 0;
  s_.CurrentRecord = 0;
  if (const int32_t data = FirstDataRecord(s_); data > 0) s_.Pages.PageStartIndex[1] = data;
  // A first look at page 1 while the report is laid out.
  layout.CurrentLine = ctx.CommonLine;
  DrawReportLine(ctx);
  while (true) {
    s_.ReadNextLine();
    DrawReportLine(ctx);
    const std::string& line = layout.CurrentLine;
    if (line == "[HEADER]" || line == "END_OF_FILE" || layout.CurrentY > layout.MaxY) break;
  }
  // The window shows page 1 as it stands before the pages are counted:
  // the user sees the report at once, not after the count.
  if (Surface* shown = ui_.FirstLookSurface(layout.PageWidth, layout.PageLength)) {
    DrawPageApart(s_, 1, *shown);
    ui_.FirstLookDrawn();
  }
  SetBusyPointer(0, busy_);
  if (s_.Pages.MaxPages() >= 2) {
    s_.Pages.Reach(2);
    s_.Pages.PageStartIndex[2] = s_.CurrentRecord;
  }
  ui_.SetStatusText((*ctx.Language)(146) + " +");
  ui_.EnableReportButtons();
  s_.Sections.ClearSections(ui_);
  ui_.RunViewerCommand("ZULCMDSECTIONBAR=0");
  PaginateReport(s_);
  ui_.RunViewerCommand("ZULcmdfirstpage");
  FinishPageDisplay(s_, 0);
  ui_.SetCaption(Report.ReportTitle);
  return true;
}

bool ReportLoader::ExpandIncludes(Candidate& c) {
  ReportCopyRules rules;
  rules.WorkBase = WorkName("");
  rules.IncludeErrorText = (*s_.Interp.Language)(147);
  rules.MaxBytes = MaxCopyBytes;
  rules.MaxLines = MaxCopyLines;
  rules.Progress = ui_.Progress();
  rules.ProgressCaption = (*s_.Interp.Language)(137) + " %p%";
  const std::string reportFolder = FolderPart(c.file);
  rules.IncludedFile = [&](const std::string& name) {
    std::string path;
    std::string address = name;
    const std::optional<std::string> local = c.webOrigin ? std::nullopt : ReportLocalFile(name, reportFolder);
    if (local) {
      path = *local;
    } else if (ClassifyNameInReport(address) == kWebAddress) {
      CacheFetch fetch;
      if (FetchIntoCache(downloader_, WorkSubfolder(folders_, "Cache"), address, true, fetch)) path = fetch.path;
    } else if (c.webOrigin) {
      // A report from the web may not pull in files of this machine: a
      // relative name is taken on the report's own site.
      std::string base = FolderPart(ReportAddress);
      if (ClassifyPath(name) == kRelativePath && !base.empty()) {
        CacheFetch fetch;
        if (FetchIntoCache(downloader_, WorkSubfolder(folders_, "Cache"), base + ToLocalSeparators(name), true, fetch))
          path = fetch.path;
      }
    }
    return path;
  };
  std::string error;
  switch (WriteReportCopy(c.file, rules, c, error)) {
    case ReportCopyFailure::None: return true;
    case ReportCopyFailure::CannotRead: Refuse(kTextCannotRead, error); return false;
    case ReportCopyFailure::CannotWrite: Refuse(kTextCannotPrepare, error); return false;
  }
  return false;
}

}  // namespace kex
