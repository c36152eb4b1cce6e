#pragma once
// A conversion context over a fresh work and data folder, with scripted
// message boxes, a fixed clock and recording surfaces to measure on.
#include <string>
#include <vector>

#include "common/Folders.h"
#include "common/LanguageTable.h"
#include "convert/ConversionContext.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/RecordingSurface.h"
#include "platform/net/Downloader.h"
#include "support/TestSupport.h"

namespace kextest {

class RecordingConversionUi : public kex::ConversionUi {
 public:
  std::vector<kex::TemplateBarList> shown;
  int hidden = 0;
  int saveEnabled = 0;
  void ShowTemplateBar(const kex::TemplateBarList& list) override { shown.push_back(list); }
  void HideTemplateBar() override { ++hidden; }
  void SetTemplateSaveEnabled(bool enabled) override { saveEnabled += enabled ? 1 : 0; }
};

// Every language entry reads "<n>".
inline kex::LanguageTable NumberedLanguage() {
  kex::LanguageTable t;
  for (int n = 0; n < kex::kLanguageEntries; ++n) t.entries[static_cast<size_t>(n)] = "<" + std::to_string(n) + ">";
  return t;
}

struct ConvertFixture {
  TempDir dir;
  kex::Folders folders;
  kex::Downloader downloader;
  kex::ScriptedMessageBoxes boxes;
  kex::LanguageTable language = NumberedLanguage();
  char showErrors = 'Y';
  kex::FixedClock clock{kex::LocalDateTime{2026, 3, 5, 9, 5, 7, 4}};
  RecordingConversionUi ui;
  kex::RecordingSurface page, printer;
  kex::ConversionContext ctx{folders, downloader, boxes, language, showErrors, clock, ui};

  ConvertFixture() {
    folders.WorkFolder = dir / "work";
    folders.DataFolder = dir / "data";
    kex::CreateWorkFolders(folders, kex::FolderOwner::Viewer, nullptr);
    ctx.PagePicture = &page;
    ctx.Printer = &printer;
  }
  std::string Write(const std::string& name, const std::string& text) {
    WriteFile(dir / name, text);
    return dir / name;
  }
  std::string Read(const std::string& name) const { return ReadFile(dir / name); }
  // The texts of the boxes shown, each as "title|text".
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& b : boxes.shown) out.push_back(b.title + "|" + b.text);
    return out;
  }
};

// Lines joined with CR LF, each one ended.
inline std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace kextest
