// The data merges and the listing conversion: a section-data file (.KTP,
// by the template's version and by the first version's rules) and a
// named-value file (.KDN) merged into a template, and a plain-text listing
// turned into a report through a character conversion table.
// Parts, separated by lines "%%": the data file or listing, the template
// (t.ktt and t.kex beside the data file), the conversion table.
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/Folders.h"
#include "common/LanguageTable.h"
#include "common/ViewerSettings.h"
#include "convert/ConversionTable.h"
#include "convert/KdnMerge.h"
#include "convert/KtpMerge.h"
#include "convert/TextToReport.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Clock.h"
#include "platform/net/Downloader.h"

namespace {

// The table applied in pieces of every size must give what it gives on the
// whole text at once.
void CheckPiecewiseConversion(const kex::ConversionTable& table, std::string_view text) {
  std::string whole;
  {
    kex::TableConverter converter(table);
    converter.Feed(text, whole);
    converter.Finish(whole);
  }
  for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7)}) {
    std::string cut;
    kex::TableConverter converter(table);
    for (size_t at = 0; at < text.size(); at += piece) converter.Feed(text.substr(at, piece), cut);
    converter.Finish(cut);
    if (cut != whole) {
      std::fprintf(stderr, "converted in pieces of %zu the text differs\n", piece);
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kex::LanguageTable language = kexfuzz::NumberedLanguage();
  static const std::string root = kexfuzz::TheScratch() / "merge";
  kex::Folders folders;
  folders.ProgramFolder = root + "/program";
  folders.DataFolder = root + "/data";
  folders.WorkFolder = root + "/work";
  const std::string ktp = root + "/d.ktp", kdn = root + "/d.kdn", listing = root + "/list.txt";
  const std::string ktt = root + "/t.ktt", table = folders.DataFolder + "/table.cnv";
  // The folders are made once: each input leaves them as they were made but
  // for the input files the next one writes over. The data file, the records
  // and the listing are one file under three names, as are both templates,
  // so one write gives each part to all its readers.
  static bool ready = false;
  if (!ready) {
    kexfuzz::EmptyFolder(root);
    kexfuzz::MakeFolder(root);
    kex::CreateWorkFolders(folders, kex::FolderOwner::Viewer, nullptr);
    kexfuzz::WriteFile(ktp, {});
    kexfuzz::WriteFile(ktt, {});
    ::link(ktp.c_str(), kdn.c_str());
    ::link(ktp.c_str(), listing.c_str());
    ::link(ktt.c_str(), (root + "/t.kex").c_str());
  }

  const auto parts = kexfuzz::SplitParts(data, size, 3);
  kexfuzz::WriteFile(ktp, parts[0]);
  kexfuzz::WriteFile(ktt, parts[1]);
  kexfuzz::WriteFile(table, parts[2]);

  kex::Downloader downloader{kex::DownloadLimits{1, 2, 1 << 20, 1}};
  kexfuzz::RefusingBoxes boxes;
  char showErrors = 'Y';
  kex::FixedClock clock{kex::LocalDateTime{2026, 3, 5, 9, 5, 7, 4}};
  kex::ConversionUi ui;
  kexfuzz::QuietSurface page, printer;
  kex::ConversionContext ctx{folders, downloader, boxes, language, showErrors, clock, ui};
  ctx.PagePicture = &page;
  ctx.Printer = &printer;

  const std::string out = root + "/out.kex";
  std::string used, error;
  kex::MergeRecordsIntoTemplate(ktp, out, "", {ktp, false}, ctx, used, error);
  kex::MergeRecordsIntoTemplateV1(ktp, out, "", {ktp, false}, ctx, used, error);
  kex::BuildTemplateBar(ktp, {ktp, false}, ctx);
  kex::MergeVariablesIntoTemplate(kdn, out, {kdn, false}, ctx, used, error);

  kex::TextInputProfile profile;
  profile.Conversion = table;
  profile.FontSize = "10";
  kex::ConvertTextToReport(listing, out, profile, ctx, error);
  kex::ConvertTextByProfile(listing, out, profile, ctx, error);

  kex::ConversionTable pairs;
  std::string why;
  kex::LoadConversionTable(table, pairs, why);
  CheckPiecewiseConversion(pairs, parts[0]);

  static const std::vector<std::string_view> kept = {"data", "work/Temp", "work/E-Queue", "work/E-Queue-in",
                                                     "work/Cache"};
  static const std::vector<std::string_view> inputs = {"d.ktp", "d.kdn", "list.txt", "t.ktt", "t.kex",
                                                       "data/table.cnv"};
  ready = kexfuzz::EmptyFolder(root, kept, inputs) && kexfuzz::LinkCount(ktp) == 3 &&
          kexfuzz::LinkCount(ktt) == 2;
  return 0;
}
