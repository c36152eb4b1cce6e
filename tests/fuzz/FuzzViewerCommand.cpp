// Viewer commands as reports and links hand them over: each line of the
// input one command, run against a recording window. Nothing came from a
// click, so every launch asks first, and every question is refused.
#include <cstdint>
#include <string>

#include "common/Folders.h"
#include "common/LanguageTable.h"
#include "common/StartupOptions.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "viewer/commands/LaunchGate.h"
#include "viewer/commands/RecordingCommandTarget.h"
#include "viewer/commands/ViewerCommand.h"
#include "viewer/commands/ViewerCommandInterpreter.h"

namespace {

// Moves on a minute and a second at every reading.
class FastClock : public kex::Clock {
 public:
  kex::LocalDateTime Now() override {
    seconds_ += 61;
    kex::LocalDateTime t;
    t.hour = static_cast<int>(seconds_ / 3600 % 24);
    t.minute = static_cast<int>(seconds_ / 60 % 60);
    t.second = static_cast<int>(seconds_ % 60);
    return t;
  }
  std::string ShortDate(const kex::LocalDateTime&) const override { return "05/03/2026"; }
  std::string LongTime(const kex::LocalDateTime&) const override { return "09:05:03"; }

 private:
  long long seconds_ = 0;
};

// The user closes the window at the first chance a command gives to handle
// events: a WAIT counts changes of the second with a pause between passes,
// so a long one would hold the run for an hour; the next line finds the
// window open again.
class ClosingPump : public kex::EventPump {
 public:
  explicit ClosingPump(kex::RecordingCommandTarget& target) : target_(target) {}
  void ProcessPendingEvents() override { target_.Ending = true; }

 private:
  kex::RecordingCommandTarget& target_;
};

constexpr size_t kMostCommands = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kex::LanguageTable language = kexfuzz::NumberedLanguage();
  static const kex::Folders folders = [] {
    kex::Folders f;
    const std::string root = kexfuzz::TheScratch() / "commands";
    kexfuzz::MakeFolder(root);
    f.ProgramFolder = root + "/program";
    f.DataFolder = root + "/data";
    f.WorkFolder = root + "/work";
    kex::CreateWorkFolders(f, kex::FolderOwner::Viewer, nullptr);
    return f;
  }();
  kexfuzz::RefusingBoxes boxes;
  FastClock clock;
  kex::BarHeights bars;
  kex::StartupOptions options;
  kex::RecordingCommandTarget target;
  ClosingPump pump{target};
  target.ReportFile = folders.WorkFolder + "/shown.kex";
  target.Pages = 7;
  kex::ViewerCommandInterpreter interp{target, {boxes, language, clock, pump, folders, bars, options}};

  for (const std::string& line :
       kexfuzz::Lines(std::string_view(reinterpret_cast<const char*>(data), size), kMostCommands)) {
    if (auto command = kex::ParseViewerCommand(line)) {
      command->Field(1), command->Field(2), command->Number();
      kex::ReadOnOff(*command);
    }
    kex::SplitCommandLine(line);
    interp.RunViewerCommand(line, kex::CommandOrigin::Automatic);
    target.Ending = false;
  }
  return 0;
}
