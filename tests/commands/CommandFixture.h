#pragma once
// An interpreter over a recording window, with scripted boxes, a clock the
// test moves, an event pump that counts its passes, and fake outside
// programs that log the argument vectors they were started with.
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/Folders.h"
#include "common/LanguageTable.h"
#include "common/StartupOptions.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "support/TestSupport.h"
#include "viewer/commands/RecordingCommandTarget.h"
#include "viewer/commands/ViewerCommandInterpreter.h"

namespace kextest {

// Moves on `step` seconds at every reading.
class TickingClock : public kex::Clock {
 public:
  kex::LocalDateTime Now() override {
    kex::LocalDateTime t;
    t.hour = static_cast<int>(seconds / 3600 % 24);
    t.minute = static_cast<int>(seconds / 60 % 60);
    t.second = static_cast<int>(seconds % 60);
    seconds += step;
    return t;
  }
  std::string ShortDate(const kex::LocalDateTime&) const override { return {}; }
  std::string LongTime(const kex::LocalDateTime&) const override { return {}; }
  long long seconds = 86398;  // the day turns over during a wait
  int step = 1;
};

class CountingPump : public kex::EventPump {
 public:
  void ProcessPendingEvents() override {
    ++passes;
    if (onPass) onPass();
  }
  int passes = 0;
  std::function<void()> onPass;
};

// Each entry's text is its number in brackets, so a box names its entry.
inline kex::LanguageTable NumberedLanguage() {
  kex::LanguageTable t;
  for (int i = 0; i < kex::kLanguageEntries; ++i) t.entries[i] = "<" + std::to_string(i) + ">";
  return t;
}

// A shell script that appends "argc=N" and each argument in brackets to
// `log`, in one write, so a reader never sees half a start.
inline void WriteLoggingProgram(const std::string& path, const std::string& log) {
  WriteFile(path,
            "#!/bin/sh\n"
            "out=\"argc=$#\n\"\n"
            "for a in \"$@\"; do out=\"$out[$a]\n\"; done\n"
            "printf '%s' \"$out\" >> '" + log + "'\n");
  ::chmod(path.c_str(), 0755);
}

// The log once it holds `starts` starts, or what it holds when they did not
// come before the wait for a hang ended (the programs run on their own).
inline std::string AwaitLog(const std::string& log, int starts = 1) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kHangSeconds);
  std::string text;
  while (std::chrono::steady_clock::now() < until) {
    text = ReadFile(log);
    int n = 0;
    for (size_t p = text.find("argc="); p != std::string::npos; p = text.find("argc=", p + 1)) ++n;
    if (n >= starts) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return text;
}

struct CommandFixture {
  TempDir dir;
  kex::ScriptedMessageBoxes boxes;
  kex::LanguageTable language = NumberedLanguage();
  TickingClock clock;
  CountingPump pump;
  kex::Folders folders;
  kex::BarHeights bars;
  kex::StartupOptions options;
  kex::RecordingCommandTarget target;
  kex::ViewerCommandInterpreter interp{
      target, {boxes, language, clock, pump, folders, bars, options}};

  CommandFixture() {
    folders.ProgramFolder = dir.path();
    folders.WorkFolder = dir / "work";
    ::mkdir(folders.WorkFolder.c_str(), 0700);
    ::mkdir((folders.WorkFolder + "/Cache").c_str(), 0700);
    // The window as it stands after start-up, the page right below the bars.
    bars.AddressBarHeight = 390;
    bars.AnnotationBarHeight = 420;
    target.Top = 360 + 390 + 420 + 1;
  }

  std::vector<std::string> Run(const std::string& text,
                               kex::CommandOrigin origin = kex::CommandOrigin::UserClick) {
    target.Calls.clear();
    interp.RunViewerCommand(text, origin);
    return target.Calls;
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> t;
    for (const auto& b : boxes.shown) t.push_back(b.text);
    return t;
  }
};

}  // namespace kextest
